// The block cursor parser: the readers of the VERTICES, GEOMETRY and
// SLIDER_GROUP sections walk a section's block text in place with a cursor, a
// pointer into the zero-terminated text that each step moves forward. These
// are the steps they share: keys, block openings, line ends, names, numbers,
// vertex indices, passing over foreign entries and cutting out nested blocks.
//
// The text is what the keyword reader gives for a block: lines without their
// leading blanks and tabs, comment lines as empty lines, every line ended by
// '\n', nested blocks with their braces. A blank is the space character; a
// tab is an ordinary character unless a function says otherwise. Failures are
// pushed onto the message list given, the cause first; the parsers stop at
// the first error. All functions are safe on untrusted text: every byte is an
// ordinary character, nothing is read past the zero byte, and text of the
// input reaches messages only as finished text.
//
// A section body is read with kaMDParseSectionBody and a list of candidate
// entries tried in order:
//     const char* stop = kaMDParseSectionBody(text, list, [&](const char*& cursor) {
//         if (kaMDParseNameEntry("NAME", group.name, cursor, list)) return true;
//         return kaMDParseNestedBlock(cursor, "SLIDERS", list, [&](const char* body) {
//             return parseNames(body, list);                // returns at '}', the end or an error
//         });
//     });
#pragma once

#include "math/KtPoint.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

#include <istream>

// True when the list holds a message and the newest one is an error.
[[nodiscard]] bool kaMDHoldsError(const KtMessageList* list);

// Moves the cursor over spaces; always true.
bool kaMDSkipBlanks(const char*& cursor);

// True when the text begins with the keyword (case-sensitive) and no letter,
// digit or '_' follows it; the cursor then stands after the keyword.
// Otherwise false and the cursor stays.
[[nodiscard]] bool kaMDMatchKey(const char*& cursor, const char* keyword);

// True when, after any spaces, '{' stands at the cursor and only spaces and
// optionally a '#' comment follow it on the line; the cursor then stands at
// the start of the next line (or at the end of the text). Otherwise false,
// the cursor stays and no message is pushed.
[[nodiscard]] bool kaMDParseBlockOpen(const char*& cursor);

// kaMDMatchKey followed by kaMDParseBlockOpen; on success the cursor stands
// at the first line of the block body, otherwise it stays.
[[nodiscard]] bool kaMDMatchBlockKey(const char*& cursor, const char* keyword);

// Checks that only spaces, then optionally a '#' comment, then '\n' or the
// end of the text follow; the cursor then stands after the '\n'. Otherwise
// false, the cursor stays, and with a list "Invalid character ('c') trailing
// '}'." is pushed for the offending character.
bool kaMDCheckLineEnd(const char*& cursor, KtMessageList* list);

// Reads a name that runs to the end of its line: it ends at '\n', at the end
// of the text, or at a blank or tab after which the line holds only blanks
// and tabs. Anything else after the blank, or a backslash that joins the next
// line, fails with "Names cannot contain spaces.". On success the cursor
// stands at the line's '\n' (or the end of the text) and target holds the
// name ("" for a line end at the cursor); on failure both stay.
bool kaMDParseName(const char*& cursor, KtStr& target, KtMessageList* list);

// kaMDParseName; a failure also pushes "Invalid value for " + key + ".".
bool kaMDParseNameValue(const char*& cursor, KtStr& target, const char* key, KtMessageList* list);

// A value entry of the key whose value is a name: the key, ':' at once, any
// spaces, the name. False (cursor unchanged) when the key or the ':' does not
// match. Otherwise true, whether or not the name was good: after a good name
// the cursor stands past the name and its '\n'; after a bad one, where the
// name began.
bool kaMDParseNameEntry(const char* key, KtStr& target, const char*& cursor, KtMessageList* list);

// Reads a number after any spaces: "0" or "1" before a space or '\n' at once,
// anything else in the form the C library reads (any white space, line ends
// included, may stand before it). Nothing readable, NaN, an infinity or a
// value beyond the float range pushes "Invalid float value." and gives 0 with
// the cursor at the first non-blank. *ok, when given, tells whether a number
// was read.
float kaMDParseFloat(const char*& cursor, KtMessageList* list, bool* ok = nullptr);

// Three numbers x, y, z with kaMDParseFloat, stopping at the first error.
KtPoint kaMDParsePoint(const char*& cursor, KtMessageList* list, bool* ok = nullptr);

