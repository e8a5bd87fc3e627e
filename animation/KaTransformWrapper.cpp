/*
 * Answers how one transform looks when locked variables count as constants. The queries test
 * variable ids with isLocked and return fresh results, so neither the transform nor the frame
 * changes here. usesUnlockedVariable builds on unlockedVariableIds, while unlockedCombination also
 * needs a frame, because a locked term is worth its current frame value.
 */
#include "animation/KaTransformWrapper.h"

#include "animation/KaUnlockedTransform.h"
#include "animation/kaFrameValuesPrivate.h"

bool KaTransformWrapper::unlockedSimpleVariable(int& id) const {
    if (!transform->isSimple()) return false;
    const int simpleId = transform->simpleVariableId();
    if (simpleId <= 0 || isLocked(simpleId)) return false;
    id = simpleId;
    return true;
}

KtStr KaTransformWrapper::typeName(bool abbreviated) const {
    int type = transform->type;
    if (transform->isSimple() && transform->simpleVariableId() > 0 && isLocked(transform->simpleVariableId()))
        type = type == kaTranslationType ? kaCombTranslationType : kaCombRotationType;
    return kaTransformTypeName(type, abbreviated);
}

KtDArray<int> KaTransformWrapper::unlockedVariableIds() const {
    KtDArray<int> unlocked;
    for (int id : transform->variableIds())
        if (!isLocked(id)) unlocked.append(id);
    return unlocked;
}

bool KaTransformWrapper::usesUnlockedVariable(int id) const {
    // An undriven simple transform has id 0, which must not count as a used variable even when 0
    // is asked for.
    if (transform->isSimple() && transform->simpleVariableId() == 0) return false;
    for (int unlocked : unlockedVariableIds())
        if (unlocked == id) return true;
    return false;
}

KaSysVarComb KaTransformWrapper::unlockedCombination(const KaSysVarComb& combination, const KaFrame& frame) const {
    KaSysVarComb unlocked;
    float lockedSum = 0;
    for (int i = 0; i < combination.termCount(); ++i) {
        const int id = combination.variableIds.data[i];
        const float coefficient = combination.coefficients.data[i];
        if (isLocked(id)) {
            // Ids count from 1, so this test keeps data[id - 1] in range. With constant 1, terms
            // 2*v3 + 4*v5 and v5 locked at 0.5, the result is 2*v3 + 3.
            if (kaNamesFrameValue(frame, id)) lockedSum = coefficient * frame.data[id - 1].value + lockedSum;
        } else {
            unlocked.appendTerm(id, coefficient);
        }
    }
    unlocked.constant = lockedSum + combination.constant;
    return unlocked;
}
