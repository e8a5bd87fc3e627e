// The operations of KtStr beyond its representation: editing in place,
// searching, pieces and tokens, comparing and converting. Every operation
// that writes in place unshares first; pieces may share the source's
// representation.
#include "toolkit/strings/KtStr.h"

#include "toolkit/containers/KtArray.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/strings/ktCString.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// --- Inserting ---------------------------------------------------------------

KtStr& KtStr::insert(int pos, const char* s, int n) {
    // A zero or negative count leaves the string as it is. Otherwise pos must lie between 0 and
    // length(), because the size of the tail moved below is computed as length minus pos.
    if (n <= 0) return *this;
    KtStr ownCopy;
    if (pointsIntoStorage(s)) {
        // The text comes from this string: copy it before the buffer moves.
        ownCopy = KtStr(s, n);
        // The copy is declared outside the block so that s stays valid until the final memcpy.
        s = ownCopy.c_str();
    }
    if (rep_->refCount() > 1) unshare();
    // The old length is taken before the representation grows, since the tail to move is measured
    // by the text as it was.
    long oldLength = length();
    rep_->grow(n);
    // The address is computed only after unshare and grow, as either can put the text in another
    // buffer.
    char* text = rep_->buffer() + offset_;
    // Source and destination overlap whenever the tail is longer than n, hence memmove. Inserting
    // 2 characters at 1 in "abcd" moves "bcd" to index 3, then fills indexes 1 and 2.
    std::memmove(text + pos + n, text + pos, static_cast<std::size_t>(oldLength - pos));
    std::memcpy(text + pos, s, static_cast<std::size_t>(n));
    return *this;
}

KtStr& KtStr::insert(int pos, const char* s) {
    return insert(pos, s, static_cast<int>(std::strlen(s)));
}

KtStr::iterator KtStr::insert(iterator at, char c) {
    insert(at.index, &c, 1);
    // Iterators hold an index rather than an address, so this one survives a moved buffer and
    // refers to the character just inserted.
    return iterator{this, at.index};
}

KtStr& KtStr::append(const char* s) {
    return insert(static_cast<int>(length()), s);
}

// --- Equality ----------------------------------------------------------------

bool KtStr::operator==(const char* s) const {
    // Null equals only null: a null string and "" are different here, and a null pointer never
    // reaches strcmp.
    if (isNull() || !s) return isNull() && !s;
    return std::strcmp(c_str(), s) == 0;
}

