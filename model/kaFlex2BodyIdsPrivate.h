// Gathering the bodies that vertices flex toward (their flex2 targets) into a
// list of ids without repeats, for KaVertex and KaBody. The list is walked
// once into a set of the ids it holds, so that each effect then costs one
// look-up in the set instead of a walk of the list.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtList.h"

#include <unordered_set>

// The ids the list holds.
[[nodiscard]] inline std::unordered_set<int> kaHeldIds(const KtList<int>& ids) {
    std::unordered_set<int> held;
    held.reserve(static_cast<std::size_t>(ids.count));
    for (int id : KtListRange(ids)) held.insert(id);
    return held;
}

// Appends to ids, in effect order, each flex2 target of the vertex that held
// does not hold yet, and enters it into held. held must hold what ids does.
inline void kaAppendNewFlex2BodyIds(const KaVertex& vertex, std::unordered_set<int>& held, KtList<int>& ids) {
    for (const Ka_VertexEffect* effect : vertex.effects) {
        if (!effect || effect->kind != Ka_VertexEffect::flex2Kind) continue;
        const int bodyId = static_cast<const KaVertexFlex2Effect*>(effect)->bodyId;
        if (held.insert(bodyId).second) ids.append(bodyId);
    }
}
