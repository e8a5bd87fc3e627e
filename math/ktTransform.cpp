// Elementary transform steps applied in place. Each rotation computes its sine
// and cosine once and replaces the two affected rows (or columns) together
// from their old values.
#include "math/ktTransform.h"

#include "math/ktRotationVector.h"

#include <cmath>

namespace {

// rowA' = c·rowA + s·rowB, rowB' = c·rowB - s·rowA over the first `columns`
// elements of two rows of a matrix with `stride` floats per row.
void rotateRows(float* m, int stride, int columns, int rowA, int rowB, float angle)
{
    // Both old values are saved before either row is written, because each new value needs the two
    // of them. A quarter turn of the identity with rowA 0 and rowB 1 gives the rows (0, 1, 0) and
    // (-1, 0, 0).
    float s, c;
    sincosf(angle, &s, &c);
    float* a = m + stride * rowA;
    float* b = m + stride * rowB;
    for (int k = 0; k < columns; ++k) {
        const float oldA = a[k];
        const float oldB = b[k];
        a[k] = c * oldA + s * oldB;
        b[k] = c * oldB - s * oldA;
    }
}

// colA' = c·colA - s·colB, colB' = s·colA + c·colB over the first `rows` rows.
void rotateColumns(float* m, int stride, int rows, int colA, int colB, float angle)
{
    float s, c;
    sincosf(angle, &s, &c);
    for (int r = 0; r < rows; ++r) {
        float* row = m + stride * r;
        const float oldA = row[colA];
        const float oldB = row[colB];
        row[colA] = c * oldA - s * oldB;
        row[colB] = s * oldA + c * oldB;
    }
}

}  // namespace

void ktMat4TranslateX(KtCoordSystem& M, float d)
{
    // All four columns are summed, as in a full product. With an affine M, column 3 of rows 0 to 2
    // is 0, so M.m[15] keeps its value.
    for (int c = 0; c < 4; ++c)
        M.m[12 + c] += d * M.m[c];
}

void ktMat4TranslateY(KtCoordSystem& M, float d)
{
    for (int c = 0; c < 4; ++c)
        M.m[12 + c] += d * M.m[4 + c];
}

void ktMat4TranslateZ(KtCoordSystem& M, float d)
{
    for (int c = 0; c < 4; ++c)
        M.m[12 + c] += d * M.m[8 + c];
}

void ktMat4Translate(KtCoordSystem& M, float x, float y, float z)
{
    for (int c = 0; c < 4; ++c)
        M.m[12 + c] += x * M.m[c] + y * M.m[4 + c] + z * M.m[8 + c];
}

void ktMat4TranslateByPoint(KtCoordSystem& M, const KtPoint& p)
{
    ktMat4Translate(M, p.x, p.y, p.z);
}

