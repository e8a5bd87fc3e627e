// Quadratic, sampled, rotation and coordinate-system interpolation.
#include "math/ktInterpolation.h"

#include "math/KtPoint.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "math/ktRotationVector.h"

// Evaluates scalars, rotations and whole coordinate systems between two or three keys. Rotations
// are interpolated as rotation vectors relative to one key and then multiplied back onto that key.
// The coordinate-system functions split each matrix into rotation and translation, interpolate the
// two separately and assemble the result in a local before writing dst.
float ktQuadraticInterpolate(float t0, float y0, float t1, float y1, float t2, float y2, float t)
{
    // Lagrange form: r = (t1 - t0)(t2 - t0)(t1 - t2), and A t² + B t + C the
    // quadratic with its coefficients over r.
    const float r = (t1 * t2 - (t1 + t2 - t0) * t0) * (t1 - t2);
    // For the keys (0,0), (1,1), (2,4), r = -2 and A = (0 + 2 - 4) / -2 = 1, while B and C are 0,
    // which is t² again.
    const float A = ((t1 - t2) * y0 + (t2 - t0) * y1 + (t0 - t1) * y2) / r;
    const float B = ((t2 * t2 - t1 * t1) * y0 + (t0 * t0 - t2 * t2) * y1 + (t1 * t1 - t0 * t0) * y2) / r;
    const float C = ((t1 - t2) * t1 * t2 * y0 + t2 * t0 * (t2 - t0) * y1 + t0 * t1 * (t0 - t1) * y2) / r;
    return A * t * t + B * t + C;
}

float ktSampleCurve(const KtArray<float>& samples, float u)
{
    const int n = samples.count;
    const float x = (static_cast<float>(n) - 1) * u;
    // Clamped, so that a parameter outside [0, 1] (or NaN) stays in the array.
    int i;
    if (!(x > 0))
        i = 0;
    else if (x >= static_cast<float>(n - 1))
        i = n - 1;
    else
        i = static_cast<int>(x);
    const float a = samples.data[i];
    // The last sample has no successor, so it stands in for its own and the read stays inside the
    // array.
    const float b = i + 1 < n ? samples.data[i + 1] : a;
    const float f = x - static_cast<float>(i);
    // For samples 0, 0.5, 1 and u = 0.75, x = 1.5, i = 1 and f = 0.5, so the curve value is 0.75
    // and the result 0.25.
    return 1 - ((1 - f) * a + f * b);
}

float* ktInterpolateRotation(float* dst, const float* A, const float* B, float t)
{
    float transposedA[9];
    ktMat3Transpose(transposedA, A);
    float difference[9];
    // The transpose of a rotation is its inverse, so this is the turn that leads from A to B: at t
    // = 1 the final product is B · Aᵀ · A = B. Inputs with scale would break that.
    ktMat3Multiply(difference, B, transposedA);
    KtPoint v;
    ktMat3ToRotationVector(difference, v);
    v = {v.x * t, v.y * t, v.z * t};
    float step[9];
    ktRotationVectorToMat3(step, v);
    ktMat3Multiply(dst, step, A);
    return dst;
}

float* ktInterpolateRotation3(float* dst, const float* A, const float* B, const float* C, float t0,
                              float t1, float t2, float t)
{
    float transposedB[9];
    ktMat3Transpose(transposedB, B);
    float relative[9];
    KtPoint va;
    ktMat3Multiply(relative, A, transposedB);
    ktMat3ToRotationVector(relative, va);
    KtPoint vc;
    ktMat3Multiply(relative, C, transposedB);
    ktMat3ToRotationVector(relative, vc);

    // The Lagrange weights of the outer keys relative to the middle one:
    // wa = 1, wc = 0 at t0; both 0 at t1; wa = 0, wc = 1 at t2.
    const float a = t2 - t1;
    const float d = t - t1;
    const float b = t0 - t1;
    // Becomes zero as soon as two of the three key times coincide, so they must be distinct.
    const float denominator = b * a * (a - b);
    const float wa = a * d * (a - d) / denominator;
    const float wc = b * d * (d - b) / denominator;
    // B's own weight does not appear because its vector relative to itself is zero. With keys at
    // 0, 1, 2 and t = 1.5, wa = -0.125 and wc = 0.375, leaving an implied 0.75 for B.
    const KtPoint v = {wa * va.x + wc * vc.x, wa * va.y + wc * vc.y, wa * va.z + wc * vc.z};

    float step[9];
    ktRotationVectorToMat3(step, v);
    ktMat3Multiply(dst, step, B);
    return dst;
}

void ktInterpolateCoordSystem(KtCoordSystem& dst, const KtCoordSystem& A, const KtCoordSystem& B, float t)
{
    float rotationA[9], rotationB[9], rotation[9];
    ktMat4GetRotation(A, rotationA);
    ktMat4GetRotation(B, rotationB);
    ktInterpolateRotation(rotation, rotationA, rotationB, t);
    KtCoordSystem result = ktMat4Identity;
    ktMat4SetRotation(result, rotation);
    for (int k = 12; k < 15; ++k)
        result.m[k] = (B.m[k] - A.m[k]) * t + A.m[k];
    // Written last because dst may be A or B, whose translations are still read in the loop above.
    dst = result;
}

void ktInterpolateCoordSystem3(KtCoordSystem& dst, const KtCoordSystem& A, const KtCoordSystem& B,
                               const KtCoordSystem& C, float t0, float t1, float t2, float t)
{
    float rotationA[9], rotationB[9], rotationC[9], rotation[9];
    ktMat4GetRotation(A, rotationA);
    ktMat4GetRotation(B, rotationB);
    ktMat4GetRotation(C, rotationC);
    ktInterpolateRotation3(rotation, rotationA, rotationB, rotationC, t0, t1, t2, t);
    KtCoordSystem result = ktMat4Identity;
    ktMat4SetRotation(result, rotation);
    for (int k = 12; k < 15; ++k)
        result.m[k] = ktQuadraticInterpolate(t0, A.m[k], t1, B.m[k], t2, C.m[k], t);
    dst = result;
}
