#include "toolkit/syntax/ktSyntax.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktHeap.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/syntax/KtChunkBuffer.h"
#include "toolkit/syntax/KtLineSource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Text in memory as a character source; the zero byte is the end.
class TextSource {
public:
    explicit TextSource(char* text) : cur_(text) {}

    int peek() const { return *cur_ ? static_cast<unsigned char>(*cur_) : -1; }
    void advance() { ++cur_; }
    void advance(std::size_t n) { cur_ += n; }
    char* position() const { return cur_; }
    std::size_t span(const char* stops) const { return std::strcspn(cur_, stops); }

    int skipLine() {
        advance(span("\n\r"));
        const int c = peek();
        if (c != -1) advance();
        return c;
    }

    // The text's end is not known ahead, so every line is looked at.
    void skipPlainLines() {}

private:
    char* cur_;
};

// Collects a block body into a chunk buffer and remembers a failed allocation.
// It copies the rest of a line only, and so is never given a whole body to
// scan.
class ChunkSink {
public:
    explicit ChunkSink(KtChunkBuffer& chunks) : chunks_(chunks) {}
    void put(char c) {
        if (!chunks_.append(c)) failed_ = true;
    }
    void put(const char* bytes, std::size_t n) {
        if (!chunks_.append(bytes, n)) failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    KtChunkBuffer& chunks_;
    bool failed_ = false;
};

// Collects a block body straight into the string that becomes its value, so
// the body's text is copied once. The string grows ahead of the text by its
// own length at a time and is cut to the text by finish(). A failed
// allocation, or a body beyond the length of a string, is remembered and
// stops the collecting.
class StrSink {
public:
    static constexpr bool skipsPlainLines = false;

    explicit StrSink(KtStr& text) : text_(text) {}
    // Room for n characters before the first is put, when it can be had, so
    // that a body of known size is not copied along as the string grows.
    void reserve(std::size_t n) {
        if (failed_ || write_ != start_ || n > static_cast<std::size_t>(INT_MAX) / 2) return;
        try {
            const KtAllocationFailureThrows reported;
            text_.setLength(static_cast<int>(n));
        } catch (const std::bad_alloc&) {
            return;  // the string then grows as it goes
        }
        start_ = write_ = text_.charAt(0);
        limit_ = start_ + text_.length();
    }
    void put(char c) {
        if (write_ == limit_ && !grow(1)) return;
        *write_++ = c;
    }
    void put(const char* bytes, std::size_t n) {
        if (n > static_cast<std::size_t>(limit_ - write_) && !grow(n)) return;
        std::memcpy(write_, bytes, n);
        write_ += n;
    }
    bool failed() const { return failed_; }
    // Cuts the string to the text collected.
    void finish() {
        if (!failed_ && text_.length() > 0) text_.setLength(static_cast<int>(write_ - start_));
    }

private:
    bool grow(std::size_t n) {
        if (failed_) return false;
        const std::size_t used = static_cast<std::size_t>(write_ - start_);
        const std::size_t wanted = std::max({n, used, std::size_t{4096}});
        if (wanted > static_cast<std::size_t>(INT_MAX) - static_cast<std::size_t>(text_.length())) {
            failed_ = true;
            return false;
        }
        try {
            const KtAllocationFailureThrows reported;
            text_.setLength(static_cast<int>(text_.length() + static_cast<long>(wanted)));
        } catch (const std::bad_alloc&) {
            failed_ = true;
            return false;
        }
        start_ = text_.charAt(0);
        write_ = start_ + used;
        limit_ = start_ + text_.length();
        return true;
    }

    KtStr& text_;
    char* start_ = nullptr;
    char* write_ = nullptr;
    char* limit_ = nullptr;
    bool failed_ = false;
};

// Scanning a block collects nothing, and so passes over the lines that
// decide nothing without looking at them.
class NullSink {
public:
    static constexpr bool skipsPlainLines = true;

    void put(char) {}
    void put(const char*, std::size_t) {}
    bool failed() const { return false; }
};

enum class BodyEnd { complete, trailingCharacter, endOfInput, outOfMemory };

// The rules of a block body, shared by the stream reader (which collects the
// body) and the in-memory scanner (which only finds its end). Characters are
// looked at with peek() and consumed with advance(); -1 is the end.
template <class Source, class Sink>
class BodyScanner {
public:
    BodyScanner(Source& source, Sink& sink) : source_(source), sink_(sink) {}

