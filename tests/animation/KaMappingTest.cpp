/*
 * Exercises KaMapping, which holds body maps in a list, finds them through an index by body id,
 * and numbers the variables that drive their transforms, attributes and scales. Most tests build
 * maps with standardMap, hand them to the mapping and compare the result as text from shapeOfBody
 * or as ids from bodyIdsOf. Variable id 0 stands for undriven, and variableCount is the highest id
 * rather than the number of ids, so recountVariables is called before a test relies on it. Errors
 * arrive as text in the shared ktGlobalMessages, which loops over cases must clear before each
 * run. The generated test checks the sharing queries against a plain search written here.
 */
#include "animation/KaMapping.h"

#include "AnimationTestSupport.h"
#include "TransformTestSupport.h"
#include "animation/KaVar.h"
#include "model/KaBody.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using animation_test::globalMessages;
using animation_test::Messages;
using transform_test::floats;
using transform_test::intList;
using transform_test::ints;
using transform_test::shapeOf;
using transform_test::valuesOf;

class KaMappingTest : public animation_test::AnimationTest {};

// A body map in the standard order tx, ty, tz, rz, ry, rx with the ids of
// tx, ty, tz, rx, ry, rz.
KaUnlockedBodyMap* standardMap(int bodyId, std::initializer_list<int> idsByCode) {
    // The ids are looked up by channel code, not by position: {0, 0, 0, 3, 0, 4} gives code 4 (rx)
    // the id 3 and code 6 (rz) the id 4, which prints as "rz:4 ry:0 rx:3". The caller owns the new
    // map until addBodyMap takes it.
    return new KaUnlockedBodyMap(bodyId, intList({1, 2, 3, 6, 5, 4}), intList(idsByCode));
}

// The ids come in list order, which is the order of adding and not sorted, so tests can also check
// where a map stands.
std::vector<int> bodyIdsOf(const KaMapping& mapping) {
    KtDArray<int> ids;
    mapping.bodyIds(ids);
    return valuesOf(ids);
}

// The word "none" lets a table of cases expect an absent body in the same string field as a shape.
std::string shapeOfBody(const KaMapping& mapping, int bodyId) {
    const KaUnlockedBodyMap* map = mapping.findBodyMap(bodyId);
    return map ? shapeOf(*map) : "none";
}

// A mapping of bodies 1 and 2 driven by variables 1 to 4, recounted.
void fillFourVariables(KaMapping& mapping) {
    // Body 1 gets tx 1 and ty 2, body 2 gets rx 3 and rz 4, so the recount gives 4. Tests of
    // combining rely on that count for their offsets.
    mapping.addBodyMap(standardMap(1, {1, 2, 0, 0, 0, 0}));
    mapping.addBodyMap(standardMap(2, {0, 0, 0, 3, 0, 4}));
    mapping.recountVariables();
}

KaBlendEffectMap blendMap(const char* group, std::vector<KaSliderEntry> sliders) {
    return KaBlendEffectMap{group, std::move(sliders)};
}

// --- Body maps ---------------------------------------------------------------------

