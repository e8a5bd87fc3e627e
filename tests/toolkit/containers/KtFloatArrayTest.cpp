/*
 * Checks element-wise arithmetic and comparison on arrays of floats against exactly expected
 * values. Inputs are built by arrayOf, and results are mostly copied into vectors by values, so
 * that a failed comparison prints the elements.
 */
#include "toolkit/containers/KtFloatArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Element by element: g++ 12 at -O3 misreads the range constructor here as
// freeing its block at an offset (-Wfree-nonheap-object).
std::vector<float> values(const KtFloatArray& array) {
    std::vector<float> elements;
    for (const float element : array) elements.push_back(element);
    return elements;
}

KtFloatArray arrayOf(std::vector<float> elements) {
    // The ramp with start and step zero serves just to get an array of the right length; its
    // elements are then overwritten.
    KtFloatArray array(static_cast<int>(elements.size()), 0.0f, 0.0f);
    for (int i = 0; i < array.count; ++i) array.data[i] = elements[static_cast<std::size_t>(i)];
    return array;
}

}  // namespace

TEST(KtFloatArray, RampSumsTheStepInSinglePrecision) {
    EXPECT_EQ(values(KtFloatArray(4, 1.0f, 0.5f)), (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f}));
    // Rounding builds up over the ten additions, so the last element is the float just above 1,
    // not 1 itself.
    KtFloatArray tenths(11, 0.0f, 0.1f);
    ASSERT_EQ(tenths.count, 11);
    EXPECT_EQ(tenths.data[10], std::nextafter(1.0f, 2.0f)) << "ten additions of 0.1, not 10 * 0.1";
    EXPECT_EQ(KtFloatArray(0, 1.0f, 1.0f).count, 0);
    EXPECT_EQ(KtFloatArray(-1, 1.0f, 1.0f).data, nullptr);
}

TEST(KtFloatArray, OperationsFollowIeeeArithmetic) {
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(values(arrayOf({1.0f, 2.0f}) / 0.0f), (std::vector<float>{infinity, infinity}));
    EXPECT_TRUE(std::isnan((arrayOf({0.0f}) / 0.0f).data[0]));
    EXPECT_EQ(values(arrayOf({1.0f, 2.0f}) - 0.5f), (std::vector<float>{0.5f, 1.5f}));
    EXPECT_EQ(values(arrayOf({1.0f, 2.0f}) * 3.0f), (std::vector<float>{3.0f, 6.0f}));
    EXPECT_EQ(values(arrayOf({1.0f, 2.0f}) + 0.25f), (std::vector<float>{1.25f, 2.25f}));

    KtFloatArray array = arrayOf({1.0f, 4.0f, 9.0f});
    // Two pairs exist: 1/2 and 4/8 both give 0.5, and the 9 has no partner and stays.
    array /= arrayOf({2.0f, 8.0f});
    EXPECT_EQ(values(array), (std::vector<float>{0.5f, 0.5f, 9.0f})) << "only the common length";
    array += arrayOf({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(values(array), (std::vector<float>{1.5f, 1.5f, 10.0f}));
    EXPECT_EQ(values(array * arrayOf({2.0f})), (std::vector<float>{3.0f, 1.5f, 10.0f}));
    EXPECT_EQ(values(array - arrayOf({})), values(array));
}

TEST(KtFloatArray, ComparisonsAreExactAndNanEqualsNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(arrayOf({2.0f, 2.0f}).allEqual(2.0f));
    EXPECT_FALSE(arrayOf({2.0f, nan}).allEqual(2.0f));
    EXPECT_FALSE(arrayOf({nan}).allEqual(nan));
    EXPECT_TRUE(arrayOf({}).allEqual(nan));
    // The left array's count decides how far to compare, so equality is not symmetric: a longer
    // right array can be equal, a longer left one cannot.
    EXPECT_TRUE(arrayOf({1.0f, 2.0f}) == arrayOf({1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(arrayOf({1.0f, nan}) == arrayOf({1.0f, nan}));
    EXPECT_FALSE(arrayOf({1.0f, 2.0f}) == arrayOf({1.0f}));
    EXPECT_FALSE(arrayOf({0.1f}) == arrayOf({std::nextafter(0.1f, 1.0f)}));
}
