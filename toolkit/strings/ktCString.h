// Free functions on zero-terminated char arrays that the string class, the
// message lists, the stream number formatting and the environment code use
// underneath: bounded copying, formatting into a fixed buffer, duplicating,
// trimming in place and comparing without regard to case. They hold no state.
#pragma once

#include <cstdarg>
#include <cstddef>

// Copies src with its zero byte into dst (as strcpy). When src does not fit
// in dstSize bytes, the copy stops and dst is terminated within the size.
char* ktStrCopy(char* dst, std::size_t dstSize, const char* src);

// Copies at most n characters of src into dst as strncpy does: when src is
// shorter, the rest of the n bytes are zero; when src has n or more
// characters, no zero byte is written and the caller terminates. When n
// exceeds dstSize, the copy stops within dstSize bytes and is terminated.
char* ktStrNCopy(char* dst, std::size_t dstSize, const char* src, std::size_t n);

// Appends src to the text in dst (as strcat), never writing past dstSize
// bytes; a result that does not fit is cut and terminated within the size.
char* ktStrCat(char* dst, std::size_t dstSize, const char* src);

// Formats as vsnprintf: at most size - 1 characters and a zero byte; returns
// the length of the full result.
int ktVsnprintf(char* buf, std::size_t size, const char* fmt, va_list args)
    __attribute__((format(printf, 3, 0)));
int ktSnprintf(char* buf, std::size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A copy of s in a block from malloc, which the caller frees with free; null
// when malloc fails.
[[nodiscard]] char* ktStrDup(const char* s);

// Enlarges the malloc'd block of s to hold t as well, appends t and returns
// the new block; the old pointer is no longer valid. Returns null and leaves
// s untouched when realloc fails.
[[nodiscard]] char* ktStrAppendRealloc(char* s, const char* t);

// The last character of s equal to c (compared as char), or null; the
// terminating zero is never returned.
[[nodiscard]] const char* ktStrRChr(const char* s, int c);
[[nodiscard]] char* ktStrRChr(char* s, int c);

// Trim white space (isspace) in place; each returns s.
char* ktStrTrimRight(char* s);
char* ktStrTrimLeft(char* s);
char* ktStrTrim(char* s);

// Compares ignoring case: negative when a sorts first, 0 when equal,
// positive when b sorts first. The n-form compares at most n characters.
[[nodiscard]] int ktStrCaseCmp(const char* a, const char* b);
[[nodiscard]] int ktStrNCaseCmp(const char* a, const char* b, int n);