// A 1-based vertex index after any spaces: a digit 1 to 9 and at most eight
// more digits; the cursor moves past the digits. Anything else (no digit, a
// leading '0', a sign, a tenth digit) pushes "Invalid vertex index value."
// and gives 0 with the cursor unchanged.
int kaMDParseVertexIndex(const char*& cursor, KtMessageList* list, bool* ok = nullptr);

// True when 1 <= index <= count. Otherwise pushes "A <kind> references a
// vertex using an invalid index (<index>)." for an index of 0 or less, or
// "A <kind> references a vertex (<index>) that does not exist.", and false.
bool kaMDCheckVertexIndex(int index, int count, const char* kind, KtMessageList* list);

// Passes over the entry that starts at position, one that is none of the
// section's own: a value entry (continued over lines that end in a
// backslash) or a block with everything nested in it. Returns the position
// after it. Anything else pushes "No ':' or '{' following tag '<key>'." and
// returns the position after the key; a block without its closing line
// pushes the keyword reader's message and returns the position after the
// opening line. *failed, when given, tells whether a message was pushed.
const char* kaMDSkipEntry(const char* position, KtMessageList* list, bool* failed = nullptr);

// Cuts out the body of a nested block whose opening line the cursor has just
// passed: the text up to the closing '}' (its last line end included), with
// the cursor moved after the closing line. When the block has no proper
// closing line, the keyword reader's message is pushed, the result is the
// null string and the cursor stays.
[[nodiscard]] KtStr kaMDExtractBlock(const char*& cursor, const KtStr& key, KtMessageList* list);

// Reads three numbers into the point from a stream. At the end of the stream
// before the first number: false without a message. A number that cannot be
// read, or that is not a finite float, pushes "Error reading X coordinate."
// (Y, Z for the second and third) onto ktGlobalMessages and gives false; the
// point is changed only when all three were read.
bool kaMDReadPoint(std::istream& in, KtPoint& point);

// The section loop. tryEntry(cursor) tries the section's candidate entries
// in their order and returns true when one of them matched (and was read).
// The loop skips spaces, tries the candidates, and passes any other entry
// over with kaMDSkipEntry; it returns the cursor at '}', at the end of the
// text, or where the first error stopped it.
template <class TryEntry>
const char* kaMDParseSectionBody(const char* text, KtMessageList* list, TryEntry&& tryEntry) {
    const char* cursor = text;
    for (;;) {
        kaMDSkipBlanks(cursor);
        const char* entryStart = cursor;
        if (tryEntry(cursor)) {
            if (kaMDHoldsError(list) || cursor == entryStart) return cursor;
            continue;
        }
        if (*cursor == '\0' || *cursor == '}') return cursor;
        bool failed = false;
        cursor = kaMDSkipEntry(cursor, list, &failed);
        if (failed || kaMDHoldsError(list)) return cursor;
    }
}

// Finishes a nested block that was read in place, once its body parser has
// returned: after an error, pushes "Unable to read <key> section."; at '}',
// moves past it and checks the rest of the line (kaMDCheckLineEnd), pushing
// "Error at end of <key> section." on top of a failure; at the end of the
// text, pushes "Hit end of file without reading '}'." and "Error at end of
// <key> section.".
void kaMDFinishNestedBlock(const char*& cursor, const char* key, KtMessageList* list);

// A block entry read in place: when the block of key opens at the cursor
// (kaMDMatchBlockKey), parse(cursor) reads its body and returns where it
// stopped, and kaMDFinishNestedBlock closes the block; true then. False, the
// cursor unmoved, for any other entry.
template <class Parse>
[[nodiscard]] bool kaMDParseNestedBlock(const char*& cursor, const char* key, KtMessageList* list, Parse&& parse) {
    if (!kaMDMatchBlockKey(cursor, key)) return false;
    cursor = parse(cursor);
    kaMDFinishNestedBlock(cursor, key, list);
    return true;
}

// A block entry cut out before it is read: when the block of key opens at
// the cursor, its body is cut out (kaMDExtractBlock) and, unless that failed,
// handed to read(body); true then. False, the cursor unmoved, for any other
// entry.
template <class Read>
[[nodiscard]] bool kaMDParseCutOutBlock(const char*& cursor, const char* key, KtMessageList* list, Read&& read) {
    if (!kaMDMatchBlockKey(cursor, key)) return false;
    const KtStr body = kaMDExtractBlock(cursor, KtStr(key), list);
    if (!body.isNull()) read(body);
    return true;
}
