// Body positions at a frame or at rest, with the bodies' scales.
#include "animation/kaBodyPositions.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "math/ktInverse.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "model/kaBodyFrames.h"
#include "model/kaBodyWalks.h"

// Body placements are built as matrices by walking from a body up through its ancestors, and
// points or orientations are then carried across them. Points multiply from the left, so the
// factor appended first acts first and a child's own terms precede its parent's. The point and
// rotation helpers each build their matrix anew on every call, and the motion helpers reach the
// frame through a body map's transforms.
void kaScaledBodyGlobalAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaMapping& mapping,
                               const KaGenericBody* body) {
    out = ktMat4Identity;
    kaWalkToRoot(body, [&](const KaGenericBody& step) {
        // The scale goes in ahead of this body's placement, so it stretches the body's contents
        // but not its own offset, which only ancestors scale. With no rotation or motion, child
        // scale 2, child offset x = 10 and parent scale 3 at the origin, local x = 1 becomes (1 ·
        // 2 + 10) · 3 = 36.
        const float scale = step.scale();
        ktMat4PostScale(out, scale, scale, scale);
        kaMultiplyBodyPlacementAtFrame(out, step, mapping, frame);
    });
    // Keeps the homogeneous term at 1, because ktPointMulMat4 divides by w.
    out.m[15] = 1;
}

void kaBodyMotionAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaMapping& mapping, const KaGenericBody* body) {
    const KaUnlockedBodyMap* map = body ? mapping.findBodyMap(body->id()) : nullptr;
    if (!map) {
        out = ktMat4Identity;
        return;
    }
    kaMotionMatrixAtFrame(out, frame, KaReadOnlyBodyMapWrapper(map, mapping.lockedVariables));
}

void kaMotionMatrixAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view) {
    out = ktMat4Identity;
    kaApplyTransformsAtFrame(out, frame, view);
}

void kaApplyTransformsAtFrame(KtCoordSystem& m, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view) {
    // Without a body map m stays as passed in, so kaMotionMatrixAtFrame yields the identity.
    if (!view.bodyMap) return;
    // List order matters, since matrix products do not commute; null entries are skipped.
    for (int i = 0; i < view.bodyMap->count; ++i)
        if (const KaUnlockedTransform* t = view.bodyMap->data[i]) t->applyToMatrix(frame, m);
}

void kaBodyPointToGlobalAtFrame(KtPoint& out, const KaFrame& frame, const KaMapping& mapping,
                                const KaGenericBody* body, const KtPoint& point) {
    KtCoordSystem global;
    kaScaledBodyGlobalAtFrame(global, frame, mapping, body);
    // The point is copied first because the multiplication works in place.
    out = point;
    ktPointMulMat4(out, global);
}

void kaBodyPointToGlobalAtRest(KtPoint& out, const KaGenericBody* body, const KtPoint& point) {
    KtCoordSystem global;
    kaGlobalCoordSystemAtRest(global, body);
    out = point;
    ktPointMulMat4(out, global);
}

void kaGlobalPointToBodyAtFrame(KtPoint& out, const KaFrame& frame, const KaMapping& mapping,
                                const KaGenericBody* body, const KtPoint& point) {
    KtCoordSystem global;
    kaScaledBodyGlobalAtFrame(global, frame, mapping, body);
    ktMat4InverseOrthogonalInPlace(global);
    out = point;
    ktPointMulMat4(out, global);
}

void kaGlobalPointToBodyAtRest(KtPoint& out, const KaGenericBody* body, const KtPoint& point) {
    KtCoordSystem global;
    kaGlobalCoordSystemAtRest(global, body);
    ktMat4InverseOrthogonalInPlace(global);
    out = point;
    ktPointMulMat4(out, global);
}

namespace {

// Inverts a copy of the axes, leaving global untouched; a rotation equal to an unscaled body's own
// axes gives the identity.
void rotationIntoAxes(float* out, const KtCoordSystem& global, const float* rotation) {
    float axes[9];
    ktMat4GetRotation(global, axes);
    ktMat3InverseOrthogonalInPlace(axes);
    ktMat3Multiply(out, rotation, axes);
}

}  // namespace

void kaGlobalRotationToBodyAtFrame(float* out, const KaFrame& frame, const KaMapping& mapping,
                                   const KaGenericBody* body, const float* rotation) {
    KtCoordSystem global;
    kaScaledBodyGlobalAtFrame(global, frame, mapping, body);
    rotationIntoAxes(out, global, rotation);
}

void kaGlobalRotationToBodyAtRest(float* out, const KaGenericBody* body, const float* rotation) {
    KtCoordSystem global;
    kaGlobalCoordSystemAtRest(global, body);
    rotationIntoAxes(out, global, rotation);
}
