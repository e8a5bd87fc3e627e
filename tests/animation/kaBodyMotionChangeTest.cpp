/*
 * Checks how the motion of one body, alone or with its descendants, is carried over to another
 * body, possibly through other mappings and motions. kaChangeBodyMotion is called with the
 * destination body, mapping and motion first, then the source ones, the destination frame range,
 * the first source frame, the recursion flag, an optional base motion and an optional channel
 * selection. Without a selection the whole pose is transferred; with one, variables are paired by
 * their uses, and structural pairing is the next resort when candidates stay ambiguous. Later
 * tests call the steps on their own: relative motion, child counts, body id pairs, variable uses
 * and structural pairs. Errors collect in ktGlobalMessages, and one left standing blocks the next
 * change, so tests that go on after an error clear them first.
 */
#include "animation/kaBodyMotionChange.h"

#include "AnimationTestSupport.h"
#include "PoseTestSupport.h"
#include "animation/kaFrameEvaluation.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pose_test;
using animation_test::globalMessages;
using animation_test::Messages;

// Two arms under the root: left shoulder 1 with left elbow 2, right
// shoulder 3 with right elbow 4; six channels each on variables 1-6, 7-12,
// 13-18 and 19-24. Frames 1 to 3 move the left arm; the right arm is still.
class BodyMotionChangeTest : public animation_test::AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        addBodies(model, {{1, 0, "lshoulder", translated(1, 0, 0)}, {2, 1, "lelbow", translated(1, 0, 0)},
                          {3, 0, "rshoulder", translated(-1, 0, 0)}, {4, 3, "relbow", translated(-1, 0, 0)}});
        // Body k starts at variable 6k - 5, so bodies 1 to 4 start at 1, 7, 13 and 19.
        for (int body = 1; body <= 4; ++body) mapping.addBodyMap(newSixChannelMap(body, 6 * body - 5));
        mapping.variableCount = 24;
        for (int id = 1; id <= 3; ++id) {
            const float f = static_cast<float>(id);
            std::vector<float> values(24, 0.0f);
            // Values follow the map order tx, ty, tz, rz, ry, rx, first for the shoulder and then
            // for the elbow. Those scaled by f differ from frame to frame, so a mixed-up frame
            // shows: the shoulder's rz is 0.3, 0.6 and 0.9. The angles are small enough that a
            // pose solved back into angles gives the same numbers.
            const float left[12] = {0.1f * f, 0, 0.2f, 0.3f * f, -0.2f, 0.1f, 0, 0.5f, 0, 0.2f * f, 0.1f, -0.3f};
            for (int i = 0; i < 12; ++i) values[i] = left[i];
            motion.insertFrame(frameWith(id, values));
        }
    }

    // Bodies are looked up by id, with the root at 0.
    const KaBody* body(int id) const { return model.bodies.data[id]; }

    // Variable ids count from 1 and frame data from 0, so first = 13 with count = 6 reads data[12]
    // to data[17].
    std::vector<float> variables(const KaFrame& frame, int first, int count) const {
        std::vector<float> values;
        for (int i = 0; i < count; ++i) values.push_back(frame.data[first - 1 + i].value);
        return values;
    }

    KaModel model;
    KaMapping mapping;
    KaMotion motion;
};

::testing::AssertionResult valuesNear(const std::vector<float>& expected, const std::vector<float>& actual) {
    // matricesNear reads as many elements from both arrays as it is told, so unequal sizes have to
    // be caught before the call.
    if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "sizes differ";
    return matricesNear(expected.data(), actual.data(), static_cast<int>(expected.size()), 1e-5f);
}

// A selection counts channels from 0, tx = 0 to rz = 5, one less than the codes 1 to 6 of the body
// maps; {3, 4, 5} selects the three rotations.
KtDArray<int> channels(std::initializer_list<int> list) {
    KtDArray<int> selection;
    for (int channel : list) selection.append(channel);
    return selection;
}

