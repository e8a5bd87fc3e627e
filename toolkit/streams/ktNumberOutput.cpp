/*
 * Numbers reach a stream by two routes: the stream's own inserter, with its format state changed
 * for one call and restored by a guard's destructor, or std::to_chars into a local buffer, which
 * consults neither locale nor stream flags.
 */
#include "toolkit/streams/ktNumberOutput.h"

#include "toolkit/streams/KtClassicLocale.h"

#include <charconv>

namespace {

// Saves a stream's precision and format flags and puts them back when it goes.
class FormatGuard {
public:
    explicit FormatGuard(std::ostream& os) : os_(os), flags_(os.flags()), precision_(os.precision()) {}
    ~FormatGuard() {
        os_.flags(flags_);
        os_.precision(precision_);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

private:
    std::ostream& os_;
    std::ios_base::fmtflags flags_;
    std::streamsize precision_;
};

}  // namespace

std::ostream& ktWriteFixed(std::ostream& os, int precision, double value) {
    FormatGuard guard(os);
    KtClassicLocale classic(os);
    os.precision(precision);
    // Fixed replaces whatever notation was chosen; adding it to scientific
    // would select hexadecimal floating point.
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
    os << value;
    return os;
}

std::ostream& ktWriteFixed(std::ostream& os, int precision, float value) {
    // Each float is exactly representable as a double, so widening changes no digit.
    return ktWriteFixed(os, precision, static_cast<double>(value));
}

std::ostream& ktWriteFullFloat(std::ostream& os, float value) {
    FormatGuard guard(os);
    KtClassicLocale classic(os);
    os.precision(9);
    // Clearing only the fixed bit leaves general notation by default: 0.1f comes out as
    // 0.100000001.
    os.unsetf(std::ios_base::fixed);
    os << static_cast<double>(value);
    return os;
}

std::string ktFixedText(double value, int precision) {
    // The longest double has 309 digits before the point; with sign and point that leaves room for
    // 89 decimals.
    char text[400];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ptr);
}

std::ostream& ktWriteFullDouble(std::ostream& os, double value) {
    char text[256];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    os.write(text, result.ptr - text);
    return os;
}
