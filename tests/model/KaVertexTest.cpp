/*
 * Tests the vertex: a position plus a list of effects it owns, written as three coordinates, then
 * id and data for each effect, and a closing -1. Reading merges effects of the same kind and
 * target while it goes, and copying clones them, so ownership matters in nearly every test:
 * effects handed to addEffect are freed by the vertex, removed or merged ones by the caller. Later
 * tests cover weights, transformation, the vertex with a mode, and two functions over whole vertex
 * lists, duplicate removal and the loop normal.
 */
#include "model/KaVertex.h"

#include "ElementTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using model_test::LimitedBuf;
using element_test::messages;
using element_test::newest;
using element_test::recordOf;
using element_test::RecordInput;
using element_test::RecordOutput;
using element_test::RecordTest;

using KaVertexTest = RecordTest;

KaVertex vertexAt(float x, float y, float z) { return KaVertex(KtPoint{x, y, z}); }

// Gives null when the effect is of another class, so callers can assert on the result before using
// it. The index is not checked and must lie below the effect count.
const KaVertexFlexEffect* flexOf(const KaVertex& v, int i) {
    return dynamic_cast<const KaVertexFlexEffect*>(v.effects.data[i]);
}
const KaVertexFlex2Effect* flex2Of(const KaVertex& v, int i) {
    return dynamic_cast<const KaVertexFlex2Effect*>(v.effects.data[i]);
}

