/*
 * Checks how a list of axis transforms is built, copied, searched and asked about the variables
 * that drive it. Most tests start from one six-entry sample and compare the list as a compact
 * string, where "tx:1" is a simple transform driven by variable 1 and "rz:c4,5" a combination of
 * variables 4 and 5. Transforms enter the list as raw pointers, so the tests use a subclass that
 * deletes them at the end, and an insertion that is refused leaves its transform with the caller.
 */
#include "animation/KaUnlockedTransformList.h"

#include "TransformTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using transform_test::floats;
using transform_test::ints;
using transform_test::shapeOf;
using transform_test::valuesOf;

// A bare list that deletes the transforms it was given when the test ends.
class OwningList : public KaUnlockedTransformList {
public:
    OwningList() = default;
    // The base copy clones each transform, so a copy and its source can both delete what they
    // hold.
    OwningList(const OwningList& other) : KaUnlockedTransformList(other) {}
    ~OwningList() override { deleteAll(); }
};

// tx 1, ty 0, tz 3, rz as the combination of 4 and 5, ry 6, rx 0.
void fillSample(KaUnlockedTransformList& list) {
    // The second argument is the variable id, and 0 means that nothing drives the transform. Tests
    // index these entries by position, so their order matters: the combination sits at 3 and the
    // simple ry at 4.
    list.appendTransform(1, 1);
    list.appendTransform(2, 0);
    list.appendTransform(3, 3);
    list.appendCombTransform(6, ints({4, 5}), floats({1, -1}), 0.5f);
    list.appendTransform(5, 6);
    list.appendTransform(4, 0);
}

TEST(KaUnlockedTransformListTest, BuildersAppendAndInsertByChannelCode) {
    OwningList list;
    list.appendTransform(4, 2);
    list.appendTransform(7, 1);  // no channel: nothing appended
    // Code 0 has no channel either, so this combination is dropped.
    list.appendCombTransform(0, ints({1}), floats({1}), 0);
    list.insertTransformAt(0, 1, 5);
    list.insertTransformAt(9, 6, 3);  // beyond the end: appended
    // A negative position appends too. The list now reads tx, rx, rz, ty, and the next insertion
    // at 1 puts ry between tx and rx.
    list.insertTransformAt(-1, 2, 4);
    list.insertCombTransformAt(1, 5, ints({7, 8}), floats({1, 2}), 0);
    EXPECT_EQ(shapeOf(list), "tx:5 ry:c7,8 rx:2 rz:3 ty:4");
}

TEST(KaUnlockedTransformListTest, InsertAfterSlotPlacesAfterTheFirstTransformOfTheSlot) {
    OwningList list;
    list.appendTransform(1, 1);
    list.appendTransform(6, 2);
    // Standard slots differ from channel codes: slot 3 is tx and slot 0 is rx. The new ty
    // therefore lands directly behind tx, and the list owns it once the call returns true.
    EXPECT_TRUE(list.insertAfterSlot(3, kaNewTransform(2, 7)));
    EXPECT_EQ(shapeOf(list), "tx:1 ty:7 rz:2");

    KaUnlockedTransform* orphan = kaNewTransform(4, 9);
    EXPECT_FALSE(list.insertAfterSlot(0, orphan));  // no rx: the caller keeps it
    EXPECT_FALSE(list.insertAfterSlot(3, nullptr));
    EXPECT_EQ(shapeOf(list), "tx:1 ty:7 rz:2");
    delete orphan;
}

TEST(KaUnlockedTransformListTest, ReplaceAtStoresACloneAndDeletesTheOldTransform) {
    OwningList list;
    fillSample(list);
    const KaRotation replacement(ktYAxis, 11);
    list.replaceAt(4, replacement);
    // The list deletes what it holds, so it must never store the address of this stack object.
    EXPECT_NE(list.data[4], &replacement);
    EXPECT_EQ(shapeOf(list), "tx:1 ty:0 tz:3 rz:c4,5 ry:11 rx:0");
    // The transform in place may be the model for its own replacement.
    list.replaceAt(3, *list.data[3]);
    // This holds only if the clone is made before the old transform is deleted, since the argument
    // refers to that old transform.
    EXPECT_EQ(shapeOf(list), "tx:1 ty:0 tz:3 rz:c4,5 ry:11 rx:0");
    // Positions outside 0 to 5 are ignored here, whereas insertTransformAt appends for them.
    list.replaceAt(6, replacement);
    list.replaceAt(-1, replacement);
    EXPECT_EQ(list.count, 6);
}

