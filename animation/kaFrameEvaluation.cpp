// Frame evaluation through body maps: reading coordinate systems, rotations,
// translations and angles out of a frame, storing desired values back through
// unlocked variables, and blending two frames through one body map.
#include "animation/kaFrameEvaluation.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaTagIndexPrivate.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/KaUnlockedTransformList.h"
#include "animation/kaFrameTagsPrivate.h"
#include "math/ktEuler.h"
#include "math/ktInterpolation.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/kaBodyWalks.h"

#include <optional>

namespace {

// Guards each index into a three-element array by axis in this code. Transform axes are 0 to 2,
// while the rotation orders built further down use codes 1 to 3, so the two must not be mixed.
bool isKnownAxis(int axis) { return axis >= 0 && axis <= 2; }

bool isDrivenRotation(const KaUnlockedTransform& t) { return t.isRotation() && t.isDriven(); }

bool isDrivenTranslation(const KaUnlockedTransform& t) { return t.isTranslation() && t.isDriven(); }

// Calls visit(transform) for every transform of the view's list, in order.
template <class Visit>
void forEachTransform(const KaReadOnlyBodyMapWrapper& view, Visit visit) {
    // The readers and setters built on this helper need no null check of their own: without a body
    // map they visit nothing and keep the defaults they wrote first. Null entries in the list are
    // stepped over.
    if (!view.bodyMap) return;
    const KaUnlockedBodyMap& list = *view.bodyMap;
    for (int i = 0; i < list.count; ++i)
        if (const KaUnlockedTransform* t = list.data[i]) visit(*t);
}

}  // namespace

// --- Reading ---------------------------------------------------------------------------

void kaCoordSystemAtFrame(KtCoordSystem& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view) {
    // The old content of out is discarded, so a caller that wants to accumulate must evaluate into
    // a matrix of its own and multiply afterwards, as kaMultiplyBodyPlacementAtFrame does. Every
    // transform takes part, driven or not, unlike in the rotation-only reader below.
    out = ktMat4Identity;
    forEachTransform(view, [&](const KaUnlockedTransform& t) { t.applyToMatrix(frame, out); });
}

void kaRotationAndTranslationAtFrame(float* rotation, float* translation, const KaFrame& frame,
                                     const KaReadOnlyBodyMapWrapper& view) {
    KtCoordSystem m;
    kaCoordSystemAtFrame(m, frame, view);
    ktMat4GetRotation(m, rotation);
    ktMat4GetTranslation(m, translation);
}

void kaRotationMatrixAtFrame(float* rotation, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view) {
    ktMat3Copy(rotation, ktMat3Identity);
    forEachTransform(view, [&](const KaUnlockedTransform& t) {
        if (isDrivenRotation(t)) kaRotateMat3AboutAxis(rotation, t.axis, t.valueFromFrame(frame));
    });
}

void kaTranslationAtFrame(const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, float* translation) {
    translation[0] = translation[1] = translation[2] = 0;
    forEachTransform(view, [&](const KaUnlockedTransform& t) {
        if (isDrivenTranslation(t) && isKnownAxis(t.axis)) translation[t.axis] = t.valueFromFrame(frame);
    });
}

void kaRotationAnglesAtFrame(KtPoint& out, const KaFrame& frame, const KaReadOnlyBodyMapWrapper& view) {
    float angles[3] = {0, 0, 0};
    forEachTransform(view, [&](const KaUnlockedTransform& t) {
        // The angles are the stored values, not ones extracted from a matrix, so a turn of 370
        // degrees stays 370 here, while kaRotationMatrixAtFrame cannot tell it from 10.
        if (isDrivenRotation(t) && isKnownAxis(t.axis)) angles[t.axis] = t.valueFromFrame(frame);
    });
    out = KtPoint{angles[0], angles[1], angles[2]};
}

