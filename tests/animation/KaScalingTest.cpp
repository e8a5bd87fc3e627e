/*
 * Exercises the scaling of a single body and the id-indexed table that holds such scalings. The
 * first group checks how a rotation and three factors become a matrix, how a matrix is split back
 * into them, and how copying, comparing and printing treat the fields. The second group drives the
 * table through adding, replacing, moving, deleting, assigning and combining, then reads the
 * resulting ids, counts and messages. Two facts recur: copies drop the child ids, and the table's
 * length is separate from its stored scaling count. Failures are reported to a passed list or to
 * the global one.
 */
#include "animation/KaScaling.h"

#include "ScalingTestSupport.h"
#include "math/ktInverse.h"
#include "math/ktMat3.h"
#include "model/KaBody.h"
#include "toolkit/containers/KtList.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using scaling_test::addIdentityScalings;
using scaling_test::bodyIds;
using scaling_test::bodyScaling;
using scaling_test::globalMessages;
using scaling_test::Messages;
using scaling_test::messagesOf;

// Several tests expect an empty global message list on entry, while the clash tests leave messages
// in it. The list therefore has to be reset outside the test bodies, between one test and the
// next.
class KaBodyScalingTest : public scaling_test::ScalingTest {};
class KaScalingSetTest : public scaling_test::ScalingTest {};

// Indices 3, 7 and 11 and the last four elements are skipped, so the result lines up index by
// index with a nine-element matrix.
std::vector<float> upper3x3(const KtCoordSystem& m) {
    return {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
}

// --- One body's scaling ----------------------------------------------------------

TEST_F(KaBodyScalingTest, StartsAsTheIdentityWithoutChildren) {
    const KaBodyScaling scaling;
    EXPECT_EQ(scaling.bodyId, 0);
    EXPECT_EQ(scaling.weightedBodyId, 0);
    EXPECT_TRUE(ktMat3Equal(scaling.rotation, ktMat3Identity));
    // The rotation starts as the identity, but the factor checked here starts at 0, not 1. Factors
    // have to be filled in before the scaling matrix leaves a point's coordinates unchanged.
    EXPECT_EQ(scaling.scalingVector.x, 0);
    EXPECT_EQ(scaling.otoCorrection.z, 0);
    EXPECT_EQ(scaling.childBodyIds.count, 0);
}

TEST_F(KaBodyScalingTest, CopyKeepsEverythingButTheChildIds) {
    KaBodyScaling original = bodyScaling(4, 9, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 3, 4}, {5, 6, 7});
    original.childBodyIds.resizeFill(2, 11);
    const KaBodyScaling copy(original);
    EXPECT_EQ(copy.childBodyIds.count, 0);
    // Child ids take part in the comparison, so the original has to lose its two before it can
    // equal the copy, which has none.
    original.childBodyIds.freeAll();
    EXPECT_TRUE(copy.equals(original));
}

TEST_F(KaBodyScalingTest, EqualsComparesEveryField) {
    const KaBodyScaling base = bodyScaling(4, 9, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 3, 4}, {5, 6, 7});
    struct Change {
        const char* name;
        void (*apply)(KaBodyScaling&);
    };
    // Each row alters one field of a fresh copy, so a failure names the field that the comparison
    // missed. A field added to the scaling needs its own row here, or nothing notices when it is
    // left out of the comparison.
    const Change changes[] = {
        {"body id", [](KaBodyScaling& s) { s.bodyId = 5; }},
        {"weighted body id", [](KaBodyScaling& s) { s.weightedBodyId = 8; }},
        {"child ids", [](KaBodyScaling& s) { s.childBodyIds.resizeFill(1, 3); }},
        {"rotation", [](KaBodyScaling& s) { s.rotation[8] = -1; }},
        {"scaling vector", [](KaBodyScaling& s) { s.scalingVector.y = 3.5f; }},
        {"oto correction", [](KaBodyScaling& s) { s.otoCorrection.z = 7.25f; }},
    };
    for (const Change& change : changes) {
        KaBodyScaling changed(base);
        change.apply(changed);
        EXPECT_FALSE(changed.equals(base)) << change.name;
        // Comparing in both directions catches a check that looks at one side only, for example
        // one that walks just the left side's child ids, which are empty in the base.
        EXPECT_FALSE(base.equals(changed)) << change.name;
    }
    // Without a change the copy is equal, so the mismatches above come from the changes and not
    // from copying.
    EXPECT_TRUE(KaBodyScaling(base).equals(base));
}

