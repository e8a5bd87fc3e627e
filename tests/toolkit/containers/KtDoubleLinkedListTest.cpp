/*
 * Exercises a doubly linked list of untyped pointers and its two kinds of cursor, one that can
 * change the list and one that reads it. A removed node that a cursor still holds is marked
 * deleted but stays linked, and much of the testing is about when such a node finally goes.
 * Typically a test fills a list with pointers to letters, acts on it through the list or a cursor,
 * and compares the text that chain makes of the raw nodes. The last test expects the process to
 * abort.
 */
#include "toolkit/containers/KtDoubleLinkedList.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Element data for the tests: pointers to single letters.
char letters[] = "abcdefghijklmnopqrstuvwxyz";
// Accepts 'a' to 'z' and no other character, which would index outside the array. Equal letters
// give equal addresses, so tests can compare stored pointers directly.
void* letter(char c) { return &letters[c - 'a']; }
char nameOf(void* data) { return *static_cast<char*>(data); }

// The chain from head to tail, removed nodes in parentheses ("a (b) c").
// Also checks that the back links, the tail and the live count agree.
std::string chain(const KtDoubleLinkedList& list) {
    std::string text;
    int live = 0;
    const KtDLListNode* previous = nullptr;
    // Follows the raw next pointers instead of a cursor, because cursors skip removed nodes and
    // their moves can free them, which would change what is being inspected.
    for (const KtDLListNode* node = list.head; node; node = node->next) {
        EXPECT_EQ(node->prev, previous) << "broken back link";
        if (!text.empty()) text += ' ';
        if (node->deleted) {
            text += '(';
            text += nameOf(node->data);
            text += ')';
        } else {
            text += nameOf(node->data);
            ++live;
        }
        previous = node;
    }
    EXPECT_EQ(list.tail, previous) << "tail is not the last node";
    // A removed node that is still linked does not count: for "(a) b" the count must be 1.
    EXPECT_EQ(list.count, live) << "count is not the number of live nodes";
    return text;
}

void fill(KtDoubleLinkedList& list, const char* names) {
    for (const char* c = names; *c; ++c) list.append(letter(*c));
}

// The letters a read cursor sees from the first live element to the end.
std::string walk(const KtDoubleLinkedList& list) {
    std::string text;
    for (KtDLListReadCursor cursor(list); !cursor.atEnd; cursor.next()) text += nameOf(cursor.data());
    return text;
}

}  // namespace

TEST(KtDoubleLinkedList, AppendAndPrependLinkBothWays) {
    KtDoubleLinkedList list;
    EXPECT_EQ(list.head, nullptr);
    list.prepend(letter('b'));
    list.append(letter('c'));
    KtDLListNode* first = list.prepend(letter('a'));
    EXPECT_EQ(chain(list), "a b c");
    EXPECT_EQ(list.head, first);
    EXPECT_EQ(list[0], letter('a'));
    EXPECT_EQ(list[2], letter('c'));
    EXPECT_EQ(list.nodeAt(1)->data, letter('b'));
    EXPECT_EQ(list.nodeAt(3), nullptr);
    EXPECT_EQ(list.lastNode(), list.tail);
}

TEST(KtDoubleLinkedList, IndexWithoutElementPrintsNoticeAndGivesNull) {
    KtDoubleLinkedList list;
    // The capture spans both failed reads, so the notices are compared as one text, in order.
    // Index 0 fails on the empty list, index 2 on a list of two.
    testing::internal::CaptureStdout();
    void* onEmpty = list[0];
    fill(list, "ab");
    void* beyond = list[2];
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(onEmpty, nullptr);
    EXPECT_EQ(beyond, nullptr);
    EXPECT_EQ(printed,
              "KtDoubleLinkedList::operator [] (int) : element 0 not found!\n"
              "KtDoubleLinkedList::operator [] (int) : element 2 not found!\n");
}

TEST(KtDoubleLinkedList, RemoveNodeFreesAnUnheldNodeAtOnce) {
    struct Case {
        int index;
        const char* left;
    };
    // Index 0 takes the head, 1 a node with neighbours on both sides and 2 the tail, since each
    // needs different links mended. No cursor holds the node, so it must not linger in
    // parentheses.
    for (Case c : {Case{0, "b c"}, Case{1, "a c"}, Case{2, "a b"}}) {
        KtDoubleLinkedList list;
        fill(list, "abc");
        EXPECT_EQ(list.removeNode(list.nodeAt(c.index)), letter("abc"[c.index]));
        EXPECT_EQ(chain(list), c.left) << "removing " << c.index;
    }
    KtDoubleLinkedList single;
    fill(single, "a");
    single.removeNode(single.head);
    EXPECT_EQ(single.head, nullptr);
    EXPECT_EQ(single.tail, nullptr);
}

