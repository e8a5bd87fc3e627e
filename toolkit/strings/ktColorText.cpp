// Colour text: formatting and reading "#rrggbb" and "0x" colour words.
#include "toolkit/strings/ktColorText.h"

#include "toolkit/strings/ktCharClass.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The caller must have checked that c is a hexadecimal digit. 'C' becomes 'c', and 'c' - 'a' + 10
// gives 12.
unsigned hexValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

}  // namespace

KtStr ktColorToText(int color) {
    // Exactly '#', six digits and the zero byte; the masks hold each component to two digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", (color >> 16) & 0xff, (color >> 8) & 0xff, color & 0xff);
    return KtStr(text);
}

bool ktParseColor(int* color, int* first, int* last, const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    // An alias of the caller's *last, so every step of the scan shows there, even when the reading
    // fails.
    int& pos = *last;
    pos = 0;
    while (pos < length && ktIsSpace(text[pos])) ++pos;
    if (pos == length) return false;

    bool rgbForm = false;
    if (text[pos] == '0') {
        *first = pos;
        // Besides the 'x', at least one character must follow it, so "0x" alone fails here.
        if (pos + 2 >= length || text[pos + 1] != 'x') return false;
        pos += 2;
    } else if (text[pos] == '#') {
        *first = pos;
        if (pos + 1 >= length) return false;
        rgbForm = true;
        pos += 1;
    } else {
        return false;
    }

    const int digitsStart = pos;
    while (pos < length && ktIsHexDigit(text[pos])) ++pos;
    const int digitCount = pos - digitsStart;
    if (rgbForm ? digitCount != 6 : digitCount < 1) return false;
    if (pos < length && !ktIsSpace(text[pos])) return false;

    // Both forms keep the low 32 bits of the digits' value, however many.
    std::uint32_t value = 0;
    // Higher digits are shifted out of the 32 bits: "0x123456789" leaves 0x23456789.
    for (int i = digitsStart; i < pos; ++i) value = (value << 4) | hexValue(text[i]);
    *color = static_cast<int>(value);
    return true;
}

bool ktParseColorExact(int* color, const char* text) {
    int first = 0;
    int last = 0;
    // Read into a local first, so *color stays untouched when the word is valid but the length
    // test below fails.
    int parsed = 0;
    if (!ktParseColor(&parsed, &first, &last, text)) return false;
    // White space on either side makes the text longer than the word: " #ff8000" has 8 characters,
    // its word 7.
    if (last - first != static_cast<int>(std::strlen(text))) return false;
    *color = parsed;
    return true;
}
