// 3x3 matrix arithmetic, tests and printing. Products go through locals so
// that the destination may be one of the factors.
#include "math/ktMat3.h"

#include <cmath>
#include <iomanip>
#include <ostream>

// Computes on nine-float arrays and keeps no state between calls. Element-wise functions read and
// write the same index in one step, so they also work in place, and ktMat3ScaleInPlace and
// ktMat3AddInPlace just pass M as both source and destination. The stretch functions change M one
// row at a time, and the print functions only format to the given stream.
void ktMat3Copy(float* dst, const float* src)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = src[i];
}

void ktMat3Multiply(float* dst, const float* a, const float* b)
{
    float left[9];
    float right[9];
    ktMat3Copy(left, a);
    ktMat3Copy(right, b);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            dst[3 * r + c] = left[3 * r] * right[c] + left[3 * r + 1] * right[3 + c]
                             + left[3 * r + 2] * right[6 + c];
}

void ktVec3MulMat3(float* dst, const float* v, const float* M)
{
    const float x = v[0], y = v[1], z = v[2];
    for (int c = 0; c < 3; ++c)
        dst[c] = x * M[c] + y * M[3 + c] + z * M[6 + c];
}

void ktMat3MulVec3(float* dst, const float* M, const float* v)
{
    const float x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r)
        dst[r] = M[3 * r] * x + M[3 * r + 1] * y + M[3 * r + 2] * z;
}

void ktMat3Scale(float* dst, const float* src, float s)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = src[i] * s;
}

void ktMat3AddScalar(float* dst, const float* src, float s)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = src[i] + s;
}

void ktMat3SubtractScalar(float* dst, const float* src, float s)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = src[i] - s;
}

void ktMat3Add(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = a[i] + b[i];
}

void ktMat3Subtract(float* dst, const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        dst[i] = a[i] - b[i];
}

void ktMat3Transpose(float* dst, const float* src)
{
    // With dst equal to src, writing straight to dst would put element 3 into element 1 before
    // element 1 is read for position 3.
    float t[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[3 * r + c] = src[3 * c + r];
    ktMat3Copy(dst, t);
}

void ktMat3TransposeInPlace(float* M)
{
    auto swap = [M](int i, int j) {
        const float t = M[i];
        M[i] = M[j];
        M[j] = t;
    };
    // Each pair is (r, c) and (c, r); elements 0, 4 and 8 lie on the diagonal and stay.
    swap(1, 3);
    swap(2, 6);
    swap(5, 7);
}

void ktMat3ScaleInPlace(float* M, float s)
{
    ktMat3Scale(M, M, s);
}

void ktMat3AddInPlace(float* M, const float* N)
{
    ktMat3Add(M, M, N);
}

float ktMat3Determinant(const float* M)
{
    // Expands along row 0. The minus sign of the middle term is folded into its bracket by
    // swapping the two products.
    return M[0] * (M[4] * M[8] - M[5] * M[7]) + M[1] * (M[5] * M[6] - M[8] * M[3])
           + M[2] * (M[3] * M[7] - M[4] * M[6]);
}

void ktMat3SetScaledIdentity(float* M, float value)
{
    for (int i = 0; i < 9; ++i)
        M[i] = 0.0f;
    // Must follow the loop, which would otherwise zero the diagonal.
    ktMat3SetDiagonal(M, value);
}

void ktMat3SetDiagonal(float* M, float value)
{
    M[0] = value;
    M[4] = value;
    M[8] = value;
}

bool ktMat3Equal(const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

bool ktMat3ApproxEqual(const float* a, const float* b)
{
    for (int i = 0; i < 9; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-4f)
            return false;
    return true;
}

bool ktMat3HasNoNaN(const float* M)
{
    for (int i = 0; i < 9; ++i)
        if (std::isnan(M[i]))
            return false;
    return true;
}

bool ktMat3IsRightHanded(const float* M)
{
    // The value of ktMat3Determinant expanded along row 2 instead, so rounding near zero may
    // differ between the two. Zero or NaN gives false.
    const float det = (M[0] * M[4] - M[1] * M[3]) * M[8] + (M[1] * M[5] - M[4] * M[2]) * M[6]
                      + (M[3] * M[2] - M[5] * M[0]) * M[7];
    return det > 0.0f;
}

void ktMat3StretchRow(float* M, int i, const KtPoint& v)
{
    float* row = M + 3 * i;
    const float length = ktVec3Length(v);
    const float along = row[0] * v.x + row[1] * v.y + row[2] * v.z;
    // along / length is the row's component on the direction of v; times (length - 1) / length it
    // becomes the multiple of v to add. Row (1, 0, 0) with v (2, 0, 0): length 2, along 2, factor
    // 0.5, new row (2, 0, 0). A unit v gives factor 0 and leaves the row alone.
    const float factor = (along / length) * (length - 1.0f) / length;
    row[0] = row[0] + factor * v.x;
    row[1] = row[1] + factor * v.y;
    row[2] = row[2] + factor * v.z;
}

void ktMat3ScaleAlong(float* M, const KtPoint& v)
{
    for (int i = 0; i < 3; ++i)
        ktMat3StretchRow(M, i, v);
}

void ktMat3PrintRow(float e0, float e1, float e2, std::ostream& out)
{
    out << "[";
    // A stream drops its field width after one output, so it is set again for each element.
    for (const float e : {e0, e1, e2})
        out << std::setw(14) << e << "  ";
    out << "]" << std::flush;
}

void ktMat3Print(const float* M, std::ostream& out)
{
    out << "[\n";
    ktMat3PrintRow(M[0], M[1], M[2], out);
    out << "\n ";
    ktMat3PrintRow(M[3], M[4], M[5], out);
    out << "\n ";
    ktMat3PrintRow(M[6], M[7], M[8], out);
    out << "\n]" << std::flush;
}

std::ostream& ktMat3Write(std::ostream& out, const float* M)
{
    out << "[\n";
    for (int r = 0; r < 3; ++r) {
        out << "  [ ";
        for (int c = 0; c < 3; ++c)
            out << M[3 * r + c] << " ";
        out << "]\n";
    }
    out << "\n]";
    return out;
}