TEST_F(BodyMotionChangeTest, WholePoseWithDescendantsCopiesTheSubtree) {
    kaChangeBodyMotion(body(3), mapping, motion, body(1), mapping, motion, 1, 3, 1, true, nullptr, 1, nullptr);
    EXPECT_TRUE(globalMessages().empty());
    // Variables 1-12 are the left arm and 13-24 the right, so one comparison covers both shoulder
    // and elbow.
    for (int i = 0; i < 3; ++i) {
        const KaFrame& frame = *motion.frames.data[i];
        EXPECT_TRUE(valuesNear(variables(frame, 1, 12), variables(frame, 13, 12))) << "frame " << frame.id;
    }
}

TEST_F(BodyMotionChangeTest, WholePoseBetweenTreesOfOtherShapesChangesNothing) {
    model.addBody(5, 2, "lhand", translated(1, 0, 0));
    // The motion is both source and destination, so a copy is needed to show that nothing was
    // written.
    const KaMotion before(motion);
    kaChangeBodyMotion(body(3), mapping, motion, body(1), mapping, motion, 1, 3, 1, true, nullptr, 1, nullptr);
    // The general message comes first and the reason after it. The mismatch lies at the elbows,
    // yet the matching shoulders are not changed either, because the whole tree has to fit before
    // any frame is written.
    EXPECT_EQ((Messages{"Unable to change the motion of body 'rshoulder' and descendants.",
                        "The number of children (1) of body lelbow does not match the number of children (0) of "
                        "body relbow."}),
              globalMessages());
    EXPECT_TRUE(before.equals(motion));

    // Without descendants the shapes do not matter.
    ktGlobalMessages.clear();
    // The messages had to be cleared first, since the error of the previous call would have
    // stopped this one too.
    kaChangeBodyMotion(body(3), mapping, motion, body(1), mapping, motion, 1, 3, 1, false, nullptr, 1, nullptr);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_TRUE(valuesNear(variables(*motion.frames.data[2], 1, 6), variables(*motion.frames.data[2], 13, 6)));
    // The right elbow still holds its zeros, which shows that the descendants were left alone.
    EXPECT_TRUE(valuesNear(std::vector<float>(6, 0.0f), variables(*motion.frames.data[2], 19, 6)));
}

TEST_F(BodyMotionChangeTest, AnErrorStandingBeforeTheCallPreventsTheChange) {
    ktReportError("earlier");
    const KaMotion before(motion);
    kaChangeBodyMotion(body(3), mapping, motion, body(1), mapping, motion, 1, 3, 1, false, nullptr, 1, nullptr);
    // The earlier error is kept, and the failure message is placed before it.
    EXPECT_EQ((Messages{"Unable to change the motion of body 'rshoulder'.", "earlier"}), globalMessages());
    EXPECT_TRUE(before.equals(motion));
}

TEST_F(BodyMotionChangeTest, SelectedRotationsArePairedVariableByVariable) {
    // The 9 is a marker in a channel outside the selection; a copy of the whole pose would
    // overwrite it with 0.1, 0.2 and 0.3.
    for (int i = 0; i < 3; ++i) motion.frames.data[i]->data[12].value = 9;  // right shoulder tx
    const KtDArray<int> rotations = channels({3, 4, 5});
    kaChangeBodyMotion(body(3), mapping, motion, body(1), mapping, motion, 1, 3, 1, true, nullptr, 1, &rotations);
    EXPECT_TRUE(globalMessages().empty());
    for (int i = 0; i < 3; ++i) {
        const KaFrame& frame = *motion.frames.data[i];
        // Paired variables are copied as plain values without a detour through a matrix, so exact
        // equality is expected here instead of a tolerance.
        EXPECT_EQ(variables(frame, 4, 3), variables(frame, 16, 3));
        EXPECT_EQ(variables(frame, 10, 3), variables(frame, 22, 3));
        EXPECT_EQ((std::vector<float>{9, 0, 0}), variables(frame, 13, 3));
        // The left elbow's ty is 0.5, so a translation that slipped through would show up in
        // variable 20.
        EXPECT_EQ((std::vector<float>{0, 0, 0}), variables(frame, 19, 3));
    }
}

