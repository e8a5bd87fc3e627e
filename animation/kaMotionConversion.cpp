// Motion conversion: the solver that stores a desired pose into a frame, the
// re-targeting of a motion between models, smoothing between key frames, the
// conversion between two mappings of one model, and resampling.
#include "animation/kaMotionConversion.h"

#include "animation/KaBodyNameIndexPrivate.h"
#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaMotionSinkPrivate.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "animation/kaFrameValuesPrivate.h"
#include "math/KtCatmullRomSpline.h"
#include "math/KtPoint.h"
#include "math/ktEuler.h"
#include "math/ktInverse.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktRotationVector.h"
#include "model/KaBody.h"
#include "model/KaModel.h"
#include "model/kaBodyWalks.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The axis codes 0, 1 and 2 index three-element arrays in the solver, so a transform with another
// code has to be turned away here before its axis is used as an index.
bool isKnownAxis(int axis) { return axis >= 0 && axis <= 2; }

// The body's name for a message; "" for a body without one.
KtStr nameOf(const KaGenericBody& body) {
    const KtStr* name = body.name();
    return name && !name->isNull() ? *name : KtStr("");
}

// The body's name for a lookup by name; null for a body without one.
const char* lookupNameOf(const KaGenericBody& body) {
    // The returned pointer leads into the body's own name, so it is good only while the body and
    // that name stay as they are.
    const KtStr* name = body.name();
    return name && !name->isNull() ? name->c_str() : nullptr;
}

// The result is null both for an id outside the list and for a slot that holds no body, so callers
// need one test for the two cases.
const KaBody* bodyAt(const KaModel& model, int id) {
    return id >= 0 && id < model.bodies.count ? model.bodies.data[id] : nullptr;
}

const KaBody* rootOf(const KaModel& model) { return bodyAt(model, 0); }

void writePoint3(KtOSStream& os, const float* p) {
    os << static_cast<double>(p[0]) << "," << static_cast<double>(p[1]) << "," << static_cast<double>(p[2]);
}

// A conversion inserts its new frames into out (gathered aside while out is
// the motion it reads).
using FrameSink = KaMotionSink<&KaMotion::insertFrame>;

// Copies a source frame's tags, master timecode and subframe onto a new frame.
void copyFrameExtras(KaFrame& to, const KaFrame& from) {
    // The frame's id and its variable values are left alone: they belong to the conversion, which
    // sets them before this is called.
    KaTagValueList::assign(to.tags, from.tags, true);
    to.masterTimecode = from.masterTimecode;
    to.noMasterTimecode = from.noMasterTimecode;
    to.subframe = from.subframe;
}

}  // namespace

// --- Solving one body ------------------------------------------------------------------