    // Scans from the start of a body line to the line that closes the block.
    // Afterwards the source stands just after the character that ended the
    // closing line (complete) or where scanning stopped (errors).
    BodyEnd scan() {
        int depth = 1;
        for (;;) {
            // A body line starts: its leading blanks and tabs are dropped.
            if (sink_.failed()) return BodyEnd::outOfMemory;
            if constexpr (Sink::skipsPlainLines) source_.skipPlainLines();
            int c = skipBlanks();
            if (c == -1) return BodyEnd::endOfInput;
            if (c == '#') {
                // A comment line leaves only its line end.
                if (!lineEnd(source_.skipLine())) return BodyEnd::endOfInput;
                continue;
            }
            if (c == '}') {
                closingBrace = source_.position();
                source_.advance();
                --depth;
                c = skipBlanks();
                if (c == '#') {
                    c = source_.skipLine();
                } else if (c == '\n' || c == '\r') {
                    source_.advance();
                } else if (c != -1) {
                    trailingCharacter = c;
                    return BodyEnd::trailingCharacter;
                }
                if (depth == 0) return sink_.failed() ? BodyEnd::outOfMemory : BodyEnd::complete;
                sink_.put('}');
                if (!lineEnd(c)) return BodyEnd::endOfInput;
                continue;
            }
            // The rest of the line. Once the line has shown a ':', it is a
            // colon entry, whose value may end in '{' without opening a block:
            // the entry reader decides by the first ':' as well.
            bool colonEntry = false;
            for (;;) {
                c = source_.peek();
                if (c == '\n' || c == '\r') {
                    source_.advance();
                    lineEnd(c);
                    break;
                }
                if (c == -1) return BodyEnd::endOfInput;
                if (c == '{') {
                    // An opening brace counts only when nothing but blanks,
                    // tabs and a comment follow it on its line.
                    source_.advance();
                    sink_.put('{');
                    while ((c = source_.peek()) == ' ' || c == '\t') {
                        sink_.put(static_cast<char>(c));
                        source_.advance();
                    }
                    if (c == '#') {
                        sink_.put('#');
                        source_.advance();
                        c = copyRestOfLine();
                    }
                    if ((c == '\n' || c == '\r') && !colonEntry) ++depth;
                } else if (c == '\\') {
                    // A backslash before a line end joins the next line, which
                    // is taken raw: its blanks stay and '}' or '#' at its start
                    // mean nothing.
                    source_.advance();
                    sink_.put('\\');
                    c = source_.peek();
                    if (c == '\n' || c == '\r') {
                        source_.advance();
                        copyJoinedLineEnd(c);
                        copyRestOfLine();
                    }
                } else {
                    const std::size_t n = source_.span("\n\r{\\");
                    if (!colonEntry && std::memchr(source_.position(), ':', n)) colonEntry = true;
                    sink_.put(source_.position(), n);
                    source_.advance(n);
                }
            }
        }
    }

    // Copies up to, not including, the first line end or the end, which it
    // returns unconsumed; a backslash before a line end joins the next line.
    int copyRestOfLine() {
        for (;;) {
            const int first = source_.peek();
            if (first == -1) return -1;
            const std::size_t n = source_.span("\n\r\\");
            sink_.put(source_.position(), n);
            source_.advance(n);
            const int c = source_.peek();
            if (c == -1 || c == '\n' || c == '\r') return c;
            if (c == '\\') {
                source_.advance();
                sink_.put('\\');
                const int after = source_.peek();
                if (after == '\n' || after == '\r') {
                    source_.advance();
                    copyJoinedLineEnd(after);
                }
            }
        }
    }

    decltype(std::declval<Source&>().position()) closingBrace = nullptr;
    int trailingCharacter = 0;

private:
    int skipBlanks() {
        int c;
        while ((c = source_.peek()) == ' ' || c == '\t') source_.advance();
        return c;
    }

    // Handles a consumed line end c (or the end, -1): '\n', "\r\n" and a lone
    // '\r' are each collected as one '\n'.
    bool lineEnd(int c) {
        if (c == -1) return false;
        if (c == '\r' && source_.peek() == '\n') source_.advance();
        sink_.put('\n');
        return true;
    }

