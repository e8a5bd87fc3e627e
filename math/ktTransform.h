// Builders that change a transform in place by one elementary step: a
// translation, a scale, or a rotation about X, Y, Z or an arbitrary axis.
// The pre-multiplying forms (M := X · M) act first on points, in the frame's
// own axes; the Post forms (M := M · X) act after M, in the parent's axes.
// Angles are radians; the rotations are those of the row-vector convention.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"

// Translation by d along the frame's X, Y or Z axis: row 3 += d · row 0, 1 or 2.
void ktMat4TranslateX(KtCoordSystem& M, float d);
void ktMat4TranslateY(KtCoordSystem& M, float d);
void ktMat4TranslateZ(KtCoordSystem& M, float d);
// row 3 += x · row 0 + y · row 1 + z · row 2.
void ktMat4Translate(KtCoordSystem& M, float x, float y, float z);
void ktMat4TranslateByPoint(KtCoordSystem& M, const KtPoint& p);
// Rows 0, 1 and 2 times sx, sy and sz; row 3 unchanged.
void ktMat4PreScale(KtCoordSystem& M, float sx, float sy, float sz);
void ktMat4PreScaleByPoint(KtCoordSystem& M, const KtPoint& p);
// M := R · M on columns 0-2 (column 3 is kept, as in a product of affine
// matrices).
void ktMat4RotateX(KtCoordSystem& M, float angle);
void ktMat4RotateY(KtCoordSystem& M, float angle);
void ktMat4RotateZ(KtCoordSystem& M, float angle);
// M := R(axis, angle) · M on rows 0-2, all four columns. The axis must have
// unit length; it is not normalised here.
void ktMat4RotateAxis(KtCoordSystem& M, const KtPoint& axis, float angle);

// Translation after M: column 0, 1 or 2 += d · column 3.
void ktMat4PostTranslateX(KtCoordSystem& M, float d);
void ktMat4PostTranslateY(KtCoordSystem& M, float d);
void ktMat4PostTranslateZ(KtCoordSystem& M, float d);
void ktMat4PostTranslate(KtCoordSystem& M, float x, float y, float z);
void ktMat4PostTranslateByPoint(KtCoordSystem& M, const KtPoint& p);
// Columns 0, 1 and 2 times sx, sy and sz, the translation row included.
void ktMat4PostScale(KtCoordSystem& M, float sx, float sy, float sz);
void ktMat4PostScaleByPoint(KtCoordSystem& M, const KtPoint& p);
// M := M · R on all four rows.
void ktMat4PostRotateX(KtCoordSystem& M, float angle);
void ktMat4PostRotateY(KtCoordSystem& M, float angle);
void ktMat4PostRotateZ(KtCoordSystem& M, float angle);
// M := M · R(axis, angle) on columns 0-2 of all four rows; unit axis required.
void ktMat4PostRotateAxis(KtCoordSystem& M, const KtPoint& axis, float angle);

// M := T(-p) · M · T(p), so that a rotation M acts about the point p.
void ktMat4AboutPoint(KtCoordSystem& M, const KtPoint& p);

// The same rotations for a 3x3 matrix R (nine row-major floats).
void ktMat3RotateX(float* R, float angle);
void ktMat3RotateY(float* R, float angle);
void ktMat3RotateZ(float* R, float angle);
void ktMat3PostRotateX(float* R, float angle);
void ktMat3PostRotateY(float* R, float angle);
void ktMat3PostRotateZ(float* R, float angle);
// Columns 0, 1 and 2 times a, b and c.
void ktMat3PostScale(float* R, float a, float b, float c);
