#include "textmodel/kaMDDecimal.h"

#include <fast_float/fast_float.h>

#include <cmath>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <class Number>
bool convert(const char* first, const char* end, Number& value) {
    Number converted = 0;
    const auto [stop, error] = fast_float::from_chars(first, end, converted, fast_float::chars_format::general);
    // The text is of the plain form, so the whole of it is one number; an
    // overflow shows as an infinity.
    if (error != std::errc() || stop != end || std::isinf(converted)) return false;
    value = converted;
    return true;
}

}  // namespace

const char* kaMDScanDecimal(const char* first, const char* last) {
    const char* p = first;
    if (p < last && *p == '-') ++p;
    bool digit = false;
    while (p < last && isDigit(*p)) {
        ++p;
        digit = true;
    }
    if (p < last && *p == '.') {
        ++p;
        while (p < last && isDigit(*p)) {
            ++p;
            digit = true;
        }
    }
    if (!digit) return first;
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* exponent = p + 1;
        if (exponent < last && (*exponent == '+' || *exponent == '-')) ++exponent;
        if (exponent < last && isDigit(*exponent)) {
            while (exponent < last && isDigit(*exponent)) ++exponent;
            p = exponent;
        }
    }
    return p;
}

bool kaMDConvertDecimal(const char* first, const char* end, float& value) {
    return convert(first, end, value);
}

bool kaMDConvertDecimal(const char* first, const char* end, double& value) {
    return convert(first, end, value);
}
