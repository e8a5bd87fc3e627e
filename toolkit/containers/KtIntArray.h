// KtIntArray: an array of ints (a KtArray<int>) with element-wise arithmetic
// (KtNumericArray.h) and a ramp constructor. Int arithmetic wraps on overflow.
#pragma once

#include "toolkit/containers/KtNumericArray.h"

class KtIntArray : public KtNumericArray<KtIntArray, int> {
public:
    // elementCount elements start, start + step, start + 2 step, ... (a running sum);
    // a count of 0 or less gives an empty array.
    KtIntArray(int elementCount, int start, int step) : KtNumericArray(elementCount) {
        int value = start;
        for (int i = 0; i < count; ++i) {
            data[i] = value;
            value = static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(step));
        }
    }
};
