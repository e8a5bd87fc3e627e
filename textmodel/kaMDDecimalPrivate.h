// The plain decimal numbers that make up the bulk of a text model file
// (coordinates, weights, texture coordinates), read without the C library:
// an optional '-', digits with at most one decimal point (at least one digit
// in all), then optionally 'e' or 'E', an optional sign and at least one
// digit. Both readers of the file hand everything else (hexadecimal,
// infinities, NaN, values beyond the range) to their own conversion, and a
// plain number reads here as exactly the value the C library gives it: the
// nearest one, halfway cases to even.
//
// Safe on untrusted text: nothing is read at or beyond the end given.
#pragma once

// Reads the plain decimal number at first, looking no further than last: the
// longest prefix of that form (an exponent is taken only when it is
// complete), converted to the nearest float or double. Returns the end of the
// number with value set; returns first, value unchanged, when there is no
// such number or its value lies beyond the largest finite one (the caller's
// own conversion then decides).
[[nodiscard]] const char* kaMDReadDecimal(const char* first, const char* last, float& value);
[[nodiscard]] const char* kaMDReadDecimal(const char* first, const char* last, double& value);
// The same on zero-terminated text, as far as the zero byte.
[[nodiscard]] const char* kaMDReadDecimal(const char* text, float& value);
