/*
 * Checks the bones that addSkeletonBones builds from the body tree: which bodies get bones, where
 * these run, and which existing bones they replace. Each test builds a small tree, makes the call,
 * and compares the model's bone vector as rows of text, so the order of bones is checked together
 * with their body, material and end points. Bone ends are in the coordinates of the body that
 * holds the bone, and a child's position is its translation from its parent.
 */
#include "model/KaModel.h"

#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace model_builder;

class SkeletonBones : public ModelTest {};

std::string point(const KtPoint& p) {
    auto number = [](float value) {
        std::string text = std::to_string(value);
        // std::to_string writes six decimals, so "10.000000" is cut to "10." and then "10"; the
        // point keeps the zeros of the whole part from being cut. Negative zero becomes "0", so a
        // sign left by arithmetic does not make rows differ.
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text == "-0" ? std::string("0") : text;
    };
    std::string text = "(";
    text += number(p.x);
    text += " ";
    text += number(p.y);
    text += " ";
    text += number(p.z);
    text += ")";
    return text;
}

// "body:material (from)-(to)" for every bone of the model, in its vector's
// order.
std::vector<std::string> boneRows(const KaModel& model) {
    // Null entries would be dereferenced here, so this also relies on the call having dropped them
    // from the vector.
    std::vector<std::string> rows;
    for (const KaBone* bone : model.bones)
        rows.push_back(std::to_string(bone->bodyId) + ":" + std::to_string(bone->materialId) + " " +
                       point(bone->first) + "-" + point(bone->second));
    return rows;
}

TEST_F(SkeletonBones, InnerBodiesPointAtTheirChildrenAndLeavesAlongTheirOffset) {
    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "hip", translation(0, 10, 0));
    model.addBody(2, 1, "spine", translation(0, 4, 0));   // one child: straight to it
    model.addBody(3, 2, "head", translation(0, 3, 0));
    model.addBody(4, 1, "left", translation(-2, 0, 0));   // hip's children: 2, 4, 5
    model.addBody(5, 1, "right", translation(2, -4, 0));

    // Material 9 goes to each new bone, and leaf bones are asked for with their normal length. The
    // hip's children average to ((0-2+2)/3, (4+0-4)/3, 0), which is its own origin, so its first
    // bone has no length but is still made.
    model.addSkeletonBones(9, true, false);

    EXPECT_EQ(boneRows(model), (std::vector<std::string>{
                                   "1:9 (0 0 0)-(0 0 0)",   // the mean of (0 4 0), (-2 0 0), (2 -4 0)
                                   "1:9 (0 0 0)-(0 4 0)",
                                   "1:9 (0 0 0)-(-2 0 0)",
                                   "1:9 (0 0 0)-(2 -4 0)",
                                   "2:9 (0 0 0)-(0 3 0)",
                                   "3:9 (0 0 0)-(0 3 0)",
                                   "4:9 (0 0 0)-(-2 0 0)",
                                   "5:9 (0 0 0)-(2 -4 0)",
                               }));
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// The children's mean is (0 1 0), since (2+1+0)/3 is 1. Body 3 sits exactly there, so a bone from
// the mean to it would have no length and is left out. The other two get bones starting at the
// mean.
TEST_F(SkeletonBones, AChildAtTheMeanGetsNoBoneOfItsOwn) {
    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "hip", ktMat4Identity);
    model.addBody(2, 1, "a", translation(0, 2, 0));
    model.addBody(3, 1, "b", translation(0, 1, 0));
    model.addBody(4, 1, "c", translation(0, 0, 0));

    model.addSkeletonBones(1, false, false);

    EXPECT_EQ(boneRows(model), (std::vector<std::string>{"1:1 (0 0 0)-(0 1 0)", "1:1 (0 1 0)-(0 2 0)",
                                                         "1:1 (0 1 0)-(0 0 0)"}));
}

