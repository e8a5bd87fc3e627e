/*
 * Tests the conversion of Euler angles to rotation matrices and back, and the filters that replace
 * a triple by an equivalent one close to a reference. Angles are stored by axis, X, Y, Z at 0, 1,
 * 2, while an order lists axis codes 1 to 3, so angles are reached through order[i] - 1. Reference
 * matrices are composed from the elementary rotations of mat_reference, and matrices act on row
 * vectors. The filter mode is global state: a test that changes it sets it back to 1, the value
 * other tests start from.
 */
#include "math/ktEuler.h"

#include "math/MatReference.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

namespace {

// The float nearest to pi lies slightly above the real value. Comparisons made in double precision
// use M_PI instead.
const float pi = 3.1415927f;
const float twoPi = 2.0f * pi;

// Wraps the three axis codes so that orders can be listed in tables and initializer lists, which a
// bare array does not allow as easily.
struct Order {
    int codes[3];
};

// Three different axes per order; the first row holds the cyclic orders, the second the anticyclic
// ones.
const Order taitBryanOrders[] = {{{1, 2, 3}}, {{2, 3, 1}}, {{3, 1, 2}},
                                 {{1, 3, 2}}, {{3, 2, 1}}, {{2, 1, 3}}};
// The third code repeats the first, so a by-axis triple has one component for two turns. Cyclic
// orders come first here too.
const Order properOrders[] = {{{1, 2, 1}}, {{2, 3, 2}}, {{3, 1, 3}},
                              {{1, 3, 1}}, {{3, 2, 3}}, {{2, 1, 2}}};

// Labels failures by joining the codes without a separator: {3, 2, 1} gives "321" and {-1, 1, 3}
// gives "-113".
std::string name(const int* order)
{
    return std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
}

// Tests whether the second axis follows the first in the cycle 1, 2, 3, 1. For {3, 1, 3}, 3 % 3 +
// 1 = 1 matches; for {1, 3, 1}, 1 % 3 + 1 = 2 does not. The third code is not read, so proper
// orders work as well.
bool isCyclic(const int* order)
{
    return order[1] == order[0] % 3 + 1;
}

// R(order[2], third) · R(order[1], second) · R(order[0], first), built from the
// elementary rotations written out in the test.
void composed(float* dst, const int* order, float first, float second, float third)
{
    float R0[9], R1[9], R2[9];
    mat_reference::elementaryRotation(R0, order[0] - 1, first);
    mat_reference::elementaryRotation(R1, order[1] - 1, second);
    mat_reference::elementaryRotation(R2, order[2] - 1, third);
    // The first product is narrowed to float again because multiply() takes float operands; the
    // sums themselves run in double precision.
    double inner[9];
    mat_reference::multiply(inner, R1, R0, 3);
    float innerFloat[9];
    for (int i = 0; i < 9; ++i)
        innerFloat[i] = float(inner[i]);
    double result[9];
    mat_reference::multiply(result, R2, innerFloat, 3);
    for (int i = 0; i < 9; ++i)
        dst[i] = float(result[i]);
}

// The difference of two angles wrapped into [-pi, pi].
double angleDifference(double a, double b)
{
    // Angles on both sides of the half turn count as close: 3.1 and -3.1 differ by 6.2, which
    // becomes 6.2 - 6.283 = -0.083.
    return std::remainder(a - b, 2 * M_PI);
}

TEST(KtEulerTest, AnglesToMatrixExamples)
{
    struct Case {
        Order order;
        float rows[9];
    };
    // The values can be checked by hand. Order 3, 2, 1 gives Rx(0.1) · Ry(0.2) · Rz(0.3), whose
    // first row is (cos 0.2 · cos 0.3, cos 0.2 · sin 0.3, -sin 0.2) = (0.936293, 0.289629,
    // -0.198669).
    const Case cases[] = {
        {{{3, 2, 1}},
         {0.936293f, 0.289629f, -0.198669f, -0.275096f, 0.956425f, 0.097843f, 0.218351f,
          -0.036957f, 0.975170f}},
        {{{1, 2, 3}},
         {0.936293f, 0.312992f, -0.159345f, -0.289629f, 0.944702f, 0.153792f, 0.198669f,
          -0.097843f, 0.975170f}},
    };
    const float angles[3] = {0.1f, 0.2f, 0.3f};
    for (const Case& c : cases) {
        float M[9];
        ktEulerToMat3(M, angles, c.order.codes);
        EXPECT_LE(mat_reference::maxDifference(M, c.rows, 9), 1e-6) << name(c.order.codes);
    }
}

TEST(KtEulerTest, AnglesToMatrixComposesTheAxisRotationsInOrder)
{
    const float angles[3] = {0.7f, -1.1f, 2.3f};
    for (const Order* orders : {taitBryanOrders, properOrders})
        for (int n = 0; n < 6; ++n) {
            const int* order = orders[n].codes;
            float M[9];
            ktEulerToMat3(M, angles, order);
            float expected[9];
            // The angle follows its axis, not its place in the order. For a proper order such as
            // 1, 2, 1 the first and third arguments are therefore the same component.
            composed(expected, order, angles[order[0] - 1], angles[order[1] - 1],
                     angles[order[2] - 1]);
            EXPECT_LE(mat_reference::maxDifference(M, expected, 9), 1e-6) << name(order);

            // A point is turned by the order[2] factor first.
            const float p[3] = {0.3f, -0.5f, 0.8f};
            float turned[3];
            ktVec3MulMat3(turned, p, M);
            float stepwise[3] = {p[0], p[1], p[2]};
            // With row vectors p · (R2 · R1 · R0) equals ((p · R2) · R1) · R0, so the leftmost
            // factor is applied first and the steps count down. The product is written back over
            // its own input vector.
            for (int step = 2; step >= 0; --step) {
                float R[9];
                mat_reference::elementaryRotation(R, order[step] - 1, angles[order[step] - 1]);
                ktVec3MulMat3(stepwise, stepwise, R);
            }
            EXPECT_LE(mat_reference::maxDifference(turned, stepwise, 3), 1e-6) << name(order);
        }
}

TEST(KtEulerTest, InvalidOrderCodesContributeNoRotation)
{
    const float angles[3] = {0.4f, -0.9f, 1.3f};
    struct Case {
        Order order;
        Order valid;  // the codes that remain, 0 for none
    };
    // The unusable code stands in the first or second place. The remaining ones keep their
    // relative order: {1, 4, 3} must act like X followed by Z in the order.
    const Case cases[] = {
        {{{0, 2, 1}}, {{2, 1, 0}}},
        {{{7, 3, 2}}, {{3, 2, 0}}},
        {{{-1, 1, 3}}, {{1, 3, 0}}},
        {{{1, 4, 3}}, {{1, 3, 0}}},
    };
    for (const Case& c : cases) {
        float M[9];
        // Garbage in the destination must not leak into the result.
        for (float& e : M)
            e = std::numeric_limits<float>::quiet_NaN();
        ktEulerToMat3(M, angles, c.order.codes);
        float R0[9], R1[9], expected[9];
        // Only the first two codes of valid are read; its trailing 0 would give the index -1.
        mat_reference::elementaryRotation(R0, c.valid.codes[0] - 1, angles[c.valid.codes[0] - 1]);
        mat_reference::elementaryRotation(R1, c.valid.codes[1] - 1, angles[c.valid.codes[1] - 1]);
        ktMat3Multiply(expected, R1, R0);
        EXPECT_LE(mat_reference::maxDifference(M, expected, 9), 1e-6) << name(c.order.codes);
    }

    const int none[3] = {0, 0, 0};
    float M[9];
    ktEulerToMat3(M, angles, none);
    // With no usable code the result has to be the identity exactly, not just within a tolerance.
    EXPECT_TRUE(ktMat3Equal(M, ktMat3Identity));
}

TEST(KtEulerTest, TaitBryanAnglesRoundTrip)
{
    const float firsts[] = {-2.5f, -0.4f, 0.0f, 0.7f, 3.0f};
    // The middle angles stay inside a quarter turn either way. Outside that range (a, b, c) and (a
    // + pi, pi - b, c + pi) still describe one rotation, and extraction could not tell which of
    // them was put in.
    const float middles[] = {-1.3f, -0.8f, 0.0f, 0.5f, 1.2f};
    const float thirds[] = {-3.0f, -1.0f, 0.3f, 2.2f};
    for (const Order& o : taitBryanOrders) {
        const int* order = o.codes;
        for (float first : firsts)
            for (float middle : middles)
                for (float third : thirds) {
                    float angles[3];
                    angles[order[0] - 1] = first;
                    angles[order[1] - 1] = middle;
                    angles[order[2] - 1] = third;
                    float M[9];
                    ktEulerToMat3(M, angles, order);
                    float back[3];
                    ktMat3ToEuler(back, order, M);
                    // Compared modulo whole turns, since an angle near the half turn may come back
                    // with the other sign.
                    for (int axis = 0; axis < 3; ++axis)
                        EXPECT_NEAR(angleDifference(back[axis], angles[axis]), 0, 2e-5)
                            << name(order) << " " << first << " " << middle << " " << third
                            << " axis " << axis;
                }
    }
}

TEST(KtEulerTest, AnticyclicOrderRoundTripsUnchanged)
{
    const int order[3] = {1, 3, 2};
    const float angles[3] = {0.1f, 0.2f, 0.3f};
    float M[9];
    ktEulerToMat3(M, angles, order);
    float back[3];
    ktMat3ToEuler(back, order, M);
    // These small angles are compared directly, without wrapping, so a result off by a whole turn
    // fails here.
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(back[axis], angles[axis], 1e-6) << axis;
}

// At a middle angle of a quarter turn the first and third axes line up, so the matrix fixes only a
// sum or difference of their angles. The extracted pair may differ from 0.3 and 0.2; what counts
// is that it rebuilds the same matrix.
TEST(KtEulerTest, GimbalLockExtractionReproducesTheMatrix)
{
    const float halfPi = 1.5707964f;
    for (const Order& o : taitBryanOrders)
        for (float middle : {halfPi, -halfPi}) {
            const int* order = o.codes;
            float angles[3];
            angles[order[0] - 1] = 0.3f;
            angles[order[1] - 1] = middle;
            angles[order[2] - 1] = 0.2f;
            float M[9];
            ktEulerToMat3(M, angles, order);
            float back[3];
            ktMat3ToEuler(back, order, M);
            float again[9];
            ktEulerToMat3(again, back, order);
            EXPECT_TRUE(ktMat3ApproxEqual(again, M)) << name(order) << " " << middle;
            // The tolerance is wide because the sine is flat at the quarter turn: an angle error
            // of 0.001 changes it by only about 5e-7.
            EXPECT_NEAR(back[order[1] - 1], middle, 1e-3) << name(order);
        }
}

TEST(KtEulerTest, ProperOrdersGiveSecondAndThirdAngles)
{
    // A proper order stores its first and third angles in one component: the
    // third wins. The middle angle lies in [0, pi] for cyclic orders and in
    // [-pi, 0] for anticyclic ones.
    const float firsts[] = {-2.0f, 0.4f, 1.1f};
    const float seconds[] = {0.3f, 1.0f, 2.6f};
    const float thirds[] = {-2.8f, -0.5f, 1.9f};
    for (const Order& o : properOrders) {
        const int* order = o.codes;
        const float sign = isCyclic(order) ? 1.0f : -1.0f;
        // Finds the component of the axis the order does not use. For {1, 2, 1} it steps past 0
        // and 1 and stops at 2; for {2, 3, 2} it stays at 0. Two distinct codes among three axes
        // keep it in range.
        int missing = 0;
        while (missing + 1 == order[0] || missing + 1 == order[1])
            ++missing;
        for (float first : firsts)
            for (float second : seconds)
                for (float third : thirds) {
                    float M[9];
                    // Built with composed() because ktEulerToMat3 reads one angle for both turns
                    // about the repeated axis, while first and third differ here.
                    composed(M, order, first, sign * second, third);
                    // The 9.0 is outside the range of the tested angles, so a write to the unused
                    // component shows up.
                    float back[3] = {9.0f, 9.0f, 9.0f};
                    ktMat3ToEuler(back, order, M);
                    const std::string what = name(order) + " " + std::to_string(first) + " "
                                             + std::to_string(second) + " " + std::to_string(third);
                    EXPECT_NEAR(back[order[1] - 1], sign * second, 2e-5) << what;
                    EXPECT_NEAR(angleDifference(back[order[2] - 1], third), 0, 2e-5) << what;
                    EXPECT_EQ(back[missing], 9.0f) << what;
                }
    }
}

TEST(KtEulerTest, ProperOrderWritesOnlyItsTwoAxes)
{
    // Both turns about X take the one X angle: M = Rx(0.4) · Ry(0.9) · Rx(0.4).
    const int order[3] = {1, 2, 1};
    const float angles[3] = {0.4f, 0.9f, 0.0f};
    float M[9];
    ktEulerToMat3(M, angles, order);
    float back[3] = {0.0f, 0.0f, 5.5f};
    ktMat3ToEuler(back, order, M);
    EXPECT_NEAR(back[0], 0.4f, 1e-6);
    EXPECT_NEAR(back[1], 0.9f, 1e-6);
    EXPECT_EQ(back[2], 5.5f);
}

TEST(KtEulerTest, InvalidOrderLeavesTheAnglesAlone)
{
    float M[9];
    ktMat3Copy(M, ktMat3Identity);
    // The bad code appears in the first, third and second place in turn. Extraction then writes
    // nothing, whereas ktEulerToMat3 skips the bad code and applies the others.
    for (const Order& o : {Order{{0, 1, 2}}, Order{{1, 2, 4}}, Order{{3, -2, 1}}}) {
        float angles[3] = {1.0f, 2.0f, 3.0f};
        ktMat3ToEuler(angles, o.codes, M);
        EXPECT_EQ(angles[0], 1.0f) << name(o.codes);
        EXPECT_EQ(angles[1], 2.0f) << name(o.codes);
        EXPECT_EQ(angles[2], 3.0f) << name(o.codes);
    }
}

TEST(KtEulerTest, OtherExtractionEntryPoints)
{
    const int order[3] = {3, 2, 1};
    const float angles[3] = {0.25f, -0.5f, 1.0f};
    KtCoordSystem frame = ktMat4Identity;
    float R[9];
    ktEulerToMat3(R, angles, order);
    ktMat4SetRotation(frame, R);
    // A translation in the frame must not affect the angles read from it.
    frame.m[12] = 5.0f;
    float fromFrame[3];
    ktMat4ToEuler(frame, fromFrame, order);
    float fromGet[3];
    ktMat3GetEuler(R, fromGet, order);
    float fromTo[3];
    ktMat3ToEuler(fromTo, order, R);
    for (int axis = 0; axis < 3; ++axis) {
        // The three entry points take their arguments in different orders but must agree to the
        // last bit.
        EXPECT_EQ(fromFrame[axis], fromTo[axis]);
        EXPECT_EQ(fromGet[axis], fromTo[axis]);
        EXPECT_NEAR(fromTo[axis], angles[axis], 1e-6);
    }
}

TEST(KtEulerTest, NearestFilterPicksTheCloserTriple)
{
    struct Case {
        const char* name;
        float ref[3];
        float in[3];
        float expected[3];
    };
    // In the first case each 3.0 becomes 3.0 + pi - 2 pi = -0.1416 or pi - 3.0 = 0.1416, far
    // closer to zero. In the last, 0.1 + 2 pi = 6.383 is within a half turn of 6.2, and 0.3 - 2 pi
    // = -5.983 of -6.0.
    const Case cases[] = {
        {"equivalent triple is nearer", {0, 0, 0}, {3.0f, 3.0f, 3.0f},
         {3.0f + pi - twoPi, pi - 3.0f, 3.0f + pi - twoPi}},
        {"in itself, unchanged", {0, 0, 0}, {0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}},
        {"in moved by whole turns", {6.2f, 0, -6.0f}, {0.1f, 0.2f, 0.3f},
         {0.1f + twoPi, 0.2f, 0.3f - twoPi}},
    };
    for (const Case& c : cases) {
        float out[3];
        ktEulerFilterNearest(out, c.ref, c.in);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], c.expected[k], 1e-6) << c.name << " " << k;
    }
    float same[3] = {3.0f, 3.0f, 3.0f};
    const float ref[3] = {0, 0, 0};
    // Output and input may be the same array, so the filter cannot read an input component after
    // overwriting it.
    ktEulerFilterNearest(same, ref, same);
    EXPECT_NEAR(same[1], pi - 3.0f, 1e-6);
}

