// Numbers on streams for the motion files, in the classic "C" form whatever
// locale the stream or the process has, and without the stream's number
// facets: the frame records read and write one number per value, so these
// are the bulk paths of the motion files.
//
// The extractors behave as operator>> does with white space skipping: a
// stream that is not good fails at once; leading white space is skipped; the
// characters a stream would collect for the number are taken; a failure sets
// failbit and leaves the output untouched; meeting the end of the input sets
// eofbit. They are safe on untrusted input.
#pragma once

#include <iosfwd>
#include <string>

// An optional sign and decimal digits; a value beyond the range of int fails.
bool kaExtractInt(std::istream& in, int& value);

// A decimal number as a stream extracts a double (an optional sign, digits
// with an optional point, an optional exponent; no hexadecimal, infinity or
// NaN), stored as float. A value beyond the range of float fails, unless it
// rounds to the largest float (as 3.4028235e+38, its text with 8 significant
// digits, does).
bool kaExtractFloat(std::istream& in, float& value);

// Writes the value in a field of width characters, padded with the stream's
// fill character on the side its adjustment flags choose (left, right, or
// between the sign and the digits for internal). The stream's width is left
// at 0.
void kaWriteInt(std::ostream& out, long long value, int width);

// The same fields in memory, for a writer that assembles a line before it
// writes it: each writes the padded field into buffer (which must hold 64
// characters) for the stream's fill and adjustment flags and returns its
// length. kaGeneralField returns -1, writing nothing, when the stream's
// showpos, showpoint or uppercase flag asks for the stream's own formatting
// (kaWriteGeneral then does it).
[[nodiscard]] int kaIntField(char* buffer, const std::ostream& out, long long value, int width);
[[nodiscard]] int kaGeneralField(char* buffer, const std::ostream& out, double value, int precision, int width);

// The number of significant digits with which a float's general text reads
// back (as a double, then the nearest float) as that float: precision where
// it does, else precision + 1 (9 digits always do).
[[nodiscard]] int kaExactPrecision(float value, int precision);
// kaGeneralField with kaExactPrecision (value, precision) digits; in the usual
// case, where precision digits do, the value is formatted once.
[[nodiscard]] int kaExactGeneralField(char* buffer, const std::ostream& out, float value, int precision, int width);

// Writes the value as printf's "%.*g" gives it with the precision, in a field
// of width characters padded as kaWriteInt pads. The stream's flags and
// precision are not changed; showpos, showpoint and uppercase take effect as
// they would on the stream itself.
void kaWriteGeneral(std::ostream& out, double value, int precision, int width);

// The value as printf's "%.*f" gives it in the "C" locale (precision 6 is
// the "%f" text); the toolkit's ktFixedText.
[[nodiscard]] std::string kaFixedText(double value, int precision);
