// Comparisons and builders that several math tests share: element-wise
// comparisons of 3x3 matrices, frames and points within a tolerance, and
// arrays made from a list of values.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace math_test {

// Nine row-major floats, element by element.
inline void expectMatrixNear(const float* expected, const float* actual, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
}

inline void expectFrameNear(const KtCoordSystem& expected, const KtCoordSystem& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

inline void expectPointNear(const KtPoint& expected, const KtPoint& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

template <typename T>
KtArray<T> makeArray(std::initializer_list<T> values)
{
    KtArray<T> array(static_cast<int>(values.size()));
    int i = 0;
    for (const T& value : values)
        array.data[i++] = value;
    return array;
}

}  // namespace math_test
