// Body masses and the conversion of a motion to standard body maps, each at
// two scales. kaBodyMasses runs on 10,000 bodies with 1M vertices per scale
// (one polygon of 100 vertices per body, the bodies a tree of four children
// each), every body turned by a variable of its own. The conversion runs
// over 100,000 frames per scale of a 60-body chain driven by three rotations
// per body, into a target model whose every other body rests turned, so that
// every body gets a standard map.
#include "Bench.h"
#include "BenchSupport.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaBodyMasses.h"
#include "animation/kaBundleFile.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <string>

namespace {

constexpr int massBodiesPerScale = 10000;
constexpr int verticesPerBody = 100;
constexpr int massChildrenPerBody = 4;

// Body i hangs below body (i - 1) / 4; its polygon spans a box that grows
// with i, so no two masses are alike.
void generateMassModel(KaModel& model, KaMapping& mapping, int scale) {
    bench::Numbers numbers(2713);
    model.addRootBody();
    const int bodyCount = massBodiesPerScale * scale;
    for (int id = 1; id <= bodyCount; ++id) {
        model.addBody(id, (id - 1) / massChildrenPerBody, "body", ktMat4Identity);
        KaPolygon polygon(id, 0);
        KtDArray<KaVertex> vertices;
        for (int v = 0; v < verticesPerBody; ++v)
            vertices.append(KaVertex(KtPoint{numbers.unit(), numbers.unit() * 2, numbers.unit() * 3}));
        polygon.setVertices(vertices);
        model.addPolygonCopy(id, polygon);
        auto* map = new KaUnlockedBodyMap;
        map->bodyId = id;
        map->appendTransform(6, id);
        mapping.addBodyMap(map);
    }
    mapping.recountVariables();
}

bench::Result bodyMasses(int scale) {
    KaModel model;
    KaMapping mapping;
    generateMassModel(model, mapping, scale);
    KtDArray<float> weights;
    const double start = bench::now();
    kaBodyMasses(weights, model, mapping);
    const double seconds = bench::now() - start;
    char text[128];
    std::snprintf(text, sizeof text, "%d bodies, %d vertices, weight of body 1 %.6g", model.bodyCount(),
                  model.vertexCount(), weights.count > 0 ? static_cast<double>(weights.data[0]) : 0.0);
    return {seconds, 0, text};
}

constexpr int conversionBodies = 60;
constexpr int framesPerScale = 100000;

// A chain of bodies one apart along y; in the target every other body rests
// turned a quarter about z.
void generateChain(KaModel& model, bool turnEveryOther) {
    model.addRootBody();
    for (int id = 1; id <= conversionBodies; ++id) {
        KtCoordSystem frame = ktMat4Identity;
        frame.m[13] = 1;
        if (turnEveryOther && id % 2 == 0) {
            frame.m[0] = 0;
            frame.m[1] = 1;
            frame.m[4] = -1;
            frame.m[5] = 0;
        }
        model.addBody(id, id - 1, "link", frame);
    }
}

// Every body turned about z, y and x by three variables of its own; the
// first body also slides along x.
void generateChainMotion(KaMapping& mapping, KaMotion& motion, int frameCount) {
    for (int id = 1; id <= conversionBodies; ++id) {
        auto* map = new KaUnlockedBodyMap;
        map->bodyId = id;
        if (id == 1) map->appendTransform(1, 3 * conversionBodies + 1);
        map->appendTransform(6, 3 * id - 2);
        map->appendTransform(5, 3 * id - 1);
        map->appendTransform(4, 3 * id);
        mapping.addBodyMap(map);
    }
    mapping.recountVariables();
    bench::Numbers numbers(577);
    KaFrame frame(1, mapping.variableCount);
    motion.frames.resize(frameCount);
    for (int j = 0; j < frameCount; ++j) {
        frame.id = j + 1;
        for (int k = 0; k < frame.count; ++k) frame.data[k].value = numbers.unit() - 0.5f;
        motion.frames.data[j] = new KaFrame(frame);
    }
    motion.variableCount = mapping.variableCount;
}

bench::Result convertToBodyMaps(int scale) {
    KaModel source;
    KaModel target;
    generateChain(source, false);
    generateChain(target, true);
    KaMapping mapping;
    KaMotion motion;
    generateChainMotion(mapping, motion, framesPerScale * scale);
    KaMapping standardMapping;
    KaMotion standardMotion;
    const double start = bench::now();
    kaConvertMotionToBodyMaps(standardMapping, standardMotion, source, target, mapping, motion);
    const double seconds = bench::now() - start;
    char text[128];
    std::snprintf(text, sizeof text, "%d frames, %d bodies, %d standard variables%s", motion.frames.count,
                  conversionBodies, standardMapping.variableCount, ktErrorPending() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {seconds, 0, text};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"animation/kaBodyMasses", {1, 2}, bodyMasses});
BENCHMARK_REGISTER(bench::Benchmark{"animation/kaConvertMotionToBodyMaps", {1, 2}, convertToBodyMaps});
