// Matrix inverses and axis tests. The closed forms work on locals, so every
// destination may be its source.
#include "math/ktInverse.h"

#include "math/KtPoint.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"

#include <cmath>

namespace {

// Inverts 3x3 and 4x4 matrices by several routes that trade generality for work. The general ones
// divide cofactors by the determinant, the affine one inverts the 3x3 part and carries the
// translation through it, the rigid ones transpose, and the orthogonal ones strip the row lengths,
// invert rigidly and put the reciprocal lengths back. The axis tests check the properties the
// cheaper routes depend on, but no inverse calls them, so choosing a suitable route is up to the
// caller. A zero determinant or row length is not reported and leads to non-finite elements.
float rowLength(const float* row)
{
    return std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
}

float dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Selects every row and column, so that the index-driven determinant and cofactor functions work
// on the full matrix.
const int allIndices[4] = {0, 1, 2, 3};

}  // namespace

bool ktMat3AxesOrthogonal(const float* M)
{
    float unit[9];
    for (int r = 0; r < 3; ++r) {
        const float length = rowLength(M + 3 * r);
        for (int c = 0; c < 3; ++c)
            unit[3 * r + c] = M[3 * r + c] / length;
    }
    if (std::fabs(dot(unit, unit + 3)) > 1e-4f)
        return false;
    if (std::fabs(dot(unit, unit + 6)) > 1e-4f)
        return false;
    return std::fabs(dot(unit + 3, unit + 6)) <= 1e-4f;
}

bool ktMat4AxesOrthogonal(const KtCoordSystem& M)
{
    float upper[9];
    ktMat4GetRotation(M, upper);
    return ktMat3AxesOrthogonal(upper);
}

bool ktMat3AxesNormalized(const float* M)
{
    for (int r = 0; r < 3; ++r) {
        const double length = rowLength(M + 3 * r);
        // Written as a negated comparison so that a NaN length fails. A length of 1.00005 passes
        // and 1.0002 does not.
        if (!(std::fabs(length - 1.0) < 0.0001))
            return false;
    }
    return true;
}

bool ktMat4AxesNormalized(const KtCoordSystem& M)
{
    // The last column must match exactly; only the axis lengths get a tolerance.
    if (M.m[3] != 0.0f || M.m[7] != 0.0f || M.m[11] != 0.0f || M.m[15] != 1.0f)
        return false;
    float upper[9];
    ktMat4GetRotation(M, upper);
    return ktMat3AxesNormalized(upper);
}

void ktMat3Inverse(float* dst, const float* src)
{
    const float det = ktMat3Determinant(src);
    // The columns of src; row i of the inverse is columns i+1 × i+2 over det.
    float transposed[9];
    ktMat3Transpose(transposed, src);
    KtPoint columns[3];
    for (int i = 0; i < 3; ++i)
        columns[i] = KtPoint{transposed[3 * i], transposed[3 * i + 1], transposed[3 * i + 2]};
    for (int i = 0; i < 3; ++i) {
        KtPoint row;
        // Taking the columns cyclically, 2 and 0 for i = 1, gives the cofactors their signs
        // without an explicit minus.
        ktCross(row, columns[(i + 1) % 3], columns[(i + 2) % 3]);
        // For a diagonal matrix 2, 4, 5, row 0 is (0,4,0) × (0,0,5) = (20,0,0), and over the
        // determinant 40 that gives 0.5.
        dst[3 * i] = row.x / det;
        dst[3 * i + 1] = row.y / det;
        dst[3 * i + 2] = row.z / det;
    }
}

