// Global body frames at rest and in a pose.
#include "animation/kaGlobalFrames.h"

#include "animation/KaBodyMapWrapper.h"
#include "animation/KaMapping.h"
#include "animation/kaBodyPositions.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "model/kaBodyWalks.h"

namespace {

// The body in the slot of the id; null when there is none.
const KaBody* bodyWithId(const KaModel& model, int bodyId) {
    if (bodyId < 0 || bodyId >= model.bodies.count) return nullptr;
    return model.bodies.data[bodyId];
}

bool holds(const KtDArray<KtCoordSystem>& frames, int bodyId) { return bodyId >= 0 && bodyId < frames.count; }

// Calls place(body, parentGlobal) for the body with the id and each body
// below it, parents first; place returns the body's global frame, which is
// stored when the array holds its id.
template <class Place>
void fillFrames(KtDArray<KtCoordSystem>& frames, const KaModel& model, int bodyId, Place place) {
    kaWalkSubtree(bodyWithId(model, bodyId), [&](const KaGenericBody& body) {
        const int parentId = body.parentId();
        const KtCoordSystem* parentGlobal = holds(frames, parentId) ? &frames.data[parentId] : &ktMat4Identity;
        const KtCoordSystem global = place(body, *parentGlobal);
        if (holds(frames, body.id())) frames.data[body.id()] = global;
    });
}

}  // namespace

void kaGlobalCoordSystemsAtRest(KtDArray<KtCoordSystem>& frames, const KaModel& model, int bodyId) {
    fillFrames(frames, model, bodyId, [](const KaGenericBody& body, const KtCoordSystem& parentGlobal) {
        if (body.parentId() < 0) return ktMat4Identity;
        KtCoordSystem global;
        body.getCoordSystem(&global);
        ktMat4Multiply(global, global, parentGlobal);
        return global;
    });
}

void kaGlobalCoordSystemsInPose(KtDArray<KtCoordSystem>& frames, const KaModel& model, const KaMapping* mapping,
                                const KaFrame& frame, int bodyId) {
    fillFrames(frames, model, bodyId, [&](const KaGenericBody& body, const KtCoordSystem& parentGlobal) {
        KtCoordSystem pose = ktMat4Identity;
        kaApplyBodyMapToMatrix(pose, mapping, frame, body.id());
        KtCoordSystem global;
        body.getCoordSystem(&global);
        ktMat4Multiply(global, pose, global);
        if (body.parentId() >= 0) ktMat4MultiplyAffine(global, parentGlobal);
        return global;
    });
}

void kaApplyBodyMapToMatrix(KtCoordSystem& matrix, const KaMapping* mapping, const KaFrame& frame, int bodyId) {
    if (!mapping) return;
    kaApplyTransformsAtFrame(matrix, frame,
                             KaReadOnlyBodyMapWrapper(mapping->findBodyMap(bodyId), mapping->lockedVariables));
}

void kaPointIntoFrame(KtPoint& point, const KtCoordSystem& frame) {
    const float* m = frame.m;
    const float dx = point.x - m[12];
    const float dy = point.y - m[13];
    const float dz = point.z - m[14];
    point.x = dx * m[0] + dy * m[1] + dz * m[2];
    point.y = dx * m[4] + dy * m[5] + dz * m[6];
    point.z = dx * m[8] + dy * m[9] + dz * m[10];
}
