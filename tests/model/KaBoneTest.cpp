/*
 * Checks one bone record from several sides: its text form, its reader and writer when input or
 * room runs out, and the ring geometry built around its axis. Most tests start from boneOf, turn
 * the bone into text with recordOf or feed text to read, and then compare the result with exact
 * strings. Errors arrive in the shared ktGlobalMessages, so loops over failing cases empty it
 * before each case. The geometry tests call outline and getBounds directly and need no text.
 */
#include "model/KaBone.h"

#include "ElementTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using model_test::LimitedBuf;
using element_test::messages;
using element_test::recordOf;
using element_test::RecordInput;
using element_test::RecordTest;

using KaBoneTest = RecordTest;

// The ids are fixed at body 2 and material 1, which is why the expected records here begin with "B
// 2  1".
KaBone boneOf(KtPoint first, KtPoint second) {
    KaBone bone;
    bone.bodyId = 2;
    bone.materialId = 1;
    bone.first = first;
    bone.second = second;
    return bone;
}

TEST_F(KaBoneTest, WritesWithTheStreamsOwnNumberFormat) {
    KaBone bone = boneOf(KtPoint{0, 0, 0}, KtPoint{0, 10, 0});
    // With true the numbers come out in fixed notation with six decimals, with false in the
    // stream's default form, so write must not set a format of its own.
    EXPECT_EQ(recordOf(bone, true), "B  2  1\n0.000000  0.000000  0.000000  0.000000  10.000000  0.000000\n");
    EXPECT_EQ(recordOf(bone, false), "B  2  1\n0  0  0  0  10  0\n");
}

TEST_F(KaBoneTest, ARecordRoundTrips) {
    KaBone bone = boneOf(KtPoint{-1.5f, 2.25f, 3}, KtPoint{4, 5, -6.125f});
    std::string text = recordOf(bone);
    KaBone back;
    // read expects the text after the record letter, so the leading B is cut off first.
    RecordInput in(text.substr(1));
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(recordOf(back), text);
    EXPECT_EQ(back.second.z, -6.125f);
}

// Each text stops one step later than the one before it, and exactly one message must name the
// step that failed.
TEST_F(KaBoneTest, ReadFailuresReportTheirPartAndKeepUnreadPoints) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "ERROR: Unable to read body id."},
        {"2", "ERROR: Unable to read material id."},
        {"2 1 0 0", "ERROR: Unable to read first bone coordinate."},
        {"2 1 0 0 0 1 1", "ERROR: Unable to read second bone coordinate."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaBone bone = boneOf(KtPoint{7, 7, 7}, KtPoint{8, 8, 8});
        RecordInput in(c.text);
        EXPECT_FALSE(bone.read(in));
        EXPECT_EQ(messages(), std::vector<std::string>{c.error}) << c.text;
        // In the last case the second point has two of its three numbers. Its x must still be 8
        // and not 1, so a point is stored only once it has been read whole.
        EXPECT_EQ(bone.second.x, 8) << c.text;
    }
}

TEST_F(KaBoneTest, WriteFailuresNameTheirPart) {
    struct Case {
        int room;
        const char* error;
    };
    // The header "B  2  1" with its line end takes 8 characters. Room for 4 ends right after the
    // body id, 10 ends inside the first number of the first point, and 40 lies past the first
    // point, which ends at 36.
    const Case cases[] = {
        {0, "ERROR: Unable to write body id."},
        {4, "ERROR: Unable to write material id."},
        {10, "ERROR: Unable to write first bone coordinate."},
        {40, "ERROR: Unable to write second bone coordinate."},
    };
    KaBone bone = boneOf(KtPoint{0, 0, 0}, KtPoint{0, 10, 0});
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        LimitedBuf sink(static_cast<std::size_t>(c.room));
        std::ostream out(&sink);
        // Fixed notation makes each zero eight characters wide. In the default form the whole
        // record would be 26 characters, and the case with room for 40 would not fail.
        out.setf(std::ios::fixed, std::ios::floatfield);
        bone.write(out);
        EXPECT_EQ(messages(), std::vector<std::string>{c.error}) << c.room;
    }
}

TEST_F(KaBoneTest, OutlineRingsSitHalfAStepOffTheAxes) {
    KaBone bone = boneOf(KtPoint{0, 0, 0}, KtPoint{0, 10, 0});
    KtDArray<KtPoint> points;
    bone.outline(points, 2, 4);
    ASSERT_EQ(points.count, 8);
    // Points 0 to 3 form the ring at the first end and 4 to 7 the ring at the second, with
    // matching corners four places apart.
    for (int i = 0; i < 4; ++i) {
        const KtPoint& low = points.data[i];
        const KtPoint& high = points.data[4 + i];
        EXPECT_FLOAT_EQ(low.y, 0);
        EXPECT_FLOAT_EQ(high.y, 10);
        EXPECT_FLOAT_EQ(high.x, low.x);
        EXPECT_FLOAT_EQ(high.z, low.z);
        EXPECT_NEAR(std::hypot(low.x, low.z), 2, 1e-5);
        // Four corners are 90 degrees apart, and half a step is 45 degrees, so each corner has an
        // x of 2 times cos 45, about 1.414 in size, and none lies on an axis.
        EXPECT_NEAR(std::fabs(low.x), std::sqrt(2.0f), 1e-5);
    }
}

TEST_F(KaBoneTest, BoundsOfABoneAndOfABoneOfNoLength) {
    struct Case {
        KtPoint first;
        KtPoint second;
        float radius;
        float expected[6];  // min x, max x, min y, max y, min z, max z
    };
    // Both the sine and the cosine of 45 degrees, about 0.7071.
    const float c45 = std::sqrt(0.5f);
    // For the first bone the rings widen x and z by 1.414 and leave y at the ends of the axis. The
    // bone of no length still gets a volume: with radius 1 it reaches 1.5 along z and 1.5 times
    // 0.7071, about 1.061, along x and y.
    const Case cases[] = {
        {{0, 0, 0}, {0, 10, 0}, 2, {-2 * c45, 2 * c45, 0, 10, -2 * c45, 2 * c45}},
        {{0, 0, 0}, {0, 0, 0}, 1, {-1.5f * c45, 1.5f * c45, -1.5f * c45, 1.5f * c45, -1.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        KaBone bone = boneOf(c.first, c.second);
        float bounds[6];
        bone.getBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3], &bounds[4], &bounds[5], c.radius, 4);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(bounds[i], c.expected[i], 1e-5) << i;
    }
}

TEST_F(KaBoneTest, NoRingPointsGiveTheExtentOfTheEnds) {
    KaBone bone = boneOf(KtPoint{1, 5, -2}, KtPoint{3, 4, 0});
    KtDArray<KtPoint> points;
    // The array starts with a point in it, so a count of 0 afterwards shows that outline empties
    // its target even when it has nothing to add.
    points.append(KtPoint{});
    bone.outline(points, 1, 0);
    EXPECT_EQ(points.count, 0);
    float b[6];
    bone.getBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], 1, 0);
    // The radius of 1 adds nothing without ring points. The ends are also sorted per axis: the
    // lowest y is 4, from the second point, while the lowest x is 1, from the first.
    EXPECT_EQ(std::vector<float>(b, b + 6), (std::vector<float>{1, 3, 4, 5, -2, 0}));
}

}  // namespace