// A body that gets new bones loses its old ones. With leaf bones off, the hand is skipped and
// keeps its bone of material 7, while the arm's is replaced and the new one goes to the end.
TEST_F(SkeletonBones, LeafBonesAreKeptReplacedOrMadeOfNoLength) {
    struct Case {
        bool leafBones;
        bool zeroLength;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {false, false, {"2:7 (5 5 5)-(6 6 6)", "1:3 (0 0 0)-(1 2 3)"}},
        {true, false, {"1:3 (0 0 0)-(1 2 3)", "2:3 (0 0 0)-(1 2 3)"}},
        {true, true, {"1:3 (0 0 0)-(1 2 3)", "2:3 (0 0 0)-(0 0 0)"}},
    };
    for (const Case& c : cases) {
        KaModel model;
        model.addRootBody();
        model.addBody(1, 0, "arm", ktMat4Identity);
        model.addBody(2, 1, "hand", translation(1, 2, 3));
        model.addBoneCopy(KaBone{2, 7, KtPoint{5, 5, 5}, KtPoint{6, 6, 6}});
        model.addBoneCopy(KaBone{1, 7, KtPoint{0, 0, 0}, KtPoint{9, 9, 9}});

        model.addSkeletonBones(3, c.leafBones, c.zeroLength);

        EXPECT_EQ(boneRows(model), c.rows) << c.leafBones << c.zeroLength;
        // One bone in the hand's own list, in all three cases, shows that a replaced bone is also
        // taken out of the body's list.
        EXPECT_EQ(model.bodies.data[2]->boneCount, 1u);
    }
}

TEST_F(SkeletonBones, ReplacedBonesLeaveTheOthersInOrderAndTheNewOnesFollow) {
    // Bodies 1 and 3 under the root, 2 under 1 and 4 under 2; the walk
    // starts below body 1, so the bones of bodies 1 and 3 stay where they
    // stand, and a null entry goes.
    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "a", ktMat4Identity);
    model.addBody(2, 1, "b", translation(1, 0, 0));
    model.addBody(3, 0, "c", translation(0, 1, 0));
    model.addBody(4, 2, "d", translation(0, 0, 1));
    // The first point repeats a different number for each old bone, so a kept bone can be
    // recognised by its row.
    model.addBoneCopy(KaBone{3, 7, KtPoint{3, 3, 3}, KtPoint{}});
    model.addBoneCopy(KaBone{2, 7, KtPoint{2, 2, 2}, KtPoint{}});
    model.bones.push_back(nullptr);
    model.addBoneCopy(KaBone{1, 7, KtPoint{1, 1, 1}, KtPoint{}});
    model.addBoneCopy(KaBone{4, 7, KtPoint{4, 4, 4}, KtPoint{}});
    model.addBoneCopy(KaBone{2, 7, KtPoint{5, 5, 5}, KtPoint{}});

    // The leading 1 is the start body, which itself gets no new bones.
    model.addSkeletonBones(1, 6, true, false);

    EXPECT_EQ(boneRows(model), (std::vector<std::string>{"3:7 (3 3 3)-(0 0 0)", "1:7 (1 1 1)-(0 0 0)",
                                                         "2:6 (0 0 0)-(0 0 1)", "4:6 (0 0 0)-(0 0 1)"}));
    // Body 2 had two old bones and now lists one. The body lists must point at the very objects in
    // the model's vector, or they would refer to replaced bones.
    EXPECT_EQ(model.bodies.data[2]->boneCount, 1u);
    EXPECT_EQ(model.bodies.data[2]->boneList[0], model.bones[2]);
    EXPECT_EQ(model.bodies.data[4]->boneList[0], model.bones[3]);
}

TEST_F(SkeletonBones, AStartBelowTheWholeTreeOrAModelWithOnlyTheRootChangesLittle) {
    KaModel rootOnly;
    rootOnly.addRootBody();
    rootOnly.addSkeletonBones(1, true, false);
    EXPECT_TRUE(rootOnly.bones.empty());

    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "a", ktMat4Identity);
    model.addBody(2, 1, "b", translation(1, 0, 0));
    model.addBody(3, 0, "c", translation(0, 1, 0));
    // Starting below body 1 reaches body 2 alone. Body 1 and its sibling 3 get nothing.
    model.addSkeletonBones(1, 4, true, false);
    EXPECT_EQ(boneRows(model), std::vector<std::string>{"2:4 (0 0 0)-(1 0 0)"});
}

TEST_F(SkeletonBones, BodiesWhoseParentIdsRunInARingAreVisitedOnce) {
    KaModel model;
    model.addRootBody();
    // Body 1 names itself as parent, so the walk that starts below it comes back to it. The single
    // row expected shows that it gets bones once and that the walk ends.
    putBody(model, 1, 1, "self", translation(1, 0, 0), false);

    model.addSkeletonBones(1, 2, true, false);

    EXPECT_EQ(boneRows(model), std::vector<std::string>{"1:2 (0 0 0)-(1 0 0)"});
}

}  // namespace
