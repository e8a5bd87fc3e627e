// Golub-Kahan-Reinsch singular value decomposition in single precision. The
// steps follow the classic column-oriented formulation: Householder
// reflections reduce the matrix to bidiagonal form (s on the diagonal, e above
// it), the reflections are accumulated into u and v, and implicit-shift QR
// sweeps with Givens rotations drive e to zero. Only the rotations' hypot is
// taken in double precision.
#include "math/KtSvd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// Sweeps allowed for one singular value before the iteration gives up. Finite
// input converges in a handful; the bound only stops NaN or infinite input,
// which never meets the convergence tests, from looping for ever.
constexpr int kSweepsPerValue = 75;

// Callers rely on the zeros as well as the size: decompose adds into these arrays or leaves
// entries untouched, so nothing may depend on what resize leaves behind.
void zeroFill(KtDArray<float>& array, int count)
{
    array.resize(count);
    for (int i = 0; i < count; ++i)
        array.data[i] = 0;
}

// The squares are formed in double so that they cannot overflow or vanish: 1e30 and 1e30 give
// about 1.41e30, although 1e60 is beyond float. The result is never negative, so the diagonal
// entries the rotations write are not either.
float rotationLength(float a, float b)
{
    return static_cast<float>(std::hypot(static_cast<double>(a), static_cast<double>(b)));
}

// Callers start firstRow at a reflection's pivot, because the entries above it in the same column
// are not part of the reflection vector.
float columnDot(const KtFloatMatrix& matrix, int columnA, int columnB, int firstRow, int endRow)
{
    const KtFloatMatrixColumn a{&matrix, columnA, firstRow, endRow};
    const KtFloatMatrixColumn b{&matrix, columnB, firstRow, endRow};
    return a.dot(b);
}

// Needs column < matrix.rows, since the 1 goes on the diagonal.
void setUnitColumn(KtFloatMatrix& matrix, int column)
{
    for (int64_t i = 0; i < matrix.rows; ++i)
        matrix(i, column) = 0;
    matrix(column, column) = 1;
}

// (col a, col b) := (cs · a + sn · b, -sn · a + cs · b) over every row.
void rotateColumns(KtFloatMatrix& matrix, int a, int b, float cs, float sn)
{
    for (int64_t i = 0; i < matrix.rows; ++i) {
        // Both old values are read before either is written, as the second assignment still needs
        // the old x.
        const float x = matrix(i, a);
        const float y = matrix(i, b);
        matrix(i, a) = cs * x + sn * y;
        matrix(i, b) = -sn * x + cs * y;
    }
}

void swapColumns(KtFloatMatrix& matrix, int a, int b)
{
    for (int64_t i = 0; i < matrix.rows; ++i)
        std::swap(matrix(i, a), matrix(i, b));
}

bool isNearIdentity(const KtFloatMatrix& a)
{
    const float tolerance = 1e-6f;
    for (int64_t i = 0; i < a.rows; ++i)
        for (int64_t j = 0; j < a.cols; ++j) {
            const float delta = i == j ? 1.0f : 0.0f;
            // The test is negated so that a NaN element, for which every comparison is false,
            // counts as not near the identity.
            if (!(std::fabs(a(i, j) - delta) <= tolerance))
                return false;
        }
    return true;
}

// Scales with the largest singular value: a 3x3 matrix with largest value 2 gives 3 · 2 · 1.19e-7,
// about 7.2e-7. A largest value of 0 gives 0, and no value of a zero matrix then exceeds it.
float rankTolerance(int m, int n, float largest)
{
    return static_cast<float>(std::max(m, n)) * largest * FLT_EPSILON;
}

}  // namespace

