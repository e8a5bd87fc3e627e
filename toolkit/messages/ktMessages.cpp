/*
 * Pushes messages and turns a chain into its printed form. The flush functions meet in
 * ktFlushMessagesTo, which prints through ktPrintMessages and ktWriteMessages and then empties the
 * list. ktWriteMessages lays out the chain and leaves each text to writeText, which calls
 * ktWordWrap in mode 0. ktMessageText sends the same output into a string, so a change of layout
 * shows there as well.
 */
#include "toolkit/messages/ktMessages.h"

#include "toolkit/streams/KtSStream.h"

#include <cstdarg>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr int kWrapWidth = 70;
constexpr int kWrapTabWidth = 8;

const char kErrorPrefix[] = "ERROR: ";
const char kWarningPrefix[] = "WARNING: ";

void writeBlanks(std::ostream& os, long count) {
    for (long i = 0; i < count; ++i) os.put(' ');
}

// Writes one message text: wrapped in mode 0, and every line end followed by
// the indentation of the chain.
void writeText(std::ostream& os, const KtStr& text, int mode, int indent) {
    // A null text writes nothing, but the caller still ends the line, so the message shows as an
    // empty one.
    if (text.isNull()) return;
    const KtStr shown = mode == 0 ? ktWordWrap(text, kWrapWidth, kWrapTabWidth) : text;
    const char* rest = shown.c_str();
    const char* end = rest + shown.length();
    while (rest < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(rest, '\n', end - rest));
        if (!lineEnd) {
            os.write(rest, end - rest);
            break;
        }
        os.write(rest, lineEnd - rest);
        os.put('\n');
        // The blanks follow a line end even when it closes the text, and nothing but blanks then
        // stands on the last line.
        writeBlanks(os, indent);
        rest = lineEnd + 1;
    }
}

void lineEnd(std::ostream& os) {
    os.put('\n');
    os.flush();
}

}  // namespace

void ktReportError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ktGlobalMessages.addErrorv(fmt, args);
    va_end(args);
}

void ktReportWarning(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ktGlobalMessages.addWarningv(fmt, args);
    va_end(args);
}

void ktAddError(KtMessageList* list, const char* fmt, ...) {
    if (!list) return;
    va_list args;
    va_start(args, fmt);
    list->addErrorv(fmt, args);
    va_end(args);
}

void ktAddWarning(KtMessageList* list, const char* fmt, ...) {
    if (!list) return;
    va_list args;
    va_start(args, fmt);
    list->addWarningv(fmt, args);
    va_end(args);
}

void ktReportErrorStr(const KtStr& text) {
    ktGlobalMessages.addError(text);
}

void ktReportWarningStr(const KtStr& text) {
    ktGlobalMessages.addWarning(text);
}

void ktAddErrorStr(KtMessageList* list, const KtStr& text) {
    if (list) list->addError(text);
}

void ktAddWarningStr(KtMessageList* list, const KtStr& text) {
    if (list) list->addWarning(text);
}

bool ktErrorPending() {
    const KtMessage* newest = ktGlobalMessages.head();
    return newest && newest->isError();
}

void ktWriteMessages(std::ostream& os, const KtMessage* head, const char* prefix, int mode) {
    if (!head) return;
    // Continuation lines line up under the newest message's text.
    const int indent = head->isWarning() ? 9 : 7;
    lineEnd(os);
    lineEnd(os);
    os << prefix;
    writeText(os, head->text(), mode, indent);
    lineEnd(os);
    // Two indents are at work: older messages start after prefixLength blanks, and lines inside a
    // text after indent blanks, which depends on head's kind. With the prefixes of ktPrintMessages
    // both are 7 for an error and 9 for a warning.
    const long prefixLength = static_cast<long>(std::strlen(prefix));
    // The kind of an older message is not shown; a warning below an error simply stands under the
    // "ERROR: " heading.
    for (const KtMessage* older = head->next(); older; older = older->next()) {
        writeBlanks(os, prefixLength);
        writeText(os, older->text(), mode, indent);
        lineEnd(os);
    }
    lineEnd(os);
    os.flush();
}

std::ostream& ktPrintMessages(std::ostream& os, const KtMessage* head, int mode) {
    if (head) ktWriteMessages(os, head, head->isWarning() ? kWarningPrefix : kErrorPrefix, mode);
    return os;
}

void ktMessageText(KtStr& out, const KtMessage* head) {
    KtOSStream text;
    ktPrintMessages(text, head, 0);
    out = text.text();
}

bool ktFlushMessagesTo(KtMessageList* list, std::ostream& os) {
    if (!list || !list->hasMessages()) return false;
    // Read before clear(), which deletes the node it comes from.
    const bool endedWithError = list->head()->isError();
    ktPrintMessages(os, list->head(), 0);
    list->clear();
    return endedWithError;
}

bool ktFlushMessages(KtMessageList* list) {
    return ktFlushMessagesTo(list, std::cerr);
}

bool ktFlushGlobalMessages() {
    return ktFlushMessagesTo(&ktGlobalMessages, std::cerr);
}

bool ktFlushGlobalMessagesWithError(const char* fmt, ...) {
    if (ktErrorPending()) {
        va_list args;
        va_start(args, fmt);
        ktGlobalMessages.addErrorv(fmt, args);
        va_end(args);
    }
    return ktFlushGlobalMessages();
}

// Copies the text line by line, looking ahead for the last place to break. With width 7, "aaa bbb
// ccc" reaches column 8 at its second blank; that blank is itself the break, so "aaa bbb" is kept
// whole and "ccc" starts the next line.
KtStr ktWordWrap(const KtStr& text, int width, int tabWidth) {
    const char* s = text.c_str();
    const long n = text.length();
    std::string wrapped;
    // Room for one added line end per width characters, only an estimate that the string may
    // outgrow; the test keeps a width of 0 from dividing by zero.
    wrapped.reserve(static_cast<size_t>(n) + static_cast<size_t>(n) / (width > 0 ? width : 1) + 1);
    long lineStart = 0;
    for (;;) {
        // Scan one output line; breakAt is its last blank, tab or line end.
        long breakAt = lineStart;
        long column = 0;
        long k = lineStart;
        for (;; ++k) {
            if (k == n) {
                // The last line goes out as it is, without a line end of its own.
                wrapped.append(s + lineStart, static_cast<size_t>(n - lineStart));
                return KtStr(wrapped.c_str());
            }
            const char c = s[k];
            if (c == ' ' || c == '\t' || c == '\n') breakAt = k;
            if (c == '\t')
                column = static_cast<long>(tabWidth) * (column / tabWidth + 1);
            else
                ++column;
            const bool fits = c != '\n' && column <= width;
            // Without a break place beyond lineStart the scan runs on, which is how an overlong
            // word stays whole until the blank after it. A line end right at lineStart is no break
            // either: it is copied with what follows, so "a\n\nb" keeps its empty line.
            if (!fits && breakAt != lineStart) break;
        }
        wrapped.append(s + lineStart, static_cast<size_t>(breakAt - lineStart));
        wrapped.push_back('\n');
        // Drop the blanks and tabs at the break, and one line end after them.
        long next = breakAt;
        while (next < n && (s[next] == ' ' || s[next] == '\t')) ++next;
        // The line end already written stands for this one; otherwise a break at blanks just
        // before an explicit line end would give two.
        if (next < n && s[next] == '\n') ++next;
        lineStart = next;
    }
}
