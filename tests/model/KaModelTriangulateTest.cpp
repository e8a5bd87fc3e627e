// Triangulating a model's polygons into fans and dropping repeated vertices,
// with the model's vectors and the bodies' lists kept in step.
#include "model/KaModel.h"

#include "ElementTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using element_test::messages;
using Texts = std::vector<std::string>;

using KaModelTriangulateTest = element_test::RecordTest;

// A model with the root and bodies 1 and 2 below it.
class TwoBodies {
public:
    // Slot number, body id and the index given to body() are the same number here: slot 0 holds
    // the root with parent -1, slots 1 and 2 hang below it. relink comes last, once each slot
    // holds a body whose id and parent are set.
    TwoBodies() {
        model.bodies.resize(3);
        for (int id = 0; id < 3; ++id) {
            auto* body = new KaBody;
            body->setId(id);
            body->parentBodyId = id == 0 ? -1 : 0;
            model.bodies.data[id] = body;
        }
        model.relink();
    }
    KaBody& body(int id) { return *model.bodies.data[id]; }

    KaModel model;
};

KaVertex vertexAt(float x, float y, float z) { return KaVertex(KtPoint{x, y, z}); }

// Corners given as x, y pairs in the plane z = 0.
std::vector<KaVertex> corners(const std::vector<std::pair<float, float>>& xy) {
    std::vector<KaVertex> result;
    for (const auto& [x, y] : xy) result.push_back(vertexAt(x, y, 0));
    return result;
}

template <class Polygon>
void setCorners(Polygon& polygon, const std::vector<KaVertex>& vertices) {
    for (const KaVertex& v : vertices) polygon.vertices.append(v);
}

// The corners of a polygon as "(x,y,z)" texts.
template <class Polygon>
std::string cornersOf(const Polygon& polygon) {
    std::string text;
    for (const auto& v : polygon.vertices) {
        // The cast to int drops fractions, so the texts tell corners apart only at whole-number
        // coordinates. Without it std::to_string would print a float as 1.000000.
        text += "(" + std::to_string(static_cast<int>(v.x)) + "," + std::to_string(static_cast<int>(v.y)) + "," +
                std::to_string(static_cast<int>(v.z)) + ")";
    }
    return text;
}

template <class Polygon>
Texts cornersOfAll(const std::vector<Polygon*>& polygons, std::uint64_t count) {
    Texts result;
    for (std::uint64_t i = 0; i < count; ++i) result.push_back(cornersOf(*polygons[i]));
    return result;
}

// --- Triangulation -------------------------------------------------------------

