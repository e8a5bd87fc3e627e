// KtArray<T> and KtDArray<T>: arrays that own their elements by value in one
// block from the C heap. Users read `data` and `count` directly (element i is
// data[i]). KtArray is sized while it is built; KtDArray grows and shrinks
// keeping its contents. Elements move with the block bit for bit (realloc), so
// no element type may point into itself. Arrays of pointers never own the
// objects pointed to, except through deleteAll, deleteNamed and deleteUnlisted.
// An exhausted heap prints a fixed report on standard error and aborts.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "toolkit/containers/KtList.h"

class KtStr;

// Writes the out-of-memory report for a block of count elements of bytes
// bytes in total on standard error, removes the run's temporary files and
// aborts the process (ktEndWithAllocationReport, toolkit/platform/ktHeap.h).
[[noreturn]] void ktArrayAllocationFailure(int count, std::uint64_t bytes);

// The names of a list as KtDArray::deleteUnlisted looks them up: a hash
// set that compares as KtStr's operator== does (byte for byte up to the
// first zero byte; the null name equals only the null name). The list must
// stay as it is while the set is used.
class KtListedNames {
public:
    explicit KtListedNames(const KtList<KtStr>& names);
    [[nodiscard]] bool has(const KtStr& name) const;

private:
    std::unordered_set<std::string_view> texts_;
    bool holdsNull_ = false;
};

template <class T>
class KtArray {
public:
    T* data = nullptr;  // count elements; null exactly when the array is empty
    int count = 0;

    KtArray() = default;
    // n default-constructed elements (0 for numbers, null for pointers).
    explicit KtArray(int n) { resize(n); }
    // n copies of value.
    KtArray(int n, const T& value) { resizeFill(n, value); }
    KtArray(const KtArray& other) {
        setSize(other.count);
        for (int i = 0; i < count; ++i) new (data + i) T(other.data[i]);
    }
    // Rebuilds the array as a copy of the other: every element destroyed, then
    // every element copy-constructed.
    KtArray& operator=(const KtArray& other) {
        if (this == &other) return *this;
        freeAll();
        setSize(other.count);
        for (int i = 0; i < count; ++i) new (data + i) T(other.data[i]);
        return *this;
    }
    virtual ~KtArray() { freeAll(); }

    // A fresh block of n raw slots; count becomes n. Only for an empty array.
    void allocate(int n) {
        if (n == 0) return;
        slotCount = n;
        data = static_cast<T*>(obtainBlock(nullptr, n, &slotCount));
        count = n;
    }

    // Changes the number of elements, keeping the first ones. Elements beyond
    // the new count are destroyed; new slots stay raw (see resize). Sizing to
    // the current count does nothing; sizing to 0 frees the block.
    void setSize(int n) {
        if (n == count) return;
        if (n == 0) {
            freeAll();
            return;
        }
        if (n < count) destroyRange(n, count);
        if (!data) {
            allocate(n);
        } else {
            reallocate(n);
        }
    }

    // setSize (n) with the new elements default-constructed.
    void resize(int n) {
        int oldCount = count;
        setSize(n);
        constructRange(oldCount, n);
    }

    // setSize (n) with the new elements copies of value.
    void resizeFill(int n, const T& value) {
        if (holds(&value)) {
            T copy(value);  // the block may move under the reference
            resizeFill(n, copy);
            return;
        }
        int oldCount = count;
        setSize(n);
        for (int i = oldCount; i < count; ++i) new (data + i) T(value);
    }

    // Destroys every element and frees the block; the array is then empty.
    void freeAll() {
        if (!data) return;
        destroyRange(0, count);
        std::free(static_cast<void*>(data));
        data = nullptr;
        count = 0;
        slotCount = 0;
    }

    // Default-constructs the raw slots from .. to - 1.
    void constructRange(int from, int to) {
        for (int i = from; i < to; ++i) new (data + i) T();
    }

    // Destroys the elements from .. to - 1 in ascending order, keeping the block.
    void destroyRange(int from, int to) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = from; i < to; ++i) data[i].~T();
        }
    }

    // Copy-assigns src[i] to the live element dst[i] for i = 0 .. n - 1.
    static void assignRange(T* dst, int n, const T* src) {
        for (int i = 0; i < n; ++i) dst[i] = src[i];
    }

    // Random-access iteration over the elements for the standard algorithms.
    [[nodiscard]] T* begin() { return data; }
    [[nodiscard]] T* end() { return data + count; }
    [[nodiscard]] const T* begin() const { return data; }
    [[nodiscard]] const T* end() const { return data + count; }

