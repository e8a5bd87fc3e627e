// The sampled interpolation curve.
#include "math/KtInterpCurve.h"

#include "math/ktInterpolation.h"

// Hands evaluation to ktSampleCurve without a check of its own, so callers test isEmpty first;
// clone copies through the base pointer without the caller knowing the type.
KtInterpFloatArrayCurve::KtInterpFloatArrayCurve(const KtArray<float>& samples) : samples(samples) {}

bool KtInterpFloatArrayCurve::isEmpty() const
{
    return samples.count == 0;
}

float KtInterpFloatArrayCurve::evaluate(float u) const
{
    return ktSampleCurve(samples, u);
}

std::unique_ptr<KtInterpCurve> KtInterpFloatArrayCurve::clone() const
{
    return std::make_unique<KtInterpFloatArrayCurve>(*this);
}
