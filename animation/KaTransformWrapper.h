// Locked variables and the view of one transform through them. A variable
// listed in an enabled KaLockedVariableSet keeps its frame value: the
// queries of KaTransformWrapper treat it as part of the constant, so that
// operations that store into frames change only the unlocked variables.
//
//     KaLockedVariableSet locked;
//     locked.enabled = true;
//     locked.ids.insert(5);
//     KaTransformWrapper view(transform, &locked);
//     int id = 0;
//     if (view.unlockedSimpleVariable(id)) ...
//
// The set is kept by whoever owns the mapping; a wrapper borrows both the
// transform and the set for one query and owns neither.
#pragma once

#include "animation/KaSysVarComb.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <set>

class KaFrame;
class KaUnlockedTransform;

class KaLockedVariableSet {
public:
    bool enabled = false;
    std::set<int> ids;

    // The set is enabled and holds id.
    [[nodiscard]] bool isLocked(int id) const { return enabled && ids.count(id) != 0; }
};

// Whether id is locked by the set; never when there is no set.
[[nodiscard]] inline bool kaIsVariableLocked(const KaLockedVariableSet* locked, int id) {
    return locked && locked->isLocked(id);
}

class KaTransformWrapper {
public:
    static constexpr int aliveMarker = 0xFDCA9;

    int marker = aliveMarker;  // nothing compares it
    const KaUnlockedTransform* transform = nullptr;
    // May be null: nothing is locked.
    const KaLockedVariableSet* locked = nullptr;

    // The transform must not be null and must outlive the wrapper.
    KaTransformWrapper(const KaUnlockedTransform* wrapped, const KaLockedVariableSet* lockedSet)
        : transform(wrapped), locked(lockedSet) {}

    [[nodiscard]] bool isLocked(int id) const { return kaIsVariableLocked(locked, id); }
    // For a simple transform whose id is above 0 and not locked: id := that
    // id and true. Otherwise (a combination, id 0 or below, a locked id)
    // false, id untouched.
    bool unlockedSimpleVariable(int& id) const;
    // The transform's type name, except that a simple transform whose id is
    // above 0 and locked reads as its combination type ("Combination
    // Rotation", "CR").
    [[nodiscard]] KtStr typeName(bool abbreviated) const;
    // The transform's variableIds without the locked ones, order and
    // duplicates kept.
    [[nodiscard]] KtDArray<int> unlockedVariableIds() const;
    // Whether unlockedVariableIds holds id (never for an undriven simple
    // transform).
    [[nodiscard]] bool usesUnlockedVariable(int id) const;
    // A copy of combination with its locked terms folded into the constant:
    // the unlocked terms in order, the constant that combination's constant
    // plus the locked terms' values in the frame. A locked term whose id
    // names no value of the frame adds nothing.
    [[nodiscard]] KaSysVarComb unlockedCombination(const KaSysVarComb& combination, const KaFrame& frame) const;
    // Stores a desired value of the transform into the frame through the
    // unlocked variables: a simple transform sets its variable unless it is
    // locked; a combination spreads the change over its unlocked variables
    // by the least-norm rule, the locked ones held. An undriven transform
    // stores nothing. Defined with frame evaluation (kaFrameEvaluation.cpp).
    void applyValue(KaFrame& frame, float value) const;
};
