// KaFrame and body maps: the scale variables of a body map and the blend of
// two frames through every body map of a mapping.
#include "animation/KaFrame.h"

#include "animation/KaBodyMapWrapper.h"
#include "animation/KaMapping.h"
#include "animation/KaTagIndexPrivate.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "animation/kaFrameTagsPrivate.h"
#include "animation/kaFrameValuesPrivate.h"
#include "math/KtPoint.h"

#include <optional>
#include <set>

namespace {

float valueOrZero(const KaFrame& frame, int index) { return index < frame.count ? frame.data[index].value : 0.0f; }

}  // namespace

void KaFrame::setScaleVariable(int id, float scale) {
    kaStoreFrameValue(*this, id, scale - 1);
}

void KaFrame::scaleVariable(int id, float& out) const { out = 1 + kaFrameValue(*this, id); }

void KaFrame::setScaleValues(const KaReadOnlyBodyMapWrapper& view, const KtPoint& scale) {
    if (!view.bodyMap) return;
    const int* ids = view.bodyMap->scaleVariableIds;
    const float components[3] = {scale.x, scale.y, scale.z};
    for (int axis = 0; axis < 3; ++axis)
        if (ids[axis] > 0) setScaleVariable(ids[axis], components[axis]);
}

void KaFrame::scaleValues(const KaReadOnlyBodyMapWrapper& view, KtPoint& out) const {
    float components[3] = {1, 1, 1};
    if (view.bodyMap) {
        const int* ids = view.bodyMap->scaleVariableIds;
        for (int axis = 0; axis < 3; ++axis)
            if (ids[axis] > 0) scaleVariable(ids[axis], components[axis]);
    }
    out = KtPoint{components[0], components[1], components[2]};
}

void KaFrame::interpolate(const KaFrame& frameA, const KaFrame& frameB, const KaMapping& mapping, bool keepAllTags,
                          float t) {
    // This frame is written from the first step on, so a source that is this
    // frame is read from a copy.
    std::optional<KaFrame> copyA, copyB;
    const KaFrame& a = &frameA == this ? copyA.emplace(frameA) : frameA;
    const KaFrame& b = &frameB == this ? copyB.emplace(frameB) : frameB;

    // 1. Every value element by element.
    for (int i = 0; i < count; ++i) data[i].value = valueOrZero(a, i) * (1 - t) + t * valueOrZero(b, i);

    // 2. Tags and timecode of the nearer frame.
    if (!keepAllTags) {
        const KaFrame& nearer = t < 0.5f ? a : b;
        KaTagValueList::assign(tags, nearer.tags, true);
        if (!nearer.noMasterTimecode) {
            masterTimecode = nearer.masterTimecode;
            noMasterTimecode = false;
        } else {
            noMasterTimecode = true;
        }
        subframe = nearer.subframe;
    }

    // 3. Each body map, collecting the tags its attributes are stored under.
    // The three frames' tags are looked up through indexes kept over all the
    // body maps.
    std::set<KtStr> attributeTags;
    {
        KaTagIndex ownTags(tags);
        const KaTagIndex tagsA = KaTagIndex::reading(a.tags);
        const KaTagIndex tagsB = KaTagIndex::reading(b.tags);
        for (KaUnlockedBodyMap* const map : KtListRange(mapping.bodyMaps)) {
            if (!map) continue;
            kaBlendFrameTransformsThrough(*this, a, b, KaReadOnlyBodyMapWrapper(map, nullptr), t, ownTags, tagsA,
                                          tagsB);
            for (int i = 0; i < map->attributes.count; ++i)
                if (map->attributes.data[i].isTyped())
                    attributeTags.insert(map->attributes.data[i].tagName(map->bodyId));
        }
    }

    // 4. The master timecode in between.
    const KtStr master("master");
    if (a.hasTimecode(master) && b.hasTimecode(master)) {
        KtPackedTimecode code = 0;
        float fraction = 0;
        interpolateTimecode(code, fraction, a, b, t);
        masterTimecode = code;
        subframe = fraction;
        noMasterTimecode = false;
    }

    // 5. Every other tag of both frames.
    if (keepAllTags) {
        copyTagsFrom(a, &attributeTags);
        copyTagsFrom(b, &attributeTags);
    }
}
