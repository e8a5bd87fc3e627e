/*
 * Checks KtArray and the growable KtDArray, from construction, resizing and inserting to deletion
 * by name, sorting and an exhausted heap. Tracked counts copies, assignments and destructions, and
 * Record logs the ids of deleted objects; both keep shared state, so a test that reads it resets
 * it first. The sorting tests run one input through quickSort and through referenceSort, a plain
 * quicksort written here, and compare the results position by position, which also pins where
 * equal elements end up. Random inputs come from generators with fixed seeds, so a failure can be
 * repeated. The death tests prepare the environment before they start their child process.
 */
#include "toolkit/containers/KtArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "Tracked.h"
#include "support/FailingHeap.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

namespace {

// Copies the elements into a vector, which EXPECT_EQ can compare and print in full. The tests pass
// KtDArray<int> here as well.
std::vector<int> values(const KtArray<int>& array) {
    return std::vector<int>(array.begin(), array.end());
}

KtDArray<int> arrayOf(std::initializer_list<int> list) {
    KtDArray<int> array;
    for (int v : list) array.append(v);
    return array;
}

// The separator depends on the text so far, not on the position, so an empty string at the front
// is followed by no space.
std::string joined(const KtArray<KtStr>& array) {
    std::string text;
    for (const KtStr& s : array) {
        if (!text.empty()) text += ' ';
        text += s.c_str();
    }
    return text;
}

// A named record as the text model keeps them; remembers its deletion.
struct Record {
    // One list serves all records in the process. Some tests leave ids behind in it, so a test
    // that checks the list has to clear it first.
    static std::vector<int>& deleted() {
        static std::vector<int> ids;
        return ids;
    }
    KtStr name;
    int id;
    Record(const char* recordName, int recordId) : name(recordName), id(recordId) {}
    // The added 100 marks a copy: a copy of record 0 has id 100, which tells it from the original
    // both in the array and in the deletion list.
    Record(const Record& other) : name(other.name), id(other.id + 100) {}
    ~Record() { deleted().push_back(id); }
    [[nodiscard]] const KtStr& recordName() const { return name; }
};

// Ids follow the position in the list, starting at 0. A null pointer as name gives a record whose
// name is null. The records come from new, so the tests end with deleteAll to release them.
KtDArray<Record*> records(std::initializer_list<const char*> names) {
    KtDArray<Record*> array;
    int id = 0;
    for (const char* name : names) array.append(new Record(name, id++));
    return array;
}

// Dereferences each element without a check, so it must not be given an array that holds null
// pointers. The test with null elements builds its text itself.
std::string namesOf(const KtDArray<Record*>& array) {
    std::string text;
    for (const Record* record : array) text += record->name.c_str();
    return text;
}

}  // namespace

TEST(KtArray, SizedConstructorsMakeDefaultsOrCopies) {
    KtArray<int> numbers(3);
    EXPECT_EQ(values(numbers), (std::vector<int>{0, 0, 0}));
    KtArray<int*> pointers(2);
    EXPECT_EQ(pointers.data[0], nullptr);
    EXPECT_EQ(pointers.data[1], nullptr);
    KtArray<KtStr> strings(2);
    EXPECT_TRUE(strings.data[0].isNull());
    EXPECT_TRUE(strings.data[1].isNull());
    KtArray<int> sevens(3, 7);
    EXPECT_EQ(values(sevens), (std::vector<int>{7, 7, 7}));
    // A size of 0 must leave the data pointer null, not pointing to an empty block.
    KtArray<int> none(0);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.count, 0);
}

TEST(KtArray, CopiesAreElementByElement) {
    Tracked::reset();
    KtArray<Tracked> source(3, Tracked(5));
    // Building the source made copies of its own; clearing the counts here leaves exactly the
    // three made by the copy constructor below.
    Tracked::reset();
    KtArray<Tracked> copy(source);
    EXPECT_EQ(Tracked::counts().copies, 3);
    EXPECT_NE(copy.data, source.data);
    EXPECT_EQ(copy.data[2].value, 5);

    KtArray<Tracked> empty;
    KtArray<Tracked> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.data, nullptr);

    Tracked::reset();
    KtArray<Tracked> target(1);
    // The target has one element and the source three, so the old block cannot be reused: the
    // count of three copies shows that every element was built anew.
    target = source;
    EXPECT_EQ(target.count, 3);
    EXPECT_EQ(Tracked::counts().copies, 3);
    // Self-assignment has to leave the elements alone. An assignment that released its own block
    // before reading the source would lose them.
    target = target;
    EXPECT_EQ(target.count, 3);
}

TEST(KtArray, DestructionDestroysEveryElement) {
    Tracked::reset();
    {
        KtDArray<Tracked> array(4);
        // Shrinking from 4 to 2 destroys two elements at once; the other two go when the scope
        // ends, which brings the number alive to 0.
        array.resize(2);
        EXPECT_EQ(Tracked::counts().destructions, 2);
    }
    EXPECT_EQ(Tracked::counts().alive(), 0);
}