    // The line end after a joining backslash is kept as it stands; a lone
    // '\r' becomes '\n', and the '\r' of "\r\n" stays with the '\n' following
    // as the next line's end.
    void copyJoinedLineEnd(int c) {
        if (c == '\r' && source_.peek() != '\n')
            sink_.put('\n');
        else
            sink_.put(static_cast<char>(c));
    }

    Source& source_;
    Sink& sink_;
};

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

// The characters from begin up to end without leading and trailing blanks and
// tabs.
KtStr blankTrimmed(const char* begin, const char* end) {
    while (begin < end && isBlankOrTab(*begin)) ++begin;
    while (end > begin && isBlankOrTab(end[-1])) --end;
    return KtStr(begin, static_cast<int>(end - begin));
}

void reportTrailingCharacter(int c, const KtStr& tag, KtMessageList* list) {
    ktAddError(list, "Invalid character ('%c') trailing '%c' for '%s'.", c, '}', tag.c_str());
}

void reportNoMemory(KtMessageList* list) {
    ktAddErrorStr(list, "Insufficient memory.");
}

// Scans a block body to its closing brace; false, with the message of how
// it ended short of that, when it did.
template <class Scanner>
bool scanToClosingBrace(Scanner& scanner, const KtStr& tag, KtMessageList* list) {
    switch (scanner.scan()) {
    case BodyEnd::complete:
        return true;
    case BodyEnd::trailingCharacter:
        reportTrailingCharacter(scanner.trailingCharacter, tag, list);
        return false;
    case BodyEnd::endOfInput:
        ktReportMissingBrace(tag, list);
        return false;
    case BodyEnd::outOfMemory:
        reportNoMemory(list);
        return false;
    }
    return false;
}

// Reads a block body from in, which stands at the first body line, into value.
bool readBlockBody(std::istream& in, const KtStr& tag, KtStr& value, KtMessageList* list) {
    KtStr body("");
    StrSink sink(body);
    {
        KtLineSource source(in);
        BodyScanner<KtLineSource, StrSink> scanner(source, sink);
        if (!scanToClosingBrace(scanner, tag, list)) return false;
    }
    sink.finish();
    value = std::move(body);
    return true;
}

}  // namespace

namespace {

enum class EntryLine { end, colonEntry, block, failed };

// Reads the entry line of the next entry: a colon entry whole, or a block's
// tag, the input then standing at the block's first body line.
EntryLine readEntryLine(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, KtMessageList* list) {
    // Find the entry line: empty lines and comment lines are skipped.
    KtStr line;
    const char* text = nullptr;
    for (;;) {
        line.readLine(in);
        if (line.isNull()) return EntryLine::end;
        text = line.c_str();
        while (*text && ktIsSpace(*text)) ++text;
        if (isColonForm) *isColonForm = false;
        if (*text != '\0' && *text != '#') break;
    }
    const char* end = text + std::strlen(text);

    // The first ':' decides, even when the line also holds a '{'.
    if (const char* colon = std::strchr(text, ':')) {
        tag = blankTrimmed(text, colon);
        value = KtStr(colon + 1);
        while (value.length() > 0 && value.c_str()[value.length() - 1] == '\\') {
            *value.charAt(static_cast<int>(value.length() - 1)) = '\n';
            KtStr next;
            next.readLine(in);
            if (!next.isNull()) value.append(next.c_str());
        }
        if (isColonForm) *isColonForm = true;
        value.trimLeft().trimRight();
        return EntryLine::colonEntry;
    }

    const char* brace = std::strchr(text, '{');
    if (!brace) {
        ktReportBadTagLine(KtStr(text), list);
        return EntryLine::failed;
    }
    tag = blankTrimmed(text, brace);
    KtStr rest(brace + 1, static_cast<int>(end - brace - 1));
    rest.skipBlanksAndComments(true, true);
    if (rest.length() > 0) {
        ktAddError(list, "Invalid characters trailing '{' for '%s'.", tag.c_str());
        return EntryLine::failed;
    }
    return EntryLine::block;
}

// Appends what a line source records to a string, and remembers a failed
// allocation.
class StringRecorder final : public KtLineSource::Recorder {
public:
    explicit StringRecorder(std::string& text) : text_(text) {}
    void take(const char* text, std::size_t n) override {
        if (failed_) return;
        try {
            const KtAllocationFailureThrows reported;
            text_.append(text, n);
        } catch (const std::bad_alloc&) {
            failed_ = true;
        } catch (const std::length_error&) {
            failed_ = true;
        }
    }
    [[nodiscard]] bool failed() const { return failed_; }

private:
    std::string& text_;
    bool failed_ = false;
};

// Finds the end of a block body in in, which stands at the first body
// line, and keeps the body's text as it stands (zero bytes left out) in body.
bool scanBlockBody(std::istream& in, const KtStr& tag, std::string& body, KtMessageList* list) {
    StringRecorder recorder(body);
    KtLineSource source(in);
    source.startRecording(recorder);
    NullSink nothing;
    BodyScanner<KtLineSource, NullSink> scanner(source, nothing);
    const bool whole = scanToClosingBrace(scanner, tag, list);
    source.stopRecording();
    if (!whole) return false;
    if (recorder.failed()) {
        reportNoMemory(list);
        return false;
    }
    return true;
}

// Reads an entry's line; a block's body then goes to readBody.
template <class ReadBody>
bool readEntry(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, KtMessageList* list,
               ReadBody readBody) {
    switch (readEntryLine(in, tag, value, isColonForm, list)) {
    case EntryLine::end:
    case EntryLine::colonEntry:
        return true;
    case EntryLine::failed:
        return false;
    case EntryLine::block:
        break;
    }
    return readBody();
}

}  // namespace

