#include "toolkit/containers/KtGrowArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <new>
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
