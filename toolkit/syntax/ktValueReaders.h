// The value readers of the keyword syntax: after ktReadTag has split an entry
// into tag and value, a format reader takes the value apart item by item.
// Each reader works on the rest of the value: it removes leading white space
// (isspace), recognises one item at the front, stores it, removes it from the
// string and returns true; or it pushes its message and returns false, the
// item left in the string (the white space stays removed).
//
//     int id = 0;
//     KtPoint origin;
//     if (!ktReadInt(value, &id) || !ktReadPoint(value, &origin, &ktGlobalMessages)) ...
//
// Numbers are read in the classic "C" form whatever the process locale is.
// The readers are safe on untrusted text; a null string reads as an empty one.
// The point readers, which need the geometry library, are in math/ktPointReaders.h.
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// --- Identifiers, booleans, tokens ------------------------------------------

// A letter or '_' followed by letters, '_' and digits. An empty value gives
// "Expecting identifier.", anything else "Invalid identifier."; the result is
// then the null string.
[[nodiscard]] KtStr ktReadIdentifier(KtStr& value, KtMessageList* list);

// The leading run of letters and digits, read as "1", TRUE, ON, YES or "0",
// FALSE, OFF, NO in any case: *out becomes 1 or 0. Otherwise "Invalid boolean
// value." and nothing is removed.
bool ktReadBool(KtStr& value, int* out, KtMessageList* list);

// The first token delimited by any character of delims (KtStr::popToken): the
// token and the one delimiter after it are removed, and the value becomes
// null when the token ended it. Without a token: "Expecting token.", out
// becomes "" and the value null.
bool ktReadToken(KtStr& value, const char* delims, KtStr& out, KtMessageList* list);

// Everything before the first c, without removing white space first; the
// value keeps c and what follows. Without a c: "'c' expected." on
// ktGlobalMessages.
bool ktReadUpTo(KtStr& value, char c, KtStr& out);

// Removes the literal (compared with case) from the front, else pushes
// "'literal' expected.".
bool ktExpectLiteral(KtStr& value, const char* literal, KtMessageList* list);

// Text enclosed in quote characters: a missing opening quote gives
// "'q' expected." on ktGlobalMessages; a backslash protects the character
// after it while the closing quote is searched, and no closing quote
// (also a backslash as the last character) gives "No closing 'q' found." on
// the list, with the opening quote already removed. out receives the text
// with backslash-quote and backslash-backslash turned into the second
// character; the closing quote is removed.
bool ktReadQuoted(KtStr& value, char quote, KtStr& out, KtMessageList* list);
// ktReadQuoted with '"'.
bool ktReadQuotedString(KtStr& value, KtStr& out, KtMessageList* list);
// ktReadQuoted with '\'' and ktGlobalMessages.
bool ktReadSingleQuotedString(KtStr& value, KtStr& out);

// --- Integers ---------------------------------------------------------------

// A decimal integer with an optional sign. No digit, or a value beyond the
// type's range, gives "Invalid integer value.". ktParseLong stores 0 (no
// digit) or the nearest limit (out of range) in *out also on failure;
// ktReadInt leaves *out untouched.
bool ktParseLong(KtStr& value, long* out, KtMessageList* list = &ktGlobalMessages);
bool ktReadInt(KtStr& value, int* out, KtMessageList* list = &ktGlobalMessages);

// An unsigned integer in decimal, "0x" hexadecimal or leading-0 octal; a '+'
// is allowed, a '-' is not. No digit, a minus sign or a value beyond the
// type's range gives "Invalid integer value." on ktGlobalMessages.
// ktParseULong stores 0 (no digit, minus sign) or the largest value (out of
// range) in *out also on failure; the read forms leave *out untouched.
bool ktParseULong(KtStr& value, unsigned long* out);
bool ktReadULong(KtStr& value, unsigned long* out);
bool ktReadUInt(KtStr& value, unsigned int* out);

// --- Floating point ---------------------------------------------------------

// A number as strtod reads it. An empty value gives "No value given."; no
// number, an infinity or a NaN gives "Invalid floating point value."; each
// only when report is set. *out receives the number read (0 when none)
// whenever the value was not empty.
bool ktReadDouble(KtStr& value, double* out, bool report, KtMessageList* list = &ktGlobalMessages);
// ktReadDouble with report set, narrowed to float; a number beyond the float
// range is refused with "Invalid floating point value.". *out is untouched on
// failure.
bool ktReadFloat(KtStr& value, float* out, KtMessageList* list = &ktGlobalMessages);

// --- Colours and timecode rates ---------------------------------------------

// A colour word of ktParseColor ("#rrggbb", or "0x" and hexadecimal digits)
// followed by white space or the end. Otherwise "Invalid color value." on
// ktGlobalMessages.
bool ktReadColor(KtStr& value, int* color);

// The first token delimited by blank, tab, '\n' and '\r', looked up among the
// rate names ("29.97df" gives 4, see KtTimecodeRate); the token is removed.
// A name not in the table gives "Unsupported timecode rate." and *rate the
// code of an unsupported rate (11); an empty value gives the message alone.
bool ktReadTimecodeRate(KtStr& value, int* rate, KtMessageList* list = &ktGlobalMessages);
