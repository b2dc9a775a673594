// The pixel loops of drawing, over rows that never overlap.
#include "KitInternal.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kit {

void DoubleRow(const Uint32* source, int first, Uint32* dest, int n)
{
    const Uint32* pixel = source + (first >> 1);
    int i = 0;
    if (first & 1)
        dest[i++] = *pixel++;
#ifdef __SSE2__
    for (; i + 7 < n; i += 8, pixel += 4) {
        __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i), _mm_unpacklo_epi32(four, four));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i + 4), _mm_unpackhi_epi32(four, four));
    }
#endif
    for (; i + 1 < n; i += 2, pixel++)
        dest[i] = dest[i + 1] = *pixel;
    if (i < n)
        dest[i] = *pixel;
}

void PutKeyed(const Uint32* from, Uint32* to, int n, Uint32 key)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i keys = _mm_set1_epi32(int(key));
    for (; i + 3 < n; i += 4) {
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i kept = _mm_cmpeq_epi32(value, keys);
        __m128i* dest = reinterpret_cast<__m128i*>(to + i);
        _mm_storeu_si128(dest, _mm_or_si128(_mm_and_si128(kept, _mm_loadu_si128(dest)), _mm_andnot_si128(kept, value)));
    }
#endif
    for (; i < n; i++) {
        if (from[i] != key)
            to[i] = from[i];
    }
}

void PickColumns(const Uint32* source, const int* columns, Uint32* dest, int n)
{
    for (int i = 0; i < n; i++)
        dest[i] = source[columns[i]];
}

// Each channel moves from the destination's towards the colour's by the
// coverage, rounded to the nearest: full coverage gives the colour exactly.
void BlendRow(const Uint8* coverage, Uint32* dest, int n, Uint32 colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    for (int i = 0; i < n; i++) {
        int a = coverage[i];
        if (a == 255) {
            dest[i] = colour;
            continue;
        }
        if (a == 0)
            continue;
        Uint32 d = dest[i];
        int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
        dr += ((r - dr) * a + (r >= dr ? 127 : -127)) / 255;
        dg += ((g - dg) * a + (g >= dg ? 127 : -127)) / 255;
        db += ((b - db) * a + (b >= db ? 127 : -127)) / 255;
        dest[i] = (Uint32(dr) << 16) | (Uint32(dg) << 8) | Uint32(db);
    }
}

}  // namespace kit