TEST_F(KaMappingTest, AddBodyMapIndexesByBodyIdAndRefusesTakenOrInvalidIds) {
    KaMapping mapping;
    EXPECT_TRUE(mapping.addBodyMap(standardMap(7, {1, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(mapping.addBodyMap(standardMap(3, {2, 0, 0, 0, 0, 0})));
    // The index is as long as the highest body id plus one, here 7 + 1. Adding body 3 afterwards
    // fills a gap and leaves the length alone.
    EXPECT_EQ(mapping.bodyMapIndex.count, 8);
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{7, 3}));
    EXPECT_EQ(shapeOfBody(mapping, 3), "tx:2 ty:0 tz:0 rz:0 ry:0 rx:0");
    // These probe below the index, its empty slots 0 and 5, the first position past its end (8)
    // and one far beyond it.
    for (int absent : {-1, 0, 5, 8, 1000}) EXPECT_EQ(mapping.findBodyMap(absent), nullptr) << absent;

    // Refused maps are deleted; the mapping is unchanged.
    EXPECT_FALSE(mapping.addBodyMap(standardMap(7, {9, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(mapping.addBodyMap(standardMap(-1, {9, 0, 0, 0, 0, 0})));
    // Had this id been accepted, the index would have grown to hold it, which the unchanged count
    // of 8 below rules out.
    EXPECT_FALSE(mapping.addBodyMap(standardMap(kaMaxBodyId + 1, {9, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(mapping.addBodyMap(nullptr));
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{7, 3}));
    EXPECT_EQ(shapeOfBody(mapping, 7), "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
    EXPECT_EQ(mapping.bodyMapIndex.count, 8);

    // The mapping stores its own copy, so this pointer stays the owner of the original. If the
    // mapping kept the same pointer, both would delete it.
    const std::unique_ptr<KaUnlockedBodyMap> kept(standardMap(4, {5, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(mapping.addBodyMapCopyAndRecount(*kept));
    EXPECT_NE(mapping.findBodyMap(4), kept.get());
    // The ids in use are 1, 2 and 5: the count is the highest of them, not how many there are.
    EXPECT_EQ(mapping.variableCount, 5);
}

TEST_F(KaMappingTest, RemoveAndMoveBodyMaps) {
    KaMapping mapping;
    mapping.addBodyMap(standardMap(3, {1, 0, 0, 0, 0, 0}));
    mapping.addBodyMap(standardMap(7, {2, 0, 0, 0, 0, 0}));
    mapping.addBodyMap(standardMap(9, {0, 0, 0, 0, 0, 0}));

    // Id 5 is an empty slot inside the index and 100 lies beyond its end. Both removals must leave
    // the list as it is.
    mapping.removeBodyMap(5);
    mapping.removeBodyMap(100);
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{3, 7, 9}));
    mapping.removeBodyMap(3);
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{7, 9}));
    EXPECT_EQ(mapping.findBodyMap(3), nullptr);

    // A move changes the id in place: the map keeps its first position in the list, while the
    // index empties slot 7 and grows to 21 entries.
    mapping.moveBodyMap(7, 20);
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{20, 9}));
    EXPECT_EQ(mapping.findBodyMap(7), nullptr);
    EXPECT_EQ(shapeOfBody(mapping, 20), "tx:2 ty:0 tz:0 rz:0 ry:0 rx:0");
    EXPECT_EQ(mapping.bodyMapIndex.count, 21);

    // Nothing happens for an absent source, equal ids, a taken or invalid target.
    mapping.moveBodyMap(100, 2);
    // Unlike 100 above, source 5 lies inside the index but has an empty slot.
    mapping.moveBodyMap(5, 2);
    mapping.moveBodyMap(20, 20);
    mapping.moveBodyMap(20, 9);
    mapping.moveBodyMap(20, -1);
    mapping.moveBodyMap(20, kaMaxBodyId + 1);
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{20, 9}));
    EXPECT_NE(mapping.findBodyMap(20), nullptr);
    EXPECT_NE(mapping.findBodyMap(9), nullptr);

    // Body 9 has six ids of 0 and goes; body 20 stays because its tx is driven by variable 2.
    mapping.removeUndrivenBodyMaps();
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{20}));

    // Clearing keeps the length of the index but must empty its slots, or findBodyMap would still
    // hand out a map that is no longer in the list.
    mapping.clear();
    EXPECT_EQ(mapping.bodyMaps.count, 0);
    EXPECT_EQ(mapping.bodyMapIndex.count, 21);
    EXPECT_EQ(mapping.findBodyMap(20), nullptr);
}

// --- Variable ids ------------------------------------------------------------------

TEST_F(KaMappingTest, RecountTakesTransformsAttributesScalesAndSliders) {
    KaMapping mapping;
    // The pointer is kept after the mapping takes the map, so the test can add an attribute and a
    // scale in place and see each one raise the highest id.
    KaUnlockedBodyMap* map = standardMap(1, {3, 0, 0, 0, 0, 0});
    mapping.addBodyMap(map);
    EXPECT_EQ(mapping.recountVariables(), 3);
    map->attributes.append(KaBodyMapAttribute("grip", 6, 0));
    EXPECT_EQ(mapping.highestVariableId(), 6);
    map->scaleVariableIds[2] = 8;
    EXPECT_EQ(mapping.highestVariableId(), 8);
    mapping.blendEffectMaps.push_back(blendMap("face", {{"smile", 11}}));
    // highestVariableId looks at the body maps alone and stays at 8, whereas recountVariables also
    // takes in the slider's 11. Code that sizes frames needs the recount.
    EXPECT_EQ(mapping.highestVariableId(), 8);
    EXPECT_EQ(mapping.recountVariables(), 11);
    EXPECT_EQ(mapping.variableCount, 11);
    // A texture index is driven by its variable, so the frames must hold it.
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{2, 14});
    EXPECT_EQ(mapping.highestVariableId(), 8);
    EXPECT_EQ(mapping.recountVariables(), 14);
    EXPECT_EQ(mapping.variableCount, 14);
}

// The texture map's variable 7 is used by no transform, yet compaction must keep it and renumber
// it: 1, 5, 7 become 1, 2, 3.
TEST_F(KaMappingTest, CompactionCountsAMaterialTextureMapAboveTheTransforms) {
    KaMapping mapping;
    mapping.addBodyMap(standardMap(1, {1, 0, 0, 0, 5, 0}));
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{4, 7});
    EXPECT_EQ(mapping.recountVariables(), 7);

    // The returned array leads back from new to old ids: the entry at position n holds the old id
    // of new variable n + 1, so position 2 holds 7, which is now 3.
    EXPECT_EQ(valuesOf(mapping.compactVariableIds()), (std::vector<int>{1, 5, 7}));
    EXPECT_EQ(shapeOfBody(mapping, 1), "tx:1 ty:0 tz:0 rz:0 ry:2 rx:0");
    ASSERT_EQ(mapping.materialTextureIndexMaps.count, 1);
    EXPECT_EQ((*KtListRange(mapping.materialTextureIndexMaps).begin()).variableId, 3);
    EXPECT_EQ(mapping.variableCount, 3);
}

