// 4x4 matrix arithmetic, products, frame parts, determinants and printing.
// Every function reads the inputs it needs before it writes, so callers may
// pass the same matrix as output and input (ktMat4MultiplyFn(M, M, N)).
#include "math/ktMat4.h"

#include "math/ktMat3.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>

// Builds, combines, applies and prints 4x4 transforms stored row by row. The frame functions touch
// the upper 3x3 and the translation in elements 12-14 separately, and hand 3x3 work to the ktMat3
// functions through nine-float copies. Determinants come from a recursion: ktMat4SubDeterminant
// calls ktMat4Cofactor, which calls ktMat4Minor, which calls ktMat4SubDeterminant again with index
// lists one shorter. This pointer is the only changeable state at file level, and it is set before
// any code runs, so static initialisers may call through it.
KtMat4MultiplyFunction* ktMat4MultiplyFn = ktMat4Multiply;

void ktMat4Multiply(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b)
{
    const float* x = a.m;
    const float* y = b.m;
    // dst may be a, b or both, and each element needs a whole row and column, so nothing is stored
    // until all sixteen are done.
    KtCoordSystem product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product.m[4 * r + c] = x[4 * r] * y[c] + x[4 * r + 1] * y[4 + c]
                                   + x[4 * r + 2] * y[8 + c] + x[4 * r + 3] * y[12 + c];
    dst = product;
}

void ktMat4Copy(KtCoordSystem& dst, const KtCoordSystem& src)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = src.m[i];
}

void ktMat4SetScaledIdentity(KtCoordSystem& M, float value)
{
    for (int i = 0; i < 16; ++i)
        M.m[i] = 0.0f;
    ktMat4SetDiagonal(M, value);
}

void ktMat4SetDiagonal(KtCoordSystem& M, float value)
{
    M.m[0] = value;
    M.m[5] = value;
    M.m[10] = value;
    M.m[15] = value;
}

void ktMat4AddScalar(KtCoordSystem& dst, const KtCoordSystem& src, float s)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = src.m[i] + s;
}

void ktMat4Add(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = a.m[i] + b.m[i];
}

void ktMat4Subtract(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b)
{
    for (int i = 0; i < 16; ++i)
        dst.m[i] = a.m[i] - b.m[i];
}

void ktMat4ScaleInPlace(KtCoordSystem& M, float s)
{
    for (int i = 0; i < 16; ++i)
        M.m[i] = M.m[i] * s;
}

void ktMat4Transpose(KtCoordSystem& dst, const KtCoordSystem& src)
{
    KtCoordSystem t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[4 * r + c] = src.m[4 * c + r];
    dst = t;
}

void ktMat4TransposeInPlace(KtCoordSystem& M)
{
    // Starting at r + 1 visits each of the six pairs once; starting at 0 would swap each pair
    // twice and undo the transpose.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(M.m[4 * r + c], M.m[4 * c + r]);
}

bool ktMat4Equal(const KtCoordSystem& a, const KtCoordSystem& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(a.m[i] == b.m[i]))
            return false;
    return true;
}

bool ktMat4ApproxEqual(const KtCoordSystem& a, const KtCoordSystem& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i] - b.m[i]) > 1e-4f)
            return false;
    return true;
}

bool ktMat4HasNoNaN(const KtCoordSystem& M)
{
    for (int i = 0; i < 16; ++i)
        if (std::isnan(M.m[i]))
            return false;
    return true;
}

bool ktMat4IsAffine(const KtCoordSystem& M)
{
    // The NaN test matters for the upper 3x3 and the translation, since a NaN in column 3 would
    // fail its comparison anyway. Infinities outside column 3 pass.
    return ktMat4HasNoNaN(M) && M.m[3] == 0.0f && M.m[7] == 0.0f && M.m[11] == 0.0f
           && M.m[15] == 1.0f;
}

void ktMat4TransformPoint(float* dst, const float* p, const KtCoordSystem& M)
{
    const float* m = M.m;
    const float x = p[0], y = p[1], z = p[2];
    // For an affine M this is 1 and the divisions change nothing; with a projective column 3 it
    // varies with the point.
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    dst[0] = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    dst[1] = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    dst[2] = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
}

