// Free functions on 3x3 single-precision matrices held as nine floats,
// row-major (element (r, c) at index 3r + c), with points as row vectors
// (p' = p · M, so in A · B the left factor acts first on a point).
// Unless a comment says otherwise the output may be the same array as an input.
#pragma once

#include "math/KtPoint.h"

#include <iosfwd>

// The 3x3 identity.
inline constexpr float ktMat3Identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void ktMat3Copy(float* dst, const float* src);
// dst = a · b.
void ktMat3Multiply(float* dst, const float* a, const float* b);
// dst = v · M for the row vector v.
void ktVec3MulMat3(float* dst, const float* v, const float* M);
// dst = M · v for the column vector v.
void ktMat3MulVec3(float* dst, const float* M, const float* v);
// Every element times s.
void ktMat3Scale(float* dst, const float* src, float s);
// Every element plus s.
void ktMat3AddScalar(float* dst, const float* src, float s);
// Every element minus s.
void ktMat3SubtractScalar(float* dst, const float* src, float s);
void ktMat3Add(float* dst, const float* a, const float* b);
void ktMat3Subtract(float* dst, const float* a, const float* b);
void ktMat3Transpose(float* dst, const float* src);
void ktMat3TransposeInPlace(float* M);
void ktMat3ScaleInPlace(float* M, float s);
// M = M + N.
void ktMat3AddInPlace(float* M, const float* N);
[[nodiscard]] float ktMat3Determinant(const float* M);
// Diagonal = value, every other element 0.
void ktMat3SetScaledIdentity(float* M, float value);
// Diagonal = value; the other elements keep their contents.
void ktMat3SetDiagonal(float* M, float value);
// Exact equality of all nine elements; a NaN element is never equal.
[[nodiscard]] bool ktMat3Equal(const float* a, const float* b);
// False as soon as two elements differ by more than 1e-4; a NaN difference
// does not count as a difference.
[[nodiscard]] bool ktMat3ApproxEqual(const float* a, const float* b);
// False when any element is NaN; infinities pass.
[[nodiscard]] bool ktMat3HasNoNaN(const float* M);
// True when the determinant is greater than 0.
[[nodiscard]] bool ktMat3IsRightHanded(const float* M);
// Multiplies the component of row i (0-2) along the direction of v by |v| and
// keeps the part perpendicular to v. A zero v gives non-finite elements.
void ktMat3StretchRow(float* M, int i, const KtPoint& v);
// ktMat3StretchRow on rows 0, 1 and 2 in turn: M := M · (I + (|v| - 1)·u·uᵀ)
// with u the direction of v.
void ktMat3ScaleAlong(float* M, const KtPoint& v);

// Printing uses the stream's current format flags and precision.
// "[", each element in a field of 14 followed by two blanks, "]", then a flush.
void ktMat3PrintRow(float e0, float e1, float e2, std::ostream& out);
// The three rows by ktMat3PrintRow inside "[\n" ... "\n]", then a flush.
void ktMat3Print(const float* M, std::ostream& out);
// "[\n", each row as "  [ " with every element followed by " " and "]\n",
// then "\n]"; no flush.
std::ostream& ktMat3Write(std::ostream& out, const float* M);
