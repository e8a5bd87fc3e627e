// Interpolation curves: maps of a parameter in [0, 1] to a value, such as the
// ease curve through which a motion transition runs. KtInterpCurve is the
// abstract curve; KtInterpFloatArrayCurve samples one at equal steps.
#pragma once

#include "toolkit/containers/KtArray.h"

#include <memory>

class KtInterpCurve {
public:
    virtual ~KtInterpCurve() = default;

    [[nodiscard]] virtual bool isEmpty() const = 0;
    // The curve's value at u in [0, 1].
    [[nodiscard]] virtual float evaluate(float u) const = 0;
    [[nodiscard]] virtual std::unique_ptr<KtInterpCurve> clone() const = 0;

protected:
    KtInterpCurve() = default;
    KtInterpCurve(const KtInterpCurve&) = default;
    KtInterpCurve& operator=(const KtInterpCurve&) = default;
};

// A curve given by samples at equal steps over [0, 1] (sample i at
// i / (count - 1)); evaluate is ktSampleCurve of them, so it returns 1 minus
// the interpolated sample.
class KtInterpFloatArrayCurve : public KtInterpCurve {
public:
    KtDArray<float> samples;

    KtInterpFloatArrayCurve() = default;
    explicit KtInterpFloatArrayCurve(const KtArray<float>& samples);

    // True when there are no samples.
    [[nodiscard]] bool isEmpty() const override;
    // ktSampleCurve(samples, u); the curve must not be empty.
    [[nodiscard]] float evaluate(float u) const override;
    // A new curve with a copy of the samples.
    [[nodiscard]] std::unique_ptr<KtInterpCurve> clone() const override;
};
