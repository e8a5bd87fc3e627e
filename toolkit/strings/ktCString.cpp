/*
 * Copies, joins, formats, trims, searches and compares zero-terminated text. Copying and appending
 * into a fixed buffer measure with strnlen first, so a long source is read no further than the
 * buffer could use, and then move bytes with memcpy, which requires that source and destination do
 * not overlap. Duplicating and growing work on malloc blocks instead, sized from the full lengths.
 * Trimming shortens the caller's own array, and both comparisons fold each byte through one
 * helper.
 */
#include "toolkit/strings/ktCString.h"

#include "toolkit/strings/ktCharClass.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* ktStrCopy(char* dst, std::size_t dstSize, const char* src) {
    if (dstSize == 0) return dst;
    // A result equal to dstSize means no zero byte was found in range, so there is no room for the
    // terminator: with dstSize 4, "abcdef" measures 4, is cut to 3 and gives "abc".
    std::size_t length = strnlen(src, dstSize);
    if (length == dstSize) length = dstSize - 1;  // does not fit: cut
    std::memcpy(dst, src, length);
    dst[length] = '\0';
    return dst;
}

char* ktStrNCopy(char* dst, std::size_t dstSize, const char* src, std::size_t n) {
    // n equal to dstSize still takes this path, so a source of n or more characters fills dst
    // without a terminator.
    if (n <= dstSize) return std::strncpy(dst, src, n);
    // The count reaches past the destination: copy and pad within it, and
    // keep the last byte for the terminator.
    if (dstSize == 0) return dst;
    // Measuring at most dstSize - 1 characters leaves the memset below at least one byte to zero,
    // which is the terminator.
    std::size_t length = strnlen(src, dstSize - 1);
    std::memcpy(dst, src, length);
    std::memset(dst + length, 0, dstSize - length);
    return dst;
}

char* ktStrCat(char* dst, std::size_t dstSize, const char* src) {
    if (dstSize == 0) return dst;
    std::size_t used = strnlen(dst, dstSize);
    if (used == dstSize) {
        // dst is not terminated within its size: terminate it there.
        dst[dstSize - 1] = '\0';
        return dst;
    }
    // Room leaves out the terminator: with dstSize 8 and "abcde" in dst, 2 characters fit, so
    // appending "xyz" gives "abcdexy".
    std::size_t room = dstSize - 1 - used;
    std::size_t length = strnlen(src, room);
    std::memcpy(dst + used, src, length);
    dst[used + length] = '\0';
    return dst;
}

int ktVsnprintf(char* buf, std::size_t size, const char* fmt, va_list args) {
    return std::vsnprintf(buf, size, fmt, args);
}

int ktSnprintf(char* buf, std::size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int length = std::vsnprintf(buf, size, fmt, args);
    va_end(args);
    return length;
}

char* ktStrDup(const char* s) {
    std::size_t size = std::strlen(s) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy) std::memcpy(copy, s, size);
    return copy;
}

char* ktStrAppendRealloc(char* s, const char* t) {
    std::size_t length = std::strlen(s);
    std::size_t tail = std::strlen(t) + 1;
    // The result is kept apart from s because s stays allocated when realloc fails. t must not
    // point into the block of s, which may have moved by the time t is copied.
    char* block = static_cast<char*>(std::realloc(s, length + tail));
    if (!block) return nullptr;
    std::memcpy(block + length, t, tail);
    return block;
}

const char* ktStrRChr(const char* s, int c) {
    const char wanted = static_cast<char>(c);
    for (std::size_t i = std::strlen(s); i > 0; --i)
        if (s[i - 1] == wanted) return s + i - 1;
    return nullptr;
}

char* ktStrRChr(char* s, int c) {
    return const_cast<char*>(ktStrRChr(static_cast<const char*>(s), c));
}

char* ktStrTrimRight(char* s) {
    std::size_t length = std::strlen(s);
    while (length > 0 && ktIsSpace(s[length - 1])) --length;
    s[length] = '\0';
    return s;
}

char* ktStrTrimLeft(char* s) {
    std::size_t skip = 0;
    while (s[skip] != '\0' && ktIsSpace(s[skip])) ++skip;
    // The ranges overlap, hence memmove; the extra byte brings the terminator along.
    if (skip > 0) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* ktStrTrim(char* s) {
    return ktStrTrimRight(ktStrTrimLeft(s));
}

// toupper is undefined for negative values other than EOF, so a plain char above 127 has to pass
// through unsigned char.
static int upper(char c) {
    return std::toupper(static_cast<unsigned char>(c));
}

int ktStrNCaseCmp(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        int ca = upper(a[i]);
        int cb = upper(b[i]);
        // A string that ends first compares its zero byte, so the result is
        // minus the other's character (or the character itself).
        if (ca != cb) return ca - cb;
        // Both strings end here; going on would read past their terminators.
        if (ca == 0) return 0;
    }
    return 0;
}

int ktStrCaseCmp(const char* a, const char* b) {
    for (std::size_t i = 0;; ++i) {
        int ca = upper(a[i]);
        int cb = upper(b[i]);
        // This also stops the loop when just one string ends, since its zero differs from the
        // other's character.
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
}