protected:
    // Gives the block n slots and sets count to n; the elements below the
    // smaller of the old and new counts keep their values, further slots are
    // raw. The block keeps spare slots so that growing one element at a time
    // is linear: it grows at least to twice its slots and is trimmed only
    // when less than a quarter of it is in use.
    void reallocate(int n) {
        if (n == 0) {
            std::free(static_cast<void*>(data));
            data = nullptr;
            count = 0;
            slotCount = 0;
            return;
        }
        if (n > slotCount) {
            std::int64_t doubled = std::min<std::int64_t>(2 * static_cast<std::int64_t>(slotCount), INT_MAX);
            slotCount = static_cast<int>(std::max<std::int64_t>(n, doubled));
            data = static_cast<T*>(obtainBlock(data, n, &slotCount));
        } else if (n > 0 && n < slotCount / 4) {
            // A failed trim keeps the larger block.
            if (void* block = std::realloc(static_cast<void*>(data), byteCount(n))) {
                data = static_cast<T*>(block);
                slotCount = n;
            }
        }
        count = n;
    }

    // True when p points at an element of this array.
    [[nodiscard]] bool holds(const T* p) const {
        std::less<const T*> before;
        return data && !before(p, data) && before(p, data + count);
    }

private:
    int slotCount = 0;  // slots in the block; count <= slotCount

    static std::uint64_t byteCount(int n) {
        std::uint64_t bytes = 0;
        __builtin_mul_overflow(static_cast<std::uint64_t>(n), sizeof(T), &bytes);
        return bytes;
    }

    // Reallocates block (null: allocates) to hold *slots elements, falling
    // back to exactly n, and *slots with it, when the larger block cannot be
    // had. Failing that, reports the n elements asked for and aborts.
    static void* obtainBlock(T* block, int n, int* slots) {
        std::uint64_t bytes = 0;
        if (*slots != n && !__builtin_mul_overflow(static_cast<std::uint64_t>(*slots), sizeof(T), &bytes)) {
            if (void* grown = std::realloc(static_cast<void*>(block), bytes)) return grown;
        }
        bool overflow = __builtin_mul_overflow(static_cast<std::uint64_t>(n), sizeof(T), &bytes);
        void* exact = overflow ? nullptr : std::realloc(static_cast<void*>(block), bytes);
        if (!exact) ktArrayAllocationFailure(n, bytes);
        *slots = n;
        return exact;
    }
};

template <class T>
class KtDArray : public KtArray<T> {
    using Base = KtArray<T>;

public:
    using Base::count;
    using Base::data;
    using Base::reallocate;

    KtDArray() = default;
    explicit KtDArray(int n) : Base(n) {}
    KtDArray(int n, const T& value) : Base(n, value) {}
    KtDArray(const KtArray<T>& other) : Base(other) {}
    KtDArray(const KtDArray& other) : Base(other) {}

    // Copies the other array's elements. Equal counts assign element by
    // element; a shorter source first drops the surplus tail; a longer source
    // rebuilds every element.
    KtDArray& operator=(const KtArray<T>& other) {
        if (this == &other) return *this;
        if (other.count == count) {
            Base::assignRange(data, count, other.data);
        } else if (other.count < count) {
            this->setSize(other.count);
            Base::assignRange(data, count, other.data);
        } else {
            this->setSize(0);
            this->setSize(other.count);
            for (int i = 0; i < count; ++i) new (data + i) T(other.data[i]);
        }
        return *this;
    }
    KtDArray& operator=(const KtDArray& other) { return operator=(static_cast<const KtArray<T>&>(other)); }

    // One more element, a copy of value, at index count. The value may be an
    // element of this array.
    void append(const T& value) {
        if (this->holds(&value)) {
            T copy(value);  // the block may move under the reference
            append(copy);
            return;
        }
        int oldCount = count;
        reallocate(oldCount + 1);
        new (data + oldCount) T(value);
    }

    // n copies of value before the element at pos (0 to count); the elements
    // from pos on follow them in their order. The value may be an element of
    // this array.
    void insert(int pos, int n, const T& value) {
        if (n <= 0) return;
        if (this->holds(&value)) {
            T copy(value);  // the block may move, and the elements shift
            insert(pos, n, copy);
            return;
        }
        int oldCount = count;
        reallocate(oldCount + n);
        if (pos + n < oldCount) {
            for (int i = oldCount - n; i < oldCount; ++i) new (data + i + n) T(data[i]);
            for (int i = oldCount - n - 1; i >= pos; --i) data[i + n] = data[i];
            for (int i = pos; i < pos + n; ++i) data[i] = value;
        } else {
            for (int i = oldCount; i < pos + n; ++i) new (data + i) T(value);
            for (int i = pos; i < oldCount; ++i) new (data + i + n) T(data[i]);
            for (int i = pos; i < oldCount; ++i) data[i] = value;
        }
    }

    // Deletes every object pointed to (null elements are skipped), then
    // empties the array.
    void deleteAll()
        requires std::is_pointer_v<T>
    {
        for (int i = 0; i < count; ++i)
            if (data[i]) delete data[i];
        this->setSize(0);
    }

