/*
 * Checks a list that chains error and warning messages from the newest to the oldest and takes its
 * own kind from the newest one. The tests push plain or printf-style texts, edit the newest text,
 * drop back to a remembered message, copy, assign, clear and join lists, then read the chain from
 * the head. Two tests switch on a program-wide flag that makes an error push abort, so they have
 * to keep it from reaching other tests.
 */
#include "toolkit/messages/KtMessageList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const KtMessageList& list) {
    std::vector<std::string> result;
    for (const KtMessage* m = list.head(); m; m = m->next()) result.push_back(m->text().c_str());
    return result;
}

TEST(KtMessageListTest, EmptyListHasNoHeadAndIsNoWarning) {
    KtMessageList list;
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_FALSE(list.hasMessages());
    EXPECT_FALSE(list.isWarning());
}

TEST(KtMessageListTest, PushesPutTheNewestFirst) {
    KtMessageList list;
    list.addError("first");
    list.addWarning("second");
    EXPECT_TRUE(list.isWarning());
    list.addError("third");
    // The warning is still in the chain, but an error now lies above it.
    EXPECT_FALSE(list.isWarning());
    EXPECT_TRUE(list.head()->isError());
    EXPECT_EQ(texts(list), (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_TRUE(list.head()->next()->isWarning());
}

TEST(KtMessageListTest, DropNewerThanGoesBackToAMarkOfTheList) {
    KtMessageList stranger;
    stranger.addError("elsewhere");
    struct Case {
        const char* mark;  // the text of the mark: "" for null, "elsewhere" for another list's message
        std::vector<std::string> left;
    };
    // A message of the list stays as the new head with everything older than it. Null drops the
    // whole list, and a message of another list changes nothing.
    const Case cases[] = {
        {"third", {"third", "second", "first"}},
        {"second", {"second", "first"}},
        {"first", {"first"}},
        {"", {}},
        {"elsewhere", {"third", "second", "first"}},
    };
    for (const Case& c : cases) {
        KtMessageList list;
        list.addError("first");
        list.addWarning("second");
        list.addError("third");
        const KtMessage* mark = std::string(c.mark) == "elsewhere" ? stranger.head() : nullptr;
        // For "" the second condition ends the loop at once and the mark stays null. For
        // "elsewhere" no text matches, so the mark stays the other list's head.
        for (const KtMessage* m = list.head(); m && *c.mark; m = m->next())
            if (std::string(m->text().c_str()) == c.mark) mark = m;
        list.dropNewerThan(mark);
        EXPECT_EQ(texts(list), c.left) << c.mark;
        // A push after the drop shows that the head is still usable: the mark "second" leaves two
        // messages, and this makes three.
        list.addError("fourth");
        EXPECT_EQ(texts(list).size(), c.left.size() + 1) << c.mark;
    }
}

TEST(KtMessageListTest, PlainPushesKeepPercentSignsUnchanged) {
    KtMessageList list;
    list.addError("100% of %s");
    EXPECT_STREQ(list.head()->text().c_str(), "100% of %s");
}

TEST(KtMessageListTest, FormattedPushes) {
    KtMessageList list;
    list.addErrorf("Unable to read '%s'.", "a.mdl");
    list.addWarningf("%d bodies, %.2f", 3, 1.5);
    EXPECT_TRUE(list.isWarning());
    EXPECT_EQ(texts(list), (std::vector<std::string>{"3 bodies, 1.50", "Unable to read 'a.mdl'."}));
}

TEST(KtMessageListTest, FormattedTextKeepsAtMost1023Characters) {
    // Of the 1500 characters the first 1023 are kept and the last 477 are cut off.
    const std::string longText(1500, 'x');
    KtMessageList list;
    list.addErrorf("%s", longText.c_str());
    EXPECT_EQ(list.head()->text().length(), 1023);
    EXPECT_EQ(std::string(list.head()->text().c_str()), longText.substr(0, 1023));
}

TEST(KtMessageListTest, AppendAndPrependLineOnTheNewestMessage) {
    KtMessageList list;
    list.addError("older");
    list.addError("a");
    list.appendLinef("%s", "x");
    EXPECT_STREQ(list.head()->text().c_str(), "a\nx");
    list.prependLinef("line %d", 0);
    EXPECT_STREQ(list.head()->text().c_str(), "line 0\na\nx");
    EXPECT_STREQ(list.head()->next()->text().c_str(), "older");
}

TEST(KtMessageListTest, AppendLineOnAnEmptyListDoesNothing) {
    KtMessageList list;
    // With no newest message to extend, neither call may create one.
    list.appendLinef("x");
    list.prependLinef("y");
    EXPECT_FALSE(list.hasMessages());
}

TEST(KtMessageListTest, CopyIsIndependent) {
    KtMessageList first;
    first.addError("a");
    first.addWarning("b");
    first.addError("c");
    KtMessageList copy(first);
    EXPECT_EQ(texts(copy), texts(first));
    EXPECT_NE(copy.head(), first.head());
    copy.clear();
    EXPECT_FALSE(copy.hasMessages());
    EXPECT_EQ(texts(first), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(KtMessageListTest, AssignmentReplacesTheChain) {
    KtMessageList source;
    source.addWarning("s1");
    source.addError("s2");
    KtMessageList target;
    target.addError("t");
    target = source;
    EXPECT_EQ(texts(target), (std::vector<std::string>{"s2", "s1"}));
    EXPECT_TRUE(target.head()->next()->isWarning());
    target = KtMessageList();
    EXPECT_FALSE(target.hasMessages());
    EXPECT_EQ(texts(source), (std::vector<std::string>{"s2", "s1"}));
}

TEST(KtMessageListTest, ClearingALongListIsSafe) {
    KtMessageList list;
    // Long enough that freeing or copying the chain with one nested call per message could exhaust
    // the stack.
    for (int i = 0; i < 300000; ++i) list.addError("e");
    KtMessageList copy = list;
    list.clear();
    EXPECT_FALSE(list.hasMessages());
    EXPECT_TRUE(copy.hasMessages());
}

TEST(KtMessageListDeathTest, AbortOnErrorAbortsAtAnErrorPush) {
    // The statement runs in a child process, so the flag set inside does not stay on for later
    // tests. The empty pattern accepts whatever the child writes to standard error.
    EXPECT_DEATH(
        {
            ktAbortOnError = true;
            KtMessageList list;
            list.addError("fatal");
        },
        "");
}

TEST(KtMessageListTest, AbortOnErrorLetsWarningsThrough) {
    ktAbortOnError = true;
    KtMessageList list;
    list.addWarning("only a warning");
    // Reset before the check, because the flag outlives this test and would abort a later one at
    // its first error push.
    ktAbortOnError = false;
    EXPECT_TRUE(list.isWarning());
}

TEST(KtMessageListTest, AppendMessagesPushesCopiesAboveInTheirOrderWithTheirKinds) {
    KtMessageList to;
    to.addWarning("held");
    KtMessageList from;
    from.addWarning("first");
    from.addError("second");
    from.addWarning("third");
    // The messages must go over from the oldest to the newest, since each push becomes the head:
    // "first", "second", "third" on top of "held" read back as third, second, first, held. The
    // source keeps its own messages.
    ktAppendMessages(to, from);
    EXPECT_EQ(texts(to), (std::vector<std::string>{"third", "second", "first", "held"}));
    EXPECT_TRUE(to.head()->isWarning());
    EXPECT_TRUE(to.head()->next()->isError());
    EXPECT_TRUE(to.head()->next()->next()->isWarning());
    EXPECT_EQ(texts(from), (std::vector<std::string>{"third", "second", "first"}));
    ktAppendMessages(to, KtMessageList());
    EXPECT_EQ(texts(to).size(), 4u);
}

}  // namespace