// The body maps use 2, 5, 9 and 12, which become 1, 2, 3 and 4. Sorting by old id keeps the
// relative order of the variables, whichever body mentions them first.
TEST_F(KaMappingTest, CompactionRenumbersEveryIdInUseInTheOrderOfTheOldIds) {
    KaMapping mapping;
    mapping.addBodyMap(standardMap(1, {9, 0, 0, 0, 2, 0}));
    KaUnlockedBodyMap* second = new KaUnlockedBodyMap;
    second->bodyId = 2;
    second->appendCombTransform(6, ints({5, 9}), floats({1, 1}), 0);
    // Only rz was appended, so this adds the other five channels as undriven ones, and the map
    // prints in the standard order.
    second->completeChannels();
    second->attributes.append(KaBodyMapAttribute("grip", 12, 0));
    mapping.addBodyMap(second);
    // Variable 5 also drives body 2, so "smile" follows it to 2. Variable 4 is used by this slider
    // alone, and a slider does not keep an id in use, so "frown" ends up at 0.
    mapping.blendEffectMaps.push_back(blendMap("face", {{"smile", 5}, {"frown", 4}}));
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{3, 9});
    mapping.recountVariables();

    // The attribute's id is in use as the transforms' are.
    const KtDArray<int> old = mapping.compactVariableIds();
    EXPECT_EQ(valuesOf(old), (std::vector<int>{2, 5, 9, 12}));
    EXPECT_EQ(shapeOfBody(mapping, 1), "tx:3 ty:0 tz:0 rz:0 ry:1 rx:0");
    EXPECT_EQ(shapeOfBody(mapping, 2), "tx:0 ty:0 tz:0 rz:c2,3 ry:0 rx:0");
    EXPECT_EQ(mapping.blendEffectMaps[0].sliders[0].variableId, 2);
    EXPECT_EQ(mapping.blendEffectMaps[0].sliders[1].variableId, 0);
    EXPECT_EQ(second->attributes.data[0].variableId, 4);
    ASSERT_EQ(mapping.materialTextureIndexMaps.count, 1);
    EXPECT_EQ((*KtListRange(mapping.materialTextureIndexMaps).begin()).variableId, 3);
    EXPECT_EQ(mapping.variableCount, 4);
}

