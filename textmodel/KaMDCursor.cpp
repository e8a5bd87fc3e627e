// The block cursor parser's steps.
#include "textmodel/KaMDCursor.h"

#include "textmodel/kaMDDecimalPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/syntax/ktSyntax.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Compares character ranges directly, so the answer does not depend on the current locale.
bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

locale_t classicLocale() {
    // Created on the first call and then shared by all later ones; it is kept for the life of the
    // process. It makes strtof_l take '.' as the decimal point whatever locale the program has
    // set.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Reads a number as strtof does, in the classic locale, from p (white space
// already skipped). Returns the end of the number, p when there is none.
const char* readFloat(const char* p, float& value) {
    const char* digits = p;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'. It is
    // put back when the value is stored.
    if (*digits == '+' || *digits == '-') negative = *digits++ == '-';
    // A hexadecimal digit must follow the prefix, directly or after a point; "0x" alone is handled
    // as a decimal number below.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
        (isHexDigit(digits[2]) || (digits[2] == '.' && isHexDigit(digits[3])))) {
        // Hexadecimal floating point is rare enough for the C library.
        char* end = nullptr;
        value = strtof_l(p, &end, classicLocale());
        return end;
    }
    // A second sign is refused here, since std::from_chars would take the '-' in "+-5" as part of
    // the number.
    if (*digits == '+' || *digits == '-') return p;
    float parsed = 0;
    // A plain decimal number, the form of nearly every coordinate.
    const char* plainEnd = kaMDReadDecimal(digits, parsed);
    // An unmoved pointer means the short reader did not take the text, and the general one below
    // gets its turn.
    if (plainEnd != digits) {
        value = negative ? -parsed : parsed;
        return plainEnd;
    }
    // The number ends at white space or the end of the text at the latest.
    const char* last = digits;
    while (*last != '\0' && !ktIsClassicSpace(*last)) ++last;
    // This also accepts "inf" and "nan"; kaMDParseFloat refuses them afterwards by its test for
    // finite values.
    auto [end, error] = std::from_chars(digits, last, parsed, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Overflow gives an infinity and underflow a tiny value, as strtof does.
        char* stop = nullptr;
        value = strtof_l(p, &stop, classicLocale());
        return stop;
    }
    if (error != std::errc()) return p;
    value = negative ? -parsed : parsed;
    return end;
}

void pushFinished(KtMessageList* list, const char* before, const char* key, const char* after) {
    KtStr text(before);
    text.append(key);
    text.append(after);
    ktAddErrorStr(list, text);
}

}  // namespace

// Looks at the head of the list alone; a null or empty list counts as free of errors.
bool kaMDHoldsError(const KtMessageList* list) { return list && list->head() && list->head()->isError(); }

// Passes over spaces but not tabs or line ends, so the cursor stays on its line. The result is
// true in every case.
bool kaMDSkipBlanks(const char*& cursor) {
    while (*cursor == ' ') ++cursor;
    return true;
}

bool kaMDMatchKey(const char*& cursor, const char* keyword) {
    const std::size_t n = std::strlen(keyword);
    // The keyword must end where the identifier ends, so "ID" does not match "IDX". Reading
    // cursor[n] stays within the text, because n equal characters come before it. Case matters
    // here.
    if (std::strncmp(cursor, keyword, n) != 0 || isIdentifierChar(cursor[n])) return false;
    cursor += n;
    return true;
}

bool kaMDParseBlockOpen(const char*& cursor) {
    const char* p = cursor;
    kaMDSkipBlanks(p);
    if (*p != '{') return false;
    ++p;
    // The null list keeps this quiet: a '{' followed by other text is just no match, and cursor
    // stays where it was.
    if (!kaMDCheckLineEnd(p, nullptr)) return false;
    cursor = p;
    return true;
}

bool kaMDMatchBlockKey(const char*& cursor, const char* keyword) {
    const char* p = cursor;
    if (!kaMDMatchKey(p, keyword) || !kaMDParseBlockOpen(p)) return false;
    cursor = p;
    return true;
}

// Accepts blanks and a '#' comment before the line end. The cursor moves past a newline but stays
// on a terminating null, so later steps still see the end of the text. When other text follows, it
// does not move.
bool kaMDCheckLineEnd(const char*& cursor, KtMessageList* list) {
    const char* p = cursor;
    kaMDSkipBlanks(p);
    if (*p == '#')
        while (*p != '\n' && *p != '\0') ++p;
    if (*p == '\n') {
        cursor = p + 1;
        return true;
    }
    if (*p == '\0') {
        cursor = p;
        return true;
    }
    if (list) {
        const char offending[2] = {*p, '\0'};
        KtStr text("Invalid character ('");
        text.append(offending);
        text.append("') trailing '}'.");
        ktAddErrorStr(list, text);
    }
    return false;
}

