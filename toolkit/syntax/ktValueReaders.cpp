// The value readers of the keyword syntax and KtStr::identifierLength.
#include "toolkit/syntax/ktValueReaders.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktColorText.h"
#include "toolkit/strings/ktNumberScan.h"
#include "toolkit/timecode/KtTimecodeRate.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Removes leading white space; a null string stays null.
void trimFront(KtStr& value) {
    if (!value.isNull()) value.trimLeft(false);
}

// The text of the value; a null string reads as "".
const char* textOf(const KtStr& value) {
    return value.isNull() ? "" : value.c_str();
}

// One past the text of the value, found without scanning it, so that a long
// value read number by number takes linear time.
const char* endOf(const KtStr& value) {
    // A null string takes its end from textOf as well, so start and end meet and the scanners get
    // an empty range.
    return value.isNull() ? textOf(value) : value.c_str() + value.length();
}

void removeFront(KtStr& value, int n) {
    // An n of 0 leaves the string alone, so a null string is not passed to erase. Callers work out
    // n from their text pointers first, since those are stale once the erase has run.
    if (n > 0) value.erase(0, n);
}

// Reads a signed decimal integer of the range; on failure pushes the message
// and stores the conversion's result (0 or the nearest limit) in *result.
bool readSigned(KtStr& value, long minimum, long maximum, long* result, KtMessageList* list) {
    trimFront(value);
    // The pointer is taken after the trim because trimming changes the string it points into.
    const char* text = textOf(value);
    const KtIntegerScan scan = ktScanInteger(text, endOf(value), 10);
    *result = 0;
    // Without a digit the scan stops where it began and the range test is not run, so *result
    // keeps the 0 stored above. "3000000000" read as an int does reach ktIntegerInRange, which
    // refuses it and stores the limit.
    if (scan.stop == text || !ktIntegerInRange(scan, minimum, maximum, result)) {
        ktAddError(list, "Invalid integer value.");
        return false;
    }
    // Only the number goes: "12 34" leaves " 34", and the next reader trims the blank.
    removeFront(value, static_cast<int>(scan.stop - text));
    return true;
}

// Reads an unsigned integer (strtoul's base 0) up to maximum; a minus sign is
// refused, since strtoul would turn it into a huge value.
bool readUnsigned(KtStr& value, unsigned long maximum, unsigned long* result) {
    trimFront(value);
    const char* text = textOf(value);
    const KtIntegerScan scan = ktScanInteger(text, endOf(value), 0);
    *result = 0;
    // The sign is tested before the size, so a negative number of whatever magnitude leaves the 0
    // stored above.
    if (scan.stop == text || scan.negative) {
        ktReportError("Invalid integer value.");
        return false;
    }
    // overflow covers digits too large for the magnitude itself, the comparison covers numbers
    // that fit there but pass a smaller limit such as UINT_MAX.
    if (scan.overflow || scan.magnitude > maximum) {
        *result = maximum;
        ktReportError("Invalid integer value.");
        return false;
    }
    *result = scan.magnitude;
    removeFront(value, static_cast<int>(scan.stop - text));
    return true;
}

// ktReadDouble; with floatRange a number beyond the float range is refused
// as well. The item is removed only on success.
bool readNumber(KtStr& value, double* out, bool report, bool floatRange, KtMessageList* list) {
    trimFront(value);
    const char* text = textOf(value);
    if (*text == '\0') {
        if (report) ktAddError(list, "No value given.");
        return false;
    }
    const KtDoubleScan scan = ktScanDouble(text, endOf(value));
    *out = scan.value;
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so it passes for
    // ktReadDouble and fails for ktReadFloat.
    const bool usable = scan.stop != text && std::isfinite(scan.value) &&
                        (!floatRange || std::isfinite(ktNarrowToFloat(scan.value)));
    if (!usable) {
        if (report) ktAddError(list, "Invalid floating point value.");
        return false;
    }
    removeFront(value, static_cast<int>(scan.stop - text));
    return true;
}

}  // namespace

