// Free functions on 4x4 single-precision transforms (KtCoordSystem): copies and
// element-wise arithmetic, point and 4-vector transforms, full and affine
// products, the rotation part and translation row of a frame, determinants and
// minors by cofactor expansion, equality tests and printing. Points are row
// vectors and the translation is row 3. Unless a comment says otherwise the
// output may be the same matrix as an input.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"

#include <iosfwd>

// The 4x4 identity.
inline constexpr KtCoordSystem ktMat4Identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// dst = a · b.
void ktMat4Multiply(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b);

// The 4x4 product through which the model and animation code compose frames
// (global = local · parentGlobal). It holds ktMat4Multiply; nothing in the
// system assigns it.
using KtMat4MultiplyFunction = void(KtCoordSystem& dst, const KtCoordSystem& a,
                                    const KtCoordSystem& b);
extern KtMat4MultiplyFunction* ktMat4MultiplyFn;

void ktMat4Copy(KtCoordSystem& dst, const KtCoordSystem& src);
// All four diagonal elements = value, the twelve others 0.
void ktMat4SetScaledIdentity(KtCoordSystem& M, float value);
// Elements 0, 5, 10 and 15 = value; the others keep their contents.
void ktMat4SetDiagonal(KtCoordSystem& M, float value);
// Every element plus s.
void ktMat4AddScalar(KtCoordSystem& dst, const KtCoordSystem& src, float s);
void ktMat4Add(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b);
void ktMat4Subtract(KtCoordSystem& dst, const KtCoordSystem& a, const KtCoordSystem& b);
// Every element times s.
void ktMat4ScaleInPlace(KtCoordSystem& M, float s);
void ktMat4Transpose(KtCoordSystem& dst, const KtCoordSystem& src);
void ktMat4TransposeInPlace(KtCoordSystem& M);
// Exact equality of all sixteen elements; a NaN element is never equal.
[[nodiscard]] bool ktMat4Equal(const KtCoordSystem& a, const KtCoordSystem& b);
// False as soon as two elements differ by more than 1e-4; a NaN difference
// does not count as a difference.
[[nodiscard]] bool ktMat4ApproxEqual(const KtCoordSystem& a, const KtCoordSystem& b);
// False when any element is NaN.
[[nodiscard]] bool ktMat4HasNoNaN(const KtCoordSystem& M);
// No NaN, elements 3, 7 and 11 exactly 0 and element 15 exactly 1.
[[nodiscard]] bool ktMat4IsAffine(const KtCoordSystem& M);

// dst = (p, 1) · M divided by the resulting w (three floats each; dst may be
// p). A zero w gives non-finite components.
void ktMat4TransformPoint(float* dst, const float* p, const KtCoordSystem& M);
// dst = M · (p, 1) as a column vector divided by the resulting w.
void ktMat4TransformPointColumn(float* dst, const KtCoordSystem& M, const float* p);
// dst = v · M for the row 4-vector v.
void ktVec4MulMat4(float* dst, const float* v, const KtCoordSystem& M);
// dst = M · v for the column 4-vector v.
void ktMat4MulVec4(float* dst, const KtCoordSystem& M, const float* v);
void ktVec4Copy(float* dst, const float* src);

// M := M · N for affine matrices: column 3 of both is taken as (0, 0, 0, 1)
// and column 3 of M keeps its contents.
void ktMat4MultiplyAffine(KtCoordSystem& M, const KtCoordSystem& N);
// M := M · [N3 0; 0 1] for the 3x3 N3: columns 0-2 of every row; column 3 kept.
void ktMat4PostMultiplyMat3(KtCoordSystem& M, const float* N3);
// M := [N3 0; 0 1] · M on the upper 3x3 only; row 3 and column 3 kept.
void ktMat4PreMultiplyMat3(KtCoordSystem& M, const float* N3);

// dst (3x3) = the upper-left 3x3 of M.
void ktMat4GetRotation(const KtCoordSystem& M, float* dst);
// The upper-left 3x3 of M = src; row 3 and column 3 kept.
void ktMat4SetRotation(KtCoordSystem& M, const float* src);
// dst (three floats) = (m12, m13, m14).
void ktMat4GetTranslation(const KtCoordSystem& M, float* dst);
[[nodiscard]] KtPoint ktMat4Translation(const KtCoordSystem& M);
// (m12, m13, m14) = t (three floats); nothing else changes.
void ktMat4SetTranslation(KtCoordSystem& M, const float* t);
void ktMat4SetTranslationRow(KtCoordSystem& M, const KtPoint& t);
// M = [R 0; t 1].
void ktMat4FromRotationTranslation(KtCoordSystem& M, const float* R, const KtPoint& t);

// Determinant of the n x n matrix whose element (i, j) is M(rows[i], cols[j]),
// by expansion along the first listed row. The lists hold 1 to 4 indices 0-3.
[[nodiscard]] float ktMat4SubDeterminant(const KtCoordSystem& M, const int* rows, const int* cols,
                                         int n);
// ktMat4SubDeterminant of the lists without position i of rows and j of cols.
[[nodiscard]] float ktMat4Minor(const KtCoordSystem& M, const int* rows, const int* cols, int i,
                                int j, int n);
// (-1)^(i+j) times ktMat4Minor.
[[nodiscard]] float ktMat4Cofactor(const KtCoordSystem& M, const int* rows, const int* cols, int i,
                                   int j, int n);
// The same three functions on a plain array of sixteen floats in the same layout.
[[nodiscard]] float ktMat4SubDeterminant(const float* A, const int* rows, const int* cols, int n);
[[nodiscard]] float ktMat4Minor(const float* A, const int* rows, const int* cols, int i, int j,
                                int n);
[[nodiscard]] float ktMat4Cofactor(const float* A, const int* rows, const int* cols, int i, int j,
                                   int n);
// Copies src[0 .. count-1] to dst leaving out position skip, order kept.
void ktIndexListWithout(int* dst, const int* src, int count, int skip);
// Determinant of a plain array of sixteen floats.
[[nodiscard]] float ktFloat16Determinant(const float* A);
// Cofactor (i, j) of a plain array of sixteen floats.
[[nodiscard]] float ktFloat16Cofactor(const float* A, int i, int j);

// The angle whose sine is given (clamped to [-1, 1]), in the half turn chosen
// by the sign of the cosine: pi - asin(sine) when the cosine is negative.
[[nodiscard]] float ktAngleFromSine(float sine, float cosine);

// Printing uses the stream's current format flags and precision.
// "[", each element in a field of 14 followed by two blanks, "]", then a flush.
void ktMat4PrintRow(float e0, float e1, float e2, float e3, std::ostream& out);
// The four rows by ktMat4PrintRow inside "[\n" ... "\n]", then a flush.
void ktMat4Print(const KtCoordSystem& M, std::ostream& out);
// "[\n", each row as "  [ " with every element followed by " " and "]\n",
// then "\n]"; no flush.
std::ostream& ktMat4Write(std::ostream& out, const KtCoordSystem& M);
