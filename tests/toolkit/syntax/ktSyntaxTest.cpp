/*
 * Checks how keyword text is read: entries of the form "tag: value", blocks in braces, the search
 * for a block's end in memory, and the helpers for lines and options. readAll calls a reader until
 * it reports the end or fails, and packs the entries and the newest message into a ReadResult that
 * can be compared whole. The same texts go through ktReadTag and through ktReadTagDeferred
 * followed by ktCollectBlock, which have to agree on entries, messages and the end of the stream.
 * A block's value is plain text, so nested blocks are seen only when that value is read again.
 */
#include "toolkit/syntax/ktSyntax.h"

#include "StreamBufferTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/syntax/KtChunkBuffer.h"
#include "toolkit/syntax/KtLineSource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string tag;
    std::string value;
    // Part of the comparison: "A: x" and a block A with the same text as its value are different
    // entries.
    bool isColonForm;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this overload through the argument's type and uses it in failure messages.
// PrintToString quotes the text and escapes line ends, so a difference of one "\r" can be seen.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{" << testing::PrintToString(e.tag) << ", " << testing::PrintToString(e.value) << ", "
        << (e.isColonForm ? "colon" : "block") << "}";
}

// Everything ktReadTag makes of a text: the entries, and the newest message
// when it failed ("" when it reached the end of the input).
struct ReadResult {
    std::vector<Entry> entries;
    std::string error;
    bool operator==(const ReadResult&) const = default;
};

void PrintTo(const ReadResult& r, std::ostream* os) {
    *os << testing::PrintToString(r.entries) << " " << testing::PrintToString(r.error);
}

// ktReadTagDeferred, each block's body then collected with ktCollectBlock:
// ktReadTag in two steps.
bool readTagInTwoSteps(std::istream& in, KtStr& tag, KtStr& value, bool* isColonForm, KtMessageList* list) {
    // One string for every body, as a reader that hands them round uses it.
    static std::string body = "what an earlier body left";
    // The string still holds the body of an earlier call, or the initial text on the first one, so
    // this also checks that the deferred read replaces what it finds there.
    if (!ktReadTagDeferred(in, tag, value, isColonForm, body, list)) return false;
    // The end of the input and a colon entry have no body, so the shared string has to be empty by
    // now. Text left in it makes the read count as failed without a message, which readAll
    // reports. The flag is dereferenced here, so this reader needs a pointer that is not null.
    if (tag.isNull() || *isColonForm) return body.empty();
    return ktCollectBlock(body, tag, value, list);
}

using TagReader = bool (*)(std::istream&, KtStr&, KtStr&, bool*, KtMessageList*);

// Reads entries until the tag stays null, which marks the end of the input, or until a read fails.
// The reader is a parameter so that both ways of reading pass through the same checks.
ReadResult readAll(std::istream& in, TagReader read = &ktReadTag) {
    ReadResult result;
    KtMessageList list;
    KtStr tag;
    KtStr value;
    for (;;) {
        // A read at the end of the input leaves the tag as it was. Without this reset the last tag
        // would look like one more entry and the loop would not end.
        tag = KtStr();
        bool isColonForm = false;
        if (!read(in, tag, value, &isColonForm, &list)) {
            EXPECT_TRUE(list.hasMessages());
            // EXPECT_TRUE lets the test go on after a failure, so the list is looked at only when
            // it has a head.
            if (list.hasMessages()) {
                EXPECT_TRUE(list.head()->isError());
                result.error = list.head()->text().c_str();
            }
            // Entries read before the failure are returned with the message: "A: 1\nbad\n" gives
            // the entry A and the error about "bad".
            return result;
        }
        if (tag.isNull()) break;
        result.entries.push_back({tag.c_str(), value.c_str(), isColonForm});
    }
    // Reaching the end has to leave the list empty, so a message of any severity fails the test
    // here.
    EXPECT_FALSE(list.hasMessages());
    return result;
}

