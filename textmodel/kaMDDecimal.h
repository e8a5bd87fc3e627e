// The plain decimal numbers that make up the bulk of a text model file
// (coordinates, weights, texture coordinates), found and converted without
// the C library: an optional '-', digits with at most one decimal point (at
// least one digit in all), then optionally 'e' or 'E', an optional sign and
// at least one digit. Both readers of the file hand everything else
// (hexadecimal, infinities, NaN, values beyond the range) to their own
// conversion, and a plain number converts here to exactly the value the C
// library would give: the nearest one, halfway cases to even.
//
// Safe on untrusted text: nothing is read at or beyond the end given.
#pragma once

// The end of the plain decimal number at first, scanning no further than
// last: the longest prefix of that form (an exponent is taken only when it
// is complete). first when there is none.
[[nodiscard]] const char* kaMDScanDecimal(const char* first, const char* last);

// Converts [first, end), which must be a whole plain decimal number, to the
// nearest float or double. False, value unchanged, when the result lies
// beyond the largest finite value (the caller's conversion then decides).
[[nodiscard]] bool kaMDConvertDecimal(const char* first, const char* end, float& value);
[[nodiscard]] bool kaMDConvertDecimal(const char* first, const char* end, double& value);