TEST_F(KaMappingTest, CompactionCoversIdsBeyondAShortVariableCount) {
    KtList<KaUnlockedBodyMap*> list;
    // The list holds bare pointers and the mapping copies the maps behind them, so this pointer
    // keeps ownership, as the last check of the test confirms.
    const std::unique_ptr<KaUnlockedBodyMap> map(standardMap(4, {2, 5, 9, 0, 0, 0}));
    list.append(map.get());
    KaMapping mapping(list);
    // The highest id, so that a frame holds a value for each of them.
    EXPECT_EQ(mapping.variableCount, 9);
    EXPECT_EQ(valuesOf(mapping.compactVariableIds()), (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(shapeOfBody(mapping, 4), "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    EXPECT_EQ(mapping.variableCount, 3);
    EXPECT_NE(mapping.findBodyMap(4), map.get());
}

TEST_F(KaMappingTest, DistinctVariableHelpers) {
    KaMapping mapping;
    mapping.addBodyMap(standardMap(1, {4, 2, 0, 0, 0, 4}));
    mapping.addBodyMap(standardMap(2, {7, 0, 0, 2, 0, 0}));
    // The stale 99 shows that usedVariableIds replaces what the array held. Its result is sorted
    // and has each id once, without the 0 of undriven channels.
    KtDArray<int> used = ints({99});
    mapping.usedVariableIds(used);
    EXPECT_EQ(valuesOf(used), (std::vector<int>{2, 4, 7}));
    EXPECT_EQ(KaMapping::countDistinctVariables(mapping.bodyMaps), 3);

    KtList<int> ids = intList({7});
    // In contrast, this appends to the list and keeps the order of the channels: after the 7
    // already there come tx 4 and ty 2, while rz 4 is a repeat and is skipped.
    KaMapping::collectDistinctVariables(ids, *mapping.findBodyMap(1));
    EXPECT_EQ(valuesOf(ids), (std::vector<int>{7, 4, 2}));
}

// --- Combining ---------------------------------------------------------------------

TEST_F(KaMappingTest, CombineOffsetsVariablesAfterTheOwnOrAtTheGivenOffset) {
    KaMapping other;
    fillFourVariables(other);

    struct Case {
        // An offset of -1 asks for the ids to follow this mapping's own, so with a count of 10 it
        // acts like an offset of 10.
        int variableIdOffset;
        Messages messages;
        std::string body101;
        std::string body102;
    };
    // The overlap check compares the offset with the count, not with the ids in use: offset 5
    // would give 6 to 9, which are free beside the single id 10, and is still refused. The limit
    // is checked on the highest new id, offset + 4. INT_MAX - 2 + 4 is reported as 2147483649, so
    // the sum must be formed in a type wider than int.
    const Case cases[] = {
        {-1, {}, "tx:11 ty:12 tz:0 rz:0 ry:0 rx:0", "tx:0 ty:0 tz:0 rz:14 ry:0 rx:13"},
        {10, {}, "tx:11 ty:12 tz:0 rz:0 ry:0 rx:0", "tx:0 ty:0 tz:0 rz:14 ry:0 rx:13"},
        {20, {}, "tx:21 ty:22 tz:0 rz:0 ry:0 rx:0", "tx:0 ty:0 tz:0 rz:24 ry:0 rx:23"},
        {5, {"The resulting mapping would have overlapping system variable ids."}, "none", "none"},
        {0, {"The resulting mapping would have overlapping system variable ids."}, "none", "none"},
        {INT_MAX - 2, {"The resulting system variable id 2147483649 would be invalid."}, "none", "none"},
        {kaMaxVariableId - 3, {"The resulting system variable id 1000001 would be invalid."}, "none", "none"},
    };
    for (const Case& c : cases) {
        // Messages pile up in a global list, so without this a case would also see those of the
        // case before it.
        ktGlobalMessages.clear();
        KaMapping mapping;
        mapping.addBodyMap(standardMap(5, {10, 0, 0, 0, 0, 0}));
        mapping.recountVariables();
        mapping.combine(other, 100, c.variableIdOffset);
        EXPECT_EQ(globalMessages(), c.messages) << c.variableIdOffset;
        EXPECT_EQ(shapeOfBody(mapping, 101), c.body101) << c.variableIdOffset;
        EXPECT_EQ(shapeOfBody(mapping, 102), c.body102) << c.variableIdOffset;
        if (c.messages.empty()) {
            EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{5, 101, 102}));
            // The new count is the offset plus the other's highest id: 10 + 4, or 20 + 4.
            EXPECT_EQ(mapping.variableCount, c.variableIdOffset < 20 ? 14 : 24);
        } else {
            // A refused variable offset is noticed before a body map is added, unlike a bad body
            // id, which stops the work halfway.
            EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{5}));
            EXPECT_EQ(mapping.variableCount, 10);
        }
    }
    // The other mapping is left as it was.
    EXPECT_EQ(shapeOfBody(other, 1), "tx:1 ty:2 tz:0 rz:0 ry:0 rx:0");
}

// The other mapping uses no variables, so offset 0 is accepted although this mapping already has
// two. An id of 0 must stay 0 and not be shifted into a real variable.
TEST_F(KaMappingTest, CombineWithoutVariablesNeverOverlaps) {
    KaMapping other;
    other.addBodyMap(standardMap(1, {0, 0, 0, 0, 0, 0}));
    KaMapping mapping;
    mapping.addBodyMap(standardMap(5, {1, 2, 0, 0, 0, 0}));
    mapping.recountVariables();
    mapping.combine(other, 10, 0);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(shapeOfBody(mapping, 11), "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0");
    EXPECT_EQ(mapping.variableCount, 2);
}

TEST_F(KaMappingTest, CombineRenumbersIdsBeyondAShortVariableCount) {
    KtList<KaUnlockedBodyMap*> list;
    const std::unique_ptr<KaUnlockedBodyMap> map(standardMap(1, {2, 7, 0, 0, 0, 0}));
    list.append(map.get());
    KaMapping other(list);
    other.variableCount = 2;  // short of the ids in use
    KaMapping mapping;
    mapping.addBodyMap(standardMap(5, {1, 7, 0, 0, 0, 0}));
    mapping.recountVariables();
    mapping.combine(other, 1, -1);
    EXPECT_TRUE(globalMessages().empty());
    // The offset is this mapping's count of 7, giving 2 + 7 = 9 and 7 + 7 = 14. The new count
    // follows the ids really in use: trusting the other's count of 2 would give 9 and leave
    // variable 14 outside the frames.
    EXPECT_EQ(shapeOfBody(mapping, 2), "tx:9 ty:14 tz:0 rz:0 ry:0 rx:0");
    EXPECT_EQ(mapping.variableCount, 14);
}