ReadResult readAll(const std::string& text, TagReader read = &ktReadTag) {
    std::istringstream in(text);
    return readAll(in, read);
}

// Each line feed is replaced on its own, so the text should have plain "\n" line ends: "\r\n" put
// in for the line feed of an existing "\r\n" would give "\r\r\n".
std::string replaceLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += lineEnd;
        else
            result += c;
    }
    return result;
}

// The nested SUB block stays inside the value of BODY as text, with its own closing brace. Line
// ends in values are written as "\n", which lets the same list serve for the file with other line
// ends.
const std::vector<Entry> kFixtureEntries = {
    {"NAME", "Left Arm", true},
    {"OFFSET", "1 # not a comment", true},
    {"NOTE", "first \n  second", true},
    {"BODY", "NAME: Forearm\n\nSUB {\nb: 2\n}\n\nLIST: 1 2 3\n", false},
    {"END", "yes", true},
};

TEST(KtReadTagTest, ReadsAKeywordFileWithEveryKindOfEntry) {
    const std::string text = figmerge_test::readFile(figmerge_test::dataPath("keywords.txt"));
    // An empty text reads without an error and gives no entries, so it is caught here before it
    // shows up as a puzzling list of missing entries.
    ASSERT_FALSE(text.empty());
    const ReadResult result = readAll(text);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.entries, kFixtureEntries);
}

TEST(KtReadTagTest, CarriageReturnLineEndsGiveTheSameEntries) {
    const std::string text = figmerge_test::readFile(figmerge_test::dataPath("keywords.txt"));
    for (const char* lineEnd : {"\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(lineEnd)));
        const ReadResult result = readAll(replaceLineEnds(text, lineEnd));
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.entries, kFixtureEntries);
    }
}

struct TagCase {
    // Also used as the last part of the test's name, so it has to be unique in the suite and made
    // of letters, digits and underscores.
    const char* name;
    std::string input;
    // The entries delivered before the end or before the failure, so a case can expect both
    // entries and an error.
    std::vector<Entry> entries;
    std::string error;
};