bool KtStr::operator==(const KtStr& other) const {
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool operator==(const char* s, const KtStr& str) {
    return str == s;
}

bool operator!=(const char* s, const KtStr& str) {
    return !(str == s);
}

// --- Case --------------------------------------------------------------------

KtStr& KtStr::toUpper() {
    if (rep_->refCount() > 1) unshare();
    char* text = rep_->buffer() + offset_;
    // The cast to unsigned char is needed because islower is undefined for negative char values
    // other than EOF.
    for (long i = 0, n = length(); i < n; ++i)
        if (std::islower(static_cast<unsigned char>(text[i]))) text[i] = static_cast<char>(text[i] - 32);
    return *this;
}

KtStr& KtStr::toLower() {
    if (rep_->refCount() > 1) unshare();
    char* text = rep_->buffer() + offset_;
    for (long i = 0, n = length(); i < n; ++i)
        if (std::isupper(static_cast<unsigned char>(text[i]))) text[i] = static_cast<char>(text[i] + 32);
    return *this;
}

// --- Searching ---------------------------------------------------------------

static bool found(const char* text, const char* hit, int* pos) {
    // A miss leaves *pos untouched, so callers can preset a default. On a hit pos may be null when
    // only the answer matters.
    if (!hit) return false;
    if (pos) *pos = static_cast<int>(hit - text);
    return true;
}

bool KtStr::find(const char* pattern, int* pos) const {
    return found(c_str(), std::strstr(c_str(), pattern), pos);
}

// Searching for the zero character succeeds at the terminator and gives length(), because strchr
// counts the terminator as part of the text; findLastChar does not look at it.
bool KtStr::findChar(char c, int* pos) const {
    return found(c_str(), std::strchr(c_str(), c), pos);
}

// Occurrences count from 1, and n below 1 finds nothing. The second ',' of "a,b,c" is at 3: n
// drops to 1 at index 1 and to 0 at index 3.
bool KtStr::findNthChar(char c, int n, int* pos) const {
    const char* text = c_str();
    for (long i = 0, end = length(); i < end && n >= 1; ++i) {
        if (text[i] == c && --n == 0) return found(text, text + i, pos);
    }
    return false;
}

bool KtStr::findLastChar(char c, int* pos) const {
    const char* text = c_str();
    for (long i = length(); i > 0; --i)
        if (text[i - 1] == c) return found(text, text + i - 1, pos);
    return false;
}

// A missing character gives the largest 32-bit int, not -1, so a caller has to test for that value
// before using the result as an index.
int KtStr::lastIndexOf(char c) const {
    int pos = 0;
    return findLastChar(c, &pos) ? pos : 2147483647;
}

int KtStr::countChar(char c) const {
    const char* text = c_str();
    return static_cast<int>(std::count(text, text + length(), c));
}

bool KtStr::endsWith(const KtStr& other) const {
    long n = other.length();
    // Without this test the comparison would start before the first character. An empty suffix
    // passes and matches every string.
    if (n > length()) return false;
    return std::memcmp(c_str() + length() - n, other.c_str(), static_cast<std::size_t>(n)) == 0;
}

// --- Editing -----------------------------------------------------------------

KtStr& KtStr::setChar(int i, char c) {
    *charAt(i) = c;
    return *this;
}

// The text is built in a local buffer before this string changes, so the arguments may point into
// this string. The buffer bounds one call to 1023 characters plus the terminator.
KtStr& KtStr::appendFormat(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    ktVsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return append(text);
}

KtStr& KtStr::format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    ktVsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The old text is replaced only after formatting has finished, which lets a call pass the
    // string's own text as an argument.
    setText(text, static_cast<long>(std::strlen(text)));
    return *this;
}

// The width is exact, not a minimum: with width 4, "ab" is appended as "ab" and two spaces, and
// "abcdef" as "abcd". A negative width counts as 0 and appends nothing.
KtStr& KtStr::appendPadded(const char* s, int width) {
    KtStr piece(s);
    piece.setLength(std::max(width, 0));
    return append(piece.c_str());
}

KtStr::iterator KtStr::erase(iterator at) {
    erase(at.index, 1);
    // The same index now refers to the character that followed the erased one, so a loop that
    // erases must not advance as well.
    return iterator{this, at.index};
}

KtStr::iterator KtStr::erase(iterator first, iterator last) {
    // The range is half open: the character at last stays.
    erase(first.index, last.index - first.index);
    return iterator{this, first.index};
}

KtStr& KtStr::replace(int pos, int n, const char* s) {
    KtStr ownCopy;
    // The copy must come before the erase, which may shift or overwrite the very text that s
    // points to.
    if (pointsIntoStorage(s)) {
        ownCopy = KtStr(s);
        s = ownCopy.c_str();
    }
    erase(pos, n);
    return insert(pos, s);
}

KtStr& KtStr::replaceFirst(const char* pattern, const char* s) {
    int pos = 0;
    if (find(pattern, &pos)) replace(pos, static_cast<int>(std::strlen(pattern)), s);
    return *this;
}

KtStr& KtStr::replaceAll(const char* pattern, const char* s) {
    // An empty pattern would match at every position without moving the scan forward, so the loops
    // below would not end.
    if (pattern[0] == '\0') return *this;
    KtStr patternCopy, replacementCopy;
    // Both arguments are detached before any write, since replacing changes the buffer they may
    // point into. The copies live to the end of the function.
    if (pointsIntoStorage(pattern)) pattern = (patternCopy = KtStr(pattern)).c_str();
    if (pointsIntoStorage(s)) s = (replacementCopy = KtStr(s)).c_str();
    if (rep_->refCount() > 1) unshare();

    const std::size_t patternLength = std::strlen(pattern);
    const std::size_t replacementLength = std::strlen(s);
    char* text = rep_->buffer() + offset_;
    char* hit = std::strstr(text, pattern);
    if (!hit) return *this;

    if (patternLength == replacementLength) {
        // The search resumes behind the replacement, so inserted text is not matched again: "aaaa"
        // with "aa" replaced by "ba" gives "baba".
        for (; hit; hit = std::strstr(hit + patternLength, pattern))
            std::memcpy(hit, s, replacementLength);
        return *this;
    }
    // Replacing one occurrence after the other and searching on after each
    // inserted text is the same as one pass over the original text, which
    // keeps many replacements linear.
    std::string result;
    const char* scan = text;
    // Each round copies the gap before a match and then the replacement. For "a-b-c" with "-"
    // replaced by "--", the rounds add "a--" and "b--", and the tail "c" follows after the loop.
    for (const char* next = hit; next; next = std::strstr(scan, pattern)) {
        result.append(scan, static_cast<std::size_t>(next - scan));
        result.append(s, replacementLength);
        scan = next + patternLength;
    }
    result.append(scan);
    // The size covers the offset_ characters in front of the text and one byte behind it. The
    // result is already complete in its own storage, so the old buffer is no longer needed.
    rep_->resize(offset_ + static_cast<long>(result.size()) + 1);
    std::memcpy(rep_->buffer() + offset_, result.data(), result.size());
    return *this;
}

