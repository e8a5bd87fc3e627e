/*
 * Checks how plain, textured and flexible polygons are read, written, copied, reversed and
 * renumbered. Reading takes a header of ids and a count and then one vertex after another; plain
 * and textured polygons lose repeated neighbours and a closing repeat, with a warning for each,
 * while flexible ones keep them. Textured polygons carry a coordinate list that has to follow the
 * vertices, so some tests work through a KaPolygon reference to reach the textured behaviour.
 * Messages gather in one shared list, which has to be cleared before the next input is checked.
 */
#include "model/KaPolygon.h"

#include "ElementTestSupport.h"
#include "support/TestSupport.h"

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

using KaPolygonTest = RecordTest;

KaVertex vertexAt(float x, float y, float z) { return KaVertex(KtPoint{x, y, z}); }

std::vector<std::vector<float>> positions(const KtArray<KaVertex>& v) {
    std::vector<std::vector<float>> result;
    for (const KaVertex& vertex : v) result.push_back({vertex.x, vertex.y, vertex.z});
    return result;
}

std::vector<std::vector<float>> uvs(const KtArray<KaTextureCoords>& c) {
    std::vector<std::vector<float>> result;
    for (const KaTextureCoords& t : c) result.push_back({t.u, t.v});
    return result;
}

// A vertex is written as x, y and z followed by its effects, and -1 ends the effect list. Here
// that list is empty, so q is the position (1,0,0) without effects. pqr holds the positions
// expected once the repeats are gone.
const std::string p = "0 0 0 -1\n";
const std::string q = "1 0 0 -1\n";
const std::string r = "0 1 0 -1\n";
const std::vector<std::vector<float>> pqr = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const char* const duplicateWarning = "WARNING: Duplicate vertex removed in polygon.";
const char* const degenerateWarning = "WARNING: Degnerate polygon in model.";

TEST_F(KaPolygonTest, ReadRemovesRepeatedNeighboursWithAWarningEach) {
    KaPolygon polygon;
    // Two extra p and one extra r are removed, one warning each: six vertices read, three left,
    // three warnings.
    RecordInput in("1 1 6\n" + p + p + p + q + r + r);
    ASSERT_TRUE(polygon.read(in));
    EXPECT_EQ(polygon.bodyId, 1);
    EXPECT_EQ(polygon.materialId, 1);
    EXPECT_EQ(positions(polygon.vertices), pqr);
    EXPECT_EQ(polygon.vertexCount(), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{duplicateWarning, duplicateWarning, duplicateWarning}));
}

TEST_F(KaPolygonTest, ReadRemovesAClosingRepeatAndItsTextureCoordinate) {
    KaPolygon polygon;
    RecordInput plain("1 1 4\n" + p + q + r + p);
    ASSERT_TRUE(polygon.read(plain));
    EXPECT_EQ(positions(polygon.vertices), pqr);
    EXPECT_EQ(messages(), std::vector<std::string>{duplicateWarning});

    ktGlobalMessages.clear();
    KaTexturedPolygon textured;
    // In a textured record u and v stand before each vertex. The closing p goes together with its
    // 0.7 0.8, and the first p keeps 0.1 0.2.
    RecordInput in("1 1 4\n0.1 0.2 " + p + "0.3 0.4 " + q + "0.5 0.6 " + r + "0.7 0.8 " + p);
    ASSERT_TRUE(textured.read(in));
    EXPECT_EQ(positions(textured.vertices), pqr);
    EXPECT_EQ(uvs(textured.textureCoords), (std::vector<std::vector<float>>{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}));
}

TEST_F(KaPolygonTest, ATexturedRepeatTakesItsCoordinateAlong) {
    KaTexturedPolygon textured;
    // The later of two equal neighbours is removed: 2 2 disappears and 1 1 stays. If only the
    // vertex went, the coordinates of q and r would slip by one place.
    RecordInput in("1 1 4\n1 1 " + p + "2 2 " + p + "3 3 " + q + "4 4 " + r);
    ASSERT_TRUE(textured.read(in));
    EXPECT_EQ(positions(textured.vertices), pqr);
    EXPECT_EQ(uvs(textured.textureCoords), (std::vector<std::vector<float>>{{1, 1}, {3, 3}, {4, 4}}));
}