// With an offset of 2, the tx moves from 1 to 3, the attribute from 2 to 4 and the scale from 3 to
// 5. An id left unshifted would silently follow a variable of this mapping.
TEST_F(KaMappingTest, CombineRenumbersTheOthersAttributesAndScalesWithItsTransforms) {
    KaMapping other;
    KaUnlockedBodyMap* map = standardMap(1, {1, 0, 0, 0, 0, 0});
    map->attributes.append(KaBodyMapAttribute("grip", 2, 0));
    map->scaleVariableIds[1] = 3;
    other.addBodyMap(map);
    other.recountVariables();
    KaMapping mapping;
    mapping.addBodyMap(standardMap(5, {1, 2, 0, 0, 0, 0}));
    mapping.recountVariables();
    mapping.combine(other, 10, -1);
    EXPECT_TRUE(globalMessages().empty());
    const KaUnlockedBodyMap* combined = mapping.findBodyMap(11);
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(shapeOf(*combined), "tx:3 ty:0 tz:0 rz:0 ry:0 rx:0");
    // Not this mapping's own ty variable 2.
    EXPECT_EQ(combined->attributes.data[0].variableId, 4);
    EXPECT_EQ(combined->scaleVariableIds[1], 5);
    EXPECT_EQ(mapping.variableCount, 5);
}

TEST_F(KaMappingTest, CombineStopsAtAnInvalidOrTakenBodyIdKeepingWhatWasAdded) {
    KaMapping other;
    fillFourVariables(other);
    // With an offset of 1 this third body lands on the taken id 4, after the first two have been
    // added as 2 and 3.
    other.addBodyMap(standardMap(3, {0, 0, 0, 0, 0, 0}));

    struct Case {
        int bodyIdOffset;
        Messages messages;
        std::vector<int> bodies;
    };
    // Body 1 comes first, so offsets -2, -1 and INT_MAX fail at once with the sums -1, 0 and
    // 2147483648. Body id 0 is refused here as well as negative ones.
    const Case cases[] = {
        {-2, {"The resulting body id -1 would be invalid."}, {4}},
        {-1, {"The resulting body id 0 would be invalid."}, {4}},
        {1, {"The resulting mapping would contain two mappings for body id 4."}, {4, 2, 3}},
        {INT_MAX, {"The resulting body id 2147483648 would be invalid."}, {4}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        mapping.addBodyMap(standardMap(4, {0, 0, 0, 0, 0, 0}));
        mapping.combine(other, c.bodyIdOffset, -1);
        EXPECT_EQ(globalMessages(), c.messages) << c.bodyIdOffset;
        EXPECT_EQ(bodyIdsOf(mapping), c.bodies) << c.bodyIdOffset;
        // A stop comes before the recount.
        EXPECT_EQ(mapping.variableCount, 0) << c.bodyIdOffset;
    }
}

TEST_F(KaMappingTest, CombiningAMappingIntoItself) {
    KaMapping mapping;
    fillFourVariables(mapping);
    mapping.combine(mapping, 0, -1);
    EXPECT_EQ(globalMessages(), (Messages{"The resulting mapping would contain two mappings for body id 1."}));
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{1, 2}));

    ktGlobalMessages.clear();
    // The maps are appended to the very list being read, so the work must cover just the two that
    // were there at the start; otherwise body 11 would in turn be added as 21. The ids shift by
    // the count of 4, so 3 and 4 become 7 and 8.
    mapping.combine(mapping, 10, -1);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(bodyIdsOf(mapping), (std::vector<int>{1, 2, 11, 12}));
    EXPECT_EQ(shapeOfBody(mapping, 12), "tx:0 ty:0 tz:0 rz:8 ry:0 rx:7");
    EXPECT_EQ(mapping.variableCount, 8);
}

TEST_F(KaMappingTest, AssignCombinedTakesTheFirstWithoutIncludesThenTheSecond) {
    KaMapping first;
    first.addBodyMap(standardMap(1, {1, 0, 0, 0, 0, 0}));
    first.recountVariables();
    first.addInclude("more.map", 0, -1);
    first.blendEffectMaps.push_back(blendMap("face", {{"smile", 1}}));
    KaMapping second;
    second.addBodyMap(standardMap(1, {1, 0, 0, 0, 0, 0}));
    second.recountVariables();
    second.blendEffectMaps.push_back(blendMap("hands", {{"fist", 1}}));

    KaMapping result;
    // The second's body 1 becomes 11, and its variable 1 follows the first's single variable as 2.
    // Slider groups come from the first mapping alone, so "hands" is not in the result.
    result.assignCombined(first, second, 10, -1);
    EXPECT_EQ(bodyIdsOf(result), (std::vector<int>{1, 11}));
    EXPECT_EQ(shapeOfBody(result, 11), "tx:2 ty:0 tz:0 rz:0 ry:0 rx:0");
    EXPECT_EQ(result.includes.count, 0);
    ASSERT_EQ(result.blendEffectMaps.size(), 1u);
    EXPECT_STREQ(result.blendEffectMaps[0].sliderGroup.c_str(), "face");

    // The second may be the mapping itself.
    second.assignCombined(first, second, 10, -1);
    EXPECT_EQ(bodyIdsOf(second), (std::vector<int>{1, 11}));
    EXPECT_EQ(second.variableCount, 2);
}