TEST_F(KaVertexTest, ReadsAVertexWithoutEffects) {
    // Starting away from the origin proves that the zeros come from the text. The merge counter is
    // optional, hence the null below.
    KaVertex v = vertexAt(9, 9, 9);
    RecordInput in("0 0 0 -1");
    EXPECT_TRUE(v.read(in, nullptr));
    EXPECT_TRUE(kaSamePosition(v, KtPoint{0, 0, 0}));
    EXPECT_EQ(v.effects.count, 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaVertexTest, MergesFlexEffectsAndFlex2EffectsTowardTheSameBody) {
    KaVertex v;
    // The flex weights 0.5 and 0.25 add up to 0.75, and the flex2 weights toward body 7, 0.25 and
    // 0.125, to 0.375. Body 8 appears once and stays as it is. That makes two merges, and the
    // three effects left keep the order in which they first appeared.
    RecordInput in("1 2 3  2 0.5  3 0.25 7  2 0.25  3 0.5 8  3 0.125 7 -1");
    int merged = 0;
    ASSERT_TRUE(v.read(in, &merged));
    EXPECT_EQ(merged, 2);
    ASSERT_EQ(v.effects.count, 3);
    ASSERT_NE(flexOf(v, 0), nullptr);
    EXPECT_EQ(flexOf(v, 0)->weight, 0.75f);
    ASSERT_NE(flex2Of(v, 1), nullptr);
    EXPECT_EQ(flex2Of(v, 1)->bodyId, 7);
    EXPECT_EQ(flex2Of(v, 1)->weight, 0.375f);
    ASSERT_NE(flex2Of(v, 2), nullptr);
    EXPECT_EQ(flex2Of(v, 2)->bodyId, 8);
}

TEST_F(KaVertexTest, MergesIntoTheFirstEffectOfItsKindAlsoInAVertexOfManyEffects) {
    // Effect i is a flex effect when i is a multiple of `flexEvery`, else a
    // flex2 effect toward body 1 + i % bodies; the expected effects come
    // from a plain walk over the ones kept so far.
    struct Case {
        int effects;
        int bodies;
        int flexEvery;
    };
    // In the first case i = 0, 3, 6 and 9 are flex effects and become one, with three merges. The
    // others go to bodies 2, 3, 1, 2, 4, 1, which adds two merges: five in all, with five effects
    // kept. The third case has one flex effect and sixteen different bodies, so nothing merges and
    // all 17 stay.
    const Case cases[] = {{10, 4, 3}, {16, 20, 5}, {17, 20, 100}, {40, 25, 7}, {90, 30, 11}};
    for (const Case& c : cases) {
        std::string text = "1 2 3";
        struct Kept {
            int bodyId;  // 0 for a flex effect
            float weight;
        };
        std::vector<Kept> expected;
        int expectedMerges = 0;
        for (int i = 0; i < c.effects; ++i) {
            const bool flex = i % c.flexEvery == 0;
            const int bodyId = flex ? 0 : 1 + i % c.bodies;
            const std::string weight = std::to_string(1.0f / static_cast<float>(i + 2));
            text += flex ? "  2 " + weight : "  3 " + weight + " " + std::to_string(bodyId);
            // to_string keeps six decimals, so 1/3 becomes 0.333333. The expected sum must start
            // from that text and not from the unrounded value, or the exact comparison below would
            // fail.
            const float readWeight = std::stof(weight);
            auto first =
                std::find_if(expected.begin(), expected.end(), [&](const Kept& k) { return k.bodyId == bodyId; });
            if (first == expected.end()) {
                expected.push_back(Kept{bodyId, readWeight});
            } else {
                // Float sums depend on their order, so the weights are added in the order in which
                // they are read.
                first->weight += readWeight;
                ++expectedMerges;
            }
        }
        text += " -1";

        KaVertex v;
        RecordInput in(text);
        int merged = 0;
        ASSERT_TRUE(v.read(in, &merged)) << c.effects;
        EXPECT_EQ(merged, expectedMerges) << c.effects;
        ASSERT_EQ(v.effects.count, static_cast<int>(expected.size())) << c.effects;
        for (int i = 0; i < v.effects.count; ++i) {
            const Kept& k = expected[static_cast<std::size_t>(i)];
            if (k.bodyId == 0) {
                ASSERT_NE(flexOf(v, i), nullptr) << c.effects << " " << i;
                EXPECT_EQ(flexOf(v, i)->weight, k.weight) << c.effects << " " << i;
            } else {
                ASSERT_NE(flex2Of(v, i), nullptr) << c.effects << " " << i;
                EXPECT_EQ(flex2Of(v, i)->bodyId, k.bodyId) << c.effects << " " << i;
                EXPECT_EQ(flex2Of(v, i)->weight, k.weight) << c.effects << " " << i;
            }
        }
    }
}

TEST_F(KaVertexTest, ReadFailuresReportTheirCause) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    // Only -1 closes the effect list; any other number without an effect, such as 5 or -7, is an
    // unknown type. When an effect's data breaks off, the vertex's message stands before the one
    // from the effect itself.
    const Case cases[] = {
        {"1 2", {"ERROR: Unable to read x,y and z."}},
        {"1 2 3", {"ERROR: Unable to read effect type."}},
        {"1 2 3 5 -1", {"ERROR: Unknown vertex effect type - 5."}},
        {"1 2 3 -7", {"ERROR: Unknown vertex effect type - -7."}},
        {"1 2 3 0 1 2",
         {"ERROR: Unable to read bulge effect.", "ERROR: Unable to read bo x,y,z coords for bulge effect."}},
        {"1 2 3 1 1 2 3 4",
         {"ERROR: Unable to read morph effect.", "ERROR: Unable to read vn, lv and uv for morph effect."}},
        {"1 2 3 2 -", {"ERROR: Unable to read flex effect.", "ERROR: Unable to read weight for morph effect."}},
        {"1 2 3 3 0.5", {"ERROR: Unable to read flex2 effect.", "ERROR: Unable to read body ID for flex2 effect."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaVertex v = vertexAt(7, 8, 9);
        RecordInput in(c.text);
        EXPECT_FALSE(v.read(in, nullptr)) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
}

TEST_F(KaVertexTest, AFailedPositionLeavesThePositionAsItWas) {
    KaVertex v = vertexAt(7, 8, 9);
    // Two of the three coordinates can be read here. The position may only be replaced once all
    // three are there, so 7, 8, 9 must survive.
    RecordInput in("1 2 x");
    EXPECT_FALSE(v.read(in, nullptr));
    EXPECT_TRUE(kaSamePosition(v, KtPoint{7, 8, 9}));
}

TEST_F(KaVertexTest, WritesPositionEffectsAndTheClosingId) {
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlexEffect(0.5f));
    v.addEffect(new KaVertexFlex2Effect(0.25f, 7));
    // Flex and flex2 texts end without a blank, so the vertex has to put one after each, or the
    // next id would run into the number before it.
    EXPECT_EQ(recordOf(v), "1.000000   2.000000   3.000000   2 0.500000 3 0.250000 7 -1\n");
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaVertexTest, EveryLegacyEffectRoundTrips) {
    KaVertex v = vertexAt(-1.5f, 0.25f, 100);
    auto* bulge = new KaVertexBulgeEffect;
    bulge->bo = KtPoint{1, 2, 3};
    bulge->bc = KtPoint{4, 5, 6};
    bulge->br = 0.5f;
    bulge->vn = 12;
    bulge->fv = 0.125f;
    auto* morph = new KaVertexMorphL1V2Effect;
    morph->op = KtPoint{-1, -2, -3};
    morph->vn = 3;
    morph->lv = 1.5f;
    morph->uv = 2.5f;
    v.addEffect(bulge);
    v.addEffect(morph);
    v.addEffect(new KaVertexFlexEffect(0.5f));
    v.addEffect(new KaVertexFlex2Effect(0.25f, 4));

    std::string text = recordOf(v);
    KaVertex back;
    // The extra number follows the record directly, to show later where the reader stopped.
    RecordInput in(text + "42");
    ASSERT_TRUE(back.read(in, nullptr));
    // Equal text covers the fields that aren't checked one by one below, such as the bulge's bo or
    // the flex2 weight.
    EXPECT_EQ(recordOf(back), text);
    ASSERT_EQ(back.effects.count, 4);
    auto* bulgeBack = dynamic_cast<KaVertexBulgeEffect*>(back.effects.data[0]);
    ASSERT_NE(bulgeBack, nullptr);
    EXPECT_EQ(bulgeBack->bc.z, 6);
    EXPECT_EQ(bulgeBack->vn, 12);
    auto* morphBack = dynamic_cast<KaVertexMorphL1V2Effect*>(back.effects.data[1]);
    ASSERT_NE(morphBack, nullptr);
    EXPECT_EQ(morphBack->uv, 2.5f);
    int next = 0;
    in >> next;
    EXPECT_EQ(next, 42);  // the reader stops right after the closing id
}

TEST_F(KaVertexTest, ABlendEffectIsLeftOutWithOneWarning) {
    KaVertex a = vertexAt(1, 2, 3);
    a.addEffect(new KaVertexFlexEffect(0.5f));
    // The blend effect stands between two others on purpose. Its record id is -1, the same as the
    // closing id, so writing it would end the vertex early and leave the flex2 data to be read as
    // the start of the next vertex.
    a.addEffect(new KaVertexBlendEffect(KtPoint{1, 0, 0}, "face", "smile"));
    a.addEffect(new KaVertexFlex2Effect(0.25f, 7));
    KaVertex b = vertexAt(4, 5, 6);
    b.addEffect(new KaVertexBlendEffect());

    RecordOutput out;
    a.write(out);
    // The second vertex drops a blend effect too, yet the list must still hold a single warning.
    b.write(out);
    EXPECT_EQ(out.str(),
              "1.000000   2.000000   3.000000   2 0.500000 3 0.250000 7 -1\n"
              "4.000000   5.000000   6.000000   -1\n");
    EXPECT_EQ(messages(), std::vector<std::string>{"WARNING: Blend vertex effect cannot be written and is left out."});

    // What was written reads back as two whole vertices.
    RecordInput in(out.str());
    KaVertex first;
    KaVertex second;
    ASSERT_TRUE(first.read(in, nullptr));
    ASSERT_TRUE(second.read(in, nullptr));
    EXPECT_EQ(first.effects.count, 2);
    EXPECT_TRUE(kaSamePosition(second, KtPoint{4, 5, 6}));
}

TEST_F(KaVertexTest, TheBlendWarningNeverHidesAnError) {
    // An error is already in the list when the blend effect is dropped, and then no warning is
    // added, so the error stays the only entry.
    ktReportError("Earlier failure.");
    KaVertex v;
    v.addEffect(new KaVertexBlendEffect());
    EXPECT_EQ(recordOf(v), "0.000000   0.000000   0.000000   -1\n");
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Earlier failure."});
}

TEST_F(KaVertexTest, AFailedStreamIsReported) {
    LimitedBuf sink(0);
    std::ostream out(&sink);
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlexEffect(0.5f));
    v.write(out);
    // The effect adds no message of its own, since a failed position ends the write.
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Unable to write x,y and z."});
}

TEST_F(KaVertexTest, AFailingEffectStopsTheVertex) {
    KaVertex v;
    v.addEffect(new KaVertexMorphL1V2Effect);
    v.addEffect(new KaVertexFlexEffect(1));
    // Room for the position only ("0.000000   " three times) and the id.
    LimitedBuf sink(35);
    std::ostream out(&sink);
    // A plain stream is used here, so fixed notation has to be set by hand. In the default format
    // 0 would print as a single digit and the room would no longer end right after the id: 3 times
    // 11 characters plus 2 make 35.
    out.setf(std::ios::fixed, std::ios::floatfield);
    v.write(out);
    EXPECT_EQ(sink.text(), "0.000000   0.000000   0.000000   1 ");
    // The flex effect's id 2 is missing and neither message speaks of it, so the vertex gave up
    // after the morph effect.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"ERROR: Unable to write effect.", "ERROR: Unable to write morph effect data."}));
}

TEST_F(KaVertexTest, CopiesOwnSeparateClonesOfTheEffects) {
    auto* source = new KaVertex(vertexAt(1, 2, 3));
    source->addEffect(new KaVertexFlex2Effect(0.5f, 4));
    source->addEffect(new KaVertexBlendEffect(KtPoint{0, 1, 0}, "g", "s"));

    KaVertex copy(*source);
    KaVertex assigned = vertexAt(5, 5, 5);
    // The target has an effect before the assignment, which must be deleted and not kept beside
    // the clones.
    assigned.addEffect(new KaVertexFlexEffect(1));
    assigned = *source;
    delete source;  // the copies keep effects of their own

    for (const KaVertex* v : {&copy, &assigned}) {
        EXPECT_TRUE(kaSamePosition(*v, KtPoint{1, 2, 3}));
        ASSERT_EQ(v->effects.count, 2);
        ASSERT_NE(flex2Of(*v, 0), nullptr);
        EXPECT_EQ(flex2Of(*v, 0)->bodyId, 4);
        auto* blend = dynamic_cast<const KaVertexBlendEffect*>(v->effects.data[1]);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(blend->sliderName, "s");
    }
    // The two copies must not share effects with each other either, since each deletes its own
    // when it goes.
    EXPECT_NE(copy.effects.data[0], assigned.effects.data[0]);
}

TEST_F(KaVertexTest, SelfAssignmentKeepsPositionAndEffects) {
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlexEffect(0.5f));
    KaVertex& alias = v;
    // An assignment that cleared the target before cloning would lose the effect here, as both
    // sides are the same vertex.
    v = alias;
    ASSERT_EQ(v.effects.count, 1);
    EXPECT_EQ(flexOf(v, 0)->weight, 0.5f);
    EXPECT_TRUE(kaSamePosition(v, KtPoint{1, 2, 3}));
}

