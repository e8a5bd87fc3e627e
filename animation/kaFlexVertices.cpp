// Flexing coincident vertices: cells, the flex grid of a body subtree, the
// snapping of close pairs, and the equal-share effects.
#include "animation/kaFlexVertices.h"

#include "animation/KaBodyElementIndexPrivate.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "model/kaBodyWalks.h"
#include "model/kaFlex2Effects.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <cstdint>

float kaFlexTolerance = 0.001f;

namespace {

// Beyond this many tolerances from the origin a cell key, and the key of
// its neighbour, could no longer be held in an int.
constexpr float furthestCell = 2000000000.0f;

// The cell of one coordinate; false when it is out of reach.
bool cellOf(float coordinate, int& cell) {
    const float quotient = coordinate / kaFlexTolerance;
    if (!std::isfinite(quotient) || quotient < -furthestCell || quotient > furthestCell) return false;
    cell = static_cast<int>(quotient + 0.5f);
    return true;
}

float distance(const KtPoint& a, const KtPoint& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The body's frame times each ancestor's frame, the root's own included, in
// that order of products. The walk up ends at a missing parent and on a
// ring of parent links; the root's frame joins only when the walk reached
// it.
KtCoordSystem frameToRoot(const KaGenericBody& body) {
    KtCoordSystem global = ktMat4Identity;
    KtCoordSystem frame;
    const KaGenericBody* last = nullptr;
    kaWalkToRoot(&body, [&](const KaGenericBody& step) {
        step.getCoordSystem(&frame);
        ktMat4Multiply(global, global, frame);
        last = &step;
    });
    const KaGenericBody* root = last ? last->parent() : &body;
    if (root && root->id() == 0) {
        root->getCoordSystem(&frame);
        ktMat4Multiply(global, global, frame);
    }
    return global;
}

// One snapping pass: every vertex of a cell's neighbour at +1 in some
// components that lies within the tolerance of a vertex of the cell takes
// that vertex's position. Returns the number of pairs snapped. Adding an
// offset keeps the order of keys, so each of the seven neighbours is found
// by a cursor that only moves forward as the walk over the cells does; the
// cursors run over a list of the cells' keys rather than over the tree.
std::int64_t snapClosePairs(KaFlexGrid& grid, float tolerance) {
    struct Offset {
        int dx, dy, dz;
    };
    std::vector<Offset> offsets;
    for (int dx = 0; dx <= 1; ++dx)
        for (int dy = 0; dy <= 1; ++dy)
            for (int dz = 0; dz <= 1; ++dz)
                if (dx != 0 || dy != 0 || dz != 0) offsets.push_back({dx, dy, dz});
    struct Cell {
        KaGridKey key;
        KaFlexGrid::mapped_type* bodies;
    };
    std::vector<Cell> cells;
    cells.reserve(grid.size());
    for (auto& [key, cellBodies] : grid) cells.push_back({key, &cellBodies});
    std::vector<std::size_t> cursors(offsets.size(), 0);
    const KaGridKeyLess less;
    std::int64_t count = 0;
    for (const Cell& cell : cells) {
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            const KaGridKey wanted{cell.key.x + offsets[k].dx, cell.key.y + offsets[k].dy, cell.key.z + offsets[k].dz};
            std::size_t& at = cursors[k];
            while (at < cells.size() && less(cells[at].key, wanted)) ++at;
            if (at == cells.size() || less(wanted, cells[at].key)) continue;
            for (auto& [bodyId, vertices] : *cell.bodies) {
                for (KaGridVertex& r : vertices) {
                    for (auto& [otherId, others] : *cells[at].bodies) {
                        for (KaGridVertex& s : others) {
                            if (distance(r.position, s.position) > tolerance) continue;
                            s.position = r.position;
                            ++count;
                        }
                    }
                }
            }
        }
    }
    return count;
}

// A new grid of the same vertices, each under the cell of its current
// position. Snapped positions are positions the grid already held, so
// every cell can be computed.
KaFlexGrid regrid(const KaFlexGrid& grid) {
    KaFlexGrid fresh;
    for (const auto& [key, cellBodies] : grid) {
        for (const auto& [bodyId, vertices] : cellBodies) {
            for (const KaGridVertex& v : vertices) {
                KaGridKey cell = key;
                (void)kaGridKeyOf(v.position, cell);
                fresh[cell][bodyId].push_back(v);
            }
        }
    }
    return fresh;
}

int parentIdOf(const KaModel& model, int bodyId) {
    if (bodyId < 0 || bodyId >= model.bodies.count || !model.bodies.data[bodyId]) return -1;
    return model.bodies.data[bodyId]->parentId();
}

// Each vertex of a cell shared by n bodies: weight 1/n toward every other
// body of the cell that it may flex with, its old effects replaced.
void addShareEffects(const KaModel& model, KaFlexGrid& grid, const std::set<int>& flexible) {
    for (auto& [key, cellBodies] : grid) {
        if (cellBodies.size() < 2) continue;
        const float weight = 1.0f / static_cast<float>(cellBodies.size());
        for (auto& [bodyId, vertices] : cellBodies) {
            const int parentId = parentIdOf(model, bodyId);
            const bool bodyFlexes = flexible.count(bodyId) != 0;
            for (KaGridVertex& r : vertices) {
                bool replaced = false;
                for (const auto& [otherId, others] : cellBodies) {
                    if (otherId == bodyId || (!bodyFlexes && flexible.count(otherId) == 0)) continue;
                    if (!replaced) {
                        r.vertex->effects.deleteAll();
                        replaced = true;
                    }
                    kaAddFlexEffect(*r.vertex, otherId, parentId, weight);
                }
            }
        }
    }
}

}  // namespace

