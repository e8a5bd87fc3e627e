// Composing body frames along the parent links.
#include "model/kaBodyFrames.h"

#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/kaBodyWalks.h"

// Both functions multiply ancestor frames on the right as kaWalkToRoot climbs, so for body 3 under
// body 2 under the root the result is frame 3 times frame 2.
void kaGlobalCoordSystemAtRest(KtCoordSystem& out, const KaGenericBody* body) {
    out = ktMat4Identity;
    if (!body || body->id() == 0) return;
    body->getCoordSystem(&out);
    bool first = true;
    kaWalkToRoot(body, [&](const KaGenericBody& step) {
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

// m is multiplied in place and never reset, so the caller chooses its start value; a null body or
// the root leaves it unchanged.
void kaAccumulateBodyFrame(KtCoordSystem& m, const KaBody* body) {
    kaWalkToRoot(body, [&m](const KaGenericBody& step) {
        KtCoordSystem frame;
        step.getCoordSystem(&frame);
        ktMat4MultiplyAffine(m, frame);
    });
}