// Without this, GoogleTest would show a case as a dump of its bytes.
void PrintTo(const TagCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs twice, once read in one go and once in two steps, so a new case covers both ways.
class KtReadTagCases : public testing::TestWithParam<TagCase> {};

TEST_P(KtReadTagCases, GivesTheEntriesAndMessage) {
    const TagCase& c = GetParam();
    const ReadResult result = readAll(c.input);
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(result.error, c.error);
}

TEST_P(KtReadTagCases, GivesTheSameInTwoSteps) {
    const TagCase& c = GetParam();
    const ReadResult result = readAll(c.input, &readTagInTwoSteps);
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(result.error, c.error);
}

const std::string kLongWord(200, 'w');

// A ':' ahead of a '{' makes a colon entry: "A: {" has the value "{", and the "}" on the next line
// then fails as an entry of its own. In a body, a backslash right before the line end joins the
// next line unread: after "x \" the line "  } # raw" keeps its blanks and closes nothing, and the
// '}' after it ends the block. With "\r\n" the join covers just the carriage return, so the text
// after the line feed is a new line and loses its leading blanks.
INSTANTIATE_TEST_SUITE_P(
    Entries, KtReadTagCases,
    testing::Values(
        TagCase{"OnlyCommentsAndEmptyLines", "# one\n\n   \n\t# two\n", {}, ""},
        TagCase{"EmptyInput", "", {}, ""},
        TagCase{"ColonEntryTrimmed", "  NAME:  Left Arm  \n", {{"NAME", "Left Arm", true}}, ""},
        TagCase{"TagTrimmedOfBlanksAndTabs", "\t A b \t:x", {{"A b", "x", true}}, ""},
        TagCase{"EmptyValue", "A:\n", {{"A", "", true}}, ""},
        TagCase{"FirstColonSplits", "URL: http://x:80\n", {{"URL", "http://x:80", true}}, ""},
        TagCase{"ColonBeatsBrace", "A: {\n}\n", {{"A", "{", true}}, "No ':' or '{' following tag '}'."},
        TagCase{"HashAfterValueBelongsToIt", "OFFSET: 1 # comment\n", {{"OFFSET", "1 # comment", true}}, ""},
        TagCase{"ContinuationKeepsLeadingBlanks", "A: one\\\n  two\n", {{"A", "one\n  two", true}}, ""},
        TagCase{"ContinuationOverSeveralLines", "A: 1\\\n2\\\n3\nB: 4\n", {{"A", "1\n2\n3", true}, {"B", "4", true}},
                ""},
        TagCase{"ContinuationAtTheEndOfInput", "A: one\\", {{"A", "one", true}}, ""},
        TagCase{"BlankAfterBackslashEndsTheContinuation", "A: one\\ \nB: 2\n", {{"A", "one\\", true}, {"B", "2", true}},
                ""},
        TagCase{"CrlfContinuation", "A: one\\\r\n  two\r\n", {{"A", "one\n  two", true}}, ""},
        TagCase{"LongColonValue", "A: " + kLongWord + kLongWord + "\n", {{"A", kLongWord + kLongWord, true}}, ""},
        TagCase{"NestedBlock", "BODY {\n  a: 1\n  SUB {\n  b: 2\n  }\n}\n", {{"BODY", "a: 1\nSUB {\nb: 2\n}\n", false}},
                ""},
        TagCase{"EmptyBlock", "BODY {\n}\n", {{"BODY", "", false}}, ""},
        TagCase{"CommentAfterOpeningBrace", "BODY { # c\n}\n", {{"BODY", "", false}}, ""},
        TagCase{"CommentLineLeavesItsLineEnd", "B {\n  # c\na\n}\n", {{"B", "\na\n", false}}, ""},
        TagCase{"BraceFollowedByTextDoesNotOpen", "B {\nx {y\n}\n", {{"B", "x {y\n", false}}, ""},
        // A body line is a colon entry once it shows a ':', as an entry line
        // is: its value may end in '{' without opening a nested block.
        TagCase{"ColonEntryInABodyEndingInABraceOpensNothing", "G {\n  V: v{\n}\nC: 1\n",
                {{"G", "V: v{\n", false}, {"C", "1", true}}, ""},
        TagCase{"ColonEntryInABodyEndingInABraceAndCommentOpensNothing", "G {\nV: v { # c\n}\n",
                {{"G", "V: v { # c\n", false}}, ""},
        TagCase{"BraceFollowedByCommentOpens", "B {\nx {  # note\n}\n}\n", {{"B", "x {  # note\n}\n", false}}, ""},
        TagCase{"ClosingLineWithComment", "B {\na\n}  # done\nC: 1\n", {{"B", "a\n", false}, {"C", "1", true}}, ""},
        TagCase{"NestedClosingLineLosesItsComment", "B {\nS {\n  }  # end S\n}\n", {{"B", "S {\n}\n", false}}, ""},
        TagCase{"ClosingBraceAtTheEndOfInput", "B {\na\n}", {{"B", "a\n", false}}, ""},
        TagCase{"BlockThenEntry", "B {\na\n}\nC: 1\n", {{"B", "a\n", false}, {"C", "1", true}}, ""},
        TagCase{"BackslashJoinsARawLine", "B {\n  x \\\n  } # raw\n}\n", {{"B", "x \\\n  } # raw\n", false}}, ""},
        TagCase{"BackslashBeforeOtherCharacterStays", "B {\na\\b {\n}\n}\n", {{"B", "a\\b {\n}\n", false}}, ""},
        TagCase{"CrlfBackslashKeepsTheCarriageReturn", "B {\r\n  x \\\r\n  y\r\n}\r\n", {{"B", "x \\\r\ny\n", false}},
                ""},
        TagCase{"LoneCarriageReturnBackslashJoinsLikeLineFeed", "B {\r  x \\\r  } # raw\r}\r",
                {{"B", "x \\\n  } # raw\n", false}}, ""},
        TagCase{"LoneCarriageReturnsEndBodyLines", "B {\ra\r  b\r}\rC: 1\r",
                {{"B", "a\nb\n", false}, {"C", "1", true}}, ""},
        TagCase{"LongBodyLines", "B {\n  " + kLongWord + " {\n" + kLongWord + "\n}\n}\n",
                {{"B", kLongWord + " {\n" + kLongWord + "\n}\n", false}}, ""},
        TagCase{"HighBytesAreOrdinary", "B {\n\xff\x80 x\n}\n", {{"B", "\xff\x80 x\n", false}}, ""},
        TagCase{"TrailingTextAfterOpeningBrace", "BODY { x\n}\n", {}, "Invalid characters trailing '{' for 'BODY'."},
        TagCase{"TrailingTextAfterClosingBrace", "BODY {\na\n} x\n", {},
                "Invalid character ('x') trailing '}' for 'BODY'."},
        TagCase{"TrailingTextAfterNestedClosingBrace", "BODY {\nS {\n}x\n}\n", {},
                "Invalid character ('x') trailing '}' for 'BODY'."},
        TagCase{"MissingClosingBrace", "BODY {\n  a: 1\n", {}, "Hit end of file without reading '}' for tag BODY"},
        TagCase{"MissingNestedClosingBrace", "BODY {\nS {\n}\n", {},
                "Hit end of file without reading '}' for tag BODY"},
        TagCase{"NoColonOrBrace", "just words\n", {}, "No ':' or '{' following tag 'just words'."},
        TagCase{"BadLineKeepsPercentSigns", "  50% %s %n\n", {}, "No ':' or '{' following tag '50% %s %n'."},
        TagCase{"EntryBeforeAnErrorIsDelivered", "A: 1\nbad\n", {{"A", "1", true}},
                "No ':' or '{' following tag 'bad'."}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

TEST(KtReadTagTest, EndOfInputLeavesTagAndValueUntouched) {
    std::istringstream in("# nothing\n\n");
    KtStr tag("old tag");
    KtStr value("old value");
    // Starts as true so that the false below shows the flag is written even when no entry is
    // found.
    bool isColonForm = true;
    KtMessageList list;
    // The end of the input counts as success. A caller can tell it from an entry only by a tag
    // that was null before the call and still is.
    EXPECT_TRUE(ktReadTag(in, tag, value, &isColonForm, &list));
    EXPECT_STREQ(tag.c_str(), "old tag");
    EXPECT_STREQ(value.c_str(), "old value");
    EXPECT_FALSE(isColonForm);
    EXPECT_TRUE(in.eof());
    EXPECT_FALSE(list.hasMessages());
}

TEST(KtReadTagTest, ColonFormFlagAndListAreOptional) {
    std::istringstream in("A: 1\nbad\n");
    KtStr tag;
    KtStr value;
    EXPECT_TRUE(ktReadTag(in, tag, value, nullptr, nullptr));
    EXPECT_STREQ(value.c_str(), "1");
    // With no list to hold a message, the return value alone tells of the failure.
    EXPECT_FALSE(ktReadTag(in, tag, value, nullptr, nullptr));
}

TEST(KtReadTagTest, BlockTagIsSetEvenWhenItsBodyFails) {
    std::istringstream in("BODY {\n");
    KtStr tag;
    KtStr value("unchanged");
    KtMessageList list;
    EXPECT_FALSE(ktReadTag(in, tag, value, nullptr, &list));
    // The tag is set once the opening line is read, the value only when the whole body is. A tag
    // that is not null therefore does not prove that the read succeeded.
    EXPECT_STREQ(tag.c_str(), "BODY");
    EXPECT_STREQ(value.c_str(), "unchanged");
}

TEST(KtReadTagTest, BlockValueCanBeReadAgainThroughAStringStream) {
    std::istringstream in("OUTER {\n  INNER {\n    x: 1\n  }\n  y: 2\n}\n");
    KtStr tag;
    KtStr value;
    ASSERT_TRUE(ktReadTag(in, tag, value, nullptr, nullptr));
    // One read takes off one level: value is now "INNER {\nx: 1\n}\ny: 2\n", without the
    // indentation, and reading it gives INNER and y as entries.
    KtISStream body(value.c_str());
    const ReadResult inner = readAll(body);
    EXPECT_EQ(inner.error, "");
    EXPECT_EQ(inner.entries, (std::vector<Entry>{{"INNER", "x: 1\n", false}, {"y", "2", true}}));
}

// The body comes to more than 60,000 characters, so it tests that nothing is lost or swapped while
// a long value is gathered piece by piece.
TEST(KtReadTagTest, LargeBodyIsCollectedWhole) {
    std::string body;
    std::string input = "DATA {\n";
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "v " + std::to_string(i) + " " + std::to_string(i * 7) + "\n";
        body += line;
        // The input is indented and the expected body is not, because leading blanks are dropped
        // from each body line.
        input += "    " + line;
    }
    input += "}\nNEXT: 1\n";
    const ReadResult result = readAll(input);
    EXPECT_EQ(result.error, "");
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].value, body);
    // The entry after the block shows that reading went on right behind the closing line.
    EXPECT_EQ(result.entries[1].tag, "NEXT");
}

