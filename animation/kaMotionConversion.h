// Motion conversion: moving motion from one setting to another. The solver
// sets one body's variables in a frame so that its body map reaches a desired
// rotation and translation (the inverse of frame evaluation); on it stand the
// re-targeting of a whole motion to another model whose bodies are matched by
// name, the smoothing of body paths between key frames, the conversion
// between two mappings of one model, and resampling for another frame rate.
//
//     KaMotion converted;
//     kaConvertMotionBetweenModels(converted, source, sourceMapping, motion, target, targetMapping,
//                                  1.0f, true, false, KaSolveOptions{}, 0.1f, false);
//     if (ktErrorPending()) ...
//
// Messages go to ktGlobalMessages; each conversion goes on only while its
// newest message is not an error, so callers leave no error on top before.
// The output motion may be the source motion itself: the new frames are then
// inserted once the source has been read.
#pragma once

#include "animation/KaBodyCoordTable.h"
#include "animation/KaBodyMapWrapper.h"
#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtWrapperPtr.h"

class KaBody;
class KaFrame;
class KaGenericBody;
class KaMapping;
class KaModel;
class KaMotion;

// How the solver and the conversions treat a pose that cannot be reached.
struct KaSolveOptions {
    // After storing, compare the achieved pose with the desired one and
    // report deviations beyond the tolerances.
    bool checkAccuracy = false;
    // In kaSetBodyPositions a body that cannot be posed accurately stays an
    // error and stops the walk; otherwise its message becomes a warning.
    bool inaccuracyIsError = true;
    // Radians.
    float rotationTolerance = 0.1f;
};

// The model being posed by kaConvertMotionBetweenModels, indexed by body id:
// each body's counterpart in the other model (the body of the same name, or
// null), its body map in the model's mapping with the mapping's locked set
// (two nulls where it has none), and the model's rest globals. Everything
// is borrowed from the models and the mapping, which must outlive it.
struct KaConversionSide {
    KtDArray<KaBody*> counterparts;
    KtDArray<KtWrapperPtr<KaWritableBodyMapWrapper>> bodyMaps;
    KaBodyCoordTable restGlobals;
};

// Sets the view's unlocked variables in frame so that its body map gives the
// rotation (3x3, nine floats) and the translation (three floats): Euler
// angles for the list's rotation order, nearest the reference frame's angles
// (zero without one), only on the axes it drives; then each translation
// along the axes left by the rotations before it. Without checkAccuracy the
// result is true. With it, a rotation or translation beyond its tolerance
// (or one that cannot be measured, as with NaN values) is reported as errors
// and gives false.
bool kaSolveTransformVariables(const float* rotation, const float* translation, KaFrame& frame,
                               const KaReadOnlyBodyMapWrapper& view, const KaFrame* reference, KaSolveOptions options,
                               float translationTolerance);
// The same with the rotation and translation of a coordinate system.
bool kaSolveTransformVariables(const KtCoordSystem& desired, KaFrame& frame, const KaReadOnlyBodyMapWrapper& view,
                               const KaFrame* reference, KaSolveOptions options, float translationTolerance);

// Poses the target body and its descendants in frame where their
// counterparts are in sourceGlobals (translations times scale), relative to
// the source's and the target's rest orientations when restRelative is set.
// parentGlobal is the achieved global of the body's parent (the identity for
// the root). A body that cannot be posed accurately gets "Couldn't accurately
// set the position of body " and its name, as an error that ends the walk or,
// without inaccuracyIsError, as a warning; after a child whose walk leaves an
// error on top the remaining bodies are left alone.
void kaSetBodyPositions(KaFrame& frame, const KaBodyCoordTable& sourceGlobals, const KaBodyCoordTable& sourceRestGlobals,
                        const KaConversionSide& target, const KaGenericBody* body, float scale,
                        const KtCoordSystem& parentGlobal, bool restRelative, KaSolveOptions options,
                        float positionTolerance);

// Adds to out one frame per source frame, each posing every target body with
// a counterpart of the same name in the source model where that counterpart
// is. First checks every source body map (a body id outside the source
// model, a body missing in the target or not mapped there, and with
// restRelative a body origin that differs by more than positionTolerance);
// with onlyMovingBodies only bodies whose values change count, and motionless
// leaf bodies are not posed. missingBodiesAreWarnings turns a missing body
// into a warning. A frame that cannot be posed ends the conversion with
// "Could not convert frame " and its id; the frames before it stay.
void kaConvertMotionBetweenModels(KaMotion& out, const KaModel& sourceModel, const KaMapping& sourceMapping,
                                  const KaMotion& sourceMotion, const KaModel& targetModel,
                                  const KaMapping& targetMapping, float scale, bool restRelative,
                                  bool onlyMovingBodies, KaSolveOptions options, float positionTolerance,
                                  bool missingBodiesAreWarnings);

// Whether some variable of the body's body map has another value in some
// frame than in the first frame (a NaN differs from everything); false
// without a body map, without variables or without frames.
[[nodiscard]] bool kaBodyHasMotion(int bodyId, const KaMapping& mapping, const KaMotion& motion);

// The conversion side of model, whose counterparts are found in other by
// name. Body maps of bodies outside the model's body table are left out.
[[nodiscard]] KaConversionSide kaBuildBodyMapWrappers(const KaModel& model, const KaModel& other,
                                                      const KaMapping& mapping);

// Re-poses, in place, every frame between the first and the last key frame
// that is not a key: the body map's coordinate systems at the keys (ids in
// ascending order) are interpolated along a Catmull-Rom spline and solved
// back into the frame, nearest the angles of the frame before it. Keys
// without a frame are left out.
void kaSmoothBodyPaths(KaMotion& motion, const KtArray<int>& keys, const KaReadOnlyBodyMapWrapper& view);

// Adds to out one frame per source frame, for two mappings of one model:
// each target variable of a simple transform takes the value of the source
// variable at the same position of the same body's body map (the mean when
// several meet in one target variable); the others are 0. The body maps must
// correspond: a missing one gives "Could not find mapping for body id %d.",
// a differing one "The body maps for body %d do not match.", followed by
// "Body mappings are incompatible." and "Unable to convert motion.".
void kaConvertMotionByVariables(KaMotion& out, const KaMotion& source, const KaMapping& sourceMapping,
                                const KaMapping& targetMapping);

// Adds to out the source's frames renumbered for another frame rate: output
// frame k is a copy of source frame round(k * sourceRate / targetRate), as
// far as the source reaches; source frames that are missing are skipped.
// Rates that are not positive finite numbers give "Unable to resample the
// motion: the frame rates must be positive numbers." and add nothing. Where
// the source reaches beyond output frame kaMaxFrameId, the frames up to it
// are added and "Unable to resample the motion: frame id %d would be above
// %d." ends the resampling.
void kaResampleMotion(KaMotion& out, const KaMotion& source, float targetRate, float sourceRate);
