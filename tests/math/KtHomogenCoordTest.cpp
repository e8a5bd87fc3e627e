/*
 * Checks a four-component coordinate: construction, copying, array transfer, printing and
 * multiplication by a 4x4 matrix. The matrix is passed as four coordinates, one per row, and the
 * coordinate is multiplied from the left as a row vector and overwritten with the product. The
 * inputs are small numbers that floats hold exactly, so results are compared without a tolerance.
 */
#include "math/KtHomogenCoord.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

void expectCoord(float x, float y, float z, float w, const KtHomogenCoord& c)
{
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(w, c.w);
}

TEST(KtHomogenCoordTest, ConstructsCopiesAndAssigns)
{
    expectCoord(0, 0, 0, 0, KtHomogenCoord());
    const KtHomogenCoord c(1, 2, 3, 4);
    expectCoord(1, 2, 3, 4, c);
    const KtHomogenCoord copy(c);
    expectCoord(1, 2, 3, 4, copy);
    KtHomogenCoord assigned;
    assigned = c;
    expectCoord(1, 2, 3, 4, assigned);
    assigned.set(5, 6, 7, 8);
    expectCoord(5, 6, 7, 8, assigned);
}

TEST(KtHomogenCoordTest, CopiesToAndFromArrays)
{
    const float in[4] = {1.5f, -2, 3, 0.25f};
    KtHomogenCoord c;
    c.setFromArray(in);
    expectCoord(1.5f, -2, 3, 0.25f, c);
    float out[4] = {};
    c.get(out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(in[i], out[i]);
}

TEST(KtHomogenCoordTest, TransformsAsRowVector)
{
    const KtHomogenCoord identity[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    KtHomogenCoord c(1, 2, 3, 4);
    c.transform(identity);
    expectCoord(1, 2, 3, 4, c);

    // Translation (10, 20, 30) in row 3: a point (w = 1) moves, a direction
    // (w = 0) does not.
    const KtHomogenCoord translate[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}};
    KtHomogenCoord point(1, 2, 3, 1);
    point.transform(translate);
    expectCoord(11, 22, 33, 1, point);
    KtHomogenCoord direction(1, 2, 3, 0);
    direction.transform(translate);
    expectCoord(1, 2, 3, 0, direction);

    // A general matrix: (1 2 3 4) · R, column by column.
    const KtHomogenCoord general[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    KtHomogenCoord v(1, 2, 3, 4);
    v.transform(general);
    // The first component is 1·1 + 2·5 + 3·9 + 4·13 = 90. Treating v as a column would give 1·1 +
    // 2·2 + 3·3 + 4·4 = 30 instead.
    expectCoord(90, 100, 110, 120, v);
}

// The vector is also row 0 of its own matrix, so the product has to be complete before a component
// is written. With x already set to 90, y would become 90·2 + 12 + 30 + 56 = 278 instead of 100.
TEST(KtHomogenCoordTest, TransformReadsRowsThatIncludeItself)
{
    KtHomogenCoord rows[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    rows[0].transform(rows);
    expectCoord(90, 100, 110, 120, rows[0]);
}

TEST(KtHomogenCoordTest, Prints)
{
    std::ostringstream out;
    out << KtHomogenCoord(1, -2, 0.5f, 1);
    EXPECT_EQ("[ 1  -2  0.5  1 ]", out.str());
}

}  // namespace
