// The global coordinate systems of all bodies of a model, at rest and in the
// pose of a mapping and a frame, kept in frame arrays indexed by body id; and
// the two steps they are made of: a body's pose matrix from its body map,
// and a point taken into the axes of a rigid frame.
//
//     KtDArray<KtCoordSystem> rest;
//     rest.resizeFill(model.bodies.count, ktMat4Identity);
//     kaGlobalCoordSystemsAtRest(rest, model, 0);   // every body the root reaches
//
// A body's global frame is its own coordinate system times its parent's
// global frame (points are row vectors). Nothing here reports a message.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

class KaFrame;
class KaMapping;
class KaModel;

// frames[id] := the global rest frame of the body with this id, then the
// same for each descendant, parents before children: the identity for a
// body with a negative parent id (the root), else its coordinate system
// times frames[its parent id]. Each body is visited once, null children are
// passed over, and an entry outside the array is neither written nor read
// (a parent outside it counts as the identity). An id that names no body
// changes nothing.
void kaGlobalCoordSystemsAtRest(KtDArray<KtCoordSystem>& frames, const KaModel& model, int bodyId);
// The same in the pose: frames[id] := P × the body's coordinate system, P
// being the body's pose matrix (kaApplyBodyMapToMatrix on the identity),
// then times frames[its parent id] for a body with a parent. The root's own
// coordinate system is included.
void kaGlobalCoordSystemsInPose(KtDArray<KtCoordSystem>& frames, const KaModel& model, const KaMapping* mapping,
                                const KaFrame& frame, int bodyId);
// Applies the transforms of the body's map, in list order, to the matrix
// (each pre-multiplies it), through the mapping's locked set. Without a
// mapping or a body map for the id the matrix stays as it is.
void kaApplyBodyMapToMatrix(KtCoordSystem& matrix, const KaMapping* mapping, const KaFrame& frame, int bodyId);
// point := the point expressed in the frame's axes: (p - origin) dotted with
// each of the first three rows. This undoes p × frame for a rigid frame; a
// scale in the frame is not undone.
void kaPointIntoFrame(KtPoint& point, const KtCoordSystem& frame);