void ktMat4Inverse(KtCoordSystem& dst, const KtCoordSystem& src)
{
    const float* m = src.m;
    // 2x2 determinants of rows 2-3 (A, B, C, H, J, L) and of rows 0-1
    // (D, E, F, G, I, K), named by the column pairs they span.
    const float A = m[10] * m[15] - m[14] * m[11];  // rows 2-3, columns 2-3
    const float B = m[9] * m[15] - m[13] * m[11];   // columns 1-3
    const float C = m[14] * m[9] - m[13] * m[10];   // columns 1-2
    const float D = m[0] * m[5] - m[1] * m[4];      // rows 0-1, columns 0-1
    const float E = m[0] * m[6] - m[2] * m[4];      // columns 0-2
    const float F = m[0] * m[7] - m[4] * m[3];      // columns 0-3
    const float G = m[1] * m[6] - m[2] * m[5];      // columns 1-2
    const float H = m[8] * m[15] - m[12] * m[11];   // rows 2-3, columns 0-3
    const float I = m[1] * m[7] - m[5] * m[3];      // rows 0-1, columns 1-3
    const float J = m[8] * m[14] - m[10] * m[12];   // rows 2-3, columns 0-2
    const float K = m[2] * m[7] - m[6] * m[3];      // rows 0-1, columns 2-3
    const float L = m[13] * m[8] - m[9] * m[12];    // rows 2-3, columns 0-1
    // Laplace expansion over the upper two rows: each of their 2x2 determinants is paired with the
    // one below that spans the other two columns, as D on columns 0-1 with A on columns 2-3.
    const float det = D * A - E * B + C * F + G * H - I * J + K * L;

    // Each adjugate element is a 3x3 minor expanded along its row from rows
    // 0-1 times the 2x2 determinants of rows 2-3, or the other way round.
    KtCoordSystem inverse;
    float* r = inverse.m;
    r[0] = (m[5] * A - m[6] * B + m[7] * C) / det;
    r[1] = -(m[1] * A - m[2] * B + m[3] * C) / det;
    r[2] = (m[13] * K - m[14] * I + m[15] * G) / det;
    r[3] = -(m[9] * K - m[10] * I + m[11] * G) / det;
    r[4] = -(m[4] * A - m[6] * H + m[7] * J) / det;
    r[5] = (m[0] * A - m[2] * H + m[3] * J) / det;
    r[6] = -(m[12] * K - m[14] * F + m[15] * E) / det;
    r[7] = (m[8] * K - m[10] * F + m[11] * E) / det;
    r[8] = (m[4] * B - m[5] * H + m[7] * L) / det;
    r[9] = -(m[0] * B - m[1] * H + m[3] * L) / det;
    r[10] = (m[12] * I - m[13] * F + m[15] * D) / det;
    r[11] = -(m[8] * I - m[9] * F + m[11] * D) / det;
    // For a pure translation by 5 along x, J = -5 and m[5] = 1, so this element becomes -5, the
    // opposite shift.
    r[12] = -(m[4] * C - m[5] * J + m[6] * L) / det;
    r[13] = (m[0] * C - m[1] * J + m[2] * L) / det;
    r[14] = -(m[12] * G - m[13] * E + m[14] * D) / det;
    r[15] = (m[8] * G - m[9] * E + m[10] * D) / det;
    // m still points into src, so dst may only be written once all sixteen elements are done.
    dst = inverse;
}

void ktMat4InvertInPlace(KtCoordSystem& M)
{
    const float det = ktMat4SubDeterminant(M, allIndices, allIndices, 4);
    // Cofactors of the transposed matrix are already in adjugate order. The transpose leaves the
    // determinant unchanged, so the value taken before it remains valid.
    ktMat4TransposeInPlace(M);
    KtCoordSystem inverse;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inverse.m[4 * i + j] = ktMat4Cofactor(M, allIndices, allIndices, i, j, 4) / det;
    // Every cofactor reads the whole of M, so the results are collected aside and stored together.
    M = inverse;
}

void ktMat4AdjugateInPlace(KtCoordSystem& M)
{
    ktMat4TransposeInPlace(M);
    KtCoordSystem adjugate;
    // Without a division by the determinant this is also defined for singular matrices. The source
    // times the result is the determinant times the identity.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            adjugate.m[4 * i + j] = ktMat4Cofactor(M, allIndices, allIndices, i, j, 4);
    M = adjugate;
}