    // Deletes every record whose name (its recordName()) equals name and
    // closes the gaps, keeping the order of the others. A null element is no
    // record of the name: it stays in its place among them. The name may be
    // one of the records' own.
    void deleteNamed(const KtStr& name)
        requires std::is_pointer_v<T>
    {
        // A copy of the name, since deleting its record would free it.
        const std::remove_cvref_t<decltype(data[0]->recordName())> wanted(name);
        deleteRecordsIf([&wanted](const auto& record) { return record.recordName() == wanted; });
    }

    // Deletes every record whose name is not in names (as KtList::indexOf
    // finds it) and closes the gaps, keeping the order of the others; one
    // look-up a record. A null element is no record: it stays in its place.
    void deleteUnlisted(const KtList<KtStr>& names)
        requires std::is_pointer_v<T>
    {
        const KtListedNames listed(names);
        deleteRecordsIf([&listed](const auto& record) { return !listed.has(record.recordName()); });
    }

    // Element i becomes a new copy of the other's object i, or null for null.
    // No object held before is deleted: empty the array with deleteAll first.
    void assignCopies(const KtArray<T>& other)
        requires std::is_pointer_v<T>
    {
        this->setSize(other.count);
        for (int i = 0; i < count; ++i)
            data[i] = other.data[i] ? new std::remove_pointer_t<T>(*other.data[i]) : nullptr;
    }

    // Sorts the elements lo .. hi in place by compare, which returns a
    // negative number, 0 or a positive number as its first argument is the
    // smaller, equal or larger; direction 0 sorts ascending, 1 descending.
    // The middle element is the pivot; the sort is not stable, and elements
    // that compare equal end where the quicksort's exchanges put them.
    // compare must order consistently (by its sign, as a strict weak order
    // does). n elements cost of the order of n log n comparisons, equal ones
    // among them; sortPart names the one kind of input that costs more. A
    // sort that goes deep takes a block of its part's size from the heap.
    void quickSort(int (*compare)(const int*, const int*), int direction, int lo, int hi)
        requires std::same_as<T, int>
    {
        sortRange(lo, hi, nullptr, [compare, direction](const int& a, const int& b) {
            int order = compare(&a, &b);
            return direction == 0 ? order < 0 : order > 0;
        });
    }

    // Sorts the strings lo .. hi by strcmp, ascending for mode 0 and
    // descending for mode 1, and makes every exchange on the permutation too.
    // Started as 0, 1, 2, ..., element i of the permutation then tells where
    // the i-th sorted string stood. The permutation must be as long as this
    // array and no string compared may be null. Costs as the integer sort.
    void quickSort(KtArray<int>& permutation, int mode, int lo, int hi)
        requires std::same_as<T, KtStr>
    {
        sortRange(lo, hi, permutation.data, [mode](const T& a, const T& b) {
            int order = std::strcmp(a.c_str(), b.c_str());
            return mode == 0 ? order < 0 : order > 0;
        });
    }

    // Removes every element equal to its predecessor and sizes the array to
    // what is left; a sorted array keeps each value once.
    void unique()
        requires std::same_as<T, int>
    {
        if (count < 2) return;
        this->setSize(static_cast<int>(std::unique(data, data + count) - data));
    }

private:
    // Deletes every record that deletes picks and closes the gaps, in one
    // pass; null elements stay.
    template <class Deletes>
    void deleteRecordsIf(const Deletes& deletes) {
        int kept = 0;
        for (int i = 0; i < count; ++i) {
            T record = data[i];
            if (record && deletes(*record)) {
                delete record;
                continue;
            }
            data[kept++] = record;
        }
        this->setSize(kept);
    }

    // Exchanges elements a and b, and the tags at a and b where there are
    // tags (the permutation that the string sort carries).
    void exchange(int a, int b, int* tags) {
        T held = data[a];
        data[a] = data[b];
        data[b] = held;
        if (tags) std::swap(tags[a], tags[b]);
    }

    template <class Before>
    void sortRange(int lo, int hi, int* tags, const Before& before) {
        if (hi < 0 || lo >= count || lo >= hi) return;
        sortPart(lo, hi, tags, before, depthLimit(hi - lo + 1), nullptr);
    }

    // How many partitions deep a part of size elements may go before the
    // sort stops to rank it (twice the depth of an even split).
    static int depthLimit(int size) { return 2 * static_cast<int>(std::bit_width(static_cast<unsigned>(size))); }