TEST_F(KaVertexTest, RemoveEffectMovesTheLastIntoItsPlaceWithoutDeleting) {
    KaVertex v;
    auto* first = new KaVertexFlexEffect(1);
    auto* second = new KaVertexFlexEffect(2);
    auto* third = new KaVertexFlexEffect(3);
    v.addEffect(first);
    v.addEffect(second);
    v.addEffect(third);
    // Order isn't kept: the third effect fills the gap at index 0 and the second stays at 1. The
    // removed effect belongs to the caller from now on, which is why the test deletes it at the
    // end.
    v.removeEffect(first);
    ASSERT_EQ(v.effects.count, 2);
    EXPECT_EQ(v.effects.data[0], third);
    EXPECT_EQ(v.effects.data[1], second);
    v.removeEffect(first);  // no longer there
    EXPECT_EQ(v.effects.count, 2);
    EXPECT_EQ(first->weight, 1);  // still alive
    delete first;
}

// The result tells who owns the effect afterwards: 1 means it was appended and the vertex will
// free it, 0 means only its weight was added to an existing one and the caller must still delete
// it. Flex gets 0.5 + 0.25 = 0.75; body 2 gets 0.25 + 0.5 = 0.75. Three effects remain: flex2
// toward body 2, flex, and flex2 toward body 3.
TEST_F(KaVertexTest, AddFlexEffectsMergeOrAppend) {
    KaVertex v;
    v.addEffect(new KaVertexFlex2Effect(0.25f, 2));
    auto* flex = new KaVertexFlexEffect(0.5f);
    EXPECT_EQ(v.addFlexEffect(flex), 1);
    auto* more = new KaVertexFlexEffect(0.25f);
    EXPECT_EQ(v.addFlexEffect(more), 0);
    delete more;
    EXPECT_EQ(flex->weight, 0.75f);

    auto* otherBody = new KaVertexFlex2Effect(0.5f, 3);
    EXPECT_EQ(v.addFlex2Effect(otherBody), 1);
    auto* sameBody = new KaVertexFlex2Effect(0.5f, 2);
    EXPECT_EQ(v.addFlex2Effect(sameBody), 0);
    delete sameBody;
    EXPECT_EQ(flex2Of(v, 0)->weight, 0.75f);
    EXPECT_EQ(v.effects.count, 3);
}