TEST(KtReadTagTest, BodyLinesAroundThePieceLength) {
    for (size_t length : {78u, 79u, 80u, 158u, 159u}) {
        SCOPED_TRACE(length);
        // The line is used twice, plain and with " {" after it. If the brace behind a long line
        // were missed, the first '}' would close B and the second would fail as a line without ':'
        // or '{'.
        const std::string line(length, 'z');
        for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
            const std::string input = replaceLineEnds("B {\n" + line + "\n" + line + " {\n}\n}\nC: 1\n", lineEnd);
            const ReadResult result = readAll(input);
            EXPECT_EQ(result.error, "");
            EXPECT_EQ(result.entries,
                      (std::vector<Entry>{{"B", line + "\n" + line + " {\n}\n", false}, {"C", "1", true}}));
        }
    }
}

// Finding a block's end passes over whole runs of lines at once; the body it
// keeps, collected, is what ktReadTag gives, and the stream goes on where
// ktReadTag leaves it, also where the characters at hand end mid-line.
TEST(KtReadTagTest, ReadingInTwoStepsGivesTheSameWhateverTheBuffer) {
    std::string numbers;
    // Indented number lines give the search long stretches without braces, comments or
    // backslashes, the kind that can be passed over many lines at a time.
    for (int i = 0; i < 300; ++i) numbers += "      " + std::to_string(i) + " " + std::to_string(i * 3) + "\n";
    const std::string fixture = figmerge_test::readFile(figmerge_test::dataPath("keywords.txt"));
    // No results are written out, because the two ways of reading are compared with each other;
    // texts that fail serve as well as those that read through. In the fourth text neither the
    // brace in the comment nor the one ending "x: 1 {" counts, so the '}' after the second run of
    // numbers closes E and the next one closes V.
    const std::vector<std::string> texts = {
        fixture,
        replaceLineEnds(fixture, "\r\n"),
        replaceLineEnds(fixture, "\r"),
        "V {\n  C {\n" + numbers + "  }\n  # } not yet\n  E {\n    x: 1 {\n" + numbers + "  }\n}\nNEXT: 1\n",
        "V {\n  a \\\n} raw\n  b\\\r\n}\n}  # end\nW {\n}\n",
        std::string("V {\n  1 2\0 3\n\0}\n}\nA: 1\n", 24),
        "V {\n" + numbers + "} x\n",
        "V {\n" + numbers,
        "V {\n" + numbers + "}",
    };
    for (const syntax_test::BufferKind& kind : syntax_test::kBufferKinds) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(kind.name) + ": " + text.substr(0, 40));
            // Each way of reading gets a buffer and a stream of its own, since reading moves the
            // position. The buffer has to outlive the stream, which keeps only a pointer to it.
            auto plainBuffer = kind.make(text);
            std::istream plain(plainBuffer.get());
            auto twoStepBuffer = kind.make(text);
            std::istream twoSteps(twoStepBuffer.get());
            EXPECT_EQ(readAll(twoSteps, &readTagInTwoSteps), readAll(plain));
            // Equal entries could still hide that one way looked further ahead, and the
            // end-of-file state would show that.
            EXPECT_EQ(twoSteps.eof(), plain.eof());
        }
    }
}