// Gives the same result as ktMat4TransformPoint with the transposed matrix: the translation is
// read from elements 3, 7 and 11, and w from row 3.
void ktMat4TransformPointColumn(float* dst, const KtCoordSystem& M, const float* p)
{
    const float* m = M.m;
    const float x = p[0], y = p[1], z = p[2];
    const float w = x * m[12] + y * m[13] + z * m[14] + m[15];
    dst[0] = (x * m[0] + y * m[1] + z * m[2] + m[3]) / w;
    dst[1] = (x * m[4] + y * m[5] + z * m[6] + m[7]) / w;
    dst[2] = (x * m[8] + y * m[9] + z * m[10] + m[11]) / w;
}

void ktVec4MulMat4(float* dst, const float* v, const KtCoordSystem& M)
{
    const float* m = M.m;
    // Each component reads all of v, so dst may be v only because the results wait here.
    float t[4];
    for (int c = 0; c < 4; ++c)
        t[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    ktVec4Copy(dst, t);
}

void ktMat4MulVec4(float* dst, const KtCoordSystem& M, const float* v)
{
    const float* m = M.m;
    float t[4];
    for (int r = 0; r < 4; ++r)
        t[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3] * v[3];
    ktVec4Copy(dst, t);
}

void ktVec4Copy(float* dst, const float* src)
{
    for (int i = 0; i < 4; ++i)
        dst[i] = src[i];
}

void ktMat4MultiplyAffine(KtCoordSystem& M, const KtCoordSystem& N)
{
    // M is overwritten while the sums are formed, and N may be M itself, so both factors are
    // copied first.
    const KtCoordSystem left = M;
    const KtCoordSystem right = N;
    const float* a = left.m;
    const float* b = right.m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            float sum = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c];
            // Column 3 of the left factor counts as 0 in rows 0-2 and as 1 in row 3, so only the
            // translation row picks up N's translation. With identity upper parts, translations
            // (1, 0, 0) and (2, 0, 0) give (3, 0, 0).
            if (r == 3)
                sum = sum + b[12 + c];
            M.m[4 * r + c] = sum;
        }
}

void ktMat4PostMultiplyMat3(KtCoordSystem& M, const float* N3)
{
    float n[9];
    ktMat3Copy(n, N3);
    // Row 3 is included because the right factor acts after M and so transforms its translation
    // too: an N3 that doubles x turns translation (1, 2, 3) into (2, 2, 3).
    for (int r = 0; r < 4; ++r) {
        float row[3] = {M.m[4 * r], M.m[4 * r + 1], M.m[4 * r + 2]};
        ktVec3MulMat3(row, row, n);
        for (int c = 0; c < 3; ++c)
            M.m[4 * r + c] = row[c];
    }
}

// The left factor acts before M and has no translation of its own, so row 3 of the product is M's
// row 3 and needs no work. With column 3 of M at (0, 0, 0, 1) the result is the full 4x4 product.
void ktMat4PreMultiplyMat3(KtCoordSystem& M, const float* N3)
{
    float n[9];
    float upper[9];
    ktMat3Copy(n, N3);
    ktMat4GetRotation(M, upper);
    ktMat3Multiply(upper, n, upper);
    ktMat4SetRotation(M, upper);
}

void ktMat4GetRotation(const KtCoordSystem& M, float* dst)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst[3 * r + c] = M.m[4 * r + c];
}

void ktMat4SetRotation(KtCoordSystem& M, const float* src)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            M.m[4 * r + c] = src[3 * r + c];
}

void ktMat4GetTranslation(const KtCoordSystem& M, float* dst)
{
    dst[0] = M.m[12];
    dst[1] = M.m[13];
    dst[2] = M.m[14];
}

KtPoint ktMat4Translation(const KtCoordSystem& M)
{
    return KtPoint{M.m[12], M.m[13], M.m[14]};
}

void ktMat4SetTranslation(KtCoordSystem& M, const float* t)
{
    M.m[12] = t[0];
    M.m[13] = t[1];
    M.m[14] = t[2];
}

void ktMat4SetTranslationRow(KtCoordSystem& M, const KtPoint& t)
{
    const float row[3] = {t.x, t.y, t.z};
    ktMat4SetTranslation(M, row);
}

void ktMat4FromRotationTranslation(KtCoordSystem& M, const float* R, const KtPoint& t)
{
    // R may point into M.m. Without the copy, storing R[3] in element 4 would destroy R[4] before
    // it is read, because the rows are three floats apart in R and four in M.
    float rotation[9];
    ktMat3Copy(rotation, R);
    ktMat4SetRotation(M, rotation);
    M.m[3] = 0.0f;
    M.m[7] = 0.0f;
    M.m[11] = 0.0f;
    ktMat4SetTranslationRow(M, t);
    M.m[15] = 1.0f;
}

