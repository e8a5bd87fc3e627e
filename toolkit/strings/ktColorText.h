// Colour text: a 24-bit RGB colour (red in bits 16-23, green in 8-15, blue in
// 0-7 of an int) as the text "#rrggbb", and the reading of such a text or of
// a "0x" hexadecimal number back into a colour. The readers are safe on
// untrusted text.
#pragma once

#include "toolkit/strings/KtStr.h"

// "#rrggbb" in lower-case hexadecimal digits; only the low 24 bits show.
[[nodiscard]] KtStr ktColorToText(int color);

// Reads one colour word after any white space: '#' and exactly six
// hexadecimal digits (the RGB form), or "0x" (lower-case x) and at least one
// hexadecimal digit, whose low 32 bits become the colour. The word must end
// the text or be followed by white space. On success *first and *last mark
// the word (first character, one past the last); on failure *color is
// untouched while *first and *last may have moved.
[[nodiscard]] bool ktParseColor(int* color, int* first, int* last, const char* text);

// ktParseColor, true only when the whole text is the colour word.
[[nodiscard]] bool ktParseColorExact(int* color, const char* text);