int KtStr::identifierLength() const {
    const char* text = c_str();
    // An empty text ends here too, as its terminator is neither a letter nor '_'. The terminator
    // also stops the loop below, which therefore needs no length: "_a1-b" gives 3.
    if (!ktIsAlpha(text[0]) && text[0] != '_') return 0;
    int length = 1;
    while (ktIsAlpha(text[length]) || text[length] == '_' || ktIsDigit(text[length])) ++length;
    return length;
}

// --- Identifiers, booleans, tokens ------------------------------------------

KtStr ktReadIdentifier(KtStr& value, KtMessageList* list) {
    trimFront(value);
    // Testing for the end first gives the empty value its own message and keeps a null string away
    // from identifierLength, which reads c_str() directly.
    if (*textOf(value) == '\0') {
        ktAddError(list, "Expecting identifier.");
        return KtStr();
    }
    const int length = value.identifierLength();
    if (length == 0) {
        ktAddError(list, "Invalid identifier.");
        return KtStr();
    }
    // The copy has to be made before the removal, which takes these characters out of value.
    KtStr identifier(value.c_str(), length);
    removeFront(value, length);
    return identifier;
}

bool ktReadBool(KtStr& value, int* out, KtMessageList* list) {
    trimFront(value);
    const char* text = textOf(value);
    int length = 0;
    while (ktIsAlpha(text[length]) || ktIsDigit(text[length])) ++length;
    bool flag = false;
    // The whole run is converted, so "only" is refused although it begins with "on", while "yes,2"
    // reads as true and leaves ",2".
    if (!KtStr(text, length).toBool(&flag)) {
        ktAddError(list, "Invalid boolean value.");
        return false;
    }
    *out = flag ? 1 : 0;
    removeFront(value, length);
    return true;
}

bool ktReadToken(KtStr& value, const char* delims, KtStr& out, KtMessageList* list) {
    trimFront(value);
    // popToken shortens value itself, so no removeFront follows. Failure is marked by a null
    // token, not by an empty one.
    KtStr token = value.popToken(delims);
    if (token.isNull()) {
        ktAddError(list, "Expecting token.");
        out = "";
        return false;
    }
    out = token;
    return true;
}

bool ktReadUpTo(KtStr& value, char c, KtStr& out) {
    const char* text = textOf(value);
    const char* found = std::strchr(text, c);
    // strchr finds the terminator when c is '\0', so that case needs its own test; without it the
    // reader would succeed and take the whole rest.
    if (c == '\0' || !found) {
        ktReportError("'%c' expected.", c);
        return false;
    }
    // A c at the very front counts as success: the length is 0, out becomes empty and value is
    // unchanged.
    const int length = static_cast<int>(found - text);
    out = KtStr(text, length);
    removeFront(value, length);
    return true;
}

bool ktExpectLiteral(KtStr& value, const char* literal, KtMessageList* list) {
    trimFront(value);
    const int length = static_cast<int>(std::strlen(literal));
    // strncmp stops at the end of a value shorter than the literal, so nothing past the terminator
    // is read. What follows the literal is not looked at: "on" is also accepted at the front of
    // "onward".
    if (std::strncmp(textOf(value), literal, static_cast<std::size_t>(length)) != 0) {
        ktAddError(list, "'%s' expected.", literal);
        return false;
    }
    removeFront(value, length);
    return true;
}