bool ktReadTag(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, KtMessageList* list) {
    return readEntry(in, tag, value, isColonForm, list, [&] { return readBlockBody(in, tag, value, list); });
}

bool ktReadTagDeferred(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, std::string& body,
                       KtMessageList* list) {
    body.clear();
    return readEntry(in, tag, value, isColonForm, list, [&] { return scanBlockBody(in, tag, body, list); });
}

bool ktCollectBlock(const std::string& body, const KtStr& tag, KtStr& value, KtMessageList* list) {
    KtStr collected("");
    StrSink sink(collected);
    sink.reserve(body.size() + 1);
    // The source only reads the text.
    TextSource source(const_cast<char*>(body.c_str()));
    BodyScanner<TextSource, StrSink> scanner(source, sink);
    if (!scanToClosingBrace(scanner, tag, list)) return false;
    sink.finish();
    value = std::move(collected);
    return true;
}

std::pair<char*, char*> ktScanBlock(char* text, const KtStr& tag, KtMessageList* list) {
    TextSource source(text);
    NullSink sink;
    BodyScanner<TextSource, NullSink> scanner(source, sink);
    switch (scanner.scan()) {
    case BodyEnd::complete:
        return {scanner.closingBrace, source.position()};
    case BodyEnd::trailingCharacter:
        reportTrailingCharacter(scanner.trailingCharacter, tag, list);
        break;
    case BodyEnd::endOfInput:
    case BodyEnd::outOfMemory:
        ktReportMissingBrace(tag, list);
        break;
    }
    return {source.position(), source.position()};
}

void ktReportBadTagLine(const KtStr& line, KtMessageList* list) {
    ktAddErrorStr(list, "No ':' or '{' following tag '" + line + "'.");
}

void ktReportMissingBrace(const KtStr& tag, KtMessageList* list) {
    ktAddErrorStr(list, "Hit end of file without reading '}' for tag " + tag);
}

bool ktIsOption(const KtStr& argument) {
    if (argument.isNull() || argument.length() == 0 || argument.c_str()[0] != '-') return false;
    float number = 0;
    return !argument.toFloat(&number);
}

int ktCopyRestOfLine(KtLineSource& source, KtChunkBuffer& chunks, bool* memoryFailed) {
    ChunkSink sink(chunks);
    BodyScanner<KtLineSource, ChunkSink> scanner(source, sink);
    const int end = scanner.copyRestOfLine();
    if (memoryFailed) *memoryFailed = sink.failed();
    return end;
}

int ktSkipLineInText(char** cursor) {
    TextSource source(*cursor);
    const int end = source.skipLine();
    *cursor = source.position();
    return end;
}

int ktSkipRestOfLineInText(char** cursor) {
    TextSource source(*cursor);
    NullSink sink;
    BodyScanner<TextSource, NullSink> scanner(source, sink);
    const int end = scanner.copyRestOfLine();
    *cursor = source.position();
    return end;
}