TEST(KtDoubleLinkedList, RemovalUnderACursorWaitsUntilTheCursorLeaves) {
    // Each case removes the element a modifying cursor stands on, then moves
    // the cursor away; the node must go and head or tail be mended.
    struct Case {
        int index;
        std::function<void(KtDLListCursor&)> move;
        const char* after;
    };
    // Each way of leaving must release the node. The tail is left in both directions: next goes
    // past the end, while previous lands on b.
    const Case cases[] = {
        {0, [](KtDLListCursor& c) { c.next(); }, "b c"},
        {1, [](KtDLListCursor& c) { c.next(); }, "a c"},
        {2, [](KtDLListCursor& c) { c.next(); }, "a b"},
        {2, [](KtDLListCursor& c) { c.previous(); }, "a b"},
        {0, [](KtDLListCursor& c) { c.last(); }, "b c"},
    };
    for (const Case& c : cases) {
        KtDoubleLinkedList list;
        fill(list, "abc");
        KtDLListCursor cursor(list);
        cursor.moveTo(c.index);
        list.removeNode(cursor.node);
        std::string removed = std::string(1, "abc"[c.index]);
        EXPECT_TRUE(cursor.node->deleted);
        EXPECT_EQ(list.count, 2);
        // Erasing the space turns "b c" into "bc", the form walk returns. walk sends a second
        // cursor through the list, which must not free the node the first one still stands on.
        EXPECT_EQ(walk(list), std::string(c.after).erase(1, 1)) << "walks skip the removed element";
        c.move(cursor);
        EXPECT_EQ(chain(list), c.after) << "removed " << removed;
    }
}

// A read cursor that leaves a removed node frees it when it lies between two others. At either end
// the node stays linked, since taking it out would mean changing the list's head or tail.
TEST(KtDoubleLinkedList, ReadCursorLeavesRemovedEndsInPlace) {
    KtDoubleLinkedList list;
    fill(list, "abcd");
    KtDLListReadCursor reader(list);
    list.removeNode(reader.node);  // a, the head
    reader.next();
    EXPECT_EQ(chain(list), "(a) b c d");
    // Indexes count live elements: with (a) skipped, b is 0 and c is 1.
    reader.moveTo(1);  // c, in the middle: freed when left
    list.removeNode(reader.node);
    reader.last();
    EXPECT_EQ(chain(list), "(a) b d");
    list.removeNode(reader.node);  // d, the tail
    reader.previous();
    EXPECT_EQ(chain(list), "(a) b (d)");

    EXPECT_EQ(list.lastNode()->data, letter('b'));
    EXPECT_EQ(list[0], letter('b'));
    reader.first();
    EXPECT_EQ(reader.data(), letter('b'));
    reader.last();
    EXPECT_EQ(reader.data(), letter('b'));
    EXPECT_EQ(walk(list), "b");
    // The list's destructor frees the nodes left behind.
}

TEST(KtDoubleLinkedList, ModifyingCursorFreesRemovedNodesItPasses) {
    KtDoubleLinkedList list;
    fill(list, "abc");
    {
        // The reader has its own block so that its hold on (c) ends before the modifying cursor
        // starts. That leaves a removed node at each end which no cursor holds.
        KtDLListReadCursor reader(list);
        list.removeNode(reader.node);
        reader.last();
        list.removeNode(reader.node);
    }
    ASSERT_EQ(chain(list), "(a) b (c)");
    KtDLListCursor cursor(list);
    EXPECT_EQ(cursor.data(), letter('b'));
    cursor.previous();  // nothing live before b: before the start
    // Both positions outside the list have a null node, and atEnd tells them apart: false is
    // before the start, true is past the end.
    EXPECT_FALSE(cursor.atEnd);
    EXPECT_EQ(cursor.node, nullptr);
    cursor.next();  // from the head, over (a)
    EXPECT_EQ(chain(list), "b (c)");
    cursor.next();  // over (c) to the end
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_EQ(chain(list), "b");
}