TEST_F(KaBodyScalingTest, ScalingMatrixScalesAlongTheRotationRows) {
    KtCoordSystem out;
    out.m[12] = 99;  // former contents play no part
    bodyScaling(1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 3, 4}).scalingMatrix(out);
    const KtCoordSystem diagonal = {{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], diagonal.m[i]) << i;

    // The first axis is world y, the second world x: y is scaled by 2, x by 3.
    bodyScaling(1, 0, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 3, 1}).scalingMatrix(out);
    // Each factor multiplies the outer product of its rotation row with itself. Row (0, 1, 0) puts
    // 2 on the y diagonal, and row (-1, 0, 0) puts (-1)(-1) * 3 = 3 on the x diagonal, so an axis
    // and its opposite scale alike.
    const KtCoordSystem swapped = {{3, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.m[i], swapped.m[i], 1e-6) << i;
}

TEST_F(KaBodyScalingTest, SetFromMatrixTakesAnOrthonormalMatrixAsTheRotation) {
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    const float turn[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    KaBodyScaling scaling;
    // Factors other than 1 go in first, so the checks below fail if the orthonormal case stores
    // the rotation but leaves old factors standing.
    scaling.scalingVector = KtPoint{7, 7, 7};
    scaling.setFromMatrix(turn);
    EXPECT_TRUE(ktMat3Equal(scaling.rotation, turn));
    EXPECT_EQ(scaling.scalingVector.x, 1);
    EXPECT_EQ(scaling.scalingVector.y, 1);
    EXPECT_EQ(scaling.scalingVector.z, 1);
}

TEST_F(KaBodyScalingTest, SetFromMatrixSplitsAStretchIntoAxesAndFactors) {
    // A stretch along tilted axes: its scaling matrix is the matrix itself.
    const float c = std::cos(0.3f);
    const float s = std::sin(0.3f);
    const float axes[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    float axesT[9];
    ktMat3Transpose(axesT, axes);
    // The factors go in as 4, 1, 2 and are expected back as 4, 2, 1, so the rotation rows have to
    // be reordered with them. The top-left element of the stretch is 4 * cos²(0.3) + 1 *
    // sin²(0.3), about 3.738.
    const float factors[9] = {4, 0, 0, 0, 1, 0, 0, 0, 2};
    float scaled[9];
    float stretch[9];
    ktMat3Multiply(scaled, axesT, factors);
    ktMat3Multiply(stretch, scaled, axes);

    KaBodyScaling scaling;
    scaling.setFromMatrix(stretch);
    // The factors come in the decomposition's descending order.
    EXPECT_NEAR(scaling.scalingVector.x, 4, 1e-5);
    EXPECT_NEAR(scaling.scalingVector.y, 2, 1e-5);
    EXPECT_NEAR(scaling.scalingVector.z, 1, 1e-5);
    EXPECT_TRUE(ktMat3AxesOrthogonal(scaling.rotation));
    // The rotation is not compared with the input axes, because its rows are reordered and may
    // have flipped signs. Rebuilding the matrix shows that rows and factors still belong together.
    KtCoordSystem rebuilt;
    scaling.scalingMatrix(rebuilt);
    const std::vector<float> got = upper3x3(rebuilt);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], stretch[i], 1e-5) << i;
}

TEST_F(KaBodyScalingTest, PrintsItsFieldsForReading) {
    KaBodyScaling scaling = bodyScaling(3, 7, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 3, 4}, {0.5f, 0, -1});
    scaling.childBodyIds.resizeFill(2, 0);
    scaling.childBodyIds.data[0] = 4;
    scaling.childBodyIds.data[1] = 12;
    std::ostringstream out;
    out << scaling;
    std::ostringstream matrix;
    // The matrix text comes from the printer itself, so this test fixes its place in the output
    // but not its layout. The closing marker is expected without a line break after it.
    ktMat3Print(scaling.rotation, matrix);
    EXPECT_EQ(out.str(), ">--- body scaling for body id = 3\n"
                         "  weighted body id = 7\n"
                         "  rotation matrix  = " + matrix.str() + "\n"
                         "  scaling vector   = [ 2  3  4 ]\n"
                         "  oto correction   = [ 0.5  0  -1 ]\n"
                         "  child bodies     = [  4  12  ]\n"
                         "<---");
}

