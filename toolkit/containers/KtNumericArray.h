// The element-wise arithmetic shared by KtIntArray and KtFloatArray: in-place
// and value-returning +, -, * and / with a scalar or with another array of the
// same class, and two equality tests. Each operation walks the elements in
// order with this array's element on the left.
#pragma once

#include <type_traits>

#include "toolkit/containers/KtArray.h"

template <class Derived, class V>
class KtNumericArray : public KtArray<V> {
    using Base = KtArray<V>;

public:
    using Base::count;
    using Base::data;

    Derived& operator+=(V scalar) { return applyScalar(scalar, add); }
    Derived& operator-=(V scalar) { return applyScalar(scalar, subtract); }
    Derived& operator*=(V scalar) { return applyScalar(scalar, multiply); }
    Derived& operator/=(V scalar) { return applyScalar(scalar, divide); }

    // With another array, only the elements both arrays have are combined;
    // the elements of this array beyond the other's count stay as they are.
    Derived& operator+=(const Derived& other) { return applyArray(other, add); }
    Derived& operator-=(const Derived& other) { return applyArray(other, subtract); }
    Derived& operator*=(const Derived& other) { return applyArray(other, multiply); }
    Derived& operator/=(const Derived& other) { return applyArray(other, divide); }

    // A copy of this array with the operation applied; this array is unchanged.
    [[nodiscard]] Derived operator+(V scalar) const {
        Derived result(self());
        result += scalar;
        return result;
    }
    [[nodiscard]] Derived operator-(V scalar) const {
        Derived result(self());
        result -= scalar;
        return result;
    }
    [[nodiscard]] Derived operator*(V scalar) const {
        Derived result(self());
        result *= scalar;
        return result;
    }
    [[nodiscard]] Derived operator/(V scalar) const {
        Derived result(self());
        result /= scalar;
        return result;
    }
    [[nodiscard]] Derived operator+(const Derived& other) const {
        Derived result(self());
        result += other;
        return result;
    }
    [[nodiscard]] Derived operator-(const Derived& other) const {
        Derived result(self());
        result -= other;
        return result;
    }
    [[nodiscard]] Derived operator*(const Derived& other) const {
        Derived result(self());
        result *= other;
        return result;
    }
    [[nodiscard]] Derived operator/(const Derived& other) const {
        Derived result(self());
        result /= other;
        return result;
    }

    // True when every element equals value (exactly; NaN equals nothing);
    // true for an empty array.
    [[nodiscard]] bool allEqual(V value) const {
        for (int i = 0; i < count; ++i)
            if (!(data[i] == value)) return false;
        return true;
    }

    // True when every element of the array equals the other's element at the
    // same index. The other may be longer (its further elements are not
    // looked at); a shorter other array is never equal.
    [[nodiscard]] friend bool operator==(const Derived& array, const Derived& other) {
        if (other.count < array.count) return false;
        for (int i = 0; i < array.count; ++i)
            if (!(array.data[i] == other.data[i])) return false;
        return true;
    }

protected:
    KtNumericArray() = default;
    explicit KtNumericArray(int n) : Base(n > 0 ? n : 0) {}
    KtNumericArray(const KtNumericArray&) = default;
    KtNumericArray& operator=(const KtNumericArray&) = default;

private:
    // Integer arithmetic wraps on overflow. A zero divisor leaves the
    // dividend unchanged, and the smallest int divided by -1 wraps to itself.
    static V add(V a, V b) {
        if constexpr (std::is_integral_v<V>) {
            using U = std::make_unsigned_t<V>;
            return static_cast<V>(static_cast<U>(a) + static_cast<U>(b));
        } else {
            return a + b;
        }
    }
    static V subtract(V a, V b) {
        if constexpr (std::is_integral_v<V>) {
            using U = std::make_unsigned_t<V>;
            return static_cast<V>(static_cast<U>(a) - static_cast<U>(b));
        } else {
            return a - b;
        }
    }
    static V multiply(V a, V b) {
        if constexpr (std::is_integral_v<V>) {
            using U = std::make_unsigned_t<V>;
            return static_cast<V>(static_cast<U>(a) * static_cast<U>(b));
        } else {
            return a * b;
        }
    }
    static V divide(V a, V b) {
        if constexpr (std::is_integral_v<V>) {
            if (b == 0) return a;
            if (b == -1) return subtract(0, a);
        }
        return a / b;
    }

    const Derived& self() const { return static_cast<const Derived&>(*this); }

    template <class Op>
    Derived& applyScalar(V scalar, Op op) {
        for (int i = 0; i < count; ++i) data[i] = op(data[i], scalar);
        return static_cast<Derived&>(*this);
    }

    template <class Op>
    Derived& applyArray(const Derived& other, Op op) {
        int common = other.count < count ? other.count : count;
        for (int i = 0; i < common; ++i) data[i] = op(data[i], other.data[i]);
        return static_cast<Derived&>(*this);
    }
};