// The caller provides room for three ints, and exactly three are written, because each axis is
// added either by the first loop or by the second. Rotations about Z, X and Z again give 3, 1 from
// the list and then 2 for the absent Y. Undriven rotations count too, since only the type and axis
// are tested.
void kaCompletedRotationOrder(const KaUnlockedTransformList& list, int* order) {
    bool present[3] = {false, false, false};
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
        const KaUnlockedTransform* t = list.data[i];
        if (!t || !t->isRotation() || !isKnownAxis(t->axis) || present[t->axis]) continue;
        present[t->axis] = true;
        order[n++] = t->axis + 1;
    }
    for (int axis = 0; axis < 3; ++axis)
        if (!present[axis]) order[n++] = axis + 1;
}

void kaRelativeMotion(float* rotation, float* translation, const KaReadOnlyBodyMapWrapper& view, const KaFrame& a,
                      const KaFrame& b, int mode) {
    float ra[9], rb[9], ta[3], tb[3];
    kaRotationAndTranslationAtFrame(ra, ta, a, view);
    kaRotationAndTranslationAtFrame(rb, tb, b, view);
    float rbTransposed[9];
    // Computed ahead of the equality test because mode 2 still needs it for the translation when
    // the rotations are equal.
    ktMat3Transpose(rbTransposed, rb);
    // Multiplying a matrix by its own transpose in floats can leave rounding residue, so equal
    // rotations skip the product and give a clean identity.
    if (ktMat3Equal(ra, rb))
        ktMat3Copy(rotation, ktMat3Identity);
    else if (mode == 1)
        ktMat3Multiply(rotation, rbTransposed, ra);
    else
        ktMat3Multiply(rotation, ra, rbTransposed);
    const float difference[3] = {ta[0] - tb[0], ta[1] - tb[1], ta[2] - tb[2]};
    if (mode == 2) {
        // Measures the difference along the rows of rb, that is, along b's own axes. With a
        // difference of (3, 0, 0) and rb rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), the result is (0,
        // -3, 0).
        ktVec3MulMat3(translation, difference, rbTransposed);
    } else {
        translation[0] = difference[0];
        translation[1] = difference[1];
        translation[2] = difference[2];
    }
}

KtQuaternion KaUnlockedTransformList::orientationAt(const KaFrame& frame) const {
    // The same accumulation as kaCoordSystemAtFrame, run on the list itself. Reading needs no
    // view, since locks matter only when values are stored.
    KtCoordSystem m = ktMat4Identity;
    for (int i = 0; i < count; ++i)
        if (data[i]) data[i]->applyToMatrix(frame, m);
    float rotation[9];
    ktMat4GetRotation(m, rotation);
    KtQuaternion q;
    ktMat3ToQuaternion(rotation, q);
    return q;
}

// --- Storing ---------------------------------------------------------------------------

void KaTransformWrapper::applyValue(KaFrame& frame, float value) const {
    // A simple transform writes its one variable directly; a combination spreads the change over
    // its variables starting from what the frame already holds, so the earlier content of the
    // frame affects the outcome. For x + y with both at 1 and a wanted value of 4, both become 2;
    // with y locked, x alone becomes 3. A transform of neither kind stores nothing.
    if (!transform) return;
    if (transform->isSimple()) {
        // A locked variable keeps its frame value; an undriven transform has
        // no variable to take the value.
        const int id = transform->simpleVariableId();
        if (id > 0 && !isLocked(id)) transform->storeValueInFrame(frame, value);
    } else if (const KaSysVarComb* combination = transform->combination()) {
        // The locked terms fold into the constant, so the least-norm change
        // falls on the unlocked variables only.
        unlockedCombination(*combination, frame).distribute(frame, value);
    }
}

void kaSetRotationAngles(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* angles) {
    // Stores happen one after another in the same frame, so when two combinations share a
    // variable, the later one starts from what the earlier one left and may shift its result.
    forEachTransform(view, [&](const KaUnlockedTransform& t) {
        if (isDrivenRotation(t) && isKnownAxis(t.axis))
            KaTransformWrapper(&t, view.locked).applyValue(frame, angles[t.axis]);
    });
}

void kaSetRotationAnglesFromArray(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view,
                                  const KtArray<float>& angles) {
    // A short array does not leave the other axes alone: an array holding only 0.1 stores 0.1
    // about X and 0 about Y and Z. Elements past the third are ignored.
    float three[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < angles.count; ++i) three[i] = angles.data[i];
    kaSetRotationAngles(frame, view, three);
}