bool ktReadQuoted(KtStr& value, char quote, KtStr& out, KtMessageList* list) {
    const char quoteText[2] = {quote, '\0'};
    // This trims white space before the opening quote only; blanks after it belong to the text, as
    // the search below starts right behind the quote.
    if (!ktExpectLiteral(value, quoteText, &ktGlobalMessages)) return false;

    // A backslash protects the character after it; one at the very end
    // protects nothing, and the text has no closing quote.
    const char* text = textOf(value);
    int closing = -1;
    for (int pos = 0; text[pos] != '\0';) {
        if (text[pos] == '\\') {
            // Leaving here keeps the step of two from passing the terminator; closing is still -1,
            // so the message below is pushed.
            if (text[pos + 1] == '\0') break;
            pos += 2;
        } else if (text[pos] == quote) {
            closing = pos;
            break;
        } else {
            ++pos;
        }
    }
    if (closing < 0) {
        ktAddError(list, "No closing '%c' found.", quote);
        return false;
    }

    out = KtStr(text, closing);
    removeFront(value, closing);
    const char escapedQuote[3] = {'\\', quote, '\0'};
    // Inside the quotes each quote character follows an odd run of backslashes, so removing the
    // nearest one leaves whole pairs for the second pass: \\\" becomes \\" and then \". A
    // backslash before another character, as in \n, stays in out.
    out.replaceAll(escapedQuote, quoteText);
    out.replaceAll("\\\\", "\\");
    // value begins with the closing quote found above, so this call trims nothing and removes that
    // one character.
    return ktExpectLiteral(value, quoteText, &ktGlobalMessages);
}

bool ktReadQuotedString(KtStr& value, KtStr& out, KtMessageList* list) {
    return ktReadQuoted(value, '"', out, list);
}

bool ktReadSingleQuotedString(KtStr& value, KtStr& out) {
    return ktReadQuoted(value, '\'', out, &ktGlobalMessages);
}

// --- Integers ---------------------------------------------------------------

bool ktParseLong(KtStr& value, long* out, KtMessageList* list) {
    return readSigned(value, LONG_MIN, LONG_MAX, out, list);
}

bool ktReadInt(KtStr& value, int* out, KtMessageList* list) {
    // readSigned stores a result on failure too; the local keeps that away from *out.
    long result = 0;
    if (!readSigned(value, INT_MIN, INT_MAX, &result, list)) return false;
    *out = static_cast<int>(result);
    return true;
}

bool ktParseULong(KtStr& value, unsigned long* out) {
    return readUnsigned(value, ULONG_MAX, out);
}

bool ktReadULong(KtStr& value, unsigned long* out) {
    unsigned long result = 0;
    if (!readUnsigned(value, ULONG_MAX, &result)) return false;
    *out = result;
    return true;
}

bool ktReadUInt(KtStr& value, unsigned int* out) {
    unsigned long result = 0;
    // The limit makes the cast below exact even where unsigned long is wider than unsigned int.
    if (!readUnsigned(value, UINT_MAX, &result)) return false;
    *out = static_cast<unsigned int>(result);
    return true;
}

// --- Floating point ---------------------------------------------------------

bool ktReadDouble(KtStr& value, double* out, bool report, KtMessageList* list) {
    return readNumber(value, out, report, false, list);
}

bool ktReadFloat(KtStr& value, float* out, KtMessageList* list) {
    double result = 0;
    if (!readNumber(value, &result, true, true, list)) return false;
    *out = ktNarrowToFloat(result);
    return true;
}

// --- Colours and timecode rates ---------------------------------------------

bool ktReadColor(KtStr& value, int* color) {
    trimFront(value);
    int first = 0;
    int last = 0;
    if (!ktParseColor(color, &first, &last, textOf(value))) {
        ktReportError("Invalid color value.");
        return false;
    }
    removeFront(value, last);
    return true;
}

bool ktReadTimecodeRate(KtStr& value, int* rate, KtMessageList* list) {
    trimFront(value);
    const char* text = textOf(value);
    // strcspn also stops at the terminator, so the last token of a value needs no delimiter after
    // it. After the trim a length of 0 means an empty value.
    const int length = static_cast<int>(std::strcspn(text, " \t\n\r"));
    if (length == 0) {
        ktAddError(list, "Unsupported timecode rate.");
        return false;
    }
    *rate = ktTimecodeRateFromName(KtStr(text, length));
    if (*rate == ktTimecodeRateUnsupported) {
        ktAddError(list, "Unsupported timecode rate.");
        return false;
    }
    removeFront(value, length);
    return true;
}
