/*
 * Checks the two walks up the parent links that build a body's frame relative to the root, on a
 * chain of root, hip and leg. One walk writes a fresh matrix, the other goes on from the matrix it
 * is given. The expected values are products of the leg's and the hip's frames, and the fixture
 * links the bodies anew for each test, so a test may break the chain.
 */
#include "model/kaBodyFrames.h"

#include "math/ktMat4.h"
#include "model/KaBody.h"

#include <gtest/gtest.h>

namespace {

// A quarter turn about z followed by a move.
KtCoordSystem turnAndMove(float x, float y, float z) {
    KtCoordSystem m = ktMat4Identity;
    m.m[0] = 0;
    m.m[1] = 1;
    m.m[4] = -1;
    m.m[5] = 0;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// Copies the parent's bodyId, so SetUp has to set the ids before it links.
void link(KaBody& child, KaBody& parent) {
    child.parentBody = &parent;
    child.parentBodyId = parent.bodyId;
    parent.children.append(&child);
}

class KaBodyFramesTest : public testing::Test {
protected:
    KaBody root;
    KaBody hip;
    KaBody leg;

    void SetUp() override {
        root.bodyId = 0;
        root.coordSystem = turnAndMove(100, 100, 100);  // never applied
        hip.bodyId = 1;
        hip.coordSystem = turnAndMove(1, 0, 0);
        leg.bodyId = 2;
        leg.coordSystem = turnAndMove(0, 2, 0);
        leg.coordSystem.m[15] = 3;  // the walk puts 1 back
        link(hip, root);
        link(leg, hip);
    }
};

TEST_F(KaBodyFramesTest, RestFrameIsTheBodysFrameTimesItsAncestorsBelowTheRoot) {
    KtCoordSystem expected;
    // A copy gets the 1, so the leg itself goes into the walk with its 3.
    KtCoordSystem legFrame = leg.coordSystem;
    legFrame.m[15] = 1;
    ktMat4Multiply(expected, legFrame, hip.coordSystem);

    KtCoordSystem out;
    kaGlobalCoordSystemAtRest(out, &leg);
    EXPECT_TRUE(ktMat4Equal(out, expected));

    kaGlobalCoordSystemAtRest(out, &hip);
    EXPECT_TRUE(ktMat4Equal(out, hip.coordSystem));
    kaGlobalCoordSystemAtRest(out, &root);
    EXPECT_TRUE(ktMat4Equal(out, ktMat4Identity));
}

TEST_F(KaBodyFramesTest, AccumulatedFrameFromTheIdentityIsTheFrameRelativeToTheRoot) {
    leg.coordSystem.m[15] = 1;
    KtCoordSystem expected;
    ktMat4Multiply(expected, leg.coordSystem, hip.coordSystem);

    KtCoordSystem m = ktMat4Identity;
    kaAccumulateBodyFrame(m, &leg);
    EXPECT_TRUE(ktMat4Equal(m, expected));

    // Starting from a matrix other than the identity shows that the root leaves it alone instead
    // of resetting it.
    KtCoordSystem untouched = turnAndMove(5, 5, 5);
    kaAccumulateBodyFrame(untouched, &root);
    EXPECT_TRUE(ktMat4Equal(untouched, turnAndMove(5, 5, 5)));
}

TEST_F(KaBodyFramesTest, WalksStopAtAMissingParentAndOnRingsOfLinks) {
    // The hip is now the last body of the chain, and its frame still counts although no root
    // follows.
    hip.parentBody = nullptr;  // the chain ends before the root
    leg.coordSystem.m[15] = 1;
    KtCoordSystem expected;
    ktMat4Multiply(expected, leg.coordSystem, hip.coordSystem);
    KtCoordSystem out;
    kaGlobalCoordSystemAtRest(out, &leg);
    EXPECT_TRUE(ktMat4Equal(out, expected));

    // Rings of parent links end the walks instead of looping (a loop would
    // run into the test's time limit).
    hip.parentBody = &leg;
    kaGlobalCoordSystemAtRest(out, &leg);
    KtCoordSystem m = ktMat4Identity;
    kaAccumulateBodyFrame(m, &hip);
    // The shortest ring, a body that is its own parent.
    leg.parentBody = &leg;
    kaGlobalCoordSystemAtRest(out, &leg);
    kaAccumulateBodyFrame(m, &leg);
}

}  // namespace