// Works in four phases: reduction to bidiagonal form, accumulation of u, accumulation of v, and
// the sweeps. After the reduction s and e alone carry the matrix. The columns of u and v first
// hold the raw reflection vectors and are turned into orthogonal columns in place, so the
// accumulation must come before any rotation.
void KtSvd::decompose(const KtFloatMatrix& a, bool checkIdentity, bool wantU, bool wantV)
{
    m = static_cast<int>(a.rows);
    n = static_cast<int>(a.cols);
    identityCheck = checkIdentity;
    // A 5x3 matrix gets a 5x3 u with the identity check and a full 5x5 u without it.
    nu = checkIdentity ? std::min(m, n) : m;

    // The later phases index s[p - 1] and e[p - 1], so an empty matrix must leave here. rank()
    // recognises this state by s.count being 0.
    if (m == 0 || n == 0) {
        nu = 0;
        u.resize(0, 0);
        v.resize(0, 0);
        s.resize(0);
        return;
    }

    if (checkIdentity && isNearIdentity(a)) {
        // Taken as it is. For a wide matrix only the first m values are ones:
        // the rank of an m x n matrix is at most m.
        zeroFill(s, n);
        for (int i = 0; i < n; ++i)
            s.data[i] = i < m ? 1.0f : 0.0f;
        v.resize(n, n);
        for (int i = 0; i < n; ++i)
            v(i, i) = 1;
        // With v the identity and n singular values of 1, u = a makes the product reproduce a
        // exactly, including its small deviations from the identity.
        if (m >= n) {
            u = a;
        } else {
            u.resize(m, nu);
            for (int i = 0; i < m; ++i)
                u(i, i) = 1;
            for (int i = 0; i < m; ++i)
                for (int j = 0; j < n; ++j)
                    v(i, j) = a(i, j);
        }
        return;
    }

    KtFloatMatrix w = a;
    // A wide matrix has one value more than it has rows, because its bidiagonal form reaches one
    // column further: 2x4 gives 3 entries. e has n entries since it also holds whole row vectors
    // during the reduction.
    zeroFill(s, std::min(m + 1, n));
    KtDArray<float> e;
    zeroFill(e, n);
    KtDArray<float> work;
    zeroFill(work, m);
    if (wantU)
        u.resize(m, nu);
    else
        u.resize(0, 0);
    if (wantV)
        v.resize(n, n);
    else
        v.resize(0, 0);
    float* const sv = s.data;
    float* const ev = e.data;
    // Numbers of column and row reflections. The last row has nothing below its diagonal to clear,
    // and the superdiagonal entry of the last column needs no reflection: 3x3 gives nct = 2 and
    // nrt = 1, 2x4 gives 1 and 2.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));

    // Reduce w to bidiagonal form: column reflections put the diagonal in s,
    // row reflections the superdiagonal in e.
    for (int k = 0; k < std::max(nct, nrt); ++k) {
        if (k < nct) {
            float sumOfSquares = 0;
            for (int i = k; i < m; ++i)
                sumOfSquares += w(i, k) * w(i, k);
            sv[k] = std::sqrt(sumOfSquares);
            if (sv[k] != 0) {
                // The norm takes the pivot's sign, so the scaled pivot plus 1 lies between 1 and 2
                // and can be divided by without cancellation. Column (3, 4) has norm 5, becomes
                // (1.6, 0.8), and s[k] ends as -5, the value the reflection leaves on the
                // diagonal. A zero column keeps s[k] at 0, which later means that no reflection
                // was stored.
                if (w(k, k) < 0)
                    sv[k] = -sv[k];
                for (int i = k; i < m; ++i)
                    w(i, k) /= sv[k];
                w(k, k) += 1;
            }
            sv[k] = -sv[k];
        }
        for (int j = k + 1; j < n; ++j) {
            if (k < nct && sv[k] != 0) {
                const float t = -columnDot(w, k, j, k, m) / w(k, k);
                for (int i = k; i < m; ++i)
                    w(i, j) += t * w(i, k);
            }
            // Row k is final once the column reflection has been applied, so it is copied here as
            // the raw vector for the row reflection. This also runs for k >= nct, because a wide
            // matrix needs row reflections after its last column reflection.
            ev[j] = w(k, j);
        }
        if (wantU && k < nct)
            for (int i = k; i < m; ++i)
                u(i, k) = w(i, k);
        if (k < nrt) {
            float sumOfSquares = 0;
            for (int i = k + 1; i < n; ++i)
                sumOfSquares += ev[i] * ev[i];
            // e serves two purposes: entries up to k are finished superdiagonal values, those from
            // k + 1 on are the current row vector. e[k] is free to overwrite because the previous
            // step's vector has already been applied and, if wanted, saved in v.
            ev[k] = std::sqrt(sumOfSquares);
            if (ev[k] != 0) {
                if (ev[k + 1] < 0)
                    ev[k] = -ev[k];
                for (int i = k + 1; i < n; ++i)
                    ev[i] /= ev[k];
                ev[k + 1] += 1;
            }
            ev[k] = -ev[k];
            // Applies the row reflection to the rows below k in two passes: work collects the
            // product of w with the row vector, then each column subtracts its share. Both passes
            // walk down columns, and work must be complete before w changes.
            if (k + 1 < m && ev[k] != 0) {
                for (int i = k + 1; i < m; ++i)
                    work.data[i] = 0;
                for (int j = k + 1; j < n; ++j)
                    for (int i = k + 1; i < m; ++i)
                        work.data[i] += ev[j] * w(i, j);
                for (int j = k + 1; j < n; ++j) {
                    const float t = -ev[j] / ev[k + 1];
                    for (int i = k + 1; i < m; ++i)
                        w(i, j) += t * work.data[i];
                }
            }
            if (wantV)
                for (int i = k + 1; i < n; ++i)
                    v(i, k) = ev[i];
        }
    }

    // The final bidiagonal entries.
    int p = std::min(n, m + 1);
    // With m <= n the last diagonal entry had no reflection of its own and is still in w. For 3x3
    // this takes s[2] from w(2, 2), and e[1] below comes from w(1, 2).
    if (nct < n)
        sv[nct] = w(nct, nct);
    if (m < p)
        sv[p - 1] = 0;
    if (nrt + 1 < p)
        ev[nrt] = w(nrt, p - 1);
    // The sweep and the split read e[p - 1], one past the last real superdiagonal entry, and need
    // a 0 there.
    ev[p - 1] = 0;

    // Accumulate the column reflections into u.
    if (wantU) {
        for (int j = nct; j < nu; ++j)
            setUnitColumn(u, j);
        // Going backwards, each reflection meets only columns that are already formed and whose
        // rows above k are still zero, so rows from k on suffice.
        for (int k = nct - 1; k >= 0; --k) {
            // A zero s[k] marks a skipped reflection; its stored pivot would be 0 and the division
            // below would fail.
            if (sv[k] != 0) {
                for (int j = k + 1; j < nu; ++j) {
                    const float t = -columnDot(u, k, j, k, m) / u(k, k);
                    for (int i = k; i < m; ++i)
                        u(i, j) += t * u(i, k);
                }
                // Column k is the reflection applied to the k-th unit vector, which comes to that
                // unit vector minus the stored vector. The stored vector must have served the
                // columns to the right before it is overwritten here.
                for (int i = k; i < m; ++i)
                    u(i, k) = -u(i, k);
                u(k, k) += 1;
                for (int i = 0; i < k; ++i)
                    u(i, k) = 0;
            } else {
                setUnitColumn(u, k);
            }
        }
    }

    // Accumulate the row reflections into v.
    if (wantV) {
        for (int k = n - 1; k >= 0; --k) {
            // Row reflection k leaves coordinate k alone: its vector starts at row k + 1, which is
            // therefore the pivot, and column k of v ends as a plain unit vector. That overwrites
            // the vector, so it comes last.
            if (k < nrt && ev[k] != 0) {
                for (int j = k + 1; j < n; ++j) {
                    const float t = -columnDot(v, k, j, k + 1, n) / v(k + 1, k);
                    for (int i = k + 1; i < n; ++i)
                        v(i, j) += t * v(i, k);
                }
            }
            setUnitColumn(v, k);
        }
    }

    // Iterate until every superdiagonal entry is negligible.
    const int pp = p - 1;
    const float eps = FLT_EPSILON;
    const float tiny = FLT_MIN;
    int sweeps = 0;
    while (p > 0) {
        // k: the last negligible e[k] below p - 1, or -1.
        int k = p - 2;
        for (; k >= 0; --k) {
            // Negligible is judged against the two neighbouring diagonal entries; tiny lets the
            // test succeed when both are 0. With p = 1 the loop does not run, k stays at -1 = p -
            // 2, and the last value converges at once.
            if (std::fabs(ev[k]) <= tiny + eps * (std::fabs(sv[k]) + std::fabs(sv[k + 1]))) {
                ev[k] = 0;
                break;
            }
        }
        enum class Step { deflate, split, sweep, converged } step;
        if (k == p - 2) {
            step = Step::converged;
        } else {
            int ks = p - 1;
            for (; ks > k; --ks) {
                const double above = ks != p ? std::fabs(ev[ks]) : 0.0;
                // e[k] lies outside the block, and for k = -1 it does not exist, so the first
                // entry of the block is compared with its right-hand neighbour only.
                const double below = ks != k + 1 ? std::fabs(ev[ks - 1]) : 0.0;
                const float t = static_cast<float>(above + below);
                if (std::fabs(sv[ks]) <= tiny + eps * t) {
                    sv[ks] = 0;
                    break;
                }
            }
            if (ks == k) {
                step = Step::sweep;
            } else if (ks == p - 1) {
                step = Step::deflate;
            } else {
                step = Step::split;
                k = ks;
            }
        }
        // From here k is the first index of the block to work on: p - 1 itself when converged, the
        // entry after the zero diagonal for a split, otherwise the entry after the last negligible
        // e.
        ++k;

        // Deflations and splits count towards the limit too. Leaving here keeps s, u and v as they
        // are, so the values may be unsorted or negative.
        if (step != Step::converged && ++sweeps > kSweepsPerValue)
            break;

        switch (step) {
        case Step::deflate: {
            // s[p - 1] is negligible: chase e[p - 2] out with rotations of v.
            float f = ev[p - 2];
            ev[p - 2] = 0;
            for (int j = p - 2; j >= k; --j) {
                const float t = rotationLength(sv[j], f);
                const float cs = sv[j] / t;
                const float sn = f / t;
                sv[j] = t;
                // Each rotation merges f into s[j] and spills a new f one row higher: s[j] = 3 and
                // f = 4 give s[j] = 5, and an e[j - 1] of 1 becomes 0.6 with f = -0.8. At j = k
                // there is no entry above, so the chase ends.
                if (j != k) {
                    f = -sn * ev[j - 1];
                    ev[j - 1] = cs * ev[j - 1];
                }
                if (wantV)
                    rotateColumns(v, j, p - 1, cs, sn);
            }
            break;
        }
        case Step::split: {
            // s[k - 1] is negligible: chase e[k - 1] out with rotations of u.
            float f = ev[k - 1];
            ev[k - 1] = 0;
            for (int j = k; j < p; ++j) {
                const float t = rotationLength(sv[j], f);
                const float cs = sv[j] / t;
                const float sn = f / t;
                sv[j] = t;
                f = -sn * ev[j];
                ev[j] = cs * ev[j];
                // Column j exists unless non-finite input has kept the extra
                // value of a wide matrix in play.
                if (wantU && j < nu)
                    rotateColumns(u, j, k - 1, cs, sn);
            }
            break;
        }
        case Step::sweep: {
            // One implicit QR step with the shift from the trailing 2x2 block.
            float scale = std::fabs(sv[p - 1]);
            scale = std::max(scale, std::fabs(sv[p - 2]));
            scale = std::max(scale, std::fabs(ev[p - 2]));
            scale = std::max(scale, std::fabs(sv[k]));
            scale = std::max(scale, std::fabs(ev[k]));
            // Dividing by the block's largest relevant entry keeps the products and squares below
            // within float range.
            const float sp = sv[p - 1] / scale;
            const float spm1 = sv[p - 2] / scale;
            const float epm1 = ev[p - 2] / scale;
            const float sk = sv[k] / scale;
            const float ek = ev[k] / scale;
            const float b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) * 0.5f;
            const float c = (sp * epm1) * (sp * epm1);
            float shift = 0;
            // The shift is the distance from sp² down to the nearer eigenvalue of the trailing 2x2
            // block. The root takes b's sign to avoid cancellation, and b = c = 0 is left out
            // because it would divide 0 by 0. For spm1 = 1 and sp = epm1 = 0.5, b = 0.5 and c =
            // 0.0625 give a shift of about 0.059, so the eigenvalue is about 0.191.
            if (b != 0 || c != 0) {
                shift = std::sqrt(b * b + c);
                if (b < 0)
                    shift = -shift;
                shift = c / (b + shift);
            }
            float f = (sk + sp) * (sk - sp) + shift;
            float g = sk * ek;
            // The first rotation of each pass acts on columns and leaves an unwanted entry g below
            // the diagonal; the second acts on rows, removes it and pushes a new g to the right of
            // the superdiagonal. The next pass takes that one up, until it drops off the end of
            // the block.
            for (int j = k; j < p - 1; ++j) {
                float t = rotationLength(f, g);
                float cs = f / t;
                float sn = g / t;
                if (j != k)
                    ev[j - 1] = t;
                f = cs * sv[j] + sn * ev[j];
                ev[j] = cs * ev[j] - sn * sv[j];
                g = sn * sv[j + 1];
                sv[j + 1] = cs * sv[j + 1];
                if (wantV)
                    rotateColumns(v, j, j + 1, cs, sn);
                t = rotationLength(f, g);
                cs = f / t;
                sn = g / t;
                sv[j] = t;
                f = cs * ev[j] + sn * sv[j + 1];
                sv[j + 1] = -sn * ev[j] + cs * sv[j + 1];
                g = sn * ev[j + 1];
                ev[j + 1] = cs * ev[j + 1];
                // A wide matrix has one more singular value than u has columns, so the last
                // rotation may have no column j + 1 to act on.
                if (wantU && j < m - 1)
                    rotateColumns(u, j, j + 1, cs, sn);
            }
            ev[p - 2] = f;
            break;
        }
        case Step::converged: {
            // Make s[k] non-negative and move it down to its place in the order.
            if (sv[k] <= 0) {
                // Flipping the sign of a value needs the same flip in its column of v to keep the
                // product unchanged. The <= test also turns a negative zero into 0.
                sv[k] = sv[k] < 0 ? -sv[k] : 0.0f;
                if (wantV)
                    for (int i = 0; i < n; ++i)
                        v(i, k) = -v(i, k);
            }
            // Values after k are already in descending order, so this is one insertion step: 1 in
            // front of 3, 2 ends as 3, 2, 1. The columns of u and v move along where they exist.
            while (k < pp && sv[k] < sv[k + 1]) {
                std::swap(sv[k], sv[k + 1]);
                if (wantV && k < n - 1)
                    swapColumns(v, k, k + 1);
                if (wantU && k < m - 1)
                    swapColumns(u, k, k + 1);
                ++k;
            }
            sweeps = 0;
            --p;
            break;
        }
        }
    }
}