TEST_F(BodyMotionChangeTest, AnotherUseOfTheSourceVariableResolvesTwoCandidates) {
    // Source: both shoulders' rz read variable 4. Destination: the left
    // shoulder's rz is 1 x v20 + 1 x v21, the left elbow's rz is v20 alone;
    // the use on the elbow singles v20 out.
    KaMapping source, destination;
    source.addBodyMap(newBodyMap(1, {{6, 4}}));
    source.addBodyMap(newBodyMap(2, {{6, 4}}));
    source.variableCount = 24;
    KaUnlockedBodyMap* shoulder = newBodyMap(1, {});
    KtDArray<int> ids;
    ids.append(20);
    ids.append(21);
    KtDArray<float> ones;
    ones.append(1);
    ones.append(1);
    // Both terms have coefficient 1 on the same channel, so neither the channel nor the
    // coefficient can tell variable 20 from 21.
    shoulder->appendCombTransform(6, ids, ones, 0);
    destination.addBodyMap(shoulder);
    destination.addBodyMap(newBodyMap(2, {{6, 20}}));
    destination.variableCount = 24;
    // The target starts with 24 zero variables in each of 3 frames, so any nonzero value must come
    // from the change.
    KaMotion target(24, 3);
    const KtDArray<int> rz = channels({5});
    kaChangeBodyMotion(body(1), destination, target, body(1), source, motion, 1, 3, 1, true, nullptr, 1, &rz);
    EXPECT_TRUE(globalMessages().empty());
    // In the third frame the source value is 0.3 x 3 = 0.9, and variable 20 has to receive it
    // unchanged while 21 keeps its 0.
    EXPECT_EQ(motion.frames.data[2]->data[3].value, target.frames.data[2]->data[19].value);
    EXPECT_EQ(0, target.frames.data[2]->data[20].value);

    // Without the elbow's use the two candidates stay; the structural
    // pairing then finds a combination where the source has a rotation.
    ktGlobalMessages.clear();
    // The elbow keeps a body map but loses its driver, so variable 20 no longer has a second use.
    destination.removeBodyMap(2);
    destination.addBodyMap(newBodyMap(2, {{6, 0}}));
    kaChangeBodyMotion(body(1), destination, target, body(1), source, motion, 1, 3, 1, false, nullptr, 1, &rz);
    EXPECT_EQ((Messages{"Unable to change the motion of body 'lshoulder'.",
                        "The transformation order for the source body 'lshoulder' and the destination body "
                        "'lshoulder' do not match."}),
              globalMessages());
}

TEST_F(BodyMotionChangeTest, UsesMatchByCoefficientAsFloatsCompare) {
    // A source term of -0 finds a destination term of 0; a NaN term finds
    // nothing, not even a NaN term.
    struct Case {
        const char* name;
        float sourceCoefficient;
        float destinationCoefficient;
        bool paired;
    };
    // NaN compares unequal even to itself, so a lookup that took two NaN coefficients as the same
    // key would fail the last case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"MinusZeroAndZero", -0.0f, 0.0f, true},
                          {"EqualCoefficients", 0.5f, 0.5f, true},
                          {"OtherCoefficients", 0.5f, 0.25f, false},
                          {"NaNAndNaN", nan, nan, false}};
    for (const Case& c : cases) {
        // A combination of a single term is used because a simple transform has no coefficient
        // that could be chosen.
        const auto combination = [](int bodyId, int variableId, float coefficient) {
            KaUnlockedBodyMap* map = newBodyMap(bodyId, {});
            KtDArray<int> ids;
            ids.append(variableId);
            KtDArray<float> coefficients;
            coefficients.append(coefficient);
            map->appendCombTransform(6, ids, coefficients, 0);
            return map;
        };
        KaMapping source, destination;
        source.addBodyMap(combination(1, 4, c.sourceCoefficient));
        source.variableCount = 24;
        destination.addBodyMap(combination(1, 20, c.destinationCoefficient));
        destination.variableCount = 24;
        KaMotion target(24, 3);
        const KtDArray<int> rz = channels({5});
        kaChangeBodyMotion(body(1), destination, target, body(1), source, motion, 1, 3, 1, false, nullptr, 1, &rz);
        // A selected channel without a partner is left out silently; it is not an error.
        EXPECT_TRUE(globalMessages().empty()) << c.name;
        // Coefficients decide whether two uses match but do not scale the value: with 0.5 on both
        // sides the target still gets 0.9. Without a pair it keeps its 0.
        EXPECT_EQ(c.paired ? motion.frames.data[2]->data[3].value : 0.0f, target.frames.data[2]->data[19].value)
            << c.name;
        // A message from one case would otherwise block the change in the next.
        ktGlobalMessages.clear();
    }
}

