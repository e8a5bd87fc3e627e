// The editing, searching, piece, comparing and converting operations of KtStr.
#include "toolkit/strings/KtStr.h"

#include "toolkit/containers/KtArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Keeps a null string apart from an empty one, which a bare comparison of contents could blur. The
// token and line tests depend on this, because there null means "nothing left" and empty means "a
// field with no text".
std::string text(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// Reduces a comparison result to -1, 0 or 1, so that a check doesn't depend on its size: for -7
// the terms are 0 - 1 = -1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

// The whole text must be one of the words, in upper or lower case. Blanks are not skipped, so " 1"
// and "yes " fail, and a number is not read by value, so "01" fails although "1" converts.
TEST(KtStrOps, ToBoolAcceptsTheTruthWords) {
    struct Case {
        const char* text;
        bool converts;
        bool value;
    };
    const Case cases[] = {
        {"yes", true, true},   {"On", true, true},    {"1", true, true},     {"TRUE", true, true},
        {"off", true, false},  {"0", true, false},    {"No", true, false},   {"false", true, false},
        {"2", false, false},   {"y", false, false},   {"", false, false},    {" 1", false, false},
        {"yes ", false, false}, {"01", false, false},
    };
    for (const Case& c : cases) {
        // Both starting values are needed to show that a failed conversion leaves the output
        // alone. With false alone, a version that wrote false on failure would pass too.
        for (bool initial : {false, true}) {
            bool out = initial;
            EXPECT_EQ(KtStr(c.text).toBool(&out), c.converts) << "'" << c.text << "'";
            EXPECT_EQ(out, c.converts ? c.value : initial) << "'" << c.text << "'";
        }
    }
}

// Unlike toBool, these write the output even when they fail: they store what was read before the
// stop, so "12a" returns false with 12 and "" returns false with 0. Leading blanks are skipped but
// trailing ones count as unread text. In "0x10" reading stops at the x, which leaves 0.
// Out-of-range text is clamped to the nearest limit: 4294967297 is 2^32 + 1, whose low 32 bits
// would be 1, yet the int becomes INT_MAX. The table expects a 64-bit long.
TEST(KtStrOps, ToIntAndToLongReadTheWholeDecimalText) {
    struct Case {
        const char* text;
        bool intOk;
        int intValue;
        bool longOk;
        long longValue;
    };
    const Case cases[] = {
        {"12", true, 12, true, 12},
        {"12a", false, 12, false, 12},
        {"", false, 0, false, 0},
        {" 7", true, 7, true, 7},
        {"7 ", false, 7, false, 7},
        {"-5", true, -5, true, -5},
        {"+5", true, 5, true, 5},
        {"+-5", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"0x10", false, 0, false, 0},
        {"2147483647", true, INT_MAX, true, 2147483647L},
        {"-2147483648", true, INT_MIN, true, -2147483648L},
        // Values beyond the type fail instead of keeping the low bits.
        {"2147483648", false, INT_MAX, true, 2147483648L},
        {"-2147483649", false, INT_MIN, true, -2147483649L},
        {"4294967297", false, INT_MAX, true, 4294967297L},
        {"9223372036854775807", false, INT_MAX, true, LONG_MAX},
        {"-9223372036854775808", false, INT_MIN, true, LONG_MIN},
        {"9223372036854775808", false, INT_MAX, false, LONG_MAX},
        {"-99999999999999999999", false, INT_MIN, false, LONG_MIN},
    };
    for (const Case& c : cases) {
        // -1 is not an expected result in the table, so it would reveal an output that was never
        // written.
        int intValue = -1;
        long longValue = -1;
        EXPECT_EQ(KtStr(c.text).toInt(&intValue), c.intOk) << "'" << c.text << "'";
        EXPECT_EQ(intValue, c.intValue) << "'" << c.text << "'";
        EXPECT_EQ(KtStr(c.text).toLong(&longValue), c.longOk) << "'" << c.text << "'";
        EXPECT_EQ(longValue, c.longValue) << "'" << c.text << "'";
    }
}

// The digits are read as a signed number, not as a bit pattern: "ffffffff" is too large and gives
// INT_MAX with a failure, not -1. "-80000000" is exactly INT_MIN and fits, while "80000000" is one
// past INT_MAX. A prefix without digits fails with 0, and "12g" fails but keeps 0x12, which is 18.
TEST(KtStrOps, ToHexIntReadsBase16WithOptionalPrefix) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"ff", true, 255},          {"0xFF", true, 255},  {"0X1a", true, 26},        {" -0x10", true, -16},
        {"7fffffff", true, INT_MAX}, {"-80000000", true, INT_MIN},
        {"80000000", false, INT_MAX}, {"ffffffff", false, INT_MAX},
        {"0x", false, 0},           {"g", false, 0},      {"12g", false, 0x12},      {"", false, 0},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(KtStr(c.text).toHexInt(&value), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
}

