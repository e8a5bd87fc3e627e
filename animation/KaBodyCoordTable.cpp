// The global coordinate systems of a body tree, at rest or at a frame.
#include "animation/KaBodyCoordTable.h"

#include "animation/KaBodyMapWrapper.h"
#include "animation/KaFrame.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "math/ktMat4.h"
#include "model/kaBodyWalks.h"

namespace {

// The range test also covers an empty array, which is how addRestSubtree asks for no motion on any
// body.
const KaUnlockedBodyMap* bodyMapOf(const KtArray<KaUnlockedBodyMap*>& bodyMaps, int bodyId) {
    return bodyId >= 0 && bodyId < bodyMaps.count ? bodyMaps.data[bodyId] : nullptr;
}

}  // namespace

KaBodyCoordTable::KaBodyCoordTable(int bodyCount) { indexById.resizeFill(bodyCount > 0 ? bodyCount : 0, -1); }

const KtCoordSystem* KaBodyCoordTable::globalOf(int bodyId) const {
    if (bodyId < 0 || bodyId >= indexById.count) return nullptr;
    const int position = indexById.data[bodyId];
    return position >= 0 && position < coordSystems.count ? &coordSystems.data[position] : nullptr;
}

void KaBodyCoordTable::addRestSubtree(const KaGenericBody* body) {
    // With no body maps the walk never applies a motion, so the default frame passed along is not
    // read.
    const KtArray<KaUnlockedBodyMap*> none;
    addSubtreeAtFrame(body, none, KaFrame());
}

void KaBodyCoordTable::addSubtreeAtFrame(const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps,
                                         const KaFrame& frame) {
    // Starting at the current count makes every store an append, so entries of subtrees added
    // earlier stay valid.
    fillFrom(coordSystems.count, body, bodyMaps, frame);
}

void KaBodyCoordTable::refillAtFrame(const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps,
                                     const KaFrame& frame) {
    // Must come before the walk: a body outside the new subtree would otherwise still answer with
    // an old position, and the top body could pick up a stale parent entry.
    for (int& position : indexById) position = -1;
    const int filled = fillFrom(0, body, bodyMaps, frame);
    // Cuts leftovers of a longer earlier fill: with 5 old entries and 3 bodies walked, positions 0
    // to 2 are overwritten and the size drops to 3.
    if (filled < coordSystems.count) coordSystems.setSize(filled);
}

int KaBodyCoordTable::fillFrom(int position, const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps,
                               const KaFrame& frame) {
    kaWalkSubtree(body, [&](const KaGenericBody& step) {
        KtCoordSystem global;
        // Relies on parents being walked first: the parent's entry already includes its own motion
        // at this frame, so motions pass down the tree.
        kaBodyGlobalFromTable(global, &step, *this);
        if (const KaUnlockedBodyMap* map = bodyMapOf(bodyMaps, step.id())) {
            KtCoordSystem motion;
            kaCoordSystemAtFrame(motion, frame, KaReadOnlyBodyMapWrapper(map, nullptr));
            ktMat4Multiply(global, motion, global);
        }
        if (position < coordSystems.count) {
            coordSystems.data[position] = global;
        } else {
            coordSystems.append(global);
        }
        const int id = step.id();
        // Children find their parent only through this index, so those of a body whose id is out
        // of range get their rest coordinate system alone.
        if (id >= 0 && id < indexById.count) indexById.data[id] = position;
        ++position;
    });
    return position;
}

void kaBodyGlobalFromTable(KtCoordSystem& out, const KaGenericBody* body, const KaBodyCoordTable& table) {
    out = ktMat4Identity;
    if (!body) return;
    body->getCoordSystem(&out);
    const KaGenericBody* parent = body->parent();
    if (const KtCoordSystem* parentGlobal = parent ? table.globalOf(parent->id()) : nullptr)
        ktMat4Multiply(out, out, *parentGlobal);
}
