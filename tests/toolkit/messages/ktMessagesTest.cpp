/*
 * Tests the free functions around message lists: reporting into the program-wide list or a given
 * one, printing a chain as one indented block, flushing it to a stream or standard error, and
 * wrapping text. Messages go in oldest first and are printed newest first, under a single prefix
 * that names the newest one's kind. A flush prints the list, empties it and returns whether the
 * newest message was an error. The expected outputs are compared character by character, so a
 * change in blanks or line ends shows up here.
 */
#include "toolkit/messages/ktMessages.h"

#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test starts and ends with an empty program-wide list.
class KtMessagesTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

std::vector<std::string> globalTexts() {
    std::vector<std::string> result;
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) result.push_back(m->text().c_str());
    return result;
}

// Mode 0 wraps long lines and mode 1 leaves them whole; both indent the lines after the first.
std::string printed(const KtMessageList& list, int mode = 0) {
    KtOSStream out;
    ktPrintMessages(out, list.head(), mode);
    return out.text();
}

TEST_F(KtMessagesTest, ReportFunctionsPushOntoTheGlobalList) {
    ktReportError("Unable to read '%s'.", "x.mdl");
    EXPECT_TRUE(ktErrorPending());
    ktReportWarning("%d warnings", 2);
    // The error is still in the list, but the newest message is now a warning, and that one
    // decides.
    EXPECT_FALSE(ktErrorPending());
    EXPECT_TRUE(ktGlobalMessages.isWarning());
    // The variants ending in Str take finished text, so percent signs, even "%n", must arrive
    // unchanged and are not read as a format.
    ktReportErrorStr("100% %s %d");
    ktReportWarningStr("50% %n");
    EXPECT_EQ(globalTexts(), (std::vector<std::string>{"50% %n", "100% %s %d", "2 warnings", "Unable to read 'x.mdl'."}));
}

TEST_F(KtMessagesTest, AddFunctionsPushOntoTheGivenList) {
    KtMessageList list;
    ktAddError(&list, "error %d", 1);
    ktAddWarning(&list, "warning %s", "w");
    ktAddErrorStr(&list, "%s raw");
    ktAddWarningStr(&list, "%d raw");
    std::vector<std::string> texts;
    std::vector<bool> warnings;
    for (const KtMessage* m = list.head(); m; m = m->next()) {
        texts.push_back(m->text().c_str());
        warnings.push_back(m->isWarning());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"%d raw", "%s raw", "warning w", "error 1"}));
    EXPECT_EQ(warnings, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KtMessagesTest, AddFunctionsIgnoreANullList) {
    // A null list means the message is dropped; it is not redirected to the program-wide list.
    ktAddError(nullptr, "x");
    ktAddErrorStr(nullptr, "x");
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KtMessagesTest, ErrorPendingIsFalseForAnEmptyList) {
    EXPECT_FALSE(ktErrorPending());
}

struct PrintCase {
    const char* name;
    std::vector<std::pair<bool, std::string>> pushes;  // oldest first: (isWarning, text)
    int mode;
    std::string expected;
};

