/*
 * Checks two edits that a KtStr makes to itself: dropping its first line, and skipping blanks and
 * comments at its start. Each case builds a string, edits it and compares the text left over.
 */
#include "toolkit/strings/KtStr.h"

#include <gtest/gtest.h>

namespace {

TEST(KtStrSyntaxTest, DropLineRemovesTheFirstLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Text without a line feed counts as one line, so "one" becomes empty.
    const Case cases[] = {{"one\ntwo\nthree", "two\nthree"}, {"one", ""}, {"\n", ""}, {"", ""}};
    for (const Case& c : cases) {
        KtStr s(c.text);
        s.dropLine();
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
}

TEST(KtStrSyntaxTest, DropLineLeavesSharersAlone) {
    KtStr first("a\nb");
    KtStr second = first;
    second.dropLine();
    EXPECT_STREQ(second.c_str(), "b");
    EXPECT_STREQ(first.c_str(), "a\nb");
}

TEST(KtStrSyntaxTest, SkipBlanksAndComments) {
    struct Case {
        const char* text;
        bool skipComments;
        bool keepLineBreaks;
        const char* expected;
    };
    // With keepLineBreaks the skipping ends at the first line feed outside a comment, so " \n x"
    // becomes "\n x"; without it line feeds are skipped like blanks and "x" is left.
    const Case cases[] = {
        {"  # c", true, true, ""},
        {"  x # c", true, true, "x # c"},
        {" \t# one\n  # two\n  rest", true, false, "rest"},
        {"  # c\n", false, false, "# c\n"},
        {" \n x", true, true, "\n x"},
        {" \n x", true, false, "x"},
        {"# one\n\n# two\nz", true, false, "z"},
    };
    for (const Case& c : cases) {
        KtStr s(c.text);
        s.skipBlanksAndComments(c.skipComments, c.keepLineBreaks);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text;
    }
}

}  // namespace
