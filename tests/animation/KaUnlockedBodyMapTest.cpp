/*
 * Checks the map that ties the channels of a body to variable ids, from building and editing to
 * its text record and its views. The map is an ordered list of transforms, each with one variable
 * id or a linear combination of several, next to scale ids and named attributes. Most tests
 * compare the text from shapeOf, where "tx:11" is a channel with its id and "ry:c20,30" a
 * combination, so order matters throughout. Codes 1 to 3 are tx, ty and tz, and 4 to 6 are rx, ry
 * and rz. Id 0 marks an undriven channel, and the other ids count from 1.
 */
#include "animation/KaUnlockedBodyMap.h"

#include "AnimationTestSupport.h"
#include "TransformTestSupport.h"
#include "animation/KaBodyMapWrapper.h"
#include "animation/KaFrame.h"
#include "animation/KaTagValueList.h"
#include "model/KaBody.h"
#include "toolkit/containers/KtWrapperPtr.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using animation_test::globalMessages;
using animation_test::Messages;
using transform_test::floats;
using transform_test::frameOf;
using transform_test::intList;
using transform_test::ints;
using transform_test::readBodyMap;
using transform_test::shapeOf;
using transform_test::valuesOf;

class KaUnlockedBodyMapTest : public animation_test::AnimationTest {};

// A body map of one body built from six channel codes and the ids by code.
KaUnlockedBodyMap bodyMap(int bodyId, std::initializer_list<int> codes, std::initializer_list<int> idsByCode) {
    // The codes give the order of the transforms, while the ids are looked up by code, not by
    // position: code c takes the id at c - 1.
    return KaUnlockedBodyMap(bodyId, intList(codes), intList(idsByCode));
}

// --- Building and editing --------------------------------------------------------

TEST_F(KaUnlockedBodyMapTest, ConstructionAppendsOneSimpleTransformPerCodeInCodeOrder) {
    // The fourth code is 6, so the fourth transform is rz with the sixth id, 16, and not the
    // fourth id, 14.
    const KaUnlockedBodyMap map = bodyMap(7, {1, 2, 3, 6, 5, 4}, {11, 12, 13, 14, 15, 16});
    EXPECT_EQ(map.bodyId, 7);
    EXPECT_EQ(shapeOf(map), "tx:11 ty:12 tz:13 rz:16 ry:15 rx:14");
    EXPECT_EQ(map.attributes.count, 0);
    EXPECT_EQ(std::vector<int>(map.scaleVariableIds, map.scaleVariableIds + 3), (std::vector<int>{0, 0, 0}));

    // Codes outside 1 to 6, and codes without an id, add nothing.
    const KaUnlockedBodyMap partial = bodyMap(2, {4, 9, 1}, {5, 6, 7, 8});
    // Code 4 takes the fourth id, 8, and code 1 the first, 5. Code 9 is dropped, and the ids 6 and
    // 7 go unused.
    EXPECT_EQ(shapeOf(partial), "rx:8 tx:5");
}

TEST_F(KaUnlockedBodyMapTest, ClearKeepsAttributesAndBodyIdAndResetsScales) {
    KaUnlockedBodyMap map = bodyMap(3, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    map.scaleVariableIds[1] = 9;
    map.attributes.append(KaBodyMapAttribute("grip", 7, 1));
    // A map filled again after clear still has its old attributes and body id; only the transforms
    // and the scale ids are gone.
    map.clear();
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.bodyId, 3);
    EXPECT_EQ(map.scaleVariableIds[1], 0);
    EXPECT_EQ(map.attributes.count, 1);
}