TEST_F(KtMessagesTest, PrintedFormIsExact) {
    // Seven words of nine letters and the six blanks between them make 69 characters; a seventh
    // blank and "bbbbb" bring the text to 75. The width of 70 applies to the text without its
    // prefix or indent, so the first line holds all seven words and is 76 characters long once
    // "ERROR: " stands before it.
    const std::string words = "aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa aaaaaaaaa bbbbb";
    const std::string firstLine = words.substr(0, 69);
    // Lines after the first are indented by the length of the prefix: seven blanks under "ERROR: "
    // and nine under "WARNING: ". A text that ends in a line end therefore yields a last line of
    // blanks alone, as in the "abc\n" case.
    const std::vector<PrintCase> cases = {
        {"error over error",
         {{false, "Canceled."}, {false, "Unable to read body data."}},
         0,
         "\n\nERROR: Unable to read body data.\n       Canceled.\n\n"},
        {"single warning", {{true, "careful"}}, 0, "\n\nWARNING: careful\n\n"},
        {"warning over error indents by nine",
         {{false, "x\ny"}, {true, "w"}},
         0,
         "\n\nWARNING: w\n         x\n         y\n\n"},
        {"older messages carry no prefix of their own",
         {{true, "older warning"}, {false, "e"}},
         0,
         "\n\nERROR: e\n       older warning\n\n"},
        {"inner line end", {{false, "a\nb"}}, 0, "\n\nERROR: a\n       b\n\n"},
        {"text ending in a line end", {{false, "abc\n"}}, 0, "\n\nERROR: abc\n       \n\n"},
        {"long text wraps at 70 columns", {{false, words}}, 0, "\n\nERROR: " + firstLine + "\n       bbbbb\n\n"},
        {"mode 1 does not wrap", {{false, words}}, 1, "\n\nERROR: " + words + "\n\n"},
        {"mode 1 still indents line ends", {{true, "a\nb"}}, 1, "\n\nWARNING: a\n         b\n\n"},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        KtMessageList list;
        for (const auto& [isWarning, text] : c.pushes) {
            if (isWarning)
                list.addWarning(text.c_str());
            else
                list.addError(text.c_str());
        }
        EXPECT_EQ(printed(list, c.mode), c.expected);
    }
}

TEST_F(KtMessagesTest, WriteMessagesIndentsOlderMessagesByThePrefixLength) {
    KtMessageList list;
    list.addError("old");
    list.addError("new");
    KtOSStream out;
    // The prefix has three characters, so the older message gets three blanks.
    ktWriteMessages(out, list.head(), "E: ", 0);
    EXPECT_STREQ(out.text(), "\n\nE: new\n   old\n\n");
}

TEST_F(KtMessagesTest, MessageTextIsWhatPrintingWrites) {
    KtMessageList list;
    list.addWarning("one");
    list.addError("two\nlines");
    KtStr text;
    ktMessageText(text, list.head());
    // The text form equals printing in mode 0. The older warning stands under the error's prefix
    // and carries no mark of its own kind.
    EXPECT_EQ(std::string(text.c_str()), printed(list));
    EXPECT_STREQ(text.c_str(), "\n\nERROR: two\n       lines\n       one\n\n");
}

TEST_F(KtMessagesTest, FlushingAnEmptyListWritesNothingAndIsNoError) {
    KtMessageList list;
    KtOSStream out;
    EXPECT_FALSE(ktFlushMessagesTo(&list, out));
    EXPECT_STREQ(out.text(), "");
}

TEST_F(KtMessagesTest, FlushWritesEmptiesAndReportsTheNewestKind) {
    struct Case {
        bool olderIsWarning;
        bool newestIsWarning;
        const char* expected;
        bool endedWithError;
    };
    // The two cases mirror each other: the newest kind alone sets the prefix, the indent and the
    // returned value, and the older message adds just its text.
    const Case cases[] = {
        {false, true, "\n\nWARNING: newest\n         older\n\n", false},
        {true, false, "\n\nERROR: newest\n       older\n\n", true},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        if (c.olderIsWarning)
            list.addWarning("older");
        else
            list.addError("older");
        if (c.newestIsWarning)
            list.addWarning("newest");
        else
            list.addError("newest");
        KtOSStream out;
        EXPECT_EQ(ktFlushMessagesTo(&list, out), c.endedWithError);
        EXPECT_STREQ(out.text(), c.expected);
        EXPECT_FALSE(list.hasMessages());
    }
}

