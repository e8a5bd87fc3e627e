// Pushing, printing and flushing messages. The report functions push onto
// ktGlobalMessages, the add functions onto a given list. printf-style texts
// are formatted into 1024 bytes (at most 1023 characters are kept); their
// format is always a constant, and text that comes from outside (a line of a
// file, a path) goes in as an argument or through a Str form, never as format.
//
// The printed form of a chain: two line ends, "ERROR: " or "WARNING: " as the
// newest message is an error or a warning, its text word-wrapped at 70
// columns with tab stops of 8, each older message on its own lines, every
// continuation line indented by the prefix's length, and one more line end.
#pragma once

#include "toolkit/messages/KtMessageList.h"

#include <iosfwd>

// Format and push an error or a warning onto ktGlobalMessages.
void ktReportError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ktReportWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Format and push an error or a warning onto list; a null list takes nothing.
void ktAddError(KtMessageList* list, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void ktAddWarning(KtMessageList* list, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Push a text unchanged (it may hold any character, '%' included).
void ktReportErrorStr(const KtStr& text);
void ktReportWarningStr(const KtStr& text);
void ktAddErrorStr(KtMessageList* list, const KtStr& text);
void ktAddWarningStr(KtMessageList* list, const KtStr& text);

// Whether ktGlobalMessages is not empty and its newest message is an error.
[[nodiscard]] bool ktErrorPending();

// Writes the chain from head (the newest message) in the printed form with
// the given prefix. Mode 0 word-wraps each text; mode 1 writes it unwrapped.
// Every line end is flushed. Nothing is written for a null head.
void ktWriteMessages(std::ostream& os, const KtMessage* head, const char* prefix, int mode);

// ktWriteMessages with "ERROR: " or "WARNING: " chosen by head's kind.
std::ostream& ktPrintMessages(std::ostream& os, const KtMessage* head, int mode);

// out becomes exactly what ktPrintMessages with mode 0 writes for head.
void ktMessageText(KtStr& out, const KtMessage* head);

// Prints the list (mode 0), empties it and returns whether its newest message
// was an error. An empty list writes nothing and gives false.
bool ktFlushMessagesTo(KtMessageList* list, std::ostream& os);
// ktFlushMessagesTo to standard error.
bool ktFlushMessages(KtMessageList* list);
// ktFlushMessagesTo of ktGlobalMessages to standard error; the result is the
// tool's exit status: 1 when the newest message is an error, else 0.
bool ktFlushGlobalMessages();
// When the newest global message is an error, first pushes one more formatted
// error on top; then ktFlushGlobalMessages.
bool ktFlushGlobalMessagesWithError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Wraps text into lines of at most width columns (tabs advance to the next
// multiple of tabWidth), breaking at the last blank, tab or line end. A word
// longer than a line is not split; explicit line ends stay; the blanks and
// tabs at a break are dropped.
[[nodiscard]] KtStr ktWordWrap(const KtStr& text, int width, int tabWidth);
