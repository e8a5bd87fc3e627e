// Both conversions between a text model and a model, on a generated model
// of 10,000 bodies, 1,000 materials and 1 million vertex set coordinates per
// scale: the name lookups of bodies, materials, vertex sets and slider
// groups, the material id and name rules, and the per-body vertex registry
// all show whether they grow linearly.
#include "Bench.h"
#include "BenchSupport.h"

#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// With 100 grid points per body this yields 1 million coordinates per scale, so changing either
// this or gridSide changes the workload the times stand for.
const int bodiesPerScale = 10000;
const int materialsPerScale = 1000;
const int gridSide = 10;  // each body's vertex set is a grid of 10 x 10 points

// Joins prefix and number as in "body_12". snprintf cuts a longer result to 47 characters, so
// prefixes must stay short or names would collide.
std::string numbered(const char* prefix, int i) {
    char name[48];
    std::snprintf(name, sizeof name, "%s_%d", prefix, i);
    return name;
}

// The indices are the 1-based vertex numbers that the lambda at() in generateModel yields.
void addElement(KaMDIndexList& list, const std::vector<int>& indices) {
    list.appendElement(indices.data(), static_cast<int>(indices.size()));
}

// Every body hangs from an earlier one and has a grid of vertices: quads
// over the grid in one material, a triangle strip along its first row and a
// line along its last in another, textured quads in its last column; a
// fifth of its vertices flex toward the parent and two carry blend effects.
KaModelData generateModel(int scale) {
    bench::Numbers numbers(77u);
    KaModelData data;
    const int bodyCount = bodiesPerScale * scale;
    const int materialCount = materialsPerScale * scale;

    KaMDSliderGroup group;
    group.name = "face";
    KtDArray<KtStr> sliders;
    // Numbering from 100 to 149 keeps every name at three digits, so alphabetical order equals
    // creation order; from 1, "slider_10" would sort before "slider_2".
    for (int k = 0; k < 50; ++k) sliders.append(KtStr(numbered("slider", 100 + k).c_str()));
    group.setSortedSliders(sliders);
    data.addSliderGroup(group);

    for (int m = 1; m <= materialCount; ++m) {
        KaMDMaterial material;
        material.name = numbered("material", m).c_str();
        material.diffuse = KaMDColor{numbers.unit(), numbers.unit(), numbers.unit()};
        material.diffuseUnset = false;
        data.addMaterial(material);
    }

    for (int i = 1; i <= bodyCount; ++i) {
        const std::string name = numbered("body", i);
        KaMDBody body;
        body.name = name.c_str();
        body.id = i;
        body.idUnset = false;
        // Parents are drawn from bodies 1 to i - 1, so each parent is added before its children
        // and no cycle can arise. Body 1 is handled apart, which also avoids a remainder by zero;
        // body 2 always gets body_1.
        body.parentName = i == 1 ? "GLOBAL" : numbered("body", 1 + static_cast<int>(numbers.next() % (i - 1))).c_str();
        body.coordinateSystem.translation = KtPoint{numbers.unit() * 4 - 2, numbers.unit(), -numbers.unit()};
        body.coordinateSystem.rotation = KtPoint{numbers.unit(), 0, -numbers.unit()};
        data.addBody(body);

        KaMDVertices set;
        set.name = (name + "_vertices").c_str();
        // Row by row, so the point at (row, column) gets the 1-based number row * 10 + column + 1,
        // which at() below relies on.
        for (int row = 0; row < gridSide; ++row)
            for (int column = 0; column < gridSide; ++column)
                set.coordinates.append(KtPoint{static_cast<float>(column), static_cast<float>(row), numbers.unit()});
        KaMDFlexVEffects flex;
        flex.body = body.parentName;
        // Vertices 1, 6, ..., 96 get weights, 20 of the 100. Body 1 hangs from GLOBAL and gets
        // none, so the check below adds no flex entry for it.
        if (i > 1)
            for (int v = 1; v <= gridSide * gridSide; v += 5) flex.weights.append({numbers.unit(), v});
        if (flex.weights.count > 0) set.effects.addFlex(flex);
        KaMDBlendVEffects blend;
        blend.sliderGroup = "face";
        // The remainder gives 0 to 49, one index for each of the 50 sliders of the group.
        blend.sliderIndex = static_cast<int>(numbers.next() % 50);
        // The last number in each entry is the vertex: the first and the last of the grid.
        blend.vectors.append({0.5f, 0, 0, 1});
        blend.vectors.append({0, 0.5f, 0, gridSide * gridSide});
        set.effects.addBlend(blend);
        data.addVertices(set);

        KaMDGeometry geometry;
        geometry.body = name.c_str();
        geometry.vertices = set.name;
        geometry.textureCoordinates.append(KaTextureCoords(0, 0));
        geometry.textureCoordinates.append(KaTextureCoords(1, 0));
        geometry.textureCoordinates.append(KaTextureCoords(1, 1));
        geometry.textureCoordinates.append(KaTextureCoords(0, 1));
        KaMDMaterialGroup quads;
        // The remainder plus one stays within 1 to materialCount, the numbers used when the
        // materials were named.
        quads.material = numbered("material", 1 + i % materialCount).c_str();
        auto at = [](int row, int column) { return row * gridSide + column + 1; };
        // Nine rows of eight quads; the loop stops a column early because the textured quads fill
        // the strip between columns 8 and 9. Corners run around the quad: the first is 1, 2, 12,
        // 11.
        for (int row = 0; row + 1 < gridSide; ++row)
            for (int column = 0; column + 2 < gridSide; ++column)
                addElement(quads.polygons,
                           {at(row, column), at(row, column + 1), at(row + 1, column + 1), at(row + 1, column)});
        for (int row = 0; row + 1 < gridSide; ++row) {
            const int column = gridSide - 2;
            // Each corner pairs a vertex number with a 1-based position in the four texture
            // coordinates above, which all nine quads share.
            std::vector<KaMDTVertexIndex> corners{{at(row, column), 1},
                                                  {at(row, column + 1), 2},
                                                  {at(row + 1, column + 1), 3},
                                                  {at(row + 1, column), 4}};
            quads.texturedPolygons.appendElement(corners.data(), 4);
        }
        geometry.addMaterialGroup(quads);
        KaMDMaterialGroup edges;
        // Usually a different material from the quads', but not for every body: at scale 1, body
        // 500 gets material_501 for both groups.
        edges.material = numbered("material", 1 + (i * 7) % materialCount).c_str();
        std::vector<int> strip;
        std::vector<int> line;
        for (int column = 0; column < gridSide; ++column) {
            strip.push_back(at(0, column));
            line.push_back(at(gridSide - 1, column));
        }
        addElement(edges.triangleStrips, strip);
        addElement(edges.lines, line);
        geometry.addMaterialGroup(edges);
        data.addGeometry(geometry);
    }
    return data;
}

