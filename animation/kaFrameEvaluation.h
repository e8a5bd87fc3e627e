// Frame evaluation: the bridge between the numbers of a frame and the
// motion of a body. A body map's transforms turn frame values into a
// coordinate system, a rotation, a translation or rotation angles; the store
// operations go the other way and put desired angles and translations back
// into a frame through the variables that are not locked; and two frames can
// be blended body map by body map (KaFrame::interpolate is built on it).
//
//     KaReadOnlyBodyMapWrapper view(mapping.findBodyMap(id), mapping.lockedVariables);
//     KtCoordSystem motion;
//     kaCoordSystemAtFrame(motion, frame, view);
//     const float angles[3] = {0.1f, 0, 0};
//     kaSetRotationAngles(frame, view, angles);   // only unlocked variables change
//
// A view without a body map reads as an empty transform list. Variable ids
// that name no value of a frame read as 0 and store nothing. Nothing here
// reports a message.
#pragma once

#include "animation/KaBodyMapWrapper.h"
#include "animation/KaTransformWrapper.h"
#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

class KaFrame;
class KaGenericBody;
class KaMapping;
class KaUnlockedTransformList;

// --- Reading a body map at a frame (transforms in list order) ----------------

// out := the identity with every transform's applyToMatrix applied in list
// order; each pre-multiplies, so the first transform ends up nearest the
// parent.
void kaCoordSystemAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view);
// The upper-left 3x3 (nine floats) and row 3 (three floats) of
// kaCoordSystemAtFrame.
void kaRotationAndTranslationAtFrame(float* rotation, float* translation, const KaFrame& frame,
                                     const KaReadOnlyBodyMapWrapper& view);
// The product of the driven rotations alone (3x3, nine floats), each
// pre-multiplied in list order; translations are skipped.
void kaRotationMatrixAtFrame(float* rotation, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view);
// translation[axis] := the value of each driven translation, 0 for an axis
// without one; a later transform of an axis overwrites an earlier one.
void kaTranslationAtFrame(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, float* translation);
// The same for the driven rotations: out.x, .y, .z are the angles about X,
// Y and Z.
void kaRotationAnglesAtFrame(KtPoint& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view);
// The rotation order of the list as three distinct axis codes (1 X, 2 Y,
// 3 Z): the axes of its rotations in list order, each axis once, then the
// axes it has no rotation about, in X, Y, Z order. For the usual list of one
// rotation per axis this is the order of its rotation transforms.
void kaCompletedRotationOrder(const KaUnlockedTransformList& list, int* order);
// The motion of the body map at frame a relative to frame b: with (Ra, ta)
// and (Rb, tb) the rotation and translation of each, mode 1 gives
// R = Rbᵀ · Ra, t = ta - tb; mode 2 R = Ra · Rbᵀ, t = (ta - tb) · Rbᵀ; any
// other mode R = Ra · Rbᵀ, t = ta - tb. Exactly equal rotations give the
// identity.
void kaRelativeMotion(float* rotation, float* translation, const KaReadOnlyBodyMapWrapper& view, const KaFrame& a,
                      const KaFrame& b, int mode);

// --- Storing into a frame through unlocked variables ---------------------------

// KaTransformWrapper::applyValue of angles[axis] through every driven
// rotation, in list order.
void kaSetRotationAngles(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* angles);
// The same with the angles taken from the first three elements of the
// array; a missing element counts as 0.
void kaSetRotationAnglesFromArray(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const KtArray<float>& angles);
// KaTransformWrapper::applyValue of translation[axis] through every driven
// translation.
void kaSetTranslation(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* translation);

// --- Global coordinate systems of a body --------------------------------------

// The body's rest coordinate system times each ancestor's, up to but not
// including the body with id 0; the identity for the root and for a null
// body. The walk ends at a missing parent, and where the parent links come
// back on themselves.
void kaBodyGlobalAtRest(KtCoordSystem& out, const KaGenericBody* body);
// The same with each body's motion at the frame (kaCoordSystemAtFrame of its
// body map in the mapping, when it has one) put in front of its rest
// coordinate system.
void kaBodyGlobalAtFrame(KtCoordSystem& out, const KaGenericBody* body, const KaMapping& mapping,
                         const KaFrame& frame);
// One step of that walk: out := out × the body's motion at the frame (when
// the mapping has a body map for it) × its rest coordinate system, as
// affine products. kaScaledBodyGlobalAtFrame takes the same step.
void kaMultiplyBodyPlacementAtFrame(KtCoordSystem& out, const KaGenericBody& body, const KaMapping& mapping,
                                    const KaFrame& frame);

// --- Blending ------------------------------------------------------------------

// Writes into out what the body map gives when frames a and b are blended at
// t (0 gives a, 1 gives b): translations linearly, three driven rotations
// along the shortest arc between the two rotations (fewer linearly by
// angle), scales and typed attributes linearly. out should already hold the
// element-wise blend of a and b (KaFrame::interpolate prepares it), since
// combinations change their variables from out's current values.
void kaBlendFrameTransforms(KaFrame& out, const KaFrame& a, const KaFrame& b, const KaReadOnlyBodyMapWrapper& view,
                            float t);

// --- Channel selection ---------------------------------------------------------

// Whether channels (0-based channel indices: tx 0, ty 1, tz 2, rx 3, ry 4,
// rz 5) holds the wrapped transform's channel, counted as a translation
// when asTranslation is set and as a rotation otherwise; an axis outside 0
// to 2 counts as X. The transform's own type is not consulted.
[[nodiscard]] bool kaIsSlotSelected(const KtArray<int>& channels, const KaTransformWrapper& wrapper,
                                    bool asTranslation);