TEST_F(KaVertexTest, NormalizeFlex2WeightsOnlyScalesSumsAboveOne) {
    struct Case {
        float a;
        float b;
        float expectedA;
        float expectedB;
    };
    // Weights 0.6 and 0.6 add up to 1.2, and dividing by that gives 0.5 each; 3 and 1 become 0.75
    // and 0.25. A sum of exactly 1 or less stays untouched, so 0.3 and 0.3 are not scaled up.
    const Case cases[] = {{0.6f, 0.6f, 0.5f, 0.5f}, {0.3f, 0.3f, 0.3f, 0.3f}, {0.5f, 0.5f, 0.5f, 0.5f},
                          {3, 1, 0.75f, 0.25f}};
    for (const Case& c : cases) {
        KaVertex v;
        v.addEffect(new KaVertexFlex2Effect(c.a, 1));
        v.addEffect(new KaVertexFlexEffect(5));  // not a flex2: neither summed nor scaled
        // Null entries may stand in the list and have to be skipped.
        v.addEffect(nullptr);
        v.addEffect(new KaVertexFlex2Effect(c.b, 2));
        v.normalizeFlex2Weights();
        EXPECT_FLOAT_EQ(flex2Of(v, 0)->weight, c.expectedA);
        EXPECT_FLOAT_EQ(flex2Of(v, 3)->weight, c.expectedB);
        EXPECT_EQ(flexOf(v, 1)->weight, 5);
    }
}