TEST_F(KaPolygonTest, ADegeneratePolygonIsStillRead) {
    KaPolygon polygon;
    RecordInput in("1 1 3\n" + p + q + p);
    EXPECT_TRUE(polygon.read(in));
    EXPECT_EQ(polygon.vertexCount(), 2);
    EXPECT_EQ(messages(), (std::vector<std::string>{degenerateWarning, duplicateWarning}));

    ktGlobalMessages.clear();
    // The same polygon is read into again. It held two vertices and must end with none, so read
    // replaces the old contents instead of adding to them.
    RecordInput empty("1 1 0");
    EXPECT_TRUE(polygon.read(empty));
    EXPECT_EQ(polygon.vertexCount(), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{degenerateWarning});

}

TEST_F(KaPolygonTest, ALoneVertexIsItsOwnClosingRepeat) {
    // The last vertex left is compared with the first even when it is the
    // first, so a loop of one position ends empty.
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    };
    // With q alone, first and last are the same vertex, and it is removed with one duplicate
    // warning. With q twice, the neighbour check takes one and the closing check the other, which
    // gives two.
    const Case cases[] = {
        {"1 1 1\n" + q, {degenerateWarning, duplicateWarning}},
        {"1 1 2\n" + q + q, {degenerateWarning, duplicateWarning, duplicateWarning}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaPolygon polygon;
        RecordInput in(c.text);
        EXPECT_TRUE(polygon.read(in)) << c.text;
        EXPECT_EQ(polygon.vertexCount(), 0) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }

    ktGlobalMessages.clear();
    KaTexturedPolygon textured;
    RecordInput in("1 1 1\n0.5 0.5 " + q);
    EXPECT_TRUE(textured.read(in));
    EXPECT_EQ(textured.vertexCount(), 0);
    EXPECT_EQ(textured.textureCoords.count, 0);
}

TEST_F(KaPolygonTest, ATexturedPolygonHasOneCoordinatePerVertexRead) {
    KaTexturedPolygon textured;
    RecordInput in("5 2 3\n0 1 " + p + "1 1 " + q + "0.5 0 " + r);
    ASSERT_TRUE(textured.read(in));
    EXPECT_EQ(textured.textureCoords.count, 3);
    EXPECT_EQ(textured.textureCoords.data[2].u, 0.5f);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaPolygonTest, ReadFailuresEndTheRecordWithTheirMessage) {
    struct Case {
        std::string text;
        std::vector<std::string> messages;
    };
    // The general message stands ahead of the more specific ones. In the last case, effect 3 has
    // its weight 0.5 but no body id, so vertex, effect and body id each contribute a message. A
    // negative count is refused like one that is no number.
    const Case cases[] = {
        {"", {"ERROR: Unable to read body id."}},
        {"1", {"ERROR: Unable to read material id."}},
        {"1 1", {"ERROR: Unable to read the number of vertices."}},
        {"1 1 x", {"ERROR: Unable to read the number of vertices."}},
        {"1 1 -3\n" + p, {"ERROR: Unable to read the number of vertices."}},
        {"1 1 3\n" + p + q, {"ERROR: Unable to read vertex.", "ERROR: Unable to read x,y and z."}},
        {"1 1 3\n" + p + "1 0 0 3 0.5", {"ERROR: Unable to read vertex.", "ERROR: Unable to read flex2 effect.",
                                        "ERROR: Unable to read body ID for flex2 effect."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaPolygon polygon;
        RecordInput in(c.text);
        EXPECT_FALSE(polygon.read(in)) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
}

TEST_F(KaPolygonTest, AVertexWithAnUnknownEffectFailsTheRecord) {
    // Two vertices, the second with an unknown effect: no degenerate-polygon
    // warning may follow and hide the error.
    std::string text = figmerge_test::readFile(figmerge_test::dataPath("model/polygon_unknown_effect.txt"));
    ASSERT_FALSE(text.empty());
    for (bool textured : {false, true}) {
        ktGlobalMessages.clear();
        KaPolygon plain;
        KaTexturedPolygon texturedPolygon;
        // Binding to the base class makes no copy, so read still runs for the textured type and
        // takes u and v before each position. In its text below, 0 0 1 0 0 5 is the coordinate
        // (0,0), the position (1,0,0) and effect type 5.
        KaPolygon& polygon = textured ? texturedPolygon : plain;
        RecordInput in(textured ? "1 1 2\n0 0 0 0 0 -1\n0 0 1 0 0 5 -1\n" : text);
        EXPECT_FALSE(polygon.read(in));
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"ERROR: Unable to read vertex.", "ERROR: Unknown vertex effect type - 5."}));
    }
}