bool kaSolveTransformVariables(const float* rotation, const float* translation, KaFrame& frame,
                               const KaReadOnlyBodyMapWrapper& view, const KaFrame* reference, KaSolveOptions options,
                               float translationTolerance) {
    // The list may be null. Then no axis counts as driven, every angle handed on is 0, the
    // translation loop does not run and the wanted translation stays 0.
    const KaUnlockedBodyMap* list = view.bodyMap;

    // 1-2. Euler angles in the list's order, nearest the reference angles.
    int order[3] = {1, 2, 3};
    // The order holds axis codes counted from 1, with x, y, z as the default, which is why each
    // later use as an array index subtracts 1. The same order has to be used for every conversion
    // between matrix and angles below, or the angles would describe another rotation.
    if (list) kaCompletedRotationOrder(*list, order);
    float desired[3] = {0, 0, 0};
    ktMat3ToEuler(desired, order, rotation);
    KtPoint referencePoint;
    // Without a reference the point keeps its default value, and the angles are chosen relative to
    // that.
    if (reference) kaRotationAnglesAtFrame(referencePoint, *reference, view);
    const float referenceAngles[3] = {referencePoint.x, referencePoint.y, referencePoint.z};
    // One rotation has many sets of angles, and the filter picks among them in place. With a
    // reference angle of 3.1, a solved angle of -3.1 is better given as 3.18, one full turn
    // further on, so that a curve through successive frames does not jump.
    ktEulerFilter(desired, referenceAngles, desired, order);

    // 3. An axis the list cannot turn about should get no angle: when it has
    // more than a quarter turn, the second solution of the same rotation
    // brings it back.
    const bool driven[3] = {list && list->hasDrivenRotationX(), list && list->hasDrivenRotationY(),
                            list && list->hasDrivenRotationZ()};
    // The flag is settled over all three axes before any angle is changed, because the second
    // solution replaces the three angles together, driven ones included.
    bool undrivenTurned = false;
    for (int axis = 0; axis < 3; ++axis)
        if (!driven[axis] && std::fabs(desired[axis]) > kHalfPi) undrivenTurned = true;
    // For three different axes, the angles (a, b, c) in turning order and (a + pi, pi - b, c + pi)
    // give the same rotation. With order x, y, z and only y driven, (3.1416, 0.5, 3.1416) becomes
    // (6.2832, 2.6416, 6.2832): x and z are now full turns, so storing y = 2.6416 alone gives the
    // whole rotation. The sums are not wrapped back into one turn.
    if (undrivenTurned) {
        desired[order[0] - 1] = desired[order[0] - 1] + kPi;
        desired[order[1] - 1] = kPi - desired[order[1] - 1];
        desired[order[2] - 1] = desired[order[2] - 1] + kPi;
    }

    // 4. Only the driven axes are stored.
    float angles[3];
    // Setting the undriven axes to 0 also matters further down: these angles, not the desired
    // ones, turn the translation axes and appear as the modified angles in the message.
    for (int axis = 0; axis < 3; ++axis) angles[axis] = driven[axis] ? desired[axis] : 0.0f;
    kaSetRotationAngles(frame, view, angles);

    // 5-6. Each translation in the axes the rotations before it leave.
    float wanted[3] = {0, 0, 0};
    float axes[9];
    // The matrix starts as the identity and gathers the driven rotations in list order. A
    // translation that stands before every rotation therefore takes its component of the desired
    // translation unchanged, while a later one takes it in the axes turned so far.
    ktMat3Copy(axes, ktMat3Identity);
    int translations = 0;
    for (int i = 0; list && i < list->count && translations < 3; ++i) {
        const KaUnlockedTransform* t = list->data[i];
        if (!t) continue;
        if (t->isTranslation()) {
            // A translation counts towards the limit of three even when its axis is unknown and it
            // is then skipped.
            ++translations;
            if (!isKnownAxis(t->axis)) continue;
            float turned[3];
            ktMat3MulVec3(turned, axes, translation);
            // Only the component along the transform's own axis is kept. An axis for which the
            // list has no translation keeps 0, and if two translations share an axis, the later
            // one decides.
            wanted[t->axis] = turned[t->axis];
        } else if (t->isRotation() && t->isDriven() && isKnownAxis(t->axis)) {
            kaRotateMat3AboutAxis(axes, t->axis, angles[t->axis]);
        }
    }
    kaSetTranslation(frame, view, wanted);

    // Without the check the answer is true however far off the pose is. The frame has been written
    // by now in either case, so a false result below does not mean that the frame is unchanged.
    if (!options.checkAccuracy) return true;

    // 7. How far the achieved pose is from the desired one. An error that is
    // not a number cannot show the pose is reached, so it counts as off.
    KtPoint achievedPoint;
    // The angles are read back from the frame through the same view, so the error measures what
    // the frame now gives and not what was asked of it.
    kaRotationAnglesAtFrame(achievedPoint, frame, view);
    const float achievedAngles[3] = {achievedPoint.x, achievedPoint.y, achievedPoint.z};
    float achievedRotation[9], achievedTransposed[9], deviation[9];
    ktEulerToMat3(achievedRotation, achievedAngles, order);
    ktMat3Transpose(achievedTransposed, achievedRotation);
    // The transpose of a rotation matrix is its inverse, so this product is the identity when the
    // two rotations agree. Otherwise it is the turn still missing, and the length of its rotation
    // vector is the angle of that turn in radians.
    ktMat3Multiply(deviation, rotation, achievedTransposed);
    KtPoint deviationVector;
    ktMat3ToRotationVector(deviation, deviationVector);
    const float rotationError = ktVec3Length(deviationVector);
    bool rotationOff = false;
    if (!(rotationError <= options.rotationTolerance)) {
        KtOSStream anglesText;
        anglesText << "Desired angles = ";
        writePoint3(anglesText, desired);
        anglesText << "\n" << "Modified angles = ";
        writePoint3(anglesText, angles);
        anglesText << "\n";
        ktReportErrorStr(KtStr(anglesText.text()));
        KtOSStream offText;
        offText << "Rotation would be off by " << static_cast<double>(rotationError) << " radians.\n";
        ktReportErrorStr(KtStr(offText.text()));
        // The failure is only remembered here, so that a translation error in the same pose is
        // reported too before the function returns.
        rotationOff = true;
    }

    float achievedTranslation[3];
    kaTranslationAtFrame(frame, view, achievedTranslation);
    // The comparison is with the wanted values, which are already in the turned axes, and not with
    // the translation argument, whose components stand in the unturned ones.
    const float dx = achievedTranslation[0] - wanted[0];
    const float dy = achievedTranslation[1] - wanted[1];
    const float dz = achievedTranslation[2] - wanted[2];
    const float translationError = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(translationError <= translationTolerance)) {
        KtOSStream offText;
        offText << "Translation would be off by " << static_cast<double>(translationError) << " inches.";
        ktReportErrorStr(KtStr(offText.text()));
        KtOSStream valuesText;
        valuesText << "Desired translation: ";
        writePoint3(valuesText, wanted);
        valuesText << "\n" << "Actual translation: ";
        writePoint3(valuesText, achievedTranslation);
        ktReportErrorStr(KtStr(valuesText.text()));
        return false;
    }
    return !rotationOff;
}

