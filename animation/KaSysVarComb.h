// KaSysVarComb: a linear combination of system variables plus a constant,
// the amount by which a combination transform (KaCombTranslation,
// KaCombRotation) moves its body. Term i pairs variableIds[i] with
// coefficients[i]; its value in a frame is
//     constant + sum of coefficients[i] * (value of variable variableIds[i])
// where variable k is the frame's value at index k - 1.
//
//     KaSysVarComb sum(coefficients, ids, 0.5f);
//     float amount = sum.evaluate(frame);
//     sum.distribute(frame, 2.0f);   // least-norm change that reaches 2
#pragma once

#include "toolkit/containers/KtArray.h"

#include <iosfwd>

class KaFrame;

class KaSysVarComb {
public:
    float constant = 0;
    // Always as long as variableIds.
    KtDArray<float> coefficients;
    // The variable ids of the terms, each at least 1 in every combination
    // the system builds or reads.
    KtDArray<int> variableIds;

    // No terms, constant 0.
    KaSysVarComb() = default;
    // Copies of both arrays; when their lengths differ, both are cut to the
    // shorter one so that every term has an id and a coefficient.
    KaSysVarComb(const KtArray<float>& coefficients, const KtArray<int>& ids, float constant);
    KaSysVarComb(const KaSysVarComb& other) = default;
    KaSysVarComb& operator=(const KaSysVarComb& other) = default;

    [[nodiscard]] int termCount() const { return variableIds.count; }

    // The value of the combination in the frame, in single precision. A term
    // whose id does not name a value of the frame (below 1 or beyond its
    // count) contributes nothing.
    [[nodiscard]] float evaluate(const KaFrame& frame) const;
    // Changes the values of the terms' variables by the least-norm amount
    // that makes the combination reach target: with S the sum of the squared
    // coefficients of the terms whose ids lie within the frame, each such
    // variable grows by (target - current) * coefficient / S. Nothing changes
    // when S is not above 0 (or not a number). An id used by two terms gets
    // both increments.
    void distribute(KaFrame& frame, float target) const;

    // Appends the term (id, coefficient).
    void appendTerm(int id, float coefficient);
    // Removes the terms at the given 0-based positions, keeping the others in
    // order; positions that name no term are ignored.
    void removeTerms(const KtArray<int>& positions);
    void removeTerm(int position);

    // "  System Variables:", then "  " and each id on its own line, then
    // "  Coefficients:" and "  " with each coefficient (as a double in the
    // stream's format), a line end after every coefficient but the last.
    // Line ends are flushed; numbers are in the "C" form.
    void print(std::ostream& os) const;
    // Equal constants (a NaN is unequal to everything) and the same
    // coefficients and ids in the same order.
    [[nodiscard]] bool equals(const KaSysVarComb& other) const;
};
