/*
 * Checks that a line owns its vertices and their effects, and that body ids are renumbered in the
 * line and in the effects alike. The tests share a line of three vertices whose effects carry
 * different body ids, which makes it visible where each vertex and effect ends up.
 */
#include "model/KaLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

KaLine lineOfThree() {
    KaLine line(2, 3);
    for (int i = 0; i < 3; ++i) {
        KaVertex v(KtPoint{static_cast<float>(i), 0, 0});
        // The effects get body ids 2, 3 and 4, and the first equals the line's own body id.
        v.addEffect(new KaVertexFlex2Effect(0.5f, 2 + i));
        line.vertices.append(v);
    }
    return line;
}

// The cast is unchecked, so the vertex must have at least one effect and the first must be a
// KaVertexFlex2Effect.
int flex2BodyOf(const KaVertex& v) { return static_cast<const KaVertexFlex2Effect*>(v.effects.data[0])->bodyId; }

TEST(KaLineTest, CopiesAndAssignmentsAreDeepAndSurviveSelfAssignment) {
    KaLine source = lineOfThree();
    KaLine copy(source);
    KaLine assigned;
    assigned.assign(source);
    for (const KaLine* line : {&copy, &assigned}) {
        EXPECT_EQ(line->bodyId, 2);
        EXPECT_EQ(line->materialId, 3);
        EXPECT_EQ(line->aliveTag, KaLine::aliveMarker);
        ASSERT_EQ(line->vertexCount(), 3);
        // The effect pointers differ, so the copy has its own effect objects and not only its own
        // vertices.
        EXPECT_NE(line->vertices.data[0].effects.data[0], source.vertices.data[0].effects.data[0]);
    }
    KaLine& alias = source;
    // Both sides are the same object. An assignment that emptied its target before copying would
    // lose the three vertices here.
    source = alias;
    ASSERT_EQ(source.vertexCount(), 3);
    EXPECT_EQ(flex2BodyOf(source.vertices.data[2]), 4);
}

TEST(KaLineTest, ReverseRenumberAndClear) {
    KaLine line = lineOfThree();
    line.reverse();
    EXPECT_EQ(line.vertices.data[0].x, 2);
    // Effects move with their vertices, so the body ids now run 4, 3, 2.
    EXPECT_EQ(flex2BodyOf(line.vertices.data[0]), 4);

    line.setBodyId(7);
    // setBodyId changes only the line, and the last vertex's effect still names body 2.
    EXPECT_EQ(flex2BodyOf(line.vertices.data[2]), 2);
    line.renumberBody(7, 3);
    EXPECT_EQ(line.bodyId, 3);
    EXPECT_EQ(flex2BodyOf(line.vertices.data[1]), 3);
    // The line is now body 3 and does not match 2, so only the last vertex's effect changes, from
    // 2 to 9.
    line.renumberBody(2, 9);
    EXPECT_EQ(line.bodyId, 3);
    EXPECT_EQ(flex2BodyOf(line.vertices.data[2]), 9);

    KtDArray<KaVertex> two;
    two.append(KaVertex());
    two.append(KaVertex());
    // The new vertices replace the three old ones and are not added to them.
    line.setVertices(two);
    EXPECT_EQ(line.vertexCount(), 2);

    line.clear();
    EXPECT_EQ(line.bodyId, 0);
    EXPECT_EQ(line.materialId, 0);
    EXPECT_EQ(line.vertexCount(), 0);
}

}  // namespace