KtStr& KtStr::removeFirst(const char* s) {
    int pos = 0;
    if (find(s, &pos)) erase(pos, static_cast<int>(std::strlen(s)));
    return *this;
}

// Here n is the number of characters to add, not a target width: "ab" with n 3 and '.' becomes
// "...ab".
KtStr& KtStr::padLeft(int n, char fill) {
    if (n <= 0) return *this;
    std::string fills(static_cast<std::size_t>(n), fill);
    return insert(0, fills.data(), n);
}

KtStr& KtStr::padRight(int n, char fill) {
    if (n <= 0) return *this;
    std::string fills(static_cast<std::size_t>(n), fill);
    return insert(static_cast<int>(length()), fills.data(), n);
}

// Here n is the target length: a shorter string is filled with spaces on the right, a longer one
// loses its end.
KtStr& KtStr::setLength(int n) {
    long current = length();
    if (current < n) return padRight(static_cast<int>(n - current), ' ');
    if (current > n) {
        if (rep_->refCount() > 1) unshare();
        truncate(n);
    }
    return *this;
}

// This does not unshare, so callers must do so first or other holders of the representation would
// be cut too. The offset is added because the representation counts from the start of its buffer.
void KtStr::truncate(int n) {
    rep_->truncate(offset_ + n);
}

KtStr& KtStr::trimLeft(bool keepLineBreaks) {
    const char* text = c_str();
    int count = 0;
    // With keepLineBreaks the run ends at the first line break, so a space, a tab, a newline and
    // "x" lose only the first two characters.
    for (; text[count] != '\0' && ktIsSpace(text[count]); ++count)
        if (keepLineBreaks && (text[count] == '\r' || text[count] == '\n')) break;
    if (count > 0) erase(0, count);
    return *this;
}

KtStr& KtStr::trimRight() {
    const char* text = c_str();
    long keep = length();
    while (keep > 0 && ktIsSpace(text[keep - 1])) --keep;
    // A string with nothing to trim keeps sharing its representation, as unsharing happens only
    // when there is something to cut.
    if (keep < length()) {
        if (rep_->refCount() > 1) unshare();
        truncate(static_cast<int>(keep));
    }
    return *this;
}

KtStr& KtStr::removeWhitespace() {
    // The leading run goes through an erase at the front, which may only
    // move the offset; the later runs are squeezed out in one pass.
    int leading = 0;
    while (ktIsSpace(c_str()[leading])) ++leading;
    if (leading > 0) erase(0, leading);

    const char* text = c_str();
    long n = length();
    long first = std::find_if(text, text + n, ktIsSpace) - text;
    if (first == n) return *this;
    if (rep_->refCount() > 1) unshare();
    char* writable = rep_->buffer() + offset_;
    // Everything before first is already in place. For "a b c", kept starts at 1, 'b' goes to 1
    // and 'c' to 2, so kept ends at 3 and the length changes by 3 - 5 = -2.
    long kept = first;
    for (long i = first; i < n; ++i)
        if (!ktIsSpace(writable[i])) writable[kept++] = writable[i];
    rep_->extend(kept - n);
    return *this;
}