TEST_F(BodyMotionChangeTest, AllSixChannelsWithoutPairsCopyTheWholePose) {
    // The source drives each channel by twice its variable, so no use
    // matches a destination use; the pose is copied instead.
    KaMapping source;
    KaUnlockedBodyMap* doubled = newBodyMap(1, {});
    for (const auto& [code, id] : std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 3}, {6, 4}, {5, 5}, {4, 6}}) {
        KtDArray<int> ids;
        ids.append(id);
        KtDArray<float> two;
        two.append(2);
        doubled->appendCombTransform(code, ids, two, 0);
    }
    source.addBodyMap(doubled);
    source.variableCount = 6;
    KaMotion sourceMotion;
    // Through the doubled map these values mean tx = 1, ty = 2 and rz = 0.4, which is the pose the
    // destination has to reach.
    sourceMotion.insertFrame(frameWith(1, {0.5f, 1, 0, 0.2f, 0, 0}));
    const KtDArray<int> all = channels({0, 1, 2, 3, 4, 5});
    kaChangeBodyMotion(body(3), mapping, motion, body(1), source, sourceMotion, 1, 1, 1, false, nullptr, 1, &all);
    EXPECT_TRUE(globalMessages().empty());
    // The destination map has plain drivers, so its variables hold the pose values themselves, not
    // the source variables 0.5, 1 and 0.2.
    EXPECT_TRUE(valuesNear((std::vector<float>{1, 2, 0, 0.4f, 0, 0}), variables(*motion.frames.data[0], 13, 6)));
}

TEST_F(BodyMotionChangeTest, FramesAreMatchedByIdPlusTheOffset) {
    // Id 12 is missing on purpose, so pairing frames by position instead of by id would give frame
    // 13 the pose of source frame 2.
    KaMotion target;
    addFrames(target, {frameWith(11, std::vector<float>(24, 0.0f)), frameWith(13, std::vector<float>(24, 0.0f)),
                       frameWith(14, std::vector<float>(24, 0.0f))});
    const KaMotion before(target);
    // A first destination id the destination lacks changes nothing.
    kaChangeBodyMotion(body(1), mapping, target, body(1), mapping, motion, 12, 14, 2, false, nullptr, 1, nullptr);
    // Destination frames 13 and 14 lie within the range and exist, but the missing first frame 12
    // stops the whole change.
    EXPECT_TRUE(before.equals(target));

    // Starting at 11 against 1 makes the source id the destination id minus 10. The missing frame
    // 12 is passed over, and a range end beyond the last frame is allowed.
    kaChangeBodyMotion(body(1), mapping, target, body(1), mapping, motion, 11, 20, 1, false, nullptr, 1, nullptr);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_TRUE(valuesNear(variables(*motion.frame(1), 1, 6), variables(*target.frame(11), 1, 6)));
    EXPECT_TRUE(valuesNear(variables(*motion.frame(3), 1, 6), variables(*target.frame(13), 1, 6)));
    // Frame 14 would need source frame 4, which does not exist, so it keeps its zeros.
    EXPECT_EQ(std::vector<float>(6, 0.0f), variables(*target.frame(14), 1, 6));
}

