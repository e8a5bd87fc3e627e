// Reference computations for the matrix tests: straightforward double-precision
// products and transforms written independently of the library, so a test can
// compare the library's single-precision results against them.
#pragma once

#include <cmath>

namespace mat_reference {

// dst = a · b for n x n row-major matrices, in double precision.
inline void multiply(double* dst, const float* a, const float* b, int n)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double sum = 0;
            for (int k = 0; k < n; ++k)
                sum += double(a[n * r + k]) * double(b[n * k + c]);
            dst[n * r + c] = sum;
        }
}

// dst = v · M for a row vector v of n components.
inline void rowTimes(double* dst, const double* v, const float* M, int n)
{
    for (int c = 0; c < n; ++c) {
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += v[k] * double(M[n * k + c]);
        dst[c] = sum;
    }
}

// The elementary rotation about axis 0 (X), 1 (Y) or 2 (Z) for row vectors,
// written out from its definition: row k is the image of the unit vector k.
inline void elementaryRotation(float* R, int axis, double angle)
{
    const float c = float(std::cos(angle));
    const float s = float(std::sin(angle));
    const float x[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    const float y[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    const float z[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
    const float* chosen = axis == 0 ? x : axis == 1 ? y : z;
    for (int i = 0; i < 9; ++i)
        R[i] = chosen[i];
}

// The largest absolute difference between n values; NaN when any difference
// is NaN, so a test cannot pass on non-finite results.
template <typename A, typename B>
double maxDifference(const A* a, const B* b, int n)
{
    double worst = 0;
    for (int i = 0; i < n; ++i) {
        const double difference = std::fabs(double(a[i]) - double(b[i]));
        if (std::isnan(difference))
            return difference;
        if (difference > worst)
            worst = difference;
    }
    return worst;
}

}  // namespace mat_reference