bool KaCellNodeLess::operator()(const KaCellNode* a, const KaCellNode* b) const {
    return KaGridKeyLess()(a->key, b->key);
}

bool kaGridKeyOf(const KtPoint& point, KaGridKey& key) {
    KaGridKey cell;
    if (!cellOf(point.x, cell.x) || !cellOf(point.y, cell.y) || !cellOf(point.z, cell.z)) return false;
    key = cell;
    return true;
}

void kaAddFlexEffect(KaVertex& vertex, int target, int parentId, float weight) {
    if (target == parentId) {
        vertex.addEffect(new KaVertexFlexEffect(weight));
    } else {
        vertex.addEffect(new KaVertexFlex2Effect(weight, target));
    }
}

void kaRemoveFlex2Effects(KaVertex& vertex, int bodyId) {
    kaDropVertexFlex2EffectsIf(vertex, [bodyId](int target) { return target == bodyId; });
}

bool kaAddVerticesToGrid(KaFlexGrid& grid, KtArray<KaVertex>& vertices, int bodyId, const KtCoordSystem& global) {
    for (KaVertex& vertex : vertices) {
        KtPoint position = vertex;
        ktPointMulMat4(position, global);
        KaGridKey key;
        if (!kaGridKeyOf(position, key)) return false;
        grid[key][bodyId].push_back(KaGridVertex{&vertex, bodyId, position});
    }
    return true;
}

bool kaAddBodyTreeToGrid(KaFlexGrid& grid, KaModel& model, const KaBody* top) {
    const KaBodyElementIndex elements(model);
    bool added = true;
    kaWalkSubtree(top, [&](const KaGenericBody& body) {
        if (!added) return;
        const auto arrays = elements.vertexArrays(body.id());
        if (arrays.empty()) return;
        const KtCoordSystem global = frameToRoot(body);
        for (KtDArray<KaVertex>* vertices : arrays) {
            if (!kaAddVerticesToGrid(grid, *vertices, body.id(), global)) {
                added = false;
                return;
            }
        }
    });
    return added;
}

void kaFlexVertices(KaModel& model, const KaBody* top, const KtList<int>& bodyIds, float tolerance) {
    if (!(std::isfinite(tolerance) && tolerance > 0)) {
        ktReportError("Unable to flex vertices, the tolerance must be greater than 0.");
        return;
    }
    kaFlexTolerance = tolerance;
    if (!top) return;
    std::set<int> flexible;
    for (const int& id : KtListRange(bodyIds)) flexible.insert(id);

    KaFlexGrid grid;
    if (!kaAddBodyTreeToGrid(grid, model, top)) {
        ktReportError("Unable to flex vertices, a vertex lies too far out for the tolerance.");
        return;
    }
    // Each counting pass snaps at least one position onto another, so the
    // passes end; a pass that snaps as many pairs as the one before is taken
    // as a tolerance too coarse for the mesh.
    std::int64_t previous = -1;
    for (;;) {
        const std::int64_t count = snapClosePairs(grid, tolerance);
        if (count == 0) break;
        if (count == previous) {
            ktReportError("Unable to flex vertices, tolerance is too high.");
            return;
        }
        ktReportWarning("%lld close pairs unflexed, the tolerance is too high.", static_cast<long long>(count));
        grid = regrid(grid);
        previous = count;
    }
    addShareEffects(model, grid, flexible);
}