// --- The set's table ---------------------------------------------------------------

TEST_F(KaScalingSetTest, AddStoresACopyUnderItsBodyIdAndRefusesASecond) {
    KaScaling set;
    KaBodyScaling scaling = bodyScaling(4, 2);
    scaling.childBodyIds.resizeFill(1, 9);
    EXPECT_TRUE(set.add(scaling));
    // The table is indexed by body id, so storing body 4 alone needs slots 0 to 4. Adding leaves
    // the separate scaling count at 0; whoever fills the table sets that count.
    EXPECT_EQ(set.scalings.count, 5);
    ASSERT_TRUE(set.hasBodyScaling(4));
    EXPECT_EQ(set.bodyScaling(4)->weightedBodyId, 2);
    EXPECT_EQ(set.bodyScaling(4)->childBodyIds.count, 0);
    EXPECT_EQ(set.scalingCount, 0);

    KtMessageList list;
    EXPECT_FALSE(set.add(bodyScaling(4, 5), &list));
    EXPECT_EQ(messagesOf(list), Messages{"There is already a body scaling for body 4."});
    EXPECT_EQ(set.bodyScaling(4)->weightedBodyId, 2);
    // With a list passed in, the refusal is reported there and nowhere else.
    EXPECT_EQ(globalMessages(), Messages{});
}

TEST_F(KaScalingSetTest, AddRefusesIdsOutsideTheTable) {
    // These are the nearest ids outside the valid range on either side. A refused id must not grow
    // the table, hence the length of 0 below.
    for (int id : {-1, kaMaxBodyId + 1}) {
        KaScaling set;
        KtMessageList list;
        EXPECT_FALSE(set.add(bodyScaling(id, 0), &list)) << id;
        EXPECT_EQ(messagesOf(list), Messages{"Invalid body id " + std::to_string(id) + "."});
        EXPECT_EQ(set.scalings.count, 0);
    }
}

TEST_F(KaScalingSetTest, LooksUpOnlyInsideTheTable) {
    KaScaling set;
    addIdentityScalings(set, {2, 5});
    EXPECT_FALSE(set.hasBodyScaling(-1));
    // Id 3 is an empty slot inside the six-slot table, while 6 is the first index past its end;
    // both count as having no scaling.
    EXPECT_FALSE(set.hasBodyScaling(3));
    EXPECT_FALSE(set.hasBodyScaling(6));
    EXPECT_EQ(set.bodyScaling(6), nullptr);
    EXPECT_EQ(set.bodyScaling(-3), nullptr);
    EXPECT_EQ(set.highestBodyId(), 5);
    set.deleteAt(5);
    // Deleting empties the slot but keeps the table's length, so the highest id has to be found
    // from the occupied slots and not from the length.
    EXPECT_EQ(set.scalings.count, 6);
    EXPECT_EQ(set.highestBodyId(), 2);
    set.deleteAt(2);
    set.deleteAt(40);
    // A result of 0 is also what a table without scalings gives, so it does not prove that body 0
    // has one.
    EXPECT_EQ(set.highestBodyId(), 0);
}

TEST_F(KaScalingSetTest, ReplaceTakesThePlaceOfTheScalingOfTheSameBody) {
    KaScaling set;
    set.add(bodyScaling(3, 1));
    EXPECT_TRUE(set.replace(bodyScaling(3, 8)));
    EXPECT_EQ(set.bodyScaling(3)->weightedBodyId, 8);
    // Replacing does not require an earlier scaling: body 6 has none and is simply stored. Neither
    // case reports a message, unlike a second add.
    EXPECT_TRUE(set.replace(bodyScaling(6, 2)));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{3, 6}));
    EXPECT_EQ(globalMessages(), Messages{});
}