TEST(KtStrOps, ToDoubleRequiresAWholeFiniteNumberUnlessAllowed) {
    struct Case {
        const char* text;
        // The result with the default argument, which refuses infinities and not-a-number; anyOk
        // is the result when the second argument is true.
        bool finiteOk;
        bool anyOk;
        double value;  // NAN for not-a-number
    };
    // Hexadecimal floats scale by a power of two: "0X1.8p1" is 1.5 * 2 = 3, and "0x.8" is 8/16 =
    // 0.5. An exponent mark without digits is left unread, so "0x1p" fails but still yields 1.
    // Overflow is refused by default, whereas underflow to zero is accepted.
    const Case cases[] = {
        {"1.5", true, true, 1.5},
        {" -2.25e1", true, true, -22.5},
        {"+3", true, true, 3},
        {".5", true, true, 0.5},
        {"1e999", false, true, HUGE_VAL},
        {"-1e999", false, true, -HUGE_VAL},
        {"inf", false, true, HUGE_VAL},
        {"nan", false, true, NAN},
        {"1e-999", true, true, 0.0},  // underflow is a (zero) number
        {"-0x1p3", true, true, -8},
        {" 0X1.8p1", true, true, 3},
        {"0x.8", true, true, 0.5},
        {"0x1p2000", false, true, HUGE_VAL},
        {"0x1p", false, false, 1},
        {"0xg", false, false, 0},
        {"1,5", false, false, 1},  // the decimal point is always '.'
        {"1.5 ", false, false, 1.5},
        {"", false, false, 0},
        {"abc", false, false, 0},
        {"+-1", false, false, 0},
        {"0x", false, false, 0},
    };
    for (const Case& c : cases) {
        // The argument changes the returned flag but not the stored value, so both outputs are
        // held to the same expected number, even in rows that fail.
        double finite = -7, any = -7;
        EXPECT_EQ(KtStr(c.text).toDouble(&finite), c.finiteOk) << "'" << c.text << "'";
        EXPECT_EQ(KtStr(c.text).toDouble(&any, true), c.anyOk) << "'" << c.text << "'";
        // Not-a-number is unequal to itself, so EXPECT_EQ could not match it.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(finite) && std::isnan(any)) << "'" << c.text << "'";
        } else {
            EXPECT_EQ(finite, c.value) << "'" << c.text << "'";
            EXPECT_EQ(any, c.value) << "'" << c.text << "'";
        }
    }
}

