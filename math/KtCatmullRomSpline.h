// A spline through keys at increasing parameters (for example frame numbers),
// built from quadratics through three consecutive keys and blended linearly
// over the middle interval; for equally spaced keys it is the Catmull-Rom
// spline. Motion conversion smooths each body's global coordinate systems with
// KtCatmullRomSpline<KtCoordSystem>, the one instance the library provides.
//
// Users build it in place: fill knots and point values at an array of as many
// keys, which must outlive the spline (it is not owned).
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"

template <typename T>
class KtCatmullRomSpline {
public:
    // The function evaluateSegment hands each intermediate quadratic value to.
    using Hook = void (*)(const T& value, KtCatmullRomSpline& spline, float x);

    // The key parameters, increasing.
    KtArray<float> knots;
    // One key value per knot; not owned.
    const KtArray<T>* values = nullptr;

    KtCatmullRomSpline() = default;
    KtCatmullRomSpline(const KtCatmullRomSpline&) = default;
    KtCatmullRomSpline& operator=(const KtCatmullRomSpline&) = default;

    // Called with each of the two quadratic values that a blended interval
    // mixes, and the parameter; does nothing unless overridden.
    virtual void onValue(const T& value, float x);
    virtual ~KtCatmullRomSpline() = default;

    // dst = the spline at x: one key gives that key, two a linear, three a
    // quadratic interpolation; with four or more keys the segment of four
    // consecutive keys around x, the first or last quadratic extrapolating
    // outside the knots. No knots, or a NaN x with four or more, leave dst
    // unchanged. Equal knots give non-finite values.
    void evaluate(T& dst, float x);

    // dst = the value at x from four consecutive keys: before t1 the quadratic
    // through the first three, after t2 the one through the last three, and
    // in between both, each passed to hook, blended linearly by (x - t1) /
    // (t2 - t1). A NaN x leaves dst unchanged.
    static void evaluateSegment(T& dst, const T& v0, const T& v1, const T& v2, const T& v3, Hook hook,
                                float t0, float t1, float t2, float t3, float x, KtCatmullRomSpline& spline);

    // Calls spline.onValue(value, x).
    static void notifyValue(const T& value, KtCatmullRomSpline& spline, float x);
};

template <>
void KtCatmullRomSpline<KtCoordSystem>::onValue(const KtCoordSystem& value, float x);
template <>
void KtCatmullRomSpline<KtCoordSystem>::evaluate(KtCoordSystem& dst, float x);
template <>
void KtCatmullRomSpline<KtCoordSystem>::evaluateSegment(KtCoordSystem& dst, const KtCoordSystem& v0,
                                                         const KtCoordSystem& v1, const KtCoordSystem& v2,
                                                         const KtCoordSystem& v3, Hook hook, float t0,
                                                         float t1, float t2, float t3, float x,
                                                         KtCatmullRomSpline& spline);
template <>
void KtCatmullRomSpline<KtCoordSystem>::notifyValue(const KtCoordSystem& value, KtCatmullRomSpline& spline,
                                                     float x);

extern template class KtCatmullRomSpline<KtCoordSystem>;