TEST(KtEulerTest, MiddleFilterDecidesByTheHalfTurnOfTheMiddleAngle)
{
    const float ref[3] = {0.0f, 0.1f, 0.0f};
    const float opposite[3] = {0.5f, 3.0f, -0.5f};
    float out[3];
    // The middle angles 0.1 and 3.0 have cosines of opposite sign, so the equivalent triple is
    // taken. 0.5 + pi = 3.64 is more than a half turn from 0 and loses a turn; -0.5 + pi = 2.64
    // stays.
    ktEulerFilterByMiddle(out, ref, opposite);
    EXPECT_NEAR(out[0], 0.5f + pi - twoPi, 1e-6);
    EXPECT_NEAR(out[1], pi - 3.0f, 1e-6);
    EXPECT_NEAR(out[2], -0.5f + pi, 1e-6);

    const float farRef[3] = {12.0f, 0.1f, -7.0f};
    const float same[3] = {0.5f, 0.2f, -0.5f};
    // Both middle angles lie in the same half turn, so only whole turns are added: 0.5 + 4 pi =
    // 13.07 for the reference 12, and -0.5 - 2 pi = -6.78 for -7.
    ktEulerFilterByMiddle(out, farRef, same);
    EXPECT_NEAR(out[0], 0.5f + 2 * twoPi, 1e-5);
    EXPECT_EQ(out[1], 0.2f);
    EXPECT_NEAR(out[2], -0.5f - twoPi, 1e-5);
}

