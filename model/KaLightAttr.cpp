#include "model/KaLightAttr.h"

float* Ka_LightRGBAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = r;
    out[2] = g;
    out[3] = b;
    return out + 4;
}

float* Ka_LightVectorAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = x;
    out[2] = y;
    out[3] = z;
    return out + 4;
}

float* KaLightPosAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = x;
    out[2] = y;
    out[3] = z;
    out[4] = w;
    return out + 5;
}

float* KaLightLocalViewerAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = value;
    return out + 2;
}

float* KaLightAttenuationAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = factor1;
    out[2] = factor2;
    return out + 3;
}

float* KaLightSpotLightAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = exponent;
    out[2] = cutoff;
    return out + 3;
}