TEST(KtCollectBlockTest, FailsAsTheReadWouldOnABodyThatDoesNotEndItsBlock) {
    // The first text of each pair starts after the opening line, so ktCollectBlock has to find the
    // closing brace in it. The tag passed along is needed for the message.
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb\n", "Hit end of file without reading '}' for tag KEY"},
        {"a\n} x\n", "Invalid character ('x') trailing '}' for 'KEY'."},
    };
    for (const auto& [raw, error] : cases) {
        KtMessageList list;
        KtStr value("unchanged");
        EXPECT_FALSE(ktCollectBlock(raw, KtStr("KEY"), value, &list));
        ASSERT_TRUE(list.hasMessages());
        EXPECT_EQ(std::string(list.head()->text().c_str()), error);
        // A failed collection leaves the caller's value alone, as a failed ktReadTag does.
        EXPECT_STREQ(value.c_str(), "unchanged");
    }
}

// --- ktScanBlock ---------------------------------------------------------------

struct ScanCase {
    const char* name;
    std::string text;
    long brace;  // offset of the closing '}' (unused on error)
    long after;  // offset after the closing line, or where scanning stopped
    std::string error;
};

TEST(KtScanBlockTest, FindsTheClosingLine) {
    // Offsets count from the start of the text. In "a\n  }  # done\nrest" the brace is at 4 and
    // the line feed after the comment at 13, so scanning ends at 14. In "a\r\n}\r\nrest" it ends
    // at 5, on the line feed, because the carriage return alone ends the line.
    const ScanCase cases[] = {
        {"plain", "a: 1\n}\nrest", 5, 7, ""},
        {"indented with comment", "a\n  }  # done\nrest", 4, 14, ""},
        {"crlf stops before the line feed", "a\r\n}\r\nrest", 3, 5, ""},
        {"lone carriage return", "a\r}\rrest", 2, 4, ""},
        {"at the end of the text", "a\n}", 2, 3, ""},
        {"nested", "S {\nx\n}\n}\nrest", 8, 10, ""},
        {"brace with text does not open", "x {y\n}\n", 5, 7, ""},
        {"colon entry ending in a brace does not open", "V: v{\n}\nrest", 6, 8, ""},
        {"comment lines are skipped", "# }\n}\n", 4, 6, ""},
        {"backslash joins a raw line", "x \\\n} raw\n}\n", 10, 12, ""},
        {"trailing character", "a\n} x\n", 0, 4, "Invalid character ('x') trailing '}' for 'KEY'."},
        {"end of text", "a\nb\n", 0, 4, "Hit end of file without reading '}' for tag KEY"},
        {"end of text in a nested block", "S {\n}\n", 0, 6, "Hit end of file without reading '}' for tag KEY"},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // ktScanBlock takes a pointer to characters that are not const, so it gets a copy. The
        // pointers it returns point into that copy, which has to live until the offsets are worked
        // out.
        std::string text = c.text;
        KtMessageList list;
        const std::pair<char*, char*> end = ktScanBlock(text.data(), "KEY", &list);
        if (c.error.empty()) {
            EXPECT_EQ(end.first - text.data(), c.brace);
            EXPECT_EQ(end.second - text.data(), c.after);
            EXPECT_FALSE(list.hasMessages());
        } else {
            // Two equal pointers are the sign of failure. On success the second lies at least one
            // past the first, since it comes after the brace.
            EXPECT_EQ(end.first, end.second);
            // For a trailing character this is the offset of that character, 4 for the 'x' in
            // "a\n} x\n"; for a missing brace it is the length of the text.
            EXPECT_EQ(end.second - text.data(), c.after);
            ASSERT_TRUE(list.hasMessages());
            EXPECT_TRUE(list.head()->isError());
            EXPECT_EQ(std::string(list.head()->text().c_str()), c.error);
        }
    }
}