// Splits the matrix into its 3x3 rotation and its translation and leaves the rest to the solver
// above, with the same results and messages.
bool kaSolveTransformVariables(const KtCoordSystem& desired, KaFrame& frame, const KaReadOnlyBodyMapWrapper& view,
                               const KaFrame* reference, KaSolveOptions options, float translationTolerance) {
    float rotation[9], translation[3];
    ktMat4GetRotation(desired, rotation);
    ktMat4GetTranslation(desired, translation);
    return kaSolveTransformVariables(rotation, translation, frame, view, reference, options, translationTolerance);
}

// --- Posing a body tree -------------------------------------------------------------------

namespace {

// What stays the same for every body of one walk. It refers to the caller's frame, tables and
// target without copying them, so it must not outlive the call that builds it. The frame is the
// one thing that changes, as each posed body stores its values in it.
struct PoseContext {
    KaFrame& frame;
    const KaBodyCoordTable& sourceGlobals;
    const KaBodyCoordTable& sourceRestGlobals;
    const KaConversionSide& target;
    float scale;
    bool restRelative;
    KaSolveOptions options;
    float positionTolerance;
};

// Poses one body under its parent's achieved global and gives its own
// achieved global; false when the walk has to end at once.
bool poseBody(const PoseContext& context, const KaGenericBody& body, const KtCoordSystem& parentGlobal,
              KtCoordSystem& achieved) {
    // The body's id indexes both target tables. An id outside them gives no counterpart and an
    // empty view, which the branch below treats as a body that cannot be posed.
    const int id = body.id();
    const KaConversionSide& target = context.target;
    const KaBody* counterpart = id >= 0 && id < target.counterparts.count ? target.counterparts.data[id] : nullptr;
    const KaReadOnlyBodyMapWrapper view =
        id >= 0 && id < target.bodyMaps.count ? target.bodyMaps.data[id]->readOnly() : KaReadOnlyBodyMapWrapper();

    KtCoordSystem rest, placed;
    body.getCoordSystem(&rest);
    // Matrices apply from left to right here: the body's own rest frame first, then the parent's
    // global. The result is where the body stands before any motion of its own, and the parent's
    // global is the achieved one, not the one the source asked for.
    ktMat4Multiply(placed, rest, parentGlobal);

    // A body without a counterpart (or whose counterpart the source tree
    // does not reach) keeps the frame's values.
    const KtCoordSystem* sourceGlobal = counterpart ? context.sourceGlobals.globalOf(counterpart->id()) : nullptr;
    if (!sourceGlobal || !view.bodyMap) {
        // A body without a body map adds no motion and simply rides on its parent. One that has a
        // map but no source global still moves by the values already in the frame, so its children
        // must be placed under that motion.
        achieved = placed;
        if (!sourceGlobal && view.bodyMap) {
            KtCoordSystem motion;
            kaCoordSystemAtFrame(motion, context.frame, view);
            ktMat4Multiply(achieved, motion, placed);
        }
        return true;
    }

    KtCoordSystem wanted = *sourceGlobal;
    // Elements 12 to 14 are the translation row. Only the position is scaled, so the rotation part
    // stays a pure rotation.
    for (int i = 12; i < 15; ++i) wanted.m[i] *= context.scale;
    // The identity stands for no correction: the target then takes the source's global orientation
    // as it is. It also remains when either body has no rest global.
    KtCoordSystem restTurn = ktMat4Identity;
    if (context.restRelative) {
        const KtCoordSystem* sourceRest = context.sourceRestGlobals.globalOf(counterpart->id());
        const KtCoordSystem* targetRest = target.restGlobals.globalOf(id);
        if (sourceRest && targetRest) {
            KtCoordSystem targetRestInverse;
            ktMat4RigidInverse(targetRestInverse, *targetRest);
            // This turn takes up the difference between the two rest orientations. When the source
            // stands in its rest pose S and the target's rest is T, the turn is S times the
            // inverse of T, and its inverse times S gives T: the target then stands in its own
            // rest orientation. The translation is cleared because only the orientation is to be
            // corrected.
            ktMat4Multiply(restTurn, *sourceRest, targetRestInverse);
            const float zero[3] = {0, 0, 0};
            ktMat4SetTranslation(restTurn, zero);
        }
    }
    KtCoordSystem restTurnInverse, posed, placedInverse, local;
    ktMat4RigidInverse(restTurnInverse, restTurn);
    ktMat4Multiply(posed, restTurnInverse, wanted);
    ktMat4InverseAffine(placedInverse, placed);
    // The local motion is the one that, multiplied by the placed frame, gives the posed global.
    // That is the same product that forms the achieved global below, so the two orders must stay
    // in step.
    ktMat4Multiply(local, posed, placedInverse);

    if (!kaSolveTransformVariables(local, context.frame, view, nullptr, context.options, context.positionTolerance)) {
        // This is reported after the solver's own messages and so becomes the newest one. When
        // inaccuracy is tolerated, that newest message is turned into a warning, since an error
        // left on top would end the walk.
        ktReportErrorStr(KtStr("Couldn't accurately set the position of body ") + nameOf(body));
        if (context.options.inaccuracyIsError) return false;
        ktGlobalMessages.head()->setWarning();
    }
    KtCoordSystem motion;
    // The achieved global comes from the stored values, not from the wanted pose. Children are
    // solved against it, so they can make up for what this body could not reach instead of
    // inheriting the error.
    kaCoordSystemAtFrame(motion, context.frame, view);
    ktMat4Multiply(achieved, motion, placed);
    return true;
}

}  // namespace

