/*
 * Checks the in-place matrix builders against products worked out step by step. A test starts from
 * the identity or from a matrix filled with unlike numbers, applies a builder, and compares the
 * result with an explicit product or with the place a known point moves to. Points are row vectors
 * multiplied from the left and the translation sits in m[12] to m[14], so a "pre" builder gives
 * step · M and a "post" builder gives M · step. The small helpers build the step matrices and hold
 * the tolerances for both kinds of comparison.
 */
#include "math/ktTransform.h"

#include "math/MatReference.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Rounded to float, this is not exactly a quarter turn: its cosine is about -4e-8 instead of 0.
// Results built from it are therefore compared with a tolerance.
const float halfPi = float(M_PI / 2);

// A general matrix: column 3 is not (0, 0, 0, 1), so the tests see which
// columns a builder touches.
const KtCoordSystem general = {{1.5f, -2.0f, 0.25f, 0.5f, 3.0f, 0.5f, -1.0f, 0.25f, 2.0f, 4.0f,
                                -0.75f, 1.0f, 0.5f, 1.0f, 2.0f, 3.0f}};

// Starts from the identity so that row 3 and column 3 stay those of a pure rotation. A product
// with the result then mixes in no translation.
KtCoordSystem embed(const float* R)
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4SetRotation(M, R);
    return M;
}

KtCoordSystem elementary4(int axis, float angle)
{
    float R[9];
    mat_reference::elementaryRotation(R, axis, angle);
    return embed(R);
}

KtCoordSystem product(const KtCoordSystem& a, const KtCoordSystem& b)
{
    KtCoordSystem p;
    ktMat4Multiply(p, a, b);
    return p;
}

KtCoordSystem translation(float x, float y, float z)
{
    KtCoordSystem T = ktMat4Identity;
    T.m[12] = x;
    T.m[13] = y;
    T.m[14] = z;
    return T;
}

KtCoordSystem scaling(float x, float y, float z)
{
    KtCoordSystem S = ktMat4Identity;
    S.m[0] = x;
    S.m[5] = y;
    S.m[10] = z;
    return S;
}

// Bounds the largest difference over all sixteen entries, column 3 included, so a builder that
// touches an entry it should keep fails here too.
void expectNear(const KtCoordSystem& actual, const KtCoordSystem& expected, const char* what)
{
    EXPECT_LE(mat_reference::maxDifference(actual.m, expected.m, 16), 1e-5) << what;
}

void expectPoint(const float* actual, float x, float y, float z)
{
    EXPECT_NEAR(actual[0], x, 1e-6);
    EXPECT_NEAR(actual[1], y, 1e-6);
    EXPECT_NEAR(actual[2], z, 1e-6);
}

// One row for each axis. The axis index selects the matching reference rotation, and the four
// pointers are the builders that must agree with it, multiplied before and after, in 4x4 and in
// 3x3 form.
struct AxisBuilders {
    const char* name;
    int axis;
    void (*pre4)(KtCoordSystem&, float);
    void (*post4)(KtCoordSystem&, float);
    void (*pre3)(float*, float);
    void (*post3)(float*, float);
};

const AxisBuilders axisBuilders[] = {
    {"X", 0, ktMat4RotateX, ktMat4PostRotateX, ktMat3RotateX, ktMat3PostRotateX},
    {"Y", 1, ktMat4RotateY, ktMat4PostRotateY, ktMat3RotateY, ktMat3PostRotateY},
    {"Z", 2, ktMat4RotateZ, ktMat4PostRotateZ, ktMat3RotateZ, ktMat3PostRotateZ},
};

