// Spreading flex effects along meshes (animation/kaFlexVertices.h,
// KaModel::unifyFlexEffects of model/KaModel.h): the cell graph of a body's
// polygons and triangle strips, and the averaged effects it hands to the
// vertices that have none.
#include "animation/kaFlexVertices.h"

#include "model/KaModel.h"
#include "model/kaElementKinds.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <map>
#include <set>
#include <type_traits>
#include <vector>

namespace {

// The node of the vertex's cell, made when absent; null when the vertex
// lies too far out.
KaCellNode* nodeOf(KaCellGraph& graph, const KaVertex& vertex) {
    KaGridKey key;
    if (!kaGridKeyOf(vertex, key)) return nullptr;
    // Neighbour sets and callers keep pointers to these nodes while later vertices add more cells,
    // so the graph must not move its nodes as it grows.
    KaCellNode& node = graph[key];
    node.key = key;
    return &node;
}

// The link goes both ways. When both corners fall in one cell, the cell becomes its own neighbour
// and counts in its own average.
void link(KaCellNode* a, KaCellNode* b) {
    a->neighbours.insert(b);
    b->neighbours.insert(a);
}

bool isFlexEffect(const Ka_VertexEffect* effect) {
    return effect && (effect->kind == Ka_VertexEffect::flexKind || effect->kind == Ka_VertexEffect::flex2Kind);
}

bool hasFlexEffect(const KaVertex& vertex) {
    for (const Ka_VertexEffect* effect : vertex.effects)
        if (isFlexEffect(effect)) return true;
    return false;
}

// Unlike hasFlexEffect, an effect of any kind counts here; null entries do not.
bool hasEffect(const KaVertex& vertex) {
    for (const Ka_VertexEffect* effect : vertex.effects)
        if (effect) return true;
    return false;
}

// Calls link(vertices) for each element list of the body: polygons,
// textured polygons, then both kinds of mesh with their swap flags; false as
// soon as one call is.
template <class LinkPolygon, class LinkStrip>
bool linkBodyElements(const KaBody& body, LinkPolygon linkPolygon, LinkStrip linkStrip) {
    // The callback returns true to stop the walk, so true means a failed link here and the result
    // is inverted at the end.
    const bool failed = kaAnyKind(kaVertexElementKinds, [&](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        const std::vector<Element*>& list = body.*kind.list;
        for (std::uint64_t i = 0; i < body.*kind.count; ++i) {
            Element* element = list[i];
            if (!element) continue;
            if constexpr (std::is_base_of_v<KaTriangleMesh, Element>) {
                if (!linkStrip(element->vertices, element->swapFlags)) return true;
            } else if (!linkPolygon(element->vertices)) {
                return true;
            }
        }
        return false;
    });
    return !failed;
}

}  // namespace

bool kaLinkPolygonCells(KaCellGraph& graph, KtArray<KaVertex>& vertices) {
    // Leaves before the index count - 1 is formed for an empty list.
    if (vertices.count == 0) return true;
    KaCellNode* lastCell = nodeOf(graph, vertices.data[vertices.count - 1]);
    if (!lastCell) return false;
    for (KaVertex& vertex : vertices) {
        KaCellNode* cell = nodeOf(graph, vertex);
        if (!cell) return false;
        cell->vertices.push_back(&vertex);
        link(cell, lastCell);
    }
    return true;
}

bool kaLinkStripCells(KaCellGraph& graph, KtArray<KaVertex>& vertices, const KtDArray<int>& swapFlags) {
    if (vertices.count < 3) return true;
    // slots holds the two corners carried into the next triangle, and replaced is the slot that
    // the new vertex overwrites. Without flags, vertices 0 to 4 give (0,1,2), (2,1,3), (2,3,4).
    // With a flag on vertex 3, slot 0 is overwritten instead, so the third triangle is (3,1,4).
    int slots[2] = {0, 1};
    int replaced = 0;
    for (int c = 2; c < vertices.count; ++c) {
        KaVertex* corners[3] = {&vertices.data[slots[0]], &vertices.data[slots[1]], &vertices.data[c]};
        KaCellNode* cells[3];
        for (int k = 0; k < 3; ++k)
            if (!(cells[k] = nodeOf(graph, *corners[k]))) return false;
        // A vertex is pushed once for each triangle it is a corner of, so a cell's list can hold
        // the same vertex several times.
        for (int k = 0; k < 3; ++k) cells[k]->vertices.push_back(corners[k]);
        link(cells[0], cells[1]);
        link(cells[0], cells[2]);
        link(cells[1], cells[2]);
        // A flag array shorter than the vertex list counts as unswapped for the rest.
        const bool swapped = c < swapFlags.count && swapFlags.data[c] != 0;
        const int slot = swapped ? replaced ^ 1 : replaced;
        slots[slot] = c;
        replaced = slot ^ 1;
    }
    return true;
}