TEST_F(KaPolygonTest, ATruncatedRecordWithAHugeCountFailsWithReadMessages) {
    std::string text = figmerge_test::readFile(figmerge_test::dataPath("model/polygon_truncated_huge_count.txt"));
    ASSERT_FALSE(text.empty());
    KaPolygon polygon;
    RecordInput in(text);
    EXPECT_FALSE(polygon.read(in));
    EXPECT_EQ(messages(), (std::vector<std::string>{"ERROR: Unable to read vertex.", "ERROR: Unable to read x,y and z."}));
    EXPECT_EQ(polygon.vertexCount(), polygon.vertices.count);

    ktGlobalMessages.clear();
    KaFlexiblePolygon flexible;
    // The count of 2000000000 still fits a 32-bit int, so it is accepted as a number. Only one
    // vertex follows, and reading must stop at the second with the ordinary messages; reserving
    // space for the announced number up front could exhaust memory before that.
    RecordInput flexibleIn("1 1 2000000000 4\n 0 0 0 0 -1\n");
    EXPECT_FALSE(flexible.read(flexibleIn));
    EXPECT_EQ(messages(), (std::vector<std::string>{"ERROR: Unable to read flexible vertex.", "ERROR: Unable to read mode."}));
}

TEST_F(KaPolygonTest, WritesTheRecordInFixedNotation) {
    KaPolygon square(3, 2);
    for (KtPoint corner : {KtPoint{0, 0, 0}, KtPoint{1, 0, 0}, KtPoint{1, 1, 0}, KtPoint{0, 1, 0}})
        square.vertices.append(KaVertex(corner));
    EXPECT_EQ(recordOf(square, false),
              "F   3   2   4\n"
              "0.000000   0.000000   0.000000   -1\n"
              "1.000000   0.000000   0.000000   -1\n"
              "1.000000   1.000000   0.000000   -1\n"
              "0.000000   1.000000   0.000000   -1\n");
}

TEST_F(KaPolygonTest, TheSFlagAndTheKindChooseTheLetters) {
    struct Case {
        bool textured;
        int sFlag;
        const char* header;
    };
    const Case cases[] = {
        {false, 0, "F   1   2   0\n"}, {false, 1, "SF   1   2   0\n"},
        {true, 0, "P   1   2   0\n"},  {true, 1, "SP   1   2   0\n"},
    };
    for (const Case& c : cases) {
        KaPolygon plain(1, 2, c.sFlag);
        KaTexturedPolygon textured(1, 2, c.sFlag);
        // The cast gives both branches the type const KaPolygon& without copying. Copying into a
        // KaPolygon would cut off the textured part and turn the letter P into F.
        EXPECT_EQ(recordOf(c.textured ? static_cast<const KaPolygon&>(textured) : plain), c.header);
    }
}

