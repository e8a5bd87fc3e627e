// KtFloatArray: an array of floats (a KtArray<float>) with element-wise
// arithmetic (KtNumericArray.h) and a ramp constructor. Arithmetic is single
// precision and comparisons are exact.
#pragma once

#include "toolkit/containers/KtNumericArray.h"

class KtFloatArray : public KtNumericArray<KtFloatArray, float> {
public:
    // elementCount elements; element i is start plus step added i times in single
    // precision (not start + i * step in one go). A count of 0 or less gives
    // an empty array.
    KtFloatArray(int elementCount, float start, float step) : KtNumericArray(elementCount) {
        float offset = 0.0f;
        for (int i = 0; i < count; ++i) {
            data[i] = start + offset;
            offset += step;
        }
    }
};