// Reads the pending error state, so it must be called before ktGlobalMessages is cleared.
std::string describe(const KaModel& model) {
    char note[160];
    std::snprintf(note, sizeof note, "%d bodies, %d materials, %d element vertices%s", model.bodyCount(),
                  model.materials.count, model.vertexCount(), ktErrorPending() ? ", FAILED" : "");
    return note;
}

// Generation stays outside the timed span. A failure shows only in the note's text, as the
// result's failed flag keeps its default.
bench::Result textModelToModel(int scale) {
    const KaModelData data = generateModel(scale);
    KaModel model;
    const double start = bench::now();
    data.toModel(model);
    const double seconds = bench::now() - start;
    const std::string note = describe(model);
    ktGlobalMessages.clear();
    return {seconds, 0, note};
}

bench::Result modelToTextModel(int scale) {
    KaModel model;
    generateModel(scale).toModel(model);
    const std::string note = describe(model);
    // Clearing here, after describe has recorded a failure of the preparation, lets the later
    // check report on fromModel alone.
    ktGlobalMessages.clear();
    KaModelData data;
    const double start = bench::now();
    data.fromModel(model, true);
    const double seconds = bench::now() - start;
    int coordinates = 0;
    // Counted from the converted data after the clock has stopped, so the note shows how much the
    // conversion produced.
    for (const KaMDVertices* set : data.vertexSets) coordinates += set->coordinates.count;
    const std::string result =
        note + ", " + std::to_string(coordinates) + " coordinates written" + (ktErrorPending() ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {seconds, 0, result};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"convert text model to model", {1, 2}, textModelToModel});
BENCHMARK_REGISTER(bench::Benchmark{"convert model to text model", {1, 2}, modelToTextModel});