TEST(KaUnlockedTransformListTest, CopiesAndAssignHoldClones) {
    OwningList list;
    fillSample(list);
    const OwningList copy(list);
    ASSERT_EQ(copy.count, list.count);
    for (int i = 0; i < list.count; ++i) {
        EXPECT_NE(copy.data[i], list.data[i]);
        EXPECT_TRUE(copy.data[i]->equals(*list.data[i]));
    }

    OwningList assigned;
    assigned.assign(list);
    EXPECT_EQ(shapeOf(assigned), shapeOf(list));
    // Self-assignment must not delete the transforms before they have been cloned.
    assigned.assign(assigned);
    EXPECT_EQ(shapeOf(assigned), shapeOf(list));

    // appendClones of itself doubles the list with clones.
    assigned.appendClones(assigned);
    // Only the six transforms present at the call are cloned, so position 6 is the clone of
    // position 0. A loop that ran to the growing count would never end.
    EXPECT_EQ(assigned.count, 12);
    EXPECT_NE(assigned.data[6], assigned.data[0]);
    EXPECT_TRUE(assigned.data[6]->equals(*assigned.data[0]));
}

TEST(KaUnlockedTransformListTest, FindersDistinguishSimpleTransformsFromCombinations) {
    OwningList list;
    fillSample(list);
    // A second ry, this time a combination at position 6, behind the simple one at 4.
    list.appendCombTransform(5, ints({8}), floats({1}), 0);
    EXPECT_EQ(list.findByChannel(6), list.data[3]);
    // The only rz is a combination, so no simple one is found and its variable reads as 0.
    EXPECT_EQ(list.simpleRz(), nullptr);
    EXPECT_EQ(list.rzVariable(), 0);
    EXPECT_EQ(list.findByChannel(5), list.data[4]);
    EXPECT_EQ(list.simpleRy(), list.data[4]);
    EXPECT_EQ(list.ryVariable(), 6);
    EXPECT_EQ(list.txVariable(), 1);
    EXPECT_EQ(list.tyVariable(), 0);
    EXPECT_EQ(list.tzVariable(), 3);
    EXPECT_EQ(list.findByChannel(7), nullptr);
    // Asking for the type as well passes over the simple ry at 4.
    EXPECT_EQ(list.findByTypeAndAxis(kaCombRotationType, ktYAxis), list.data[6]);
    EXPECT_EQ(list.findByStandardSlot(2), list.data[3]);
    EXPECT_EQ(list.findByStandardSlot(6), nullptr);

    OwningList combinationOnly;
    combinationOnly.appendCombTransform(5, ints({1}), floats({1}), 0);
    EXPECT_EQ(combinationOnly.findByChannel(5), combinationOnly.data[0]);
    EXPECT_EQ(combinationOnly.simpleRy(), nullptr);
}

TEST(KaUnlockedTransformListTest, ChannelCodesListsSixEntries) {
    OwningList list;
    list.appendTransform(3, 1);
    list.appendTransform(4, 2);
    // The 99 must vanish: this query replaces the contents of its output, while variableIds()
    // appends.
    KtList<int> codes = transform_test::intList({99});
    list.channelCodes(codes);
    EXPECT_EQ(valuesOf(codes), (std::vector<int>{3, 4, -1, -1, -1, -1}));
    EXPECT_EQ(list.channelCodeAt(1), 4);
    EXPECT_EQ(list.channelCodeAt(2), -1);
    EXPECT_EQ(list.channelCodeAt(-1), -1);
}

