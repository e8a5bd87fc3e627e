/*
 * Pins down the low-level reading functions of the text model format: keywords, block openings,
 * names, numbers, vertex indices, skipped entries and closing braces. Most of them take a cursor
 * by reference, move it past what they accept and report to a message list given by the caller.
 * The tests therefore check three things together: the result, where the cursor stands and the
 * exact messages. Larger steps build on smaller ones: the section loop offers each entry to a
 * callback, skips what the callback declines, and leaves the closing brace to the nested block
 * check. Most tests are tables of cases run through one loop.
 */
#include "textmodel/KaMDCursor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/MessageTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

namespace {

// The texts of a message list, oldest first.
std::vector<std::string> texts(const KtMessageList& list) {
    // head() is the newest message and next() leads to older ones, so each text goes in at the
    // front to give the order of reporting.
    std::vector<std::string> out;
    for (const KtMessage* m = list.head(); m; m = m->next()) out.insert(out.begin(), m->text().c_str());
    return out;
}

using Texts = std::vector<std::string>;

// The tests hand this list to the parsing functions, which keeps their messages apart from the
// global ones. It is new for each test but not for each table row, so loops that compare messages
// clear it first.
class KaMDCursor : public figmerge_test::GlobalMessagesTest {
protected:
    KtMessageList list;
};

}  // namespace

// A letter, digit or underscore after the keyword makes it a different word, so NAMES, NAME_2 and
// NAME9 are refused. A blank, colon, brace or the end of the text ends the keyword.
TEST_F(KaMDCursor, MatchKeyNeedsTheWholeKeywordInItsCase) {
    struct Case {
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"NAME: hand", true}, {"NAME", true}, {"NAME{", true}, {"NAME :", true},
        {"name: hand", false}, {"NAMES: hand", false}, {"NAME_2: x", false}, {"NAM", false}, {"NAME9", false},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(kaMDMatchKey(cursor, "NAME"), c.matches) << c.text;
        // A match moves the cursor by the four characters of NAME only; a blank or colon after it
        // is left for the caller. Without a match the cursor must not move, so that another
        // keyword can be tried at the same place.
        EXPECT_EQ(cursor, c.matches ? c.text + 4 : c.text) << c.text;
    }
}

// Spaces may stand before the brace but a tab may not, and a tab after the brace is refused as
// well. The offsets count the line break: COORDINATES has 11 characters, so with the brace and the
// newline the body starts at 13.
TEST_F(KaMDCursor, BlockOpeningTakesBlanksAndACommentOnly) {
    struct Case {
        const char* text;
        bool opens;
        int bodyAt;  // offset of the cursor after a match
    };
    const Case cases[] = {
        {"COORDINATES{\n1", true, 13},
        {"COORDINATES   {\n1", true, 16},
        {"COORDINATES { # points\n1", true, 23},
        {"COORDINATES {", true, 13},
        {"COORDINATES { 1\n", false, 0},
        {"COORDINATES {\t\n", false, 0},
        {"COORDINATES\t{\n", false, 0},
        {"COORDINATES: 1\n", false, 0},
        {"COORDINATESX {\n", false, 0},
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(kaMDMatchBlockKey(cursor, "COORDINATES"), c.opens) << c.text;
        EXPECT_EQ(cursor - c.text, c.opens ? c.bodyAt : 0) << c.text;
    }
    EXPECT_TRUE(list.head() == nullptr) << "a failed opening pushes nothing";
}

// Success takes the blanks, the comment and the newline, or stops at the terminator if the text
// ends first.
TEST_F(KaMDCursor, LineEndCheckNamesTheTrailingCharacter) {
    const char* good = "   # closing\nnext";
    EXPECT_TRUE(kaMDCheckLineEnd(good, &list));
    EXPECT_STREQ(good, "next");
    const char* atEnd = "  ";
    EXPECT_TRUE(kaMDCheckLineEnd(atEnd, &list));
    EXPECT_EQ(*atEnd, '\0');
    EXPECT_EQ(list.head(), nullptr);

    // The message names the x, yet the cursor stays at the blank before it. The last call shows
    // that a null list is accepted: the check still fails but reports nowhere.
    const char* bad = " x\n";
    EXPECT_FALSE(kaMDCheckLineEnd(bad, &list));
    EXPECT_STREQ(bad, " x\n");
    EXPECT_EQ(texts(list), (Texts{"Invalid character ('x') trailing '}'."}));
    EXPECT_FALSE(kaMDCheckLineEnd(bad, nullptr));
}