// Two properties hold in both modes: the filtered triple gives the same matrix, and each angle
// ends within a half turn of its reference.
TEST(KtEulerTest, FiltersKeepTheRotationAndStayNearTheReference)
{
    const float ins[][3] = {{0.1f, 3.0f, 2.9f}, {-2.5f, 1.4f, 0.3f}, {2.0f, -2.2f, -3.0f}};
    const float refs[][3] = {{0, 0, 0}, {6.0f, -0.5f, 1.0f}, {-3.0f, 3.0f, -9.0f}};
    for (int mode : {0, 1})
        for (const Order& o : taitBryanOrders)
            for (const auto& in : ins)
                for (const auto& ref : refs) {
                    const int* order = o.codes;
                    float out[3];
                    ktEulerFilterWithMode(mode, out, ref, in, order);
                    float before[9], after[9];
                    ktEulerToMat3(before, in, order);
                    ktEulerToMat3(after, out, order);
                    EXPECT_TRUE(ktMat3ApproxEqual(before, after)) << "mode " << mode << " " << name(order);
                    for (int axis = 0; axis < 3; ++axis)
                        EXPECT_LE(std::fabs(out[axis] - ref[axis]), pi + 1e-5)
                            << "mode " << mode << " " << name(order) << " axis " << axis;
                }
}

