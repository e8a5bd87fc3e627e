// Stream extraction of ints, floats and characters over text in memory.
#include "textmodel/kaMDStreamNumbers.h"

#include "textmodel/kaMDDecimalPrivate.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace {

// Skips white space; false when only white space was left.
bool skipSpace(const char*& cursor, const char* end) {
    while (cursor < end && ktIsClassicSpace(*cursor)) ++cursor;
    return cursor < end;
}

}  // namespace

KaMDExtraction kaMDExtractInt(const char*& cursor, const char* end, int& value) {
    const char* p = cursor;
    if (!skipSpace(p, end)) {
        cursor = end;
        return KaMDExtraction::atEnd;
    }
    const KtIntegerScan scan = ktScanInteger(p, end, 10);
    long inRange = 0;
    if (scan.stop == p || !ktIntegerInRange(scan, INT_MIN, INT_MAX, &inRange)) return KaMDExtraction::failed;
    value = static_cast<int>(inRange);
    cursor = scan.stop;
    return KaMDExtraction::read;
}

KaMDExtraction kaMDExtractFloat(const char*& cursor, const char* end, float& value) {
    const char* p = cursor;
    if (!skipSpace(p, end)) {
        cursor = end;
        return KaMDExtraction::atEnd;
    }
    // The characters a stream collects for a floating-point number: a sign,
    // digits with at most one decimal point, and an exponent mark only after
    // a digit, itself followed by an optional sign and digits. What is
    // collected must then read as a number as a whole.
    const char* start = p;
    if (*p == '+' || *p == '-') ++p;
    bool mantissaDigit = false;
    bool decimalPoint = false;
    for (; p < end; ++p) {
        if (ktIsDigit(*p)) {
            mantissaDigit = true;
        } else if (*p == '.' && !decimalPoint) {
            decimalPoint = true;
        } else {
            break;
        }
    }
    if (!mantissaDigit) return KaMDExtraction::failed;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        const char* exponentDigits = p;
        while (p < end && ktIsDigit(*p)) ++p;
        if (p == exponentDigits) return KaMDExtraction::failed;
    }

    const char* number = *start == '+' ? start + 1 : start;
    double parsed = 0;
    if (kaMDReadDecimal(number, p, parsed) == p) {
        // The nearest double, as the stream's conversion gives it.
        if (!(std::fabs(parsed) <= FLT_MAX)) return KaMDExtraction::failed;
        value = static_cast<float>(parsed);
        cursor = p;
        return KaMDExtraction::read;
    }
    const auto [stop, error] = std::from_chars(number, p, parsed, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow or underflow: the toolkit's scanner gives the value of the
        // C library's conversion, which tells which.
        const std::string text(number, p);
        parsed = ktScanDouble(text.c_str(), text.c_str() + text.size()).value;
    } else if (error != std::errc() || stop != p) {
        return KaMDExtraction::failed;
    }
    if (!(std::fabs(parsed) <= FLT_MAX)) return KaMDExtraction::failed;
    value = static_cast<float>(parsed);
    cursor = p;
    return KaMDExtraction::read;
}

KaMDExtraction kaMDExtractChar(const char*& cursor, const char* end, char& value) {
    const char* p = cursor;
    if (!skipSpace(p, end)) {
        cursor = end;
        return KaMDExtraction::atEnd;
    }
    value = *p;
    cursor = p + 1;
    return KaMDExtraction::read;
}
