// Composing body frames along the parent links.
#include "model/kaBodyFrames.h"

#include "math/ktMat4.h"
#include "model/KaBody.h"

namespace {

// Visits the body and then its ancestors, one by one, until a body with id 0
// or a missing link. A second pointer moves one link every other step; on a
// ring of links the two meet, which ends the walk.
template <class Visit>
void walkToRoot(const KaGenericBody* body, Visit visit) {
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

}  // namespace

void kaGlobalCoordSystemAtRest(KtCoordSystem& out, const KaGenericBody* body) {
    out = ktMat4Identity;
    if (!body || body->id() == 0) return;
    body->getCoordSystem(&out);
    bool first = true;
    walkToRoot(body, [&](const KaGenericBody& step) {
        if (first) {
            first = false;  // the body's own frame is already in out
            return;
        }
        KtCoordSystem frame;
        step.getCoordSystem(&frame);
        ktMat4MultiplyAffine(out, frame);
        out.m[15] = 1;
    });
}

void kaAccumulateBodyFrame(KtCoordSystem& m, const KaBody* body) {
    walkToRoot(body, [&m](const KaGenericBody& step) {
        KtCoordSystem frame;
        step.getCoordSystem(&frame);
        ktMat4MultiplyAffine(m, frame);
    });
}
