#include "model/KaMatAttr.h"

float* Ka_MatRGBAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = r;
    out[2] = g;
    out[3] = b;
    return out + 4;
}

void Ka_MatRGBAttr::copyValues(const Ka_MatAttr& other) {
    if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(&other)) {
        r = color->r;
        g = color->g;
        b = color->b;
    }
}

float* Ka_MatFAttr::pack(float* out) const {
    out[0] = static_cast<float>(typeId());
    out[1] = value;
    return out + 2;
}

void Ka_MatFAttr::copyValues(const Ka_MatAttr& other) {
    if (const auto* scalar = dynamic_cast<const Ka_MatFAttr*>(&other)) value = scalar->value;
}
