// Numbers inside names: finding and reading them, the natural order that
// compares them by value, and the next name of a numbered series.
#include "toolkit/strings/KtStr.h"

#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"
#include "toolkit/strings/ktNumberedNames.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::size_t digitRunLength(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && ktIsDigit(text[n])) ++n;
    return n;
}

// The start of the digits that end the text (its length when there are none).
std::size_t trailingDigitsStart(std::string_view text) {
    std::size_t start = text.size();
    while (start > 0 && ktIsDigit(text[start - 1])) --start;
    return start;
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// Compares two runs of decimal digits by their value, whatever their length.
int compareDigitRuns(std::string_view x, std::string_view y) {
    x = withoutLeadingZeros(x);
    y = withoutLeadingZeros(y);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

}  // namespace

bool KtStr::findFirstDigit(int* pos) const {
    const char* text = c_str();
    for (int i = 0; i < length(); ++i) {
        if (ktIsDigit(text[i])) {
            *pos = i;
            return true;
        }
    }
    return false;
}

bool KtStr::parseLeadingInt(int* value, int& used) const {
    const char* text = c_str();
    const char* end = text + length();
    const char* p = text;
    while (p < end && ktIsSpace(*p)) ++p;
    const KtIntegerScan scan = ktScanInteger(p, end, 10);
    if (scan.stop == p) {
        // No digits: nothing is read, as strtol leaves it.
        *value = 0;
        used = 0;
        return true;
    }
    used = static_cast<int>(scan.stop - text);
    long number = 0;
    const bool inRange = ktIntegerInRange(scan, LONG_MIN, LONG_MAX, &number);
    *value = static_cast<int>(number);
    return inRange;
}

void KtStr::splitTrailingNumber(int* number, const KtStr& name) {
    const std::string text(name.c_str());  // name may be this string
    const std::size_t start = trailingDigitsStart(text);
    if (start == text.size()) {
        *number = 1;
    } else {
        const std::string_view digits = std::string_view(text).substr(start);
        int value = 0;
        const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
        (void)stop;
        *number = error == std::errc::result_out_of_range ? INT_MAX : value;
    }
    *this = text.substr(0, start).c_str();
}

int ktNaturalCompare(const KtStr& a, const KtStr& b) {
    if (a == b) return 0;
    // Views of the texts' tails: each stays terminated by the zero byte.
    std::string_view x(a.c_str(), static_cast<std::size_t>(a.length()));
    std::string_view y(b.c_str(), static_cast<std::size_t>(b.length()));
    for (;;) {
        const std::size_t px = x.find_first_of("0123456789");
        const std::size_t py = y.find_first_of("0123456789");
        if (px == std::string_view::npos || px != py) break;
        if (const int order = std::strncmp(x.data(), y.data(), px); order != 0) return order;
        x.remove_prefix(px);
        y.remove_prefix(px);
        const std::size_t ux = digitRunLength(x);
        const std::size_t uy = digitRunLength(y);
        if (const int order = compareDigitRuns(x.substr(0, ux), y.substr(0, uy)); order != 0) return order;
        x.remove_prefix(ux);
        y.remove_prefix(uy);
        if (x.empty() && y.empty()) return 0;
        if (x.empty()) return -1;
        if (y.empty()) return 1;
    }
    return std::strcmp(x.data(), y.data());
}

KtStr ktNextNumberedName(const KtStr& name) {
    const std::string_view text(name.c_str(), static_cast<std::size_t>(name.length()));
    const std::size_t start = trailingDigitsStart(text);
    // No digits count as 1; digits that are all zeros as 0.
    std::string_view digits = start == text.size() ? std::string_view("1") : withoutLeadingZeros(text.substr(start));
    if (digits.empty()) digits = "0";
    std::string number(digits);

    // Adds one to the decimal digits, carrying from the right.
    std::size_t i = number.size();
    while (i > 0 && number[i - 1] == '9') number[--i] = '0';
    if (i == 0) number.insert(number.begin(), '1');
    else ++number[i - 1];

    std::string result(text.substr(0, start));
    result += number;
    return KtStr(result.c_str());
}