    // Quicksort of lo .. hi with the middle element as pivot: it goes to lo,
    // the elements that go before it gather behind it, and it moves to its
    // final place between the two parts. Both parts are then sorted; the
    // smaller one by recursion and the larger one by the loop, which keeps the
    // recursion depth logarithmic. The parts are disjoint, so the order in
    // which they are sorted does not change the result.
    //
    // The order this leaves among equal elements is a caller's to see (a
    // permutation tells them apart), so every exchange stays exactly as
    // described; what the sort saves is comparisons whose outcome it knows.
    // A partition whose pivot is the smallest of its part (nothing goes
    // before it) or larger than all the others (everything does) moves
    // nothing but the pivot, yet costs a comparison per element, and the
    // middle pivot meets such partitions one after another on some inputs:
    // equal elements, a list given twice, rising then falling values. So a
    // part that has been split more than depthLimit times is ranked once:
    // its values are sorted on the side, which tells every later pivot of it
    // how many elements go before it. Such a pivot then costs a binary search
    // and the partition is played without comparisons, and the ranked values
    // split with the part. A part without two equal elements that differ in
    // value or tag has one sorted arrangement only, which any sort gives, so
    // such a part is finished at once when it is ranked. What stays dear is
    // a part with equal elements whose pivots keep falling just beside its
    // ends: each such partition still costs its size.
    //
    // ranked, when not null, holds the values of lo .. hi in sorted order.
    template <class Before>
    void sortPart(int lo, int hi, int* tags, const Before& before, int budget, const T* ranked) {
        KtArray<T> ownRanked;
        while (lo < hi) {
            const int mid = static_cast<int>((static_cast<std::int64_t>(lo) + hi) / 2);
            exchange(lo, mid, tags);
            if (!ranked && budget == 0) {
                if (sortIfUnique(lo, hi, tags, before, ownRanked)) return;
                ranked = ownRanked.data;
            }
            if (ranked) {
                const int size = hi - lo + 1;
                const T& pivot = data[lo];
                const int below = static_cast<int>(
                    std::partition_point(ranked, ranked + size, [&](const T& value) { return before(value, pivot); }) -
                    ranked);
                if (below == 0) {  // the part from lo + 1 on follows as it stands
                    ++lo;
                    ++ranked;
                    continue;
                }
                if (below == size - 1) {  // the pivot goes to hi, the element there to lo
                    exchange(lo, hi, tags);
                    --hi;
                    continue;
                }
            } else {
                --budget;
            }
            int last = lo;
            for (int i = lo + 1; i <= hi; ++i) {
                if (before(data[i], data[lo])) {
                    ++last;
                    exchange(last, i, tags);
                }
            }
            exchange(lo, last, tags);
            const T* rightRanked = ranked ? ranked + (last - lo) + 1 : nullptr;
            if (last - lo < hi - last) {
                sortPart(lo, last - 1, tags, before, budget, ranked);
                lo = last + 1;
                ranked = rightRanked;
            } else {
                sortPart(last + 1, hi, tags, before, budget, rightRanked);
                hi = last - 1;
            }
        }
    }

    // Sorts the places lo .. hi by their elements on the side. When no two
    // elements there compare equal unless they are the same value with the
    // same tag, the part has only one sorted arrangement: it is given that
    // arrangement and true is returned. Otherwise the part is left as it is,
    // ranked receives its values in sorted order and false is returned. A
    // heap sort keeps within the places whatever the comparison says.
    template <class Before>
    bool sortIfUnique(int lo, int hi, int* tags, const Before& before, KtArray<T>& ranked) {
        const int size = hi - lo + 1;
        KtArray<int> order(size);
        for (int k = 0; k < size; ++k) order.data[k] = lo + k;
        const auto placeBefore = [&](int a, int b) { return before(data[a], data[b]); };
        std::make_heap(order.begin(), order.end(), placeBefore);
        std::sort_heap(order.begin(), order.end(), placeBefore);
        bool unique = true;
        for (int k = 0; unique && k + 1 < size; ++k) {
            const int a = order.data[k];
            const int b = order.data[k + 1];
            if (!before(data[a], data[b])) unique = identical(data[a], data[b]) && (!tags || tags[a] == tags[b]);
        }
        ranked.resize(size);
        for (int k = 0; k < size; ++k) ranked.data[k] = data[order.data[k]];
        if (!unique) return false;
        if (tags) {
            KtArray<int> sortedTags(size);
            for (int k = 0; k < size; ++k) sortedTags.data[k] = tags[order.data[k]];
            for (int k = 0; k < size; ++k) tags[lo + k] = sortedTags.data[k];
        }
        for (int k = 0; k < size; ++k) data[lo + k] = ranked.data[k];
        return true;
    }

    // Whether two elements are the same value: the same number, or strings
    // of the same bytes.
    static bool identical(const T& a, const T& b) {
        if constexpr (std::same_as<T, int>) {
            return a == b;
        } else {
            return a.length() == b.length() && std::memcmp(a.c_str(), b.c_str(), static_cast<std::size_t>(a.length())) == 0;
        }
    }
};
