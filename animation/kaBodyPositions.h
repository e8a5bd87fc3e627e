// Where a body is: its motion transform and global coordinate system at a
// frame, with the bodies' uniform scales, and points and orientations moved
// between a body's own coordinates and global ones, at a frame or at rest.
//
//     KtPoint tip;
//     kaBodyPointToGlobalAtFrame(tip, frame, mapping, finger, KtPoint{0, 1.5f, 0});
//
// Every walk up the parents ends at the body with id 0, at a missing parent
// and where the parent links come back on themselves. A null body stands
// for the root.
#pragma once

#include "animation/KaBodyMapWrapper.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"

class KaFrame;
class KaGenericBody;
class KaMapping;

// out := the body's global coordinate system at the frame including the
// scales: for the body and each ancestor below the root, its uniform scale,
// then its motion at the frame (when the mapping has a body map for it),
// then its rest coordinate system.
void kaScaledBodyGlobalAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaMapping& mapping,
                               const KaGenericBody* body);
// out := the body's motion transform at the frame through its body map and
// the mapping's locked set; the identity when the mapping has no body map
// for it.
void kaBodyMotionAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaMapping& mapping, const KaGenericBody* body);
// out := the identity with kaApplyTransformsAtFrame applied.
void kaMotionMatrixAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view);
// Applies every transform's applyToMatrix, in list order, to m as it is.
void kaApplyTransformsAtFrame(KtCoordSystem& m, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view);

// The body-local point in global coordinates: at the frame with
// kaScaledBodyGlobalAtFrame, at rest with kaGlobalCoordSystemAtRest.
void kaBodyPointToGlobalAtFrame(KtPoint& out, const KaFrame& frame, const KaMapping& mapping,
                                const KaGenericBody* body, const KtPoint& point);
void kaBodyPointToGlobalAtRest(KtPoint& out, const KaGenericBody* body, const KtPoint& point);
// A global point in the body's coordinates: the same matrices inverted.
void kaGlobalPointToBodyAtFrame(KtPoint& out, const KaFrame& frame, const KaMapping& mapping,
                                const KaGenericBody* body, const KtPoint& point);
void kaGlobalPointToBodyAtRest(KtPoint& out, const KaGenericBody* body, const KtPoint& point);
// A global orientation (3x3, nine floats) expressed in the body's axes:
// rotation times the inverse of the matrix's rotation part.
void kaGlobalRotationToBodyAtFrame(float* out, const KaFrame& frame, const KaMapping& mapping,
                                   const KaGenericBody* body, const float* rotation);
void kaGlobalRotationToBodyAtRest(float* out, const KaGenericBody* body, const float* rotation);
