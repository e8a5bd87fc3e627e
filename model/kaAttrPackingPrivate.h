// The packed float form that light and material attributes share: the
// attribute's type id stored as a float, then its values in order.
#pragma once

#include <initializer_list>

// Stores the type id and the values from out on; returns the position behind
// the last value written.
inline float* kaPackAttr(float* out, int typeId, std::initializer_list<float> values) {
    *out++ = static_cast<float>(typeId);
    for (const float value : values) *out++ = value;
    return out;
}