void kaSetBodyPositions(KaFrame& frame, const KaBodyCoordTable& sourceGlobals, const KaBodyCoordTable& sourceRestGlobals,
                        const KaConversionSide& target, const KaGenericBody* body, float scale,
                        const KtCoordSystem& parentGlobal, bool restRelative, KaSolveOptions options,
                        float positionTolerance) {
    if (!body) return;
    // The values are given by position and must follow the order in which PoseContext declares its
    // fields.
    const PoseContext context{frame, sourceGlobals, sourceRestGlobals, target,
                              scale, restRelative,  options,           positionTolerance};

    // Each body is posed once, so a ring of child links ends the walk. A
    // child whose subtree leaves an error on top ends it too, as do the
    // remaining children of every body above.
    kaWalkSubtreeInTurn(
        body, parentGlobal,
        [&context](const KaGenericBody& next, const KtCoordSystem& parentAchieved) -> std::optional<KtCoordSystem> {
            // The value returned is handed to the children as their parent's global, and returning
            // none ends the walk.
            KtCoordSystem achieved;
            if (!poseBody(context, next, parentAchieved, achieved)) return std::nullopt;
            return achieved;
        },
        [] { return ktErrorPending(); });
}

// --- Converting between models --------------------------------------------------------------

bool kaBodyHasMotion(int bodyId, const KaMapping& mapping, const KaMotion& motion) {
    // Compares every variable of the body's map, in every frame, with its value in the first frame
    // present. The comparison is exact: 5, 5, 5.001 counts as motion. No map, no variables or no
    // frames means no motion.
    const KaUnlockedBodyMap* map = mapping.findBodyMap(bodyId);
    if (!map) return false;
    KtDArray<int> ids;
    map->variableIds(ids);
    if (ids.count == 0) return false;
    const KaFrame* first = nullptr;
    for (int i = 0; i < motion.frames.count && !first; ++i) first = motion.frames.data[i];
    if (!first) return false;
    for (int k = 0; k < ids.count; ++k) {
        const float firstValue = kaFrameValue(*first, ids.data[k]);
        for (int i = 0; i < motion.frames.count; ++i) {
            const KaFrame* frame = motion.frames.data[i];
            // Written as a negated equality so that a value that is not a number counts as motion,
            // even in the first frame, which is compared with itself as well.
            if (frame && !(kaFrameValue(*frame, ids.data[k]) == firstValue)) return true;
        }
    }
    return false;
}

