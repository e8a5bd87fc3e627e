// Walks over a body hierarchy that stay finite on any links: up the parent
// links to the root, and down the children of one tree or of two trees side
// by side, whole, pruned, or one child after the other with a value handed
// down and a stop after a subtree. Models can hold parent rings and
// hand-built trees can hold child rings, so every walk here ends where the
// links come back on themselves.
#pragma once

#include "model/KaBody.h"

#include <algorithm>
#include <optional>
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

// Calls visit(body) for each body below top, depth first, children in their
// order, each body once (top counts as visited); null children are skipped.
// visit returns false to leave out that body's children. The bodies are
// handed on as the child links hold them.
template <class Visit>
void kaWalkPrunedBelow(const KaBodyObj* top, Visit visit) {
    if (!top) return;
    std::set<const KaGenericBody*> seen{top};
    std::vector<KaBodyObj*> pending;
    const auto pushChildren = [&pending](const KaBodyObj& parent) {
        for (int i = parent.numChildren() - 1; i >= 0; --i)
            if (KaBodyObj* child = parent.child(i)) pending.push_back(child);
    };
    pushChildren(*top);
    while (!pending.empty()) {
        KaBodyObj* body = pending.back();
        pending.pop_back();
        if (!seen.insert(body).second) continue;
        if (visit(*body)) pushChildren(*body);
    }
}

// Calls visit(body, handed) for the body and each descendant, depth first,
// children in their order, each body once; null children are skipped. top
// is handed forTop, every other body what visit returned for its parent.
// visit returns the value for the body's children, or nothing to end the
// walk at once. When the subtree of a body below top is done, stopAfter()
// is asked, and true ends the walk there. Each child is reached only after
// the subtree of the child before it is done. A child reached a second time
// is not visited again: reachedAgain(child) is told instead, and true ends
// the walk. Body is a base of KaBodyObj, or a class derived from it that
// every child in the subtree is.
template <class Body, class Value, class Visit, class StopAfter, class ReachedAgain>
void kaWalkSubtreeInTurn(Body* top, Value forTop, Visit visit, StopAfter stopAfter, ReachedAgain reachedAgain) {
    if (!top) return;
    struct Frame {
        Body* body;
        Value handed;  // what the body's children get
        int nextChild;
    };
    std::set<const KaGenericBody*> seen{top};
    std::optional<Value> first = visit(*top, std::as_const(forTop));
    if (!first) return;
    std::vector<Frame> frames;
    frames.push_back(Frame{top, std::move(*first), 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.nextChild >= frame.body->numChildren()) {
            frames.pop_back();
            if (!frames.empty() && stopAfter()) return;
            continue;
        }
        auto* child = static_cast<Body*>(frame.body->child(frame.nextChild++));
        if (!child) continue;
        if (!seen.insert(child).second) {
            if (reachedAgain(*child)) return;
            continue;
        }
        // Pushing a frame may move the stack, so frame is not used after.
        std::optional<Value> handed = visit(*child, std::as_const(frame.handed));
        if (!handed) return;
        frames.push_back(Frame{child, std::move(*handed), 0});
    }
}

// The same walk where a body reached again is only passed over.
template <class Body, class Value, class Visit, class StopAfter>
void kaWalkSubtreeInTurn(Body* top, Value forTop, Visit visit, StopAfter stopAfter) {
    kaWalkSubtreeInTurn(top, std::move(forTop), visit, stopAfter, [](const Body&) { return false; });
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