void ktMat4InverseAffine(KtCoordSystem& dst, const KtCoordSystem& src)
{
    float A[9];
    ktMat4GetRotation(src, A);
    const float t[3] = {src.m[12], src.m[13], src.m[14]};
    ktMat3Inverse(A, A);
    float shifted[3];
    // With row vectors q = p · A + t, so p = q · A⁻¹ - t · A⁻¹. The translation therefore has to
    // go through the already inverted A, and this step cannot move above the inversion.
    ktVec3MulMat3(shifted, t, A);
    ktMat4FromRotationTranslation(dst, A, KtPoint{-shifted[0], -shifted[1], -shifted[2]});
}

void ktMat4RigidInverse(KtCoordSystem& dst, const KtCoordSystem& src)
{
    // The copy allows dst to be src: the transposing loop would otherwise overwrite elements it
    // still has to read.
    const KtCoordSystem s = src;
    const float* m = s.m;
    const float tx = m[12], ty = m[13], tz = m[14];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst.m[4 * r + c] = m[4 * c + r];
    for (int i = 0; i < 3; ++i)
        dst.m[12 + i] = -(tx * m[4 * i] + ty * m[4 * i + 1] + tz * m[4 * i + 2]);
    dst.m[3] = 0.0f;
    dst.m[7] = 0.0f;
    dst.m[11] = 0.0f;
    dst.m[15] = 1.0f;
}

void ktMat4RigidInverseInPlace(KtCoordSystem& M)
{
    ktMat4RigidInverse(M, M);
}

void ktMat3RigidInverse(float* dst, const float* src)
{
    // Holds only for unit, mutually perpendicular rows; a uniform scale of 2 would stay 2 instead
    // of becoming 0.5.
    ktMat3Transpose(dst, src);
}

void ktMat4InverseOrthogonal(KtCoordSystem& dst, const KtCoordSystem& src)
{
    float lengths[3];
    // Measured before dst is touched, since dst may be src and the lengths are needed again at the
    // end.
    for (int r = 0; r < 3; ++r)
        lengths[r] = rowLength(src.m + 4 * r);
    dst = src;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst.m[4 * r + c] = dst.m[4 * r + c] / lengths[r];
    ktMat4RigidInverse(dst, dst);
    // src is a scale followed by a rotation, S · R, so its inverse is R⁻¹ · S⁻¹ and the reciprocal
    // lengths belong on the right.
    ktMat4PostScale(dst, 1.0f / lengths[0], 1.0f / lengths[1], 1.0f / lengths[2]);
}

void ktMat4InverseOrthogonalInPlace(KtCoordSystem& M)
{
    ktMat4InverseOrthogonal(M, M);
}

void ktMat3InverseOrthogonal(float* dst, const float* src)
{
    float lengths[3];
    for (int r = 0; r < 3; ++r)
        lengths[r] = rowLength(src + 3 * r);
    float normalised[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            normalised[3 * r + c] = src[3 * r + c] / lengths[r];
    // Source and destination are the same buffer here, so this depends on ktMat3Transpose
    // accepting that.
    ktMat3RigidInverse(normalised, normalised);
    // For rows (0,2,0), (-4,0,0), (0,0,1) the lengths are 2, 4, 1; the transposed unit rows
    // (0,-1,0), (1,0,0), (0,0,1) become (0,-0.25,0), (0.5,0,0), (0,0,1).
    ktMat3PostScale(normalised, 1.0f / lengths[0], 1.0f / lengths[1], 1.0f / lengths[2]);
    ktMat3Copy(dst, normalised);
}

void ktMat3InverseOrthogonalInPlace(float* M)
{
    ktMat3InverseOrthogonal(M, M);
}