float ktMat4SubDeterminant(const float* A, const int* rows, const int* cols, int n)
{
    if (n < 1)
        return 0.0f;
    // Ends the recursion, and must come before the expansion: a cofactor of a one-element list has
    // an empty minor, which counts as 0 here and would lose the element.
    if (n == 1)
        return A[4 * rows[0] + cols[0]];
    // Expansion along the first listed row.
    float det = 0.0f;
    // Position 0 of rows is the expansion row, and i runs over positions in cols. For rows and
    // cols {0, 1} the sum is A[5]·A[0] - A[4]·A[1].
    for (int i = 0; i < n; ++i)
        det = det + ktMat4Cofactor(A, rows, cols, 0, i, n) * A[4 * rows[0] + cols[i]];
    return det;
}

// i and j are positions in the lists, not matrix indices: with rows {1, 3}, i = 0 leaves row 3.
// The local lists hold four entries, so n must not exceed 4.
float ktMat4Minor(const float* A, const int* rows, const int* cols, int i, int j, int n)
{
    int subRows[4];
    int subCols[4];
    ktIndexListWithout(subRows, rows, n, i);
    ktIndexListWithout(subCols, cols, n, j);
    return ktMat4SubDeterminant(A, subRows, subCols, n - 1);
}

float ktMat4Cofactor(const float* A, const int* rows, const int* cols, int i, int j, int n)
{
    const float sign = (i + j) % 2 == 0 ? 1.0f : -1.0f;
    return sign * ktMat4Minor(A, rows, cols, i, j, n);
}

float ktMat4SubDeterminant(const KtCoordSystem& M, const int* rows, const int* cols, int n)
{
    return ktMat4SubDeterminant(M.m, rows, cols, n);
}

float ktMat4Minor(const KtCoordSystem& M, const int* rows, const int* cols, int i, int j, int n)
{
    return ktMat4Minor(M.m, rows, cols, i, j, n);
}

float ktMat4Cofactor(const KtCoordSystem& M, const int* rows, const int* cols, int i, int j, int n)
{
    return ktMat4Cofactor(M.m, rows, cols, i, j, n);
}

// Leaving position 1 out of {0, 1, 2, 3} gives {0, 2, 3}. A skip outside 0 to count - 1 copies the
// whole list.
void ktIndexListWithout(int* dst, const int* src, int count, int skip)
{
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (i != skip)
            dst[kept++] = src[i];
}

namespace {
const int allIndices[4] = {0, 1, 2, 3};
}

float ktFloat16Determinant(const float* A)
{
    return ktMat4SubDeterminant(A, allIndices, allIndices, 4);
}

float ktFloat16Cofactor(const float* A, int i, int j)
{
    // With the full lists, positions equal matrix indices, so i and j are directly the row and
    // column.
    return ktMat4Cofactor(A, allIndices, allIndices, i, j, 4);
}

float ktAngleFromSine(float sine, float cosine)
{
    const float pi = 3.1415927f;
    // Rounding can push a computed sine just past 1, where asin would give NaN; the clamp prevents
    // that. asin alone covers -pi/2 to pi/2, and the cosine's sign picks the other half. Sine 0.5
    // with a negative cosine gives pi - 0.5236 = 2.618; sine -0.5 gives 3.665, so results can
    // exceed pi.
    const float angle = std::asin(std::clamp(sine, -1.0f, 1.0f));
    return 0.0f > cosine ? pi - angle : angle;
}

void ktMat4PrintRow(float e0, float e1, float e2, float e3, std::ostream& out)
{
    out << "[";
    for (const float e : {e0, e1, e2, e3})
        out << std::setw(14) << e << "  ";
    out << "]" << std::flush;
}

void ktMat4Print(const KtCoordSystem& M, std::ostream& out)
{
    const float* m = M.m;
    out << "[\n";
    for (int r = 0; r < 3; ++r) {
        ktMat4PrintRow(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3], out);
        out << "\n ";
    }
    // Row 3 stands outside the loop because the closing bracket follows it, not the blank that
    // indents another row.
    ktMat4PrintRow(m[12], m[13], m[14], m[15], out);
    out << "\n]" << std::flush;
}

std::ostream& ktMat4Write(std::ostream& out, const KtCoordSystem& M)
{
    out << "[\n";
    for (int r = 0; r < 4; ++r) {
        out << "  [ ";
        for (int c = 0; c < 4; ++c)
            out << M.m[4 * r + c] << " ";
        out << "]\n";
    }
    out << "\n]";
    return out;
}