TEST(KtDArray, SizingKeepsTheLeadingElements) {
    KtDArray<int> array = arrayOf({1, 2, 3, 4});
    // The address is kept to show that sizing to the present count does not even move the elements
    // to another block.
    int* block = array.data;
    array.setSize(4);
    EXPECT_EQ(array.data, block) << "sizing to the count does nothing";
    EXPECT_EQ(values(array), (std::vector<int>{1, 2, 3, 4}));

    Tracked::reset();
    KtDArray<Tracked> tracked(4);
    // Distinct values 1 to 4 show that shrinking drops elements from the end: after the resize to
    // 2, the values 1 and 2 must be left.
    for (int i = 0; i < 4; ++i) tracked.data[i].value = i + 1;
    tracked.resize(2);
    EXPECT_EQ(Tracked::counts().destructions, 2);
    EXPECT_EQ(tracked.data[0].value, 1);
    EXPECT_EQ(tracked.data[1].value, 2);
    tracked.resize(3);
    EXPECT_EQ(tracked.data[2].value, 0) << "new elements are default values";
    // Growing from 3 to 5 fills only the new places 3 and 4 with 9; the element at 1 keeps its 2.
    tracked.resizeFill(5, Tracked(9));
    EXPECT_EQ(tracked.data[1].value, 2);
    EXPECT_EQ(tracked.data[3].value, 9);
    EXPECT_EQ(tracked.data[4].value, 9);
    // Size 0 destroys all five elements and gives up the block. The temporary Tracked(9) is gone
    // by now too, so nothing may be alive.
    tracked.setSize(0);
    EXPECT_EQ(tracked.data, nullptr);
    EXPECT_EQ(Tracked::counts().alive(), 0);

    KtDArray<int> empty;
    empty.setSize(0);
    EXPECT_EQ(empty.data, nullptr);
    KtDArray<KtStr> strings;
    strings.resize(2);
    EXPECT_TRUE(strings.data[1].isNull());
}

