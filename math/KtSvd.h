// Singular value decomposition A = U · diag(s) · Vᵀ of a float matrix by
// Householder bidiagonalisation and implicit-shift QR sweeps, in single
// precision, with the numerical rank and the pseudo-inverse built on it.
// The scaling code uses it to split a 3x3 body matrix into rotation and scale.
#pragma once

#include "math/KtFloatMatrix.h"
#include "toolkit/containers/KtArray.h"

class KtSvd {
public:
    // Left singular vectors as columns (m x nu).
    KtFloatMatrix u;
    // Right singular vectors as columns (n x n).
    KtFloatMatrix v;
    // The singular values, min(m + 1, n) of them, non-negative and in
    // descending order after a decomposition that converged.
    KtDArray<float> s;
    // Rows and columns of the decomposed matrix.
    int m = 0;
    int n = 0;
    // Columns of u: min(m, n) with the identity check, else m.
    int nu = 0;
    // Whether the last decomposition was asked to check for the identity.
    bool identityCheck = false;

    // Decomposes a, replacing u, v and s. With checkIdentity a matrix within
    // 1e-6 of the identity is taken as it is, and u and v are then filled
    // whatever wantU and wantV say; otherwise u is filled only with wantU and
    // v only with wantV (an unwanted one is left empty). An empty matrix gives
    // empty results. Non-finite elements end the sweeps after a fixed number
    // of them, with the values reached, which are then meaningless.
    void decompose(const KtFloatMatrix& a, bool checkIdentity, bool wantU, bool wantV);

    // The number of singular values greater than max(m, n) · s[0] · FLT_EPSILON;
    // 0 for an empty decomposition.
    [[nodiscard]] int rank() const;

    // The n x m pseudo-inverse V · diag(1/s) · Uᵀ. With useTolerance the values
    // not above the rank's tolerance count as 0, otherwise only exact zeros do.
    // The decomposition must have produced u and v.
    [[nodiscard]] KtFloatMatrix pseudoInverse(bool useTolerance) const;
};