TEST(KtEulerTest, FilterWorksByAxisThroughTheOrder)
{
    // By axis (0.1, 3.0, 2.9) with order (3, 2, 1) is (2.9, 3.0, 0.1) in
    // sequence; its equivalent triple is the nearer one to zero.
    const int order[3] = {3, 2, 1};
    const float ref[3] = {0, 0, 0};
    float in[3] = {0.1f, 3.0f, 2.9f};
    ktEulerFilterWithMode(0, in, ref, in, order);
    // The indices run backwards because the sequence starts with Z: the first angle in sequence,
    // 2.9, is stored at index 2.
    EXPECT_NEAR(in[2], 2.9f + pi - twoPi, 1e-6);
    EXPECT_NEAR(in[1], pi - 3.0f, 1e-6);
    EXPECT_NEAR(in[0], 0.1f + pi - twoPi, 1e-6);

    const float unchanged[3] = {7.0f, 8.0f, 9.0f};
    float out[3] = {7.0f, 8.0f, 9.0f};
    const float given[3] = {0.1f, 0.2f, 0.3f};
    // An unknown mode and an invalid order each leave the output alone. Both calls share one
    // array, so the loop below checks them together.
    ktEulerFilterWithMode(2, out, ref, given, order);
    const int invalid[3] = {3, 0, 1};
    ktEulerFilterWithMode(0, out, ref, given, invalid);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], unchanged[k]);
}