// Gathers what posing needs to know about a model, in three tables indexed by body id: the body of
// the same name in the other model, the body map wrapped with the locked variables, and the global
// rest frame. Each has one slot per body of the model, so ids outside that range are left out.
KaConversionSide kaBuildBodyMapWrappers(const KaModel& model, const KaModel& other, const KaMapping& mapping) {
    KaConversionSide side;
    const int bodyCount = model.bodies.count;
    side.restGlobals = KaBodyCoordTable(bodyCount);
    side.counterparts.resizeFill(bodyCount, nullptr);
    const KaBodyNameIndex others(other);
    for (int i = 0; i < bodyCount; ++i) {
        const KaBody* body = model.bodies.data[i];
        // The slot is chosen by the body's own id, not by its position in the list. If two bodies
        // share an id, the later one stays.
        if (body && body->bodyId >= 0 && body->bodyId < bodyCount)
            side.counterparts.data[body->bodyId] = others.find(lookupNameOf(*body));
    }
    side.bodyMaps.resizeFill(bodyCount, KtWrapperPtr<KaWritableBodyMapWrapper>());
    // A body map of a body the model does not have cannot pose anything.
    for (KaUnlockedBodyMap* const map : KtListRange(mapping.bodyMaps))
        if (map && map->bodyId >= 0 && map->bodyId < bodyCount)
            side.bodyMaps.data[map->bodyId] = KaWritableBodyMapWrapper(map, mapping.lockedVariables);
    // Rest globals are filled by a walk from the root, so a body that the root does not reach has
    // none.
    side.restGlobals.addRestSubtree(rootOf(model));
    return side;
}

