/*
 * Checks single transforms, the weighted sums behind combination transforms, the codes, names and
 * factories for both, and a view that treats locked variables as constants. A simple transform
 * takes its amount from the one frame value its id names, while a combination adds its constant to
 * each coefficient times the value its id names. Ids count from 1, and an id that names no value
 * of the frame contributes nothing and is never written to. Expected matrices are made by applying
 * the plain per-axis functions to the same start matrix. Many tests loop over a table of cases,
 * whose entries hold the inputs next to the results worked out by hand.
 */
#include "animation/KaUnlockedTransform.h"

#include "TransformTestSupport.h"
#include "animation/KaFrame.h"
#include "animation/KaSysVarComb.h"
#include "animation/KaTransformWrapper.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using transform_test::floats;
using transform_test::frameOf;
using transform_test::ints;
using transform_test::valuesOf;

// A matrix with distinct entries, so that every row and column matters.
KtCoordSystem sampleMatrix() {
    KtCoordSystem m;
    // The entries are multiples of 0.25, which a float holds exactly: entry 0 is -1.5 and entry 4
    // is 3.5.
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i % 5) - 1.5f + 0.25f * static_cast<float>(i);
    return m;
}

std::vector<float> entries(const KtCoordSystem& m) { return std::vector<float>(m.m, m.m + 16); }

std::string printed(const KaUnlockedTransform& t, const std::locale& locale = std::locale::classic()) {
    std::ostringstream out;
    out.imbue(locale);
    t.print(out);
    return out.str();
}

// Makes the decimal point a comma, so a number written through the stream's own locale would read
// 0,25 and fail the comparison.
class CommaNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
};

// --- Applying to matrices --------------------------------------------------------

TEST(KaUnlockedTransformTest, ApplyToMatrixPremultipliesByTheValueAboutTheAxis) {
    // Id 1 reads 0.5, id 2 reads -2 and id 3 reads 0.25, which is where the amounts of the cases
    // below come from.
    const KaFrame frame = frameOf({0.5f, -2.0f, 0.25f});
    // Names the per-axis function and the amount that must give the same matrix as the transform.
    struct Case {
        std::unique_ptr<KaUnlockedTransform> transform;
        void (*expected)(KtCoordSystem&, float);
        float amount;
    };
    // The cases own their transforms through unique_ptr and cannot be copied, so they are pushed
    // one by one instead of being listed in an initializer.
    std::vector<Case> cases;
    cases.push_back({std::make_unique<KaTranslation>(ktXAxis, 2), ktMat4TranslateX, -2.0f});
    cases.push_back({std::make_unique<KaTranslation>(ktZAxis, 3), ktMat4TranslateZ, 0.25f});
    cases.push_back({std::make_unique<KaRotation>(ktYAxis, 1), ktMat4RotateY, 0.5f});
    // 0.5 + 2 * 0.5 - 1 * -2
    cases.push_back({std::make_unique<KaCombRotation>(ktZAxis, floats({2, -1}), ints({1, 2}), 0.5f), ktMat4RotateZ,
                     3.5f});
    // Without terms the amount is the constant alone, whatever the frame holds.
    cases.push_back({std::make_unique<KaCombTranslation>(ktYAxis, floats({}), ints({}), 1.5f), ktMat4TranslateY,
                     1.5f});
    for (const Case& c : cases) {
        KtCoordSystem actual = sampleMatrix();
        KtCoordSystem expected = sampleMatrix();
        c.transform->applyToMatrix(frame, actual);
        c.expected(expected, c.amount);
        // The floats are compared exactly, so both matrices must go through the same arithmetic
        // and not merely end up close.
        EXPECT_EQ(entries(actual), entries(expected)) << printed(*c.transform);
    }
}

TEST(KaUnlockedTransformTest, UndrivenSimpleTransformsLeaveTheMatrixAlone) {
    const KaFrame frame = frameOf({1, 2});
    // Leaving out the id makes a transform that no variable drives, and a negative id has the same
    // effect.
    const KaTranslation undriven(ktXAxis);
    const KaRotation negative(ktZAxis, -1);
    // The two objects have different types, so both are cast to the common base to give the braced
    // list one element type.
    for (const KaUnlockedTransform* t : {static_cast<const KaUnlockedTransform*>(&undriven),
                                         static_cast<const KaUnlockedTransform*>(&negative)}) {
        KtCoordSystem m = sampleMatrix();
        t->applyToMatrix(frame, m);
        EXPECT_EQ(entries(m), entries(sampleMatrix())) << printed(*t);
    }
}