TEST_F(KaModelTriangulateTest, PolygonsBecomeFansWithoutFlatTriangles) {
    TwoBodies m;
    KaPolygon quad(1, 4, 1);
    setCorners(quad, corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    quad.vertices.data[2].addEffect(new KaVertexFlexEffect(0.5f));
    // Five corners could give three fan triangles. The first, (0,0)(1,0)(2,0), lies on the line y
    // = 0 and is dropped, so only the triangles ending in (2,2) and (0,2) are expected.
    KaPolygon pentagonWithLine(1, 5, 0);
    setCorners(pentagonWithLine, corners({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}}));
    // All three corners coincide, yet this polygon survives: flat triangles are dropped when they
    // are cut from a larger polygon, not when the polygon already has just three corners.
    KaPolygon flatTriangle(1, 6, 1);
    setCorners(flatTriangle, corners({{3, 3}, {3, 3}, {3, 3}}));
    KaPolygon otherBody(2, 4, 0);
    setCorners(otherBody, corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // Body 2's quad enters the model's vector first, so it shows that another body's polygon keeps
    // its place and is not split when only body 1 is triangulated.
    m.model.addPolygonCopy(2, otherBody);
    m.model.addPolygonCopy(1, quad);
    m.model.addPolygonCopy(1, pentagonWithLine);
    m.model.addPolygonCopy(1, flatTriangle);

    m.model.triangulateBody(m.body(1));
    EXPECT_EQ(messages(), Texts{});
    const KaBody& body = m.body(1);
    EXPECT_EQ(cornersOfAll(body.polygonList, body.polygonCount),
              (Texts{"(0,0,0)(1,0,0)(1,1,0)", "(0,0,0)(1,1,0)(0,1,0)", "(0,0,0)(2,0,0)(2,2,0)",
                     "(0,0,0)(2,2,0)(0,2,0)", "(3,3,0)(3,3,0)(3,3,0)"}));
    // Fan triangles take the source's ids and no S flag; a small polygon is
    // copied as it is; vertices keep their effects.
    const KaPolygon* first = body.polygonList[0];
    EXPECT_EQ(first->bodyId, 1);
    EXPECT_EQ(first->materialId, 4);
    EXPECT_EQ(first->sFlag, 0);
    EXPECT_EQ(first->vertices.data[2].effects.count, 1);
    EXPECT_EQ(body.polygonList[2]->materialId, 5);
    EXPECT_EQ(body.polygonList[4]->sFlag, 1);
    EXPECT_EQ(body.polygonList[4]->materialId, 6);

    // The model's vector: the other body's polygon, then the new ones.
    ASSERT_EQ(m.model.polygons.size(), 6u);
    EXPECT_EQ(m.model.polygons[0]->bodyId, 2);
    // Pointers are compared, not contents: the body's list and the model's vector must refer to
    // the same five objects in the same order.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(m.model.polygons[i + 1], body.polygonList[i]) << i;
    EXPECT_EQ(m.body(2).polygonCount, 1u);
}

TEST_F(KaModelTriangulateTest, TexturedFansKeepTheirCornersCoordinates) {
    TwoBodies m;
    // P1 and P2 coincide: only (P0, P2, P3) is left.
    KaTexturedPolygon quad(1, 1, 0);
    setCorners(quad, corners({{0, 0}, {1, 0}, {1, 0}, {0, 1}}));
    // u is set to the corner's number. P1 and P2 have the same position, so only u can show that
    // the surviving triangle took its coordinates from P0, P2 and P3, as 0, 2 and 3.
    for (int i = 0; i < 4; ++i) quad.textureCoords.append(KaTextureCoords(static_cast<float>(i), 0.5f));
    // Three distinct corners on a line make a triangle that stays.
    KaTexturedPolygon line(1, 1, 0);
    // Unlike a plain polygon, a textured one keeps triangles whose corners are distinct but on one
    // line, so four corners give both (P0, P1, P2) and (P0, P2, P3).
    setCorners(line, corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    for (int i = 0; i < 4; ++i) line.textureCoords.append(KaTextureCoords(0, static_cast<float>(i)));
    m.model.addTexturedPolygonCopy(1, quad);
    m.model.addTexturedPolygonCopy(1, line);

    m.model.triangulateBody(m.body(1));
    const KaBody& body = m.body(1);
    ASSERT_EQ(cornersOfAll(body.texturedPolygonList, body.texturedPolygonCount),
              (Texts{"(0,0,0)(1,0,0)(0,1,0)", "(0,0,0)(1,0,0)(2,0,0)", "(0,0,0)(2,0,0)(3,0,0)"}));
    const KaTexturedPolygon* first = body.texturedPolygonList[0];
    ASSERT_EQ(first->textureCoords.count, 3);
    EXPECT_EQ(first->textureCoords.data[0].u, 0);
    EXPECT_EQ(first->textureCoords.data[1].u, 2);
    EXPECT_EQ(first->textureCoords.data[2].u, 3);
    EXPECT_EQ(body.texturedPolygonList[2]->textureCoords.data[2].v, 3);
    EXPECT_EQ(m.model.texturedPolygons.size(), 3u);
}

TEST_F(KaModelTriangulateTest, FlexibleFansKeepEveryTriangle) {
    TwoBodies m;
    KaFlexiblePolygon hexagon;
    hexagon.bodyId = 1;
    hexagon.materialId = 3;
    hexagon.otherBodyId = 2;
    // The vertices get their index as mode, which marks them through the fan. Since they all lie
    // on one line, a flatness test would remove the triangles; six vertices must still give 6 - 2
    // = 4.
    for (int i = 0; i < 6; ++i) {
        KaFlexibleVertex v;
        v.setPosition(KtPoint{static_cast<float>(i), 0, 0});  // all on one line
        v.mode = i;
        hexagon.vertices.append(v);
    }
    m.model.addFlexiblePolygons(1, {&hexagon});

    m.model.triangulateBody(m.body(1));
    const KaBody& body = m.body(1);
    ASSERT_EQ(body.flexiblePolygonCount, 4u);
    ASSERT_EQ(m.model.flexiblePolygons.size(), 4u);
    // Triangle k is made of the corners 0, k + 1 and k + 2, so the last one, k = 3, has the modes
    // 0, 4 and 5.
    for (std::uint64_t k = 0; k < 4; ++k) {
        const KaFlexiblePolygon* triangle = body.flexiblePolygonList[k];
        EXPECT_EQ(triangle->otherBodyId, 2);
        EXPECT_EQ(triangle->materialId, 3);
        ASSERT_EQ(triangle->vertices.count, 3);
        EXPECT_EQ(triangle->vertices.data[0].mode, 0);
        EXPECT_EQ(triangle->vertices.data[1].mode, static_cast<int>(k) + 1);
        EXPECT_EQ(triangle->vertices.data[2].mode, static_cast<int>(k) + 2);
    }
}

TEST_F(KaModelTriangulateTest, WholeModelIncludesTheRootAndIgnoresOlderErrors) {
    TwoBodies m;
    KaPolygon quad(0, 1, 0);
    setCorners(quad, corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    m.model.addPolygonCopy(0, quad);
    quad.bodyId = 2;
    m.model.addPolygonCopy(2, quad);
    // An error left over from earlier work is not the triangulation's.
    ktReportError("Something earlier failed.");

    m.model.triangulate();
    EXPECT_EQ(m.body(0).polygonCount, 2u);
    EXPECT_EQ(m.body(1).polygonCount, 0u);
    EXPECT_EQ(m.body(2).polygonCount, 2u);
    EXPECT_EQ(m.model.polygons.size(), 4u);
    // The older error is still the only message: triangulation neither stopped because of it nor
    // cleared it, and it added none of its own.
    EXPECT_EQ(messages(), Texts{"ERROR: Something earlier failed."});
}

TEST_F(KaModelTriangulateTest, WholeModelKeepsTheOtherPolygonsInOrderAndAppendsEachBodysFans) {
    // Bodies 1 to 3 below the root; body 2 carries id 7, which names no body,
    // so its polygons cannot be replaced. The model's vector interleaves the
    // bodies' polygons with one of id 7 and one of id 9 that no body lists,
    // and a null entry.
    KaModel model;
    model.bodies.resize(4);
    for (int id = 0; id < 4; ++id) {
        auto* body = new KaBody;
        body->setId(id);
        body->parentBodyId = id == 0 ? -1 : 0;
        model.bodies.data[id] = body;
    }
    model.relink();
    // x marks each polygon so that its origin can be read from the corner texts. A count of 4
    // takes the whole unit square starting at x, 3 takes its first three corners. The parameter
    // hides the function of the same name, hence the :: before the call.
    auto polygon = [](int bodyId, float x, int corners) {
        KaPolygon result(bodyId, 1, 0);
        const std::vector<std::pair<float, float>> square = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
        setCorners(result, ::corners({square.begin(), square.begin() + corners}));
        return result;
    };
    // Puts a polygon into the model's vector alone, without entering it in a body's list. The
    // returned pointer lets the test find the same object again afterwards.
    auto stray = [&model, &polygon](int bodyId, float x) {
        model.polygons.push_back(new KaPolygon(polygon(bodyId, x, 3)));
        return model.polygons.back();
    };
    model.addPolygonCopy(2, polygon(2, 10, 4));
    model.addPolygonCopy(1, polygon(1, 20, 4));
    KaPolygon* seven = stray(7, 30);
    model.polygons.push_back(nullptr);
    KaPolygon* nine = stray(9, 40);
    model.addPolygonCopy(3, polygon(3, 50, 4));
    model.addPolygonCopy(1, polygon(1, 60, 3));
    model.addPolygonCopy(2, polygon(2, 70, 3));
    // The id is changed only after the polygons were added, so they are listed by this body but
    // still carry bodyId 2. Slots run from 0 to 3, so 7 finds no body when the new triangles are
    // to be added.
    model.bodies.data[2]->bodyId = 7;
    const std::vector<KaPolygon*> bodyTwo = model.bodies.data[2]->polygonList;

    model.triangulate();

    // One message stands for the body, although it lists two polygons. Body 3, which comes after
    // it, is still triangulated, as the checks below show.
    EXPECT_EQ(messages(), Texts{"ERROR: Body id 7 names no body of the model."});
    const KaBody& one = *model.bodies.data[1];
    const KaBody& three = *model.bodies.data[3];
    EXPECT_EQ(cornersOfAll(one.polygonList, one.polygonCount),
              (Texts{"(20,0,0)(21,0,0)(21,1,0)", "(20,0,0)(21,1,0)(20,1,0)", "(60,0,0)(61,0,0)(61,1,0)"}));
    EXPECT_EQ(cornersOfAll(three.polygonList, three.polygonCount),
              (Texts{"(50,0,0)(51,0,0)(51,1,0)", "(50,0,0)(51,1,0)(50,1,0)"}));
    EXPECT_EQ(model.bodies.data[2]->polygonList, bodyTwo);
    // The polygons that stay keep their order, nulls gone; then the new ones
    // of each body in slot order.
    std::vector<KaPolygon*> expected{bodyTwo[0], seven, nine, bodyTwo[1]};
    // Body 1's old quad and triangle and body 3's quad vanish from the middle of the vector. Body
    // 1 gives three new entries and body 3 two, which with the four that stay makes nine.
    expected.insert(expected.end(), one.polygonList.begin(), one.polygonList.end());
    expected.insert(expected.end(), three.polygonList.begin(), three.polygonList.end());
    EXPECT_EQ(model.polygons, expected);
}

TEST_F(KaModelTriangulateTest, KindThatCannotBeAddedKeepsItsPolygons) {
    TwoBodies m;
    KaPolygon quad(1, 1, 0);
    setCorners(quad, corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    KaPolygon kept(2, 1, 0);
    setCorners(kept, corners({{0, 0}, {1, 0}, {0, 1}}));
    m.model.addPolygonCopy(1, quad);
    m.model.addPolygonCopy(2, kept);
    KaTexturedPolygon texturedQuad(1, 1, 0);
    setCorners(texturedQuad, corners({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    m.model.addTexturedPolygonCopy(1, texturedQuad);
    // Body 1 now carries an id whose slot holds no body: its new polygons
    // have nowhere to go.
    m.body(1).bodyId = 7;
    // Taken just before the call, to show that a failed replacement leaves the vector with the
    // same objects in the same order, body 2's polygon included.
    const std::vector<KaPolygon*> before = m.model.polygons;

    m.model.triangulateBody(m.body(1));
    EXPECT_EQ(messages(), Texts{"ERROR: Body id 7 names no body of the model."});
    EXPECT_EQ(m.model.polygons, before);
    EXPECT_EQ(m.body(1).polygonCount, 1u);
    EXPECT_EQ(m.body(1).polygonList[0]->vertexCount(), 4);
    // The later kinds are left as they were.
    EXPECT_EQ(m.body(1).texturedPolygonList[0]->vertexCount(), 4);
}

// --- Repeated vertices ---------------------------------------------------------

TEST_F(KaModelTriangulateTest, RepeatedVerticesGoAndShortPolygonsAreDeleted) {
    struct Case {
        std::vector<std::pair<float, float>> corners;
        const char* left;  // null: the polygon is deleted
    };
    // Each value serves as both x and y, so b stands for the corner (1,1). The second case keeps
    // all four corners, because only neighbours and the closing pair count as repeats; the fourth
    // goes from three corners to two and is deleted.
    const float a = 0, b = 1, c = 2;
    const Case cases[] = {
        {{{a, a}, {a, a}, {b, b}, {c, c}, {a, a}}, "(0,0,0)(1,1,0)(2,2,0)"},
        {{{a, a}, {b, b}, {a, a}, {b, b}}, "(0,0,0)(1,1,0)(0,0,0)(1,1,0)"},
        {{{a, a}, {a, a}, {a, a}}, nullptr},
        {{{a, a}, {b, b}, {b, b}}, nullptr},
        {{{a, a}, {b, b}}, nullptr},
        {{{a, a}}, nullptr},
        {{}, nullptr},
        {{{a, a}, {b, b}, {c, c}}, "(0,0,0)(1,1,0)(2,2,0)"},
    };
    TwoBodies m;
    for (const Case& c : cases) {
        KaPolygon polygon(1, 1, 0);
        setCorners(polygon, corners(c.corners));
        m.model.addPolygonCopy(1, polygon);
    }
    // The first vertex, always kept, keeps its effect.
    m.model.polygons[0]->vertices.data[0].addEffect(new KaVertexFlexEffect(0.25f));

    EXPECT_TRUE(m.model.dropDuplicateVertices<KaPolygon>());
    Texts expected;
    for (const Case& c : cases)
        if (c.left) expected.push_back(c.left);
    EXPECT_EQ(cornersOfAll(m.model.polygons, m.model.polygons.size()), expected);
    EXPECT_EQ(cornersOfAll(m.body(1).polygonList, m.body(1).polygonCount), expected);
    ASSERT_EQ(m.model.polygons[0]->vertices.data[0].effects.count, 1);
    EXPECT_EQ(static_cast<KaVertexFlexEffect*>(m.model.polygons[0]->vertices.data[0].effects.data[0])->weight, 0.25f);

    // The result tells whether a polygon was deleted, and a second run finds nothing left to
    // delete.
    EXPECT_FALSE(m.model.dropDuplicateVertices<KaPolygon>());
}

TEST_F(KaModelTriangulateTest, TexturedCoordinatesFollowTheirVertices) {
    TwoBodies m;
    KaTexturedPolygon polygon(1, 1, 0);
    setCorners(polygon, corners({{0, 0}, {0, 0}, {1, 1}, {2, 2}, {0, 0}}));
    // u numbers the vertices. Index 1 repeats index 0, and index 4 closes the loop on index 0, so
    // the coordinates 0, 2 and 3 remain.
    for (int i = 0; i < 5; ++i) polygon.textureCoords.append(KaTextureCoords(static_cast<float>(i), 0));
    m.model.addTexturedPolygonCopy(1, polygon);
    // A polygon that loses nothing keeps everything, even a coordinate
    // list that does not match its vertices.
    KaTexturedPolygon untouched(1, 1, 0);
    setCorners(untouched, corners({{0, 0}, {1, 0}, {0, 1}}));
    untouched.textureCoords.append(KaTextureCoords(9, 9));
    m.model.addTexturedPolygonCopy(1, untouched);

    // False although two vertices went: the result reports deleted polygons only, and this one
    // still has three corners.
    EXPECT_FALSE(m.model.dropDuplicateVertices<KaTexturedPolygon>());
    const KaTexturedPolygon* result = m.model.texturedPolygons[0];
    EXPECT_EQ(cornersOf(*result), "(0,0,0)(1,1,0)(2,2,0)");
    ASSERT_EQ(result->textureCoords.count, 3);
    EXPECT_EQ(result->textureCoords.data[0].u, 0);
    EXPECT_EQ(result->textureCoords.data[1].u, 2);
    EXPECT_EQ(result->textureCoords.data[2].u, 3);
    EXPECT_EQ(m.model.texturedPolygons[1]->textureCoords.count, 1);
}

TEST_F(KaModelTriangulateTest, BothKindsRunAndEitherDeletionCounts) {
    TwoBodies m;
    KaPolygon fine(1, 1, 0);
    setCorners(fine, corners({{0, 0}, {1, 0}, {0, 1}}));
    m.model.addPolygonCopy(1, fine);
    KaTexturedPolygon degenerate(2, 1, 0);
    // Dropping the repeated (0,0) leaves two corners, too few to keep. The plain polygon loses
    // nothing, so the true result below comes from the textured kind alone.
    setCorners(degenerate, corners({{0, 0}, {0, 0}, {1, 1}}));
    m.model.addTexturedPolygonCopy(2, degenerate);

    EXPECT_TRUE(m.model.dropDuplicateVerticesAll());
    EXPECT_EQ(m.model.polygons.size(), 1u);
    EXPECT_TRUE(m.model.texturedPolygons.empty());
    EXPECT_EQ(m.body(2).texturedPolygonCount, 0u);
    EXPECT_FALSE(m.model.dropDuplicateVerticesAll());
}

}  // namespace