TEST_F(KaUnlockedBodyMapTest, CopyTakesScalesWhileAssignKeepsItsOwn) {
    KaUnlockedBodyMap source = bodyMap(3, {1, 2, 3, 6, 5, 4}, {1, 0, 0, 4, 5, 6});
    source.scaleVariableIds[0] = 8;
    source.attributes.append(KaBodyMapAttribute("grip", 7, 1));

    const KaUnlockedBodyMap copy(source);
    EXPECT_TRUE(copy.equalsWithBodyId(source));
    EXPECT_EQ(copy.scaleVariableIds[0], 8);
    // The copy has transform objects of its own, so changing or deleting those of one map does not
    // touch the other.
    EXPECT_NE(copy.data[0], source.data[0]);

    KaUnlockedBodyMap assigned = bodyMap(1, {4}, {1, 2, 3, 4});
    assigned.scaleVariableIds[2] = 5;
    assigned.assign(source);
    // The body id came along, from 1 to 3. The two maps count as equal although their scale ids
    // differ, so equality does not cover scales and they need the separate check below.
    EXPECT_TRUE(assigned.equalsWithBodyId(source));
    EXPECT_EQ(assigned.attributes.count, 1);
    EXPECT_EQ(std::vector<int>(assigned.scaleVariableIds, assigned.scaleVariableIds + 3),
              (std::vector<int>{0, 0, 5}));

    // Assigning a map to itself must not empty it, as clearing the target before the copy would.
    assigned.assign(assigned);
    EXPECT_TRUE(assigned.equalsWithBodyId(source));
    EXPECT_EQ(assigned.count, 6);
}

TEST_F(KaUnlockedBodyMapTest, EqualsComparesTransformsAndAttributeNamesAndIds) {
    KaUnlockedBodyMap a = bodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 4, 5, 6});
    KaUnlockedBodyMap b = bodyMap(2, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equalsWithBodyId(b));

    a.attributes.append(KaBodyMapAttribute("grip", 7, 1));
    EXPECT_FALSE(a.equals(b));
    b.attributes.append(KaBodyMapAttribute("grip", 7, 4));  // value types are not compared
    EXPECT_TRUE(a.equals(b));
    // Names are compared with case here, whereas findAttribute ignores it.
    b.attributes.data[0].name = "Grip";
    EXPECT_FALSE(a.equals(b));

    // The same channels with the same ids in another order make a different map.
    const KaUnlockedBodyMap reordered = bodyMap(1, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(bodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 4, 5, 6}).equals(reordered));
}

TEST_F(KaUnlockedBodyMapTest, FindAttributeIgnoresCase) {
    KaUnlockedBodyMap map;
    map.attributes.append(KaBodyMapAttribute("grip", 7, 0));
    map.attributes.append(KaBodyMapAttribute("Blink", 8, 4));
    // The odd start value shows that findAttribute writes the index in both outcomes: the position
    // when found, -1 when not.
    int index = 99;
    const KaBodyMapAttribute* found = map.findAttribute("BLINK", &index);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->variableId, 8);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(map.findAttribute("wink", &index), nullptr);
    EXPECT_EQ(index, -1);
    // The first attribute has value type 0, so the answer rests on the second: type 4 counts as
    // typed, and type 5, set below, does not.
    EXPECT_TRUE(map.hasTypedAttribute());
    map.attributes.data[1].valueType = 5;
    EXPECT_FALSE(map.hasTypedAttribute());
}

TEST_F(KaUnlockedBodyMapTest, RemapVariableIdsRenumbersTransformsAttributesAndScalesInTheTable) {
    KaUnlockedBodyMap map = bodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 0, 4, 0, 0, 0});
    map.appendCombTransform(5, ints({2, 3, 9}), floats({1, 1, 1}), 0);
    map.scaleVariableIds[0] = 2;
    map.scaleVariableIds[1] = 5;
    map.attributes.append(KaBodyMapAttribute("grip", 3, 0));
    // An id n from 1 to 3 becomes the table's entry at n - 1, and ids outside the table stay. So
    // the combination 2, 3, 9 turns into 20, 30, 9, the scale id 5 is kept, and 0 still means
    // undriven.
    map.remapVariableIds(ints({10, 20, 30}));
    EXPECT_EQ(shapeOf(map), "tx:10 ty:0 tz:4 rz:0 ry:0 rx:0 ry:c20,30,9");
    EXPECT_EQ(map.scaleVariableIds[0], 20);
    EXPECT_EQ(map.scaleVariableIds[1], 5);
    EXPECT_EQ(map.attributes.data[0].variableId, 30);
}

