// One body's scaling: copies, the scaling matrix, the split of a general
// matrix into axes and factors, equality and the printed form.
#include "animation/KaScaling.h"

#include "math/KtFloatMatrix.h"
#include "math/KtSvd.h"
#include "math/ktInverse.h"
#include "math/ktMat3.h"
#include "math/ktMat4.h"
#include "toolkit/streams/KtClassicLocale.h"

KaBodyScaling::KaBodyScaling(const KaBodyScaling& other)
    : bodyId(other.bodyId),
      weightedBodyId(other.weightedBodyId),
      scalingVector(other.scalingVector),
      otoCorrection(other.otoCorrection) {
    ktMat3Copy(rotation, other.rotation);
}

void KaBodyScaling::setRotation(const float* matrix) { ktMat3Copy(rotation, matrix); }

// Splits a matrix into axes and factors. For matrix = U S Vᵀ it keeps Vᵀ as the rotation and S as
// the factors, so scalingMatrix later gives V S Vᵀ; U is not stored.
void KaBodyScaling::setFromMatrix(const float* matrix) {
    // A matrix whose axes are already orthogonal and of unit length is kept as it is with factors
    // of 1, without a decomposition. A diagonal of 2, 1, 1 fails the length test and goes on to
    // the decomposition.
    if (ktMat3AxesOrthogonal(matrix) && ktMat3AxesNormalized(matrix)) {
        ktMat3Copy(rotation, matrix);
        scalingVector = KtPoint{1, 1, 1};
        return;
    }
    KtFloatMatrix m(3, 3);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m(row, col) = matrix[3 * row + col];
    KtSvd svd;
    svd.decompose(m, true, true, true);
    // The rows of the rotation are the columns of V.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) rotation[3 * row + col] = svd.v(col, row);
    // Factor i belongs to row i of the rotation, so both must keep the order the decomposition
    // gave them.
    scalingVector = KtPoint{svd.s.data[0], svd.s.data[1], svd.s.data[2]};
}

// Builds inverse(axes) * factors * axes: turn into the scaling axes, stretch along them, turn
// back. With an identity rotation and the vector (2, 1, 1) the result is the diagonal 2, 1, 1, 1.
void KaBodyScaling::scalingMatrix(KtCoordSystem& out) const {
    KtCoordSystem axes;
    ktMat4SetScaledIdentity(axes, 1.0f);
    ktMat4SetRotation(axes, rotation);
    KtCoordSystem inverse;
    ktMat4Inverse(inverse, axes);
    KtCoordSystem factors;
    ktMat4SetScaledIdentity(factors, 1.0f);
    // Elements 0, 5 and 10 are the first three diagonal entries of the 4x4 matrix; the last one
    // stays 1.
    factors.m[0] = scalingVector.x;
    factors.m[5] = scalingVector.y;
    factors.m[10] = scalingVector.z;
    KtCoordSystem scaled;
    ktMat4Multiply(scaled, inverse, factors);
    ktMat4Multiply(out, scaled, axes);
}

bool KaBodyScaling::equals(const KaBodyScaling& other) const {
    if (bodyId != other.bodyId || weightedBodyId != other.weightedBodyId) return false;
    if (childBodyIds.count != other.childBodyIds.count) return false;
    // The order of the child ids counts: the same ids in another order make the scalings unequal.
    for (int i = 0; i < childBodyIds.count; ++i)
        if (childBodyIds.data[i] != other.childBodyIds.data[i]) return false;
    if (!ktMat3Equal(rotation, other.rotation)) return false;
    // Compares without a tolerance, so a vector with a NaN component is not even equal to itself.
    const auto same = [](const KtPoint& a, const KtPoint& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    return same(scalingVector, other.scalingVector) && same(otoCorrection, other.otoCorrection);
}

std::ostream& operator<<(std::ostream& os, const KaBodyScaling& scaling) {
    KtClassicLocale classic(os);
    os << ">--- body scaling for body id = " << scaling.bodyId << std::endl;
    os << "  weighted body id = " << scaling.weightedBodyId << std::endl;
    os << "  rotation matrix  = ";
    ktMat3Print(scaling.rotation, os);
    os << std::endl;
    os << "  scaling vector   = " << scaling.scalingVector << std::endl;
    os << "  oto correction   = " << scaling.otoCorrection << std::endl;
    os << "  child bodies     = " << "[  ";
    for (int id : scaling.childBodyIds) os << id << "  ";
    os << "]" << std::endl;
    os << "<---";
    return os;
}
