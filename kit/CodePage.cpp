// Code page 932 (Windows' Shift JIS), in which the game writes its text:
// decoded through iconv, each character once, and encoded again as UTF-8
// for the window's caption and message boxes.
#include "KitInternal.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace kit {
namespace {

constexpr char32_t Unknown = 0xFFFFFFFF;
constexpr char32_t Replacement = 0xFFFD;

struct State {
    iconv_t toUtf32 = iconv_t(-1);
    bool noConverter = false;  // iconv cannot convert code page 932: said once
    // What iconv made of each byte, or lead byte × 256 + trail byte.
    std::vector<char32_t> decoded;
};
State state;

bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool IsTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// One character of one byte or of a lead and a trail byte; Replacement
// when they are none.
char32_t Convert(const unsigned char* bytes, size_t count)
{
    if (count == 1 && bytes[0] < 0x80)
        return bytes[0];  // code page 932 as Windows has it is ASCII below 0x80
    std::vector<char32_t>& decoded = state.decoded;
    if (decoded.empty())
        decoded.assign(65536, Unknown);
    unsigned index = count == 1 ? bytes[0] : (unsigned(bytes[0]) << 8) | bytes[1];
    if (decoded[index] != Unknown)
        return decoded[index];
    if (state.toUtf32 == iconv_t(-1) && !state.noConverter) {
        state.toUtf32 = iconv_open("UTF-32LE", "CP932");
        if (state.toUtf32 == iconv_t(-1)) {
            Complain("cannot convert code page 932 text: %s", std::strerror(errno));
            state.noConverter = true;
        }
    }
    if (state.noConverter)
        return Replacement;
    char in[2] = {char(bytes[0]), count > 1 ? char(bytes[1]) : '\0'};
    char32_t out[2] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = count, outLeft = sizeof out;
    iconv(state.toUtf32, nullptr, nullptr, nullptr, nullptr);
    size_t done = iconv(state.toUtf32, &inPtr, &inLeft, &outPtr, &outLeft);
    bool one = done != size_t(-1) && inLeft == 0 && outLeft == sizeof out - sizeof(char32_t);
    decoded[index] = one ? out[0] : Replacement;
    return decoded[index];
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// A lead byte takes the byte after it when that can follow a lead byte;
// a lone lead byte is one bad byte, and the byte after it is read afresh.
std::u32string DecodeCp932(const char* text, std::size_t length)
{
    std::u32string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length && bytes[i] != 0;) {
        if (!IsLead(bytes[i])) {
            out += Convert(bytes + i, 1);
            i += 1;
        } else if (i + 1 < length && IsTrail(bytes[i + 1])) {
            out += Convert(bytes + i, 2);
            i += 2;
        } else {
            out += Replacement;
            i += 1;
        }
    }
    return out;
}

std::string Cp932ToUtf8(const char* text)
{
    std::string out;
    for (char32_t c : DecodeCp932(text, std::strlen(text)))
        AppendUtf8(out, c);
    return out;
}

void StopCodePage()
{
    if (state.toUtf32 != iconv_t(-1))
        iconv_close(state.toUtf32);
    state = {};
}

}  // namespace kit