// A true result means that the keyword and its colon were found, not that the value was good: for
// "left arm" the entry matches, the name keeps its old value and two messages follow. The colon
// has to follow the keyword directly. Trailing spaces and tabs are dropped, a # does not start a
// comment inside a name, and a backslash does not join lines.
TEST_F(KaMDCursor, NameEntryReadsNamesThatRunToTheLineEnd) {
    struct Case {
        const char* text;
        const char* name;      // null: the entry did not match
        const char* rest;      // where the cursor stands afterwards
        Texts messages;
    };
    const Case cases[] = {
        {"NAME: hand\nNEXT", "hand", "NEXT", {}},
        {"NAME:hand", "hand", "", {}},
        {"NAME: left_arm   \nNEXT", "left_arm", "NEXT", {}},
        {"NAME: left_arm \t \nNEXT", "left_arm", "NEXT", {}},
        {"NAME:\nNEXT", "", "NEXT", {}},
        {"NAME: a#b{c}\n", "a#b{c}", "", {}},
        {"NAME: left arm\n", "<old>", "left arm\n", {"Names cannot contain spaces.", "Invalid value for NAME."}},
        {"NAME:\tleft\n", "<old>", "\tleft\n", {"Names cannot contain spaces.", "Invalid value for NAME."}},
        {"NAME: left\\\narm\n", "<old>", "left\\\narm\n", {"Names cannot contain spaces.", "Invalid value for NAME."}},
        {"NAME : hand\n", nullptr, "NAME : hand\n", {}},
        {"NAMES: hand\n", nullptr, "NAMES: hand\n", {}},
        {"NAME {\n", nullptr, "NAME {\n", {}},
    };
    for (const Case& c : cases) {
        list.clear();
        // A recognisable old value shows whether a refused or unmatched entry has left the target
        // alone.
        KtStr name("<old>");
        const char* cursor = c.text;
        const bool matched = kaMDParseNameEntry("NAME", name, cursor, &list);
        EXPECT_EQ(matched, c.name != nullptr) << c.text;
        EXPECT_STREQ(name.c_str(), c.name ? c.name : "<old>") << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
        EXPECT_EQ(texts(list), c.messages) << c.text;
    }
}

// Comparing the representation pointers tells an untouched string from one replaced by equal text.
// Unlike the whole entry, the bare name parser leaves the line end unread.
TEST_F(KaMDCursor, ParseNameKeepsAnEqualTargetAndMakesTheEmptyName) {
    KtStr name("hand");
    const KtStrRep* before = name.rep();
    const char* cursor = "hand\n";
    EXPECT_TRUE(kaMDParseName(cursor, name, &list));
    EXPECT_EQ(name.rep(), before) << "an equal name is not replaced";
    EXPECT_EQ(*cursor, '\n');

    // A default string is null, which differs from empty. Reading a name of no characters has to
    // turn the one into the other, so that a name given as empty can be told from one never given.
    KtStr empty;
    const char* lineEnd = "\n";
    EXPECT_TRUE(kaMDParseName(lineEnd, empty, &list));
    ASSERT_FALSE(empty.isNull());
    EXPECT_STREQ(empty.c_str(), "");
}

