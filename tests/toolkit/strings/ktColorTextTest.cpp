/*
 * Checks colors written as "#rrggbb" and parsed back from text, where a "0x" form is accepted too.
 * One parser finds a color word after leading white space and reports its place; the exact one
 * accepts nothing around it.
 */
#include "toolkit/strings/ktColorText.h"

#include <gtest/gtest.h>

namespace {

TEST(KtColorTextTest, FormatsLowerCaseRgb) {
    EXPECT_STREQ(ktColorToText(0x00ff80).c_str(), "#00ff80");
    EXPECT_STREQ(ktColorToText(0xABCDEF).c_str(), "#abcdef");
    EXPECT_STREQ(ktColorToText(-1).c_str(), "#ffffff");  // only the low 24 bits
    EXPECT_STREQ(ktColorToText(0x12345678).c_str(), "#345678");
}

TEST(KtColorTextTest, ParsesColorWords) {
    struct Case {
        const char* text;
        bool parsed;
        int color;
        // The range is half open: in "  #1A2b3C word" the word starts at 2 and ends before 9.
        int first;
        int last;
    };
    const Case cases[] = {
        {"  #1A2b3C word", true, 0x1a2b3c, 2, 9},
        {"#ffffff", true, 0xffffff, 0, 7},
        {"0xff", true, 255, 0, 4},
        {"\t0x1f\n", true, 0x1f, 1, 5},
        {"0xfffffffff", true, -1, 0, 11},               // the low 32 bits
        {"0x123456789abcdef0123", true, static_cast<int>(0xcdef0123u), 0, 21},  // also beyond 64 bits
        {"#12345", false, 0, 0, 0},
        {"#1234567", false, 0, 0, 0},
        {"#123456g", false, 0, 0, 0},
        {"#", false, 0, 0, 0},
        {"0X1f", false, 0, 0, 0},
        {"0x", false, 0, 0, 0},
        {"0xg", false, 0, 0, 0},
        {"12", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A value that none of the cases parse to, so a failed parse that touches the output is
        // noticed.
        int color = 7;
        int first = -1;
        int last = -1;
        EXPECT_EQ(ktParseColor(&color, &first, &last, c.text), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(color, c.color) << c.text;
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        } else {
            EXPECT_EQ(color, 7) << c.text;
        }
    }
}

TEST(KtColorTextTest, ExactFormTakesTheWholeText) {
    int color = 7;
    EXPECT_TRUE(ktParseColorExact(&color, "#ffffff"));
    EXPECT_EQ(color, 0xffffff);
    color = 7;
    // White space on either side, which the other parser would skip or stop at, makes the exact
    // form fail and leave the color alone.
    EXPECT_FALSE(ktParseColorExact(&color, " #ffffff"));
    EXPECT_FALSE(ktParseColorExact(&color, "#ffffff "));
    EXPECT_EQ(color, 7);
    EXPECT_TRUE(ktParseColorExact(&color, "0x10"));
    EXPECT_EQ(color, 16);
}

}  // namespace