// The range check must be made against float, not double: 1e300 is an ordinary double, but as a
// float it becomes infinity and has to fail. The infinity is still stored, with the sign of the
// text.
TEST(KtStrOps, ToFloatFailsWhenTheValueOverflowsTheFloatRange) {
    struct Case {
        const char* text;
        bool finiteOk;
        float value;
    };
    const Case cases[] = {
        {"1.5", true, 1.5f},
        {"3.4028235e38", true, FLT_MAX},
        {"3.40282356e38", true, FLT_MAX},  // rounds down to the largest float
        {"1e39", false, HUGE_VALF},
        {"-1e39", false, -HUGE_VALF},
        {"1e300", false, HUGE_VALF},
        {"-1.5e3", true, -1500.0f},
    };
    for (const Case& c : cases) {
        float value = 0;
        EXPECT_EQ(KtStr(c.text).toFloat(&value), c.finiteOk) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    float value = 0;
    // With the second argument true, the same overflowing text counts as converted.
    EXPECT_TRUE(KtStr("1e39").toFloat(&value, true));
    EXPECT_TRUE(std::isinf(value));
}

// compareNoCase is held to exactly -1, 0 and 1, not just to a sign. When one text is the start of
// the other, the shorter one is less, so "Body" against "BODYX" gives -1. The prefix form looks at
// no more characters than its argument has, which makes the empty prefix match, and a count of
// zero or below compares nothing and reports equality.
TEST(KtStrOps, CompareNoCaseFamily) {
    KtStr body("Body");
    EXPECT_EQ(body.compareNoCase("BODY"), 0);
    EXPECT_EQ(body.compareNoCase("BODYX"), -1);
    EXPECT_EQ(KtStr("BODYX").compareNoCase("body"), 1);
    EXPECT_EQ(body.compareNoCase("BODZ"), -1);
    EXPECT_EQ(body.comparePrefixNoCase("bo"), 0);
    EXPECT_NE(body.comparePrefixNoCase("bx"), 0);
    EXPECT_EQ(body.comparePrefixNoCase(""), 0);
    EXPECT_EQ(body.compareNoCaseN("BOXX", 2), 0);
    EXPECT_EQ(body.compareNoCaseN("zzz", 0), 0);
    EXPECT_EQ(body.compareNoCaseN("zzz", -3), 0);
    // Bytes above 127 compare as signed bytes: below every ASCII character.
    EXPECT_EQ(KtStr("\xe9").compareNoCase("a"), -1);
}

TEST(KtStrOps, ExactComparisons) {
    KtStr abc("abc");
    EXPECT_LT(abc.compare("abd"), 0);
    EXPECT_EQ(abc.compare("abc"), 0);
    EXPECT_EQ(abc.compareN("abX", 2), 0);
    EXPECT_NE(abc.compareN("abX", 3), 0);
    EXPECT_EQ(abc.comparePrefix("ab"), 0);
    // A prefix longer than the text is a mismatch, even though all three characters of "abc" agree
    // with it.
    EXPECT_NE(abc.comparePrefix("abcd"), 0);
    EXPECT_EQ(abc.comparePrefix(""), 0);

    KtStr abd("abd");
    EXPECT_TRUE(abc < abd);
    EXPECT_TRUE(abc <= abd && abc <= "abc");
    EXPECT_TRUE(abd > abc && abd > "ab");
    EXPECT_TRUE(abd >= "abd" && abd >= abc);
    // With a C string on the left these need operators of their own, since the left operand is not
    // a KtStr.
    EXPECT_TRUE("ab" < abc && "abc" <= abc && "abd" > abc && "abc" >= abc);
    EXPECT_FALSE(abc < "abc");
    EXPECT_LT(sign(abc.collate("abd")), 0);
    EXPECT_EQ(abc.collate("abc"), 0);
}

// left and mid give exactly the requested length and fill up with blanks, so mid(2, 5) of "abcd"
// is "cd" and three blanks. substr stops at the end of the text instead, so substr(2, 10) is "cd".
// A count of zero also differs: mid(1, 0) returns the whole string, but substr(0, 0) is empty.
TEST(KtStrOps, PiecesPadCutAndShare) {
    KtStr s("abcd");
    struct Case {
        KtStr piece;
        const char* expected;
    };
    const Case cases[] = {
        {KtStr("ab").left(5), "ab   "},
        {s.left(2), "ab"},
        {s.left(0), ""},
        {s.dropFirst(1), "bcd"},
        {s.dropFirst(4), ""},
        {s.dropLast(1), "abc"},
        {s.dropLast(4), ""},
        {s.mid(1, 2), "bc"},
        {s.mid(2, 5), "cd   "},
        {s.mid(4, 2), "  "},
        {s.mid(1, 0), "abcd"},
        {s.substr(2, 10), "cd"},
        {s.substr(4, 1), ""},
        {s.substr(0, 0), ""},
        {s.substr(1, 2), "bc"},
        {s.erased(1, 2), "ad"},
        {s.erased(0, 1), "bcd"},
    };
    for (const Case& c : cases) {
        // A piece without characters must be an empty string, not a null one. The assertion ends
        // the test before the text of a null piece is used.
        ASSERT_FALSE(c.piece.isNull()) << c.expected;
        EXPECT_STREQ(c.piece.c_str(), c.expected);
    }
    EXPECT_STREQ(s.c_str(), "abcd");
    // A tail ends where the full text ends, so dropFirst can share the same representation and
    // needs no copy of the characters.
    EXPECT_EQ(s.dropFirst(2).rep(), s.rep());
}

TEST(KtStrOps, FindFamily) {
    KtStr s("a/b/c");
    int pos = -1;
    EXPECT_TRUE(s.find("/c", &pos));
    EXPECT_EQ(pos, 3);
    EXPECT_TRUE(s.find("a", nullptr));
    pos = -1;
    EXPECT_FALSE(s.find("x", &pos));
    EXPECT_EQ(pos, -1);
    EXPECT_TRUE(s.findChar('/', &pos));
    EXPECT_EQ(pos, 1);
    // The terminator counts as findable and sits at the index equal to the length, here 5.
    // findLastChar does not treat it that way: on an empty string it reports nothing.
    EXPECT_TRUE(s.findChar('\0', &pos));
    EXPECT_EQ(pos, 5);
    // Occurrences count from 1, so the second slash is the one at index 3.
    EXPECT_TRUE(s.findNthChar('/', 2, &pos));
    EXPECT_EQ(pos, 3);
    EXPECT_FALSE(s.findNthChar('/', 3, &pos));
    EXPECT_TRUE(s.findLastChar('/', &pos));
    EXPECT_EQ(pos, 3);
    EXPECT_FALSE(KtStr("").findLastChar('\0', &pos));
    EXPECT_EQ(s.lastIndexOf('b'), 2);
    // A missing character gives the largest int, not -1, so a caller that tests for a negative
    // result would take it for a position.
    EXPECT_EQ(s.lastIndexOf('x'), 2147483647);
    EXPECT_EQ(s.countChar('/'), 2);
    EXPECT_EQ(s.countChar('x'), 0);

    // Positions count from the handle's own start.
    KtStr tail = KtStr("xx/y").right(3);
    // right(3) leaves "x/y", where the slash is at 1, although it stood at 2 in the longer text.
    EXPECT_TRUE(tail.findChar('/', &pos));
    EXPECT_EQ(pos, 1);
}

// Copies the fields into a vector that can be compared in one step. Because it goes through
// text(), a null field would appear as "<null>" and fail against an expected "".
std::vector<std::string> fieldsOf(const KtDArray<KtStr>& fields) {
    std::vector<std::string> texts;
    for (int i = 0; i < fields.count; ++i) texts.push_back(text(fields.data[i]));
    return texts;
}

// The number of fields is the number of separators plus one: "," gives two empty fields and ""
// gives one. splitLines follows the same rule, so a final line feed adds an empty last field.
TEST(KtStrOps, SplitKeepsEmptyFieldsAsEmptyStrings) {
    using Fields = std::vector<std::string>;
    struct Case {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",a", {"", "a"}},
        {"abc", {"abc"}},
        {"", {""}},
        {",", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldsOf(KtStr(c.text).split(',')), c.fields) << c.text;
    EXPECT_EQ(fieldsOf(KtStr("one\ntwo\n").splitLines()), (Fields{"one", "two", ""}));
    EXPECT_EQ(fieldsOf(KtStr("x,y").right(1).split(',')), (Fields{"y"}));
}

// The empty suffix and the string itself both match, but a suffix longer than the text does not,
// even when they share an ending, as "txt" and ".txt" do.
TEST(KtStrOps, EndsWith) {
    KtStr s("model.txt");
    EXPECT_TRUE(s.endsWith(KtStr(".txt")));
    EXPECT_TRUE(s.endsWith(KtStr("")));
    EXPECT_TRUE(s.endsWith(s));
    EXPECT_FALSE(s.endsWith(KtStr(".gz")));
    EXPECT_FALSE(KtStr("txt").endsWith(KtStr(".txt")));
}

// The rows cover replacements that are shorter than, equal to and longer than the pattern. In
// "aaa" with "a" to "aa" the search has to go on behind the inserted text: three matches give six
// letters, while rescanning the insertion would never end.
TEST(KtStrOps, ReplaceFamily) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* all;
        const char* first;
    };
    const Case cases[] = {
        {"aaa", "a", "aa", "aaaaaa", "aaaa"},
        {"abcabc", "bc", "X", "aXaX", "aXabc"},
        {"abcabc", "bc", "XY", "aXYaXY", "aXYabc"},
        {"abab", "ab", "", "", "ab"},
        {"xyz", "q", "r", "xyz", "xyz"},
        {"a\\q\\q", "\\q", "q", "aqq", "aq\\q"},
    };
    for (const Case& c : cases) {
        KtStr all(c.text), first(c.text);
        all.replaceAll(c.pattern, c.replacement);
        first.replaceFirst(c.pattern, c.replacement);
        EXPECT_STREQ(all.c_str(), c.all) << c.text;
        EXPECT_STREQ(first.c_str(), c.first) << c.text;
    }
}

