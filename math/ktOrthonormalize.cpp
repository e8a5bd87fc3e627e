// Orthonormalisation of 3x3 rotations by a binomial series and by averaging
// with the cofactor matrix.
#include "math/ktOrthonormalize.h"

#include "math/ktMat3.h"
#include "math/ktMat4.h"

#include <cmath>

void ktMat3OrthonormalizeSeries(float* M)
{
    // The coefficients of x, x², ..., x⁹ in (1 + x)^(-1/2); all exact in binary.
    static const float coefficients[9] = {-0.5f,          0.375f,         -0.3125f,
                                          0.2734375f,     -0.24609375f,   0.2255859375f,
                                          -0.20947265625f, 0.196380615234375f,
                                          -0.1854705810546875f};
    float transposed[9];
    ktMat3Transpose(transposed, M);
    float x[9];
    ktMat3Multiply(x, transposed, M);
    ktMat3Subtract(x, x, ktMat3Identity);

    float power[9];
    float sum[9];
    ktMat3Copy(power, ktMat3Identity);
    ktMat3Copy(sum, ktMat3Identity);
    for (const float coefficient : coefficients) {
        ktMat3Multiply(power, power, x);
        float term[9];
        ktMat3Scale(term, power, coefficient);
        ktMat3Add(sum, sum, term);
    }
    ktMat3Multiply(M, M, sum);
}

void ktMat4Orthonormalize(KtCoordSystem& M)
{
    float rotation[9];
    ktMat4GetRotation(M, rotation);
    ktMat3OrthonormalizeSeries(rotation);
    ktMat4SetRotation(M, rotation);
}

namespace {

void normalizeRows(float* N)
{
    for (int r = 0; r < 3; ++r) {
        float* row = N + 3 * r;
        const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        for (int c = 0; c < 3; ++c)
            row[c] /= length;
    }
}

void normalizeColumns(float* N)
{
    for (int c = 0; c < 3; ++c) {
        const float length = std::sqrt(N[c] * N[c] + N[3 + c] * N[3 + c] + N[6 + c] * N[6 + c]);
        for (int r = 0; r < 3; ++r)
            N[3 * r + c] /= length;
    }
}

// cof(r, c) = (-1)^(r+c) times the minor of (r, c); taking rows and columns
// cyclically after r and c gives the sign without a separate factor.
void cofactorMatrix(float* dst, const float* N)
{
    for (int r = 0; r < 3; ++r) {
        const int r1 = (r + 1) % 3;
        const int r2 = (r + 2) % 3;
        for (int c = 0; c < 3; ++c) {
            const int c1 = (c + 1) % 3;
            const int c2 = (c + 2) % 3;
            dst[3 * r + c] = N[3 * r1 + c1] * N[3 * r2 + c2] - N[3 * r1 + c2] * N[3 * r2 + c1];
        }
    }
}

}  // namespace

void ktMat3Orthonormalize(float* M)
{
    float N[9];
    ktMat3Copy(N, M);
    for (int pass = 0; pass < 2; ++pass) {
        normalizeRows(N);
        normalizeColumns(N);
        // For a rotation the cofactor matrix is the matrix itself; for a
        // mirror it is the negated matrix, so it is negated back rather than
        // cancelling the matrix out.
        float cofactors[9];
        cofactorMatrix(cofactors, N);
        const float sign = ktMat3Determinant(N) < 0 ? -1.0f : 1.0f;
        for (int i = 0; i < 9; ++i)
            N[i] = 0.5f * (N[i] + sign * cofactors[i]);
    }
    ktMat3Copy(M, N);
}
