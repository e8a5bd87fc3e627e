// Tests of the per-body element index (animation/KaBodyElementIndexPrivate.h).
#include "animation/KaBodyElementIndexPrivate.h"
#include "model/KaModel.h"
#include "tests/model/ModelBuilderSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using model_builder::putBody;
using model_builder::putMesh;
using model_builder::putPolygon;
using model_builder::putRoot;
using model_builder::putTexturedMesh;
using model_builder::putTexturedPolygon;
using model_builder::vertex;

// The first x of each vertex array, which tells the elements apart.
std::vector<float> firstXs(const KaBodyElementIndex& index, int bodyId) {
    std::vector<float> xs;
    for (const KtDArray<KaVertex>* vertices : index.vertexArrays(bodyId)) xs.push_back(vertices->data[0].x);
    return xs;
}

}  // namespace

// The elements of the bodies stand mixed in the model's vectors; each body
// gets its own in the order of the kinds and, within a kind, of the vector,
// also a body far out in the table.
TEST(KaBodyElementIndex, GivesEachBodyItsArraysInTheOrderOfTheModelsVectors) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "arm");
    putBody(model, 4000, 0, "far");
    putBody(model, 7, 0, "bare");
    putTexturedMesh(model, 1, 0, {vertex(9, 0, 0)}, {{0, 0}});
    putPolygon(model, 4000, 0, {vertex(1, 0, 0)});
    putPolygon(model, 1, 0, {vertex(2, 0, 0)});
    putMesh(model, 4000, 0, {vertex(3, 0, 0)});
    putTexturedPolygon(model, 1, 0, {vertex(4, 0, 0)}, {{0, 0}});
    putPolygon(model, 4000, 0, {vertex(5, 0, 0)});
    putMesh(model, 1, 0, {vertex(6, 0, 0)});
    putPolygon(model, 1, 0, {vertex(7, 0, 0)});
    model.polygons.push_back(nullptr);
    model.polygons.push_back(new KaPolygon(5000, 0));  // beyond the table
    model.polygons.back()->vertices.append(vertex(8, 0, 0));

    const KaBodyElementIndex index(model);
    EXPECT_EQ(firstXs(index, 1), (std::vector<float>{2, 7, 4, 6, 9}));
    EXPECT_EQ(firstXs(index, 4000), (std::vector<float>{1, 5, 3}));
    EXPECT_TRUE(index.vertexArrays(7).empty());
    EXPECT_TRUE(index.vertexArrays(5000).empty());
    EXPECT_TRUE(index.vertexArrays(-1).empty());
    EXPECT_TRUE(index.vertexArrays(3).empty());
}