// --- Channel order ---------------------------------------------------------------

TEST_F(KaUnlockedBodyMapTest, NormalizeKeepsDrivenOrderAndPlacesUndrivenChannels) {
    struct Case {
        std::vector<int> codes;  // in list order
        std::vector<int> ids;    // by code - 1
        const char* expected;
    };
    // Driven channels keep their order among themselves, and the undriven ones are fitted in
    // around them. In the second row rz, ry, rx keep their order and the undriven translations
    // move ahead of them. In the fourth row everything is driven, so nothing moves. In the last
    // row ty still precedes ry, and tx goes before ty.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0}, "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0"},
        {{6, 5, 4, 1, 2, 3}, {0, 0, 0, 3, 2, 1}, "tx:0 ty:0 tz:0 rz:1 ry:2 rx:3"},
        {{4, 1, 2, 3, 5, 6}, {2, 0, 0, 1, 0, 0}, "rx:1 tx:2 ty:0 tz:0 rz:0 ry:0"},
        {{6, 5, 4, 1, 2, 3}, {4, 5, 6, 3, 2, 1}, "rz:1 ry:2 rx:3 tx:4 ty:5 tz:6"},
        {{2, 5, 1, 3, 4, 6}, {0, 7, 0, 0, 8, 0}, "tx:0 ty:7 tz:0 rz:0 ry:8 rx:0"},
    };
    for (const Case& c : cases) {
        KaUnlockedBodyMap map;
        for (int code : c.codes) map.appendTransform(code, c.ids[code - 1]);
        map.normalizeChannelOrder();
        EXPECT_EQ(shapeOf(map), c.expected);
    }
}

TEST_F(KaUnlockedBodyMapTest, NormalizeLosesNothingFromAListThatLacksChannels) {
    KaUnlockedBodyMap map;
    map.appendTransform(5, 0);
    map.appendTransform(3, 0);
    map.appendTransform(6, 4);
    // Only three channels are present. The driven rz comes first, both undriven ones survive, and
    // no missing channel is added; that is left to completeChannels.
    map.normalizeChannelOrder();
    EXPECT_EQ(shapeOf(map), "rz:4 ry:0 tz:0");
}

TEST_F(KaUnlockedBodyMapTest, CompleteChannelsAddsTheMissingOnesUndriven) {
    KaUnlockedBodyMap empty;
    empty.completeChannels();
    EXPECT_EQ(shapeOf(empty), "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0");

    KaUnlockedBodyMap some;
    some.appendTransform(5, 3);
    some.appendCombTransform(1, ints({4}), floats({2}), 0);
    // The combination counts as a tx channel, so no second one is added. The missing channels are
    // not simply put at the end: rx lands between ry and tx.
    some.completeChannels();
    EXPECT_EQ(shapeOf(some), "ry:3 rx:0 tx:c4 ty:0 tz:0 rz:0");
}

// --- Attributes in frames --------------------------------------------------------

TEST_F(KaUnlockedBodyMapTest, AttributeValuesAreRoundedAndClampedByValueType) {
    struct Case {
        int valueType;
        double value;
        float stored;
    };
    // Type 4 ends as 0 or 1, whatever the input. Type 3 rounds halves upwards, so 2.5 gives 3 but
    // -2.5 gives -2, where std::round would give -3; 1e12 shows that values beyond a 32-bit int
    // must survive the rounding. Types 0 and 2 are stored as they are.
    const Case cases[] = {
        {4, 0.7, 1}, {4, -3.2, 0}, {4, 5.5, 1}, {3, 2.5, 3}, {3, -2.5, -2}, {3, 1e12, 1e12f},
        {0, 2.25, 2.25f}, {2, -1.5, -1.5f},
    };
    for (const Case& c : cases) {
        KaFrame frame = frameOf({0, 0});
        const KaBodyMapAttribute attribute("level", 2, c.valueType);
        attribute.storeValue(frame, 5, c.value);
        // Variable id 2 is the second value of the frame, at index 1. As the frame holds that
        // variable, no tag is written.
        EXPECT_EQ(frame.data[1].value, c.stored) << c.valueType << " " << c.value;
        EXPECT_EQ(frame.tags, nullptr);
        double back = 0;
        EXPECT_TRUE(attribute.valueFromFrame(back, 5, frame));
        EXPECT_EQ(back, static_cast<double>(c.stored));
    }
}