void kaUnifyBodyFlexEffects(KaBody* body) {
    if (!body) return;
    const int parentId = body->parentId();
    KaCellGraph graph;
    const bool linked = linkBodyElements(
        *body, [&](KtDArray<KaVertex>& vertices) { return kaLinkPolygonCells(graph, vertices); },
        [&](KtDArray<KaVertex>& vertices, const KtDArray<int>& flags) {
            return kaLinkStripCells(graph, vertices, flags);
        });
    // The whole graph is built before any effect is added, so a failure here leaves the body's
    // vertices unchanged.
    if (!linked) {
        ktReportError("Unable to flex vertices, a vertex lies too far out for the tolerance.");
        return;
    }
    // The flags are all fixed before any vertex gains an effect, so a cell
    // served early does not count as flexed for the cells after it.
    for (auto& [key, node] : graph) node.flexed = hasFlexEffect(*node.vertices.front()) ? 1 : 0;

    for (auto& [key, node] : graph) {
        // Counts unflexed neighbours too, so weights fade with distance from the flexed area: one
        // flexed neighbour of weight 0.8 among four gives 0.2.
        const float neighbourCount = static_cast<float>(node.neighbours.size());
        for (KaVertex* vertex : node.vertices) {
            // Keeps existing effects as they are, and also passes over a vertex listed again after
            // it was served.
            if (hasEffect(*vertex)) continue;
            std::map<int, float> sums;
            for (const KaCellNode* neighbour : node.neighbours) {
                if (neighbour->flexed != 1) continue;
                // The first vertex speaks for its whole cell. In a flexed cell it already has an
                // effect, so this loop never alters the effects it reads.
                for (const Ka_VertexEffect* effect : neighbour->vertices.front()->effects) {
                    if (!effect) continue;
                    if (effect->kind == Ka_VertexEffect::flex2Kind) {
                        const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(effect);
                        sums[flex2->bodyId] += flex2->weight;
                    } else if (effect->kind == Ka_VertexEffect::flexKind) {
                        // This kind is summed under the parent body, together with any flex2
                        // weights that name the parent.
                        sums[parentId] += static_cast<const KaVertexFlexEffect*>(effect)->weight;
                    }
                }
            }
            // Without a flexed neighbour sums is empty and the vertex gains nothing, so one call
            // spreads effects by one cell only.
            for (const auto& [target, sum] : sums) kaAddFlexEffect(*vertex, target, parentId, sum / neighbourCount);
        }
    }
}

void KaModel::unifyFlexEffects(const KtList<int>& bodyIds, float tolerance) {
    // Written as a negated conjunction so that NaN is refused along with infinity, zero and
    // negative values.
    if (!(std::isfinite(tolerance) && tolerance > 0)) {
        ktReportError("Unable to flex vertices, the tolerance must be greater than 0.");
        return;
    }
    // Set after the check, so a refused call keeps the previous tolerance.
    kaFlexTolerance = tolerance;
    std::set<int> listed;
    for (const int& id : KtListRange(bodyIds)) listed.insert(id);
    for (int slot = 0; slot < bodies.count; ++slot) {
        KaBody* body = bodies.data[slot];
        if (!body || body->parentId() < 0) continue;
        // An empty id list selects every body that has a parent.
        if (!listed.empty() && listed.count(body->id()) == 0) continue;
        kaUnifyBodyFlexEffects(body);
        // Stops at the first body that leaves an error pending; bodies handled before it keep
        // their new effects.
        if (ktErrorPending()) return;
    }
}
