// Posing and flexing a generated model of 10,000 bodies per scale, each with
// one triangle mesh of 100 vertices (1M vertices per scale). The bodies form
// a tree of eight children per body; the joint columns of a parent and its
// first child coincide.
// The coordinates are multiples of 0.25, which keeps them exact. Posing
// shows whether moveToPose (frames, the element-by-body index, the parent-id
// walk and the flex effects) grows linearly; flexing at a tolerance of
// 0.001, with every body flexible, does the same for the grid, the
// snapping pass and the shared cells.
#include "Bench.h"
#include "BenchSupport.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFlexVertices.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int bodiesPerScale = 10000;
constexpr int columns = 10;
constexpr int rows = 10;
constexpr int childrenPerBody = 8;

// Body i hangs below body (i - 1) / 8, 9 further along x than its parent
// (the root's children start at 0). A first child keeps its parent's y, so
// its joint column lies on the parent's last one; every other body starts a
// row of its own at y = 4i, so no other vertices meet.
void generateModel(KaModel& model, int scale) {
    model.addRootBody();
    const int bodyCount = bodiesPerScale * scale;
    std::vector<float> rowOf(static_cast<std::size_t>(bodyCount) + 1, 0.0f);
    for (int id = 1; id <= bodyCount; ++id) {
        const int parentId = (id - 1) / childrenPerBody;
        const bool firstChild = parentId != 0 && (id - 1) % childrenPerBody == 0;
        rowOf[id] = firstChild ? rowOf[parentId] : 4.0f * static_cast<float>(id);
        KtCoordSystem frame = ktMat4Identity;
        frame.m[12] = parentId == 0 ? 0.0f : static_cast<float>(columns - 1);
        frame.m[13] = rowOf[id] - rowOf[parentId];
        model.addBody(id, parentId, "body", frame);
        KaTriangleMesh mesh;
        mesh.bodyId = id;
        mesh.materialId = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                KaVertex vertex(KtPoint{static_cast<float>(c), 0.25f * static_cast<float>(r), 0.0f});
                if (c == 0) vertex.addEffect(new KaVertexFlexEffect(0.5f));
                if (c == 1) vertex.addEffect(new KaVertexFlex2Effect(0.25f, parentId));
                mesh.vertices.append(vertex);
                mesh.swapFlags.append(0);
            }
        }
        model.addTriangleMeshCopy(id, mesh);
    }
}

// Every body turned about z by one variable and moved along x by another.
void generatePose(KaMapping& mapping, KaFrame& frame, int bodyCount) {
    bench::Numbers numbers(4111);
    frame.setValueCount(2 * bodyCount);
    for (int id = 1; id <= bodyCount; ++id) {
        auto* map = new KaUnlockedBodyMap;
        map->bodyId = id;
        map->appendTransform(1, 2 * id - 1);
        map->appendTransform(6, 2 * id);
        mapping.addBodyMap(map);
        frame.data[2 * id - 2].value = numbers.unit() - 0.5f;
        frame.data[2 * id - 1].value = numbers.unit() * 0.2f - 0.1f;
    }
    mapping.recountVariables();
}

std::string note(const KaModel& model, const char* extra) {
    char text[128];
    std::snprintf(text, sizeof text, "%d bodies, %d vertices%s", model.bodyCount(), model.vertexCount(), extra);
    return text;
}

bench::Result moveToPose(int scale) {
    KaModel model;
    generateModel(model, scale);
    KaMapping mapping;
    KaFrame frame;
    generatePose(mapping, frame, model.bodyCount());
    const double start = bench::now();
    model.moveToPose(&mapping, frame);
    const double seconds = bench::now() - start;
    const std::string text = note(model, ktErrorPending() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {seconds, 0, text};
}

bench::Result flexVertices(int scale) {
    KaModel model;
    generateModel(model, scale);
    KtList<int> flexible;
    const int bodyCount = model.bodyCount();
    for (int id = 1; id <= bodyCount; ++id) flexible.append(id);
    const double start = bench::now();
    kaFlexVertices(model, model.bodies.data[0], flexible, 0.001f);
    const double seconds = bench::now() - start;
    const std::string text = note(model, ktGlobalMessages.head() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {seconds, 0, text};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"model/moveToPose", {1, 2}, moveToPose});
BENCHMARK_REGISTER(bench::Benchmark{"model/kaFlexVertices", {1, 2}, flexVertices});