TEST_F(KaUnlockedBodyMapTest, AnAttributeWithoutItsVariableTravelsAsATag) {
    // Id 0 names no variable, and id 3 lies beyond the two values of the frame. Both must take the
    // path through the tag.
    for (int variableId : {0, 3}) {
        KaFrame frame = frameOf({0, 0});
        const KaBodyMapAttribute attribute("grip", variableId, 4);
        EXPECT_STREQ(attribute.tagName(12).c_str(), "body12.grip");
        double back = 0;
        EXPECT_FALSE(attribute.valueFromFrame(back, 12, frame));

        // The tag keeps 0.1 in full although value type 4 would round it to 0 in a variable. The
        // value can therefore be read back exactly, and the frame's own values stay untouched.
        attribute.storeValue(frame, 12, 0.1);
        ASSERT_NE(frame.tags, nullptr);
        EXPECT_STREQ(frame.tags->value("body12.grip").c_str(), "0.1");
        EXPECT_EQ(valuesOf(frame), (std::vector<float>{0, 0}));
        EXPECT_TRUE(attribute.valueFromFrame(back, 12, frame));
        EXPECT_EQ(back, 0.1);
        // The body id is part of the tag name, so body 13 does not see the value of body 12.
        EXPECT_FALSE(attribute.valueFromFrame(back, 13, frame));

        // A tag whose text is not a number counts as no value.
        KaTagValueList::set(frame.tags, "body12.grip", "lots");
        EXPECT_FALSE(attribute.valueFromFrame(back, 12, frame));
    }
}

// --- The text record -------------------------------------------------------------

TEST_F(KaUnlockedBodyMapTest, RecordKeepsTheOrderOfDrivenTransforms) {
    // The second line gives the order of the channels, but the ids that follow are listed by code.
    // The first channel is rz, code 6, and takes the last id, 6.
    const KaUnlockedBodyMap map = readBodyMap("7\n6 5 4 1 2 3\n1\n2\n3\n4\n5\n6\n");
    EXPECT_EQ(map.bodyId, 7);
    EXPECT_EQ(shapeOf(map), "rz:6 ry:5 rx:4 tx:1 ty:2 tz:3");
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaUnlockedBodyMapTest, RecordWithNothingDrivenReadsInTheStandardOrder) {
    for (const char* codes : {"1 2 3 4 5 6", "6 5 4 3 2 1", "4 1 6 2 5 3"}) {
        // With every id 0 the order in the record carries no meaning, so reading gives the order
        // that normalizeChannelOrder gives to undriven channels.
        const KaUnlockedBodyMap map = readBodyMap("2\n" + std::string(codes) + "\n0 0 0 0 0 0\n");
        EXPECT_EQ(shapeOf(map), "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0") << codes;
    }
}

TEST_F(KaUnlockedBodyMapTest, RecordCombinationsRead) {
    // A negative number n opens a combination of -n - 1 terms, with the constant next and then
    // pairs of id and coefficient. So -1 2.5 is a constant alone, and -3 0.5 4 1 7 -1 has two
    // terms, variable 4 times 1 and variable 7 times -1. It is the fourth entry, hence rx, which
    // the code order puts last in the list.
    const KaUnlockedBodyMap map = readBodyMap("4 1 2 3 6 5 4\n-1 2.5\n0\n0\n-3 0.5 4 1 7 -1\n0 0\n");
    EXPECT_EQ(shapeOf(map), "tx:c ty:0 tz:0 rz:0 ry:0 rx:c4,7");
    EXPECT_EQ(map.data[0]->combination()->constant, 2.5f);
    const KaSysVarComb* rx = map.data[5]->combination();
    ASSERT_NE(rx, nullptr);
    // The constructor takes the coefficients before the ids, the reverse of each pair in the
    // record.
    EXPECT_TRUE(rx->equals(KaSysVarComb(floats({1, -1}), ints({4, 7}), 0.5f)));
}

