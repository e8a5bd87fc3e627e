// Classic-form number extraction and output on streams for the motion files.
#include "animation/kaStreamNumbersPrivate.h"

#include "textmodel/kaMDStreamNumbers.h"
#include "toolkit/streams/ktNumberOutput.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The characters of one number as the stream collects them; short numbers
// stay in the object itself.
class NumberText {
public:
    void add(char c) {
        if (size_ < static_cast<int>(sizeof local_)) {
            local_[size_++] = c;
            return;
        }
        if (long_.empty()) long_.assign(local_, sizeof local_);
        long_ += c;
    }
    [[nodiscard]] const char* begin() const { return long_.empty() ? local_ : long_.data(); }
    [[nodiscard]] const char* end() const { return long_.empty() ? local_ + size_ : long_.data() + long_.size(); }

private:
    char local_[64];
    int size_ = 0;
    std::string long_;
};

// Skips white space; the first other character (kEnd at the end of input),
// not consumed. False, with the stream's state set, when nothing is left.
bool skipToNumber(std::istream& in, int& c) {
    if (!in.good()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    std::streambuf* source = in.rdbuf();
    c = source->sgetc();
    while (c != kEnd && ktIsClassicSpace(static_cast<char>(c))) c = source->snextc();
    if (c == kEnd) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    return true;
}

// Takes an optional sign into text; the character after it, not consumed.
int collectSign(std::streambuf* source, int c, NumberText& text) {
    if (c == '+' || c == '-') {
        text.add(static_cast<char>(c));
        c = source->snextc();
    }
    return c;
}

// Takes a run of digits into text; the character after it, not consumed.
int collectDigits(std::streambuf* source, int c, NumberText& text) {
    while (isDigit(c)) {
        text.add(static_cast<char>(c));
        c = source->snextc();
    }
    return c;
}

// Ends an extraction once its characters are collected (c is the one after
// them): marks the end of the input when c is it, and stores the value when
// parse reads the whole text as one; otherwise sets failbit and leaves value
// untouched.
template <class T>
bool finishNumber(std::istream& in, int c, const NumberText& text, T& value,
                  KaMDExtraction (*parse)(const char*&, const char*, T&)) {
    if (c == kEnd) in.setstate(std::ios::eofbit);
    const char* cursor = text.begin();
    T parsed = 0;
    if (parse(cursor, text.end(), parsed) != KaMDExtraction::read || cursor != text.end()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = parsed;
    return true;
}

// kaMDExtractFloat, except that a number just beyond the largest float that
// still rounds to it is read as that float: the writers' 8 significant digits
// give the largest float as 3.4028235e+38, which lies above it.
KaMDExtraction extractRoundedFloat(const char*& cursor, const char* end, float& value) {
    const char* start = cursor;
    const KaMDExtraction result = kaMDExtractFloat(cursor, end, value);
    if (result != KaMDExtraction::failed) return result;
    const char* number = start < end && *start == '+' ? start + 1 : start;
    double parsed = 0;
    const auto [stop, error] = std::from_chars(number, end, parsed, std::chars_format::general);
    if (error != std::errc() || stop != end) return KaMDExtraction::failed;
    const float rounded = ktNarrowToFloat(parsed);
    if (!std::isfinite(rounded)) return KaMDExtraction::failed;
    value = rounded;
    cursor = end;
    return KaMDExtraction::read;
}

// Copies text into buffer padded to width with the stream's fill on the side
// its flags choose; returns the field's length. Fields never exceed 64
// characters: widths here are small.
int padField(char* buffer, const std::ostream& out, const char* text, int length, int width) {
    const int padding = std::min(width, 64) - length;
    if (padding <= 0) {
        std::memcpy(buffer, text, static_cast<std::size_t>(length));
        return length;
    }
    const char fill = out.fill();
    const std::ios::fmtflags adjust = out.flags() & std::ios::adjustfield;
    char* p = buffer;
    if (adjust == std::ios::left) {
        p = std::copy(text, text + length, p);
        p = std::fill_n(p, padding, fill);
    } else if (adjust == std::ios::internal && length > 0 && (text[0] == '-' || text[0] == '+')) {
        *p++ = text[0];
        p = std::fill_n(p, padding, fill);
        p = std::copy(text + 1, text + length, p);
    } else {
        p = std::fill_n(p, padding, fill);
        p = std::copy(text, text + length, p);
    }
    return static_cast<int>(p - buffer);
}

}  // namespace

bool kaExtractInt(std::istream& in, int& value) {
    int c = 0;
    if (!skipToNumber(in, c)) return false;
    std::streambuf* source = in.rdbuf();
    NumberText text;
    c = collectSign(source, c, text);
    c = collectDigits(source, c, text);
    return finishNumber(in, c, text, value, kaMDExtractInt);
}

bool kaExtractFloat(std::istream& in, float& value) {
    int c = 0;
    if (!skipToNumber(in, c)) return false;
    std::streambuf* source = in.rdbuf();
    NumberText text;
    // What a stream collects: a sign, digits with at most one point, and an
    // exponent mark only after a digit, with its own sign and digits.
    c = collectSign(source, c, text);
    bool digit = false;
    bool point = false;
    for (;; c = source->snextc()) {
        if (isDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        text.add(static_cast<char>(c));
    }
    if (digit && (c == 'e' || c == 'E')) {
        text.add(static_cast<char>(c));
        c = collectSign(source, source->snextc(), text);
        c = collectDigits(source, c, text);
    }
    return finishNumber(in, c, text, value, extractRoundedFloat);
}

int kaIntField(char* buffer, const std::ostream& out, long long value, int width) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return padField(buffer, out, text, static_cast<int>(result.ptr - text), width);
}

int kaGeneralField(char* buffer, const std::ostream& out, double value, int precision, int width) {
    if (out.flags() & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase)) return -1;
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return padField(buffer, out, text, static_cast<int>(result.ptr - text), width);
}