TEST(KtDoubleLinkedList, CopiedCursorHoldsTheNodeOnceMore) {
    KtDoubleLinkedList list;
    fill(list, "ab");
    KtDLListCursor first(list);
    KtDLListCursor second(first);
    EXPECT_EQ(first.node->refCount, 2);
    EXPECT_TRUE(first == second);
    // Two cursors hold this node. When the first leaves, one hold remains and the node stays
    // linked as (a); when the second leaves, none remains and the node is freed.
    list.removeNode(first.node);
    first.next();
    EXPECT_EQ(chain(list), "(a) b") << "still held by the copy";
    second.next();
    EXPECT_EQ(chain(list), "b");
}

TEST(KtDoubleLinkedList, AppendingAfterEveryNodeIsRemovedKeepsTheHeldNode) {
    for (bool prepend : {false, true}) {
        KtDoubleLinkedList list;
        fill(list, "a");
        KtDLListCursor cursor(list);
        // The cursor stays on the node it removed, so the list has no live element but is still
        // linked to (a). A new element must be joined to that node, not replace it.
        cursor.remove();
        ASSERT_EQ(list.count, 0);
        if (prepend) {
            list.prepend(letter('x'));
            EXPECT_EQ(chain(list), "x (a)");
        } else {
            list.append(letter('x'));
            EXPECT_EQ(chain(list), "(a) x");
        }
        // After append, x lies behind (a) and next reaches it; after prepend, x lies in front and
        // next runs past the end. Either way, leaving frees (a).
        cursor.next();
        if (prepend) {
            EXPECT_TRUE(cursor.atEnd);
        } else {
            ASSERT_FALSE(cursor.atEnd) << "the cursor must reach the new element";
            EXPECT_EQ(cursor.data(), letter('x'));
        }
        EXPECT_EQ(chain(list), "x");
    }
    // A removed lone node that a read cursor left behind is head and tail.
    KtDoubleLinkedList list;
    fill(list, "a");
    { KtDLListReadCursor reader(list); list.removeNode(reader.node); }
    ASSERT_EQ(chain(list), "(a)");
    list.append(letter('b'));
    EXPECT_EQ(chain(list), "(a) b");
    EXPECT_EQ(walk(list), "b");
}

TEST(KtDoubleLinkedList, CursorMovesAndIndexes) {
    KtDoubleLinkedList list;
    fill(list, "abc");
    KtDLListCursor cursor(list);
    EXPECT_EQ(cursor.index(), 0);
    cursor.next();
    EXPECT_EQ(nameOf(cursor.data()), 'b');
    EXPECT_EQ(cursor.index(), 1);
    EXPECT_EQ(nameOf(cursor.previousNode()->data), 'a');
    cursor.last();
    EXPECT_EQ(cursor.index(), 2);
    cursor.moveTo(3);
    EXPECT_TRUE(cursor.atEnd);
    EXPECT_EQ(cursor.node, nullptr);
    EXPECT_EQ(cursor.index(), 3);
    cursor.next();
    EXPECT_TRUE(cursor.atEnd) << "past the end stays past the end";
    cursor.previous();
    EXPECT_EQ(nameOf(cursor.data()), 'c');
    cursor.moveTo(0);
    cursor.previous();
    EXPECT_EQ(cursor.index(), -1) << "before the start";
    cursor.next();
    EXPECT_EQ(nameOf(cursor.data()), 'a');

    KtDoubleLinkedList empty;
    KtDLListReadCursor onEmpty(empty);
    EXPECT_TRUE(onEmpty.atEnd);
    onEmpty.first();
    EXPECT_TRUE(onEmpty.atEnd);
    onEmpty.last();
    EXPECT_TRUE(onEmpty.atEnd);
    KtDLListReadCursor otherEnd(list);
    // Equality past the end ignores which list a cursor belongs to: one of these has passed three
    // elements, the other none.
    otherEnd.moveTo(3);
    EXPECT_FALSE(onEmpty == KtDLListReadCursor(list));
    EXPECT_TRUE(otherEnd == onEmpty) << "every cursor past the end is equal";
}