TEST(KtEulerTest, GlobalModeSelectsTheFilter)
{
    // Expects the initial mode, so it passes only if any test run earlier has restored 1.
    EXPECT_EQ(ktGetEulerFilterMode(), 1);
    const int order[3] = {1, 2, 3};
    // Mode 0 keeps this triple (it is nearer than its equivalent); mode 1
    // flips it, since the middle angles lie in opposite half turns.
    const float ref[3] = {0.0f, 0.0f, 0.0f};
    const float in[3] = {0.0f, 1.6f, 0.0f};
    float byMiddle[3];
    ktEulerFilter(byMiddle, ref, in, order);
    EXPECT_NEAR(byMiddle[1], pi - 1.6f, 1e-6);

    ktSetEulerFilterMode(0);
    EXPECT_EQ(ktGetEulerFilterMode(), 0);
    float nearest[3];
    ktEulerFilter(nearest, ref, in, order);
    EXPECT_EQ(nearest[1], 1.6f);

    // The setter stores an unknown mode as it is; the filter then writes nothing.
    ktSetEulerFilterMode(5);
    EXPECT_EQ(ktEulerFilterMode, 5);
    float untouched[3] = {4.0f, 4.0f, 4.0f};
    ktEulerFilter(untouched, ref, in, order);
    EXPECT_EQ(untouched[1], 4.0f);
    // Restored for the tests that rely on mode 1 without setting it.
    ktSetEulerFilterMode(1);
}

