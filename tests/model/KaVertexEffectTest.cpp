/*
 * Covers the effects a vertex can carry, each by itself: its kind and record id, its text, its
 * reader's errors and its cloning. Effects are used through a common base with virtual read and
 * clone, so the tests check the concrete class with dynamic_cast or the kind. The last test moves
 * to the list of effects, whose copies must hold clones, as two lists owning one object would
 * delete it twice.
 */
#include "model/KaVertexEffect.h"

#include "ElementTestSupport.h"

#include <limits>
#include <memory>
#include <string>

namespace {

using element_test::messages;
using element_test::recordOf;
using element_test::RecordInput;
using element_test::RecordTest;

using KaVertexEffectTest = RecordTest;

// The values differ from each other, so mixed-up fields show. They are also exact in float and in
// six decimals, so they survive the trip through text unchanged.
KaVertexMorphL1V2Effect sampleMorph() {
    KaVertexMorphL1V2Effect morph;
    morph.op = KtPoint{1, 2, 3};
    morph.vn = 4;
    morph.lv = 0.5f;
    morph.uv = 0.25f;
    return morph;
}

KaVertexBulgeEffect sampleBulge() {
    KaVertexBulgeEffect bulge;
    bulge.bo = KtPoint{1, 2, 3};
    bulge.bc = KtPoint{-4, 5.5f, 6};
    bulge.br = 0.75f;
    bulge.vn = 9;
    bulge.fv = -1.5f;
    return bulge;
}

TEST_F(KaVertexEffectTest, EachKindCarriesItsKindAndLegacyId) {
    struct Case {
        std::unique_ptr<Ka_VertexEffect> effect;
        int kind;
        int legacyId;
    };
    // Kind and record id are separate numberings: 0 and 1 change places for morph and bulge, while
    // 2 and 3 agree. The blend effect has no record id and gets -1, the number that closes the
    // effect list in a vertex record.
    Case cases[] = {
        {std::make_unique<KaVertexMorphL1V2Effect>(), 0, 1},
        {std::make_unique<KaVertexBulgeEffect>(), 1, 0},
        {std::make_unique<KaVertexFlexEffect>(), 2, 2},
        {std::make_unique<KaVertexFlex2Effect>(), 3, 3},
        {std::make_unique<KaVertexBlendEffect>(), 4, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.effect->kind, c.kind);
        EXPECT_EQ(kaLegacyEffectId(c.effect->kind), c.legacyId) << "kind " << c.kind;
    }
}

TEST_F(KaVertexEffectTest, WritersGiveTheEffectText) {
    EXPECT_EQ(recordOf(sampleMorph()), "1.000000   2.000000   3.000000   4   0.500000   0.250000\n");
    EXPECT_EQ(recordOf(sampleBulge()),
              "1.000000   2.000000   3.000000   -4.000000   5.500000   6.000000   0.750000   9   -1.500000\n");
    EXPECT_EQ(recordOf(KaVertexFlexEffect(0.5f)), "0.500000");
    EXPECT_EQ(recordOf(KaVertexFlex2Effect(0.25f, 7)), "0.250000 7");
    // A blend effect writes nothing and reports nothing at this level; the warning about leaving
    // it out appears when a whole vertex is written.
    EXPECT_EQ(recordOf(KaVertexBlendEffect(KtPoint{1, 2, 3}, "face", "smile")), "");
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaVertexEffectTest, ReadersTakeBackWhatTheWritersWrote) {
    KaVertexMorphL1V2Effect morph;
    RecordInput morphText(recordOf(sampleMorph()));
    morph.read(morphText);
    EXPECT_EQ(morph.op.x, 1);
    EXPECT_EQ(morph.op.y, 2);
    EXPECT_EQ(morph.op.z, 3);
    EXPECT_EQ(morph.vn, 4);
    EXPECT_EQ(morph.lv, 0.5f);
    EXPECT_EQ(morph.uv, 0.25f);

    KaVertexBulgeEffect bulge;
    RecordInput bulgeText(recordOf(sampleBulge()));
    bulge.read(bulgeText);
    EXPECT_EQ(bulge.bc.x, -4);
    EXPECT_EQ(bulge.bc.y, 5.5f);
    EXPECT_EQ(bulge.br, 0.75f);
    EXPECT_EQ(bulge.vn, 9);
    EXPECT_EQ(bulge.fv, -1.5f);

    KaVertexFlex2Effect flex2;
    // Line breaks count as white space between the two numbers. Since 0.1 has no exact binary
    // form, the expected value is rounded to float in the same way.
    RecordInput flex2Text("0.1\n\n 12");
    flex2.read(flex2Text);
    EXPECT_EQ(flex2.weight, static_cast<float>(0.1));
    EXPECT_EQ(flex2.bodyId, 12);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaVertexEffectTest, AFailedGroupReportsItsOwnError) {
    struct Case {
        // A function makes the object, so every case reads into a fresh effect of its own class,
        // which the loop then owns.
        Ka_VertexEffect* (*make)();
        const char* text;
        const char* error;
    };
    // Numbers are read in groups, and the message names the group that broke off. For the bulge
    // text "1 2 3 4 5" the first group takes 1 2 3, the second finds only 4 and 5, so bc is
    // reported. With eight numbers both points are complete and the last group lacks its third
    // value.
    const Case cases[] = {
        {[]() -> Ka_VertexEffect* { return new KaVertexMorphL1V2Effect; }, "1 2",
         "Unable to read op x,y,z coords for morph effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexMorphL1V2Effect; }, "1 2 3 4 0.5",
         "Unable to read vn, lv and uv for morph effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexMorphL1V2Effect; }, "1 2 3 x 1 1",
         "Unable to read vn, lv and uv for morph effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexBulgeEffect; }, "1 2 x",
         "Unable to read bo x,y,z coords for bulge effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexBulgeEffect; }, "1 2 3 4 5",
         "Unable to read bc x,y,z coords for bulge effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexBulgeEffect; }, "1 2 3 4 5 6 7 8",
         "Unable to read br, vn and fv for bulge effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexFlexEffect; }, "", "Unable to read weight for morph effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexFlex2Effect; }, "-", "Unable to read weight for flex2 effect."},
        {[]() -> Ka_VertexEffect* { return new KaVertexFlex2Effect; }, "0.5", "Unable to read body ID for flex2 effect."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        std::unique_ptr<Ka_VertexEffect> effect(c.make());
        RecordInput in(c.text);
        effect->read(in);
        // Comparing the whole list also shows that the failing group ends the read, as a later
        // group would add a second message.
        EXPECT_EQ(messages(), std::vector<std::string>{std::string("ERROR: ") + c.error}) << "text '" << c.text << "'";
    }
}

TEST_F(KaVertexEffectTest, NumbersBeyondTheFloatRangeAreRefusedWithTheWeightsMessage) {
    KaVertexFlexEffect flex(0.5f);
    // The number fits a double but is far above the largest float, about 3.4e38. It must count as
    // unreadable and leave the weight at 0.5, not turn it into infinity.
    RecordInput in("1e300");
    flex.read(in);
    EXPECT_EQ(flex.weight, 0.5f);
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Unable to read weight for morph effect."});
}

TEST_F(KaVertexEffectTest, CloneMakesASeparateObjectOfTheSameClassAndValues) {
    KaVertexBlendEffect blend(KtPoint{1, 2, 3}, "face", "smile");
    std::unique_ptr<Ka_VertexEffect> copy(blend.clone());
    auto* blendCopy = dynamic_cast<KaVertexBlendEffect*>(copy.get());
    ASSERT_NE(blendCopy, nullptr);
    EXPECT_NE(blendCopy, &blend);
    EXPECT_EQ(blendCopy->kind, Ka_VertexEffect::blendKind);
    // The clone needs a valid marker of its own, just like an effect built by a constructor.
    EXPECT_EQ(blendCopy->aliveTag, Ka_VertexEffect::aliveMarker);
    EXPECT_EQ(blendCopy->vector.z, 3);
    EXPECT_EQ(blendCopy->sliderGroupName, "face");
    EXPECT_EQ(blendCopy->sliderName, "smile");

    // The temporary bulge is gone after this statement, so the clone must hold its own values by
    // then.
    std::unique_ptr<Ka_VertexEffect> bulgeCopy(sampleBulge().clone());
    auto* bulge = dynamic_cast<KaVertexBulgeEffect*>(bulgeCopy.get());
    ASSERT_NE(bulge, nullptr);
    EXPECT_EQ(bulge->bo.y, 2);
    EXPECT_EQ(bulge->fv, -1.5f);
}

TEST_F(KaVertexEffectTest, EffectListCopiesCloneAndAssignmentReplacesTheOwnEffects) {
    KaVertexEffects source;
    source.append(new KaVertexFlexEffect(0.5f));
    // A null entry is allowed in the list; copying keeps it as null in its place and must not call
    // clone on it.
    source.append(nullptr);
    source.append(new KaVertexFlex2Effect(0.25f, 3));

    KaVertexEffects copy(source);
    ASSERT_EQ(copy.count, 3);
    EXPECT_NE(copy.data[0], source.data[0]);
    EXPECT_EQ(copy.data[1], nullptr);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(copy.data[2])->bodyId, 3);

    KaVertexEffects target;
    target.append(new KaVertexBulgeEffect());
    target = source;  // the bulge is deleted (the sanitizer build finds a leak)
    ASSERT_EQ(target.count, 3);
    EXPECT_EQ(target.data[0]->kind, Ka_VertexEffect::flexKind);

    KaVertexEffects& alias = target;
    Ka_VertexEffect* before = target.data[0];
    // Self-assignment has to leave the very same objects in place. Deleting the target's effects
    // first would destroy the ones to be cloned.
    target = alias;
    ASSERT_EQ(target.count, 3);
    EXPECT_EQ(target.data[0], before);

    // The three lists share no effect, so clearing all of them deletes nothing twice. Each also
    // holds the null entry, which must do no harm.
    source.deleteAll();
    copy.deleteAll();
    target.deleteAll();
    EXPECT_EQ(target.count, 0);
}

}  // namespace