TEST(KtStrOps, ReplaceAllUnsharesAndOverwritesEqualLengthsInPlace) {
    KtStr original("a-b-c");
    // Copies share their characters until one is changed. An equal-length replacement could be
    // written straight into the buffer, so it must first get a buffer of its own or the original
    // would change too.
    KtStr copy = original;
    copy.replaceAll("-", "+");
    EXPECT_STREQ(copy.c_str(), "a+b+c");
    EXPECT_STREQ(original.c_str(), "a-b-c");

    // The handle starts in the middle of a longer text, as "3-4-5". Growing it must carry over
    // just that part, without the "012" before it.
    KtStr tail = KtStr("0123-4-5").right(5);
    tail.replaceAll("-", "--");
    EXPECT_STREQ(tail.c_str(), "3--4--5");
}

TEST(KtStrOps, ReplaceRemoveAndPad) {
    KtStr s("hello world");
    s.replace(0, 5, "goodbye");
    EXPECT_STREQ(s.c_str(), "goodbye world");
    // The replacement points into the string being edited, so its characters must be read before
    // the buffer is overwritten or released. The five characters at index 8 are "world", and
    // "goodbye world" takes their place.
    s.replace(8, 5, s.c_str());  // its own text
    EXPECT_STREQ(s.c_str(), "goodbye goodbye world");
    s.removeFirst("bye ");
    EXPECT_STREQ(s.c_str(), "goodgoodbye world");
    s.removeFirst("none");
    EXPECT_STREQ(s.c_str(), "goodgoodbye world");

    KtStr p("x");
    // The number is how many characters to add, not a target width: two zeros go before the x and
    // three points after it. Zero and negative counts add nothing.
    p.padLeft(2, '0').padRight(3, '.').padLeft(0, '!').padRight(-1, '!');
    EXPECT_STREQ(p.c_str(), "00x...");

    KtStr lengths("abc");
    // setLength cuts or fills with blanks to reach the exact length, and returns the string so
    // that calls can be chained.
    EXPECT_STREQ(lengths.setLength(5).c_str(), "abc  ");
    EXPECT_STREQ(lengths.setLength(2).c_str(), "ab");
    EXPECT_STREQ(lengths.setLength(2).c_str(), "ab");
    EXPECT_STREQ(lengths.setLength(0).c_str(), "");

    KtStr shared("abcdef");
    KtStr cut = shared;
    // Cutting ends the text earlier, which must not shorten the other string that shares it.
    cut.setLength(3);
    EXPECT_STREQ(cut.c_str(), "abc");
    EXPECT_STREQ(shared.c_str(), "abcdef");

    KtStr padded("|");
    // Here the number is a field width, unlike in padLeft: "ab" is filled to four characters,
    // "abcdef" is cut to three, and a width of zero adds nothing.
    padded.appendPadded("ab", 4).appendPadded("abcdef", 3).appendPadded("x", 0);
    EXPECT_STREQ(padded.c_str(), "|ab  abc");
}