TEST(KaUnlockedTransformTest, AxisCodesPickTheAxisRotationOfMatricesAndRotations) {
    struct Case {
        int axis;
        void (*matrixRotation)(KtCoordSystem&, float);  // null: unchanged
        void (*rotation3)(float*, float);
    };
    // Codes 0 to 2 are the axes X, Y and Z. The codes 3 and -1 lie just outside that range and
    // must leave both kinds of matrix as they were.
    const Case cases[] = {
        {0, ktMat4RotateX, ktMat3RotateX}, {1, ktMat4RotateY, ktMat3RotateY}, {2, ktMat4RotateZ, ktMat3RotateZ},
        {3, nullptr, nullptr},             {-1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KtCoordSystem actual = sampleMatrix();
        KtCoordSystem expected = sampleMatrix();
        kaRotateAboutAxis(actual, c.axis, 0.75f);
        if (c.matrixRotation) c.matrixRotation(expected, 0.75f);
        EXPECT_EQ(entries(actual), entries(expected)) << c.axis;

        float actual3[9], expected3[9];
        // Both arrays start from the same first nine entries of the sample, so a difference
        // afterwards can only come from the rotation.
        for (int i = 0; i < 9; ++i) actual3[i] = expected3[i] = sampleMatrix().m[i];
        kaRotateMat3AboutAxis(actual3, c.axis, 0.75f);
        if (c.rotation3) c.rotation3(expected3, 0.75f);
        EXPECT_EQ(std::vector<float>(actual3, actual3 + 9), std::vector<float>(expected3, expected3 + 9)) << c.axis;
    }
}

// --- Frame values ----------------------------------------------------------------

TEST(KaUnlockedTransformTest, SimpleTransformsReadAndStoreOnlyValuesTheFrameHas) {
    struct Case {
        int id;
        float read;                  // valueFromFrame
        std::vector<float> stored;   // the frame after storing 9
    };
    // With three values in the frame, ids 1 to 3 are valid. Id 4 is one past the end, and 0 and -2
    // name nothing: these read as 0, and storing through them must neither change a value nor make
    // the frame longer.
    const Case cases[] = {
        {1, 1, {9, 2, 3}},
        {3, 3, {1, 2, 9}},
        {0, 0, {1, 2, 3}},
        {4, 0, {1, 2, 3}},
        {-2, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        KaFrame frame = frameOf({1, 2, 3});
        const KaRotation rotation(ktXAxis, c.id);
        EXPECT_EQ(rotation.valueFromFrame(frame), c.read) << c.id;
        // Storing works on a const transform because the value goes into the frame, not into the
        // transform.
        rotation.storeValueInFrame(frame, 9);
        EXPECT_EQ(valuesOf(frame), c.stored) << c.id;
    }
}

TEST(KaSysVarCombTest, EvaluateSkipsTermsOutsideTheFrame) {
    const KaFrame frame = frameOf({1, 2, 3});
    // Ids 5 and 0 name no value of the frame.
    const KaSysVarComb sum(floats({1, 10, 100, 1000}), ints({3, 5, 0, 1}), 0.5f);
    // Id 3 adds 1 * 3 and id 1 adds 1000 * 1. Coefficients that are powers of ten make it obvious
    // which term was wrongly counted.
    EXPECT_EQ(sum.evaluate(frame), 0.5f + 3 + 1000);
}

TEST(KaSysVarCombTest, ConstructionCutsArraysOfDifferentLengthsToTheShorter) {
    const KaSysVarComb sum(floats({1, 2, 3}), ints({4, 5}), 0);
    // Terms are pairs at equal positions, so the third coefficient, which has no id, is the one to
    // go.
    EXPECT_EQ(valuesOf(sum.variableIds), (std::vector<int>{4, 5}));
    EXPECT_EQ(sum.coefficients.count, 2);
}

TEST(KaSysVarCombTest, DistributeMakesTheLeastNormChangeThatReachesTheTarget) {
    struct Case {
        const char* name;
        std::vector<float> coefficients;
        std::vector<int> ids;
        float constant;
        std::vector<float> values;
        float target;
        std::vector<float> expected;
    };
    // Each value moves by its coefficient times the gap to the target divided by the sum of the
    // squared coefficients. In "constant and weights" the sum is 1 + 2 - 1 = 2, the gap to 7 is 5
    // and the squares add up to 5, so the values move by 2 and -1, to 3 and 0.
    const Case cases[] = {
        {"two equal terms", {1, 1}, {1, 2}, 0, {0, 0}, 2, {1, 1}},
        {"constant and weights", {2, -1}, {1, 2}, 1, {1, 1}, 7, {3, 0}},
        {"all coefficients zero", {0, 0}, {1, 2}, 0, {1, 2}, 5, {1, 2}},
        {"term beyond the frame", {1, 1}, {1, 4}, 0, {0, 0}, 3, {3, 0}},
        {"only terms beyond the frame", {1}, {7}, 0, {0, 0}, 3, {0, 0}},
        {"one id in two terms", {1, 1}, {2, 2}, 0, {0, 0}, 4, {0, 4}},
        {"no terms", {}, {}, 1, {5, 5}, 3, {5, 5}},
    };
    // Terms beyond the frame count neither in the sum nor in the squares: with ids 1 and 4, value
    // 1 takes the whole gap of 3. When the squares add up to zero there is nothing to divide by,
    // and the frame must stay as it is.
    for (const Case& c : cases) {
        KtDArray<float> coefficients;
        for (float v : c.coefficients) coefficients.append(v);
        KtDArray<int> ids;
        for (int id : c.ids) ids.append(id);
        const KaSysVarComb sum(coefficients, ids, c.constant);
        KaFrame frame(1, static_cast<int>(c.values.size()));
        for (std::size_t i = 0; i < c.values.size(); ++i) frame.data[i].value = c.values[i];
        sum.distribute(frame, c.target);
        const std::vector<float> actual = valuesOf(frame);
        ASSERT_EQ(actual.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], c.expected[i], 1e-5f) << c.name;
    }
}

TEST(KaSysVarCombTest, DistributeReachesTheTargetWhenEveryIdOccursOnce) {
    // The sum starts at -8, so the gap is 9.75. The squares add up to 6.5, which makes the step
    // 1.5 and moves the values to about 1.05, 1.8 and 1.75.
    KaFrame frame = frameOf({0.3f, -1.2f, 4.0f});
    const KaSysVarComb sum(floats({0.5f, 2.0f, -1.5f}), ints({1, 2, 3}), 0.25f);
    sum.distribute(frame, 1.75f);
    EXPECT_NEAR(sum.evaluate(frame), 1.75f, 1e-5f);
}

TEST(KaSysVarCombTest, RemoveTermsKeepsTheOthersInOrder) {
    struct Case {
        std::vector<int> positions;
        std::vector<int> keptIds;
    };
    // Positions refer to the terms as they stood before the call, in whatever order they are
    // given: {2, 0, -1} drops ids 6 and 4 and keeps 5. Positions without a term, such as 7 and -1,
    // are ignored, and a repeated 1 removes one term, not two.
    const Case cases[] = {{{1}, {4, 6}}, {{7}, {4, 5, 6}}, {{2, 0, -1}, {5}}, {{0, 1, 2}, {}}, {{1, 1}, {4, 6}}};
    for (const Case& c : cases) {
        KaSysVarComb sum(floats({1, 2, 3}), ints({4, 5, 6}), 0);
        KtDArray<int> positions;
        for (int p : c.positions) positions.append(p);
        sum.removeTerms(positions);
        EXPECT_EQ(valuesOf(sum.variableIds), c.keptIds);
        EXPECT_EQ(sum.coefficients.count, sum.variableIds.count);
        // Each coefficient started as its id minus 3, so this notices a coefficient that no longer
        // sits beside its own id.
        for (int i = 0; i < sum.termCount(); ++i)
            EXPECT_EQ(sum.coefficients.data[i], static_cast<float>(sum.variableIds.data[i] - 3));
    }
    KaSysVarComb sum(floats({1, 2}), ints({4, 5}), 0);
    sum.removeTerm(0);
    EXPECT_EQ(valuesOf(sum.variableIds), (std::vector<int>{5}));
    EXPECT_EQ(sum.coefficients.data[0], 2.0f);
}

TEST(KaSysVarCombTest, EqualsComparesConstantTermsAndOrder) {
    const KaSysVarComb sum(floats({1, 2}), ints({4, 5}), 0.5f);
    EXPECT_TRUE(sum.equals(KaSysVarComb(floats({1, 2}), ints({4, 5}), 0.5f)));
    // The same terms in another order evaluate alike but do not count as equal.
    EXPECT_FALSE(sum.equals(KaSysVarComb(floats({2, 1}), ints({5, 4}), 0.5f)));
    EXPECT_FALSE(sum.equals(KaSysVarComb(floats({1, 2}), ints({4, 5}), 0.25f)));
    EXPECT_FALSE(sum.equals(KaSysVarComb(floats({1}), ints({4}), 0.5f)));
    // NaN differs from itself, so this sum is not even equal to itself. A shortcut that compares
    // addresses first would break this.
    const KaSysVarComb notANumber(floats({}), ints({}), std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(notANumber.equals(notANumber));
}

// --- Codes and names -------------------------------------------------------------

TEST(KaUnlockedTransformTest, ChannelCodeAndStandardSlotFollowKindAndAxis) {
    struct Case {
        std::unique_ptr<KaUnlockedTransform> transform;
        int channelCode;
        int standardSlot;
    };
    std::vector<Case> cases;
    // Channel codes run tx, ty, tz, rx, ry, rz from 1, while standard slots put the rotations
    // first and start at 0. So ry is channel 5 but slot 1, and tz is channel 3 but slot 5.
    cases.push_back({std::make_unique<KaRotation>(ktYAxis, 1), 5, 1});
    cases.push_back({std::make_unique<KaTranslation>(ktZAxis, 1), 3, 5});
    cases.push_back({std::make_unique<KaTranslation>(ktXAxis), 1, 3});
    cases.push_back({std::make_unique<KaCombRotation>(ktXAxis, floats({}), ints({}), 0), 4, 0});
    cases.push_back({std::make_unique<KaCombTranslation>(ktYAxis, floats({}), ints({}), 0), 2, 4});
    // An axis outside 0 to 2 counts as X for the channel and gives slot 3.
    cases.push_back({std::make_unique<KaRotation>(static_cast<KtAxis>(5), 1), 4, 3});
    for (const Case& c : cases) {
        EXPECT_EQ(c.transform->channelCode(), c.channelCode) << printed(*c.transform);
        EXPECT_EQ(c.transform->standardSlot(), c.standardSlot) << printed(*c.transform);
    }
}

TEST(KaUnlockedTransformTest, ChannelNamesAndCodesMatchBothWays) {
    const char* const names[] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    for (int code = 1; code <= 6; ++code) {
        EXPECT_STREQ(kaChannelName(code).c_str(), names[code - 1]);
        EXPECT_EQ(kaChannelCode(names[code - 1]), code);
    }
    // Upper and lower case are treated alike, but the whole name has to match: a trailing space or
    // a lone "r" gives -1.
    EXPECT_EQ(kaChannelCode("Rz"), 6);
    EXPECT_EQ(kaChannelCode("TX"), 1);
    for (const char* other : {"tw", "", "tx ", "r"}) EXPECT_EQ(kaChannelCode(other), -1) << other;
    EXPECT_EQ(kaChannelCode(KtStr()), -1);
    EXPECT_TRUE(kaChannelName(0).isNull());
    EXPECT_TRUE(kaChannelName(7).isNull());
}

TEST(KaUnlockedTransformTest, TransformChannelSetsAxisAndKindOnlyForChannelCodes) {
    KtAxis axis = ktXAxis;
    int kind = 0;
    EXPECT_TRUE(kaTransformChannel(5, axis, kind));
    EXPECT_EQ(axis, ktYAxis);
    EXPECT_EQ(kind, kaRotationKind);
    EXPECT_TRUE(kaTransformChannel(3, axis, kind));
    EXPECT_EQ(axis, ktZAxis);
    EXPECT_EQ(kind, kaTranslationKind);
    // The outputs must keep what the previous call stored in them, so a caller has to test the
    // result before using them.
    EXPECT_FALSE(kaTransformChannel(7, axis, kind));
    EXPECT_EQ(axis, ktZAxis);
    EXPECT_EQ(kind, kaTranslationKind);
}

TEST(KaUnlockedTransformTest, FactoriesBuildTheChannelsTransformOrNothing) {
    for (int code = 1; code <= 6; ++code) {
        // The factories return a raw pointer that the caller has to delete, so each result goes
        // straight into a unique_ptr.
        std::unique_ptr<KaUnlockedTransform> simple(kaNewTransform(code, 9));
        ASSERT_TRUE(simple);
        EXPECT_EQ(simple->channelCode(), code);
        // Codes 1 to 3 are the translations and 4 to 6 the rotations.
        EXPECT_EQ(simple->type, code <= 3 ? kaTranslationType : kaRotationType);
        EXPECT_EQ(simple->simpleVariableId(), 9);

        // The factory takes the ids before the coefficients, while the constructors take the
        // coefficients first.
        std::unique_ptr<KaUnlockedTransform> sum(kaNewCombTransform(code, ints({2, 3}), floats({0.5f, 1}), 4));
        ASSERT_TRUE(sum);
        EXPECT_EQ(sum->channelCode(), code);
        EXPECT_EQ(sum->type, code <= 3 ? kaCombTranslationType : kaCombRotationType);
        EXPECT_TRUE(sum->combination()->equals(KaSysVarComb(floats({0.5f, 1}), ints({2, 3}), 4)));
    }
    for (int code : {0, 7, -1}) {
        EXPECT_EQ(kaNewTransform(code, 1), nullptr) << code;
        EXPECT_EQ(kaNewCombTransform(code, ints({}), floats({}), 0), nullptr) << code;
    }
}

TEST(KaUnlockedTransformTest, TypeAndAxisNames) {
    // The position in both arrays is the numeric type, 0 to 3, so renumbering the types would
    // break these names.
    const char* const longNames[] = {"Translation", "Combination Translation", "Rotation", "Combination Rotation"};
    const char* const shortNames[] = {"T", "CT", "R", "CR"};
    for (int type = 0; type < 4; ++type) {
        EXPECT_STREQ(kaTransformTypeName(type, false).c_str(), longNames[type]);
        EXPECT_STREQ(kaTransformTypeName(type, true).c_str(), shortNames[type]);
    }
    EXPECT_TRUE(kaTransformTypeName(4, false).isNull());
    EXPECT_TRUE(kaTransformTypeName(-1, true).isNull());

    const KaRotation rotation(ktZAxis, 1);
    EXPECT_STREQ(rotation.typeName(false).c_str(), "Rotation");
    EXPECT_STREQ(rotation.axisName(false).c_str(), "ZAxis");
    EXPECT_STREQ(rotation.axisName(true).c_str(), "Z");
    EXPECT_TRUE(KaRotation(static_cast<KtAxis>(3), 1).axisName(false).isNull());
}

// --- Printing, comparing, copying ------------------------------------------------

TEST(KaUnlockedTransformTest, PrintWritesTheKindTheAxisAndWhatDrivesIt) {
    EXPECT_EQ(printed(KaRotation(ktYAxis, 4)), "Rotation  YAxis  4");
    // Axis 7 prints as ZAxis, whereas axisName() gives a null string for axis 3 and channelCode()
    // counts axis 5 as X. The three fallbacks cannot stand in for one another.
    EXPECT_EQ(printed(KaTranslation(static_cast<KtAxis>(7), 0)), "Translation  ZAxis  0");
    // The constant, here 2, does not appear in the text, so two combinations that differ only in
    // it print alike. No line break follows the last coefficient.
    EXPECT_EQ(printed(KaCombTranslation(ktXAxis, floats({1, -0.5f}), ints({4, 7}), 2)),
              "CombTranslation  XAxis  \n"
              "  System Variables:\n"
              "  4\n"
              "  7\n"
              "  Coefficients:\n"
              "  1\n"
              "  -0.5");
    // Both headings are written even without terms, and the text then ends with a line break.
    EXPECT_EQ(printed(KaCombRotation(ktZAxis, floats({}), ints({}), 2)),
              "CombRotation  ZAxis  \n  System Variables:\n  Coefficients:\n");
}

TEST(KaUnlockedTransformTest, PrintWritesNumbersInTheClassicFormWhateverTheStreamLocale) {
    // The locale takes ownership of the facet and deletes it, so the bare new needs no matching
    // delete.
    const std::locale comma(std::locale::classic(), new CommaNumbers);
    std::ostringstream out;
    out.imbue(comma);
    // If the stream's flags were obeyed, id 12 would come out as c.
    out.setf(std::ios::hex, std::ios::basefield);
    KaCombRotation(ktXAxis, floats({0.25f}), ints({12}), 0).print(out);
    EXPECT_EQ(out.str(), "CombRotation  XAxis  \n  System Variables:\n  12\n  Coefficients:\n  0.25");
    // The caller's stream must keep its own locale after printing.
    EXPECT_EQ(out.getloc(), comma);
}

TEST(KaUnlockedTransformTest, EqualsComparesTypeAxisAndDriver) {
    const KaTranslation t03(ktXAxis, 3);
    EXPECT_TRUE(t03.equals(KaTranslation(ktXAxis, 3)));
    EXPECT_FALSE(t03.equals(KaTranslation(ktXAxis, 4)));
    EXPECT_FALSE(t03.equals(KaTranslation(ktYAxis, 3)));
    EXPECT_FALSE(t03.equals(KaRotation(ktXAxis, 3)));
    // This combination always yields the same amount as t03, 1 times variable 3 plus 0, but the
    // type decides first.
    EXPECT_FALSE(t03.equals(KaCombTranslation(ktXAxis, floats({1}), ints({3}), 0)));

    const KaCombRotation sum(ktYAxis, floats({1, 2}), ints({3, 4}), 0.5f);
    EXPECT_TRUE(sum.equals(KaCombRotation(ktYAxis, floats({1, 2}), ints({3, 4}), 0.5f)));
    EXPECT_FALSE(sum.equals(KaCombRotation(ktYAxis, floats({1, 2}), ints({3, 5}), 0.5f)));
    EXPECT_FALSE(sum.equals(KaCombTranslation(ktYAxis, floats({1, 2}), ints({3, 4}), 0.5f)));
}

TEST(KaUnlockedTransformTest, VariableIdsAndUsesVariable) {
    EXPECT_EQ(valuesOf(KaRotation(ktXAxis, 4).variableIds()), (std::vector<int>{4}));
    EXPECT_TRUE(KaRotation(ktXAxis, 4).usesVariable(4));
    EXPECT_FALSE(KaRotation(ktXAxis, 4).usesVariable(3));
    // Ids of 0 and below mean undriven, so the answer is false even for the very id the transform
    // stores.
    for (int undriven : {0, -3}) {
        const KaTranslation t(ktXAxis, undriven);
        EXPECT_TRUE(valuesOf(t.variableIds()).empty()) << undriven;
        EXPECT_FALSE(t.usesVariable(undriven)) << undriven;
    }
    const KaCombTranslation combination(ktXAxis, floats({1, 1, 1}), ints({5, 2, 5}), 0);
    // The combination classes also inherit a data member called variableIds from KaSysVarComb, so
    // the method of that name is called through the base class.
    const KaUnlockedTransform& sum = combination;
    EXPECT_EQ(valuesOf(sum.variableIds()), (std::vector<int>{5, 2, 5}));
    EXPECT_TRUE(sum.usesVariable(2));
    EXPECT_FALSE(sum.usesVariable(0));
}

TEST(KaUnlockedTransformTest, SetVariableIdChangesOnlySimpleTransforms) {
    KaRotation rotation(ktXAxis, 1);
    rotation.setVariableId(8);
    EXPECT_EQ(rotation.variableId, 8);
    KaCombRotation sum(ktXAxis, floats({1}), ints({3}), 0);
    // The call is ignored for a combination: its ids are changed through the sum, not through this
    // setter.
    sum.setVariableId(8);
    EXPECT_EQ(valuesOf(sum.variableIds), (std::vector<int>{3}));
    EXPECT_EQ(rotation.combination(), nullptr);
    // The pointer leads into the transform itself. It must not be deleted separately, and changes
    // made through it change the transform. A simple transform answers with null.
    EXPECT_EQ(sum.combination(), static_cast<KaSysVarComb*>(&sum));
}

TEST(KaUnlockedTransformTest, CloneIsADeepCopyOfTheSameKind) {
    std::vector<std::unique_ptr<KaUnlockedTransform>> originals;
    originals.push_back(std::make_unique<KaTranslation>(ktYAxis, 2));
    originals.push_back(std::make_unique<KaRotation>(ktZAxis, 3));
    originals.push_back(std::make_unique<KaCombTranslation>(ktXAxis, floats({1, 2}), ints({4, 5}), 0.5f));
    originals.push_back(std::make_unique<KaCombRotation>(ktYAxis, floats({3}), ints({6}), -1));
    for (const auto& original : originals) {
        std::unique_ptr<KaUnlockedTransform> copy(original->clone());
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), original.get());
        EXPECT_EQ(copy->type, original->type);
        EXPECT_TRUE(copy->equals(*original)) << printed(*original);
        // Only the two combinations get past this test. If the copy shared its arrays with the
        // original, the added term would show up in both and they would still compare equal.
        if (KaSysVarComb* sum = copy->combination()) {
            sum->appendTerm(9, 1);
            EXPECT_FALSE(copy->equals(*original));
            EXPECT_EQ(original->combination()->termCount() + 1, sum->termCount());
        }
    }
}

