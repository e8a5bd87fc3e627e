// KtGrowArray<T>: a growable array for code that appends many elements one
// after another. Its capacity starts at 1024 elements and doubles; elements
// move to a new block by copy construction (never bit for bit), and the block
// is released when the last element is removed. Users read `data` and
// `count` directly.
//
// It allocates with new, so a block that cannot be had fails as the
// program's operator new fails (toolkit/platform/ktHeap.h): in the figmerge
// program with the allocation report, in a host with std::bad_alloc, and a
// count past INT32_MAX elements the same way. An append that throws, there
// or in an element's copy, leaves the elements as they were.
#pragma once

#include "toolkit/platform/ktHeap.h"

#include <cstdint>
#include <functional>
#include <new>

template <class T>
class KtGrowArray {
public:
    T* data = nullptr;  // raw block; null exactly when capacity is 0
    int capacity = 0;   // slots in the block
    int count = 0;      // constructed elements at the front of the block

    KtGrowArray() = default;
    KtGrowArray(const KtGrowArray&) = delete;
    KtGrowArray& operator=(const KtGrowArray&) = delete;
    // Owners normally empty the array first; whatever is left goes here.
    ~KtGrowArray() { removeLast(count); }

    // Appends n copies of value, first growing the capacity to 1024 x 2^k
    // slots when they do not fit. The value may be an element of this array.
    void appendCopies(int n, const T& value) {
        std::int64_t needed = static_cast<std::int64_t>(count) + n;
        if (needed > capacity) {
            if (holds(&value)) {
                T copy(value);  // the elements are about to move
                appendCopies(n, copy);
                return;
            }
            grow(needed);
        }
        int made = count;
        try {
            for (; made < needed; ++made) new (data + made) T(value);
        } catch (...) {
            destroyDownTo(made, count);
            if (count == 0) release();
            throw;
        }
        count = static_cast<int>(needed);
    }

    // Destroys the last n elements (0 to count), the last first; releases
    // the block when none is left.
    void removeLast(int n) {
        destroyDownTo(count, count - n);
        count -= n;
        if (count == 0) release();
    }

private:
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned element types need their own block");

    [[nodiscard]] bool holds(const T* p) const {
        std::less<const T*> before;
        return data && !before(p, data) && before(p, data + count);
    }

    // Destroys the elements from end - 1 down to from, the last first.
    void destroyDownTo(int end, int from) {
        for (int i = end - 1; i >= from; --i) data[i].~T();
    }

    void release() {
        if (!data) return;
        ::operator delete[](static_cast<void*>(data));
        data = nullptr;
        capacity = 0;
    }

    // Every element is copied into the new block before the old ones are
    // destroyed, so that a copy that throws leaves the elements where they
    // were.
    void grow(std::int64_t needed) {
        std::int64_t slots = capacity == 0 ? 1024 : capacity;
        while (slots < needed) slots *= 2;
        // More slots than a count can hold: as for a block the heap cannot give.
        if (slots > INT32_MAX) ktNewFailed(static_cast<std::size_t>(slots) * sizeof(T));
        T* block = static_cast<T*>(::operator new[](static_cast<std::size_t>(slots) * sizeof(T)));
        int copied = 0;
        try {
            for (; copied < count; ++copied) new (block + copied) T(data[copied]);
        } catch (...) {
            for (int i = copied - 1; i >= 0; --i) block[i].~T();
            ::operator delete[](static_cast<void*>(block));
            throw;
        }
        for (int i = 0; i < count; ++i) data[i].~T();
        if (data) ::operator delete[](static_cast<void*>(data));
        data = block;
        capacity = static_cast<int>(slots);
    }
};
