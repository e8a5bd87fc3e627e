// Dropping flex2 effects (a vertex pulled toward another body) from a vertex
// or from vertex arrays: those toward bodies that are not kept when a subtree
// leaves its model, those toward a body that is removed, and those toward the
// body that a polygon moves into.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <algorithm>
#include <set>
#include <vector>

namespace kaFlex2EffectsDetail {

// Whether the effect is a flex2 effect toward a body that drops picks.
template <class Drops>
bool dropped(const Ka_VertexEffect* effect, Drops& drops) {
    return effect && effect->kind == Ka_VertexEffect::flex2Kind &&
           drops(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId);
}

// Removes and deletes the vertex's effects that drops picks, leaving the
// others in the order that KaVertex::removeEffect, called for each of them
// from the first to the last, leaves: each removal moves the last effect into
// the hole. The moves are played on positions, so the vertex costs its
// number of effects rather than their square.
template <class Drops>
void dropFrom(KaVertexEffects& effects, Drops& drops) {
    const int n = effects.count;
    std::vector<int> at(static_cast<std::size_t>(n));  // position -> index in the list as it was
    std::vector<int> place(static_cast<std::size_t>(n));  // index in the list as it was -> position
    for (int i = 0; i < n; ++i) at[i] = place[i] = i;
    const std::vector<Ka_VertexEffect*> original(effects.begin(), effects.end());
    int live = n;
    for (int i = 0; i < n; ++i) {
        if (!dropped(original[i], drops)) continue;
        const int hole = place[i];
        const int moved = at[live - 1];
        at[hole] = moved;
        place[moved] = hole;
        --live;
        delete original[i];
    }
    for (int p = 0; p < live; ++p) effects.data[p] = original[at[p]];
    effects.setSize(live);
}

// dropFrom for a vertex that holds an effect to drop; true when it held one.
template <class Vertex, class Drops>
bool dropFromVertex(Vertex& vertex, Drops& drops) {
    const KaVertexEffects& effects = vertex.effects;
    const bool anyDropped = std::any_of(effects.begin(), effects.end(),
                                        [&drops](const Ka_VertexEffect* effect) { return dropped(effect, drops); });
    if (anyDropped) dropFrom(vertex.effects, drops);
    return anyDropped;
}

}  // namespace kaFlex2EffectsDetail

// Takes every flex2 effect for whose target body id drops(id) holds out of
// the vertex and deletes it; true when any was removed. The effects that
// stay end in the order that removing the others one by one with
// KaVertex::removeEffect, from the first to the last, gives. A vertex without
// such an effect is only read.
template <class Drops>
bool kaDropVertexFlex2EffectsIf(KaVertex& vertex, Drops drops) {
    return kaFlex2EffectsDetail::dropFromVertex(vertex, drops);
}

// The same for every vertex of the array; true when any was removed.
template <class Vertex, class Drops>
bool kaDropFlex2EffectsIf(KtArray<Vertex>& vertices, Drops drops) {
    bool removed = false;
    for (Vertex& vertex : vertices)
        if (kaFlex2EffectsDetail::dropFromVertex(vertex, drops)) removed = true;
    return removed;
}

// Drops every flex2 effect whose target body id keep does not hold.
bool kaDropForeignFlex2Effects(KtDArray<KaVertex>& vertices, const std::set<int>& keep);