TEST_F(KaVertexTest, Flex2BodiesAreCollectedRenumberedAndCheckedForRepeats) {
    KaVertex v;
    v.addEffect(new KaVertexFlex2Effect(0.1f, 3));
    v.addEffect(new KaVertexFlexEffect(0.1f));
    v.addEffect(new KaVertexFlex2Effect(0.1f, 5));
    EXPECT_TRUE(v.hasDistinctFlex2Bodies());

    KtList<int> ids;
    // The list already holds 5, so collecting adds only 3 behind it and no second 5.
    ids.append(5);
    v.collectFlex2BodyIds(ids);
    std::vector<int> collected;
    for (int id : KtListRange(ids)) collected.push_back(id);
    EXPECT_EQ(collected, (std::vector<int>{5, 3}));

    // Renumbering doesn't merge: both flex2 effects now point to body 3 with separate weights, and
    // that repeat is what the next check must find.
    v.renumberFlex2Body(5, 3);
    EXPECT_EQ(flex2Of(v, 2)->bodyId, 3);
    EXPECT_FALSE(v.hasDistinctFlex2Bodies());
}

TEST_F(KaVertexTest, TransformUsesRowVectorsWithoutDivision) {
    // The position is a row vector with 1 as its fourth value, and the translation is in the last
    // row. x = 2 * -1 + 10 = 8, y = 1 * 1 + 20 = 21, z = 3 * 2 + 30 = 36. The last column would
    // give 47 as a fourth value; it is ignored, and dividing by it would change the result.
    KtCoordSystem m{{0, 1, 0, 7,  //
                     -1, 0, 0, 7,
                     0, 0, 2, 7,
                     10, 20, 30, 5}};
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlex2Effect(0.5f, 4));
    v.transform(m);
    EXPECT_TRUE(kaSamePosition(v, KtPoint{8, 21, 36}));
    EXPECT_EQ(flex2Of(v, 0)->bodyId, 4);
}