// --- Queries -----------------------------------------------------------------------

TEST_F(KaMappingTest, BodiesUsingAndSharingVariables) {
    KaMapping mapping;
    mapping.addBodyMap(standardMap(1, {1, 2, 0, 0, 0, 0}));
    KaUnlockedBodyMap* second = standardMap(2, {3, 0, 0, 0, 0, 0});
    // The map already has its six simple channels, so it now holds two for ry: the undriven simple
    // one and this combination of variables 2 and 3.
    second->appendCombTransform(5, ints({2, 3}), floats({1, 1}), 0);
    mapping.addBodyMap(second);
    mapping.addBodyMap(standardMap(3, {0, 0, 0, 2, 0, 0}));

    KtDArray<int> bodies = ints({42});
    mapping.bodiesUsingVariable(bodies, 2);
    EXPECT_EQ(valuesOf(bodies), (std::vector<int>{1, 2, 3}));
    // Several channels hold the id 0, but it means undriven, so no body counts as using it. The
    // result also replaces the bodies found before.
    mapping.bodiesUsingVariable(bodies, 0);
    EXPECT_TRUE(valuesOf(bodies).empty());

    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids = {2};
    // Variable 2 is locked, so its three users are not reported; variable 3 is not locked and
    // still yields body 2.
    mapping.bodiesUsingUnlockedVariable(bodies, 2, &locked);
    EXPECT_TRUE(valuesOf(bodies).empty());
    mapping.bodiesUsingUnlockedVariable(bodies, 3, &locked);
    EXPECT_EQ(valuesOf(bodies), (std::vector<int>{2}));

    // Body 2's tx (3) shares its variable with body 2's own combination.
    const KaUnlockedTransform* tx2 = second->simpleTx();
    mapping.bodiesSharingVariables(bodies, *tx2);
    EXPECT_EQ(valuesOf(bodies), (std::vector<int>{2}));
    EXPECT_TRUE(mapping.isVariableShared(*tx2));
    // The type is needed as well as the axis, because the body also has a simple ry transform.
    const KaUnlockedTransform* combination = second->findByTypeAndAxis(kaCombRotationType, ktYAxis);
    mapping.bodiesSharingVariables(bodies, *combination);
    // Body 1 shares variable 2 through ty, body 3 shares it through rx, and body 2 shares variable
    // 3 through its own tx.
    EXPECT_EQ(valuesOf(bodies), (std::vector<int>{1, 2, 3}));
    const KaUnlockedTransform* tx1 = mapping.findBodyMap(1)->simpleTx();
    EXPECT_FALSE(mapping.isVariableShared(*tx1));
    mapping.bodiesSharingVariables(bodies, *tx1);
    EXPECT_TRUE(valuesOf(bodies).empty());

    KtList<const KaUnlockedTransform*> users;
    mapping.transformsUsingVariable(users, 2);
    ASSERT_EQ(users.count, 3);
    // Indexing the list gives the address of the stored element, so it is cast and read once
    // before comparing. Users come in body map order, which puts body 2's combination in the
    // middle.
    EXPECT_EQ(*static_cast<const KaUnlockedTransform**>(users[1]), combination);
}

// The bodies that share one of the transform's ids, id by id: every body
// map with another transform that uses the id, sorted and each once.
std::vector<int> sharingIdById(const KaMapping& mapping, const KaUnlockedTransform& transform) {
    // The set gives the sorting and removes repeats. The transform is left out by address, not by
    // value, so another transform of the same body, even an equal one, still counts as sharing.
    std::set<int> bodies;
    for (int id : transform.variableIds())
        for (const KaUnlockedBodyMap* const& map : KtListRange(mapping.bodyMaps))
            for (const KaUnlockedTransform* t : *map)
                if (t && t != &transform && t->usesVariable(id)) bodies.insert(map->bodyId);
    return std::vector<int>(bodies.begin(), bodies.end());
}

