// Dropping flex2 effects (a vertex pulled toward another body) from vertex
// arrays: those toward bodies that are not kept when a subtree leaves its
// model, and those toward a body that is removed.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <set>
#include <vector>

// Takes every flex2 effect for whose target body id drops(id) holds out of
// its vertex and deletes it; true when any was removed. Each vertex's effects
// are walked on a copy of its list, so removals do not disturb the walk.
template <class Vertex, class Drops>
bool kaDropFlex2EffectsIf(KtArray<Vertex>& vertices, Drops drops) {
    bool removed = false;
    for (Vertex& vertex : vertices) {
        const std::vector<Ka_VertexEffect*> effects(vertex.effects.begin(), vertex.effects.end());
        for (Ka_VertexEffect* effect : effects) {
            if (!effect || effect->kind != Ka_VertexEffect::flex2Kind) continue;
            if (!drops(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId)) continue;
            vertex.removeEffect(effect);
            delete effect;
            removed = true;
        }
    }
    return removed;
}

// Drops every flex2 effect whose target body id keep does not hold.
bool kaDropForeignFlex2Effects(KtDArray<KaVertex>& vertices, const std::set<int>& keep);