TEST_F(BodyMotionChangeTest, ShiftingABodyWithinItsOwnMotionReadsTheFramesAsTheyWere) {
    const KaMotion before(motion);
    // Frame 2 takes the pose of frame 1, and frame 3 that of frame 2. If frame 3 were read after
    // frame 2 had been written, both would end with the pose of frame 1.
    kaChangeBodyMotion(body(1), mapping, motion, body(1), mapping, motion, 2, 3, 1, false, nullptr, 1, nullptr);
    EXPECT_TRUE(valuesNear(variables(*before.frame(1), 1, 6), variables(*motion.frame(2), 1, 6)));
    EXPECT_TRUE(valuesNear(variables(*before.frame(2), 1, 6), variables(*motion.frame(3), 1, 6)));
}

TEST_F(BodyMotionChangeTest, AnIdentityDeltaOnABaseMotionGivesTheBase) {
    KaMotion still(24, 3);  // every source pose is the rest pose
    KaMotion target(24, 3);
    // With a base motion, the source contributes only its change relative to the rest pose, which
    // is none here. The target starts at zero, so the expected values can come only from the base.
    kaChangeBodyMotion(body(1), mapping, target, body(1), mapping, still, 1, 3, 1, true, &motion, 1, nullptr);
    EXPECT_TRUE(globalMessages().empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(valuesNear(variables(*motion.frames.data[i], 1, 12), variables(*target.frames.data[i], 1, 12)))
            << "frame " << i + 1;
}

TEST_F(BodyMotionChangeTest, ExtractionFollowedByApplicationReproducesTheFrame) {
    std::unique_ptr<KaUnlockedBodyMap> six(newSixChannelMap(1, 1));
    // Here rx and ry exist but are undriven, so the case with fewer than three driven rotations is
    // covered as well.
    std::unique_ptr<KaUnlockedBodyMap> zOnly(newBodyMap(1, {{1, 1}, {2, 2}, {3, 3}, {6, 4}, {5, 0}, {4, 0}}));
    const KaFrame a = frameWith(1, {1, -2, 0.5f, 0.7f, -0.3f, 0.2f});
    const KaFrame b = frameWith(2, {0.2f, 0.4f, -1, -0.1f, 0.6f, 0.3f});
    for (const KaUnlockedBodyMap* map : {six.get(), zOnly.get()}) {
        const KaReadOnlyBodyMapWrapper view(map, nullptr);
        for (int mode : {1, 2}) {
            KaFrame delta = frameWith(3, {0, 0, 0, 0, 0, 0});
            // The delta is what leads from pose b to pose a in the given mode; adding it to b must
            // give a again, provided both calls use the same mode.
            kaExtractRelativeMotion(delta, view, a, b, mode);
            KaFrame rebuilt = frameWith(4, {0, 0, 0, 0, 0, 0});
            rebuilt.addRelativeMotion(view, delta, b, mode);
            // The frames are compared as matrices because different sets of angles can describe
            // the same rotation.
            KtCoordSystem expected, actual;
            kaCoordSystemAtFrame(expected, a, view);
            kaCoordSystemAtFrame(actual, rebuilt, view);
            EXPECT_TRUE(coordSystemsNear(expected, actual, 1e-5f)) << "mode " << mode;
        }
    }
}

TEST_F(BodyMotionChangeTest, RelativeMotionIntoItsOwnBaseAddsToThePoseAsItWas) {
    // Without all three rotations the angles are added after the solve, so
    // the base must not be read from the frame being written.
    std::unique_ptr<KaUnlockedBodyMap> zOnly(newBodyMap(1, {{1, 1}, {2, 2}, {3, 3}, {6, 4}}));
    const KaReadOnlyBodyMapWrapper view(zOnly.get(), nullptr);
    const KaFrame delta = frameWith(1, {0, 0, 0.5f, 0.1f, 0, 0});
    KaFrame base(*motion.frames.data[1]);
    base.data[3].value = 4;  // beyond half a turn: the solve stores it as 4 - 2 pi
    KaFrame separate(base);
    // The reference result has its base in another frame, so writing cannot disturb what is read.
    separate.addRelativeMotion(view, delta, base, 2);
    base.addRelativeMotion(view, delta, base, 2);
    // Raw variables are compared because a matrix would hide the error looked for: reading the
    // base after the solve would start rz from 4 - 2 pi, about -2.28, and end a full turn away.
    EXPECT_TRUE(valuesNear(valuesOf(separate), valuesOf(base)));
}

TEST_F(BodyMotionChangeTest, ChildCountsAreComparedOnlyWithRecursion) {
    model.addBody(5, 2, "lhand", translated(1, 0, 0));
    // Both shoulders have one child each; the difference lies one level down, at the elbows, and
    // stays unseen without recursion.
    EXPECT_TRUE(kaCheckChildCounts(body(1), body(3), false));
    EXPECT_TRUE(kaCheckChildCounts(body(2), body(2), true));
    // The message names the body on the side of the first argument first, so swapping the
    // arguments swaps the two counts.
    EXPECT_FALSE(kaCheckChildCounts(body(3), body(1), true));
    EXPECT_EQ((Messages{"The number of children (0) of body relbow does not match the number of children (1) of "
                        "body lelbow."}),
              globalMessages());
}

TEST_F(BodyMotionChangeTest, BodyIdsArePairedByChildIndex) {
    KaBodyIdMap ids;
    EXPECT_TRUE(kaMapBodyIds(ids, body(3), body(1), true));
    // The source id is the key and the destination id the value: source 1 and its first child 2
    // map to 3 and 4.
    EXPECT_EQ((KaBodyIdMap{{1, 3}, {2, 4}}), ids);
    model.addBody(5, 4, "rhand", translated(1, 0, 0));
    ids.clear();
    // The new hand gives the right elbow a child that the left elbow lacks, so pairing by index
    // fails there.
    EXPECT_FALSE(kaMapBodyIds(ids, body(3), body(1), true));
    ids = KaBodyIdMap{{1, 7}};
    EXPECT_TRUE(kaMapBodyIds(ids, body(3), body(1), false));
    EXPECT_EQ((KaBodyIdMap{{1, 7}}), ids);  // a recorded id keeps its value
}

TEST_F(BodyMotionChangeTest, VariableUsesLeaveOutLockedAndUnselectedVariables) {
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids.insert(4);
    mapping.lockedVariables = &locked;
    KaVariableUseIndex index;
    const KtDArray<int> rotations = channels({3, 4, 5});
    // The selection drops translations 1 to 3 and the lock drops 4, which leaves variables 5 and
    // 6.
    kaChangeBodyMotionStep(index, body(1), mapping, false, &rotations);
    ASSERT_EQ(2u, index.size());
    const KaVariableUse& ry = *KtListRange(index.at(5)).begin();
    EXPECT_EQ(5, ry.variableId);
    EXPECT_EQ(1, ry.slot);
    // A simple transform counts as a use with coefficient 1, so it can match a one-term
    // combination with that coefficient.
    EXPECT_EQ(1.0f, ry.coefficient);
    EXPECT_EQ(1, ry.bodyId);
    EXPECT_EQ(1u, index.count(6));
    // The mapping belongs to the fixture and outlives the local set, so the pointer is reset
    // before the set goes away; the next call also needs variable 4 unlocked.
    mapping.lockedVariables = nullptr;

    index.clear();
    kaChangeBodyMotionStep(index, body(1), mapping, true, nullptr);
    // Without lock and selection, the recursion finds six variables on the shoulder and six on the
    // elbow.
    EXPECT_EQ(12u, index.size());
}

// --- Structural pairing messages --------------------------------------------------------------

TEST_F(BodyMotionChangeTest, StructuralPairingReportsEachMismatch) {
    struct Case {
        std::vector<std::pair<int, int>> destination;  // empty: no body map
        std::vector<std::pair<int, int>> source;
        const char* message;
    };
    // The expected texts are compared word for word, and the two order messages differ slightly:
    // translations say "for source body", rotations "for the source body". Id 0 on the destination
    // side stands for a channel that is present but undriven, which gives a "does not have"
    // message when the source drives it.
    const Case cases[] = {
        {{}, {{1, 1}}, "Destination body 'rshoulder' has no transformations, but the source body 'lshoulder' does."},
        {{{1, 13}}, {}, "Source body 'lshoulder' has no transformations, but the destination body 'rshoulder' does."},
        {{{2, 13}}, {{1, 1}},
         "The transformation order for source body 'lshoulder' and destination body 'rshoulder' do not match."},
        {{{5, 13}}, {{4, 1}},
         "The transformation order for the source body 'lshoulder' and the destination body 'rshoulder' do not "
         "match."},
        {{{4, 0}}, {{4, 1}}, "The destination body 'rshoulder' does not have an x rotation."},
        {{{2, 0}}, {{2, 1}}, "The destination body 'rshoulder' does not have a y translation."},
        {{{3, 0}}, {{3, 1}}, "The destination body 'rshoulder' does not have a z translation."},
        // A destination transform beyond the source map's end has no counterpart.
        {{{4, 13}, {5, 14}}, {{4, 1}},
         "The transformation order for the source body 'lshoulder' and the destination body 'rshoulder' do not "
         "match."},
        {{{4, 13}, {1, 0}}, {{4, 1}},
         "The transformation order for source body 'lshoulder' and destination body 'rshoulder' do not match."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping destination, source;
        // An empty list leaves the body map out altogether instead of adding a map without
        // transforms.
        if (!c.destination.empty()) {
            KaUnlockedBodyMap* map = newBodyMap(3, {});
            for (const auto& [code, id] : c.destination) map->appendTransform(code, id);
            destination.addBodyMap(map);
        }
        if (!c.source.empty()) {
            KaUnlockedBodyMap* map = newBodyMap(1, {});
            for (const auto& [code, id] : c.source) map->appendTransform(code, id);
            source.addBodyMap(map);
        }
        KtDArray<int> sourceIds;
        KtArray<KtDArray<int>> destinationIds;
        kaCollectVariablePairs(sourceIds, destinationIds, body(3), destination, body(1), source, false, nullptr);
        EXPECT_EQ((Messages{c.message}), globalMessages());
        // A body is paired as a whole or not at all: with {4, 13} and {5, 14} against {4, 1} the x
        // rotations match, but the later mismatch leaves no pair behind.
        EXPECT_EQ(0, sourceIds.count);
    }
}

TEST_F(BodyMotionChangeTest, StructuralPairingGoesOnInTheSiblingsOfAFailedSubtree) {
    // Root against root: the left elbow lacks its body map on the
    // destination side; the right arm is paired all the same.
    KaMapping destination;
    // The map is removed from a copy, since the fixture's mapping serves as the source and must
    // keep it.
    destination.assign(mapping);
    destination.removeBodyMap(2);
    KtDArray<int> sourceIds;
    KtArray<KtDArray<int>> destinationIds;
    kaCollectVariablePairs(sourceIds, destinationIds, body(0), destination, body(0), mapping, true, nullptr);
    // The root has no body map on either side, which is not a mismatch; the elbow gives the only
    // message.
    EXPECT_EQ((Messages{"Destination body 'lelbow' has no transformations, but the source body 'lelbow' does."}),
              globalMessages());
    // Three of the four bodies are paired with six variables each, and the loop below relies on
    // both lists having these 18 entries.
    ASSERT_EQ(18, sourceIds.count);
    ASSERT_EQ(18, destinationIds.count);
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(1, destinationIds.data[k].count);
        // The destination is a copy of the source mapping, so each variable has to be paired with
        // itself.
        EXPECT_EQ(sourceIds.data[k], destinationIds.data[k].data[0]);
    }
}

}  // namespace