TEST_F(KaVertexTest, ClearDeletesEffectsAndReturnsToTheOrigin) {
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlexEffect(1));
    v.clear();
    EXPECT_TRUE(kaSamePosition(v, KtPoint{0, 0, 0}));
    EXPECT_EQ(v.effects.count, 0);
}

TEST_F(KaVertexTest, FlexibleVertexRecordsCarryTheMode) {
    KaFlexibleVertex v;
    v.setPosition(KtPoint{1, 2, 3});
    v.mode = 3;
    v.addEffect(new KaVertexFlexEffect(0.5f));
    std::string text = recordOf(v);
    // The mode has a line of its own in front of the ordinary vertex text.
    EXPECT_EQ(text, " 3\n1.000000   2.000000   3.000000   2 0.500000 -1\n");

    KaFlexibleVertex back;
    RecordInput in(text);
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.mode, 3);
    EXPECT_EQ(back.effects.count, 1);

    // The copy must take both the mode and clones of the effects, not just the part it shares with
    // the plain vertex.
    KaFlexibleVertex copy(back);
    EXPECT_EQ(copy.mode, 3);
    EXPECT_NE(copy.effects.data[0], back.effects.data[0]);

    RecordInput bad("x");
    EXPECT_FALSE(back.read(bad));
    EXPECT_EQ(newest(), "ERROR: Unable to read mode.");

    // The failed read left its message behind, and the write check compares the whole list.
    ktGlobalMessages.clear();
    LimitedBuf sink(0);
    std::ostream out(&sink);
    v.write(out);
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Unable to write mode."});
}

// The x values are enough to tell the vertices apart, because the tests using this leave y and z
// at 0.
std::vector<float> xs(const KtArray<KaVertex>& v) {
    std::vector<float> result;
    for (const KaVertex& vertex : v) result.push_back(vertex.x);
    return result;
}

