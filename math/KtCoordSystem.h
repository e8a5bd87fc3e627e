// The 4x4 single-precision transform of the whole system: every body frame and
// every matrix handed between the model and animation code is one. Row-major
// (element (r, c) at index 4r + c); points are row vectors, so the upper 3x3
// rows are the frame's axes and row 3 (elements 12-14) is its translation.
#pragma once

struct KtCoordSystem {
    float m[16];
};