TEST(KaUnlockedTransformListTest, DrivenAxesCountCombinationsAndSimpleTransformsWithAnId) {
    OwningList list;
    fillSample(list);
    EXPECT_TRUE(list.hasDrivenTranslationX());
    EXPECT_FALSE(list.hasDrivenTranslationY());
    EXPECT_TRUE(list.hasDrivenTranslationZ());
    EXPECT_TRUE(list.hasDrivenTranslation());
    EXPECT_FALSE(list.hasDrivenRotationX());
    EXPECT_TRUE(list.hasDrivenRotationY());
    EXPECT_TRUE(list.hasDrivenRotationZ());
    EXPECT_TRUE(list.hasDrivenRotation());

    OwningList undriven;
    for (int code = 1; code <= 6; ++code) undriven.appendTransform(code, 0);
    EXPECT_FALSE(undriven.hasDrivenTranslation());
    EXPECT_FALSE(undriven.hasDrivenRotation());
    // A combination counts as driven even without terms, when only its constant is left.
    undriven.appendCombTransform(1, ints({}), floats({}), 2);
    EXPECT_TRUE(undriven.hasDrivenTranslationX());
}

TEST(KaUnlockedTransformListTest, VariableIdQueriesAppendInListOrder) {
    OwningList list;
    fillSample(list);
    list.appendTransform(2, 3);  // a second user of 3
    KtDArray<int> all = ints({42});
    list.variableIds(all);
    // The 42 stays in front, the repeated 3 is kept, and the zeros of ty and rx are left out.
    EXPECT_EQ(valuesOf(all), (std::vector<int>{42, 1, 3, 4, 5, 6, 3}));
    KtDArray<int> translations;
    list.translationVariableIds(translations);
    EXPECT_EQ(valuesOf(translations), (std::vector<int>{1, 3, 3}));
    KtDArray<int> rotations;
    list.rotationVariableIds(rotations);
    EXPECT_EQ(valuesOf(rotations), (std::vector<int>{4, 5, 6}));

    EXPECT_TRUE(list.usesVariable(5));
    // The undriven ty and rx hold 0, yet 0 is never a variable in use.
    EXPECT_FALSE(list.usesVariable(0));
    EXPECT_FALSE(list.usesVariable(2));
    KtList<const KaUnlockedTransform*> users;
    list.transformsUsingVariable(users, 3);
    ASSERT_EQ(users.count, 2);
    // Indexing the list yields the address of the stored pointer, hence the cast and the
    // dereference.
    EXPECT_EQ(*static_cast<const KaUnlockedTransform**>(users[0]), list.data[2]);
    EXPECT_EQ(*static_cast<const KaUnlockedTransform**>(users[1]), list.data[6]);
}

TEST(KaUnlockedTransformListTest, RotationOrderFollowsTheRotationsOfTheList) {
    OwningList list;
    fillSample(list);  // rotations rz, ry, rx; only rz and ry driven
    int codes[3] = {0, 0, 0};
    // Rotation codes are the axis number plus one, so rz, ry, rx give 3, 2, 1. The undriven rx is
    // counted too.
    EXPECT_EQ(list.rotationOrder(codes, 3), 3);
    EXPECT_EQ(std::vector<int>(codes, codes + 3), (std::vector<int>{3, 2, 1}));
    int fromChannels[3] = {0, 0, 0};
    EXPECT_EQ(list.channelRotationOrder(fromChannels, 3), 3);
    EXPECT_EQ(std::vector<int>(fromChannels, fromChannels + 3), (std::vector<int>{3, 2, 1}));
    KtDArray<int> driven = ints({7, 7});
    list.drivenRotationOrder(driven);
    // The old sevens are replaced, and rx is missing because nothing drives it.
    EXPECT_EQ(valuesOf(driven), (std::vector<int>{3, 2}));

    // More rotations than room: only room codes are written.
    list.appendTransform(4, 9);
    int small[2] = {0, 0};
    // The result is the full number of rotations, not the number written, so a caller can tell
    // that the array was too small.
    EXPECT_EQ(list.rotationOrder(small, 2), 4);
    EXPECT_EQ(std::vector<int>(small, small + 2), (std::vector<int>{3, 2}));
    // A seventh position is not looked at by the channel form.
    EXPECT_EQ(list.channelRotationOrder(fromChannels, 3), 3);
}

}  // namespace