TEST(KtStrOps, FormatReplacesAndAppendFormatAppends) {
    KtStr s;
    s.format("%d-%s", 7, "x");
    EXPECT_STREQ(s.c_str(), "7-x");
    s.appendFormat("[%03d]", 5);
    EXPECT_STREQ(s.c_str(), "7-x[005]");
    KtStr shared = s;
    // The argument is the text that both strings share at this moment, so formatting must not
    // write over it while it is still being read.
    shared.format("%s!", s.c_str());
    EXPECT_STREQ(shared.c_str(), "7-x[005]!");
    EXPECT_STREQ(s.c_str(), "7-x[005]");

    const std::string longText(2000, 'z');
    s.format("%s", longText.c_str());
    // Formatted output is cut to 1023 characters, so longer text is shortened without an error
    // being signalled here.
    EXPECT_EQ(s.length(), 1023);
}

TEST(KtStrOps, SetCharCaseAndIteratorErase) {
    KtStr s("Mixed Case 1");
    KtStr copy = s;
    s.toUpper();
    EXPECT_STREQ(s.c_str(), "MIXED CASE 1");
    EXPECT_STREQ(copy.c_str(), "Mixed Case 1");
    s.toLower();
    EXPECT_STREQ(s.c_str(), "mixed case 1");
    s.setChar(0, 'f');
    EXPECT_STREQ(s.c_str(), "fixed case 1");

    // Erasing returns an iterator at the same index, which now refers to the character that
    // followed: the blank at 5 goes and the c moves into its place.
    KtStr::iterator at = s.erase(KtStr::iterator{&s, 5});
    EXPECT_EQ(at.index, 5);
    EXPECT_STREQ(s.c_str(), "fixedcase 1");
    // The end of the range is not erased: indexes 0 to 4 go and "case 1" stays.
    at = s.erase(KtStr::iterator{&s, 0}, KtStr::iterator{&s, 5});
    EXPECT_EQ(at.index, 0);
    EXPECT_EQ(at.str, &s);
    EXPECT_STREQ(s.c_str(), "case 1");
}