TEST_F(KaPolygonTest, TexturedVertexLinesBeginWithUAndV) {
    KaTexturedPolygon textured(1, 1);
    textured.vertices.append(vertexAt(2, 3, 4));
    textured.vertices.append(vertexAt(5, 6, 7));
    textured.textureCoords.append(KaTextureCoords(0, 1));
    // The second vertex has no coordinate: it is written as 0 0.
    RecordOutput out(false);
    // The caller's precision is set to 2, yet six decimals are expected: write must choose its own
    // number format and not take over the stream's.
    out.precision(2);
    textured.write(out);
    EXPECT_EQ(out.str(),
              "P   1   1   2\n"
              "0.000000   1.000000   2.000000   3.000000   4.000000   -1\n"
              "0.000000   0.000000   5.000000   6.000000   7.000000   -1\n");
}

TEST_F(KaPolygonTest, WriteFailuresAreReported) {
    KaPolygon polygon(1, 1);
    polygon.vertices.append(vertexAt(1, 2, 3));
    polygon.vertices.append(vertexAt(4, 5, 6));

    // A buffer with no room makes the header fail, and write must stop there: a single message,
    // none about vertices.
    LimitedBuf none(0);
    std::ostream noRoom(&none);
    polygon.write(noRoom);
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Unable to write body id material id and number of vertices."});

    ktGlobalMessages.clear();
    // 14 is the exact length of the header: the letter, three numbers of three blanks and a digit,
    // and the line end (1 + 3 * 4 + 1). Writing therefore fails at the first vertex, and the
    // second one adds no messages.
    LimitedBuf headerOnly(14);
    std::ostream out(&headerOnly);
    polygon.write(out);
    EXPECT_EQ(headerOnly.text(), "F   1   1   2\n");
    EXPECT_EQ(messages(), (std::vector<std::string>{"ERROR: Unable to write vertex.", "ERROR: Unable to write x,y and z."}));

    ktGlobalMessages.clear();
    KaFlexiblePolygon flexible;
    flexible.vertices.append(KaFlexibleVertex());
    LimitedBuf flexibleNone(0);
    std::ostream flexibleOut(&flexibleNone);
    flexible.write(flexibleOut);
    EXPECT_EQ(messages(),
              std::vector<std::string>{"ERROR: Unable to write body id, material id, numberof vertices, and other body id."});

    ktGlobalMessages.clear();
    // The flexible header has four numbers, so 1 + 4 * 4 + 1 = 18 characters, and the mode of the
    // first vertex is the first thing without room.
    LimitedBuf flexibleHeader(18);
    std::ostream flexibleHeaderOut(&flexibleHeader);
    flexible.write(flexibleHeaderOut);
    EXPECT_EQ(flexibleHeader.text(), "f   0   0   1   0\n");
    EXPECT_EQ(messages(), (std::vector<std::string>{"ERROR: Unable to write flexible vertex.", "ERROR: Unable to write mode."}));
}

