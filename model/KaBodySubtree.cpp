// What a body and its descendants use, gathered or pruned in one walk: the
// ids and materials a subtree takes along when it moves to another model,
// and the flex2 effects that would point outside it there.
#include "model/KaBody.h"

#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "model/kaFlex2Effects.h"

#include <algorithm>

namespace {

// Elements tend to come in the order of their materials, so each id is
// offered at the end of the set first, which costs nothing when it belongs
// there.
template <class T>
void insertMaterialIds(std::set<int>& ids, const std::vector<T*>& list, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count && i < list.size(); ++i)
        if (list[i]) ids.insert(ids.end(), list[i]->materialId);
}

template <class T>
bool dropInList(const std::vector<T*>& list, std::uint64_t count, const std::set<int>& keep) {
    bool removed = false;
    for (std::uint64_t i = 0; i < count && i < list.size(); ++i)
        if (list[i] && kaDropForeignFlex2Effects(list[i]->vertices, keep)) removed = true;
    return removed;
}

}  // namespace

void KaBody::collectSubtreeIds(std::set<int>& bodyIds, int& highestId, std::set<int>& materialIds) const {
    kaWalkBodySubtree(this, [&](const KaBody& body) {
        bodyIds.insert(body.bodyId);
        highestId = std::max(highestId, body.bodyId);
        kaForEachKind(kaListedKindsInModelOrder,
                      [&](const auto& kind) { insertMaterialIds(materialIds, body.*kind.list, body.*kind.count); });
    });
}

bool KaBody::dropForeignFlex2Effects(const std::set<int>& keep) {
    bool removed = false;
    kaWalkBodySubtree(this, [&](KaBody& body) {
        kaForEachKind(kaVertexElementKinds, [&](const auto& kind) {
            if (dropInList(body.*kind.list, body.*kind.count, keep)) removed = true;
        });
    });
    return removed;
}