TEST_F(KaMappingTest, SharedVariablesAreTheSameAsIdByIdOnGeneratedMappings) {
    // The fixed seed gives the same mappings on each run, so the round number printed on failure
    // is enough to find the case again.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        KaMapping mapping;
        const int maps = 1 + static_cast<int>(random() % 6);
        for (int id = 1; id <= maps; ++id) {
            auto* map = new KaUnlockedBodyMap;
            map->bodyId = id;
            for (int code = 1; code <= 6; ++code) {
                // Ids from -1 to 6: a simple transform of id 0 or below drives nothing.
                if (random() % 3 != 0) {
                    map->appendTransform(code, static_cast<int>(random() % 8) - 1);
                    continue;
                }
                KtDArray<int> ids;
                KtDArray<float> coefficients;
                // There may be 0 to 3 terms, so empty combinations, repeated ids and ids of 0 or
                // below all get a chance to occur.
                for (int term = static_cast<int>(random() % 4); term > 0; --term) {
                    ids.append(static_cast<int>(random() % 8) - 1);
                    coefficients.append(1);
                }
                map->appendCombTransform(code, ids, coefficients, 0);
            }
            mapping.addBodyMap(map);
        }
        for (const KaUnlockedBodyMap* const& map : KtListRange(mapping.bodyMaps)) {
            for (const KaUnlockedTransform* t : *map) {
                KtDArray<int> bodies;
                mapping.bodiesSharingVariables(bodies, *t);
                const std::vector<int> expected = sharingIdById(mapping, *t);
                ASSERT_EQ(valuesOf(bodies), expected) << round;
                // The quick yes or no answer must agree with the full list: shared exactly when at
                // least one body is found.
                ASSERT_EQ(mapping.isVariableShared(*t), !expected.empty()) << round;
            }
        }
    }
}

TEST_F(KaMappingTest, LockedIdsAndChannelsOfABody) {
    KaMapping mapping;
    KaUnlockedBodyMap* map = standardMap(1, {1, 0, 3, 4, 0, 0});
    // replaceAt takes a position, not a channel code: in the standard order position 3 is rz and
    // position 4 is ry.
    map->replaceAt(3, KaCombRotation(ktZAxis, floats({1, 1}), ints({3, 5}), 0));
    map->replaceAt(4, KaCombRotation(ktYAxis, floats({1, 1}), ints({3, 4}), 0));
    mapping.addBodyMap(map);
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids = {1, 3, 4};

    // One entry is listed per use, in channel order: tx 1, tz 3, rz 3 (its 5 is not locked), ry 3
    // and 4, rx 4. Repeats are kept.
    EXPECT_EQ(valuesOf(mapping.lockedVariableIdsOfBody(1, &locked)), (std::vector<int>{1, 3, 3, 3, 4, 4}));
    // rz (3 and the unlocked 5) and the undriven ty are left out.
    EXPECT_EQ(valuesOf(mapping.lockedChannelsOfBody(1, &locked)), (std::vector<int>{1, 3, 5, 4}));

    // The ids stay in the set, but a set that is not enabled locks nothing, and neither does a
    // null one.
    locked.enabled = false;
    EXPECT_TRUE(valuesOf(mapping.lockedVariableIdsOfBody(1, &locked)).empty());
    EXPECT_TRUE(valuesOf(mapping.lockedChannelsOfBody(1, &locked)).empty());
    locked.enabled = true;
    EXPECT_TRUE(valuesOf(mapping.lockedChannelsOfBody(2, &locked)).empty());
    EXPECT_TRUE(valuesOf(mapping.lockedVariableIdsOfBody(1, nullptr)).empty());
}

TEST_F(KaMappingTest, SliderLookups) {
    KaMapping mapping;
    mapping.blendEffectMaps.push_back(blendMap("face", {{"smile", 3}, {"blink", 4}}));
    mapping.blendEffectMaps.push_back(blendMap("hands", {{"fist", 5}}));
    mapping.blendEffectMaps.push_back(blendMap("face", {{"frown", 6}, {"smile", 7}}));
    // Two maps share the group "face" and the first match wins, giving 3 and not 7. The search
    // still goes on to the later map, which is where "frown" is found.
    EXPECT_EQ(mapping.sliderVariableId("smile", "face"), 3);
    EXPECT_EQ(mapping.sliderVariableId("frown", "face"), 6);
    // The slider exists, but in another group; 0 reports that nothing was found.
    EXPECT_EQ(mapping.sliderVariableId("fist", "face"), 0);
    EXPECT_EQ(mapping.findBlendEffectMap("face"), &mapping.blendEffectMaps[0]);
    EXPECT_EQ(mapping.findBlendEffectMap("feet"), nullptr);
    // Both maps of the group must go, not just the first that a lookup would find.
    mapping.removeBlendEffectMaps("face");
    ASSERT_EQ(mapping.blendEffectMaps.size(), 1u);
    EXPECT_STREQ(mapping.blendEffectMaps[0].sliderGroup.c_str(), "hands");
}

// --- Comparing ---------------------------------------------------------------------

