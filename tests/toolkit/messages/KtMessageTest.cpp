/*
 * Tests one node of a message chain, which carries a kind, a text and a link to the next older
 * node. A node owns the older ones: copying or assigning it copies them as well, and deleting it
 * frees them, so the tests delete just the newest node and create the linked ones with new. Chains
 * are compared from newest to oldest as pairs of kind and text.
 */
#include "toolkit/messages/KtMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry {
    bool isWarning;
    std::string text;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> entries(const KtMessage* newest) {
    std::vector<Entry> result;
    for (const KtMessage* m = newest; m; m = m->next()) result.push_back({m->isWarning(), m->text().c_str()});
    return result;
}

// A chain of three: newest "c" (warning), "b" (error), oldest "a" (warning).
KtMessage* threeMessages() {
    return new KtMessage(true, "c", new KtMessage(false, "b", new KtMessage(true, "a", nullptr)));
}

TEST(KtMessageTest, DefaultNodeIsAnErrorWithNullTextAndNoNext) {
    KtMessage message;
    EXPECT_TRUE(message.isError());
    EXPECT_FALSE(message.isWarning());
    EXPECT_TRUE(message.text().isNull());
    EXPECT_FALSE(message.hasNext());
    EXPECT_EQ(message.next(), nullptr);
}

TEST(KtMessageTest, KindCanBeChanged) {
    KtMessage message(false, "x", nullptr);
    message.setWarning();
    EXPECT_TRUE(message.isWarning());
    message.setError();
    EXPECT_TRUE(message.isError());
}

TEST(KtMessageTest, TextIsSharedWithTheGivenString) {
    const KtStr text("shared");
    KtMessage message(false, text, nullptr);
    // Equal representation pointers show that the characters were not duplicated.
    EXPECT_EQ(message.text().rep(), text.rep());
}

TEST(KtMessageTest, CopyIsADeepIndependentChain) {
    KtMessage* original = threeMessages();
    KtMessage* copy = new KtMessage(*original);
    const std::vector<Entry> expected = {{true, "c"}, {false, "b"}, {true, "a"}};
    EXPECT_EQ(entries(copy), expected);
    EXPECT_NE(copy->next(), original->next());
    copy->next()->appendLine("changed");
    copy->next()->setWarning();
    // Deleting the changed copy before the comparison shows that neither the edits nor the
    // deletion reach the original chain.
    delete copy;
    EXPECT_EQ(entries(original), expected);
    delete original;
}

TEST(KtMessageTest, AssignmentReplacesTheOlderChain) {
    KtMessage* source = threeMessages();
    KtMessage target(false, "old", new KtMessage(false, "older", nullptr));
    target = *source;
    EXPECT_EQ(entries(&target), entries(source));
    // With the source gone, the second comparison can hold only if the target has nodes of its
    // own.
    delete source;
    EXPECT_EQ(entries(&target), (std::vector<Entry>{{true, "c"}, {false, "b"}, {true, "a"}}));
}

TEST(KtMessageTest, AssignmentFromItsOwnOlderMessageKeepsThatChain) {
    // The source of the first assignment is part of the chain that the assignment replaces, so its
    // content must be taken over before the old nodes are freed. From c, b, a the result is b, a;
    // assigning the node to itself then leaves those two as they are.
    KtMessage* chain = threeMessages();
    *chain = *chain->next();
    EXPECT_EQ(entries(chain), (std::vector<Entry>{{false, "b"}, {true, "a"}}));
    *chain = *chain;
    EXPECT_EQ(entries(chain), (std::vector<Entry>{{false, "b"}, {true, "a"}}));
    delete chain;
}

TEST(KtMessageTest, AppendAndPrependLine) {
    KtMessage message(false, "a", nullptr);
    message.appendLine("x");
    EXPECT_STREQ(message.text().c_str(), "a\nx");
    message.prependLine("first");
    EXPECT_STREQ(message.text().c_str(), "first\na\nx");
}

TEST(KtMessageTest, DeleteOlderLeavesOnlyThisNode) {
    KtMessage* chain = threeMessages();
    chain->deleteOlder();
    EXPECT_FALSE(chain->hasNext());
    EXPECT_STREQ(chain->text().c_str(), "c");
    delete chain;
}

TEST(KtMessageTest, VeryLongChainsCopyAndDeleteWithoutDeepRecursion) {
    constexpr int kLength = 300000;
    KtMessage* chain = nullptr;
    const KtStr text("m");
    // Each new node becomes the head and points to the former one; the kinds alternate. A copy or
    // deletion that nested one call per node would go 300000 calls deep.
    for (int i = 0; i < kLength; ++i) chain = new KtMessage(i % 2 == 0, text, chain);
    KtMessage* copy = new KtMessage(*chain);
    int count = 0;
    for (const KtMessage* m = copy; m; m = m->next()) ++count;
    EXPECT_EQ(count, kLength);
    delete copy;
    delete chain;
}

}  // namespace