bool kaMDParseName(const char*& cursor, KtStr& target, KtMessageList* list) {
    const char* end = cursor;
    while (*end != '\n' && *end != '\0' && *end != ' ' && *end != '\t') {
        // A backslash before the newline would continue the value on the next line, which a name
        // may not do.
        if (*end == '\\' && end[1] == '\n') {
            ktAddError(list, "Names cannot contain spaces.");
            return false;
        }
        ++end;
    }
    const char* lineEnd = end;
    if (*lineEnd == ' ' || *lineEnd == '\t') {
        while (*lineEnd == ' ' || *lineEnd == '\t') ++lineEnd;
        // Blanks may trail a name but not divide it: "arm  " gives "arm", while "left arm" is
        // refused.
        if (*lineEnd != '\n' && *lineEnd != '\0') {
            ktAddError(list, "Names cannot contain spaces.");
            return false;
        }
    }
    const int length = static_cast<int>(end - cursor);
    // The target is assigned only when the text differs, so an unchanged name keeps its string.
    if (target.isNull() || target.length() != length || std::strncmp(target.c_str(), cursor, length) != 0)
        target = KtStr(cursor, length);
    // The cursor stops on the line end, not behind it; kaMDParseNameEntry takes the newline
    // itself.
    cursor = lineEnd;
    return true;
}

bool kaMDParseNameValue(const char*& cursor, KtStr& target, const char* key, KtMessageList* list) {
    if (kaMDParseName(cursor, target, list)) return true;
    pushFinished(list, "Invalid value for ", key, ".");
    return false;
}

// True means that the key was found, not that its value was good. A bad value shows in the list
// alone and leaves the cursor at the start of the value; false leaves the cursor untouched.
bool kaMDParseNameEntry(const char* key, KtStr& target, const char*& cursor, KtMessageList* list) {
    const char* p = cursor;
    if (!kaMDMatchKey(p, key) || *p != ':') return false;
    ++p;
    kaMDSkipBlanks(p);
    cursor = p;
    if (kaMDParseNameValue(p, target, key, list)) {
        if (*p == '\n') ++p;
        cursor = p;
    }
    return true;
}

float kaMDParseFloat(const char*& cursor, KtMessageList* list, bool* ok) {
    kaMDSkipBlanks(cursor);
    // Short path for a lone 0 or 1 before a space or newline. Text such as "0.5" or "10" fails the
    // test on the second character and is read in full.
    if ((cursor[0] == '0' || cursor[0] == '1') && (cursor[1] == ' ' || cursor[1] == '\n')) {
        const float value = cursor[0] == '0' ? 0.0f : 1.0f;
        ++cursor;
        if (ok) *ok = true;
        return value;
    }
    // Unlike the blank skipping above, this also passes tabs and newlines, so a number may stand
    // on a later line. The cursor itself moves only on success.
    const char* start = cursor;
    while (ktIsClassicSpace(*start)) ++start;
    float value = 0;
    const char* end = readFloat(start, value);
    // Only finite floats are stored: NaN, an infinity and an overflow are
    // refused like text that holds no number.
    if (end == start || !std::isfinite(value)) {
        ktAddError(list, "Invalid float value.");
        if (ok) *ok = false;
        return 0.0f;
    }
    cursor = end;
    if (ok) *ok = true;
    return value;
}

KtPoint kaMDParsePoint(const char*& cursor, KtMessageList* list, bool* ok) {
    KtPoint point;
    bool read = false;
    point.x = kaMDParseFloat(cursor, list, &read);
    // Each coordinate is read only if the one before it succeeded, so a bad point gives one
    // message, and ok reports on all three.
    if (read) point.y = kaMDParseFloat(cursor, list, &read);
    if (read) point.z = kaMDParseFloat(cursor, list, &read);
    if (ok) *ok = read;
    return point;
}

int kaMDParseVertexIndex(const char*& cursor, KtMessageList* list, bool* ok) {
    const char* p = cursor;
    kaMDSkipBlanks(p);
    int value = 0;
    int digits = 0;
    // An index starts with 1 to 9, so a sign, 0 and leading zeros are refused.
    if (*p >= '1' && *p <= '9') {
        while (isDigit(*p) && digits < 10) {
            // Nine digits give at most 999999999, which fits an int. A tenth is counted but not
            // added, so "1234567890" ends with digits at 10 and is refused without overflow.
            value = digits < 9 ? value * 10 + (*p - '0') : value;
            ++digits;
            ++p;
        }
    }
    if (digits == 0 || digits > 9) {
        ktAddError(list, "Invalid vertex index value.");
        if (ok) *ok = false;
        return 0;
    }
    cursor = p;
    if (ok) *ok = true;
    return value;
}