TEST(KtTransformTest, QuarterTurnOfIdentityIsTheElementaryRotation)
{
    // Rows are stored one after another. Row 1 is (0, 0, 1), so y goes to z, and row 2 is (0, -1,
    // 0), so z goes to -y.
    const KtCoordSystem expectedX = {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};
    KtCoordSystem pre = ktMat4Identity;
    ktMat4RotateX(pre, halfPi);
    KtCoordSystem post = ktMat4Identity;
    ktMat4PostRotateX(post, halfPi);
    expectNear(pre, expectedX, "pre");
    expectNear(post, expectedX, "post");

    // Quarter turns are counter-clockwise: X takes y to z, Y takes z to x,
    // Z takes x to y.
    const float images[3][2][3] = {
        {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}};
    for (const AxisBuilders& b : axisBuilders) {
        KtCoordSystem M = ktMat4Identity;
        b.pre4(M, halfPi);
        float moved[3];
        ktMat4TransformPoint(moved, images[b.axis][0], M);
        const float* expected = images[b.axis][1];
        expectPoint(moved, expected[0], expected[1], expected[2]);
    }
}

TEST(KtTransformTest, AxisRotationsEqualProductsWithTheElementaryRotation)
{
    // At this angle sine and cosine differ and neither is 0 or 1, so a swapped term or a wrong
    // sign shows in the result.
    const float angle = 0.7f;
    for (const AxisBuilders& b : axisBuilders) {
        const KtCoordSystem R = elementary4(b.axis, angle);

        // Pre-rotation: R · M on columns 0-2, column 3 kept.
        KtCoordSystem pre = general;
        b.pre4(pre, angle);
        KtCoordSystem expectedPre = product(R, general);
        // The full product would change column 3 as well. For X, entry m[7] would become 0.25 ·
        // cos 0.7 + 1 · sin 0.7, about 0.835, while the builder leaves 0.25. The original column
        // is put back before comparing.
        for (int r = 0; r < 4; ++r)
            expectedPre.m[4 * r + 3] = general.m[4 * r + 3];
        expectNear(pre, expectedPre, b.name);

        // No column needs restoring here: column 3 of R is (0, 0, 0, 1), so M · R keeps column 3
        // by itself.
        KtCoordSystem post = general;
        b.post4(post, angle);
        expectNear(post, product(general, R), b.name);

        float upper[9];
        ktMat4GetRotation(general, upper);
        float R3[9];
        mat_reference::elementaryRotation(R3, b.axis, angle);
        double expected3[9];
        float pre3[9];
        // The builders change their argument in place, so each form starts from a fresh copy of
        // the upper block.
        ktMat3Copy(pre3, upper);
        b.pre3(pre3, angle);
        mat_reference::multiply(expected3, R3, upper, 3);
        EXPECT_LE(mat_reference::maxDifference(pre3, expected3, 9), 1e-5) << b.name;
        float post3[9];
        ktMat3Copy(post3, upper);
        b.post3(post3, angle);
        mat_reference::multiply(expected3, upper, R3, 3);
        EXPECT_LE(mat_reference::maxDifference(post3, expected3, 9), 1e-5) << b.name;
    }
}

