// The pixel loops of drawing. Written plainly, in blocks of four pixels over
// rows that never overlap: GCC then makes the same vector code of them at
// -O2 as it would from SSE2 intrinsics, and any other compiler or machine
// still gets right pixels.
#include "KitInternal.h"

namespace kit {

void DoubleRow(const Uint32* __restrict source, int first, Uint32* __restrict dest, int n)
{
    const Uint32* pixel = source + (first >> 1);
    int i = 0;
    if (first & 1)
        dest[i++] = *pixel++;
    for (; i + 7 < n; i += 8, pixel += 4) {
        for (int k = 0; k < 4; k++)
            dest[i + 2 * k] = dest[i + 2 * k + 1] = pixel[k];
    }
    for (; i + 1 < n; i += 2, pixel++)
        dest[i] = dest[i + 1] = *pixel;
    if (i < n)
        dest[i] = *pixel;
}

void PutKeyed(const Uint32* __restrict from, Uint32* __restrict to, int n, Uint32 key)
{
    int i = 0;
    for (; i + 3 < n; i += 4) {
        for (int k = 0; k < 4; k++)
            to[i + k] = from[i + k] == key ? to[i + k] : from[i + k];
    }
    for (; i < n; i++) {
        if (from[i] != key)
            to[i] = from[i];
    }
}

void PickColumns(const Uint32* __restrict source, const int* __restrict columns, Uint32* __restrict dest, int n)
{
    for (int i = 0; i < n; i++)
        dest[i] = source[columns[i]];
}

// Each channel moves from the destination's towards the colour's by the
// coverage, rounded to the nearest: full coverage gives the colour exactly.
void BlendRow(const Uint8* __restrict coverage, Uint32* __restrict dest, int n, Uint32 colour)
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