// --- The line helpers ------------------------------------------------------------

struct CursorCase {
    const char* text;
    // The line end that was met, or -1 when the text ended first.
    int end;
    long offset;
};

TEST(KtSyntaxLineTest, SkipLineInTextStopsAfterTheLineEnd) {
    // The cursor ends up behind the line end. For "ab\r\ncd" that is offset 3, where the line feed
    // still stands, so the next call would see an empty line.
    const CursorCase cases[] = {{"ab\ncd", '\n', 3}, {"ab\r\ncd", '\r', 3}, {"ab", -1, 2}, {"", -1, 0}};
    for (const CursorCase& c : cases) {
        std::string text = c.text;
        char* cursor = text.data();
        EXPECT_EQ(ktSkipLineInText(&cursor), c.end) << c.text;
        EXPECT_EQ(cursor - text.data(), c.offset) << c.text;
    }
}

TEST(KtSyntaxLineTest, SkipRestOfLineInTextFollowsBackslashJoins) {
    // Here the cursor stops on the line end, not behind it, so "ab\ncd" gives 2. In "a\", line
    // feed, "b\rc" the backslash hides the line feed at 2, and the carriage return at 4 ends the
    // line. A backslash before another character joins nothing.
    const CursorCase cases[] = {{"ab\ncd", '\n', 2}, {"a\\\nb\rc", '\r', 4}, {"a\\b\n", '\n', 3}, {"ab", -1, 2}};
    for (const CursorCase& c : cases) {
        std::string text = c.text;
        char* cursor = text.data();
        EXPECT_EQ(ktSkipRestOfLineInText(&cursor), c.end) << c.text;
        EXPECT_EQ(cursor - text.data(), c.offset) << c.text;
    }
}

