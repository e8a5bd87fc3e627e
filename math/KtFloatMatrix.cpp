// The float matrix of the singular value decomposition and its column view.
#include "math/KtFloatMatrix.h"

// Sizes and clears the row-major storage, and sums products down two column segments by indexing
// through their matrices, without copying the columns.
KtFloatMatrix::KtFloatMatrix(int64_t rows, int64_t cols)
{
    resize(rows, cols);
}

void KtFloatMatrix::resize(int64_t newRows, int64_t newCols)
{
    // The element count is held in an int, so rows times columns must fit in one.
    const int elementCount = static_cast<int>(newRows * newCols);
    values.resize(elementCount);
    for (int i = 0; i < elementCount; ++i)
        values.data[i] = 0;
    rows = newRows;
    cols = newCols;
}

float KtFloatMatrixColumn::dot(const KtFloatMatrixColumn& other) const
{
    float sum = 0;
    for (int64_t i = 0; i < end - first; ++i)
        sum += (*matrix)(first + i, column) * (*other.matrix)(other.first + i, other.column);
    return sum;
}
