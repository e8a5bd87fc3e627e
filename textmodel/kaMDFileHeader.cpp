// The header check of keyword text model files.
#include "textmodel/kaMDFileHeader.h"

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/ktNumberOutput.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr double kSupportedVersion = 2.0;

// Skips white space, then takes the characters of a decimal number (sign,
// digits, point, exponent) off the stream into text, stopping at the first
// character that cannot continue it.
void takeNumberText(std::istream& in, std::string& text) {
    while (in.good() && std::isspace(in.peek())) in.get();
    const auto takeIf = [&in, &text](auto accepts) {
        const int c = in.peek();
        if (c == std::char_traits<char>::eof() || !accepts(c)) return false;
        text.push_back(static_cast<char>(in.get()));
        return true;
    };
    const auto isSign = [](int c) { return c == '+' || c == '-'; };
    const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
    takeIf(isSign);
    while (takeIf(isDigit)) {}
    if (takeIf([](int c) { return c == '.'; }))
        while (takeIf(isDigit)) {}
    if (takeIf([](int c) { return c == 'e' || c == 'E'; })) {
        takeIf(isSign);
        while (takeIf(isDigit)) {}
    }
}

// The number the text holds in full, read in the "C" locale's form.
bool parseNumber(const std::string& text, double* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+') return false;
    const auto result = std::from_chars(first, last, *value, std::chars_format::general);
    return result.ec == std::errc() && result.ptr == last;
}

}  // namespace

bool kaCheckModelDataHeader(std::istream& in, float* version, KtMessageList* list) {
    char line[80];
    if (!in.getline(line, sizeof line)) {
        ktAddError(list, "Unable to read from file.");
        return false;
    }
    if (std::strncmp(kaModelFileIdentifier, line, std::strlen(line)) != 0) {
        ktAddError(list, "Invalid datafile type.");
        return false;
    }

    int c = in.get();
    while (c != std::char_traits<char>::eof() && std::isspace(c)) c = in.get();
    if (c == std::char_traits<char>::eof()) {
        ktAddError(list, "Unable to read version identifier.");
        return false;
    }
    if (c != 'v') {
        ktAddError(list, "Version identifier not found.");
        return false;
    }

    std::string text;
    takeNumberText(in, text);
    double number = 0;
    if (!parseNumber(text, &number)) {
        ktAddError(list, "Unable to read datafile version number.");
        return false;
    }
    if (!(number <= kSupportedVersion && std::floor(number) == kSupportedVersion)) {
        const std::string message = "Unsupported datafile version " + ktFixedText(number, 2) +
                                    ". Application supports version " + ktFixedText(kSupportedVersion, 2) + ".";
        ktAddErrorStr(list, KtStr(message.c_str()));
        return false;
    }
    if (version) *version = static_cast<float>(number);
    return true;
}

bool kaCheckModelDataFileHeader(const char* path, float* version, KtMessageList* list) {
    // A look at a named pipe's or a terminal's header would take the data
    // that the model's reader opens it for.
    if (!ktCheckPeekable(ktFileOpenedForReading(path).c_str(), list)) {
        ktAddError(list, "Unable to read \"%s\".", path);
        return false;
    }
    KtCompIFStream in;
    in.open(path, list);
    if (!in.good()) return false;
    bool passed = kaCheckModelDataHeader(in, version, list);
    if (in.isCompressed()) {
        // Let the decompressor write all it has and end normally.
        in.clear();
        while (in.peek() != std::char_traits<char>::eof()) in.ignore(1024);
        in.clear();
    }
    in.close();
    // A decompressor that failed has reported itself at close.
    if (in.fail()) passed = false;
    return passed;
}