TEST_F(KaPolygonTest, FlexiblePolygonsReadTheirHeaderAndModes) {
    KaFlexiblePolygon polygon;
    // The header is body id, material id, vertex count and other body id. A flexible vertex starts
    // with its mode: 0 0 0 0 3 0.5 5 -1 is mode 0 at the origin with a flex2 effect of weight 0.5
    // for body 5.
    RecordInput in("2 1 3 5\n 0 0 0 0 3 0.5 5 -1\n 1 1 0 0 -1\n 2 0 1 0 -1\n");
    ASSERT_TRUE(polygon.read(in));
    EXPECT_EQ(polygon.bodyId, 2);
    EXPECT_EQ(polygon.materialId, 1);
    EXPECT_EQ(polygon.otherBodyId, 5);
    ASSERT_EQ(polygon.vertices.count, 3);
    EXPECT_EQ(polygon.vertices.data[2].mode, 2);
    EXPECT_EQ(polygon.vertices.data[0].effects.count, 1);

    // No duplicate removal for flexible polygons.
    RecordInput repeated("2 1 3 5\n 0 0 0 0 -1\n 0 0 0 0 -1\n 0 0 0 0 -1\n");
    ASSERT_TRUE(polygon.read(repeated));
    EXPECT_EQ(polygon.vertices.count, 3);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaPolygonTest, FlexiblePolygonReadFailures) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
    };
    // The other body id comes last in the header, so 1 1 1 gets as far as the count before it
    // fails, and a negative count fails before that id is looked at.
    const Case cases[] = {
        {"", {"ERROR: Unable to read body id."}},
        {"1", {"ERROR: Unable to read material id."}},
        {"1 1", {"ERROR: Unable to read number of vertices."}},
        {"1 1 -1 4", {"ERROR: Unable to read number of vertices."}},
        {"1 1 1", {"ERROR: Unable to read other body id."}},
        {"1 1 1 4\n 0 0 0 0 9 -1", {"ERROR: Unable to read flexible vertex.", "ERROR: Unknown vertex effect type - 9."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaFlexiblePolygon polygon;
        RecordInput in(c.text);
        EXPECT_FALSE(polygon.read(in)) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
}

TEST_F(KaPolygonTest, CopiesAreDeepAndSelfAssignmentIsHarmless) {
    KaTexturedPolygon source(4, 2, 1);
    KaVertex v = vertexAt(1, 2, 3);
    v.addEffect(new KaVertexFlex2Effect(0.5f, 9));
    source.vertices.append(v);
    source.textureCoords.append(KaTextureCoords(0.25f, 0.5f));

    KaTexturedPolygon copy(source);
    KaTexturedPolygon assigned;
    assigned = source;
    KaPolygon plain;
    plain.assign(source);
    const KaPolygon* results[] = {&copy, &assigned, &plain};
    for (const KaPolygon* polygon : results) {
        EXPECT_EQ(polygon->bodyId, 4);
        EXPECT_EQ(polygon->materialId, 2);
        EXPECT_EQ(polygon->sFlag, 1);
        ASSERT_EQ(polygon->vertexCount(), 1);
        // Different pointers mean that each copy has its own effect object. With a shared one,
        // renumbering bodies in one polygon would also change the other.
        EXPECT_NE(polygon->vertices.data[0].effects.data[0], source.vertices.data[0].effects.data[0]);
    }
    EXPECT_EQ(uvs(copy.textureCoords), uvs(source.textureCoords));
    EXPECT_EQ(uvs(assigned.textureCoords), uvs(source.textureCoords));

    KaTexturedPolygon& alias = source;
    // Both sides are the same object. An assignment that emptied its target before copying would
    // lose the vertex, its effect and the coordinate, which the counts below would show.
    source = alias;
    source.assign(alias);
    ASSERT_EQ(source.vertexCount(), 1);
    EXPECT_EQ(source.vertices.data[0].effects.count, 1);
    EXPECT_EQ(source.textureCoords.count, 1);

    KaFlexiblePolygon flexible;
    flexible.vertices.append(KaFlexibleVertex());
    flexible.vertices.data[0].addEffect(new KaVertexFlexEffect(1));
    KaFlexiblePolygon& flexibleAlias = flexible;
    flexible = flexibleAlias;
    EXPECT_EQ(flexible.vertices.data[0].effects.count, 1);
}

TEST_F(KaPolygonTest, ReverseTakesEffectsAndCoordinatesAlong) {
    KaTexturedPolygon polygon(1, 1);
    for (int i = 0; i < 3; ++i) {
        KaVertex v = vertexAt(static_cast<float>(i), 0, 0);
        v.addEffect(new KaVertexFlexEffect(static_cast<float>(i)));
        polygon.vertices.append(v);
        polygon.textureCoords.append(KaTextureCoords(static_cast<float>(i), 0));
    }
    // reverse is called through the base class, yet the coordinates have to turn round as well.
    // Position, weight and u all start out as the index, so afterwards place i must hold 2 - i in
    // each of them.
    KaPolygon& asPolygon = polygon;
    asPolygon.reverse();
    for (int i = 0; i < 3; ++i) {
        float expected = static_cast<float>(2 - i);
        EXPECT_EQ(polygon.vertices.data[i].x, expected);
        EXPECT_EQ(static_cast<KaVertexFlexEffect*>(polygon.vertices.data[i].effects.data[0])->weight, expected);
        EXPECT_EQ(polygon.textureCoords.data[i].u, expected);
    }
}

TEST_F(KaPolygonTest, ClearKeepsTheCountInStepWithTheVertices) {
    KaTexturedPolygon polygon(3, 4);
    polygon.vertices.append(vertexAt(1, 1, 1));
    polygon.textureCoords.append(KaTextureCoords(1, 1));
    polygon.clear();
    EXPECT_EQ(polygon.bodyId, 0);
    EXPECT_EQ(polygon.materialId, 0);
    EXPECT_EQ(polygon.vertexCount(), 0);
    EXPECT_EQ(polygon.textureCoords.count, 1);
    EXPECT_EQ(recordOf(polygon), "P   0   0   0\n");
}

TEST_F(KaPolygonTest, RenumberBodyFollowsFlex2EffectsButSetBodyIdDoesNot) {
    KaPolygon polygon(2, 1);
    KaVertex v;
    v.addEffect(new KaVertexFlex2Effect(0.5f, 2));
    v.addEffect(new KaVertexFlex2Effect(0.5f, 3));
    polygon.vertices.append(v);
    // setBodyId changes the polygon alone, so the first effect still names body 2. Renumbering 6
    // to 2 then brings the polygon back to 2, and renumbering 2 to 5 changes polygon and first
    // effect together; the second effect names body 3 and is untouched.
    polygon.setBodyId(6);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(polygon.vertices.data[0].effects.data[0])->bodyId, 2);
    polygon.renumberBody(6, 2);
    EXPECT_EQ(polygon.bodyId, 2);
    polygon.renumberBody(2, 5);
    EXPECT_EQ(polygon.bodyId, 5);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(polygon.vertices.data[0].effects.data[0])->bodyId, 5);
    EXPECT_EQ(static_cast<KaVertexFlex2Effect*>(polygon.vertices.data[0].effects.data[1])->bodyId, 3);
}