TEST_F(KaMDCursor, ParseFloatReadsNumbersAndRefusesWhatIsNoFloat) {
    struct Case {
        const char* text;
        bool read;
        float value;
        int consumed;  // characters the cursor moved on success, 0 on failure
    };
    // Blanks and line breaks before the number count as consumed, so "\n\n 7 " moves the cursor by
    // 4. Values too small for a float are accepted, 1e-50 as 0 and -1e-40 as a denormal, while
    // values too large and the words for NaN and infinity are refused.
    const Case cases[] = {
        {"1 ", true, 1.0f, 1},
        {"0\n", true, 0.0f, 1},
        {"   1 2", true, 1.0f, 4},
        {"1.5 ", true, 1.5f, 3},
        {"1e3\n", true, 1000.0f, 3},
        {"+2.5}", true, 2.5f, 4},
        {".5x", true, 0.5f, 2},
        {"10 ", true, 10.0f, 2},
        {"\n\n 7 ", true, 7.0f, 4},
        {"0x1p3 ", true, 8.0f, 5},
        {"1e-50 ", true, 0.0f, 5},
        {"-1e-40 ", true, -1e-40f, 6},
        {"x", false, 0, 0},
        {"", false, 0, 0},
        {"- 1", false, 0, 0},
        {"--1", false, 0, 0},
        {"nan ", false, 0, 0},
        {"-inf ", false, 0, 0},
        {"infinity ", false, 0, 0},
        {"1e39 ", false, 0, 0},
        {"-3.5e38 ", false, 0, 0},
        {"1e400 ", false, 0, 0},
    };
    for (const Case& c : cases) {
        list.clear();
        const char* cursor = c.text;
        // Starts as the opposite of what is expected, so the test passes only if the function sets
        // the flag both on success and on failure.
        bool ok = !c.read;
        const float value = kaMDParseFloat(cursor, &list, &ok);
        EXPECT_EQ(ok, c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.read) {
            EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
            EXPECT_EQ(list.head(), nullptr) << c.text;
        } else {
            EXPECT_EQ(texts(list), (Texts{"Invalid float value."})) << c.text;
        }
    }

    // -0 compares equal to 0, so only the sign bit can show that the minus survived.
    const char* negativeZero = "-0 ";
    EXPECT_TRUE(std::signbit(kaMDParseFloat(negativeZero, &list)));
    const char* blanksThenBad = "  x";
    kaMDParseFloat(blanksThenBad, &list);
    EXPECT_STREQ(blanksThenBad, "x") << "a failed number leaves the cursor at the first non-blank";
}

TEST_F(KaMDCursor, ParseFloatRefusesTheLargestValuesOfBothSigns) {
    // Values that round to infinity in single precision, written exactly.
    char text[64];
    // Half a float step at FLT_MAX is about 3e-8 of its value, so a factor of 1.0000001 lies
    // beyond the point where rounding still gives FLT_MAX. Seventeen significant digits are enough
    // to carry a double through text unchanged, and the nine used further down are enough for a
    // float.
    for (double value : {static_cast<double>(FLT_MAX) * 1.0000001, -static_cast<double>(FLT_MAX) * 1.0000001}) {
        list.clear();
        std::snprintf(text, sizeof text, "%.17g ", value);
        const char* cursor = text;
        bool ok = true;
        EXPECT_EQ(kaMDParseFloat(cursor, &list, &ok), 0.0f) << text;
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(cursor, text);
    }
    std::snprintf(text, sizeof text, "%.9g ", static_cast<double>(FLT_MAX));
    const char* cursor = text;
    EXPECT_EQ(kaMDParseFloat(cursor, &list), FLT_MAX);
}

