// Localisation and moving of KaModel (model/KaModel.h): every body's vertices
// between global and body-local coordinates, at rest or in a pose.
#include "model/KaModel.h"

#include "animation/KaBodyElementIndexPrivate.h"
#include "animation/KaVertexVisitors.h"
#include "animation/kaGlobalFrames.h"
#include "math/ktInverse.h"
#include "math/ktMat4.h"
#include "model/kaBodyWalks.h"

#include <unordered_map>
#include <vector>

namespace {

// position := position × matrix, without division by w.
class ModelLocalizeVisitor : public KaVertexVisitor {
public:
    const KtCoordSystem* matrix;

    explicit ModelLocalizeVisitor(const KtCoordSystem* inverseGlobal) : matrix(inverseGlobal) {}
    void visit(KaVertex& vertex) override { vertex.transform(*matrix); }
};

// The slots, in increasing order, of the bodies of each parent id there is.
// Slot 0 is left out, so the root is never reached as a child.
using ChildSlots = std::unordered_map<int, std::vector<int>>;
ChildSlots childSlotsByParentId(const KaModel& model) {
    ChildSlots children;
    for (int slot = 1; slot < model.bodies.count; ++slot) {
        const KaBody* body = model.bodies.data[slot];
        if (!body) continue;
        const int parentId = body->parentId();
        if (parentId >= 0 && parentId < model.bodies.count) children[parentId].push_back(slot);
    }
    return children;
}

// Calls place(slot, parentGlobal) for each body below parentId, found by
// parent id, parents before their children; place returns the global frame
// that the body's own children build on. Every body below a parent is
// reached once, since it has one parent id; bodies whose parent ids run in
// a ring are not reached from outside it. Started inside such a ring, the
// walk stops where the ring comes back to the parent it started from, so no
// body is placed below itself. The walk keeps its own stack, so a deep
// hierarchy cannot exhaust the call stack.
template <class Place>
void placeChildren(const KaModel& model, int parentId, const KtCoordSystem& parentGlobal, Place place) {
    if (parentId < 0 || parentId >= model.bodies.count) return;
    const ChildSlots children = childSlotsByParentId(model);
    struct Pending {
        int slot;
        KtCoordSystem parentGlobal;
    };
    std::vector<Pending> pending;
    const auto pushChildren = [&](int parent, const KtCoordSystem& global) {
        const auto found = children.find(parent);
        if (found == children.end()) return;
        const std::vector<int>& slots = found->second;
        for (auto it = slots.rbegin(); it != slots.rend(); ++it)
            if (*it != parentId) pending.push_back({*it, global});
    };
    pushChildren(parentId, parentGlobal);
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        pushChildren(next.slot, place(next.slot, next.parentGlobal));
    }
}

// Entry i is true when the root's children links reach body i.
std::vector<bool> bodiesReachedFromRoot(const KaModel& model) {
    std::vector<bool> reached(static_cast<std::size_t>(model.bodies.count), false);
    if (model.bodies.count == 0) return reached;
    kaWalkSubtree(model.bodies.data[0], [&reached](const KaGenericBody& body) {
        if (body.id() >= 0 && static_cast<std::size_t>(body.id()) < reached.size()) reached[body.id()] = true;
    });
    return reached;
}

void visitArrays(const KaBodyElementIndex& elements, int bodyId, KaVertexVisitor& visitor) {
    for (KtDArray<KaVertex>* vertices : elements.vertexArrays(bodyId))
        for (KaVertex& vertex : *vertices) visitor.visit(vertex);
}

}  // namespace

void KaModel::localizeVertices() { localizeChildren(0, ktMat4Identity); }

void KaModel::localizeChildren(int parentId, const KtCoordSystem& parentGlobal) {
    const KaBodyElementIndex elements(*this);
    placeChildren(*this, parentId, parentGlobal, [&](int slot, const KtCoordSystem& global) {
        const KaBody* body = bodies.data[slot];
        KtCoordSystem bodyGlobal;
        body->getCoordSystem(&bodyGlobal);
        ktMat4Multiply(bodyGlobal, bodyGlobal, global);
        KtCoordSystem inverse;
        ktMat4InverseOrthogonal(inverse, bodyGlobal);
        ModelLocalizeVisitor localize(&inverse);
        visitArrays(elements, slot, localize);
        return bodyGlobal;
    });
}

void KaModel::moveToPose(const KaMapping* mapping, const KaFrame& frame) {
    // The frames, a slot per body id, are read only through a mapping.
    KtDArray<KtCoordSystem> rest;
    KtDArray<KtCoordSystem> posed;
    if (mapping) {
        rest.resizeFill(bodies.count, ktMat4Identity);
        posed.resizeFill(bodies.count, ktMat4Identity);
        kaGlobalCoordSystemsAtRest(rest, *this, 0);
        kaGlobalCoordSystemsInPose(posed, *this, mapping, frame, 0);
    }
    moveChildren(0, ktMat4Identity, mapping, frame, rest, posed);
}

void KaModel::moveChildren(int parentId, const KtCoordSystem& parentGlobal, const KaMapping* mapping,
                           const KaFrame& frame, const KtDArray<KtCoordSystem>& rest,
                           const KtDArray<KtCoordSystem>& posed) {
    const KaBodyElementIndex elements(*this);
    const std::vector<bool> reached = mapping ? bodiesReachedFromRoot(*this) : std::vector<bool>();
    placeChildren(*this, parentId, parentGlobal, [&](int slot, const KtCoordSystem& global) {
        const KaBody* body = bodies.data[slot];
        KtCoordSystem transform;
        body->getCoordSystem(&transform);
        ktMat4Multiply(transform, transform, global);
        KtCoordSystem pose = ktMat4Identity;
        if (mapping) {
            kaApplyBodyMapToMatrix(pose, mapping, frame, body->id());
            ktMat4Multiply(transform, pose, transform);
        }
        MoveVisitor move(slot, &transform, &pose, &rest, &posed, mapping != nullptr, &reached);
        visitArrays(elements, slot, move);
        return transform;
    });
}