void kaSetTranslation(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* translation) {
    forEachTransform(view, [&](const KaUnlockedTransform& t) {
        if (isDrivenTranslation(t) && isKnownAxis(t.axis))
            KaTransformWrapper(&t, view.locked).applyValue(frame, translation[t.axis]);
    });
}

// --- Global coordinate systems ------------------------------------------------------------

void kaBodyGlobalAtRest(KtCoordSystem& out, const KaGenericBody* body) {
    // Points are row vectors, so the leftmost factor acts first. Starting at the body and
    // multiplying each ancestor on the right carries a point from the body's axes outward; the
    // order of the walk and the side of the multiplication depend on each other.
    out = ktMat4Identity;
    kaWalkToRoot(body, [&](const KaGenericBody& step) {
        KtCoordSystem rest;
        step.getCoordSystem(&rest);
        ktMat4MultiplyAffine(out, rest);
    });
}

void kaBodyGlobalAtFrame(KtCoordSystem& out, const KaGenericBody* body, const KaMapping& mapping,
                         const KaFrame& frame) {
    out = ktMat4Identity;
    kaWalkToRoot(body, [&](const KaGenericBody& step) { kaMultiplyBodyPlacementAtFrame(out, step, mapping, frame); });
}

void kaMultiplyBodyPlacementAtFrame(KtCoordSystem& out, const KaGenericBody& body, const KaMapping& mapping,
                                    const KaFrame& frame) {
    if (const KaUnlockedBodyMap* map = mapping.findBodyMap(body.id())) {
        KtCoordSystem motion;
        // The locked set can be null because evaluation looks only at the view's body map.
        kaCoordSystemAtFrame(motion, frame, KaReadOnlyBodyMapWrapper(map, nullptr));
        // Motion goes in before rest, so it acts in the body's own axes and the rest system then
        // places the moved body in its parent. Swapping the two products would make the motion act
        // about the parent's axes.
        ktMat4MultiplyAffine(out, motion);
    }
    KtCoordSystem rest;
    body.getCoordSystem(&rest);
    ktMat4MultiplyAffine(out, rest);
}

// --- Blending --------------------------------------------------------------------------

void kaBlendFrameTransforms(KaFrame& out, const KaFrame& frameA, const KaFrame& frameB,
                            const KaReadOnlyBodyMapWrapper& view, float t) {
    // The stores below change out while a and b are still read, so a source
    // that is out itself is read from a copy.
    std::optional<KaFrame> copyA, copyB;
    // emplace returns a reference into the optional, which is declared outside the expression so
    // the copy lives until the function ends. If both sources are out, each gets its own copy.
    const KaFrame& a = &frameA == &out ? copyA.emplace(frameA) : frameA;
    const KaFrame& b = &frameB == &out ? copyB.emplace(frameB) : frameB;
    // The indexes come after the copies, so those for a and b are made on the lists actually read
    // and not on out's list, which changes during the blend.
    KaTagIndex outTags(out.tags);
    kaBlendFrameTransformsThrough(out, a, b, view, t, outTags, KaTagIndex::reading(a.tags),
                                  KaTagIndex::reading(b.tags));
}

