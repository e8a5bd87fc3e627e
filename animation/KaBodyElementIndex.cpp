// The per-body element index of animation/KaBodyElementIndexPrivate.h.
#include "animation/KaBodyElementIndexPrivate.h"

#include "model/KaModel.h"
#include "model/kaElementKinds.h"

namespace {

// Calls add(bodyId, vertices) for each non-null element of the four kinds,
// in the order of the model's vectors.
template <class Add>
void forEachElement(const KaModel& model, Add add) {
    kaForEachKind(kaVertexElementKinds, [&](const auto& kind) {
        for (auto* element : model.*kind.elements)
            if (element) add(element->bodyId, element->vertices);
    });
}

}  // namespace

KaBodyElementIndex::KaBodyElementIndex(const KaModel& model) {
    const int bodyCount = model.bodies.count;
    const auto inTable = [bodyCount](int bodyId) { return bodyId >= 0 && bodyId < bodyCount; };
    // A counting pass sizes each body's run, a second one fills the runs in
    // the order of the model's vectors.
    starts.assign(static_cast<std::size_t>(bodyCount) + 1, 0);
    forEachElement(model, [&](int bodyId, KtDArray<KaVertex>&) {
        if (inTable(bodyId)) ++starts[static_cast<std::size_t>(bodyId) + 1];
    });
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    arrays.resize(starts.back());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    forEachElement(model, [&](int bodyId, KtDArray<KaVertex>& vertices) {
        if (inTable(bodyId)) arrays[next[static_cast<std::size_t>(bodyId)]++] = &vertices;
    });
}

std::span<KtDArray<KaVertex>* const> KaBodyElementIndex::vertexArrays(int bodyId) const {
    if (bodyId < 0 || static_cast<std::size_t>(bodyId) + 1 >= starts.size()) return {};
    const std::size_t first = starts[static_cast<std::size_t>(bodyId)];
    const std::size_t last = starts[static_cast<std::size_t>(bodyId) + 1];
    return {arrays.data() + first, last - first};
}
