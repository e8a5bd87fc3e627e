#include "textmodel/KaMDGeometryBuilder.h"

#include "ConvertTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace convert_test;

TEST(GeometryBuilder, RegistersKindAfterKindAndComparesPositionsExactly) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "body");
    putLine(model, 1, 1, {vertex(0, 0, 0), vertex(2, 0, 0)});
    putPolygon(model, 1, 1, {vertex(-0.0f, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    putMesh(model, 1, 1, {vertex(nan, 0, 0), vertex(nan, 0, 0), vertex(1, 0, 0)});

    KaMDGeometryBuilder builder(*body);

    // Polygons come first although the line was added first; 0 and -0 are
    // one position, and a NaN position equals nothing, not even itself.
    EXPECT_EQ(builder.vertexCount(), 6);
    using Kind = KaMDGeometryBuilder::ElementKind;
    auto indices = [&builder](Kind kind) {
        const int* first = builder.elementIndices(kind, 0);
        return std::vector<int>(first, first + builder.elementIndexCount(kind, 0));
    };
    EXPECT_EQ(indices(Kind::polygonKind), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(indices(Kind::triangleMeshKind), (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(indices(Kind::lineKind), (std::vector<int>{0, 5}));
    EXPECT_EQ(builder.findVertex(vertex(0, 0, 0)), 0);
    EXPECT_EQ(builder.findVertex(vertex(2, 0, 0)), 5);
    EXPECT_EQ(builder.findVertex(vertex(3, 0, 0)), -1);
    EXPECT_EQ(builder.findVertex(vertex(nan, 0, 0)), -1);
}

// The reader drops an index that repeats the one before it: in a polygon
// that leaves the same outline, in a strip it takes out a triangle. So only
// a mesh vertex keeps an index of its own at its neighbour's position.
TEST(GeometryBuilder, AMeshVertexAtThePositionOfTheOneBeforeItKeepsAnIndexOfItsOwn) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "body");
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    putMesh(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    putTexturedMesh(model, 1, 1, {vertex(1, 1, 0), vertex(1, 1, 0), vertex(1, 1, 0), vertex(0, 0, 0)},
                    {{0, 0}, {1, 0}, {0, 1}, {1, 1}});

    const KaMDGeometryBuilder builder(*body);

    using Kind = KaMDGeometryBuilder::ElementKind;
    auto indices = [&builder](Kind kind) {
        const int* first = builder.elementIndices(kind, 0);
        return std::vector<int>(first, first + builder.elementIndexCount(kind, 0));
    };
    EXPECT_EQ(indices(Kind::polygonKind), (std::vector<int>{0, 1, 1, 2}));
    EXPECT_EQ(indices(Kind::triangleMeshKind), (std::vector<int>{0, 1, 3, 2}));
    // Three in a row: the third is no neighbour of the first, so it merges.
    EXPECT_EQ(indices(Kind::texturedTriangleMeshKind), (std::vector<int>{4, 5, 4, 0}));
    EXPECT_EQ(builder.vertexCount(), 6);
    // A position keeps the first index it got.
    EXPECT_EQ(builder.findVertex(vertex(1, 0, 0)), 1);
    EXPECT_EQ(builder.findVertex(vertex(1, 1, 0)), 4);
}

TEST(GeometryBuilder, MergingGivenToTheBuilderOverridesTheThreadsSetting) {
    KaModel model;
    putRoot(model);
    KaBody* body = putBody(model, 1, 0, "body");
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(0, 1, 0), vertex(1, 1, 0)});
    struct Case {
        bool merge;
        int vertexCount;
    };
    for (const Case c : {Case{true, 4}, Case{false, 6}}) {
        kaMergeDuplicateVertices = c.merge ? 0 : 1;
        const KaMDGeometryBuilder builder(*body, c.merge);
        kaMergeDuplicateVertices = 1;
        EXPECT_EQ(builder.vertexCount(), c.vertexCount) << (c.merge ? "merging" : "not merging");
    }
}

}  // namespace