namespace {

// Whether the text reads back (as the readers read it: a double, then the
// nearest float) as the value.
bool readsBackAs(const char* text, const char* end, float value) {
    double back = 0;
    const std::from_chars_result read = std::from_chars(text, end, back, std::chars_format::general);
    return read.ec == std::errc() && read.ptr == end && static_cast<float>(back) == value;
}

// The general text of the value with kaExactPrecision's digits, formatted
// once where precision digits suffice; the end of the text.
char* exactGeneralText(char* text, char* end, float value, int precision) {
    const double wide = value;
    std::to_chars_result result = std::to_chars(text, end, wide, std::chars_format::general, precision);
    if (!readsBackAs(text, result.ptr, value))
        result = std::to_chars(text, end, wide, std::chars_format::general, precision + 1);
    return result.ptr;
}

}  // namespace

int kaExactPrecision(float value, int precision) {
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, precision);
    return readsBackAs(text, result.ptr, value) ? precision : precision + 1;
}

int kaExactGeneralField(char* buffer, const std::ostream& out, float value, int precision, int width) {
    if (out.flags() & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase)) return -1;
    char text[64];
    const char* end = exactGeneralText(text, text + sizeof text, value, precision);
    return padField(buffer, out, text, static_cast<int>(end - text), width);
}

void kaWriteInt(std::ostream& out, long long value, int width) {
    char field[64];
    const int length = kaIntField(field, out, value, width);
    out.width(0);
    out.write(field, length);
}

void kaWriteGeneral(std::ostream& out, double value, int precision, int width) {
    char field[64];
    const int length = kaGeneralField(field, out, value, precision, width);
    if (length >= 0) {
        out.width(0);
        out.write(field, length);
        return;
    }
    // Flags that change the digits themselves: the stream formats, in the
    // classic locale.
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize savedPrecision = out.precision();
    const std::locale saved = out.imbue(std::locale::classic());
    out.unsetf(std::ios::floatfield);
    out.precision(precision);
    out.width(width);
    out << value;
    out.imbue(saved);
    out.flags(flags);
    out.precision(savedPrecision);
}

std::string kaFixedText(double value, int precision) { return ktFixedText(value, precision); }