TEST(KtDArray, AppendAddsOneElementAtTheEnd) {
    KtDArray<int> array;
    // Starting from nothing, a thousand appends make the block grow repeatedly, and the loop after
    // it checks that no growth lost or moved a value.
    for (int i = 0; i < 1000; ++i) array.append(i * 3);
    ASSERT_EQ(array.count, 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(array.data[i], i * 3);
    // After the shrink, append must write at the new count, index 10, and not behind the former
    // 1000 elements. Index 9 still holds 9 * 3 = 27.
    array.resize(10);
    array.append(-1);
    EXPECT_EQ(array.count, 11);
    EXPECT_EQ(array.data[10], -1);
    EXPECT_EQ(array.data[9], 27);
}

TEST(KtDArray, InsertPlacesCopiesBeforeThePosition) {
    struct Case {
        std::vector<int> initial;
        int pos, n;
        std::vector<int> expected;
    };
    // The two middle cases differ in where old elements land. With five elements, a gap of 2 at 1
    // moves 2 and 3 to places 3 and 4, inside the old length, and 4 and 5 to the new places 5 and
    // 6. With three elements, a gap of 3 at 1 covers places 1 to 3, so 2 and 3 both land past the
    // old end, at 4 and 5.
    const Case cases[] = {
        {{1, 2, 3}, 3, 2, {1, 2, 3, 9, 9}},           // at the end: appends
        {{1, 2, 3}, 0, 1, {9, 1, 2, 3}},              // at the front
        {{1, 2, 3}, 1, 0, {1, 2, 3}},                 // no copies: unchanged
        {{1, 2, 3, 4, 5}, 1, 2, {1, 9, 9, 2, 3, 4, 5}},  // gap inside the old elements
        {{1, 2, 3}, 1, 3, {1, 9, 9, 9, 2, 3}},        // gap reaching past the old end
        {{}, 0, 2, {9, 9}},
    };
    for (const Case& c : cases) {
        KtDArray<int> array;
        for (int v : c.initial) array.append(v);
        array.insert(c.pos, c.n, 9);
        EXPECT_EQ(values(array), c.expected) << "insert at " << c.pos << " of " << c.n;
    }
    KtDArray<KtStr> strings;
    strings.append("a");
    strings.append("d");
    strings.insert(1, 2, "bc");
    EXPECT_EQ(joined(strings), "a bc bc d");
}

TEST(KtDArray, AppendInsertAndFillMayTakeTheArraysOwnElement) {
    KtDArray<KtStr> array;
    array.append("first");
    // The argument refers into the array's own block. When append has to move to a larger block,
    // that reference would dangle unless the value is secured first. At step i the array has i + 1
    // elements, so the index i / 2 is within range.
    for (int i = 0; i < 200; ++i) array.append(array.data[i / 2]);
    ASSERT_EQ(array.count, 201);
    for (int i = 0; i < 201; ++i) ASSERT_STREQ(array.data[i].c_str(), "first");

    struct Case {
        int pos, n, source;
        const char* expected;
    };
    // The third number is the index of the element to insert. In the first case it is "b" at 1,
    // which the gap of 2 shifts to 3, so a value read after the shift would be the wrong one. In
    // the last case the source lies before the gap and stays put, but its block may still be
    // replaced.
    const Case cases[] = {
        {0, 2, 1, "b b a b c"},
        {1, 1, 2, "a c b c"},
        {3, 2, 0, "a b c a a"},
        {1, 3, 0, "a a a a b c"},
    };
    for (const Case& c : cases) {
        KtDArray<KtStr> letters;
        for (const char* s : {"a", "b", "c"}) letters.append(s);
        letters.insert(c.pos, c.n, letters.data[c.source]);
        EXPECT_EQ(joined(letters), c.expected);
    }

    KtDArray<KtStr> filled;
    filled.append("x");
    // Growing from 1 to 300 elements replaces the block that the fill value lives in, the same
    // hazard as with append.
    filled.resizeFill(300, filled.data[0]);
    EXPECT_STREQ(filled.data[299].c_str(), "x");
}

TEST(KtDArray, AssignmentReusesEqualLengthsAndRebuildsLongerOnes) {
    KtDArray<Tracked> three(3, Tracked(1));
    KtDArray<Tracked> other(3, Tracked(2));
    KtDArray<Tracked> two(2, Tracked(3));
    KtDArray<Tracked> five(5, Tracked(4));

    Tracked::reset();
    three = other;
    EXPECT_EQ(Tracked::counts().assignments, 3) << "equal lengths assign in place";
    EXPECT_EQ(Tracked::counts().copies, 0);
    EXPECT_EQ(three.data[2].value, 2);

    Tracked::reset();
    // Going from three elements to two destroys the one left over and assigns the other two in
    // place, with no copy construction needed.
    three = two;
    EXPECT_EQ(Tracked::counts().destructions, 1);
    EXPECT_EQ(Tracked::counts().assignments, 2);
    EXPECT_EQ(three.count, 2);
    EXPECT_EQ(three.data[1].value, 3);

    Tracked::reset();
    // The array is down to two elements here, which explains the two destructions. The five of the
    // source are then copy constructed.
    three = five;
    EXPECT_EQ(Tracked::counts().destructions, 2);
    EXPECT_EQ(Tracked::counts().copies, 5) << "a longer source rebuilds every element";
    EXPECT_EQ(Tracked::counts().assignments, 0);
    EXPECT_EQ(three.count, 5);
    EXPECT_EQ(three.data[4].value, 4);

    three = three;
    EXPECT_EQ(three.count, 5);
    EXPECT_EQ(three.data[0].value, 4);

    // Assigning an empty array must release the old elements and leave a null data pointer, as a
    // freshly made empty array has.
    three = KtDArray<Tracked>();
    EXPECT_EQ(three.count, 0);
    EXPECT_EQ(three.data, nullptr);

    // The source is a plain KtArray here, so assignment has to work from that type as well as from
    // another KtDArray.
    KtArray<Tracked> base(2, Tracked(6));
    three = base;
    EXPECT_EQ(three.data[1].value, 6);
}

TEST(KtDArray, DeleteAllDeletesTheObjectsAndEmpties) {
    Record::deleted().clear();
    KtDArray<Record*> array = records({"a", "b"});
    // The null pointer between the two records must do no harm: deleteAll passes over it and logs
    // just the ids 0 and 1.
    array.insert(1, 1, nullptr);
    array.deleteAll();
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(Record::deleted(), (std::vector<int>{0, 1}));
}

TEST(KtDArray, DeleteNamedDeletesEveryMatchAndKeepsTheOrder) {
    Record::deleted().clear();
    KtDArray<Record*> array = records({"a", "b", "a", "c"});
    array.deleteNamed("a");
    EXPECT_EQ(namesOf(array), "bc");
    // The ids also give the order of deletion, front to back: both records named "a" go, first the
    // one at 0, then the one at 2.
    EXPECT_EQ(Record::deleted(), (std::vector<int>{0, 2}));
    array.deleteNamed("z");
    EXPECT_EQ(namesOf(array), "bc");
    EXPECT_EQ(Record::deleted().size(), 2u);
    array.deleteAll();
}

TEST(KtDArray, DeleteUnlistedKeepsOnlyListedNames) {
    Record::deleted().clear();
    KtDArray<Record*> array = records({"a", "b", "c", "b"});
    KtList<KtStr> keep;
    // "x" matches no record, which must not matter. "b" matches two, and both stay, while "a" (id
    // 0) and "c" (id 2) are deleted.
    keep.append("b").append("x");
    array.deleteUnlisted(keep);
    EXPECT_EQ(namesOf(array), "bb");
    EXPECT_EQ(Record::deleted(), (std::vector<int>{0, 2}));
    array.deleteAll();
}

// Null elements hold no record: they keep their places among the records
// that stay. A null name in the list keeps the records without a name.
TEST(KtDArray, DeletingByNameKeepsNullElementsInTheirPlaces) {
    struct Case {
        const char* what;
        std::function<void(KtDArray<Record*>&)> remove;
        const char* kept;  // the names left in order, '-' for a null element, '0' for a null name
        std::vector<int> deleted;
    };
    // Every case starts from a, null, b, no name, null, a, c. Deleting "a" removes ids 0 and 3.
    // Keeping "c" and "b" also removes the record without a name, id 2. Keeping the null name and
    // "a" removes b and c, ids 1 and 4, so the text left is "a-0-a".
    const Case cases[] = {
        {"deleteNamed", [](KtDArray<Record*>& array) { array.deleteNamed("a"); }, "-b0-c", {0, 3}},
        {"deleteUnlisted",
         [](KtDArray<Record*>& array) {
             KtList<KtStr> keep;
             keep.append("c").append("b");
             array.deleteUnlisted(keep);
         },
         "-b-c", {0, 2, 3}},
        {"deleteUnlisted with the null name",
         [](KtDArray<Record*>& array) {
             KtList<KtStr> keep;
             keep.append(KtStr()).append("a");
             array.deleteUnlisted(keep);
         },
         "a-0-a", {1, 4}},
    };
    for (const Case& c : cases) {
        Record::deleted().clear();
        // a, null, b, a record without a name, null, a, c (ids 0 to 4 in order)
        KtDArray<Record*> array = records({"a", "b", nullptr, "a", "c"});
        // The order of the two inserts matters: position 4 counts the null already put at 1, so
        // the second one lands between the unnamed record and the second "a".
        array.insert(1, 1, nullptr);
        array.insert(4, 1, nullptr);
        c.remove(array);
        std::string kept;
        // The element is tested for null before its name is read, and the name for null before its
        // text is used.
        for (const Record* record : array) kept += !record ? "-" : record->name.isNull() ? "0" : record->name.c_str();
        EXPECT_EQ(kept, c.kept) << c.what;
        EXPECT_EQ(Record::deleted(), c.deleted) << c.what;
        array.deleteAll();
    }
}

// The name to delete may be a record's own, which the first match frees.
TEST(KtDArray, DeleteNamedTakesTheNameOfARecordItDeletes) {
    Record::deleted().clear();
    KtDArray<Record*> array = records({"arm", "leg", "arm"});
    array.data[0]->name = KtStr("a") + "rm";  // a text that no literal shares
    // The argument is a reference to the name inside record 0. That record is deleted first, yet
    // "arm" must still be found at index 2, so the comparison may not depend on the reference
    // after the first match.
    array.deleteNamed(array.data[0]->recordName());
    EXPECT_EQ(namesOf(array), "leg");
    EXPECT_EQ(Record::deleted(), (std::vector<int>{0, 2}));
    array.deleteAll();
}

TEST(KtDArray, AssignCopiesMakesANewCopyOfEachObject) {
    KtDArray<Record*> source = records({"a"});
    source.append(nullptr);
    KtDArray<Record*> copies;
    // Both arrays own their objects separately afterwards, so each needs its own deleteAll. A null
    // element is carried over as null.
    copies.assignCopies(source);
    ASSERT_EQ(copies.count, 2);
    EXPECT_NE(copies.data[0], source.data[0]);
    EXPECT_EQ(copies.data[0]->id, 100) << "made by the copy constructor";
    EXPECT_EQ(copies.data[1], nullptr);
    copies.deleteAll();
    source.deleteAll();
}

TEST(KtDArray, ElementsSurviveMovingWithTheBlock) {
    KtStr shared("shared text");
    KtDArray<KtStr> strings;
    KtDArray<KtList<int>> lists;
    KtDArray<KtDArray<int>> nested;
    // Three kinds of element that own memory go through repeated growth. Any reference lost or
    // counted twice on the way would show in the count below, and damaged links or pointers in the
    // walks over the lists and nested arrays.
    for (int i = 0; i < 300; ++i) {
        strings.append(shared);
        KtList<int> list;
        list.append(i).append(i + 1);
        lists.append(list);
        nested.append(arrayOf({i, -i}));
    }
    EXPECT_EQ(shared.rep()->refCount(), 301) << "copies share one representation";
    for (int i = 0; i < 300; ++i) {
        std::vector<int> walked;
        for (int v : KtListRange(lists.data[i])) walked.push_back(v);
        ASSERT_EQ(walked, (std::vector<int>{i, i + 1}));
        ASSERT_EQ(values(nested.data[i]), (std::vector<int>{i, -i}));
    }
    // Emptying the array must drop its 300 references and leave the one held by the local
    // variable.
    strings.setSize(0);
    EXPECT_EQ(shared.rep()->refCount(), 1);
}

// A low heap refuses the doubled block but gives the exact one: the array
// then has just the slots of its elements, and the next append asks for a
// block again instead of writing past the end of the one it has.
TEST(KtDArray, GrowthThatALowHeapCutsToTheExactSizeKeepsWithinItsBlock) {
#ifndef FIGMERGE_FAILING_HEAP
    GTEST_SKIP() << "Needs the tests' failing heap, which the thread sanitizer's build does not have.";
#else
    KtDArray<int> array = arrayOf({0, 1, 2, 3});  // a block of 4 slots
    {
        const figmerge_test::FailingAllocations doubledBlock(0, 1);
        array.append(4);  // 8 slots refused, 5 given
    }
    // The array now has 5 elements in 5 slots. Code that took the doubled size of 8 for granted
    // would write 5, 6 and 7 past the end of the block.
    for (int v = 5; v < 12; ++v) array.append(v);
    EXPECT_EQ(values(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
#endif
}

TEST(KtArray, StandardAlgorithmsRunOverTheElements) {
    KtDArray<int> array = arrayOf({5, 3, 9, 1});
    std::sort(array.begin(), array.end());
    EXPECT_EQ(values(array), (std::vector<int>{1, 3, 5, 9}));
    EXPECT_EQ(std::find(array.begin(), array.end(), 5) - array.begin(), 2);
    EXPECT_EQ(std::accumulate(array.begin(), array.end(), 0), 18);
    // An empty array has to give begin() equal to end(), so that an algorithm does no step at all.
    KtDArray<int> empty;
    EXPECT_EQ(std::count(empty.begin(), empty.end(), 0), 0);
}

namespace {

// Compares instead of subtracting, since the difference of two distant ints could overflow and
// give the wrong sign.
int byValue(const int* a, const int* b) {
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

}  // namespace

TEST(KtDArray, QuickSortOrdersTheRangeByTheComparison) {
    struct Case {
        std::vector<int> initial;
        int direction, lo, hi;
        std::vector<int> expected;
    };
    // Direction 0 sorts upwards and 1 downwards; lo and hi are both inclusive. In the fourth case
    // the range 1 to 3 turns 4, 3, 2 into 2, 3, 4, while the 5 and the 1 outside it stay.
    const Case cases[] = {
        {{3, 1, 2}, 0, 0, 2, {1, 2, 3}},
        {{3, 1, 2}, 1, 0, 2, {3, 2, 1}},
        {{3, 1, 2}, 0, 1, 1, {3, 1, 2}},     // lo = hi: nothing moves
        {{5, 4, 3, 2, 1}, 0, 1, 3, {5, 2, 3, 4, 1}},
        {{2, 1}, 0, 0, -1, {2, 1}},          // hi < 0
        {{2, 1}, 0, 2, 1, {2, 1}},           // lo >= count
        {{}, 0, 0, -1, {}},
    };
    for (const Case& c : cases) {
        KtDArray<int> array;
        for (int v : c.initial) array.append(v);
        array.quickSort(byValue, c.direction, c.lo, c.hi);
        EXPECT_EQ(values(array), c.expected) << "direction " << c.direction << ", " << c.lo << " .. " << c.hi;
    }

    std::mt19937 random(7);
    for (int size : {2, 17, 1000, 100000}) {
        KtDArray<int> array;
        std::vector<int> expected;
        for (int i = 0; i < size; ++i) {
            // With only 50 distinct values, the largest array has about 2000 elements of each, so
            // the sort meets long runs of equal elements.
            int v = static_cast<int>(random() % 50);
            array.append(v);
            expected.push_back(v);
        }
        array.quickSort(byValue, 1, 0, array.count - 1);
        std::sort(expected.begin(), expected.end(), std::greater<int>());
        ASSERT_EQ(values(array), expected) << size << " elements";
        // The input of this upward sort is the result of the downward one, so it starts in exactly
        // the reverse order.
        array.quickSort(byValue, 0, 0, array.count - 1);  // already ordered input
        ASSERT_TRUE(std::is_sorted(array.begin(), array.end()));
    }
}

namespace {

// The sort spelled out step by step, with the left part sorted by recursion
// and the right part by the loop, exchanging the tags with the values: the
// reference for where the sorts leave equal elements.
template <class Value, class Before>
void referenceSort(std::vector<Value>& values, std::vector<int>& tags, int lo, int hi, const Before& before) {
    const int count = static_cast<int>(values.size());
    // Also ends the recursion: a left part that is empty or has one element arrives with lo >= hi,
    // and one that is empty at the front of the array with hi = -1.
    if (hi < 0 || lo >= count || lo >= hi) return;
    auto exchange = [&](int a, int b) {
        std::swap(values[static_cast<std::size_t>(a)], values[static_cast<std::size_t>(b)]);
        std::swap(tags[static_cast<std::size_t>(a)], tags[static_cast<std::size_t>(b)]);
    };
    do {
        // The middle element becomes the pivot and waits at lo during the partition. The rounding
        // of (lo + hi) / 2 counts: another choice of middle would leave equal elements in
        // different places.
        exchange(lo, (lo + hi) / 2);
        int last = lo;
        // Places lo + 1 to last hold the elements that come before the pivot. An element equal to
        // it is not before it and stays to the right.
        for (int i = lo + 1; i <= hi; ++i)
            if (before(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(lo)])) exchange(++last, i);
        // Puts the pivot in its final place. For 3, 1, 2 the pivot 1 goes to the front, giving 1,
        // 3, 2, and nothing comes before it. The next pass takes 3 as pivot, finds 2 before it and
        // exchanges the two.
        exchange(lo, last);
        referenceSort(values, tags, lo, last - 1, before);
        lo = last + 1;
    } while (lo < count && lo < hi);
}

// Called with five arguments ending in an int, the template above would fit equally well; overload
// resolution prefers this function because it is not a template. Mode 0 sorts upwards, any other
// downwards.
void referenceSort(std::vector<std::string>& strings, std::vector<int>& permutation, int mode, int lo, int hi) {
    referenceSort(strings, permutation, lo, hi, [mode](const std::string& a, const std::string& b) {
        const int order = a.compare(b);
        return mode == 0 ? order < 0 : order > 0;
    });
}

}  // namespace

TEST(KtDArray, StringQuickSortCarriesThePermutation) {
    KtDArray<KtStr> strings;
    for (const char* s : {"b", "a", "c"}) strings.append(s);
    KtDArray<int> permutation = arrayOf({0, 1, 2});
    strings.quickSort(permutation, 0, 0, 2);
    EXPECT_EQ(joined(strings), "a b c");
    // Each entry tells where the string now in that place stood at first: "a" came from index 1,
    // "b" from 0 and "c" from 2. The second sort carries on from this permutation, so its entries
    // still refer to the first order.
    EXPECT_EQ(values(permutation), (std::vector<int>{1, 0, 2}));
    strings.quickSort(permutation, 1, 0, 2);
    EXPECT_EQ(joined(strings), "c b a");
    EXPECT_EQ(values(permutation), (std::vector<int>{2, 0, 1}));

    KtStr held = strings.data[1];
    strings.quickSort(permutation, 0, 0, 2);
    EXPECT_EQ(held.rep()->refCount(), 2) << "sorting moves shared handles, not text";

    std::mt19937 random(11);
    const char* words[] = {"arm", "leg", "Leg", "hip", "arm2"};
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 39. Size 0 passes hi = -1, which both sorts must accept without
        // touching anything.
        int size = static_cast<int>(random() % 40);
        int mode = round % 2;
        KtDArray<KtStr> sorted;
        KtDArray<int> order;
        std::vector<std::string> expected;
        std::vector<int> expectedOrder;
        for (int i = 0; i < size; ++i) {
            // Five words for up to 39 places give many equal strings. Their text cannot show which
            // is which, so the order array has to.
            const char* word = words[random() % 5];
            sorted.append(word);
            order.append(i);
            expected.emplace_back(word);
            expectedOrder.push_back(i);
        }
        sorted.quickSort(order, mode, 0, size - 1);
        referenceSort(expected, expectedOrder, mode, 0, size - 1);
        for (int i = 0; i < size; ++i) {
            ASSERT_STREQ(sorted.data[i].c_str(), expected[static_cast<std::size_t>(i)].c_str());
            ASSERT_EQ(order.data[i], expectedOrder[static_cast<std::size_t>(i)]) << "round " << round;
        }
    }
}

namespace {

// Orders by value / 4, so that elements which compare equal still differ.
int byQuarter(const int* a, const int* b) {
    // Values 4 to 7 all give 1 and compare equal, while 8 gives 2. An exchange of 5 and 6 is
    // therefore visible in the result although the comparison sees no difference.
    const int x = *a / 4;
    const int y = *b / 4;
    return byValue(&x, &y);
}

// Sorts the numbers of input over lo to hi by compare and holds them to the
// order the plain quicksort steps give.
void expectNumbersSortedAsThePlainSteps(const std::vector<int>& input, int (*compare)(const int*, const int*),
                                        int direction, int lo, int hi, const std::string& where) {
    KtDArray<int> numbers;
    for (int v : input) numbers.append(v);
    numbers.quickSort(compare, direction, lo, hi);
    std::vector<int> expected = input;
    // The reference sort exchanges tags along with the values, so it needs a list of the same
    // length even though nobody reads it here.
    std::vector<int> unused(input.size());
    referenceSort(expected, unused, lo, hi, [compare, direction](int a, int b) {
        const int order = compare(&a, &b);
        return direction == 0 ? order < 0 : order > 0;
    });
    // A failed ASSERT leaves only this helper. The callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that their loops stop too.
    ASSERT_EQ(values(numbers), expected) << where;
}

// Sorts the numbers of input as strings (each after prefix) over lo to hi
// with their permutation, which tells equal ones apart, and holds both to
// what the plain quicksort steps give.
void expectStringsSortedAsThePlainSteps(const std::vector<int>& input, const std::string& prefix, int direction,
                                        int lo, int hi, const std::string& where) {
    KtDArray<KtStr> strings;
    KtDArray<int> permutation;
    std::vector<std::string> expectedStrings;
    std::vector<int> expectedPermutation;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // As text the numbers sort differently: "s10" comes before "s9". One input thus gives the
        // string sort another pattern of splits than the number sort.
        const std::string text = prefix + std::to_string(input[i]);
        strings.append(text.c_str());
        permutation.append(static_cast<int>(i));
        expectedStrings.push_back(text);
        expectedPermutation.push_back(static_cast<int>(i));
    }
    strings.quickSort(permutation, direction, lo, hi);
    referenceSort(expectedStrings, expectedPermutation, direction, lo, hi);
    ASSERT_EQ(values(permutation), expectedPermutation) << where;
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_STREQ(strings.data[i].c_str(), expectedStrings[i].c_str()) << where;
}

// Values that make the middle pivot of every part the smallest of it.
std::vector<int> everyPivotTheSmallest(int n) {
    // Follows the exchanges of the sort: place[p] is the original index of the element that stands
    // at p by now.
    std::vector<int> place(static_cast<std::size_t>(n));
    std::vector<int> values(static_cast<std::size_t>(n));
    std::iota(place.begin(), place.end(), 0);
    // Each step repeats the exchange that brings the middle of lo to n - 1 to the front, and gives
    // the element arriving there the value lo, the smallest still free. For n = 4 the result is 2,
    // 0, 1, 3. Sorted upwards, every pass then settles just one element and leaves the left part
    // empty.
    for (int lo = 0; lo < n; ++lo) {
        std::swap(place[static_cast<std::size_t>(lo)], place[static_cast<std::size_t>((lo + n - 1) / 2)]);
        values[static_cast<std::size_t>(place[static_cast<std::size_t>(lo)])] = lo;
    }
    return values;
}

}  // namespace

// Both sorts on inputs where the middle pivot splits badly again and again,
// with and without equal elements, held against the plain steps of the sort:
// every value and every tag ends where those steps put it.
TEST(KtDArray, QuickSortsLeaveEveryElementWhereThePlainStepsPutIt) {
    struct Shape {
        const char* name;
        std::function<int(int i, int n, std::mt19937& random)> value;
    };
    // Made for the full 2000 elements. The arrays of 40 take the first 40 of these values.
    const std::vector<int> smallest = everyPivotTheSmallest(2000);
    // Compared by quarter, shapes with distinct values have equal elements too: in the rising one
    // 0 to 3 are equal, then 4 to 7.
    const Shape shapes[] = {
        {"all equal", [](int, int, std::mt19937&) { return 7; }},
        {"three values", [](int, int, std::mt19937& random) { return static_cast<int>(random() % 3); }},
        {"random", [](int, int n, std::mt19937& random) { return static_cast<int>(random() % (4u * n)); }},
        {"rising", [](int i, int, std::mt19937&) { return i; }},
        {"falling", [](int i, int n, std::mt19937&) { return n - i; }},
        {"a rising list twice", [](int i, int n, std::mt19937&) { return i % (n / 2); }},
        {"rising, then falling", [](int i, int n, std::mt19937&) { return i < n / 2 ? i : n - i; }},
        {"each value twice in a row", [](int i, int, std::mt19937&) { return i / 2; }},
        {"every pivot the smallest", [&](int i, int, std::mt19937&) { return smallest[static_cast<std::size_t>(i)]; }},
        {"every pivot the smallest, in pairs",
         [&](int i, int, std::mt19937&) { return smallest[static_cast<std::size_t>(i)] / 2; }},
    };
    // All shapes draw from this one generator, so changing their order or adding one that draws
    // changes the inputs of those after it.
    std::mt19937 random(19);
    for (const Shape& shape : shapes) {
        for (const int n : {40, 2000}) {
            std::vector<int> input(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) input[static_cast<std::size_t>(i)] = shape.value(i, n, random);
            // The second range leaves both ends out: 8 to 35 of 40 elements, 400 to 1715 of 2000.
            // The whole arrays are compared, so an element moved outside the range is noticed as
            // well.
            for (const auto& [lo, hi] : {std::pair{0, n - 1}, std::pair{n / 5, n - n / 7}}) {
                for (const int direction : {0, 1}) {
                    const std::string where = std::string(shape.name) + ", " + std::to_string(n) + " elements, " +
                                              std::to_string(lo) + " .. " + std::to_string(hi) + ", direction " +
                                              std::to_string(direction);
                    // Numbers by their quarter: equal ones still differ.
                    ASSERT_NO_FATAL_FAILURE(
                        expectNumbersSortedAsThePlainSteps(input, byQuarter, direction, lo, hi, where));
                    ASSERT_NO_FATAL_FAILURE(
                        expectStringsSortedAsThePlainSteps(input, "s", direction, lo, hi, where));
                }
            }
        }
    }
}

// Random arrays of few distinct values, of sizes that reach the deep parts
// the sort ranks, over random ranges: both sorts against the plain steps, by
// the value itself and by its quarter (equal elements that still differ).
TEST(KtDArray, QuickSortsOfRandomArraysLeaveEveryElementWhereThePlainStepsPutIt) {
    std::mt19937 random(44);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = 2 + static_cast<int>(random() % 300);
        // Ranges from a single value to 4 * n, where most values differ but their quarters still
        // repeat.
        const int distinct = std::vector<int>{1, 2, 3, 5, 16, 4 * n}[random() % 6];
        std::vector<int> input(static_cast<std::size_t>(n));
        for (int& v : input) v = static_cast<int>(random() % static_cast<unsigned>(distinct));
        const int lo = static_cast<int>(random() % static_cast<unsigned>(n));
        // n - lo is at least 1, so the remainder is defined, and hi falls between lo and n - 1. A
        // range of one element can occur and must change nothing.
        const int hi = lo + static_cast<int>(random() % static_cast<unsigned>(n - lo));
        const int direction = static_cast<int>(random() % 2);
        const auto compare = random() % 2 ? byValue : byQuarter;
        const std::string where = "trial " + std::to_string(trial);

        ASSERT_NO_FATAL_FAILURE(expectNumbersSortedAsThePlainSteps(input, compare, direction, lo, hi, where));
        ASSERT_NO_FATAL_FAILURE(expectStringsSortedAsThePlainSteps(input, "", direction, lo, hi, where));
    }
}