TEST(KtSyntaxLineTest, CopyRestOfLineCopiesJoinedLines) {
    std::istringstream in("one \\\ntwo\nthree\n");
    KtLineSource source(in);
    KtChunkBuffer chunks;
    // Starts as true so that the check below shows the call clears it on success.
    bool memoryFailed = true;
    EXPECT_EQ(source.peek(), 'o');
    EXPECT_EQ(ktCopyRestOfLine(source, chunks, &memoryFailed), '\n');
    EXPECT_FALSE(memoryFailed);
    std::string copied(chunks.size(), '\0');
    chunks.copyTo(copied.data());
    // The copy keeps the backslash and the line feed of the join, so whoever uses the text still
    // has to resolve them.
    EXPECT_EQ(copied, "one \\\ntwo");
    // The closing line feed was returned but not consumed, so the caller moves past it to reach
    // the next line.
    source.advance();
    EXPECT_EQ(source.peek(), 't');
}

// --- ktIsOption --------------------------------------------------------------------

TEST(KtIsOptionTest, OptionsStartWithADashAndAreNoNumbers) {
    struct Case {
        KtStr argument;
        bool isOption;
    };
    // A dash followed by a number, as in "-5" or "-1.5e3", is a value, so negative numbers can be
    // given as arguments. "-nan" and "-inf" count as options, although C's strtod would read them
    // as numbers, and so does a dash alone. A null string is tried beside the empty one, and
    // neither is an option.
    const Case cases[] = {
        {"-i", true},   {"-", true},    {"-x5", true},    {"-nan", true},     {"-inf", true}, {"-5", false},
        {"-3", false},  {"-0.5", false}, {"-1.5e3", false}, {"x", false},      {"", false},    {KtStr(), false},
        {"5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktIsOption(c.argument), c.isOption) << (c.argument.isNull() ? "(null)" : c.argument.c_str());
}

}  // namespace
