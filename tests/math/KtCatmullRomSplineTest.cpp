/*
 * Checks how a spline over matrix keys interpolates, extrapolates and reports its intermediate
 * values. The tests fill the knots and a separate array of values, point the spline at that array,
 * evaluate it at some x and compare the frame with one worked out directly. Motions that a
 * quadratic describes exactly give the expected frames between keys, and a counting subclass or a
 * hook shows when two quadratics are blended. The spline holds a pointer to the values, so the
 * array has to stay alive while the spline is evaluated.
 */
#include "math/KtCatmullRomSpline.h"

#include "math/ktInterpolation.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "tests/math/MathTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

using math_test::expectFrameNear;

namespace {

// A spline that counts the intermediate values it is shown.
class CountingSpline : public KtCatmullRomSpline<KtCoordSystem> {
public:
    // Adds up across evaluations until a test sets it back to 0.
    int calls = 0;
    void onValue(const KtCoordSystem&, float) override { ++calls; }
};

// The frame turned by angle about z and moved by (x, y, 0).
KtCoordSystem frame(float angle, float x, float y)
{
    KtCoordSystem M = ktMat4Identity;
    // The rotation goes in while the translation is still zero, so x and y below are the exact
    // position and are not turned by angle.
    ktMat4RotateZ(M, angle);
    M.m[12] = x;
    M.m[13] = y;
    return M;
}

// Keys at the knots, each made by key(knot).
template <typename Key>
void setUp(KtCatmullRomSpline<KtCoordSystem>& spline, KtArray<KtCoordSystem>& values,
           std::initializer_list<float> knots, Key key)
{
    // Entry i of the knots belongs to entry i of the values, so both arrays get the same size. The
    // tests pass the knots in ascending order.
    spline.knots.resize(static_cast<int>(knots.size()));
    values.resize(static_cast<int>(knots.size()));
    int i = 0;
    for (float knot : knots) {
        spline.knots.data[i] = knot;
        values.data[i] = key(knot);
        ++i;
    }
    spline.values = &values;
}

TEST(KtCatmullRomSplineTest, ReproducesLinearMotionOverEveryKnotCount)
{
    // Turning by 0.3 and moving by 1 in x per unit: every quadratic, and so
    // every blend of them, reproduces it, inside the knots and beyond.
    auto linear = [](float t) { return frame(0.3f * t, t, 2); };
    for (int count = 1; count <= 8; ++count) {
        SCOPED_TRACE(count);
        KtCatmullRomSpline<KtCoordSystem> spline;
        KtArray<KtCoordSystem> values;
        spline.knots.resize(count);
        values.resize(count);
        for (int i = 0; i < count; ++i) {
            spline.knots.data[i] = float(i);
            values.data[i] = linear(float(i));
        }
        spline.values = &values;
        for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 1.25f, 2.0f, 2.5f, 3.0f, 4.75f, 7.0f, 8.5f}) {
            SCOPED_TRACE(x);
            KtCoordSystem dst;
            spline.evaluate(dst, x);
            // A single key gives a constant: with count 1 the result at 4.75 is still the frame of
            // knot 0. From two keys on the motion continues past the last knot, so x = 8.5 expects
            // a turn by 2.55 and the position (8.5, 2).
            expectFrameNear(count == 1 ? values.data[0] : linear(x), dst, 2e-5f);
        }
    }
}

TEST(KtCatmullRomSplineTest, ReproducesQuadraticMotionAtUnevenKnots)
{
    auto quadratic = [](float t) { return frame(0, t * t, -t); };
    KtCatmullRomSpline<KtCoordSystem> spline;
    KtArray<KtCoordSystem> values;
    setUp(spline, values, {0, 0.5f, 2, 3, 5, 5.5f}, quadratic);
    for (float x : {0.25f, 0.5f, 1.0f, 2.0f, 2.9f, 4.0f, 5.25f}) {
        SCOPED_TRACE(x);
        KtCoordSystem dst;
        spline.evaluate(dst, x);
        expectFrameNear(quadratic(x), dst, 1e-4f);
    }
}