TEST_F(KaMappingTest, EqualsMatchesBodyMapsByIdAndTheSectionsByPosition) {
    KaMapping mapping;
    fillFourVariables(mapping);
    mapping.blendEffectMaps.push_back(blendMap("face", {{"smile", 3}}));
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{2, 4});
    mapping.addInclude("arm.map", 10, -1);

    KaMapping copy(mapping);
    EXPECT_TRUE(mapping.equals(copy));
    // The count is derived from the ids, so a differing one does not make two mappings unequal.
    copy.variableCount = 99;
    EXPECT_TRUE(mapping.equals(copy));

    KaMapping reordered;
    reordered.assign(mapping);
    reordered.clear();
    // The bodies are added in the opposite order, 2 before 1, and the mappings still count as
    // equal because body maps are matched by id.
    reordered.addBodyMap(standardMap(2, {0, 0, 0, 3, 0, 4}));
    reordered.addBodyMap(standardMap(1, {1, 2, 0, 0, 0, 0}));
    reordered.blendEffectMaps = mapping.blendEffectMaps;
    reordered.materialTextureIndexMaps = mapping.materialTextureIndexMaps;
    reordered.addInclude("arm.map", 10, -1);
    EXPECT_TRUE(mapping.equals(reordered));

    // Both directions are tried because a comparison that walks just one side's bodies would
    // overlook one that only the other side has.
    const auto differs = [&](void (*change)(KaMapping&)) {
        KaMapping changed(mapping);
        change(changed);
        return !mapping.equals(changed) && !changed.equals(mapping);
    };
    EXPECT_TRUE(differs([](KaMapping& m) { m.removeBodyMap(2); }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.moveBodyMap(2, 3); }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.findBodyMap(1)->data[0]->setVariableId(9); }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.blendEffectMaps[0].sliders[0].variableId = 4; }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.blendEffectMaps[0].sliderGroup = "Face"; }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.materialTextureIndexMaps.removeAll(); }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.includes.deleteAll(); m.addInclude("arm.map", 10, 0); }));
    EXPECT_TRUE(differs([](KaMapping& m) { m.includes.deleteAll(); m.addInclude("leg.map", 10, -1); }));

    KaMapping self(mapping);
    // Assigning to itself must not empty the mapping before its contents are copied.
    self.assign(self);
    EXPECT_TRUE(self.equals(mapping));
}

TEST_F(KaMappingTest, CheckSameTransformsReportsTheFirstDifference) {
    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "chest", ktMat4Identity);
    model.addBody(2, 1, "arm", ktMat4Identity);

    KaMapping mapping;
    fillFourVariables(mapping);
    // The model has bodies 1 and 2 but not 5, so differences in body 5 must be reported by id even
    // when a model is given.
    mapping.addBodyMap(standardMap(5, {9, 0, 0, 0, 0, 0}));

    struct Case {
        void (*change)(KaMapping&);
        bool withModel;
        Messages messages;
    };
    // Bodies the source lacks are no difference, even after clear, but an extra one is, even if
    // undriven like body 7. The last case swaps the maps of bodies 1 and 5 by way of the spare id
    // 9. Both then differ, and "chest" is reported although the source's list now starts with body
    // 5, so the check does not follow the source's order.
    const Case cases[] = {
        {[](KaMapping&) {}, true, {}},
        {[](KaMapping& m) { m.removeBodyMap(1); }, true, {}},
        {[](KaMapping& m) { m.clear(); }, false, {}},
        {[](KaMapping& m) { m.findBodyMap(2)->data[3]->setVariableId(8); }, true,
         {"The transformations do not match for body \"arm\"."}},
        {[](KaMapping& m) { m.findBodyMap(2)->data[3]->setVariableId(8); }, false,
         {"The transformations do not match for body with id of 2."}},
        {[](KaMapping& m) { m.findBodyMap(5)->data[0]->setVariableId(8); }, true,
         {"The transformations do not match for body with id of 5."}},
        {[](KaMapping& m) { m.addBodyMap(standardMap(7, {0, 0, 0, 0, 0, 0})); }, false,
         {"The source model has extra transformations for body with id of 7."}},
        {[](KaMapping& m) { m.moveBodyMap(1, 9); m.moveBodyMap(5, 1); m.moveBodyMap(9, 5); }, true,
         {"The transformations do not match for body \"chest\"."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        // Each change works on a fresh copy, so the cases do not affect one another.
        KaMapping source(mapping);
        c.change(source);
        EXPECT_EQ(mapping.checkSameTransforms(source, c.withModel ? &model : nullptr), c.messages.empty());
        EXPECT_EQ(globalMessages(), c.messages);
    }

    KaMapping lacking;
    lacking.addBodyMap(standardMap(1, {1, 2, 0, 0, 0, 0}));
    ktGlobalMessages.clear();
    // Body 1 matches, while bodies 2 and 5 are both extra in the source; the check ends at the
    // first, body 2, which the model names "arm".
    EXPECT_FALSE(lacking.checkSameTransforms(mapping, &model));
    EXPECT_EQ(globalMessages(), (Messages{"The source model has extra transformations for body \"arm\"."}));
}

}  // namespace
