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
    // A body's elements mostly stand together in a vector, so the run of
    // the last body found serves again without a look-up.
    int lastId = -1;
    Run* lastRun = nullptr;
    const auto runOf = [&](int bodyId) -> Run& {
        if (bodyId != lastId || !lastRun) {
            lastRun = &runs_[bodyId];
            lastId = bodyId;
        }
        return *lastRun;
    };
    // A counting pass sizes each body's run, a second one fills the runs in
    // the order of the model's vectors.
    forEachElement(model, [&](int bodyId, KtDArray<KaVertex>&) {
        if (inTable(bodyId)) ++runOf(bodyId).count;
    });
    std::size_t first = 0;
    for (auto& [bodyId, run] : runs_) {
        run.first = first;
        first += run.count;
        run.count = 0;
    }
    arrays.resize(first);
    forEachElement(model, [&](int bodyId, KtDArray<KaVertex>& vertices) {
        if (!inTable(bodyId)) return;
        Run& run = runOf(bodyId);
        arrays[run.first + run.count++] = &vertices;
    });
}

std::span<KtDArray<KaVertex>* const> KaBodyElementIndex::vertexArrays(int bodyId) const {
    const auto found = runs_.find(bodyId);
    if (found == runs_.end()) return {};
    return {arrays.data() + found->second.first, found->second.count};
}
