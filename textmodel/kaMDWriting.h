// The pieces every writer of a keyword text model file is made of: numbers in
// the file's one number form, names, and entry lines. Floats appear as an
// output stream in its default state writes them (general notation, six
// significant digits, no trailing zeros: 1 for 1.0, 0.25, 1.23457e+06), and
// integers in decimal; both are formatted without consulting any locale, so
// the bulk of a large model is written without a locale look-up per number.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <ostream>

// Room enough for the text of any number these functions format.
inline constexpr int kaMDNumberTextSize = 32;

// Formats value into out (kaMDNumberTextSize bytes) exactly as "%.6g" in the
// "C" locale does, and returns the end of the text; no zero byte is written.
char* kaMDFormatFloat(char* out, float value);
// Formats value in decimal into out (kaMDNumberTextSize bytes) and returns the
// end of the text; no zero byte is written.
char* kaMDFormatInt(char* out, long long value);

// Write one number in the forms above; the stream's own format settings play
// no part.
void kaMDWriteFloat(std::ostream& out, float value);
void kaMDWriteInt(std::ostream& out, long long value);
// Writes the values separated by one blank.
void kaMDWriteFloats(std::ostream& out, const float* values, int count);

// Writes the text of a name; a null name is written as the empty text.
void kaMDWriteText(std::ostream& out, const KtStr& text);
void kaMDWriteText(std::ostream& out, const char* text);

// Writes an entry line: prefix (its indentation, the tag, ':' and one blank),
// the value (a null value as the empty text) and a line feed.
void kaMDWriteEntry(std::ostream& out, const char* prefix, const KtStr& value);

// A stored path as it is written: a path in the data directory names that
// directory through the data-directory variable ("$VARDO_DATA_DIR/model/a"),
// so the file stays good when the data directory moves. A null path stays
// null.
[[nodiscard]] KtStr kaMDStoredPath(const KtStr& path);
