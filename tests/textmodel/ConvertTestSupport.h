// Helpers of the conversion tests: the model builder of the model tests and
// readable views of text model records.
#pragma once

#include "tests/model/ModelBuilderSupport.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace convert_test {

using ConvertTest = model_builder::ModelTest;
using model_builder::describe;
using model_builder::messages;
using model_builder::text;
using model_builder::translation;
using model_builder::putBody;
using model_builder::putRoot;
using model_builder::putMaterial;
using model_builder::vertex;
using model_builder::vertexArray;
using model_builder::putPolygon;
using model_builder::putTexturedPolygon;
using model_builder::putMesh;
using model_builder::putTexturedMesh;
using model_builder::putLine;
using model_builder::putBone;

// The sliders are appended in the order given, which matters because a BLEND effect refers to its
// slider by index into the group's sliders.
inline KaMDSliderGroup sliderGroup(const char* name, std::initializer_list<const char*> sliders) {
    KaMDSliderGroup group;
    group.name = name;
    KtDArray<KtStr> names;
    for (const char* slider : sliders) names.append(KtStr(slider));
    group.setSliders(names);
    return group;
}

// The elements of an index list, each as its indices.
inline std::vector<std::vector<int>> elements(const KaMDIndexList& list) {
    std::vector<std::vector<int>> out;
    // element(k) points at the first of elementSize(k) indices in a row, so the two pointers bound
    // one element. The numbers are kept as the list has them, counted from 1; an empty list gives
    // an empty vector.
    for (int k = 0; k < list.elementCount(); ++k)
        out.emplace_back(list.element(k), list.element(k) + list.elementSize(k));
    return out;
}

// The elements of a textured index list, each as "v/t" entries.
inline std::vector<std::vector<std::string>> elements(const KaMDTexturedIndexList& list) {
    std::vector<std::vector<std::string>> out;
    for (int k = 0; k < list.elementCount(); ++k) {
        std::vector<std::string> element;
        for (int j = 0; j < list.elementSize(k); ++j) {
            // Vertex 3 with texture coordinate 1 becomes "3/1", both counted from 1 like the plain
            // indices.
            const KaMDTVertexIndex& pair = list.element(k)[j];
            element.push_back(std::to_string(pair.vertex) + "/" + std::to_string(pair.textureCoordinate));
        }
        out.push_back(element);
    }
    return out;
}

// The material groups in list order, as a vector that a test can count and index. It holds the
// list's own pointers, not copies, so it must not be used after the groups are gone.
inline std::vector<KaMDMaterialGroup*> groups(const KaMDGeometry& geometry) {
    std::vector<KaMDMaterialGroup*> out;
    for (KaMDMaterialGroup* group : KtListRange(geometry.materialGroups)) out.push_back(group);
    return out;
}

// The same view for the FLEX effects of a vertex set, with the same limit on how long the pointers
// are good.
inline std::vector<KaMDFlexVEffects*> flexes(const KaMDVertices& set) {
    std::vector<KaMDFlexVEffects*> out;
    for (KaMDFlexVEffects* flex : KtListRange(set.effects.flexEffects)) out.push_back(flex);
    return out;
}

// The (weight, vertex) entries of a FLEX record as "w@v" texts.
inline std::vector<std::string> weights(const KaMDFlexVEffects& flex) {
    std::vector<std::string> out;
    for (const KaMDFlexVEffects::Weight& w : flex.weights) {
        std::string weight = std::to_string(w.weight);
        // to_string writes six decimals, so 0.5 comes as "0.500000" and is cut to "0.5". The cut
        // stops at the decimal point and leaves it there: a weight of 1 on vertex 2 reads "1.@2",
        // and 10 keeps its zero as "10.".
        weight.erase(weight.find_last_not_of('0') + 1);
        out.push_back(weight + "@" + std::to_string(w.vertex));
    }
    return out;
}

}  // namespace convert_test
