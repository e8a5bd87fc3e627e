// Helpers of the model tests: the message fixture and views of
// support/MessageTestSupport.h, and a small model builder that fills the body
// table, body lists and element vectors directly.
#pragma once

#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace model_builder {

using ModelTest = figmerge_test::GlobalMessagesTest;
using figmerge_test::describe;
using figmerge_test::messages;

inline std::string text(const KtStr& s) { return s.isNull() ? "<null>" : s.c_str(); }

// A frame that translates by (x, y, z).
inline KtCoordSystem translation(float x, float y, float z) {
    KtCoordSystem frame = ktMat4Identity;
    frame.m[12] = x;
    frame.m[13] = y;
    frame.m[14] = z;
    return frame;
}

// A quarter turn about z (x goes to y) followed by a move by (x, y, z).
inline KtCoordSystem turnAndMove(float x, float y, float z) {
    KtCoordSystem frame = translation(x, y, z);
    frame.m[0] = 0;
    frame.m[1] = 1;
    frame.m[4] = -1;
    frame.m[5] = 0;
    return frame;
}

// Puts a body into slot id of the model's table (grown as needed) and, when
// link is set and the parent slot holds a body, links it below that body.
inline KaBody* putBody(KaModel& model, int id, int parentId, const char* name,
                       const KtCoordSystem& frame = ktMat4Identity, bool link = true) {
    if (model.bodies.count <= id) model.bodies.resize(id + 1);
    auto* body = new KaBody;
    body->bodyId = id;
    body->parentBodyId = parentId;
    body->bodyName = name;
    body->coordSystem = frame;
    model.bodies.data[id] = body;
    if (link && parentId >= 0 && parentId < model.bodies.count && model.bodies.data[parentId]) {
        body->parentBody = model.bodies.data[parentId];
        model.bodies.data[parentId]->children.append(body);
    }
    return body;
}

// Puts a body into slot id of the model's table (grown as needed) without
// linking it to any other body.
inline KaBody* putUnlinkedBody(KaModel& model, int id, int parentId, const char* name) {
    return putBody(model, id, parentId, name, ktMat4Identity, false);
}

inline KaBody* putRoot(KaModel& model) { return putBody(model, 0, -1, "ReferenceSystemZero"); }

inline KaMaterial* putMaterial(KaModel& model, int id, const char* name) {
    KaMaterial material;
    material.id = id;
    material.name = name;
    return model.addMaterialCopy(material);
}

inline KaVertex vertex(float x, float y, float z) { return KaVertex(KtPoint{x, y, z}); }

inline KtDArray<KaVertex> vertexArray(std::initializer_list<KaVertex> vertices) {
    KtDArray<KaVertex> array;
    for (const KaVertex& v : vertices) array.append(v);
    return array;
}

inline KaPolygon* putPolygon(KaModel& model, int bodyId, int materialId, std::initializer_list<KaVertex> vertices) {
    auto* polygon = new KaPolygon(bodyId, materialId);
    polygon->setVertices(vertexArray(vertices));
    model.polygons.push_back(polygon);
    model.bodies.data[bodyId]->addPolygon(polygon);
    return polygon;
}

inline KaTexturedPolygon* putTexturedPolygon(KaModel& model, int bodyId, int materialId,
                                             std::initializer_list<KaVertex> vertices,
                                             std::initializer_list<KaTextureCoords> coords) {
    auto* polygon = new KaTexturedPolygon(bodyId, materialId);
    polygon->setVertices(vertexArray(vertices));
    KtDArray<KaTextureCoords> array;
    for (const KaTextureCoords& c : coords) array.append(c);
    polygon->setTextureCoords(array);
    model.texturedPolygons.push_back(polygon);
    model.bodies.data[bodyId]->addTexturedPolygon(polygon);
    return polygon;
}

inline KaTriangleMesh* putMesh(KaModel& model, int bodyId, int materialId, std::initializer_list<KaVertex> vertices) {
    auto* mesh = new KaTriangleMesh;
    mesh->bodyId = bodyId;
    mesh->materialId = materialId;
    mesh->vertices = vertexArray(vertices);
    mesh->swapFlags.resizeFill(mesh->vertices.count, 1);
    model.triangleMeshes.push_back(mesh);
    model.bodies.data[bodyId]->addTriangleMesh(mesh);
    return mesh;
}

inline KaTexturedTriangleMesh* putTexturedMesh(KaModel& model, int bodyId, int materialId,
                                               std::initializer_list<KaVertex> vertices,
                                               std::initializer_list<KaTextureCoords> coords) {
    auto* mesh = new KaTexturedTriangleMesh;
    mesh->bodyId = bodyId;
    mesh->materialId = materialId;
    mesh->vertices = vertexArray(vertices);
    mesh->swapFlags.resizeFill(mesh->vertices.count, 0);
    for (const KaTextureCoords& c : coords) mesh->textureCoords.append(c);
    model.texturedTriangleMeshes.push_back(mesh);
    model.bodies.data[bodyId]->addTexturedTriangleMesh(mesh);
    return mesh;
}

inline KaLine* putLine(KaModel& model, int bodyId, int materialId, std::initializer_list<KaVertex> vertices) {
    auto* line = new KaLine(bodyId, materialId);
    line->setVertices(vertexArray(vertices));
    model.lines.push_back(line);
    model.bodies.data[bodyId]->addLine(line);
    return line;
}

// The flex2 targets of a vertex, in order.
inline std::vector<int> flex2Targets(const KaVertex& vertex) {
    std::vector<int> targets;
    for (const Ka_VertexEffect* effect : vertex.effects)
        if (effect->kind == Ka_VertexEffect::flex2Kind)
            targets.push_back(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId);
    return targets;
}

inline KaBone* putBone(KaModel& model, int bodyId, int materialId, KtPoint first, KtPoint second) {
    auto* bone = new KaBone{bodyId, materialId, first, second};
    model.bones.push_back(bone);
    model.bodies.data[bodyId]->addBone(bone);
    return bone;
}

}  // namespace model_builder