TEST(KtDArray, UniqueDropsRepeatedNeighbours) {
    struct Case {
        std::vector<int> initial, expected;
    };
    // Only equal neighbours are merged, so 1, 2, 1 keeps both of its ones; an array has to be
    // sorted first if each value is to be left once.
    const Case cases[] = {
        {{1, 1, 2, 2, 2, 3}, {1, 2, 3}},
        {{1, 2, 1}, {1, 2, 1}},
        {{4, 4}, {4}},
        {{5}, {5}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        KtDArray<int> array;
        for (int v : c.initial) array.append(v);
        array.unique();
        EXPECT_EQ(values(array), c.expected);
        EXPECT_EQ(array.count, static_cast<int>(c.expected.size()));
    }
}

namespace {

// An element so large that no heap can hold ten of them.
struct Enormous {
    // Ten of these take 10 * 2^60 = 11529215046068469760 bytes, which still fits in 64 bits. The
    // request therefore fails for its size and not through a product that wrapped round to a small
    // number; sixteen elements would wrap to 0.
    char bytes[std::size_t(1) << 60];
};

// The death-test child starts afresh, so the sanitizers read these options:
// their allocator must return null like the C library instead of stopping.
void letAllocationFailReturnNull() {
    // In this style the child runs the test program again from its start, and so reads the
    // environment set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Options already set are kept, and the new one is added after a colon. The last argument of
    // setenv lets it replace the old value.
    const char* old = std::getenv("ASAN_OPTIONS");
    std::string options = old && *old ? std::string(old) + ":" : std::string();
    setenv("ASAN_OPTIONS", (options + "allocator_may_return_null=1").c_str(), 1);
}

}  // namespace

TEST(KtArrayDeathTest, AllocationFailureReportIsExact) {
    letAllocationFailReturnNull();
    // The Matcher demands the whole error output to equal this text. A bare string would be taken
    // as a regular expression that may match anywhere in it.
    EXPECT_EXIT(ktArrayAllocationFailure(10, 40), testing::KilledBySignal(SIGABRT),
                testing::Matcher<const std::string&>(
                    "\nUnable to allocate memory!\nAttempted to allocate 10 elements, total size: 40.\n\n"));
}

TEST(KtArrayDeathTest, ExhaustedHeapPrintsTheReportAndAborts) {
    letAllocationFailReturnNull();
    // Being volatile, the size is read at run time, so the compiler cannot work out the huge
    // request beforehand.
    volatile int ten = 10;
    // Nothing but the report, except for the sanitizer's own note on the
    // failed request in a sanitizer build.
    const char* report =
        "^(==[0-9]+==WARNING: [^\n]*\n)?"
        "\nUnable to allocate memory!\n"
        "Attempted to allocate 10 elements, total size: 11529215046068469760\\.\n\n$";
    EXPECT_EXIT(KtArray<Enormous> array(ten), testing::KilledBySignal(SIGABRT), report);
    // The same report must come when an array that starts empty asks for its block through
    // setSize, not just from the constructor.
    EXPECT_EXIT(
        {
            KtDArray<Enormous> array;
            array.setSize(ten);
        },
        testing::KilledBySignal(SIGABRT), report);
}
