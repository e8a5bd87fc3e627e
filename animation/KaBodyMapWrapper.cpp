/*
 * Answers which variables of a body map may still be changed, by filtering its variable ids
 * against the locked set. The query for all ids filters the map's own id list, while those for
 * translations and rotations share one helper that goes through the transforms and leaves the
 * filtering to KaTransformWrapper. Results are appended to the caller's array, and a missing body
 * map adds nothing.
 */
#include "animation/KaBodyMapWrapper.h"

#include "animation/KaUnlockedBodyMap.h"

namespace {

bool isAbsentOrEmpty(const KaLockedVariableSet* set) { return !set || set->ids.empty(); }

// Appends the unlocked ids of every translation (or rotation) of the map.
void appendUnlockedIds(const KaUnlockedBodyMap& map, const KaLockedVariableSet* locked, bool translations,
                       KtDArray<int>& out) {
    for (const KaUnlockedTransform* t : map) {
        // Null entries are skipped, as are transforms of the kind not asked for.
        if (!t || (translations ? !t->isTranslation() : !t->isRotation())) continue;
        for (int id : KaTransformWrapper(t, locked).unlockedVariableIds()) out.append(id);
    }
}

}  // namespace

void KaReadOnlyBodyMapWrapper::unlockedVariableIds(KtDArray<int>& out) const {
    if (!bodyMap) return;
    KtDArray<int> ids;
    bodyMap->variableIds(ids);
    for (int id : ids)
        if (!kaIsVariableLocked(locked, id)) out.append(id);
}

void KaReadOnlyBodyMapWrapper::unlockedTranslationVariableIds(KtDArray<int>& out) const {
    if (bodyMap) appendUnlockedIds(*bodyMap, locked, true, out);
}

void KaReadOnlyBodyMapWrapper::unlockedRotationVariableIds(KtDArray<int>& out) const {
    if (bodyMap) appendUnlockedIds(*bodyMap, locked, false, out);
}

bool KaReadOnlyBodyMapWrapper::sameLockedVariables(const KaReadOnlyBodyMapWrapper& other) const {
    // A missing set and an empty one count as the same, whatever the empty one's enabled flag
    // says.
    if (isAbsentOrEmpty(locked)) return isAbsentOrEmpty(other.locked);
    return other.locked && other.locked->ids == locked->ids && other.locked->enabled == locked->enabled;
}
