#include "animation/kaBundleFile.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "animation/kaModelMatching.h"
#include "math/ktEuler.h"
#include "math/ktInverse.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/streams/ktAtomicWrite.h"

#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace {

// --- The bundle ----------------------------------------------------------------

bool hasContent(const KaScaling& scaling) {
    if (scaling.includes.count > 0) return true;
    for (const KaBodyScaling* bodyScaling : scaling.scalings)
        if (bodyScaling) return true;
    return false;
}

// Writes one part of the bundle. The part has failed when write says so,
// when it pushed an error of its own (an error that stood on top before does
// not count) or when the stream failed; the failure is then reported.
template <class Write>
bool writePart(std::ostream& out, const char* failure, Write write) {
    const KtMessage* before = ktGlobalMessages.head();
    const bool written = write();
    const KtMessage* newest = ktGlobalMessages.head();
    const bool ownError = newest != before && newest->isError();
    if (written && !ownError && !out.fail()) return true;
    ktReportError("%s", failure);
    return false;
}

// Runs work with ktGlobalMessages emptied, then puts the messages that stood
// there before back beneath the new ones. The writers stop at an error that
// stands on top, also at one they did not push; set aside, an older error
// fails no part of the bundle.
template <class Work>
void withOlderMessagesSetAside(Work work) {
    KtMessageList older(ktGlobalMessages);
    ktGlobalMessages.clear();
    work();
    ktAppendMessages(older, ktGlobalMessages);
    ktGlobalMessages = older;
}

// --- Conversion to standard body maps --------------------------------------------

// A source body that gets a standard body map.
struct ConvertedBody {
    // The source's body map of the body; may be null.
    const KaUnlockedBodyMap* source = nullptr;
    // Carries the source body's local coordinates into the target body's at
    // rest, and back.
    KtCoordSystem restOffset;
    KtCoordSystem inverseRestOffset;
    // Owned by the target mapping once added.
    KaExtBodyMap* standard = nullptr;
    bool drivesTranslations = false;
};

// The global rest frames of the parents met so far. Each is the product of
// its own walk to the root, starting at the parent: a child's walk shares no
// product with its parent's, so only siblings share one.
class ParentGlobals {
public:
    const KtCoordSystem& of(const KaGenericBody* parent) {
        const auto [entry, added] = globals_.try_emplace(parent);
        if (added) kaBodyGlobalAtRest(entry->second, parent);
        return entry->second;
    }

private:
    std::unordered_map<const KaGenericBody*, KtCoordSystem> globals_;
};

// M := Lb · Pb · Pc⁻¹ · Lc⁻¹, with Lb, Lc the bodies' own rest frames and Pb,
// Pc their parents' global rest frames, multiplied from the left in this order.
KtCoordSystem restOffsetBetween(const KaBody& sourceBody, const KaBody& targetBody, ParentGlobals& parents) {
    KtCoordSystem sourceLocal;
    KtCoordSystem targetLocal;
    sourceBody.getCoordSystem(&sourceLocal);
    targetBody.getCoordSystem(&targetLocal);
    const KtCoordSystem sourceParent = parents.of(sourceBody.parent());
    const KtCoordSystem targetParent = parents.of(targetBody.parent());
    KtCoordSystem inverseTargetParent;
    KtCoordSystem inverseTargetLocal;
    ktMat4InverseOrthogonal(inverseTargetParent, targetParent);
    ktMat4InverseOrthogonal(inverseTargetLocal, targetLocal);
    KtCoordSystem offset;
    ktMat4Multiply(offset, sourceLocal, sourceParent);
    ktMat4Multiply(offset, offset, inverseTargetParent);
    ktMat4Multiply(offset, offset, inverseTargetLocal);
    return offset;
}

bool drivesTranslation(const KaUnlockedBodyMap* map) {
    KaUnlockedTransform* channels[6];
    kaDrivenChannels(channels, map);
    return channels[0] || channels[1] || channels[2];
}

// The standard body map of a body: tx, ty, tz, then rz, ry, rx, the variables
// counted on from variableCount.
KaExtBodyMap* newStandardBodyMap(int bodyId, bool drivesTranslations, int& variableCount) {
    auto* map = new KaExtBodyMap;
    map->bodyId = bodyId;
    const int translationIds = drivesTranslations ? 3 : 0;
    for (int code = 1; code <= 3; ++code) map->appendTransform(code, drivesTranslations ? variableCount + code : 0);
    for (int code = 6, next = variableCount + translationIds + 1; code >= 4; --code, ++next)
        map->appendTransform(code, next);
    variableCount += translationIds + 3;
    return map;
}

// Stores the body's motion in the source frame into the target frame
// through the standard body map: T = M⁻¹ · (L · M), L the source body map's
// motion at the frame.
void storeStandardMotion(const ConvertedBody& body, const KaMapping& sourceMapping, const KaFrame& sourceFrame,
                         KaFrame& targetFrame) {
    KtCoordSystem motion;
    kaCoordSystemAtFrame(motion, sourceFrame, KaReadOnlyBodyMapWrapper(body.source, sourceMapping.lockedVariables));
    ktMat4MultiplyAffine(motion, body.restOffset);
    KtCoordSystem standard;
    ktMat4Multiply(standard, body.inverseRestOffset, motion);
    const KaExtBodyMap& map = *body.standard;
    if (body.drivesTranslations)
        for (int axis = 0; axis < 3; ++axis) map.data[axis]->storeValueInFrame(targetFrame, standard.m[12 + axis]);
    float rotation[9];
    ktMat4GetRotation(standard, rotation);
    static constexpr int zyx[3] = {3, 2, 1};
    float angles[3] = {0, 0, 0};
    ktMat3ToEuler(angles, zyx, rotation);
    // The list holds rz, ry, rx at 3, 4, 5; the angles are stored by axis.
    map.data[3]->storeValueInFrame(targetFrame, angles[2]);
    map.data[4]->storeValueInFrame(targetFrame, angles[1]);
    map.data[5]->storeValueInFrame(targetFrame, angles[0]);
}

