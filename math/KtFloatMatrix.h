// A dense single-precision matrix of any size, row-major, as the singular value
// decomposition reads and produces it, and a view of one column segment for
// the decomposition's column dot products.
#pragma once

#include "toolkit/containers/KtArray.h"

#include <cstdint>

class KtFloatMatrix {
public:
    // Element (i, j) is values.data[i * cols + j]. An empty matrix has no
    // elements and rows = cols = 0.
    KtDArray<float> values;
    int64_t rows = 0;
    int64_t cols = 0;

    KtFloatMatrix() = default;
    // A rows x cols matrix of zeros.
    KtFloatMatrix(int64_t rows, int64_t cols);

    // Makes the matrix rows x cols with every element 0.
    void resize(int64_t rows, int64_t cols);

    // Element (row, col); the indices are not checked.
    float& operator()(int64_t row, int64_t col) { return values.data[row * cols + col]; }
    float operator()(int64_t row, int64_t col) const { return values.data[row * cols + col]; }
};

// The rows first .. end - 1 (end exclusive) of one column of a matrix.
struct KtFloatMatrixColumn {
    const KtFloatMatrix* matrix = nullptr;
    int column = 0;
    int64_t first = 0;
    int64_t end = 0;

    // The sum of this(first + i) · other(other.first + i) over the length of
    // this segment, formed in single precision from 0; an empty segment gives 0.
    // The other segment must be at least as long.
    [[nodiscard]] float dot(const KtFloatMatrixColumn& other) const;
};