// With true, trimLeft stops at a line break, and a carriage return counts as one: from " \t\r\nx"
// the blank and the tab go, but "\r\n" stays. Without the argument, line breaks are trimmed like
// other white space. A string of nothing but blanks ends up empty, and strings that shared the
// text keep it.
TEST(KtStrOps, TrimmingAndWhiteSpaceRemoval) {
    KtStr keep("\nx");
    keep.trimLeft(true);
    EXPECT_STREQ(keep.c_str(), "\nx");
    KtStr blanksThenBreak(" \t\r\nx");
    blanksThenBreak.trimLeft(true);
    EXPECT_STREQ(blanksThenBreak.c_str(), "\r\nx");
    KtStr all("\nx");
    all.trimLeft();
    EXPECT_STREQ(all.c_str(), "x");

    KtStr right("x \t\n");
    KtStr rightCopy = right;
    right.trimRight();
    EXPECT_STREQ(right.c_str(), "x");
    EXPECT_STREQ(rightCopy.c_str(), "x \t\n");
    KtStr blank("   ");
    EXPECT_STREQ(blank.trimRight().c_str(), "");

    KtStr spaced(" a b\t\tc\n");
    KtStr spacedCopy = spaced;
    spaced.removeWhitespace();
    EXPECT_STREQ(spaced.c_str(), "abc");
    EXPECT_STREQ(spacedCopy.c_str(), " a b\t\tc\n");
    KtStr onlyBlanks("  \t");
    EXPECT_STREQ(onlyBlanks.removeWhitespace().c_str(), "");
}

TEST(KtStrOps, TrimLeftOfSharedStringOnlyMovesTheOffset) {
    KtStr line("   token");
    KtStr copy = line;
    line.trimLeft();
    EXPECT_STREQ(line.c_str(), "token");
    // The same representation means the characters were neither copied nor moved, so the copy
    // still sees its leading blanks.
    EXPECT_EQ(line.rep(), copy.rep());
    EXPECT_STREQ(copy.c_str(), "   token");
}

