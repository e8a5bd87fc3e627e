/*
 * Checks integer arrays: construction as a ramp, arithmetic with a number or another array, and
 * comparison. Most tests run a table of cases, building inputs with arrayOf and comparing vectors
 * made by values. Operators come in two forms, one changing its array and one returning a new
 * array, and both must give the same elements.
 */
#include "toolkit/containers/KtIntArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

std::vector<int> values(const KtIntArray& array) {
    return std::vector<int>(array.begin(), array.end());
}

// An array with the given elements, built through a ramp and then set.
KtIntArray arrayOf(std::vector<int> elements) {
    KtIntArray array(static_cast<int>(elements.size()), 0, 0);
    for (int i = 0; i < array.count; ++i) array.data[i] = elements[static_cast<std::size_t>(i)];
    return array;
}

}  // namespace

TEST(KtIntArray, RampAddsTheStepToARunningValue) {
    struct Case {
        int count, start, step;
        std::vector<int> expected;
    };
    // Each element is the previous one plus the step, so 3 with step -1 gives 3, 2, 1. A negative
    // count gives an empty array, just as zero does.
    const Case cases[] = {
        {3, 3, -1, {3, 2, 1}},
        {4, 0, 5, {0, 5, 10, 15}},
        {0, 7, 1, {}},
        {-2, 7, 1, {}},
        {2, INT_MAX, 1, {INT_MAX, INT_MIN}},  // wraps
    };
    for (const Case& c : cases) {
        KtIntArray ramp(c.count, c.start, c.step);
        EXPECT_EQ(values(ramp), c.expected) << c.count << ", " << c.start << ", " << c.step;
    }
    EXPECT_EQ(KtIntArray(0, 1, 1).data, nullptr);
}

TEST(KtIntArray, ScalarOperationsApplyToEveryElement) {
    struct Case {
        const char* name;
        std::function<void(KtIntArray&)> inPlace;
        std::function<KtIntArray(const KtIntArray&)> returned;
        std::vector<int> expected;
    };
    // The odd operands show the rounding of division: 7 / 2 is 3 and -7 / 2 is -3, towards zero,
    // not down to -4.
    const Case cases[] = {
        {"+", [](KtIntArray& a) { a += 2; }, [](const KtIntArray& a) { return a + 2; }, {9, -5}},
        {"-", [](KtIntArray& a) { a -= 2; }, [](const KtIntArray& a) { return a - 2; }, {5, -9}},
        {"*", [](KtIntArray& a) { a *= 2; }, [](const KtIntArray& a) { return a * 2; }, {14, -14}},
        {"/", [](KtIntArray& a) { a /= 2; }, [](const KtIntArray& a) { return a / 2; }, {3, -3}},
    };
    for (const Case& c : cases) {
        KtIntArray array = arrayOf({7, -7});
        // The returning form has to run first, because the in-place form below changes the operand
        // that both share.
        KtIntArray result = c.returned(array);
        EXPECT_EQ(values(result), c.expected) << c.name;
        EXPECT_EQ(values(array), (std::vector<int>{7, -7})) << c.name << " leaves its operand";
        c.inPlace(array);
        EXPECT_EQ(values(array), c.expected) << c.name << "=";

        KtIntArray empty(0, 0, 0);
        c.inPlace(empty);
        EXPECT_EQ(empty.count, 0);
        EXPECT_EQ(c.returned(empty).count, 0);
    }
}

TEST(KtIntArray, ArrayOperationsCombineOnlyTheCommonLength) {
    struct Case {
        const char* name;
        std::function<void(KtIntArray&, const KtIntArray&)> inPlace;
        std::function<KtIntArray(const KtIntArray&, const KtIntArray&)> returned;
        std::vector<int> expected;
    };
    // The expected values belong to {6, 8, 10} combined with {3, 2}. Division, for example, gives
    // 6 / 3 = 2 and 8 / 2 = 4, while the 10 has no partner and stays as it is.
    const Case cases[] = {
        {"+", [](KtIntArray& a, const KtIntArray& b) { a += b; },
         [](const KtIntArray& a, const KtIntArray& b) { return a + b; }, {9, 10, 10}},
        {"-", [](KtIntArray& a, const KtIntArray& b) { a -= b; },
         [](const KtIntArray& a, const KtIntArray& b) { return a - b; }, {3, 6, 10}},
        {"*", [](KtIntArray& a, const KtIntArray& b) { a *= b; },
         [](const KtIntArray& a, const KtIntArray& b) { return a * b; }, {18, 16, 10}},
        {"/", [](KtIntArray& a, const KtIntArray& b) { a /= b; },
         [](const KtIntArray& a, const KtIntArray& b) { return a / b; }, {2, 4, 10}},
    };
    const KtIntArray shorter = arrayOf({3, 2});
    const KtIntArray longer = arrayOf({3, 2, 1, 99});
    for (const Case& c : cases) {
        KtIntArray array = arrayOf({6, 8, 10});
        EXPECT_EQ(values(c.returned(array, shorter)), c.expected) << c.name;
        c.inPlace(array, shorter);
        EXPECT_EQ(values(array), c.expected) << c.name << "=";
        // Here the other array has four elements, and its 99 must neither be used nor lengthen the
        // result.
        KtIntArray full = c.returned(arrayOf({6, 8, 10}), longer);
        EXPECT_EQ(full.count, 3) << "the result keeps this array's count";
    }
}

TEST(KtIntArray, EqualityWalksThisArraysCount) {
    struct Case {
        std::vector<int> a, b;
        bool equal;
    };
    // The first and third cases show that swapping the sides can change the answer: {1, 2} equals
    // {1, 2, 3} on its two elements, but {1, 2, 3} finds no third partner in {1, 2}.
    const Case cases[] = {
        {{1, 2}, {1, 2, 3}, true},
        {{1, 2, 4}, {1, 2, 3, 9}, false},
        {{1, 2, 3}, {1, 2}, false},  // a shorter other array is never equal
        {{}, {5}, true},
        {{}, {}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(arrayOf(c.a) == arrayOf(c.b), c.equal);
}

TEST(KtIntArray, AllEqualTestsEveryElement) {
    EXPECT_TRUE(arrayOf({5, 5, 5}).allEqual(5));
    EXPECT_FALSE(arrayOf({5, 5, 5}).allEqual(4));
    EXPECT_FALSE(arrayOf({5, 4}).allEqual(5));
    // With no element to contradict it, an empty array passes for whatever value is asked.
    EXPECT_TRUE(arrayOf({}).allEqual(3));
}

TEST(KtIntArray, OverflowWrapsAndAZeroDivisorLeavesTheElement) {
    KtIntArray array = arrayOf({INT_MAX, INT_MIN, 9});
    EXPECT_EQ(values(array + 1), (std::vector<int>{INT_MIN, INT_MIN + 1, 10}));
    // In 32 bits, twice INT_MAX wraps to -2 and twice INT_MIN to 0.
    EXPECT_EQ(values(array * 2), (std::vector<int>{-2, 0, 18}));
    // The quotient of INT_MIN and -1 does not fit in an int, and plain C++ division leaves it
    // undefined; the array must give INT_MIN, as wrapping would.
    EXPECT_EQ(values(array / -1), (std::vector<int>{-INT_MAX, INT_MIN, -9}));
    EXPECT_EQ(values(array / 0), (std::vector<int>{INT_MAX, INT_MIN, 9}));
    // Divisors are judged one by one: the first and last are zero and leave their elements, while
    // the middle one divides by 1.
    EXPECT_EQ(values(array / arrayOf({0, 1, 0})), (std::vector<int>{INT_MAX, INT_MIN, 9}));
}