TEST_F(KaVertexTest, RemoveDuplicateVerticesWalksNeighbourPairsThenTheClosingRepeat) {
    // Positions are (x, 0, 0); each vertex carries a texture coordinate u = its index.
    struct Case {
        std::vector<float> positions;
        std::vector<float> kept;
        std::vector<float> keptCoords;
        bool removed;
    };
    // For 1, 1, 2, 1 the neighbour walk drops index 1, then the last vertex equals the first and
    // goes too, leaving 0 and 2. For 1, 1, 1, 2 dropping index 1 moves index 2 into its place, and
    // the walk steps past it to compare it with the 2, so both stay. For 1, 1 one vertex is left,
    // which then counts as its own closing repeat, so the list ends up empty.
    const Case cases[] = {
        {{}, {}, {}, false},
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 2}, false},
        {{1, 1, 2, 1}, {1, 2}, {0, 2}, true},
        {{1, 1, 1, 2}, {1, 1, 2}, {0, 2, 3}, true},  // of three equal neighbours two stay
        {{1, 2, 2, 3, 1}, {1, 2, 3}, {0, 1, 3}, true},
        {{1, 2, 3, 1}, {1, 2, 3}, {0, 1, 2}, true},  // only the last and the first are equal
        {{1}, {}, {}, true},  // a single vertex equals itself
        {{1, 1}, {}, {}, true},
        {{1, 2, 1, 2}, {1, 2, 1, 2}, {0, 1, 2, 3}, false},
    };
    for (const Case& c : cases) {
        KtDArray<KaVertex> vertices;
        KtDArray<KaTextureCoords> coords;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            KaVertex v = vertexAt(c.positions[i], 0, 0);
            // The weight repeats the starting index, so after the removal it shows whether the
            // effects moved along with their positions.
            v.addEffect(new KaVertexFlexEffect(static_cast<float>(i)));
            vertices.append(v);
            coords.append(KaTextureCoords(static_cast<float>(i), 0));
        }
        EXPECT_EQ(kaRemoveDuplicateVertices(vertices, &coords), c.removed);
        EXPECT_EQ(xs(vertices), c.kept);
        std::vector<float> keptCoords;
        for (const KaTextureCoords& t : coords) keptCoords.push_back(t.u);
        EXPECT_EQ(keptCoords, c.keptCoords);
        // The effects stayed with their vertices.
        for (int i = 0; i < vertices.count; ++i) EXPECT_EQ(flexOf(vertices.data[i], 0)->weight, keptCoords[i]);
    }
}

TEST_F(KaVertexTest, RemoveDuplicateVerticesComparesExactly) {
    KtDArray<KaVertex> vertices;
    vertices.append(vertexAt(1, 0, 0));
    // This is the next float above 1, so any tolerance would treat the first two as equal. The
    // third vertex differs from the first only in z, which the closing comparison must notice. The
    // coordinate list is optional, hence the null.
    vertices.append(vertexAt(1.0000001f, 0, 0));
    vertices.append(vertexAt(1, 0, 1));
    EXPECT_FALSE(kaRemoveDuplicateVertices(vertices, nullptr));
    EXPECT_EQ(vertices.count, 3);
}

TEST_F(KaVertexTest, VerticesNormalIsTheLoopsUnitNormal) {
    KtDArray<KaVertex> square;
    // The corners run counterclockwise when seen from positive z, so the normal points along +z.
    for (KtPoint p : {KtPoint{0, 0, 0}, KtPoint{1, 0, 0}, KtPoint{1, 1, 0}, KtPoint{0, 1, 0}})
        square.append(KaVertex(p));
    EXPECT_TRUE(kaSamePosition(kaVerticesNormal(square), KtPoint{0, 0, 1}));
    // Two vertices enclose no area, so there is no direction to scale to length 1; the result must
    // be the zero vector and not a division by zero.
    square.setSize(2);
    EXPECT_TRUE(kaSamePosition(kaVerticesNormal(square), KtPoint{0, 0, 0}));
}

}  // namespace