// The parts in file order, into one stream; false after the first failed
// part.
bool writeParts(std::ostream& out, const KaModelData& model, const KaMapping& mapping, const KaMotion& motion,
                const KaScaling& scaling) {
    if (!writePart(out, "Unable to write model.", [&] {
            model.write(out);
            return true;
        }))
        return false;
    if (!writePart(out, "Unable to write mapping.", [&] {
            out << "END:\n";
            mapping.write(out);
            return true;
        }))
        return false;
    if (!writePart(out, "Unable to write motion.", [&] {
            out << "END:\n";
            return motion.write(out, &ktGlobalMessages);
        }))
        return false;
    if (!hasContent(scaling)) return true;
    return writePart(out, "Unable to write scaling.", [&] {
        out << "END:\n";
        scaling.write(out);
        return true;
    });
}

void writeBundle(const char* target, const KaModelData& model, const KaMapping& mapping, const KaMotion& motion,
                 const KaScaling& scaling) {
    if (!ktCheckWritable(target, &ktGlobalMessages)) return;
    bool started = false;
    bool partFailed = false;
    const bool written = ktWriteFileAtomically(target, &ktGlobalMessages, [&](std::ostream& out) {
        started = true;
        partFailed = !writeParts(out, model, mapping, motion, scaling);
        return !partFailed;
    });
    // A file that was never started, or that could not take the old one's
    // place, is not created; a failed part has said why already.
    if (!written && (!started || !partFailed)) ktReportError("Unable to create \"%s\".", target);
}

}  // namespace

void kaWriteBundleFile(const KtStr& path, const KaModelData& model, const KaMapping& mapping, const KaMotion& motion,
                       const KaScaling& scaling) {
    const char* target = path.isNull() ? "" : path.c_str();
    withOlderMessagesSetAside([&] { writeBundle(target, model, mapping, motion, scaling); });
}

void kaConvertMotionToBodyMaps(KaMapping& targetMapping, KaMotion& targetMotion, const KaModel& sourceModel,
                               const KaModel& targetModel, const KaMapping& sourceMapping,
                               const KaMotion& sourceMotion) {
    // The targets are rebuilt from scratch, so a source that is also a target
    // is read from a copy.
    std::unique_ptr<KaMotion> motionCopy;
    const KaMotion* source = &sourceMotion;
    if (&targetMotion == &sourceMotion) {
        motionCopy = std::make_unique<KaMotion>(sourceMotion);
        source = motionCopy.get();
    }
    std::unique_ptr<KaMapping> mappingCopy;
    const KaMapping* sourceMaps = &sourceMapping;
    if (&targetMapping == &sourceMapping) {
        mappingCopy = std::make_unique<KaMapping>(sourceMapping);
        mappingCopy->lockedVariables = sourceMapping.lockedVariables;
        sourceMaps = mappingCopy.get();
    }

    targetMapping.clear();
    targetMotion.assign(*source);
    targetMotion.setVariableCount(0);

    // First the bodies and their standard maps, so that the frames are sized
    // once.
    std::vector<ConvertedBody> converted;
    ParentGlobals parents;
    int variableCount = 0;
    for (const KaBody* body : sourceModel.bodies) {
        if (!body) continue;
        const int id = body->id();
        const KaBody* counterpart =
            (id >= 0 && id < targetModel.bodies.count) ? targetModel.bodies.data[id] : nullptr;
        if (!counterpart) {
            if (!ktErrorPending())
                ktReportWarning("The target model has no body with id %d; its motion is left out.", id);
            continue;
        }
        ConvertedBody entry;
        entry.restOffset = restOffsetBetween(*body, *counterpart, parents);
        entry.source = sourceMaps->findBodyMap(id);
        float rotation[9];
        ktMat4GetRotation(entry.restOffset, rotation);
        if (!entry.source && ktMat3Equal(rotation, ktMat3Identity)) continue;
        ktMat4InverseOrthogonal(entry.inverseRestOffset, entry.restOffset);
        entry.drivesTranslations = drivesTranslation(entry.source);
        entry.standard = newStandardBodyMap(id, entry.drivesTranslations, variableCount);
        converted.push_back(entry);
    }
    targetMotion.setVariableCount(variableCount);

    for (const ConvertedBody& body : converted) {
        for (int j = 0; j < source->frames.count && j < targetMotion.frames.count; ++j) {
            const KaFrame* sourceFrame = source->frames.data[j];
            KaFrame* targetFrame = targetMotion.frames.data[j];
            if (sourceFrame && targetFrame) storeStandardMotion(body, *sourceMaps, *sourceFrame, *targetFrame);
        }
        targetMapping.addBodyMap(body.standard);
    }
    targetMapping.recountVariables();
}
