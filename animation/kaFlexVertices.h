// Flexing: vertices of different bodies that lie at one place (within a
// tolerance), where the surfaces of two bodies meet, get flex and flex2
// effects toward each other, so that a posed model (MoveVisitor) blends them
// between the bodies. Three operations stand on a grid of cubic cells whose
// edge is the tolerance:
//
//     KtList<int> flexible;                       // bodies allowed to flex
//     kaFlexVertices(model, model.bodies.data[0], flexible, 0.001f);
//     model.unifyFlexEffects(KtList<int>(), 0.001f);   // spread along meshes
//     model.reassignFlexedPolygons();                  // into the dominant body
//
// kaFlexVertices gives coincident vertices of a body subtree equal shares
// toward each other; KaModel::unifyFlexEffects gives the vertices without
// effects the averaged effects of the flexed cells next to them along the
// mesh; KaModel::reassignFlexedPolygons (model/KaModel.h) moves each polygon
// into the body its vertices flex toward the most. Errors and warnings go to
// ktGlobalMessages.
//
// Grids and graphs hold pointers into the vertex arrays of the model's
// elements, which must not be resized while they exist.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

#include <map>
#include <set>
#include <vector>

class KaBody;
class KaModel;

// The cell edge of every cell computation here, initially 0.001.
// kaFlexVertices and KaModel::unifyFlexEffects store their tolerance into it
// when it is valid, and it keeps that value afterwards. A plain global, read
// by every cell computation: set it, and flex, before threads that compute
// cells start, not while they run. Nothing here runs on the task pool.
extern float kaFlexTolerance;

// The cell of a point: each coordinate divided by kaFlexTolerance, plus 0.5,
// in single precision, cut toward zero. Measured in tolerances, cell k > 0
// covers [k - 0.5, k + 0.5), cell k < 0 covers (k - 1.5, k - 0.5], and cell 0
// the open interval (-1.5, 0.5), twice as wide.
struct KaGridKey {
    int x = 0;
    int y = 0;
    int z = 0;
};

// Orders keys by x, then y, then z; every walk over cells follows it.
struct KaGridKeyLess {
    bool operator()(const KaGridKey& a, const KaGridKey& b) const {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
};

// key := the cell of the point. False, with key unchanged, when a quotient
// is not a finite number from -2,000,000,000 to 2,000,000,000, so that every
// key and its neighbours stay within int.
[[nodiscard]] bool kaGridKeyOf(const KtPoint& point, KaGridKey& key);

// One vertex in the flex grid: its body and its global rest position, which
// snapping may overwrite (the vertex itself is never moved).
struct KaGridVertex {
    KaVertex* vertex = nullptr;
    int bodyId = 0;
    KtPoint position;
};

// Cell -> body id -> the cell's vertices of that body, in insertion order.
using KaFlexGrid = std::map<KaGridKey, std::map<int, std::vector<KaGridVertex>>, KaGridKeyLess>;

// One cell of the cell graph: whether its first vertex was flexed, the
// vertices listed in it (a vertex once per triangle or polygon that uses
// it) and the cells linked with it, each once; a cell may be its own
// neighbour. Neighbours are ordered by their keys, so sums over them come
// out the same on every run.
struct KaCellNode;
struct KaCellNodeLess {
    bool operator()(const KaCellNode* a, const KaCellNode* b) const;
};
struct KaCellNode {
    KaGridKey key;
    int flexed = 0;
    std::vector<KaVertex*> vertices;
    std::set<KaCellNode*, KaCellNodeLess> neighbours;
};
using KaCellGraph = std::map<KaGridKey, KaCellNode, KaGridKeyLess>;

// Gives coincident vertices of different bodies below and including top
// equal-share effects toward each other. Vertices whose cells neighbour
// each other and lie within the tolerance are first snapped together, pass
// by pass, each pass that still found pairs warning "%d close pairs
// unflexed, the tolerance is too high."; a pass that finds as many pairs as
// the one before fails with "Unable to flex vertices, tolerance is too
// high.". Then a vertex in a cell shared by n bodies loses all its effects
// and gets weight 1/n toward each other body of the cell for which the pair
// may flex (either body's id is in bodyIds): a flex effect toward its
// body's parent, else a flex2 effect. A tolerance that is not a finite
// number above 0 fails with "Unable to flex vertices, the tolerance must be
// greater than 0." and a vertex too far out for it with "Unable to flex
// vertices, a vertex lies too far out for the tolerance."; after an error
// no effect has changed. A null top does nothing.
void kaFlexVertices(KaModel& model, const KaBody* top, const KtList<int>& bodyIds, float tolerance);
// The unify step of KaModel::unifyFlexEffects for one body, with
// kaFlexTolerance: its polygons, textured polygons and meshes form a cell
// graph from their stored (body-local) positions; each vertex without
// effects gets, per body, the sum of the weights toward it of the first
// vertices of the flexed neighbour cells, divided by the number of
// neighbours. A vertex too far out for the tolerance is an error, pushed
// before any effect changes. A null body does nothing.
void kaUnifyBodyFlexEffects(KaBody* body);

// The body the vertices flex toward the most: per vertex, each flex effect
// counts toward body's parent and each flex2 effect toward its target (the
// body itself and -1 excepted), and the rest of the vertex's weight toward
// body. The largest total wins, ties to the smaller id; weight := that
// total. -1 (weight 0) for no vertices or a null body.
[[nodiscard]] int kaDominantFlexBody(const KtArray<KaVertex>& vertices, const KaBody* body, float* weight);
// Appends a new flex effect when target is parentId, else a new flex2
// effect toward target, of the weight.
void kaAddFlexEffect(KaVertex& vertex, int target, int parentId, float weight);
// Removes and deletes the vertex's flex2 effects toward the body.
void kaRemoveFlex2Effects(KaVertex& vertex, int bodyId);

// Adds the vertices of the body's polygons, textured polygons and meshes,
// then those of every body below it (each once; null children passed over)
// at their global rest positions: position × G, G being the body's frame
// times each ancestor's frame, the root's included. False, after adding
// what it had, at a vertex too far out for the tolerance.
[[nodiscard]] bool kaAddBodyTreeToGrid(KaFlexGrid& grid, KaModel& model, const KaBody* top);
// Adds the vertices, each at position × global (divided by w), under the
// body id. False at the first vertex too far out; those before it stay.
[[nodiscard]] bool kaAddVerticesToGrid(KaFlexGrid& grid, KtArray<KaVertex>& vertices, int bodyId,
                                       const KtCoordSystem& global);
// Lists every vertex of the polygon in its cell and links that cell with the
// cell of the last vertex (both ways). False at a vertex too far out.
[[nodiscard]] bool kaLinkPolygonCells(KaCellGraph& graph, KtArray<KaVertex>& vertices);
// Lists the vertices of each triangle of the strip in their cells and links
// the three cells with each other. The triangles start as (0, 1, 2); each
// further vertex replaces one slot, chosen by its swap flag (a vertex without
// flag counts as 0), so that no flags give (0, 1, 2), (2, 1, 3), (2, 3, 4),
// ... False at a vertex too far out.
[[nodiscard]] bool kaLinkStripCells(KaCellGraph& graph, KtArray<KaVertex>& vertices, const KtDArray<int>& swapFlags);
