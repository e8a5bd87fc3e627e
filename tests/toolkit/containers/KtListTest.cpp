/*
 * Exercises a linked list that keeps each element in a cell of its own, and the cursors and ranges
 * that walk it while it changes. The tests build small lists, change them and compare the live
 * elements with the expected ones, mostly after a helper has gathered them into a vector. Two
 * element types make lifetimes visible by counting or recording in static storage, so a test that
 * uses them resets that storage first. Removal through a cursor or a node hands the cell back as
 * an untyped pointer, which the caller casts to the element type and deletes.
 */
#include "toolkit/containers/KtList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tracked.h"
#include "toolkit/strings/KtStr.h"

namespace {

std::vector<int> values(const KtList<int>& list) {
    std::vector<int> out;
    for (int value : KtListRange(list)) out.push_back(value);
    return out;
}

// Records the order in which objects are deleted.
struct Noted {
    static std::vector<int>& deletions() {
        static std::vector<int> order;
        return order;
    }
    int id;
    explicit Noted(int noteId) : id(noteId) {}
    // The 100 marks a copy: copying the object with id 1 gives id 101, which also shows up in the
    // deletion record.
    Noted(const Noted& other) : id(other.id + 100) {}
    ~Noted() { deletions().push_back(id); }
};

}  // namespace

TEST(KtList, AppendKeepsCopiesInOwnCells) {
    KtList<int> list;
    int value = 1;
    list.append(value).append(2).append(3);
    value = 9;
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.count, 3);

    KtList<int> copy(list);
    copy.append(4);
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(copy), (std::vector<int>{1, 2, 3, 4}));
    list = copy;
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_NE(list.head->data, copy.head->data) << "each list owns its cells";
}

TEST(KtList, RemovingElementsDestroysTheirCells) {
    Tracked::reset();
    {
        KtList<Tracked> list;
        // Each temporary dies at the end of its statement, so what stays alive afterwards is the
        // three copies in the cells.
        for (int i = 0; i < 3; ++i) list.append(Tracked(i));
        EXPECT_EQ(Tracked::counts().alive(), 3);
        list.removeLast();
        EXPECT_EQ(Tracked::counts().alive(), 2);
        EXPECT_EQ(list.count, 2);
        list.removeAll();
        EXPECT_EQ(Tracked::counts().alive(), 0);
        EXPECT_EQ(list.head, nullptr);
        list.removeAll();  // on an empty list: nothing
        list.removeLast();
        list.append(Tracked(7));
    }
    EXPECT_EQ(Tracked::counts().alive(), 0) << "the destructor removes the rest";
}

TEST(KtList, RemoveAllUnderACursorLeavesTheHeldNodeMarked) {
    KtList<int> list;
    list.append(1).append(2);
    // The cursor stands on the first node, so removeAll cannot free that node: it stays as the
    // head, marked deleted, although the count is already 0. Moving the cursor on leads from the
    // marked node to the 3 appended after it.
    KtDLListReadCursor reader(list);
    list.removeAll();
    EXPECT_EQ(list.count, 0);
    ASSERT_NE(list.head, nullptr);
    EXPECT_TRUE(list.head->deleted);
    list.append(3);
    reader.next();
    EXPECT_EQ(*static_cast<int*>(reader.data()), 3);
}