// --- The locked view -------------------------------------------------------------

TEST(KaTransformWrapperTest, ASetThatIsNotEnabledLocksNothing) {
    KaLockedVariableSet locked;
    // The set is left at its default, not enabled, so listing id 5 has no effect.
    locked.ids = {5};
    const KaRotation rotation(ktXAxis, 5);
    const KaTransformWrapper view(&rotation, &locked);
    int id = 0;
    EXPECT_TRUE(view.unlockedSimpleVariable(id));
    EXPECT_EQ(id, 5);
    EXPECT_STREQ(view.typeName(false).c_str(), "Rotation");
    EXPECT_EQ(valuesOf(view.unlockedVariableIds()), (std::vector<int>{5}));
    EXPECT_TRUE(view.usesUnlockedVariable(5));
}

TEST(KaTransformWrapperTest, ALockedSimpleTransformReadsAsACombination) {
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids = {5};
    const KaRotation rotation(ktXAxis, 5);
    const KaTransformWrapper view(&rotation, &locked);
    // The -7 is a marker that shows the output is not written when the answer is false.
    int id = -7;
    EXPECT_FALSE(view.unlockedSimpleVariable(id));
    EXPECT_EQ(id, -7);
    // A locked variable is as good as a constant, so nothing free drives the rotation any more and
    // it reads as a combination without unlocked terms.
    EXPECT_STREQ(view.typeName(false).c_str(), "Combination Rotation");
    EXPECT_STREQ(view.typeName(true).c_str(), "CR");
    EXPECT_TRUE(valuesOf(view.unlockedVariableIds()).empty());
    EXPECT_FALSE(view.usesUnlockedVariable(5));

    const KaTranslation translation(ktXAxis, 6);
    EXPECT_STREQ(KaTransformWrapper(&translation, &locked).typeName(true).c_str(), "T");
    // A null set locks nothing, like one that is not enabled.
    EXPECT_STREQ(KaTransformWrapper(&translation, nullptr).typeName(false).c_str(), "Translation");
    const KaTranslation undriven(ktXAxis, 0);
    // With no set at all the answer is still false, because id 0 names no variable. A false result
    // alone does not prove that something is locked.
    EXPECT_FALSE(KaTransformWrapper(&undriven, nullptr).unlockedSimpleVariable(id));
}

TEST(KaTransformWrapperTest, UnlockedCombinationFoldsLockedTermsIntoTheConstant) {
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids = {2, 9};
    const KaFrame frame = frameOf({10, 4, 1});
    const KaCombTranslation sum(ktXAxis, floats({2, 3, -1, 5}), ints({1, 2, 3, 9}), 1);
    const KaTransformWrapper view(&sum, &locked);
    // Locked id 2 has coefficient 3 and the frame value 4, so 12 joins the constant 1 to make 13,
    // and ids 1 and 3 stay as terms in their order. The result fits this frame only, since another
    // value for id 2 would give another constant.
    const KaSysVarComb unlocked = view.unlockedCombination(sum, frame);
    // Id 9 is locked but names no value of the frame: it adds nothing.
    EXPECT_TRUE(unlocked.equals(KaSysVarComb(floats({2, -1}), ints({1, 3}), 3 * 4 + 1)));
    // The list of ids needs no frame: 2 and 9 drop out merely because they are locked.
    EXPECT_EQ(valuesOf(view.unlockedVariableIds()), (std::vector<int>{1, 3}));
    EXPECT_TRUE(view.usesUnlockedVariable(3));
    EXPECT_FALSE(view.usesUnlockedVariable(2));
}

}  // namespace