TEST(KtDoubleLinkedList, CursorInsertsAtEveryPosition) {
    struct Case {
        const char* position;
        std::function<void(KtDLListCursor&)> place;
        const char* before;
        const char* after;
    };
    // The fields before and after hold the chains expected from insertBefore and insertAfter. Past
    // the end they differ: insertBefore adds at the tail, but insertAfter adds at the head, as if
    // the list were a ring. Before the start, both add at the head.
    const Case cases[] = {
        {"past the end", [](KtDLListCursor& c) { c.moveTo(3); }, "a b c x", "x a b c"},
        {"on the head", [](KtDLListCursor& c) { c.first(); }, "x a b c", "a x b c"},
        {"in the middle", [](KtDLListCursor& c) { c.moveTo(1); }, "a x b c", "a b x c"},
        {"on the tail", [](KtDLListCursor& c) { c.last(); }, "a b x c", "a b c x"},
        {"before the start", [](KtDLListCursor& c) { c.first(); c.previous(); }, "x a b c", "x a b c"},
    };
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            KtDoubleLinkedList list;
            fill(list, "abc");
            KtDLListCursor cursor(list);
            c.place(cursor);
            // Outside the list this is null, so atEnd is kept as well; the node alone could not
            // show a jump from one outside position to the other.
            KtDLListNode* standing = cursor.node;
            bool atEnd = cursor.atEnd;
            if (before) {
                cursor.insertBefore(letter('x'));
            } else {
                cursor.insertAfter(letter('x'));
            }
            EXPECT_EQ(chain(list), before ? c.before : c.after)
                << (before ? "insertBefore " : "insertAfter ") << c.position;
            EXPECT_EQ(cursor.node, standing) << "the cursor does not move";
            EXPECT_EQ(cursor.atEnd, atEnd);
        }
    }
}

TEST(KtDoubleLinkedList, RemoveAtAndSetData) {
    KtDoubleLinkedList list;
    fill(list, "abc");
    EXPECT_EQ(list.removeAt(1), letter('b'));
    EXPECT_EQ(chain(list), "a c");
    KtDLListCursor cursor(list);
    cursor.setData(letter('z'));
    EXPECT_EQ(chain(list), "z c");

    KtDoubleLinkedList single;
    fill(single, "a");
    EXPECT_EQ(single.removeAt(0), letter('a'));
    EXPECT_EQ(single.head, nullptr) << "the temporary cursor frees the node";
    EXPECT_EQ(single.tail, nullptr);
    EXPECT_EQ(single.count, 0);
}

TEST(KtDoubleLinkedList, SwapDataExchangesTwoElements) {
    KtDoubleLinkedList list;
    fill(list, "abc");
    KtDLListCursor first(list);
    KtDLListCursor last(list);
    last.last();
    Kt_DLListCursor::swapData(first, last);
    EXPECT_EQ(chain(list), "c b a");
    KtDLListReadCursor same(list);
    Kt_DLListCursor::swapData(first, same);
    EXPECT_EQ(chain(list), "c b a");
}

TEST(KtDoubleLinkedList, AppendAllTakesTheLiveDataPointers) {
    KtDoubleLinkedList source;
    fill(source, "abc");
    KtDLListCursor cursor(source);
    cursor.next();
    // The cursor stays on b and so keeps it linked in the source, which means appendAll has to
    // skip a removed node on its way.
    cursor.remove();
    KtDoubleLinkedList target;
    fill(target, "z");
    target.appendAll(source);
    EXPECT_EQ(chain(target), "z a c");
}

TEST(KtDoubleLinkedList, PrintListWritesOneLinePerElement) {
    KtDoubleLinkedList list;
    std::ostringstream empty;
    ktPrintList(empty, list);
    EXPECT_EQ(empty.str(), "[\nEmpty\n]");

    fill(list, "ab");
    std::ostringstream expected;
    // Addresses can differ between runs, so the expected text is made by streaming the same void
    // pointers, not written out.
    expected << "[\n   " << letter('a') << "\n   " << letter('b') << "\n]";
    std::ostringstream printed;
    ktPrintList(printed, list);
    EXPECT_EQ(printed.str(), expected.str());
}

TEST(KtDoubleLinkedListDeathTest, ReadingARemovedElementAborts) {
    // The death test matches this as a regular expression, hence the escaped parentheses and full
    // stop.
    const char* notice = "Kt_DLListCursor::data\\(\\): retrieving data from deleted node\\.\n";
    KtDoubleLinkedList list;
    fill(list, "ab");
    // The notice goes to standard output; the death test reads standard error.
    auto toStderr = [] {
        // Flushing comes first, or text already buffered would come out on standard error after
        // the switch.
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    };
    // The statement runs in a child process, so the list here still has both elements for the
    // second case. The first remove marks the node under the cursor; the second asks for its data
    // and aborts.
    EXPECT_EXIT(
        {
            toStderr();
            KtDLListCursor cursor(list);
            cursor.remove();
            cursor.remove();
        },
        testing::KilledBySignal(SIGABRT), notice);
    EXPECT_EXIT(
        {
            toStderr();
            KtDLListCursor cursor(list);
            list.removeNode(cursor.node);
            (void)cursor.data();
        },
        testing::KilledBySignal(SIGABRT), notice);
}
