// Helpers of the flexing tests: a fixture that keeps kaFlexTolerance and the
// program-wide message list as it found them, the model builder of the
// model tests, a vertex's effects as short texts ("flex 0.5",
// "flex2 7 0.3333", "morph", ...), and id lists.
#pragma once

#include "animation/kaFlexVertices.h"
#include "model/KaModel.h"
#include "model/KaVertex.h"
#include "support/MessageTestSupport.h"
#include "tests/model/ModelBuilderSupport.h"
#include "toolkit/containers/KtList.h"

#include <cstdio>
#include <string>
#include <vector>

namespace flex_test {

using figmerge_test::messages;
using model_builder::putBody;
using model_builder::putMesh;
using model_builder::putPolygon;
using model_builder::putRoot;
using model_builder::putTexturedPolygon;
using model_builder::putUnlinkedBody;
using model_builder::translation;
using model_builder::vertex;
using model_builder::vertexArray;

class FlexTest : public figmerge_test::GlobalMessagesTest {
protected:
    void SetUp() override {
        GlobalMessagesTest::SetUp();
        savedTolerance = kaFlexTolerance;
        kaFlexTolerance = 0.001f;
    }
    void TearDown() override {
        kaFlexTolerance = savedTolerance;
        GlobalMessagesTest::TearDown();
    }

private:
    float savedTolerance = 0;
};

// The effects of the vertex in list order, weights with four digits.
inline std::vector<std::string> effectsOf(const KaVertex& vertex) {
    std::vector<std::string> texts;
    char text[64];
    for (const Ka_VertexEffect* effect : vertex.effects) {
        if (effect->kind == Ka_VertexEffect::flexKind) {
            std::snprintf(text, sizeof text, "flex %.4g", static_cast<const KaVertexFlexEffect*>(effect)->weight);
        } else if (effect->kind == Ka_VertexEffect::flex2Kind) {
            const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(effect);
            std::snprintf(text, sizeof text, "flex2 %d %.4g", flex2->bodyId, flex2->weight);
        } else {
            std::snprintf(text, sizeof text, "%s", effect->kind == Ka_VertexEffect::morphKind ? "morph" : "other");
        }
        texts.emplace_back(text);
    }
    return texts;
}

using Effects = std::vector<std::string>;

// The body ids as the id list of the flexing operations.
inline KtList<int> idList(const std::vector<int>& ids) {
    KtList<int> list;
    for (int id : ids) list.append(id);
    return list;
}

}  // namespace flex_test