TEST(KtList, DeleteAllDeletesFromTheLastToTheFirstSkippingNull) {
    Noted::deletions().clear();
    KtList<Noted*> list;
    list.append(new Noted(1)).append(nullptr).append(new Noted(2)).append(new Noted(3));
    list.deleteAll();
    EXPECT_EQ(Noted::deletions(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(KtList, AppendCopiesCopiesEachObjectAndKeepsNull) {
    Noted::deletions().clear();
    KtList<Noted*> source;
    // Lives on the stack, so deleteAll must not be called on source; the objects in copies are on
    // the heap and are freed through that list.
    Noted first(1);
    source.append(&first).append(nullptr);
    KtList<Noted*> copies;
    copies.appendCopies(source);
    ASSERT_EQ(copies.count, 2);
    // The cell itself holds a pointer and operator[] gives the address of the cell, hence the
    // double pointer.
    Noted* copied = *static_cast<Noted**>(copies[0]);
    EXPECT_NE(copied, &first);
    EXPECT_EQ(copied->id, 101) << "made by the copy constructor";
    EXPECT_EQ(*static_cast<Noted**>(copies[1]), nullptr);
    copies.deleteAll();
    EXPECT_EQ(Noted::deletions(), (std::vector<int>{101}));
}

TEST(KtList, AppendAllSkipsRemovedElements) {
    KtList<int> source;
    source.append(1).append(2).append(3);
    KtDLListCursor cursor(source);
    cursor.next();
    delete static_cast<int*>(cursor.remove());
    KtList<int> target;
    target.append(0);
    target.appendAll(source);
    EXPECT_EQ(values(target), (std::vector<int>{0, 1, 3}));
}

TEST(KtList, IndexOfFindsTheFirstEqualString) {
    KtList<KtStr> names;
    names.append("arm").append("leg").append("arm");
    EXPECT_EQ(names.indexOf("arm"), 0);
    EXPECT_EQ(names.indexOf("leg"), 1);
    EXPECT_EQ(names.indexOf("head"), -1);
    EXPECT_EQ(names.indexOf(KtStr()), -1) << "the null string equals no name";
    KtDLListCursor cursor(names);
    // Takes out the first "arm": "leg" moves from index 1 to 0 and the second "arm" from 2 to 1.
    delete static_cast<KtStr*>(cursor.remove());
    EXPECT_EQ(names.indexOf("leg"), 0) << "indexes count live elements only";
    EXPECT_EQ(names.indexOf("arm"), 1);
}

TEST(KtList, EqualityComparesCountsAndElementsInOrder) {
    struct Case {
        std::vector<int> a, b;
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{1, 2}, {1, 2}, true},
        {{1, 2}, {2, 1}, false},
        {{1, 2}, {1, 2, 3}, false},
        {{1}, {}, false},
    };
    for (const Case& c : cases) {
        KtList<int> a, b;
        for (int v : c.a) a.append(v);
        for (int v : c.b) b.append(v);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(b == a, c.equal);
    }
}

TEST(KtListRange, WalksLiveElementsAndSkipsOnesRemovedOnTheWay) {
    KtList<int> list;
    list.append(1).append(2).append(3).append(4);
    std::vector<int> seen;
    for (int& value : KtListRange(list)) {
        seen.push_back(value);
        // With 2 current, index 2 is the element 3, which the walk has not reached yet.
        if (value == 2) delete static_cast<int*>(list.removeNode(list.nodeAt(2)));  // 3, ahead
        // The loop variable refers to the cell, so this changes the list itself: 1, 2, 4 become
        // 10, 20, 40, which add up to the 70 below.
        value *= 10;
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(values(list), (std::vector<int>{10, 20, 40}));

    // The walk of the spelled-out form: data of the current cursor until it
    // equals the end cursor.
    const KtList<int>& constant = list;
    int sum = 0;
    for (KtListRange range(constant); range.cursor != range.endCursor; range.cursor.next())
        sum += *static_cast<const int*>(range.cursor.data());
    EXPECT_EQ(sum, 70);

    KtList<int> empty;
    for ([[maybe_unused]] int value : KtListRange(empty)) ADD_FAILURE() << "an empty list has no element";
}

TEST(KtListRange, RemovingTheCurrentElementFreesItsNodeWhenTheWalkMovesOn) {
    KtList<int> list;
    list.append(1).append(2).append(3);
    std::vector<int> seen;
    for (KtListRange range(list); !range.atEnd(); range.next()) {
        int value = range.element();
        seen.push_back(value);
        // The value was copied out above because the cell is deleted here. The node has to last
        // until next() has moved off it; after that 1 links directly to 3.
        if (value == 2) delete static_cast<int*>(list.removeNode(range.cursor.node));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.head->next, list.tail) << "the removed middle node is gone";
}