TEST_F(KtMessagesTest, FlushGlobalMessagesWritesToStandardError) {
    ktReportError("broken");
    ktReportWarning("but only a warning last");
    // Capturing has to begin before the flush, and fetching the captured text ends it, so each
    // flush that is checked needs a capture of its own.
    testing::internal::CaptureStderr();
    const bool failed = ktFlushGlobalMessages();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: but only a warning last\n         broken\n\n");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KtMessagesTest, FlushMessagesWritesAGivenListToStandardError) {
    KtMessageList list;
    list.addError("bad");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ktFlushMessages(&list));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nERROR: bad\n\n");
}

TEST_F(KtMessagesTest, FlushWithErrorAddsItsTextOnlyOverAnError) {
    ktReportError("cause");
    testing::internal::CaptureStderr();
    // The newest message is an error, so the formatted text goes on top of it and "cause" becomes
    // the indented line below.
    EXPECT_TRUE(ktFlushGlobalMessagesWithError("Unable to write '%s'.", "out.mdl"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nERROR: Unable to write 'out.mdl'.\n       cause\n\n");

    ktReportError("cause");
    ktReportWarning("warning");
    testing::internal::CaptureStderr();
    // With a warning on top the extra text is left out and the result is false, although an error
    // lies underneath.
    EXPECT_FALSE(ktFlushGlobalMessagesWithError("Unable to write '%s'.", "out.mdl"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: warning\n         cause\n\n");

    testing::internal::CaptureStderr();
    // An empty list holds no error, so the extra text is not printed either.
    EXPECT_FALSE(ktFlushGlobalMessagesWithError("Unable to write '%s'.", "out.mdl"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(KtWordWrapTest, WrapsAsTheLineRulesSay) {
    struct Case {
        const char* name;
        std::string text;
        int width;
        int tabWidth;
        std::string expected;
    };
    const std::string nineAs(9, 'a');
    // Seven times nine letters and a blank make 70 characters, and "bbbbb" ends at 75. The last
    // blank is the 70th character; the break replaces it, which leaves 69 on the first line.
    std::string seventyFive;
    for (int i = 0; i < 7; ++i) seventyFive += nineAs + " ";
    seventyFive += "bbbbb";
    const std::string longWord(80, 'x');
    // A break can fall on a blank that has at most width columns before it. After 68 letters and
    // three blanks that is the third blank, so two blanks stay on the first line. With tab stops
    // every 8 columns the tab after "a" reaches column 8 and "b" ends at 9, which is too wide for
    // 8 but fits 9. "aa bb cc dd" at width 5 breaks once, since "cc dd" fills the second line
    // exactly.
    const Case cases[] = {
        {"breaks at the last blank at or before the width", seventyFive, 70, 8,
         seventyFive.substr(0, 69) + "\nbbbbb"},
        {"only the blanks from the break on are dropped", std::string(68, 'a') + "   bbb", 70, 8,
         std::string(68, 'a') + "  \nbbb"},
        {"a long word stays whole", longWord, 70, 8, longWord},
        {"a long word runs on to the next blank", longWord + " tail", 70, 8, longWord + "\ntail"},
        {"a tab moves to the next tab stop", "a\tb", 8, 8, "a\nb"},
        {"a tab that fits stays", "a\tb", 9, 8, "a\tb"},
        {"explicit line ends and empty lines stay", "one\n\nthree", 70, 8, "one\n\nthree"},
        {"blanks after an explicit line end stay", "a\n  b", 70, 8, "a\n  b"},
        {"a final line end stays", "abc\n", 70, 8, "abc\n"},
        {"short text is unchanged", "short text", 70, 8, "short text"},
        {"empty text", "", 70, 8, ""},
        {"several breaks", "aa bb cc dd", 5, 8, "aa bb\ncc dd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KtStr wrapped = ktWordWrap(c.text.c_str(), c.width, c.tabWidth);
        // This holds for the empty text as well: its result is an empty string, not the null
        // string.
        ASSERT_FALSE(wrapped.isNull());
        EXPECT_EQ(std::string(wrapped.c_str()), c.expected);
    }
}

}  // namespace