KtStr& KtStr::dedent() {
    std::vector<KtStr> lines;
    // popLine consumes its string, so the lines are taken from a copy. The loop ends when a popped
    // line is null, which an empty line is not.
    KtStr rest = *this;
    for (KtStr line = rest.popLine(); !line.isNull(); line = rest.popLine()) lines.push_back(line);

    // Each pass removes the longest run of one white-space character that
    // every non-empty line starts with.
    for (;;) {
        // The first white-space character met in a pass becomes its reference. Lines indented by a
        // tab and two spaces lose the tab in the first pass and the spaces in the second.
        char reference = '\0';
        long minimum = -1;
        for (const KtStr& line : lines) {
            // Empty lines carry no indentation and would otherwise force the minimum to 0. Lines
            // of white space alone do count.
            if (line.length() == 0) continue;
            const char* text = line.c_str();
            long count = 0;
            for (; ktIsSpace(text[count]); ++count) {
                if (reference == '\0') reference = text[count];
                if (text[count] != reference) break;
            }
            if (minimum < 0 || count < minimum) minimum = count;
        }
        // The minimum is 0 when some line has no common indentation left and -1 when no line has
        // text. Any other pass shortens every non-empty line, so the loop ends.
        if (minimum <= 0) break;
        for (KtStr& line : lines)
            if (line.length() > 0) line.erase(0, static_cast<int>(minimum));
    }

    KtStr joined("");
    for (const KtStr& line : lines) {
        if (joined.length() > 0) joined.append("\n");
        joined.append(line.c_str());
    }
    return *this = joined;
}

// --- Pieces ------------------------------------------------------------------

KtStr KtStr::left(int n) const {
    // Asking for more than there is pads with spaces: "ab" with n 4 gives "ab" and two spaces. Use
    // substr for a piece that is clipped instead.
    if (n <= length()) return KtStr(c_str(), n);
    KtStr result(c_str(), static_cast<int>(length()));
    return result.padRight(static_cast<int>(n - length()), ' ');
}

KtStr KtStr::dropFirst(int n) const {
    return right(static_cast<int>(length() - n));
}

KtStr KtStr::dropLast(int n) const {
    return left(static_cast<int>(length() - n));
}

KtStr KtStr::mid(int pos, int n) const {
    // A count of zero or less means the whole string here, whereas substr returns "" for it.
    if (n <= 0) return *this;
    long available = length() - pos;
    if (available == n) return right(n);
    if (available > n) return KtStr(c_str() + pos, n);
    KtStr result(c_str() + pos, static_cast<int>(available));
    // A piece reaching past the end is filled up to n: "abc" from 1 with n 4 gives "bc" and two
    // spaces.
    return result.padRight(static_cast<int>(n - available), ' ');
}

KtStr KtStr::substr(int pos, int n) const {
    long available = length() - pos;
    // The count is clipped to what remains, so "abcdef" from 4 with n 5 gives "ef". A pos beyond
    // the end makes it negative and falls into the empty case below.
    if (n > available) n = static_cast<int>(available);
    if (n <= 0) return KtStr("");
    if (n == available) return right(n);
    return KtStr(c_str() + pos, n);
}

KtStr KtStr::erased(int pos, int n) const {
    KtStr copy(*this);
    copy.erase(pos, n);
    return copy;
}

void KtStr::tokenBounds(const char* delims, const char*& start, const char*& end) const {
    const char* text = c_str();
    // Leading delimiters are skipped as one run, so tokens are never empty. When nothing else is
    // left both bounds are null; otherwise end stops at a delimiter or at the terminator.
    const char* first = text + std::strspn(text, delims);
    if (*first == '\0') {
        start = end = nullptr;
        return;
    }
    start = first;
    end = first + std::strcspn(first, delims);
}

KtStr KtStr::firstToken(const char* delims) const {
    if (isNull()) return KtStr();
    const char *start, *end;
    tokenBounds(delims, start, end);
    if (!start) return KtStr();
    if (*end == '\0') return right(static_cast<int>(end - start));
    return KtStr(start, static_cast<int>(end - start));
}