TEST(KtCatmullRomSplineTest, PassesThroughTheKeys)
{
    // Keys that no single smooth motion explains.
    const KtCoordSystem keys[] = {frame(0, 0, 0), frame(0.5f, 1, 3), frame(-0.2f, 4, 1),
                                  frame(1.0f, 2, 2), frame(0.1f, -1, 0), frame(0.7f, 3, 3), frame(0, 0, 5)};
    KtCatmullRomSpline<KtCoordSystem> spline;
    KtArray<KtCoordSystem> values(7);
    spline.knots.resize(7);
    for (int i = 0; i < 7; ++i) {
        spline.knots.data[i] = float(2 * i);
        values.data[i] = keys[i];
    }
    spline.values = &values;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        KtCoordSystem dst;
        spline.evaluate(dst, float(2 * i));
        expectFrameNear(keys[i], dst, 1e-5f);
    }
}

TEST(KtCatmullRomSplineTest, BlendedIntervalsShowTwoValuesEach)
{
    CountingSpline spline;
    KtArray<KtCoordSystem> values;
    setUp(spline, values, {0, 1, 2, 3, 4, 5, 6}, [](float t) { return frame(0.1f * t, t, 0); });
    struct Case {
        float x;
        int calls;
    };
    // The knots run from 0 to 6, so blending covers 1 to 5. At x = 3 the segments 2 to 3 and 3 to
    // 4 both run and show two values each, hence 4.
    const Case cases[] = {
        {-0.5f, 0}, {0.5f, 0},  // before k1: the first quadratic alone
        {1.5f, 2},  {2.5f, 2}, {3.5f, 2}, {4.5f, 2},
        {3, 4},                  // a knot shared by two middle segments
        {5.5f, 0}, {7, 0},       // after k(n-2): the last quadratic alone
    };
    for (const Case& c : cases) {
        spline.calls = 0;
        KtCoordSystem dst;
        spline.evaluate(dst, c.x);
        EXPECT_EQ(c.calls, spline.calls) << c.x;
    }
}

TEST(KtCatmullRomSplineTest, SegmentHandsBothQuadraticsToTheHook)
{
    // Static, so that the lambda can count without a capture and still convert to a plain function
    // pointer. The reset matters when the test runs more than once in a process.
    static int hookCalls;
    hookCalls = 0;
    auto hook = [](const KtCoordSystem&, KtCatmullRomSpline<KtCoordSystem>&, float) { ++hookCalls; };
    KtCatmullRomSpline<KtCoordSystem> spline;
    const KtCoordSystem v0 = frame(0, 0, 0), v1 = frame(0, 1, 0), v2 = frame(0, 2, 0), v3 = frame(0, 3, 0);
    KtCoordSystem dst;
    KtCatmullRomSpline<KtCoordSystem>::evaluateSegment(dst, v0, v1, v2, v3, hook, 0, 1, 2, 3, 1.5f, spline);
    EXPECT_EQ(2, hookCalls);
    expectFrameNear(frame(0, 1.5f, 0), dst, 1e-6f);
    // 2.5 lies past the inner knots 1 and 2, so nothing is blended: the count stays at 2 from the
    // first call, yet the result still follows the line.
    KtCatmullRomSpline<KtCoordSystem>::evaluateSegment(dst, v0, v1, v2, v3, hook, 0, 1, 2, 3, 2.5f, spline);
    EXPECT_EQ(2, hookCalls);
    expectFrameNear(frame(0, 2.5f, 0), dst, 1e-6f);
}

TEST(KtCatmullRomSplineTest, NoKnotsOrNaNLeaveTheResult)
{
    const KtCoordSystem untouched = frame(0.5f, 7, 7);
    KtCatmullRomSpline<KtCoordSystem> empty;
    KtCoordSystem dst = untouched;
    // No values array is attached either, so the evaluation has to end before it reads one.
    empty.evaluate(dst, 1);
    expectFrameNear(untouched, dst, 0);

    KtCatmullRomSpline<KtCoordSystem> spline;
    KtArray<KtCoordSystem> values;
    setUp(spline, values, {0, 1, 2, 3, 4}, [](float t) { return frame(0, t, 0); });
    // NaN compares false with every knot. dst still holds the untouched frame from the first half
    // of the test, and the tolerance 0 demands that it stays exactly so.
    spline.evaluate(dst, std::numeric_limits<float>::quiet_NaN());
    expectFrameNear(untouched, dst, 0);
}

}  // namespace
