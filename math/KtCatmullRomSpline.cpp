// The spline over coordinate systems: segments of four keys made of two
// quadratic interpolations blended linearly.
#include "math/KtCatmullRomSpline.h"

#include "math/ktInterpolation.h"

// evaluate picks the keys around a parameter and evaluateSegment turns four of them into one
// transform. Where two quadratics are blended, each goes through the hook, which evaluate sets to
// notifyValue, and on to the virtual onValue, so a subclass sees both before they are mixed. With
// fewer than four keys the result is interpolated directly and onValue is not called.
template <>
void KtCatmullRomSpline<KtCoordSystem>::onValue(const KtCoordSystem&, float) {}

template <>
void KtCatmullRomSpline<KtCoordSystem>::notifyValue(const KtCoordSystem& value, KtCatmullRomSpline& spline,
                                                     float x)
{
    spline.onValue(value, x);
}

template <>
void KtCatmullRomSpline<KtCoordSystem>::evaluateSegment(KtCoordSystem& dst, const KtCoordSystem& v0,
                                                         const KtCoordSystem& v1, const KtCoordSystem& v2,
                                                         const KtCoordSystem& v3, Hook hook, float t0,
                                                         float t1, float t2, float t3, float x,
                                                         KtCatmullRomSpline& spline)
{
    KtCoordSystem result;
    if (x < t1) {
        ktInterpolateCoordSystem3(result, v0, v1, v2, t0, t1, t2, x);
    } else if (x <= t2) {
        // Both quadratics pass through v1 and v2, and the weight grows from 0 at t1 to 1 at t2.
        // For t1 = 1, t2 = 2 and x = 1.25 the result is three quarters first and one quarter
        // second.
        KtCoordSystem first;
        ktInterpolateCoordSystem3(first, v0, v1, v2, t0, t1, t2, x);
        hook(first, spline, x);
        KtCoordSystem second;
        ktInterpolateCoordSystem3(second, v1, v2, v3, t1, t2, t3, x);
        hook(second, spline, x);
        ktInterpolateCoordSystem(result, first, second, (x - t1) / (t2 - t1));
    } else if (x > t2) {
        ktInterpolateCoordSystem3(result, v1, v2, v3, t1, t2, t3, x);
    } else {
        return;  // NaN
    }
    // Writing dst last lets it be one of the four keys.
    dst = result;
}

template <>
void KtCatmullRomSpline<KtCoordSystem>::evaluate(KtCoordSystem& dst, float x)
{
    const int n = knots.count;
    const float* k = knots.data;
    // values is dereferenced only when there are knots, so an empty spline may leave it null.
    const KtCoordSystem* v = n > 0 ? values->data : nullptr;
    auto segment = [&](int first) {
        evaluateSegment(dst, v[first], v[first + 1], v[first + 2], v[first + 3], &notifyValue, k[first],
                        k[first + 1], k[first + 2], k[first + 3], x, *this);
    };
    switch (n) {
    case 0:
        return;
    case 1:
        dst = v[0];
        return;
    case 2:
        ktInterpolateCoordSystem(dst, v[0], v[1], (x - k[0]) / (k[1] - k[0]));
        return;
    case 3:
        ktInterpolateCoordSystem3(dst, v[0], v[1], v[2], k[0], k[1], k[2], x);
        return;
    default:
        if (x <= k[2]) {
            segment(0);
        } else if (x >= k[n - 3]) {
            // The loop below has work only from six knots on: with knots 0 to 5, x = 2.5 gives j =
            // 2 and segment(1), keys 1 to 4.
            segment(n - 4);
        } else {
            // At a shared knot the later segment's value is the one left;
            // both equal the key there.
            for (int j = 2; j <= n - 4; ++j)
                if (k[j] <= x && x <= k[j + 1])
                    segment(j - 1);
        }
        return;
    }
}

template class KtCatmullRomSpline<KtCoordSystem>;
