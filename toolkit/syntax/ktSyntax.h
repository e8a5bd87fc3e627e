// The one syntax of every keyword text file. A file is a sequence of entries:
// a tag, a colon and a value on one line (continued on the next line while it
// ends with '\'), or a tag and '{' on one line, body lines, and a line whose
// first character other than blanks and tabs is the matching '}'. Empty lines
// and lines starting with '#' between entries are skipped. Both readers are
// safe on untrusted input: every byte is an ordinary character, and the
// texts of the input reach messages only as finished text or as arguments.
//
// Typical use: the end of the input leaves tag untouched, so a reader sets it
// to the null string before each call:
//     for (;;) {
//         tag = KtStr();
//         if (!ktReadTag(in, tag, value, &isColonForm, list)) return false;  // message on list
//         if (tag.isNull()) break;                                           // no further entry
//         ... compare tag with the keywords (KtStr::compareNoCase), parse value;
//         ... a block's value may be read again with ktReadTag through a KtISStream
//     }
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <string>
#include <utility>

class KtChunkBuffer;
class KtLineSource;

// Reads the next entry of in into tag and value; *isColonForm (when given)
// becomes true for a colon entry and false for a block. Returns true after an
// entry and at the end of the input (tag and value then stay untouched);
// false after an error, whose message is pushed onto list. The value of a
// colon entry is trimmed; a block's value is its body lines without their
// leading blanks and tabs, comment lines reduced to their line end, every
// line end as '\n', nested blocks with their braces. A body line that shows
// a ':' before its '{' is a colon entry, as an entry line is, and opens no
// nested block.
[[nodiscard]] bool ktReadTag(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, KtMessageList* list);

// The loop of the typical use above: reads the entries of in one by one, each
// into a fresh tag and value, and hands each to entry(tag, value,
// isColonForm), which may change value. True once no entry is left; false
// when ktReadTag fails (its message on list) or as soon as entry gives false.
template <class Entry>
[[nodiscard]] bool ktReadEntries(std::istream& in, KtMessageList* list, Entry&& entry) {
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isColonForm = false;
        if (!ktReadTag(in, tag, value, &isColonForm, list)) return false;
        if (tag.isNull()) return true;
        if (!entry(tag, value, isColonForm)) return false;
    }
}

// ktReadTag in two steps, for a reader that collects block bodies on other
// threads: the same entries, messages and stream position, except that a
// block's body is not collected into value (which stays untouched): body
// receives it as it stands in the input, up to and including its closing
// line, zero bytes left out, and ktCollectBlock then gives the value
// ktReadTag gives. For a colon entry body is left empty. Finding a block's
// end looks at far fewer characters than collecting it, and body keeps its
// storage, so a reader that hands its strings round again copies into
// memory already in use.
[[nodiscard]] bool ktReadTagDeferred(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm,
                                     std::string& body, KtMessageList* list);

// The value of a block whose body ktReadTagDeferred gave; false, with the
// message pushed onto list, when body does not end its block or the value
// cannot be allocated ("Insufficient memory."), as ktReadTag would have
// failed on the same input.
[[nodiscard]] bool ktCollectBlock(const std::string& body, const KtStr& tag, KtStr& value, KtMessageList* list);

// Finds the end of a block in memory: text is the first character after the
// block's tag line, and the zero byte ends the text. Returns the position of
// the closing '}' and the position just after the character that ended the
// closing line (before the '\n' of a "\r\n", the zero byte at the end of the
// text). On error both are where scanning stopped and the message is pushed
// onto list.
[[nodiscard]] std::pair<char*, char*> ktScanBlock(char* text, const KtStr& tag, KtMessageList* list);

// Pushes "No ':' or '{' following tag '" + line + "'." as an error.
void ktReportBadTagLine(const KtStr& line, KtMessageList* list);

// Pushes "Hit end of file without reading '}' for tag " + tag as an error.
void ktReportMissingBrace(const KtStr& tag, KtMessageList* list);

// Whether a command-line argument is an option: not null, not empty, starts
// with '-' and does not read as a finite number ("-i" is, "-5" is not).
[[nodiscard]] bool ktIsOption(const KtStr& argument);

// From the line source's current character, copies characters into chunks
// up to, not including, the first '\n', '\r' or the end, and returns that
// one (-1 for the end) without consuming it. A '\' before a line end takes
// that line end along and copying goes on with the next line. False
// allocations are reported through *memoryFailed.
int ktCopyRestOfLine(KtLineSource& source, KtChunkBuffer& chunks, bool* memoryFailed);

// The in-memory forms: ktSkipLineInText moves *cursor past the first '\n' or
// '\r' (not past the zero byte) and returns it (-1 for the end);
// ktSkipRestOfLineInText moves it to the first '\n', '\r' or zero byte that
// no '\' joins to the next line, and returns it.
int ktSkipLineInText(char** cursor);
int ktSkipRestOfLineInText(char** cursor);