// Checks first that the two models and mappings fit together, and writes frames only when they do.
// The checking loop stops at its first error, while a warning lets it go on. Then each source
// frame gives one new frame with the same id, posed body by body from the target's root.
void kaConvertMotionBetweenModels(KaMotion& out, const KaModel& sourceModel, const KaMapping& sourceMapping,
                                  const KaMotion& sourceMotion, const KaModel& targetModel,
                                  const KaMapping& targetMapping, float scale, bool restRelative,
                                  bool onlyMovingBodies, KaSolveOptions options, float positionTolerance,
                                  bool missingBodiesAreWarnings) {
    // 1. Every source body map must have its body in both models.
    const KaBodyNameIndex targets(targetModel);
    for (KaUnlockedBodyMap* const map : KtListRange(sourceMapping.bodyMaps)) {
        if (!map) continue;
        if (map->bodyId < 0 || map->bodyId >= sourceModel.bodies.count) {
            ktReportError("The source dof specifies a body id (%d) that doesn't exist in the source model.",
                          map->bodyId);
            break;
        }
        const KaBody* source = sourceModel.bodies.data[map->bodyId];
        if (!source) continue;
        const KtStr name = nameOf(*source);
        const KaBody* counterpart = targets.find(lookupNameOf(*source));
        if (!counterpart) {
            // When only moving bodies matter, a missing counterpart is no problem as long as the
            // source body keeps still through the whole motion.
            if (onlyMovingBodies && !kaBodyHasMotion(source->bodyId, sourceMapping, sourceMotion)) continue;
            const KtStr text = KtStr("Body ") + name +
                               (onlyMovingBodies ? " has motion in the source " : " exists in the source ") +
                               "but does not exist in the target.";
            if (missingBodiesAreWarnings) {
                ktReportWarningStr(text);
                continue;
            }
            ktReportErrorStr(text);
            break;
        }
        // Unlike a body missing from the target, one that is there but has no body map is an error
        // even when missing bodies are only warnings.
        if (!targetMapping.findBodyMap(counterpart->bodyId)) {
            if (onlyMovingBodies && !kaBodyHasMotion(source->bodyId, sourceMapping, sourceMotion)) continue;
            ktReportErrorStr(KtStr("Body ") + name +
                             (onlyMovingBodies ? " has motion in the source " : " is mapped in the source ") +
                             "but is not mapped in the target.");
            break;
        }
        // The rest-relative turn corrects orientations only, so the rest origins have to agree by
        // themselves once the source is scaled. With a scale of 2.5, a source origin at x = 10
        // fits a target origin at x = 25.
        if (restRelative) {
            KtCoordSystem sourceRest, targetRest;
            kaBodyGlobalAtRest(sourceRest, source);
            kaBodyGlobalAtRest(targetRest, counterpart);
            KtPoint sourcePosition = ktMat4Translation(sourceRest);
            sourcePosition = KtPoint{sourcePosition.x * scale, sourcePosition.y * scale, sourcePosition.z * scale};
            const KtPoint targetPosition = ktMat4Translation(targetRest);
            const KtPoint offset{sourcePosition.x - targetPosition.x, sourcePosition.y - targetPosition.y,
                                 sourcePosition.z - targetPosition.z};
            // A distance that is not a number does not show the origins agree.
            if (!(ktVec3Length(offset) <= positionTolerance)) {
                KtOSStream positions;
                positions << "The source body has a global position of " << sourcePosition
                          << ", but the target body has a global position of " << targetPosition << "\n";
                ktReportErrorStr(KtStr(positions.text()));
                ktReportErrorStr(KtStr("The origin of body ") + name +
                                 " is not in the same position in the source and target models.");
                break;
            }
        }
    }

    // 2.
    if (ktErrorPending()) return;

    // 3. The rest globals of the source and the side being posed.
    const KaBody* sourceRoot = rootOf(sourceModel);
    const KaBody* targetRoot = rootOf(targetModel);
    KaBodyCoordTable sourceRestGlobals(sourceModel.bodies.count);
    sourceRestGlobals.addRestSubtree(sourceRoot);
    // The target is the model being posed and the source is the other one, so the counterparts in
    // this table are source bodies and their ids index the source's tables.
    KaConversionSide target = kaBuildBodyMapWrappers(targetModel, sourceModel, targetMapping);

    // 4. Leaves whose counterparts never move are not posed.
    if (onlyMovingBodies) {
        // An emptied wrapper makes the leaf ride on its parent, and its variables keep the values
        // the new frame starts with. Bodies with children keep their maps even when their
        // counterparts are still, because the bodies below are placed under them.
        for (int id = 0; id < target.bodyMaps.count; ++id) {
            const KaBody* body = targetModel.bodies.data[id];
            const KaBody* counterpart = target.counterparts.data[id];
            if (target.bodyMaps.data[id]->bodyMap && body && body->numChildren() == 0 && counterpart &&
                !kaBodyHasMotion(counterpart->bodyId, sourceMapping, sourceMotion))
                target.bodyMaps.data[id] = KtWrapperPtr<KaWritableBodyMapWrapper>();
        }
    }

    // 5. Frame by frame.
    FrameSink sink(out, sourceMotion);
    // One table for all frames, refilled in place at each.
    KaBodyCoordTable sourceGlobals(sourceModel.bodies.count);
    for (int i = 0; i < sourceMotion.frames.count; ++i) {
        const KaFrame* source = sourceMotion.frames.data[i];
        if (!source) continue;
        // A negative variable count is taken as 0. The frame is new for each source frame, so no
        // value is carried over from the frame before.
        KaFrame converted(source->id, targetMapping.variableCount > 0 ? targetMapping.variableCount : 0);
        sourceGlobals.refillAtFrame(sourceRoot, sourceMapping.bodyMapIndex, *source);
        kaSetBodyPositions(converted, sourceGlobals, sourceRestGlobals, target, targetRoot, scale, ktMat4Identity,
                           restRelative, options, positionTolerance);
        // An error ends the conversion before this frame is added. Inaccuracies that were turned
        // into warnings do not stop it.
        if (ktErrorPending()) {
            ktReportError("Could not convert frame %d", source->id);
            return;
        }
        copyFrameExtras(converted, *source);
        sink.add(converted);
    }
}

// --- Smoothing between key frames -------------------------------------------------------------

