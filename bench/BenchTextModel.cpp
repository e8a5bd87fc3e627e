// Writing and reading a keyword text model file of about 100 MB per scale,
// made of many BODY, MATERIAL and SLIDER_GROUP sections: the writer's number
// formatting, the top-level reader with its per-section checks (parents,
// duplicate names and ids) and the in-place slider-list parser all show
// whether they grow linearly.
#include "BenchTextModelFiles.h"

#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <string>


namespace {

// A model whose written form has at least the given size: mostly bodies (a
// tree in which every body hangs from an earlier one), a material per
// sixteen bodies, and a slider group of 500 sliders per 500 bodies.
KaModelData generateModel(long bytes) {
    bench::Numbers numbers(2024u);
    KaModelData data;
    data.lengthUnits = "METERS";
    const long bodiesPerMegabyte = 4850;
    const long bodyCount = bytes / 1000000 * bodiesPerMegabyte;
    for (long i = 1; i <= bodyCount; ++i) {
        KaMDBody body;
        char name[32];
        std::snprintf(name, sizeof name, "body_%ld", i);
        body.name = name;
        body.id = static_cast<int>(i);
        body.idUnset = false;
        if (i == 1) {
            body.parentName = "GLOBAL";
        } else {
            char parent[32];
            std::snprintf(parent, sizeof parent, "body_%ld", 1 + static_cast<long>(numbers.next()) % (i - 1));
            body.parentName = parent;
        }
        body.coordinateSystem.translation = KtPoint{numbers.unit() * 40 - 20, numbers.unit() * 0.5f, -numbers.unit()};
        body.coordinateSystem.rotation = KtPoint{numbers.unit() * 3, 0, numbers.unit() * -3};
        data.addBody(body);

        if (i % 16 == 0) {
            KaMDMaterial material;
            char materialName[32];
            std::snprintf(materialName, sizeof materialName, "material_%ld", i / 16);
            material.name = materialName;
            material.diffuse = KaMDColor{numbers.unit(), numbers.unit(), numbers.unit()};
            material.diffuseUnset = false;
            material.alpha = numbers.unit();
            material.alphaUnset = false;
            KaMDTexture texture;
            texture.name = "/textures/skin.jpg";
            texture.unit = 1;
            material.textures.append(texture);
            data.addMaterial(material);
        }
        if (i % 500 == 0) {
            KaMDSliderGroup group;
            char groupName[32];
            std::snprintf(groupName, sizeof groupName, "group_%ld", i / 500);
            group.name = groupName;
            KtDArray<KtStr> sliders;
            for (int k = 0; k < 500; ++k) {
                char slider[32];
                std::snprintf(slider, sizeof slider, "slider_%06u", numbers.next());
                sliders.append(KtStr(slider));
            }
            group.setSliders(sliders);
            data.addSliderGroup(group);
        }
    }
    return data;
}

bench::Result writeModel(int scale) {
    const KaModelData data = generateModel(static_cast<long>(scale) * 100 * 1000 * 1000);
    const bench::FileTiming timing = bench::timeTextModelWrite(data, "bench-textmodel-write");
    char note[128];
    std::snprintf(note, sizeof note, "%d bodies, %d materials, %d slider groups%s", data.bodies.count,
                  data.materials.count, data.sliderGroups.count, ktErrorPending() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {timing.seconds, timing.megabytes, note};
}

bench::Result readModel(int scale) {
    int expectedBodies = 0;
    KaModelData data;
    const bench::FileTiming timing = bench::timeTextModelRead(
        "bench-textmodel-read",
        [&] {
            KaModelData written = generateModel(static_cast<long>(scale) * 100 * 1000 * 1000);
            expectedBodies = written.bodies.count;
            return written;
        },
        data);
    char note[128];
    std::snprintf(note, sizeof note, "%d bodies, %d materials, %d slider groups%s", data.bodies.count,
                  data.materials.count, data.sliderGroups.count,
                  ktErrorPending() || data.bodies.count != expectedBodies ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {timing.seconds, timing.megabytes, note};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"textmodel/write sections", {1, 2}, writeModel});
BENCHMARK_REGISTER(bench::Benchmark{"textmodel/read sections", {1, 2}, readModel});
