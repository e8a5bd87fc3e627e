// Classic-form number extraction and output on streams for the motion files.
#include "animation/kaStreamNumbers.h"

#include "textmodel/kaMDStreamNumbers.h"

#include <charconv>
#include <istream>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>

namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool isStreamSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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
    while (c != kEnd && isStreamSpace(c)) c = source->snextc();
    if (c == kEnd) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        return false;
    }
    return true;
}

// Marks the end of the input when the character after the number was it.
void noteEnd(std::istream& in, int c) {
    if (c == kEnd) in.setstate(std::ios::eofbit);
}

// Pads text to width with the stream's fill on the side its flags choose.
void writePadded(std::ostream& out, const char* text, int length, int width) {
    out.width(0);
    const int padding = width - length;
    if (padding <= 0) {
        out.write(text, length);
        return;
    }
    char fill[64];
    const char fillChar = out.fill();
    const std::ios::fmtflags adjust = out.flags() & std::ios::adjustfield;
    auto writeFill = [&](int n) {
        for (int i = 0; i < static_cast<int>(sizeof fill); ++i) fill[i] = fillChar;
        while (n > 0) {
            const int piece = n < static_cast<int>(sizeof fill) ? n : static_cast<int>(sizeof fill);
            out.write(fill, piece);
            n -= piece;
        }
    };
    if (adjust == std::ios::left) {
        out.write(text, length);
        writeFill(padding);
    } else if (adjust == std::ios::internal && length > 0 && (text[0] == '-' || text[0] == '+')) {
        out.write(text, 1);
        writeFill(padding);
        out.write(text + 1, length - 1);
    } else {
        writeFill(padding);
        out.write(text, length);
    }
}

}  // namespace

bool kaExtractInt(std::istream& in, int& value) {
    int c = 0;
    if (!skipToNumber(in, c)) return false;
    std::streambuf* source = in.rdbuf();
    NumberText text;
    if (c == '+' || c == '-') {
        text.add(static_cast<char>(c));
        c = source->snextc();
    }
    while (isDigit(c)) {
        text.add(static_cast<char>(c));
        c = source->snextc();
    }
    noteEnd(in, c);
    const char* cursor = text.begin();
    int parsed = 0;
    if (kaMDExtractInt(cursor, text.end(), parsed) != KaMDExtraction::read || cursor != text.end()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = parsed;
    return true;
}

bool kaExtractFloat(std::istream& in, float& value) {
    int c = 0;
    if (!skipToNumber(in, c)) return false;
    std::streambuf* source = in.rdbuf();
    NumberText text;
    // What a stream collects: a sign, digits with at most one point, and an
    // exponent mark only after a digit, with its own sign and digits.
    if (c == '+' || c == '-') {
        text.add(static_cast<char>(c));
        c = source->snextc();
    }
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
        c = source->snextc();
        if (c == '+' || c == '-') {
            text.add(static_cast<char>(c));
            c = source->snextc();
        }
        while (isDigit(c)) {
            text.add(static_cast<char>(c));
            c = source->snextc();
        }
    }
    noteEnd(in, c);
    const char* cursor = text.begin();
    float parsed = 0;
    if (kaMDExtractFloat(cursor, text.end(), parsed) != KaMDExtraction::read || cursor != text.end()) {
        in.setstate(std::ios::failbit);
        return false;
    }
    value = parsed;
    return true;
}

void kaWriteInt(std::ostream& out, long long value, int width) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    writePadded(out, text, static_cast<int>(result.ptr - text), width);
}

void kaWriteGeneral(std::ostream& out, double value, int precision, int width) {
    const std::ios::fmtflags flags = out.flags();
    if (flags & (std::ios::showpos | std::ios::showpoint | std::ios::uppercase)) {
        // Flags that change the digits themselves: the stream formats, in the
        // classic locale.
        const std::streamsize savedPrecision = out.precision();
        const std::locale saved = out.imbue(std::locale::classic());
        out.unsetf(std::ios::floatfield);
        out.precision(precision);
        out.width(width);
        out << value;
        out.imbue(saved);
        out.flags(flags);
        out.precision(savedPrecision);
        return;
    }
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    writePadded(out, text, static_cast<int>(result.ptr - text), width);
}

std::string kaFixedText(double value, int precision) {
    char text[400];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ptr);
}