void kaBlendFrameTransformsThrough(KaFrame& out, const KaFrame& a, const KaFrame& b,
                                   const KaReadOnlyBodyMapWrapper& view, float t, KaTagIndex& outTags,
                                   const KaTagIndex& aTags, const KaTagIndex& bTags) {
    // 1. Translations are stored at once; rotations are remembered by axis.
    float angles[3] = {0, 0, 0};
    const KaUnlockedTransform* rotations[3] = {nullptr, nullptr, nullptr};
    int rotationCount = 0;
    forEachTransform(view, [&](const KaUnlockedTransform& transform) {
        if (!transform.isDriven()) return;
        const float va = transform.valueFromFrame(a);
        const float vb = transform.valueFromFrame(b);
        // Values of 10 and 20 at t = 0.25 give 12.5. Nothing clamps t, so a value outside 0 to 1
        // extrapolates.
        const float v = va + (vb - va) * t;
        if (transform.isTranslation()) {
            KaTransformWrapper(&transform, view.locked).applyValue(out, v);
        } else if (transform.isRotation() && isKnownAxis(transform.axis)) {
            angles[transform.axis] = v;
            rotations[transform.axis] = &transform;
            // This counts transforms, not distinct axes. Two rotations about X and one about Y
            // also reach 3 and leave the Z pointer null, hence the null test when the reference
            // angles are gathered. Any other nonzero count, including four or more, takes the
            // linear branch.
            ++rotationCount;
        }
    });

    if (rotationCount == 3) {
        // 2. Three rotations: along the shortest arc between the two
        // rotations, then back to angles near frame a's.
        float ra[9], rb[9], blended[9];
        // Both matrices are read from the sources, so the translations already stored in out
        // cannot influence them.
        kaRotationMatrixAtFrame(ra, a, view);
        kaRotationMatrixAtFrame(rb, b, view);
        ktInterpolateRotation(blended, ra, rb, t);
        int order[3];
        // The body map cannot be null here, as rotations were counted only by visiting its list.
        // The order must match the list, because the extracted angles are put back through those
        // same transforms.
        kaCompletedRotationOrder(*view.bodyMap, order);
        float euler[3] = {0, 0, 0};
        ktMat3ToEuler(euler, order, blended);
        // One rotation has many sets of Euler angles: where frame a holds 350 degrees, extraction
        // may return -10. Filtering against a's own angles picks the equivalent set close to them,
        // which avoids jumps between neighbouring blends. Both arrays are indexed by axis, not by
        // position in the order.
        float reference[3] = {0, 0, 0};
        for (int axis = 0; axis < 3; ++axis)
            if (rotations[axis]) reference[axis] = rotations[axis]->valueFromFrame(a);
        ktEulerFilter(euler, reference, euler, order);
        kaSetRotationAngles(out, view, euler);
    } else if (rotationCount > 0) {
        // 3. One or two rotations: the angles blended linearly.
        kaSetRotationAngles(out, view, angles);
    }

    // 4. Scales.
    KtPoint sa, sb;
    // Both scales are read before out is written, and each axis is blended on its own: 1 and 3 at
    // t = 0.5 give 2.
    a.scaleValues(view, sa);
    b.scaleValues(view, sb);
    out.setScaleValues(view, KtPoint{sa.x + (sb.x - sa.x) * t, sa.y + (sb.y - sa.y) * t, sa.z + (sb.z - sa.z) * t});

    // 5. Typed attributes, in double precision.
    if (!view.bodyMap) return;
    const KaUnlockedBodyMap& map = *view.bodyMap;
    for (int i = 0; i < map.attributes.count; ++i) {
        const KaBodyMapAttribute& attribute = map.attributes.data[i];
        if (!attribute.isTyped()) continue;
        double va = 0;
        double vb = 0;
        // A value found in only one frame is stored unchanged whatever t is, because blending it
        // with the default 0 would pull it toward zero. With 2 and 4 at t = 0.25 the stored value
        // is 2.5; when neither frame has one, out keeps what it holds.
        const bool foundA = kaAttributeValueFromFrame(attribute, va, map.bodyId, a, aTags);
        const bool foundB = kaAttributeValueFromFrame(attribute, vb, map.bodyId, b, bTags);
        if (foundA && foundB)
            kaStoreAttributeValue(attribute, out, map.bodyId, va + static_cast<double>(t) * (vb - va), outTags);
        else if (foundA)
            kaStoreAttributeValue(attribute, out, map.bodyId, va, outTags);
        else if (foundB)
            kaStoreAttributeValue(attribute, out, map.bodyId, vb, outTags);
    }
}

// --- Channel selection -------------------------------------------------------------------

bool kaIsSlotSelected(const KtArray<int>& channels, const KaTransformWrapper& wrapper, bool asTranslation) {
    const int axis = wrapper.transform ? static_cast<int>(wrapper.transform->axis) : 0;
    // Axis 1 gives channel 1 as a translation and 4 as a rotation. A wrapper without a transform
    // counts as X, so it gives 0 or 3.
    const int index = (isKnownAxis(axis) ? axis : 0) + (asTranslation ? 0 : 3);
    for (int i = 0; i < channels.count; ++i)
        if (channels.data[i] == index) return true;
    return false;
}