void kaSmoothBodyPaths(KaMotion& motion, const KtArray<int>& keys, const KaReadOnlyBodyMapWrapper& view) {
    // Reads the poses at all the keys before any frame is changed, then draws a spline through
    // them and solves the frames between for it. The keys have to come in ascending order: the
    // first and the last bound the range, and only neighbouring duplicates are noticed. Keys 10,
    // 20, 20, 30 give the knots 10, 20 and 30, and the frames present from 11 to 19 and 21 to 29
    // are re-posed.
    KtDArray<int> keyFrameIds;
    KtDArray<float> knots;
    KtDArray<KtCoordSystem> values;
    std::set<int> keyIds;
    for (int i = 0; i < keys.count; ++i) {
        const int key = keys.data[i];
        keyIds.insert(key);
        const KaFrame* frame = motion.frame(key);
        // A key without a frame, or one given twice, adds no point.
        if (!frame || (keyFrameIds.count > 0 && key == keyFrameIds.data[keyFrameIds.count - 1])) continue;
        KtCoordSystem pose;
        kaCoordSystemAtFrame(pose, *frame, view);
        keyFrameIds.append(key);
        knots.append(static_cast<float>(key));
        values.append(pose);
    }
    if (keyFrameIds.count == 0) return;

    KtCatmullRomSpline<KtCoordSystem> spline;
    spline.knots = knots;
    // The spline holds a pointer to the local list of poses, so it must not be used after this
    // function ends.
    spline.values = &values;
    const int lastKey = keyFrameIds.data[keyFrameIds.count - 1];
    const KaFrame* previous = nullptr;
    int previousId = 0;
    bool started = false;
    // Only the ids that have frames are re-posed, each once, in id order.
    for (int index = motion.lowerBoundIndex(keyFrameIds.data[0]); index < motion.frames.count; ++index) {
        const KaFrame* listed = motion.frames.data[index];
        if (!listed) continue;
        const int id = listed->id;
        if (id > lastKey) break;
        // Frames that share an id stand next to each other in id order, so remembering the last id
        // is enough to pass over the repeats.
        if (started && id == previousId) continue;
        started = true;
        previousId = id;
        KaFrame* frame = motion.frame(id);
        // Frames at the keys keep their values, since the path is drawn through them.
        if (keyIds.count(id) == 0) {
            KtCoordSystem pose = ktMat4Identity;
            spline.evaluate(pose, static_cast<float>(id));
            (void)kaSolveTransformVariables(pose, *frame, view, previous, KaSolveOptions{}, 0.1f);
        }
        // Each frame, keys included, becomes the reference for the next, so the angles run on
        // smoothly. The first frame visited is the first key, so a reference is at hand before
        // anything is solved.
        previous = frame;
    }
}

// --- Converting between mappings of one model --------------------------------------------------

void kaConvertMotionByVariables(KaMotion& out, const KaMotion& source, const KaMapping& sourceMapping,
                                const KaMapping& targetMapping) {
    // 1-2. For every target variable, the source variables it takes.
    const int targetCount = targetMapping.variableCount > 0 ? targetMapping.variableCount : 0;
    // Entry k lists the source variables for target variable k + 1, since ids count from 1. An
    // entry left empty means that the target variable stays 0 in every frame.
    std::vector<std::vector<int>> sources(static_cast<std::size_t>(targetCount));
    const KaLockedVariableSet* targetLocked = targetMapping.lockedVariables;
    const KaLockedVariableSet* sourceLocked = sourceMapping.lockedVariables;
    // The break inside the transform loop leaves only that loop, so this flag is what ends the
    // outer one.
    bool pairing = true;
    for (KaUnlockedBodyMap* const targetMap : KtListRange(targetMapping.bodyMaps)) {
        if (!pairing) break;
        if (!targetMap) continue;
        const KaUnlockedBodyMap* sourceMap = sourceMapping.findBodyMap(targetMap->bodyId);
        if (!sourceMap) {
            ktReportError("Could not find mapping for body id %d.", targetMap->bodyId);
            break;
        }
        // A source transform that the target map has no place for would be
        // dropped, and a target transform beyond the source map has no source.
        if (targetMap->count < sourceMap->count) {
            ktReportError("The body maps for body %d do not match.", targetMap->bodyId);
            break;
        }
        for (int i = 0; i < targetMap->count; ++i) {
            const KaUnlockedTransform* dt = targetMap->data[i];
            // Transforms are paired by their place in the two lists, not by searching for a like
            // one. A target list may be longer than the source's, provided that the extra
            // transforms need no source.
            const KaUnlockedTransform* st = i < sourceMap->count ? sourceMap->data[i] : nullptr;
            if (!dt || !dt->isSimple()) continue;
            const int targetId = dt->simpleVariableId();
            // This test comes before the source is looked at, so a locked target variable needs no
            // partner and causes no error.
            if (targetId <= 0 || kaIsVariableLocked(targetLocked, targetId)) continue;
            // A missing source transform or one of another type gives the id 0, which the next
            // test reports together with the locked source variables.
            const int sourceId = st && st->type == dt->type ? st->simpleVariableId() : 0;
            if (sourceId <= 0 || kaIsVariableLocked(sourceLocked, sourceId)) {
                ktReportError("The body maps for body %d do not match.", targetMap->bodyId);
                pairing = false;
                break;
            }
            // Several body maps may drive one target variable, and each adds its source here. An
            // id above the target's variable count has no slot and is passed over.
            if (targetId <= targetCount) sources[static_cast<std::size_t>(targetId - 1)].push_back(sourceId);
        }
    }

    // 3.
    if (ktErrorPending()) {
        ktGlobalMessages.addErrorf("Body mappings are incompatible.");
        ktGlobalMessages.addErrorf("Unable to convert motion.");
        return;
    }

    // 4. One new frame per source frame.
    FrameSink sink(out, source);
    // One array serves all the frames. Nothing stale can remain in it, because every variable with
    // a source is written anew for each frame and the others are never written.
    KtArray<float> values(targetCount, 0.0f);
    for (int i = 0; i < source.frames.count; ++i) {
        const KaFrame* frame = source.frames.data[i];
        if (!frame) continue;
        for (int k = 0; k < targetCount; ++k) {
            const std::vector<int>& ids = sources[static_cast<std::size_t>(k)];
            if (ids.empty()) continue;
            float sum = 0;
            for (const int id : ids) sum += kaFrameValue(*frame, id);
            // Several sources are averaged: values of 1 and 3 give 2.
            values.data[k] = ids.size() == 1 ? sum : sum / static_cast<float>(ids.size());
        }
        KaFrame converted(frame->id, values);
        copyFrameExtras(converted, *frame);
        sink.add(converted);
    }
}