TEST_F(KaUnlockedBodyMapTest, RecordErrorsNameTheEntryAndTheBody) {
    struct Case {
        std::string record;
        Messages messages;  // newest first
    };
    // The transform number in a message counts the entries from 1, in code order. A value such as
    // 1e39 is too large for a float and fails like unreadable text. For -2147483648 the term count
    // is 2147483647, which fits an int, while negating the number first would overflow.
    const Case cases[] = {
        {"", {"Error reading body id\n"}},
        {"x", {"Error reading body id\n"}},
        {"-1\n1 2 3 4 5 6\n0 0 0 0 0 0\n", {"Invalid body id -1."}},
        {"16777216\n1 2 3 4 5 6\n0 0 0 0 0 0\n", {"Invalid body id 16777216."}},
        {"5\n1 2 3\n", {"Cannot read transformation type for body id 5."}},
        {"5\n1 2 7 4 5 6\n", {"Invalid transformation type (7) for body id 5."}},
        {"5\n1 2 3 4 5 5\n0 0 0 0 0 0\n", {"Duplicate transformation type (5) for body id 5."}},
        {"5\n1 2 3 4 5 6\n", {"Unable to read system variable id for transform #1, body 5."}},
        {"5\n1 2 3 4 5 6\n0 0 x", {"Unable to read system variable id for transform #3, body 5."}},
        {"5\n1 2 3 4 5 6\n0 -2 abc", {"Unable to read constant for linear combination for transform #2, body 5."}},
        {"5\n1 2 3 4 5 6\n0 -2 1e39 1 1", {"Unable to read constant for linear combination for transform #2, body 5."}},
        {"5\n1 2 3 4 5 6\n-3 0 1 1", {"Cannot read sysvar/coefficent pair for transform #1, body id 5."}},
        {"5\n1 2 3 4 5 6\n-2 0 1 -1e39", {"Cannot read sysvar/coefficent pair for transform #1, body id 5."}},
        {"5\n1 2 3 4 5 6\n0 0 0 -2 0 0 1",
         {"Invalid system variable id in linear combination for transform #4, body id 5."}},
        // A term count that the record does not hold ends at the first
        // missing pair.
        {"5\n1 2 3 4 5 6\n-2147483648 0 1 1", {"Cannot read sysvar/coefficent pair for transform #1, body id 5."}},
    };
    for (const Case& c : cases) {
        // The message list is shared by all cases, so without this a case would also see the
        // messages of the ones before it.
        ktGlobalMessages.clear();
        // The map starts with three transforms so that the last check can show that a failed read
        // leaves them in place, even when the error comes late in the record.
        KaUnlockedBodyMap map = bodyMap(1, {1, 2, 3}, {4, 5, 6});
        std::istringstream in(c.record);
        EXPECT_FALSE(map.read(in)) << c.record;
        EXPECT_EQ(globalMessages(), c.messages) << c.record;
        EXPECT_EQ(shapeOf(map), "tx:4 ty:5 tz:6") << c.record;
    }
}

TEST_F(KaUnlockedBodyMapTest, ReadNewGivesNullAfterAnError) {
    std::istringstream bad("3\n1 2 3 4 5 9\n");
    EXPECT_EQ(KaUnlockedBodyMap::readNew(bad), nullptr);
    std::istringstream good("3\n1 2 3 4 5 6\n1 0 0 0 0 2\n");
    // The caller owns the map that readNew returns. The record lists rx and ry before rz, but both
    // are undriven, so they end up behind the driven rz.
    std::unique_ptr<KaUnlockedBodyMap> map(KaUnlockedBodyMap::readNew(good));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->bodyId, 3);
    EXPECT_EQ(shapeOf(*map), "tx:1 ty:0 tz:0 rz:2 ry:0 rx:0");
}