TEST(KtTransformTest, TranslationsEqualProductsWithATranslation)
{
    // The lambdas capture nothing and so convert to plain function pointers, with the arguments
    // fixed inside them. The step must hold the same numbers as the lambda, and the flag tells on
    // which side it multiplies.
    struct Case {
        const char* name;
        void (*apply)(KtCoordSystem&);
        KtCoordSystem step;
        bool pre;
    };
    const Case cases[] = {
        {"translate x", [](KtCoordSystem& M) { ktMat4TranslateX(M, 2.0f); }, translation(2, 0, 0), true},
        {"translate y", [](KtCoordSystem& M) { ktMat4TranslateY(M, -1.5f); }, translation(0, -1.5f, 0), true},
        {"translate z", [](KtCoordSystem& M) { ktMat4TranslateZ(M, 0.5f); }, translation(0, 0, 0.5f), true},
        {"translate", [](KtCoordSystem& M) { ktMat4Translate(M, 1, 2, 3); }, translation(1, 2, 3), true},
        {"translate by point", [](KtCoordSystem& M) { ktMat4TranslateByPoint(M, KtPoint{1, 2, 3}); },
         translation(1, 2, 3), true},
        {"post translate x", [](KtCoordSystem& M) { ktMat4PostTranslateX(M, 2.0f); }, translation(2, 0, 0), false},
        {"post translate y", [](KtCoordSystem& M) { ktMat4PostTranslateY(M, -1.5f); },
         translation(0, -1.5f, 0), false},
        {"post translate z", [](KtCoordSystem& M) { ktMat4PostTranslateZ(M, 0.5f); },
         translation(0, 0, 0.5f), false},
        {"post translate", [](KtCoordSystem& M) { ktMat4PostTranslate(M, 1, 2, 3); }, translation(1, 2, 3), false},
        {"post translate by point",
         [](KtCoordSystem& M) { ktMat4PostTranslateByPoint(M, KtPoint{1, 2, 3}); }, translation(1, 2, 3), false},
        {"pre scale", [](KtCoordSystem& M) { ktMat4PreScale(M, 2, -1, 0.5f); }, scaling(2, -1, 0.5f), true},
        {"pre scale by point", [](KtCoordSystem& M) { ktMat4PreScaleByPoint(M, KtPoint{2, -1, 0.5f}); },
         scaling(2, -1, 0.5f), true},
        {"post scale", [](KtCoordSystem& M) { ktMat4PostScale(M, 2, -1, 0.5f); }, scaling(2, -1, 0.5f), false},
        {"post scale by point", [](KtCoordSystem& M) { ktMat4PostScaleByPoint(M, KtPoint{2, -1, 0.5f}); },
         scaling(2, -1, 0.5f), false},
    };
    for (const Case& c : cases) {
        KtCoordSystem M = general;
        c.apply(M);
        // The two sides differ clearly on this matrix. Translating x by 2 before adds twice row 0
        // to row 3, giving (3.5, -3, 2.5, 4). Translating after adds twice column 3 to column 0,
        // giving 2.5, 3.5, 4 and 6.5.
        expectNear(M, c.pre ? product(c.step, general) : product(general, c.step), c.name);
    }
}

TEST(KtTransformTest, TranslateCoversColumnThree)
{
    // With m[3] set to 1, adding 2.5 times row 0 to row 3 raises m[15] from 1 to 3.5. A builder
    // that updated only three columns would leave it at 1. The numbers are exact in float, so no
    // tolerance is needed.
    KtCoordSystem M = ktMat4Identity;
    M.m[3] = 1.0f;
    ktMat4TranslateX(M, 2.5f);
    EXPECT_EQ(M.m[15], 3.5f);
}

TEST(KtTransformTest, ScalesTreatTheTranslationRowDifferently)
{
    // Scaling after the translation multiplies the moved position too, so (1, 2, 3) becomes (2, 4,
    // 6). Scaling before it changes rows 0 to 2 and leaves row 3 alone.
    KtCoordSystem post = translation(1, 2, 3);
    ktMat4PostScale(post, 2, 2, 2);
    EXPECT_EQ(post.m[12], 2.0f);
    EXPECT_EQ(post.m[13], 4.0f);
    EXPECT_EQ(post.m[14], 6.0f);

    KtCoordSystem pre = translation(1, 2, 3);
    ktMat4PreScale(pre, 2, 2, 2);
    EXPECT_EQ(pre.m[12], 1.0f);
    EXPECT_EQ(pre.m[13], 2.0f);
    EXPECT_EQ(pre.m[14], 3.0f);
    EXPECT_EQ(pre.m[0], 2.0f);

    // The 3x3 form scales columns: column 0 doubles, column 1 becomes zero and column 2 changes
    // sign, so the first row (1, 2, 3) becomes (2, 0, -3).
    float R[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ktMat3PostScale(R, 2, 0, -1);
    const float expected[9] = {2, 0, -3, 8, 0, -6, 14, 0, -9};
    EXPECT_TRUE(ktMat3Equal(R, expected));
}

// Both steps are pre forms, so the later one stands nearer to the point. (1, 0, 0) first turns to
// (0, 1, 0) and then moves to (2, 1, 0); the other order would give (0, 3, 0).
TEST(KtTransformTest, StepAddedLastActsFirstOnPoints)
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4TranslateX(M, 2);
    ktMat4RotateZ(M, halfPi);
    const KtCoordSystem expected = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1}};
    expectNear(M, expected, "Rz · T");

    const float p[3] = {1, 0, 0};
    float moved[3];
    ktMat4TransformPoint(moved, p, M);
    expectPoint(moved, 2, 1, 0);
}