TEST_F(KaScalingSetTest, MoveBodyScalingChangesTheIdAndGrowsTheTable) {
    KaScaling set;
    addIdentityScalings(set, {2, 4});
    set.moveBodyScaling(2, 9);
    EXPECT_EQ(bodyIds(set), (std::vector<int>{4, 9}));
    EXPECT_EQ(set.scalings.count, 10);
    // The id inside the scaling has to follow the slot, or lookups by index and the stored id
    // would disagree.
    EXPECT_EQ(set.bodyScaling(9)->bodyId, 9);

    // A scaling at the target is replaced; nothing leaks.
    set.moveBodyScaling(9, 4);
    EXPECT_EQ(bodyIds(set), (std::vector<int>{4}));
    EXPECT_EQ(set.bodyScaling(4)->bodyId, 4);

    // Nothing to move, or nowhere to move it: nothing happens.
    set.moveBodyScaling(4, 4);
    set.moveBodyScaling(7, 1);
    set.moveBodyScaling(4, -1);
    set.moveBodyScaling(4, kaMaxBodyId + 1);
    EXPECT_EQ(bodyIds(set), (std::vector<int>{4}));
}

TEST_F(KaScalingSetTest, ClearDeletesScalingsAndIncludesButKeepsTheCounts) {
    KaScaling set;
    addIdentityScalings(set, {1, 2});
    set.addInclude("a.scl", 3);
    set.scalingCount = 2;
    set.bodyIdOffset = 5;
    set.clear();
    EXPECT_EQ(set.scalings.count, 0);
    EXPECT_EQ(set.includes.count, 0);
    // The count is not derived from the table, so after clearing it still says 2 while no scaling
    // is left. Code that reuses the set has to reset it.
    EXPECT_EQ(set.scalingCount, 2);
    EXPECT_EQ(set.bodyIdOffset, 5);
}

TEST_F(KaScalingSetTest, DeletingAListOfSetsDeletesWhatEachOwns) {
    // The leak checker of the sanitizer build sees anything left behind.
    KtList<KaScaling*> sets;
    for (int i = 0; i < 3; ++i) {
        auto* set = new KaScaling;
        addIdentityScalings(*set, {1, 2 + i});
        set->addInclude("more.scl", i);
        sets.append(set);
    }
    sets.deleteAll();
    EXPECT_EQ(sets.count, 0);
}

TEST_F(KaScalingSetTest, AssignCopiesScalingsIncludesAndCountButNotTheOffset) {
    KaScaling source;
    source.add(bodyScaling(2, 6, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {2, 2, 2}, {1, 1, 1}));
    // The child id is written through the table because add stores a copy without child ids.
    source.scalings.data[2]->childBodyIds.resizeFill(1, 3);
    source.addInclude("a.scl", 4);
    source.scalingCount = 1;
    source.bodyIdOffset = 30;

    KaScaling target;
    addIdentityScalings(target, {7});
    target.bodyIdOffset = 12;
    target.assign(source);
    EXPECT_EQ(bodyIds(target), (std::vector<int>{2}));
    // The target's table had eight slots for body 7 and ends with the source's three, so
    // assignment replaces the old contents instead of merging into them.
    EXPECT_EQ(target.scalings.count, source.scalings.count);
    EXPECT_EQ(target.bodyScaling(2)->childBodyIds.count, 0);
    EXPECT_EQ(target.scalingCount, 1);
    EXPECT_EQ(target.bodyIdOffset, 12);
    ASSERT_EQ(target.includes.count, 1);

    // The copy stands on its own.
    source.bodyScaling(2)->weightedBodyId = 1;
    EXPECT_EQ(target.bodyScaling(2)->weightedBodyId, 6);
    // Equal but for the child ids, which copies drop.
    source.bodyScaling(2)->weightedBodyId = 6;
    EXPECT_FALSE(target.equals(source));
    source.bodyScaling(2)->childBodyIds.freeAll();
    EXPECT_TRUE(target.equals(source));

    // Self-assignment must keep the contents; clearing the target before reading the source would
    // empty both.
    target.assign(target);
    EXPECT_TRUE(target.equals(source));
}

TEST_F(KaScalingSetTest, EqualsComparesCountTableAndIncludes) {
    KaScaling a;
    KaScaling b;
    addIdentityScalings(a, {1, 3});
    addIdentityScalings(b, {1, 3});
    a.addInclude("x.scl", 1);
    b.addInclude("x.scl", 1);
    EXPECT_TRUE(a.equals(b));

    b.scalingCount = 2;
    EXPECT_FALSE(a.equals(b));
    // Each difference is undone before the next is made, so one cause at a time explains the
    // inequality.
    b.scalingCount = 0;
    b.addInclude("y.scl", 0);
    EXPECT_FALSE(a.equals(b));
    b.clearIncludes();
    b.addInclude("x.scl", 2);
    EXPECT_FALSE(a.equals(b));
    b.clearIncludes();
    b.addInclude("x.scl", 1);
    // Deleting body 3 leaves both tables four slots long, so the difference has to be found in the
    // slot itself.
    b.deleteAt(3);
    EXPECT_FALSE(a.equals(b));
}

