// Number output for the printers of the model and animation files: fixed
// precision, and full precision that reads back to the same float or double.
// Numbers are written in the classic "C" form (a decimal point, no digit
// groups) whatever locale the stream has.
#pragma once

#include <ostream>
#include <string>

// Writes value in fixed notation with precision digits after the point, then
// restores the stream's precision and format flags exactly as they were.
std::ostream& ktWriteFixed(std::ostream& os, int precision, float value);
std::ostream& ktWriteFixed(std::ostream& os, int precision, double value);

// Writes value with 9 significant digits (enough to read back the same
// float), in general notation unless the stream is set to scientific; the
// stream's precision and flags are restored afterwards.
std::ostream& ktWriteFullFloat(std::ostream& os, float value);

// The value as printf's "%.*f" gives it with the precision in the "C"
// locale: the fixed text of the messages that quote a version or a limit.
[[nodiscard]] std::string ktFixedText(double value, int precision);

// Writes value with 16 significant digits as printf's "%.16g" does in the
// "C" locale, unformatted: the stream's width and flags play no part.
std::ostream& ktWriteFullDouble(std::ostream& os, double value);
