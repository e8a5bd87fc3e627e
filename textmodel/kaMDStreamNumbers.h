// Values read from text in memory exactly as an input stream in the classic
// "C" locale extracts them with operator>> (white space skipped first), for
// the bulk lists of a text model that are read value by value: FLEX weights,
// texture coordinates and textured index lists. Reading in place spares the
// stream and the locale look-up behind every number.
//
// Each function reads from cursor up to end (a line end or the end of the
// text) and tells how it went: a value was read (the cursor then stands after
// it), only white space was left (the end of the stream, cursor at end), or
// the text there holds no such value (cursor unchanged). All of them are safe
// on untrusted text and never read at or beyond end.
#pragma once

enum class KaMDExtraction {
    read,    // a value was read
    atEnd,   // nothing but white space up to end
    failed,  // the text does not hold such a value
};

// An int as a stream extracts it: an optional sign and decimal digits. A value
// outside the range of int fails.
[[nodiscard]] KaMDExtraction kaMDExtractInt(const char*& cursor, const char* end, int& value);

// A number as a stream extracts a double (an optional sign, digits with an
// optional decimal point, an optional exponent; no hexadecimal, infinity or
// NaN), stored as float. A value beyond the range of float fails; one too
// small for it becomes 0 or a denormal, as the conversion gives it.
[[nodiscard]] KaMDExtraction kaMDExtractFloat(const char*& cursor, const char* end, float& value);

// One character that is not white space.
[[nodiscard]] KaMDExtraction kaMDExtractChar(const char*& cursor, const char* end, char& value);