// --- Combining ---------------------------------------------------------------------

TEST_F(KaScalingSetTest, CombineAfterTheHighestIdWithANegativeOffset) {
    KaScaling a;
    KaScaling b;
    addIdentityScalings(a, {1, 2, 3});
    a.scalingCount = 3;
    b.add(bodyScaling(1, 1));
    b.add(bodyScaling(2, 9));
    b.scalingCount = 2;
    a.addInclude("a.scl", 0);

    KaScaling combined;
    combined.bodyIdOffset = 4;
    // A negative offset stands for the highest id in the first set, here 3, so bodies 1 and 2 of
    // the second become 4 and 5. The offset stored in the result, 4, plays no part and survives.
    EXPECT_TRUE(combined.combine(a, b, -1));
    EXPECT_EQ(bodyIds(combined), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(combined.scalingCount, 5);
    EXPECT_EQ(combined.bodyIdOffset, 4);
    EXPECT_EQ(combined.includes.count, 1);
    // The weighted body id is carried unchanged.
    EXPECT_EQ(combined.bodyScaling(4)->weightedBodyId, 1);
    EXPECT_EQ(combined.bodyScaling(5)->weightedBodyId, 9);
    EXPECT_EQ(combined.bodyScaling(5)->bodyId, 5);
    EXPECT_EQ(globalMessages(), Messages{});
}

TEST_F(KaScalingSetTest, CombineStopsAtTheFirstClash) {
    KaScaling a;
    KaScaling b;
    addIdentityScalings(a, {1, 2, 3});
    a.scalingCount = 3;
    addIdentityScalings(b, {1, 2});

    KaScaling combined;
    EXPECT_FALSE(combined.combine(a, b, 0));
    EXPECT_EQ(globalMessages(), Messages{"Combining would result in two scalings for body 1"});
    EXPECT_EQ(bodyIds(combined), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(combined.scalingCount, 3);

    // Scalings added before the clash stay; the count stays a's.
    ktGlobalMessages.clear();
    KaScaling a2;
    addIdentityScalings(a2, {1, 3});
    a2.scalingCount = 2;
    // With offset 1, body 1 of the second set lands on the free id 2 and is stored, then body 2
    // lands on the taken id 3 and stops the run. Earlier contents of the result are gone by then,
    // or id 2 would have clashed first.
    EXPECT_FALSE(combined.combine(a2, b, 1));
    EXPECT_EQ(globalMessages(), Messages{"Combining would result in two scalings for body 3"});
    EXPECT_EQ(bodyIds(combined), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(combined.scalingCount, 2);
}

TEST_F(KaScalingSetTest, CombineRefusesIdsBeyondTheLargestBodyId) {
    KaScaling a;
    KaScaling b;
    addIdentityScalings(a, {1});
    addIdentityScalings(b, {1});
    // The first offset gives an id one past the limit. The second would overflow an int when 1 is
    // added, so the sum has to be formed in a wider type, as in the expected message.
    for (int offset : {kaMaxBodyId, INT_MAX}) {
        ktGlobalMessages.clear();
        KaScaling combined;
        EXPECT_FALSE(combined.combine(a, b, offset));
        EXPECT_EQ(globalMessages(), Messages{"Combining would result in the invalid body id " +
                                             std::to_string(static_cast<long long>(offset) + 1) + " for body 1."});
        EXPECT_EQ(bodyIds(combined), std::vector<int>{1});
    }
}

TEST_F(KaScalingSetTest, CombineMayReadTheSetItWrites) {
    KaScaling set;
    addIdentityScalings(set, {1, 2});
    set.scalingCount = 2;
    // All three roles fall to one set, so the highest id, 2, and the scalings to shift have to be
    // taken before writing changes them. Bodies 1 and 2 reappear as 3 and 4, and the count becomes
    // 2 + 2 = 4.
    EXPECT_TRUE(set.combine(set, set, -1));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(set.scalingCount, 4);
}

}  // namespace