// The line with the least indentation sets the amount: in "    a\n  b" the second line has two
// blanks, so both lines lose two and the first keeps the other two. The blank character itself
// must agree across the lines, and an empty line between others does not hold the amount at zero.
TEST(KtStrOps, DedentRemovesCommonLeadingWhiteSpace) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"  x\n  y", "x\ny"},
        {"\tx\n  y", "\tx\n  y"},       // the second line's blank differs from the tab
        {" \tx\n \ty", "x\ny"},          // two passes: blanks, then tabs
        {"    a\n  b", "  a\nb"},
        {"\n\n  a\n  b\n", "a\nb\n"},    // leading empty lines go, a final line end stays
        {"  a\n\n  b", "a\n\nb"},        // an empty line in between stays
        {"  \n  a", "a"},                // a blank-only line counts and becomes empty
        {"x", "x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        KtStr s(c.text);
        s.dedent();
        EXPECT_EQ(text(s), c.expected) << "'" << c.text << "'";
    }
    // Dedenting a null string leaves an empty string, not a null one.
    KtStr null;
    null.dedent();
    EXPECT_EQ(text(null), "");
}

// popToken skips leading delimiters, takes the token and drops one delimiter behind it. From "
// x,,y ;" it takes "x" and leaves ",y ;", so the second comma is skipped by the next call. Once
// the text is used up the string becomes null, which lets a caller loop until isNull(). firstToken
// gives the same token but leaves the string as it was.
TEST(KtStrOps, PopTokenConsumesTokensAndEndsNull) {
    KtStr s("a b");
    EXPECT_EQ(text(s.popToken(" ")), "a");
    EXPECT_EQ(text(s), "b");
    EXPECT_EQ(text(s.popToken(" ")), "b");
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.popToken(" ").isNull());

    KtStr csv("  x,,y ;");
    EXPECT_EQ(text(csv.firstToken(" ,;")), "x");
    EXPECT_EQ(text(csv.popToken(" ,;")), "x");
    EXPECT_EQ(text(csv), ",y ;");  // one delimiter after the token goes with it
    EXPECT_EQ(text(csv.popToken(" ,;")), "y");
    EXPECT_EQ(text(csv), ";");
    EXPECT_TRUE(csv.popToken(" ,;").isNull());
    EXPECT_TRUE(csv.isNull());  // only delimiters left: the string becomes null

    EXPECT_TRUE(KtStr().firstToken(" ").isNull());
    EXPECT_TRUE(KtStr("   ").firstToken(" ").isNull());

    const char *start = nullptr, *end = nullptr;
    KtStr bounds(" ab c");
    // The bounds are pointers into the string's own text, with end one past the last character:
    // "ab" covers indexes 1 and 2, so end is at 3. Without a token, start is null.
    bounds.tokenBounds(" ", start, end);
    EXPECT_EQ(start, bounds.c_str() + 1);
    EXPECT_EQ(end, bounds.c_str() + 3);
    KtStr("  ").tokenBounds(" ", start, end);
    EXPECT_EQ(start, nullptr);
}

// Each number is followed by a blank, so the last pop also takes the final delimiter and nothing
// is left. The end check accepts either a null or an empty string.
TEST(KtStrOps, PopTokenOverALongLineKeepsEveryToken) {
    std::string line;
    for (int i = 0; i < 3000; ++i) line += std::to_string(i) + " ";
    KtStr s(line.c_str());
    for (int i = 0; i < 3000; ++i) {
        KtStr token = s.popToken(" ");
        ASSERT_EQ(text(token), std::to_string(i));
    }
    EXPECT_TRUE(s.isNull() || s.length() == 0);
}

// Text after the last line feed counts as a line even when it is empty, so "ab\n" gives "ab", then
// "", and then null. This matches the fields of splitLines. A carriage return is not part of the
// separator and stays at the end of its line.
TEST(KtStrOps, PopLineSplitsAtLineFeeds) {
    KtStr s("ab\n");
    EXPECT_EQ(text(s.popLine()), "ab");
    EXPECT_EQ(text(s.popLine()), "");
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.popLine().isNull());

    KtStr two("a\r\nb");
    EXPECT_EQ(text(two.popLine()), "a\r");
    EXPECT_EQ(text(two.popLine()), "b");
    EXPECT_TRUE(two.popLine().isNull());
}

}  // namespace
