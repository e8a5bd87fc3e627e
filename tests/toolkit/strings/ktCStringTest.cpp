/*
 * Checks C string helpers that take the size of the destination, along with allocation, search,
 * trimming and comparison that ignores case. Destinations are filled with '#' before the copy
 * tests, so a byte that was not written can be told from a zero. The size is the total room,
 * terminator included, and it wins over a larger count.
 */
#include "toolkit/strings/ktCString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes of a buffer as a string, zero bytes included.
std::string bytes(const char* buffer, std::size_t n) {
    return std::string(buffer, n);
}

// Within the size the count acts as in strncpy: "ab" with 4 is padded with two zeros, and "abc"
// with 2 gets no terminator.
TEST(ktCString, StrNCopyKeepsStrncpyMeaningWithinTheSize) {
    struct Case {
        const char* src;
        std::size_t n;
        std::string written;  // the first 6 bytes of the destination
    };
    const Case cases[] = {
        {"ab", 3, std::string("ab\0####", 6)},
        {"ab", 4, std::string("ab\0\0##", 6)},
        {"abc", 2, std::string("ab####", 6)},  // no zero byte: caller terminates
        {"abc", 0, std::string("######", 6)},
    };
    for (const Case& c : cases) {
        char dst[8];
        std::memset(dst, '#', sizeof dst);
        EXPECT_EQ(ktStrNCopy(dst, sizeof dst, c.src, c.n), dst);
        EXPECT_EQ(bytes(dst, 6), c.written) << c.src << " n=" << c.n;
    }
}

TEST(ktCString, SizeBoundsWhatCopyAndNCopyWrite) {
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    ktStrCopy(dst, 4, "abcdef");
    EXPECT_EQ(bytes(dst, 5), std::string("abc\0#", 5));

    std::memset(dst, '#', sizeof dst);
    ktStrCopy(dst, 4, "abc");
    EXPECT_EQ(bytes(dst, 5), std::string("abc\0#", 5));

    std::memset(dst, '#', sizeof dst);
    // Here the count exceeds the size, so the text is cut to three characters and terminated.
    ktStrNCopy(dst, 4, "abcdef", 6);
    EXPECT_EQ(bytes(dst, 5), std::string("abc\0#", 5));

    // A short source is padded only up to the size, not to n.
    std::memset(dst, '#', sizeof dst);
    ktStrNCopy(dst, 4, "a", 7);
    EXPECT_EQ(bytes(dst, 5), std::string("a\0\0\0#", 5));

    std::memset(dst, '#', sizeof dst);
    // A size of 0 leaves no room even for a terminator, so nothing is written.
    ktStrCopy(dst, 0, "abc");
    EXPECT_EQ(dst[0], '#');
}

TEST(ktCString, CatAppendsWithinTheSize) {
    char dst[8] = "ab";
    ktStrCat(dst, sizeof dst, "cd");
    EXPECT_STREQ(dst, "abcd");
    // Eight bytes hold seven characters, so only "efg" still fits after "abcd".
    ktStrCat(dst, sizeof dst, "efghij");
    EXPECT_STREQ(dst, "abcdefg");
    ktStrCat(dst, sizeof dst, "x");
    EXPECT_STREQ(dst, "abcdefg");

    char unterminated[4] = {'w', 'x', 'y', 'z'};
    // With no terminator inside the size there is no end to append at; the last byte is
    // overwritten with zero.
    ktStrCat(unterminated, sizeof unterminated, "q");
    EXPECT_EQ(bytes(unterminated, 4), std::string("wxy\0", 4));
}

TEST(ktCString, SnprintfCutsAndReportsFullLength) {
    char buffer[4];
    // The result is the length the full text needs, so a value of at least the buffer size means
    // it was cut.
    EXPECT_EQ(ktSnprintf(buffer, sizeof buffer, "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "012");
    EXPECT_EQ(ktSnprintf(buffer, sizeof buffer, "%d", 42), 2);
    EXPECT_STREQ(buffer, "42");
}

TEST(ktCString, DupAndAppendReallocMakeMallocBlocks) {
    char* s = ktStrDup("abc");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abc");
    // The old block is handed over and may have moved, so only the returned pointer may be used or
    // freed.
    s = ktStrAppendRealloc(s, "def");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abcdef");
    std::free(s);
}

TEST(ktCString, RChrFindsTheLastMatchButNeverTheTerminator) {
    const char* path = "a/b/c";
    EXPECT_EQ(ktStrRChr(path, '/'), path + 3);
    EXPECT_EQ(ktStrRChr("abc", 'x'), nullptr);
    // Unlike strrchr, a search for the zero byte finds nothing.
    EXPECT_EQ(ktStrRChr("abc", '\0'), nullptr);
    EXPECT_EQ(ktStrRChr("", 'a'), nullptr);
    // The literal is split because the 'b' would otherwise be read as another hex digit of the
    // escape.
    const char high[] = "a\xe9" "b";
    // The argument is a positive int, while the stored char may be negative, so the match has to
    // be made on byte values.
    EXPECT_EQ(ktStrRChr(high, 0xe9), high + 1);
    char writable[] = "x.y";
    *ktStrRChr(writable, '.') = '\0';
    EXPECT_STREQ(writable, "x");
}

TEST(ktCString, TrimRemovesWhiteSpaceInPlace) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        const char* both;
    };
    const Case cases[] = {
        {"  x  ", "x  ", "  x", "x"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\t\r\nab c\v\f", "ab c\v\f", "\t\r\nab c", "ab c"},
        {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // a byte above 127 is no white space in C
    };
    for (const Case& c : cases) {
        // Each form gets its own copy, as trimming may write a zero into the text.
        std::string left(c.text), right(c.text), both(c.text);
        EXPECT_STREQ(ktStrTrimLeft(left.data()), c.left);
        EXPECT_STREQ(ktStrTrimRight(right.data()), c.right);
        EXPECT_STREQ(ktStrTrim(both.data()), c.both);
    }
}

// Reduces a result to -1, 0 or 1, since most cases fix just its sign.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(ktCString, CaseCmpComparesIgnoringCase) {
    struct Case {
        const char* a;
        const char* b;
        int n;  // -1: the unlimited form
        int expectedSign;
    };
    const Case cases[] = {
        {"abc", "ABC", -1, 0},   {"a", "B", -1, -1},    {"B", "a", -1, 1},
        {"ab", "a", -1, 1},      {"a", "ab", -1, -1},   {"", "", -1, 0},
        {"abX", "ABy", 2, 0},    {"abX", "ABy", 3, -1}, {"x", "y", 0, 0},
        {"ab", "AB", 5, 0},      {"a", "ab", 2, -1},
    };
    for (const Case& c : cases) {
        int result = c.n < 0 ? ktStrCaseCmp(c.a, c.b) : ktStrNCaseCmp(c.a, c.b, c.n);
        EXPECT_EQ(sign(result), c.expectedSign) << c.a << " vs " << c.b << " n=" << c.n;
    }
    // The result is the difference of the upper-case characters at the first mismatch: 'B' minus
    // the terminating zero.
    EXPECT_EQ(ktStrCaseCmp("ab", "a"), 'B');
    EXPECT_EQ(ktStrCaseCmp("a", "ab"), -'B');
}

}  // namespace
