// Views of a body map together with a mapping's locked-variable set: the
// pair that frame evaluation and motion conversion pass around. Operations
// that only read transforms use the body map alone; those that store into a
// frame leave the locked variables alone. A view owns neither pointer and
// must not outlive the body map or the set; either may be null (a view of
// no body map answers every query with nothing).
//
//     KaReadOnlyBodyMapWrapper view(mapping.findBodyMap(id), &locked);
//     KtDArray<int> ids;
//     view.unlockedVariableIds(ids);
//
// Arrays of views hold them through KtWrapperPtr (toolkit/containers).
#pragma once

#include "animation/KaTransformWrapper.h"
#include "toolkit/containers/KtArray.h"

class KaUnlockedBodyMap;

class KaReadOnlyBodyMapWrapper {
public:
    const KaUnlockedBodyMap* bodyMap = nullptr;
    const KaLockedVariableSet* locked = nullptr;

    KaReadOnlyBodyMapWrapper() = default;
    KaReadOnlyBodyMapWrapper(const KaUnlockedBodyMap* map, const KaLockedVariableSet* lockedSet)
        : bodyMap(map), locked(lockedSet) {}

    // Appends the body map's variable ids that are not locked, in list
    // order, duplicates kept (out is not emptied).
    void unlockedVariableIds(KtDArray<int>& out) const;
    // The same for the translations, respectively the rotations, transform
    // by transform (KaTransformWrapper::unlockedVariableIds).
    void unlockedTranslationVariableIds(KtDArray<int>& out) const;
    void unlockedRotationVariableIds(KtDArray<int>& out) const;
    // Without a set, or with an empty one, true exactly when the other has
    // none or an empty one too; otherwise true exactly when the other's set
    // has the same ids and the same enabled flag.
    [[nodiscard]] bool sameLockedVariables(const KaReadOnlyBodyMapWrapper& other) const;
};

// The view through which a body map's variables are stored into frames;
// it reads as a KaReadOnlyBodyMapWrapper wherever one is asked for.
class KaWritableBodyMapWrapper {
public:
    KaUnlockedBodyMap* bodyMap = nullptr;
    const KaLockedVariableSet* locked = nullptr;

    KaWritableBodyMapWrapper() = default;
    KaWritableBodyMapWrapper(KaUnlockedBodyMap* map, const KaLockedVariableSet* lockedSet)
        : bodyMap(map), locked(lockedSet) {}

    [[nodiscard]] KaReadOnlyBodyMapWrapper readOnly() const { return KaReadOnlyBodyMapWrapper(bodyMap, locked); }
    operator KaReadOnlyBodyMapWrapper() const { return readOnly(); }
};