int KtSvd::rank() const
{
    if (s.count == 0)
        return 0;
    // Relies on s[0] being the largest value, which holds once the decomposition has converged.
    const float tolerance = rankTolerance(m, n, s.data[0]);
    int count = 0;
    for (int i = 0; i < s.count; ++i)
        if (s.data[i] > tolerance)
            ++count;
    return count;
}

KtFloatMatrix KtSvd::pseudoInverse(bool useTolerance) const
{
    // Both the early return and the sums at the end count on result starting out as zeros.
    KtFloatMatrix result(n, m);
    if (rank() == 0)
        return result;
    const float tolerance = rankTolerance(m, n, s.data[0]);
    KtDArray<float> inverse;
    zeroFill(inverse, s.count);
    for (int i = s.count - 1; i >= 0; --i) {
        // For a 3x3 matrix with values 2, 1 and 1e-8 the tolerance is about 7.2e-7, so the last
        // one contributes nothing with useTolerance but is inverted to 1e8 without it.
        const bool ignored = useTolerance ? tolerance > std::fabs(s.data[i]) : s.data[i] == 0;
        inverse.data[i] = ignored ? 0.0f : static_cast<float>(1.0 / static_cast<double>(s.data[i]));
    }
    // Stops at the columns that both factors have: a wide matrix has a surplus entry in s without
    // a column in u, a tall one may have surplus columns in u without a singular value.
    const int used = std::min(nu, n);
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            for (int k = used - 1; k >= 0; --k)
                result(i, j) += inverse.data[k] * v(i, k) * u(j, k);
    return result;
}