KtStr KtStr::popToken(const char* delims) {
    if (isNull()) return KtStr();
    const char *start, *end;
    tokenBounds(delims, start, end);
    if (!start) {
        // Only delimiters remained. The string becomes null, so that a loop popping tokens sees a
        // null token now and on later calls.
        releaseRep();
        return KtStr();
    }
    const char* text = c_str();
    if (*end == '\0') {
        // The last token: the string hands its text over and becomes null.
        KtStr token(std::move(*this));
        // The token took over the whole text, so its offset moves past the leading delimiters
        // instead of copying the characters.
        token.offset_ += start - text;
        return token;
    }
    KtStr token(start, static_cast<int>(end - start));
    // The token is built before this erase changes the buffer. One delimiter goes with it and the
    // next call skips the rest: ",,ab,,cd" yields "ab" and leaves ",cd".
    erase(0, static_cast<int>(end - text) + 1);
    return token;
}

// Unlike popToken this keeps empty pieces: "a\n\nb" yields "a", "" and "b", then null. A final
// newline therefore yields one last empty line.
KtStr KtStr::popLine() {
    if (isNull()) return KtStr();
    const char* text = c_str();
    if (const char* lineEnd = std::strchr(text, '\n')) {
        KtStr line(text, static_cast<int>(lineEnd - text));
        erase(0, static_cast<int>(lineEnd - text) + 1);
        return line;
    }
    return KtStr(std::move(*this));
}

KtDArray<KtStr> KtStr::split(char c) const {
    KtDArray<KtStr> fields;
    const char* text = c_str();
    const long n = length();
    long start = 0;
    for (long i = 0; i < n; ++i) {
        if (text[i] != c) continue;
        fields.append(KtStr(text + start, static_cast<int>(i - start)));
        start = i + 1;
    }
    // The piece after the last separator is added even when empty, so there is always one field
    // more than separators: ",a," gives "", "a" and "".
    fields.append(right(static_cast<int>(n - start)));
    return fields;
}

KtDArray<KtStr> KtStr::splitLines() const {
    return split('\n');
}

// --- Comparing ---------------------------------------------------------------

bool KtStr::operator<(const char* s) const { return std::strcmp(c_str(), s) < 0; }
// The orderings pass through the C string form and, unlike ==, have no case of their own for null
// strings.
bool KtStr::operator<(const KtStr& other) const { return *this < other.c_str(); }
bool KtStr::operator<=(const char* s) const { return std::strcmp(c_str(), s) <= 0; }
bool KtStr::operator<=(const KtStr& other) const { return *this <= other.c_str(); }
bool KtStr::operator>(const char* s) const { return std::strcmp(c_str(), s) > 0; }
bool KtStr::operator>(const KtStr& other) const { return *this > other.c_str(); }
bool KtStr::operator>=(const char* s) const { return std::strcmp(c_str(), s) >= 0; }
bool KtStr::operator>=(const KtStr& other) const { return *this >= other.c_str(); }

bool operator<(const char* s, const KtStr& str) { return std::strcmp(s, str.c_str()) < 0; }
bool operator<=(const char* s, const KtStr& str) { return std::strcmp(s, str.c_str()) <= 0; }
bool operator>(const char* s, const KtStr& str) { return std::strcmp(s, str.c_str()) > 0; }
bool operator>=(const char* s, const KtStr& str) { return std::strcmp(s, str.c_str()) >= 0; }

int KtStr::compare(const char* s) const {
    return std::strcmp(c_str(), s);
}

int KtStr::compareN(const char* s, int n) const {
    // The guard is needed because a negative n would turn into a huge size_t and compare the whole
    // texts.
    return n <= 0 ? 0 : std::strncmp(c_str(), s, static_cast<std::size_t>(n));
}

// Zero means that this string starts with s, so "foobar" against "foo" gives 0; an empty s matches
// everything.
int KtStr::comparePrefix(const char* s) const {
    return std::strncmp(c_str(), s, std::strlen(s));
}

// Upper case as the case-blind comparison sees it: lower-case letters lose 32.
static signed char upperByte(char c) {
    if (std::islower(static_cast<unsigned char>(c))) c = static_cast<char>(c - 32);
    // Bytes are compared as signed values, so those from 0x80 up sort before ASCII, while strcmp
    // puts them after it.
    return static_cast<signed char>(c);
}