// --- Resampling -----------------------------------------------------------------------------

void kaResampleMotion(KaMotion& out, const KaMotion& source, float targetRate, float sourceRate) {
    // The ratio is the number of source frames per output frame. It is tested along with the rates
    // because two valid rates can still give a quotient that overflows or shrinks to 0, and a
    // ratio of 0 would never bring the loop below to its end.
    const float ratio = sourceRate / targetRate;
    if (!(std::isfinite(targetRate) && std::isfinite(sourceRate) && targetRate > 0 && sourceRate > 0 &&
          std::isfinite(ratio) && ratio > 0)) {
        ktReportError("Unable to resample the motion: the frame rates must be positive numbers.");
        return;
    }
    const KaFrame* lastFrame = nullptr;
    // The search runs backwards because the last slots may be empty. A motion without frames gives
    // no output and no error.
    for (int i = source.frames.count - 1; i >= 0 && !lastFrame; --i) lastFrame = source.frames.data[i];
    if (!lastFrame) return;
    const double lastId = lastFrame->id;

    FrameSink sink(out, source);
    for (int k = 1;; ++k) {
        // Adding 0.5 and cutting off the fraction picks the nearest source id. From 120 to 30 the
        // ratio is 4, so outputs 1 and 2 take source frames 4 and 8. From 30 to 60 it is 0.5, so
        // outputs 1, 2 and 3 take 1, 1 and 2, and with a last id of 10 the loop stops at k = 21,
        // where the position reaches 11.
        const double position = static_cast<double>(static_cast<float>(k) * ratio) + 0.5;
        // j = (int)position exceeds the last id exactly when position
        // reaches the next whole number; tested first, so the conversion
        // below stays in range.
        if (!(position < lastId + 1)) break;
        // Ids beyond kaMaxFrameId could be saved but never read again.
        if (k > kaMaxFrameId) {
            ktReportError("Unable to resample the motion: frame id %d would be above %d.", k, kaMaxFrameId);
            return;
        }
        const int j = static_cast<int>(position);
        // With a ratio below 0.5 the first positions round down to 0: at 0.25, output 1 gives 0.75
        // and so no frame. Output ids may therefore start above 1.
        if (j <= 0) continue;
        // A source id without a frame leaves a gap at k; the outputs after it keep their own ids.
        if (const KaFrame* frame = source.frame(j)) {
            KaFrame copy(*frame);
            // The copy brings everything else from the source frame unchanged. Its id has to be
            // set before it is added, so that it goes in under its new number.
            copy.id = k;
            sink.add(copy);
        }
    }
}
