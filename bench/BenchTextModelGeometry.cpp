// Writing and reading a keyword text model file of about 100 MB per scale,
// made of VERTICES and GEOMETRY sections: coordinates, BLEND vectors and
// FLEX weights, texture coordinates, plain and textured polygons and strips.
// The in-place list parsers, the end check of every geometry against its
// vertex set and the writer's number formatting all show whether they grow
// linearly.
#include "BenchTextModelFiles.h"

#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <string>


namespace {

constexpr int kVerticesPerBody = 2000;

// One body with a vertex set of kVerticesPerBody coordinates, a BLEND of
// mostly unit vectors and a FLEX per body, and a geometry whose material
// group holds a polygon, a triangle strip and a textured polygon per four
// vertices.
void addBody(KaModelData& data, int index, bench::Numbers& numbers) {
    char name[32];
    std::snprintf(name, sizeof name, "body_%d", index);
    KaMDBody body;
    body.name = name;
    body.id = index;
    body.idUnset = false;
    body.parentName = "GLOBAL";
    data.addBody(body);

    KaMDVertices vertices;
    vertices.name = kaMDVerticesName(body.name);
    for (int i = 0; i < kVerticesPerBody; ++i)
        vertices.coordinates.append(KtPoint{numbers.unit() * 10, numbers.unit(), i % 3 == 0 ? 0 : -numbers.unit()});
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = index % 2;
    KaMDFlexVEffects flex;
    flex.body = "body_1";
    for (int i = 1; i <= kVerticesPerBody; i += 2) {
        const bool unit = i % 5 != 0;
        blend.vectors.append({unit ? 1.0f : numbers.unit(), 0, 0, i});
        flex.weights.append({numbers.unit(), i});
    }
    vertices.effects.addBlend(blend);
    vertices.effects.addFlex(flex);
    data.addVertices(vertices);

    KaMDGeometry geometry;
    geometry.body = body.name;
    geometry.vertices = vertices.name;
    KaMDMaterialGroup group;
    group.material = "skin";
    for (int i = 1; i + 3 <= kVerticesPerBody; i += 4) {
        const int quad[4] = {i, i + 1, i + 2, i + 3};
        group.polygons.appendElement(quad, 4);
        group.triangleStrips.appendElement(quad, 4);
        const KaMDTVertexIndex corners[3] = {{i, 1}, {i + 1, 2}, {i + 2, 3}};
        group.texturedPolygons.appendElement(corners, 3);
    }
    for (int k = 0; k < 3; ++k) geometry.textureCoordinates.append(KaTextureCoords(numbers.unit(), numbers.unit()));
    geometry.addMaterialGroup(group);
    data.addGeometry(geometry);
}

KaModelData generateModel(long bytes) {
    bench::Numbers numbers(2025u);
    KaModelData data;
    KaMDMaterial skin;
    skin.name = "skin";
    data.addMaterial(skin);
    KaMDSliderGroup face;
    face.name = "face";
    KtDArray<KtStr> sliders;
    sliders.append(KtStr("blink"));
    sliders.append(KtStr("smile"));
    face.setSortedSliders(sliders);
    data.addSliderGroup(face);

    // Each body's sections take about 135 kB when written.
    const long bodyCount = bytes / 135000;
    for (long i = 1; i <= bodyCount; ++i) addBody(data, static_cast<int>(i), numbers);
    return data;
}

bench::Result writeModel(int scale) {
    const KaModelData data = generateModel(static_cast<long>(scale) * 100 * 1000 * 1000);
    const bench::FileTiming timing = bench::timeTextModelWrite(data, "bench-textmodel-geometry-write");
    char note[128];
    std::snprintf(note, sizeof note, "%d vertex sets, %d geometries%s", data.vertexSets.count,
                  data.geometries.count, ktErrorPending() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {timing.seconds, timing.megabytes, note};
}

bench::Result readModel(int scale) {
    int expectedGeometries = 0;
    KaModelData data;
    const bench::FileTiming timing = bench::timeTextModelRead(
        "bench-textmodel-geometry-read",
        [&] {
            KaModelData written = generateModel(static_cast<long>(scale) * 100 * 1000 * 1000);
            expectedGeometries = written.geometries.count;
            return written;
        },
        data);
    char note[128];
    std::snprintf(note, sizeof note, "%d vertex sets, %d geometries%s", data.vertexSets.count,
                  data.geometries.count,
                  ktErrorPending() || data.geometries.count != expectedGeometries ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {timing.seconds, timing.megabytes, note};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"textmodel/write geometry", {1, 2}, writeModel});
BENCHMARK_REGISTER(bench::Benchmark{"textmodel/read geometry", {1, 2}, readModel});
