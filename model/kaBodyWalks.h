// Walks over a body hierarchy that stay finite on any links: up the parent
// links to the root, and down the children of one tree or of two trees side
// by side. Models can hold parent rings and hand-built trees can hold child
// rings, so every walk here ends where the links come back on themselves.
#pragma once

#include "model/KaBody.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

// Calls visit(body) for the body and each ancestor, one by one, up to but
// not including the body with id 0; the walk also ends at a missing parent.
// A second pointer moves one link every other step; on a ring of links the
// two meet, which ends the walk.
template <class Visit>
void kaWalkToRoot(const KaGenericBody* body, Visit visit) {
    const KaGenericBody* walker = body;
    const KaGenericBody* trailer = body;
    bool moveTrailer = false;
    while (walker && walker->id() != 0) {
        visit(*walker);
        walker = walker->parent();
        if (moveTrailer) trailer = trailer->parent();
        moveTrailer = !moveTrailer;
        if (walker && walker == trailer) return;
    }
}

namespace kaBodyWalksDetail {

// The subtree walk, handing each body on as a Body& (Body being a base of
// KaBodyObj, or a class derived from it that every child in the subtree is).
template <class Body, class Visit>
void walkSubtree(Body* top, Visit& visit) {
    if (!top) return;
    std::set<const KaGenericBody*> seen;
    std::vector<Body*> pending{top};
    while (!pending.empty()) {
        Body* body = pending.back();
        pending.pop_back();
        if (!seen.insert(body).second) continue;
        visit(*body);
        for (int i = body->numChildren() - 1; i >= 0; --i)
            if (KaBodyObj* child = body->child(i)) pending.push_back(static_cast<Body*>(child));
    }
}

}  // namespace kaBodyWalksDetail

// Calls visit(body) for the body and each descendant, depth first, children
// in their order, each body once; null children are skipped. An explicit
// stack keeps a deep chain off the call stack.
template <class Visit>
void kaWalkSubtree(const KaGenericBody* top, Visit visit) {
    kaBodyWalksDetail::walkSubtree(top, visit);
}

// The same walk over the bodies of a model's table, which are linked only to
// bodies of the same table: visit gets each body as a KaBody&, or as a
// const KaBody& when top is const, and may change its elements and fields.
// The children lists must stay as they are while the walk runs.
template <class Visit>
void kaWalkBodySubtree(KaBody* top, Visit visit) {
    kaBodyWalksDetail::walkSubtree(top, visit);
}
template <class Visit>
void kaWalkBodySubtree(const KaBody* top, Visit visit) {
    kaBodyWalksDetail::walkSubtree(top, visit);
}

// Calls visit(a, b) for two bodies and then, when recurse is set, for their
// children paired by index, depth first; a pair whose children counts differ
// gets only the children both have. visit returns false to leave out that
// pair's children. Each pair is visited once, so child rings end the walk.
template <class Visit>
void kaWalkPairedTrees(const KaGenericBody* a, const KaGenericBody* b, bool recurse, Visit visit) {
    if (!a || !b) return;
    using Pair = std::pair<const KaGenericBody*, const KaGenericBody*>;
    std::set<Pair> seen;
    std::vector<Pair> pending{{a, b}};
    while (!pending.empty()) {
        const Pair pair = pending.back();
        pending.pop_back();
        if (!seen.insert(pair).second) continue;
        if (!visit(*pair.first, *pair.second) || !recurse) continue;
        const int common = std::min(pair.first->numChildren(), pair.second->numChildren());
        for (int i = common - 1; i >= 0; --i) {
            const KaGenericBody* childA = pair.first->child(i);
            const KaGenericBody* childB = pair.second->child(i);
            if (childA && childB) pending.emplace_back(childA, childB);
        }
    }
}