KtArray<float> floats(std::initializer_list<float> values)
{
    KtArray<float> array(int(values.size()));
    int i = 0;
    for (float v : values)
        array.data[i++] = v;
    return array;
}

TEST(KtEulerTest, ArrayFormsUseTheFirstThreeElements)
{
    KtArray<int> order(4);
    order.data[0] = 3;
    order.data[1] = 1;
    order.data[2] = 2;
    // The fourth elements, here an invalid code and below 100 and 7, would disturb the result if
    // they were read.
    order.data[3] = 9;
    const KtArray<float> angles = floats({0.3f, -1.2f, 2.0f, 100.0f});
    float expected[9];
    ktEulerToMat3(expected, angles.data, order.data);

    float fromArrays[9];
    ktEulerToMat3(fromArrays, angles, order);
    EXPECT_TRUE(ktMat3Equal(fromArrays, expected));
    float fromCopy[9];
    ktEulerToMat3Copy(fromCopy, KtPoint{0.3f, -1.2f, 2.0f}, order);
    EXPECT_TRUE(ktMat3Equal(fromCopy, expected));

    const KtArray<float> ref = floats({0.0f, 0.0f, 0.0f, 0.0f});
    const KtArray<float> in = floats({0.1f, 3.0f, 2.9f, 7.0f});
    KtArray<float> out = floats({0.0f, 0.0f, 0.0f, 42.0f});
    ktEulerFilter(out, ref, in, order);
    float expectedOut[3];
    ktEulerFilter(expectedOut, ref.data, in.data, order.data);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out.data[k], expectedOut[k]) << k;
    // The output's fourth element must keep its value as well.
    EXPECT_EQ(out.data[3], 42.0f);
}

TEST(KtEulerTest, SequenceFilterFollowsTheGlobalMode)
{
    const KtArray<float> ref = floats({0.0f, 0.0f, 0.0f});
    // A middle angle of 1.6 separates the modes: by middle it becomes pi - 1.6 = 1.5416, while the
    // nearest filter keeps it. There is no order argument, so the angles are taken in sequence.
    const KtArray<float> in = floats({0.0f, 1.6f, 0.0f});
    KtArray<float> out = floats({4.0f, 4.0f, 4.0f});
    float expected[3];

    ktEulerFilterSequence(out, ref, in);
    ktEulerFilterByMiddle(expected, ref.data, in.data);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out.data[k], expected[k]) << k;

    ktSetEulerFilterMode(0);
    ktEulerFilterSequence(out, ref, in);
    ktEulerFilterNearest(expected, ref.data, in.data);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out.data[k], expected[k]) << k;

    ktSetEulerFilterMode(-1);
    KtArray<float> untouched = floats({4.0f, 4.0f, 4.0f});
    ktEulerFilterSequence(untouched, ref, in);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(untouched.data[k], 4.0f) << k;
    ktSetEulerFilterMode(1);
}