TEST_F(KaPolygonTest, SetTextureCoordsFromAPointerTakesOnePerVertex) {
    KaTexturedPolygon polygon(1, 1);
    polygon.vertices.append(vertexAt(0, 0, 0));
    polygon.vertices.append(vertexAt(1, 0, 0));
    const KaTextureCoords coords[] = {KaTextureCoords(1, 2), KaTextureCoords(3, 4)};
    // A bare pointer carries no length: the vertex count decides how many coordinates are read.
    // The vertices must be in place first, and the array must be at least that long. The overload
    // for a list takes the list's own length, here three for two vertices.
    polygon.setTextureCoords(coords);
    EXPECT_EQ(uvs(polygon.textureCoords), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
    KtDArray<KaTextureCoords> three;
    three.resize(3);
    polygon.setTextureCoords(three);
    EXPECT_EQ(polygon.textureCoords.count, 3);
}

TEST_F(KaPolygonTest, FlexibleNormalSumsConsecutiveCrossProducts) {
    KtDArray<KaFlexibleVertex> loop;
    for (KtPoint corner : {KtPoint{0, 0, 0}, KtPoint{1, 0, 0}, KtPoint{1, 1, 0}, KtPoint{0, 1, 0}}) {
        KaFlexibleVertex v;
        v.setPosition(corner);
        loop.append(v);
    }
    // The corners run counter-clockwise seen from positive z, so the normal points to +z, and it
    // comes out with length 1.
    EXPECT_TRUE(kaSamePosition(kaFlexibleVerticesNormal(loop), KtPoint{0, 0, 1}));

    KtDArray<KaFlexibleVertex> line;
    for (float x : {0.0f, 1.0f, 2.0f}) {
        KaFlexibleVertex v;
        v.setPosition(KtPoint{x, 0, 0});
        line.append(v);
    }
    // Points on one line give cross products of zero. The sum has no direction and must stay zero
    // instead of being divided by its length.
    EXPECT_TRUE(kaSamePosition(kaFlexibleVerticesNormal(line), KtPoint{0, 0, 0}));
    line.setSize(2);
    EXPECT_TRUE(kaSamePosition(kaFlexibleVerticesNormal(line), KtPoint{0, 0, 0}));
}

}  // namespace
