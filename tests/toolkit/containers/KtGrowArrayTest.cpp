#include "toolkit/containers/KtGrowArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tracked.h"
#include "toolkit/platform/ktHeap.h"
#include "toolkit/strings/KtStr.h"

TEST(KtGrowArray, CapacityStartsAt1024AndDoubles) {
    struct Case {
        int first;         // elements appended to an empty array
        int capacity;      // capacity afterwards
    };
    for (Case c : {Case{0, 0}, Case{1, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{5000, 8192}}) {
        KtGrowArray<int> array;
        array.appendCopies(c.first, 7);
        EXPECT_EQ(array.capacity, c.capacity) << c.first << " elements";
        EXPECT_EQ(array.count, c.first);
        EXPECT_EQ(array.data == nullptr, c.first == 0);
        array.removeLast(array.count);
    }
}

TEST(KtGrowArray, GrowingCopiesTheElementsIntoTheNewBlock) {
    int destroyedBefore = 0;
    {
        KtGrowArray<Tracked> array;
        for (int i = 0; i < 1024; ++i) array.appendCopies(1, Tracked(i));
        ASSERT_EQ(array.capacity, 1024);
        Tracked::reset();
        array.appendCopies(2, Tracked(-5));
        EXPECT_EQ(array.capacity, 2048);
        EXPECT_EQ(Tracked::counts().copies, 1024 + 2);
        EXPECT_EQ(Tracked::counts().destructions, 1024 + 1) << "old elements and the argument";
        ASSERT_EQ(array.count, 1026);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(array.data[i].value, i);
        EXPECT_EQ(array.data[1024].value, -5);
        EXPECT_EQ(array.data[1025].value, -5);
        destroyedBefore = Tracked::counts().destructions;
    }
    EXPECT_EQ(Tracked::counts().destructions - destroyedBefore, 1026) << "the destructor removes what is left";
}

TEST(KtGrowArray, RemoveLastReleasesTheBlockOnlyWhenEmpty) {
    KtGrowArray<KtStr> array;
    array.appendCopies(3, "x");
    array.removeLast(2);
    EXPECT_EQ(array.count, 1);
    EXPECT_EQ(array.capacity, 1024);
    EXPECT_STREQ(array.data[0].c_str(), "x");
    array.removeLast(0);
    EXPECT_EQ(array.count, 1);
    array.removeLast(1);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.data, nullptr);
}

TEST(KtGrowArray, AppendingTheArraysOwnElementSurvivesGrowth) {
    KtGrowArray<KtStr> array;
    array.appendCopies(1024, "same");
    array.appendCopies(3, array.data[1023]);
    ASSERT_EQ(array.count, 1027);
    EXPECT_STREQ(array.data[1026].c_str(), "same");
    array.removeLast(array.count);
}

// An array cannot count more than INT32_MAX elements: growing past that is
// the failure of the program's operator new for a block of the size asked
// for. In the figmerge program, whose operator new is ktAllocateOrEnd, that
// is the report and abort, not an exception that nothing catches.
TEST(KtGrowArrayDeathTest, GrowingPastTheLargestCountEndsWithTheAllocationReportInFigmerge) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto growTooFar = [] {
        ktNewIsAllocateOrEnd();
        KtGrowArray<char> array;
        array.appendCopies(1 << 30, 'x');
        array.appendCopies(1 << 30, 'x');
    };
    EXPECT_EXIT(growTooFar(), testing::KilledBySignal(SIGABRT),
                "^\nUnable to allocate memory!\nAttempted to allocate 1 elements, total size: 2147483648\\.\n\n$");
}

// In a host, such as this test program, operator new throws: so does the
// growth past the largest count, and the array keeps what it held.
TEST(KtGrowArray, GrowingPastTheLargestCountThrowsInAHostAndKeepsTheElements) {
    KtGrowArray<char> array;
    array.appendCopies(3, 'x');
    EXPECT_THROW(array.appendCopies(INT32_MAX - 1, 'y'), std::bad_alloc);
    ASSERT_EQ(array.count, 3);
    EXPECT_EQ(array.capacity, 1024);
    EXPECT_EQ(std::string(array.data, 3), "xxx");
    array.removeLast(array.count);
}

// An element whose copy throws once a given number of copies have been
// made, and a count of those alive, so that a test sees every element
// destroyed exactly once.
struct CopyThatThrows {
    static int copiesLeft;  // copies that succeed before one throws; -1: none throws
    static int alive;
    int value = 0;

    explicit CopyThatThrows(int v) : value(v) { ++alive; }
    CopyThatThrows(const CopyThatThrows& other) : value(other.value) {
        if (copiesLeft == 0) throw std::runtime_error("copy failed");
        if (copiesLeft > 0) --copiesLeft;
        ++alive;
    }
    CopyThatThrows& operator=(const CopyThatThrows&) = delete;
    ~CopyThatThrows() { --alive; }
};
int CopyThatThrows::copiesLeft = -1;
int CopyThatThrows::alive = 0;

// A copy that throws while the elements move to a larger block, or while
// the new ones are made, leaves the elements as they were, each alive once.
TEST(KtGrowArray, ACopyThatThrowsLeavesTheElementsAsTheyWere) {
    struct Case {
        const char* what;
        int held;        // elements before the append
        int appended;    // copies the append makes
        int copiesLeft;  // copies that succeed before one throws
    };
    const Case cases[] = {
        {"into an empty array", 0, 5, 3},
        {"into the block there is", 10, 5, 3},
        {"while the elements move", 1024, 1, 500},
        {"after the elements moved", 1024, 4, 1024 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            KtGrowArray<CopyThatThrows> array;
            for (int i = 0; i < c.held; ++i) array.appendCopies(1, CopyThatThrows(i));
            const int capacity = array.capacity;
            CopyThatThrows::copiesLeft = c.copiesLeft;
            EXPECT_THROW(array.appendCopies(c.appended, CopyThatThrows(-7)), std::runtime_error);
            CopyThatThrows::copiesLeft = -1;
            ASSERT_EQ(array.count, c.held);
            EXPECT_EQ(CopyThatThrows::alive, c.held);
            for (int i = 0; i < c.held; ++i) ASSERT_EQ(array.data[i].value, i) << i;
            EXPECT_EQ(array.data == nullptr, c.held == 0);
            if (c.held > 0 && c.copiesLeft < c.held) {
                EXPECT_EQ(array.capacity, capacity) << "the old block stays";
            }
            array.appendCopies(2, CopyThatThrows(99));
            EXPECT_EQ(array.data[c.held + 1].value, 99);
        }
        EXPECT_EQ(CopyThatThrows::alive, 0) << "destroyed once each";
    }
}
