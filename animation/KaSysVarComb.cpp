/*
 * Computes a weighted sum of frame values and also solves it backwards, spreading a wanted result
 * over the variables that feed it. The reading half serves the solving half: distribute first asks
 * evaluate where the sum stands, then moves the variables by the difference. Both skip ids that
 * name no value of the frame, so the two agree on which terms count. Ids and coefficients are
 * matched by position alone, so the editing methods change both arrays in step.
 */
#include "animation/KaSysVarComb.h"

#include "animation/kaFrameValuesPrivate.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "toolkit/streams/KtClassicLocale.h"

#include <algorithm>
#include <ostream>
#include <vector>

KaSysVarComb::KaSysVarComb(const KtArray<float>& coefficientValues, const KtArray<int>& ids, float constantValue)
    : constant(constantValue), coefficients(coefficientValues), variableIds(ids) {
    // Loops run to termCount(), which counts the ids, and index the coefficients without a check,
    // so the lengths must match from here on. Three coefficients with two ids leave two terms.
    const int terms = std::min(coefficients.count, variableIds.count);
    coefficients.setSize(terms);
    variableIds.setSize(terms);
}

float KaSysVarComb::evaluate(const KaFrame& frame) const {
    float result = constant;
    for (int i = 0; i < termCount(); ++i) {
        const int id = variableIds.data[i];
        // The check comes first because id - 1 is a valid index only for an id that names a value.
        if (kaNamesFrameValue(frame, id)) result = result + coefficients.data[i] * frame.data[id - 1].value;
    }
    return result;
}

void KaSysVarComb::distribute(KaFrame& frame, float target) const {
    // Taken before any value changes, since every increment below is measured from the same
    // starting sum.
    const float current = evaluate(frame);
    const float k = constant;
    if (termCount() == 0) return;

    float squares = 0;
    for (int i = 0; i < termCount(); ++i)
        if (kaNamesFrameValue(frame, variableIds.data[i]))
            squares = squares + coefficients.data[i] * coefficients.data[i];
    // Also stops for a sum that is not a number.
    if (!(squares > 0)) return;

    for (int i = 0; i < termCount(); ++i) {
        const int id = variableIds.data[i];
        if (!kaNamesFrameValue(frame, id)) continue;
        float& value = frame.data[id - 1].value;
        // With constant 0, coefficients 3 and 4, both values 0 and target 50, squares is 25, so
        // the values grow by 50 * 3 / 25 = 6 and 50 * 4 / 25 = 8, and 3 * 6 + 4 * 8 gives 50.
        value = ((target - k) - (current - k)) * coefficients.data[i] / squares + value;
    }
}

void KaSysVarComb::appendTerm(int id, float coefficient) {
    variableIds.append(id);
    coefficients.append(coefficient);
}

void KaSysVarComb::removeTerms(const KtArray<int>& positions) {
    // All positions are marked before anything is dropped, so they refer to the original numbering
    // and may come in any order or repeat. Positions 2, 0, 2 of four terms keep terms 1 and 3.
    std::vector<bool> removed(static_cast<std::size_t>(termCount()), false);
    for (int position : positions)
        if (position >= 0 && position < termCount()) removed[static_cast<std::size_t>(position)] = true;
    KtDArray<float> keptCoefficients;
    KtDArray<int> keptIds;
    for (int i = 0; i < termCount(); ++i) {
        if (removed[static_cast<std::size_t>(i)]) continue;
        keptIds.append(variableIds.data[i]);
        keptCoefficients.append(coefficients.data[i]);
    }
    variableIds = keptIds;
    coefficients = keptCoefficients;
}

void KaSysVarComb::removeTerm(int position) {
    KtArray<int> positions(1, position);
    removeTerms(positions);
}

void KaSysVarComb::print(std::ostream& os) const {
    KtClassicLocale classic(os);
    os << "  System Variables:" << std::endl;
    for (int id : variableIds) {
        os << "  ";
        kaWriteInt(os, id, 0);
        os << std::endl;
    }
    os << "  Coefficients:" << std::endl;
    for (int i = 0; i < coefficients.count; ++i) {
        os << "  " << static_cast<double>(coefficients.data[i]);
        if (i + 1 < coefficients.count) os << std::endl;
    }
}

bool KaSysVarComb::equals(const KaSysVarComb& other) const {
    // Written as a negated == so that a NaN counts as different; a combination holding one is
    // unequal even to itself.
    if (!(constant == other.constant)) return false;
    if (coefficients.count != other.coefficients.count || variableIds.count != other.variableIds.count) return false;
    for (int i = 0; i < coefficients.count; ++i)
        if (!(coefficients.data[i] == other.coefficients.data[i])) return false;
    for (int i = 0; i < variableIds.count; ++i)
        if (variableIds.data[i] != other.variableIds.data[i]) return false;
    return true;
}