TEST(KtTransformTest, RotationAboutAnAxisTurnsCounterClockwise)
{
    // Unit axis u = (1, 2, 2) / 3; v is perpendicular to it.
    const KtPoint u{1.0f / 3, 2.0f / 3, 2.0f / 3};
    const float angle = 0.9f;
    KtCoordSystem R = ktMat4Identity;
    ktMat4RotateAxis(R, u, angle);

    const float axis[3] = {u.x, u.y, u.z};
    float image[3];
    ktMat4TransformPoint(image, axis, R);
    expectPoint(image, u.x, u.y, u.z);

    // v · R = cos a · v + sin a · (u × v).
    const float v[3] = {2.0f / 3, 1.0f / 3, -2.0f / 3};
    // The product is (-2, 2, -1) / 3, again of unit length, so v and this vector span the plane in
    // which v turns.
    const double cross[3] = {u.y * v[2] - u.z * v[1], u.z * v[0] - u.x * v[2], u.x * v[1] - u.y * v[0]};
    ktMat4TransformPoint(image, v, R);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(image[i], std::cos(angle) * v[i] + std::sin(angle) * cross[i], 1e-6) << i;

    KtCoordSystem aboutZ = ktMat4Identity;
    ktMat4RotateAxis(aboutZ, KtPoint{0, 0, 1}, angle);
    KtCoordSystem elementaryZ = ktMat4Identity;
    ktMat4RotateZ(elementaryZ, angle);
    expectNear(aboutZ, elementaryZ, "about z");
    KtCoordSystem postAboutX = ktMat4Identity;
    ktMat4PostRotateAxis(postAboutX, KtPoint{1, 0, 0}, angle);
    expectNear(postAboutX, elementary4(0, angle), "post about x");
}

TEST(KtTransformTest, AxisRotationBuildersEqualProducts)
{
    // The axis has unit length, 0.36 + 0.64 = 1, and the negative angle covers a clockwise turn.
    const KtPoint u{0.6f, 0.0f, 0.8f};
    const float angle = -1.3f;
    KtCoordSystem R = ktMat4Identity;
    ktMat4RotateAxis(R, u, angle);

    // Pre form: all four columns of rows 0-2, row 3 unchanged.
    KtCoordSystem pre = general;
    ktMat4RotateAxis(pre, u, angle);
    // The plain product is expected, with no column put back: unlike the pre rotations about X, Y
    // and Z, this builder carries column 3 along.
    expectNear(pre, product(R, general), "pre");

    // Post form: columns 0-2 of all rows, column 3 unchanged.
    KtCoordSystem post = general;
    ktMat4PostRotateAxis(post, u, angle);
    expectNear(post, product(general, R), "post");
}

TEST(KtTransformTest, AboutPointRotatesAroundThatPoint)
{
    KtCoordSystem M = ktMat4Identity;
    ktMat4RotateZ(M, halfPi);
    // Wraps the rotation already in M, so it comes after it. The point (2, 0, 0) lies (1, 0, 0)
    // from the centre, turns to (0, 1, 0) from it, and ends at (1, 1, 0).
    ktMat4AboutPoint(M, KtPoint{1, 0, 0});
    float moved[3];
    const float onPoint[3] = {1, 0, 0};
    ktMat4TransformPoint(moved, onPoint, M);
    expectPoint(moved, 1, 0, 0);
    const float offPoint[3] = {2, 0, 0};
    ktMat4TransformPoint(moved, offPoint, M);
    expectPoint(moved, 1, 1, 0);
}

}  // namespace