void ktMat4PreScale(KtCoordSystem& M, float sx, float sy, float sz)
{
    const float factors[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            M.m[4 * r + c] *= factors[r];
}

void ktMat4PreScaleByPoint(KtCoordSystem& M, const KtPoint& p)
{
    ktMat4PreScale(M, p.x, p.y, p.z);
}

void ktMat4RotateX(KtCoordSystem& M, float angle)
{
    // Three columns are passed, so column 3 is left alone, and row 3 is not one of the pair, so
    // the translation stays.
    rotateRows(M.m, 4, 3, 1, 2, angle);
}

void ktMat4RotateY(KtCoordSystem& M, float angle)
{
    // The pair is (2, 0) and not (0, 2), following the cycle X, Y, Z. Swapping the two would turn
    // the other way and disagree with ktAxisAngleToMat3 about Y.
    rotateRows(M.m, 4, 3, 2, 0, angle);
}

void ktMat4RotateZ(KtCoordSystem& M, float angle)
{
    rotateRows(M.m, 4, 3, 0, 1, angle);
}

void ktMat4RotateAxis(KtCoordSystem& M, const KtPoint& axis, float angle)
{
    float R[9];
    ktAxisAngleToMat3(R, axis, angle);
    // Each new row mixes all three old ones, so rows 0 to 2 are copied first; working in place
    // would feed row 0's new values into rows 1 and 2.
    float rows[12];
    for (int i = 0; i < 12; ++i)
        rows[i] = M.m[i];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            M.m[4 * r + c] = R[3 * r] * rows[c] + R[3 * r + 1] * rows[4 + c] + R[3 * r + 2] * rows[8 + c];
}

void ktMat4PostTranslateX(KtCoordSystem& M, float d)
{
    // The step is weighted by column 3, which in an affine matrix is 0 for rows 0 to 2 and 1 for
    // row 3, so there only the translation moves.
    for (int r = 0; r < 4; ++r)
        M.m[4 * r] += d * M.m[4 * r + 3];
}

void ktMat4PostTranslateY(KtCoordSystem& M, float d)
{
    for (int r = 0; r < 4; ++r)
        M.m[4 * r + 1] += d * M.m[4 * r + 3];
}

void ktMat4PostTranslateZ(KtCoordSystem& M, float d)
{
    for (int r = 0; r < 4; ++r)
        M.m[4 * r + 2] += d * M.m[4 * r + 3];
}

void ktMat4PostTranslate(KtCoordSystem& M, float x, float y, float z)
{
    // The three steps may run in any order: each reads column 3 and writes a different one of
    // columns 0 to 2.
    ktMat4PostTranslateX(M, x);
    ktMat4PostTranslateY(M, y);
    ktMat4PostTranslateZ(M, z);
}

void ktMat4PostTranslateByPoint(KtCoordSystem& M, const KtPoint& p)
{
    ktMat4PostTranslate(M, p.x, p.y, p.z);
}

void ktMat4PostScale(KtCoordSystem& M, float sx, float sy, float sz)
{
    for (int r = 0; r < 4; ++r) {
        M.m[4 * r] *= sx;
        M.m[4 * r + 1] *= sy;
        M.m[4 * r + 2] *= sz;
    }
}

void ktMat4PostScaleByPoint(KtCoordSystem& M, const KtPoint& p)
{
    ktMat4PostScale(M, p.x, p.y, p.z);
}

void ktMat4PostRotateX(KtCoordSystem& M, float angle)
{
    // Four rows are passed, so the translation row turns too and the frame's origin swings about
    // the parent's origin, unlike in ktMat4RotateX.
    rotateColumns(M.m, 4, 4, 1, 2, angle);
}

void ktMat4PostRotateY(KtCoordSystem& M, float angle)
{
    // Columns (2, 0) in this order for the same sign reason as in ktMat4RotateY.
    rotateColumns(M.m, 4, 4, 2, 0, angle);
}

void ktMat4PostRotateZ(KtCoordSystem& M, float angle)
{
    rotateColumns(M.m, 4, 4, 0, 1, angle);
}

void ktMat4PostRotateAxis(KtCoordSystem& M, const KtPoint& axis, float angle)
{
    float R[9];
    ktAxisAngleToMat3(R, axis, angle);
    for (int r = 0; r < 4; ++r) {
        float* row = M.m + 4 * r;
        // The row's old values are held here because the loop overwrites them while later columns
        // still need them.
        const float x = row[0], y = row[1], z = row[2];
        for (int c = 0; c < 3; ++c)
            row[c] = x * R[c] + y * R[3 + c] + z * R[6 + c];
    }
}

void ktMat4AboutPoint(KtCoordSystem& M, const KtPoint& p)
{
    // The first step puts p at the origin before M acts and the second moves it back afterwards.
    // With M a quarter turn about Z and p = (1, 0, 0), row 3 becomes (1, -1, 0), and p maps to (0,
    // 1, 0) + (1, -1, 0), which is p again.
    ktMat4Translate(M, -p.x, -p.y, -p.z);
    ktMat4PostTranslate(M, p.x, p.y, p.z);
}

void ktMat3RotateX(float* R, float angle)
{
    // A 3x3 matrix has three floats per row, so stride and column count are both 3 here.
    rotateRows(R, 3, 3, 1, 2, angle);
}

void ktMat3RotateY(float* R, float angle)
{
    rotateRows(R, 3, 3, 2, 0, angle);
}

void ktMat3RotateZ(float* R, float angle)
{
    rotateRows(R, 3, 3, 0, 1, angle);
}

void ktMat3PostRotateX(float* R, float angle)
{
    rotateColumns(R, 3, 3, 1, 2, angle);
}

void ktMat3PostRotateY(float* R, float angle)
{
    rotateColumns(R, 3, 3, 2, 0, angle);
}

void ktMat3PostRotateZ(float* R, float angle)
{
    rotateColumns(R, 3, 3, 0, 1, angle);
}

void ktMat3PostScale(float* R, float a, float b, float c)
{
    for (int r = 0; r < 3; ++r) {
        R[3 * r] *= a;
        R[3 * r + 1] *= b;
        R[3 * r + 2] *= c;
    }
}