TEST(KtEulerTest, HalfTurnClass)
{
    struct Case {
        float x;
        int expected;
    };
    // The class follows the sign of the cosine, with 0 for a quarter turn and for NaN. The float
    // 1.5707964 is not exactly pi / 2, yet has to count as the quarter turn, while 1.5 and 1.6
    // already fall on either side.
    const Case cases[] = {
        {1.5707964f, 0},
        {-1.5707964f, 0},
        {7 * pi / 4, 1},
        {0.0f, 1},
        {1.5f, 1},
        {1.6f, -1},
        {3.0f, -1},
        {-3.0f, -1},
        {twoPi + 0.1f, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktHalfTurnClass(c.x), c.expected) << c.x;
}

TEST(KtEulerTest, AngleNearMovesByWholeTurns)
{
    struct Case {
        float ref;
        float a;
    };
    const Case cases[] = {{0, 7.0f}, {0, -7.0f}, {10.0f, 0.0f}, {-20.0f, 30.0f}, {1.0f, 1.5f}};
    for (const Case& c : cases) {
        const float near = ktAngleNear(c.ref, c.a);
        EXPECT_LE(near, c.ref + pi) << c.ref << " " << c.a;
        EXPECT_LE(c.ref - pi, near) << c.ref << " " << c.a;
        // The shift has to be a whole number of turns. For reference 10 and angle 0 it is two,
        // giving 12.57; one turn, 6.28, would be more than pi away.
        const double turns = (double(near) - c.a) / (2 * M_PI);
        EXPECT_NEAR(turns, std::round(turns), 1e-5) << c.ref << " " << c.a;
    }
    // The bound is inclusive: an angle exactly pi from the reference is not moved to -pi.
    EXPECT_EQ(ktAngleNear(0.0f, pi), pi);
    EXPECT_EQ(ktAngleNear(1.0f, 1.5f), 1.5f);
}

// Near 1e30 neighbouring floats are far more than a turn apart, so subtracting 2 pi changes
// nothing, just as with infinity. Stepping until the angle is near would never end; the value has
// to come back unchanged.
TEST(KtEulerTest, AngleNearEndsOnValuesATurnCannotMove)
{
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ktAngleNear(0.0f, infinity), infinity);
    EXPECT_EQ(ktAngleNear(0.0f, -infinity), -infinity);
    EXPECT_EQ(ktAngleNear(0.0f, 1e30f), 1e30f);

    const float ref[3] = {0, 0, 0};
    const float in[3] = {infinity, 0.0f, 0.0f};
    float out[3];
    ktEulerFilterNearest(out, ref, in);
    EXPECT_FALSE(std::isfinite(out[0]));
}

TEST(KtEulerTest, Atan2fStoresAndReturns)
{
    float out = 0;
    // The arguments are y, then x: (1, -1) lies in the second quadrant and gives 3 pi / 4.
    const float returned = ktAtan2f(&out, 1.0f, -1.0f);
    EXPECT_EQ(out, std::atan2(1.0f, -1.0f));
    EXPECT_EQ(returned, out);
}

TEST(KtEulerTest, NearestAxisRotationKeepsOnlyTheAxisTurn)
{
    struct Case {
        const char* name;
        // Axes here are numbered from 0, unlike the codes of an order.
        int axis;
        int otherAxis;
        float angle;
        float otherAngle;
    };
    // M = R(other) · R(axis): the other turn acts after the axis turn.
    const Case cases[] = {
        {"pure Z", 2, 0, 0.5f, 0.0f},
        {"Z after X", 2, 0, 0.5f, 0.3f},
        {"Y after Z", 1, 2, 0.4f, 0.3f},
        {"X after Y", 0, 1, 0.6f, 0.25f},
        {"large X", 0, 2, -2.8f, 0.2f},
    };
    for (const Case& c : cases) {
        float axisTurn[9], otherTurn[9], M[9];
        mat_reference::elementaryRotation(axisTurn, c.axis, c.angle);
        mat_reference::elementaryRotation(otherTurn, c.otherAxis, c.otherAngle);
        ktMat3Multiply(M, otherTurn, axisTurn);
        ktMat3NearestAxisRotation(M, c.axis);
        // For Rx(0.3) · Rz(0.5), M[1] - M[3] = (1 + cos 0.3) · sin 0.5 and M[0] + M[4] = (1 + cos
        // 0.3) · cos 0.5. The common factor cancels in their ratio, which is why the Z turn of 0.5
        // can be recovered exactly.
        EXPECT_TRUE(ktMat3ApproxEqual(M, axisTurn)) << c.name;
    }
}

TEST(KtEulerDeathTest, NearestAxisRotationStopsOnAnInvalidAxis)
{
    float M[9];
    ktMat3Copy(M, ktMat3Identity);
    // 3 is the first value past the valid axes 0 to 2. The call runs in a child process, so its
    // abort does not end the test run.
    EXPECT_DEATH(ktMat3NearestAxisRotation(M, 3), "");
}

}  // namespace