// Line breaks separate numbers just as blanks do: z becomes the 3 of the second line and the
// cursor stops before the 4. A point that is one number short is therefore noticed only when
// something that is no number follows, like the brace below.
TEST_F(KaMDCursor, ParsePointTakesMissingNumbersFromTheNextLine) {
    const char* cursor = "1 2\n3 4 5\n";
    bool ok = false;
    const KtPoint p = kaMDParsePoint(cursor, &list, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);
    EXPECT_STREQ(cursor, " 4 5\n");

    const char* shortLine = "1 2\n}";
    kaMDParsePoint(shortLine, &list, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(texts(list), (Texts{"Invalid float value."}));
}

// Nine digits keep the largest index, 999999999, within a 32-bit int. Zero can stand for a refusal
// because indices start at 1. Reading stops at the first character that is no digit, which leaves
// the slash of a textured index for the caller.
TEST_F(KaMDCursor, VertexIndexHasOneToNineDigitsWithoutLeadingZero) {
    struct Case {
        const char* text;
        int value;  // 0: refused
        int consumed;
    };
    const Case cases[] = {
        {"123456789 ", 123456789, 9}, {"  5/", 5, 3}, {"7\n", 7, 1}, {"42x", 42, 2},
        {"1234567890", 0, 0}, {"0", 0, 0}, {"07", 0, 0}, {"-3", 0, 0}, {"+3", 0, 0}, {"", 0, 0}, {"\n", 0, 0},
    };
    for (const Case& c : cases) {
        list.clear();
        const char* cursor = c.text;
        bool ok = c.value == 0;
        EXPECT_EQ(kaMDParseVertexIndex(cursor, &list, &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.value != 0) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        EXPECT_EQ(texts(list), c.value ? Texts{} : Texts{"Invalid vertex index value."}) << c.text;
    }
}

// With 8 vertices the valid indices are 1 to 8, both ends included. An index below 1 gets a
// different message from one above the count.
TEST_F(KaMDCursor, CheckVertexIndexNamesTheKindAndTheIndex) {
    EXPECT_TRUE(kaMDCheckVertexIndex(1, 8, "POLYGON", &list));
    EXPECT_TRUE(kaMDCheckVertexIndex(8, 8, "POLYGON", &list));
    EXPECT_FALSE(kaMDCheckVertexIndex(9, 8, "POLYGON", &list));
    EXPECT_FALSE(kaMDCheckVertexIndex(0, 8, "LINE", &list));
    EXPECT_FALSE(kaMDCheckVertexIndex(-2, 8, "LINE", &list));
    EXPECT_EQ(texts(list), (Texts{"A POLYGON references a vertex (9) that does not exist.",
                                  "A LINE references a vertex using an invalid index (0).",
                                  "A LINE references a vertex using an invalid index (-2)."}));
}

TEST_F(KaMDCursor, SkipEntryPassesOverForeignEntries) {
    struct Case {
        const char* text;
        const char* rest;
        Texts messages;
    };
    // A backslash at the end of a value carries it on to the next line, but one directly after the
    // colon does not: there the rest is NEXT. Nested blocks are passed over as a whole. On an
    // error the result points to where reading stopped: behind the tag if the colon or brace is
    // missing, at the first body line if the block never closes.
    const Case cases[] = {
        {"COLOR: red\nNEXT", "NEXT", {}},
        {"COLOR: red\\\ngreen\nNEXT", "NEXT", {}},
        {"COLOR: red", "", {}},
        {"COLOR:\\\nNEXT", "NEXT", {}},
        {"COLOR {\na: 1\nINNER {\nb: 2\n}\n}\nNEXT", "NEXT", {}},
        {"COLOR{ # note\n}", "", {}},
        {"COLOR red\n", " red\n", {"No ':' or '{' following tag 'COLOR'."}},
        {"NAME : hand\n", " : hand\n", {"No ':' or '{' following tag 'NAME'."}},
        {"\nNEXT", "\nNEXT", {"No ':' or '{' following tag ''."}},
        {"COLOR {\na: 1\n", "a: 1\n", {"Hit end of file without reading '}' for tag COLOR"}},
    };
    for (const Case& c : cases) {
        list.clear();
        bool failed = false;
        const char* rest = kaMDSkipEntry(c.text, &list, &failed);
        EXPECT_STREQ(rest, c.rest) << c.text;
        EXPECT_EQ(texts(list), c.messages) << c.text;
        EXPECT_EQ(failed, !c.messages.empty()) << c.text;
    }
}

// The first closing brace belongs to INNER, so nesting has to be tracked to find the one that ends
// the body. The closing line is left out of the result but passed by the cursor, comment included.
// Without a closing line the result is null and the cursor stays.
TEST_F(KaMDCursor, ExtractBlockCutsTheBodyUpToItsClosingLine) {
    const char* cursor = "0.5 3\nINNER {\n1\n}\n} # end\nNEXT";
    const KtStr body = kaMDExtractBlock(cursor, "FLEX", &list);
    ASSERT_FALSE(body.isNull());
    EXPECT_STREQ(body.c_str(), "0.5 3\nINNER {\n1\n}\n");
    EXPECT_STREQ(cursor, "NEXT");
    EXPECT_EQ(list.head(), nullptr);

    const char* unclosed = "0.5 3\n";
    EXPECT_TRUE(kaMDExtractBlock(unclosed, "FLEX", &list).isNull());
    EXPECT_STREQ(unclosed, "0.5 3\n");
    EXPECT_EQ(texts(list), (Texts{"Hit end of file without reading '}' for tag FLEX"}));
}

TEST_F(KaMDCursor, SectionLoopReadsCandidatesAndStopsAtTheFirstError) {
    struct Case {
        const char* text;
        const char* name;
        const char* rest;
        Texts messages;
    };
    // The loop ends at a closing brace, which it leaves unread, or at the end of the text. An
    // empty line is no entry and counts as an error. The callback answers true for "left arm" as
    // well, so the loop can learn of that failure only from the message list, which is why both
    // use the same one.
    const Case cases[] = {
        {"NAME: hand\nCOLOR: red\nOTHER {\nx\n}\n}\n", "hand", "}\n", {}},
        {"name: foot\nNAME: hand\n", "hand", "", {}},
        {"NAME: hand\n\nNAME: foot\n", "hand", "\nNAME: foot\n", {"No ':' or '{' following tag ''."}},
        {"NAME: left arm\nNAME: foot\n", "<null>", "left arm\nNAME: foot\n",
         {"Names cannot contain spaces.", "Invalid value for NAME."}},
    };
    for (const Case& c : cases) {
        list.clear();
        KtStr name;
        const char* rest = kaMDParseSectionBody(c.text, &list, [&](const char*& cursor) {
            return kaMDParseNameEntry("NAME", name, cursor, &list);
        });
        EXPECT_STREQ(name.isNull() ? "<null>" : name.c_str(), c.name) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
        EXPECT_EQ(texts(list), c.messages) << c.text;
    }
}

TEST_F(KaMDCursor, NestedBlockClosingChecksItsLine) {
    struct Case {
        const char* text;  // where the body parser stopped
        bool errorBefore;
        const char* rest;
        Texts messages;
    };
    const Case cases[] = {
        {"}  # done\nNEXT", false, "NEXT", {}},
        {"}", false, "", {}},
        {"} x\n", false, " x\n", {"Invalid character ('x') trailing '}'.", "Error at end of COORDINATES section."}},
        {"", false, "", {"Hit end of file without reading '}'.", "Error at end of COORDINATES section."}},
        {"x}", true, "x}", {"Invalid float value.", "Unable to read COORDINATES section."}},
    };
    // The function takes no flag for a failed body, so an error already in the list is the only
    // sign of one. In that case the cursor is left where the body parser stopped and "Unable to
    // read" is added; otherwise the brace and the rest of its line are checked.
    for (const Case& c : cases) {
        list.clear();
        if (c.errorBefore) ktAddError(&list, "Invalid float value.");
        const char* cursor = c.text;
        kaMDFinishNestedBlock(cursor, "COORDINATES", &list);
        EXPECT_STREQ(cursor, c.rest) << c.text;
        EXPECT_EQ(texts(list), c.messages) << c.text;
    }
}

TEST_F(KaMDCursor, ReadPointFromAStream) {
    struct Case {
        const char* text;
        bool read;
        const char* message;  // null: none
    };
    // Input that ends before a point begins gives false without a message, so a caller can tell
    // the normal end of a list from a point broken off midway, which names the missing coordinate.
    const Case cases[] = {
        {"1 2.5\n-3", true, nullptr},
        {"", false, nullptr},
        {"  \n ", false, nullptr},
        {"1 2", false, "Error reading Z coordinate."},
        {"1 y 3", false, "Error reading Y coordinate."},
        {"x", false, "Error reading X coordinate."},
        {"1 2 1e39", false, "Error reading Z coordinate."},
        {"-1e39 2 3", false, "Error reading X coordinate."},
    };
    for (const Case& c : cases) {
        // The stream reader is given no list and reports to the global one, so that is the list to
        // clear here.
        ktGlobalMessages.clear();
        KtISStream in(c.text);
        KtPoint point{9, 9, 9};
        EXPECT_EQ(kaMDReadPoint(in, point), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(point.x, 1.0f);
            EXPECT_EQ(point.y, 2.5f);
            EXPECT_EQ(point.z, -3.0f);
        } else {
            EXPECT_EQ(point.x, 9.0f) << "a failed read leaves the point";
        }
        EXPECT_EQ(texts(ktGlobalMessages), c.message ? Texts{c.message} : Texts{}) << c.text;
    }
}