int KtStr::compareNoCaseN(const char* s, int n) const {
    const char* text = c_str();
    for (int i = 0; i < n; ++i) {
        // The ends are checked before the letters, so a text that is a prefix of the other is the
        // smaller one, and two texts ending together are equal.
        if (text[i] == '\0') return s[i] != '\0' ? -1 : 0;
        if (s[i] == '\0') return 1;
        signed char mine = upperByte(text[i]);
        signed char theirs = upperByte(s[i]);
        if (mine > theirs) return 1;
        if (mine < theirs) return -1;
    }
    return 0;
}

int KtStr::comparePrefixNoCase(const char* s) const {
    return compareNoCaseN(s, static_cast<int>(std::strlen(s)));
}

int KtStr::compareNoCase(const char* s) const {
    // The longer length is used so that the loop reaches the end of both texts. With the shorter
    // one, "ab" and "abc" would compare equal.
    return compareNoCaseN(s, static_cast<int>(std::max<long>(static_cast<long>(std::strlen(s)), length())));
}

int KtStr::collate(const char* s) const {
    ktInitLocale();
    return std::strcoll(c_str(), s);
}

// --- Converting --------------------------------------------------------------
// Numbers are read in the classic "C" form whatever the process locale is.

namespace {

// The whole text as an integer of the range: leading white space, an
// optional sign, digits of the base, nothing after them. *out receives the
// value read (0 when there is none, the nearest limit when it lies outside).
bool readWholeInteger(const KtStr& text, int base, long minimum, long maximum, long* out) {
    const char* p = text.c_str();
    const char* end = p + text.length();
    while (p < end && ktIsSpace(*p)) ++p;
    const KtIntegerScan scan = ktScanInteger(p, end, base);
    // The range check runs before the verdict so that *out is set on failure too: "12x" returns
    // false but leaves 12.
    const bool inRange = ktIntegerInRange(scan, minimum, maximum, out);
    return scan.stop != p && scan.stop == end && inRange;
}

}  // namespace

bool KtStr::toLong(long* out) const {
    return readWholeInteger(*this, 10, LONG_MIN, LONG_MAX, out);
}

bool KtStr::toInt(int* out) const {
    long value = 0;
    const bool converted = readWholeInteger(*this, 10, INT_MIN, INT_MAX, &value);
    *out = static_cast<int>(value);
    return converted;
}

bool KtStr::toHexInt(int* out) const {
    long value = 0;
    // The digits are read as a magnitude, not as a bit pattern: "FFFFFFFF" exceeds INT_MAX, so the
    // call returns false and gives INT_MAX.
    const bool converted = readWholeInteger(*this, 16, INT_MIN, INT_MAX, &value);
    *out = static_cast<int>(value);
    return converted;
}

bool KtStr::toDouble(double* out, bool allowNonFinite) const {
    const char* p = c_str();
    const char* end = p + length();
    while (p < end && ktIsSpace(*p)) ++p;
    const KtDoubleScan scan = ktScanDouble(p, end);
    *out = scan.value;
    // Text without a number, or with anything after it, even a space, is refused, although *out
    // has already been written.
    if (scan.stop == p || scan.stop != end) return false;
    return allowNonFinite || std::isfinite(scan.value);
}

bool KtStr::toFloat(float* out, bool allowNonFinite) const {
    double value = 0;
    // The range is judged twice, as double and again after narrowing: "1e39" is a finite double
    // but becomes infinite as float, so it fails unless allowNonFinite is set.
    bool converted = toDouble(&value, allowNonFinite);
    *out = ktNarrowToFloat(value);
    // A finite double beyond the float range overflows to infinity.
    return converted && (allowNonFinite || std::isfinite(*out));
}

// The whole text must match one of the words, with no trimming and no other numbers: " 1" and "2"
// both fail. On failure *out keeps its earlier value, unlike in the number conversions.
bool KtStr::toBool(bool* out) const {
    const char* text = c_str();
    if (std::strcmp(text, "1") == 0 || ktStrCaseCmp(text, "TRUE") == 0 || ktStrCaseCmp(text, "ON") == 0 ||
        ktStrCaseCmp(text, "YES") == 0) {
        *out = true;
        return true;
    }
    if (std::strcmp(text, "0") == 0 || ktStrCaseCmp(text, "FALSE") == 0 || ktStrCaseCmp(text, "OFF") == 0 ||
        ktStrCaseCmp(text, "NO") == 0) {
        *out = false;
        return true;
    }
    return false;
}