TEST_F(KaUnlockedBodyMapTest, PrintWritesTheBodyIdAndOneTransformPerLine) {
    const KaUnlockedBodyMap map = bodyMap(9, {1, 5}, {3, 0, 0, 0, 4, 0});
    std::ostringstream out;
    out << map;
    // The line break stands between transforms and not after the last one, so a caller that wants
    // a closing line break has to write it.
    EXPECT_EQ(out.str(), "9  Translation  XAxis  3\nRotation  YAxis  4");
}

// --- Views through a locked set --------------------------------------------------

TEST_F(KaUnlockedBodyMapTest, ViewsLeaveOutLockedVariables) {
    KaUnlockedBodyMap map = bodyMap(1, {1, 2, 3, 6, 5, 4}, {1, 2, 0, 4, 5, 6});
    // The combination mixes locked and unlocked variables: 2 and 5 are locked, so 7 alone is left
    // of it.
    map.appendCombTransform(2, ints({2, 7, 5}), floats({1, 1, 1}), 0);
    KaLockedVariableSet locked;
    locked.enabled = true;
    locked.ids = {2, 5};
    const KaReadOnlyBodyMapWrapper view(&map, &locked);

    // The ids are added to what the array already holds, so the 0 stays in front. Then come tx 1,
    // rz 6, rx 4 and the combination's 7; ty 2 and ry 5 are locked, and the undriven tz adds
    // nothing.
    KtDArray<int> all = ints({0});
    view.unlockedVariableIds(all);
    EXPECT_EQ(valuesOf(all), (std::vector<int>{0, 1, 6, 4, 7}));
    KtDArray<int> translations;
    view.unlockedTranslationVariableIds(translations);
    EXPECT_EQ(valuesOf(translations), (std::vector<int>{1, 7}));
    KtDArray<int> rotations;
    view.unlockedRotationVariableIds(rotations);
    EXPECT_EQ(valuesOf(rotations), (std::vector<int>{6, 4}));

    KtDArray<int> none;
    // A default view has no map and adds no ids.
    KaReadOnlyBodyMapWrapper().unlockedVariableIds(none);
    EXPECT_EQ(none.count, 0);

    KaWritableBodyMapWrapper writable(&map, &locked);
    // The read-only view made from the writable one points to the same map and the same locked
    // set; neither is copied.
    const KtWrapperPtr<KaReadOnlyBodyMapWrapper> held(writable);
    EXPECT_EQ(held->bodyMap, &map);
    EXPECT_EQ(held->locked, &locked);
}

TEST_F(KaUnlockedBodyMapTest, SameLockedVariablesTreatsAbsentAndEmptyAlike) {
    KaLockedVariableSet emptyEnabled;
    emptyEnabled.enabled = true;
    KaLockedVariableSet emptyDisabled;
    KaLockedVariableSet someEnabled;
    someEnabled.enabled = true;
    someEnabled.ids = {3, 1};
    KaLockedVariableSet sameEnabled;
    sameEnabled.enabled = true;
    sameEnabled.ids = {1, 3};
    KaLockedVariableSet someDisabled;
    someDisabled.ids = {1, 3};
    KaLockedVariableSet other;
    other.enabled = true;
    other.ids = {1, 4};

    // Both views have a null body map, so the answer depends on the locked sets alone.
    const auto same = [](const KaLockedVariableSet* a, const KaLockedVariableSet* b) {
        return KaReadOnlyBodyMapWrapper(nullptr, a).sameLockedVariables(KaReadOnlyBodyMapWrapper(nullptr, b));
    };
    EXPECT_TRUE(same(nullptr, nullptr));
    EXPECT_TRUE(same(nullptr, &emptyEnabled));
    // An empty set locks nothing, so its enabled flag makes no difference. Once there are ids the
    // flag counts, as the comparison with someDisabled shows.
    EXPECT_TRUE(same(&emptyDisabled, &emptyEnabled));
    EXPECT_FALSE(same(nullptr, &someEnabled));
    EXPECT_FALSE(same(&someEnabled, nullptr));
    // The ids are given in different orders, and only which ones are present matters.
    EXPECT_TRUE(same(&someEnabled, &sameEnabled));
    EXPECT_FALSE(same(&someEnabled, &someDisabled));
    EXPECT_FALSE(same(&someEnabled, &other));
}

}  // namespace