bool kaMDCheckVertexIndex(int index, int count, const char* kind, KtMessageList* list) {
    // Indices count from 1, so the valid range is 1 to count, count included.
    if (index <= 0) {
        ktAddError(list, "A %s references a vertex using an invalid index (%d).", kind, index);
        return false;
    }
    if (index > count) {
        ktAddError(list, "A %s references a vertex (%d) that does not exist.", kind, index);
        return false;
    }
    return true;
}

const char* kaMDSkipEntry(const char* position, KtMessageList* list, bool* failed) {
    if (failed) *failed = false;
    const char* p = position;
    while (isIdentifierChar(*p)) ++p;
    const KtStr key(position, static_cast<int>(p - position));

    if (*p == ':') {
        ++p;
        kaMDSkipBlanks(p);
        // Marks where the value starts, so that a value consisting of a lone backslash is not
        // taken as continued on the next line.
        const char* valueStart = p;
        for (;;) {
            while (*p != '\n' && *p != '\0') ++p;
            if (*p == '\0') return p;
            // A backslash at the line end continues the value, unless the
            // backslash is where the value starts.
            const bool continued = p - 1 > valueStart && p[-1] == '\\';
            ++p;
            if (!continued) return p;
        }
    }

    const char* afterOpening = p;
    if (kaMDParseBlockOpen(afterOpening)) {
        // The keyword reader's scan only reads the text.
        auto [closingBrace, afterClosingLine] = ktScanBlock(const_cast<char*>(afterOpening), key, list);
        // Equal pointers mean that the scan found no end of the block; the position behind the
        // opening line is then returned as failed.
        if (closingBrace != afterClosingLine) return afterClosingLine;
        if (failed) *failed = true;
        return afterOpening;
    }

    // Neither ':' nor an opening brace follows. The returned position may equal the one passed in,
    // so a loop over entries must heed failed in order not to stand still.
    ktReportBadTagLine(key, list);
    if (failed) *failed = true;
    return p;
}

// Expects the cursor behind the opening line. The body leaves out the closing brace, and the
// cursor goes behind the closing line; on failure it stays and a null string comes back.
KtStr kaMDExtractBlock(const char*& cursor, const KtStr& key, KtMessageList* list) {
    auto [closingBrace, afterClosingLine] = ktScanBlock(const_cast<char*>(cursor), key, list);
    if (closingBrace == afterClosingLine) return KtStr();
    KtStr body(cursor, static_cast<int>(closingBrace - cursor));
    cursor = afterClosingLine;
    return body;
}

bool kaMDReadPoint(std::istream& in, KtPoint& point) {
    static const char* const messages[3] = {
        "Error reading X coordinate.",
        "Error reading Y coordinate.",
        "Error reading Z coordinate.",
    };
    float values[3];
    for (int i = 0; i < 3; ++i) {
        // Read as double so that 1e39, too large for a float, still arrives as a number and can be
        // refused by the range test. That test is negated so that NaN fails it too.
        double value = 0;
        in >> value;
        if (!in) {
            // Running out of input at the first coordinate gives false without a message, so a
            // caller can tell the end of the data from a bad point.
            if (i == 0 && in.eof()) return false;
            ktReportError("%s", messages[i]);
            return false;
        }
        // Stored as float: a value beyond the float range is refused.
        if (!(std::fabs(value) <= FLT_MAX)) {
            ktReportError("%s", messages[i]);
            return false;
        }
        values[i] = static_cast<float>(value);
    }
    // The point is written only after all three values have passed, so a failure leaves it
    // unchanged.
    point.x = values[0];
    point.y = values[1];
    point.z = values[2];
    return true;
}

void kaMDFinishNestedBlock(const char*& cursor, const char* key, KtMessageList* list) {
    // Tested first, because after an error the cursor may rest anywhere in the block. The added
    // message names the section around the cause already listed.
    if (kaMDHoldsError(list)) {
        pushFinished(list, "Unable to read ", key, " section.");
        return;
    }
    if (*cursor == '}') {
        ++cursor;
        // With the list passed on, the offending character is reported first and the section
        // second.
        if (!kaMDCheckLineEnd(cursor, list)) pushFinished(list, "Error at end of ", key, " section.");
        return;
    }
    if (*cursor == '\0') {
        ktAddError(list, "Hit end of file without reading '}'.");
        pushFinished(list, "Error at end of ", key, " section.");
    }
}
