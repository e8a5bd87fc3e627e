// KaMDFloatKeyIndex<N>: an index from keys of N floats to int values, with
// the keys compared exactly (0 and -0 are equal, a NaN equals nothing). The
// conversions to text use it to give every distinct vertex position and every
// distinct texture coordinate one number. It is an open-addressing table in
// one block, so adding a key allocates nothing but the occasional doubling.
//
// Each thread keeps the table block of the last index it destroyed and gives
// it to the next index it sizes, when the block is large enough: a body's
// table runs to megabytes, and fresh memory costs a page fault for every
// 4 KiB on its first touch. A block of more than spareBytes goes back to the
// allocator, so that what a thread keeps stays small beside a model. The
// spare is a thread_local of each thread, touched only by the indexes that
// thread sizes or destroys.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

template <int N>
class KaMDFloatKeyIndex {
public:
    KaMDFloatKeyIndex() = default;
    KaMDFloatKeyIndex(const KaMDFloatKeyIndex&) = default;
    KaMDFloatKeyIndex& operator=(const KaMDFloatKeyIndex&) = default;
    // Leaves the table block to the thread's spare when it is the larger
    // and not above spareBytes.
    ~KaMDFloatKeyIndex() {
        if (slots.capacity() > spare.capacity() && slots.capacity() * sizeof(Slot) <= spareBytes) spare.swap(slots);
    }

    static constexpr std::size_t spareBytes = std::size_t{4} << 20;

    // The value held for the key, or -1 when the key is not in the index.
    [[nodiscard]] int find(const float* key) const {
        if (slots.empty() || hasNaN(key)) return -1;
        Bits bits = bitsOf(key);
        for (std::size_t i = hashOf(bits) & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots[i];
            if (slot.value < 0) return -1;
            if (slot.bits == bits) return slot.value;
        }
    }

    // The value held for the key; when the key is not in the index it is
    // entered with value, which is returned. A key with a NaN is never
    // entered: value is returned and the index stays as it was. value must
    // not be negative.
    int insert(const float* key, int value) {
        if (hasNaN(key)) return value;
        if (2 * (used + 1) > slots.size()) grow();
        Bits bits = bitsOf(key);
        for (std::size_t i = hashOf(bits) & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots[i];
            if (slot.value < 0) {
                slot.bits = bits;
                slot.value = value;
                ++used;
                return value;
            }
            if (slot.bits == bits) return slot.value;
        }
    }

    [[nodiscard]] std::size_t size() const { return used; }

    // Asks the processor to bring in the slot where a lookup of the key
    // starts, so that a caller that knows its next keys ahead of time does
    // not wait for memory on each. Changes nothing that find or insert give.
    // Always inlined: a call to it on its own has no effect the compiler
    // must keep, and would be dropped.
    [[gnu::always_inline]] void prefetch(const float* key) const {
        if (slots.empty()) return;
        __builtin_prefetch(&slots[hashOf(bitsOf(key)) & mask()]);
    }

    // Makes room for keys keys in all, so that entering them never grows the
    // table again.
    void reserve(std::size_t keys) {
        std::size_t wanted = 64;
        while (wanted < 2 * keys) wanted *= 2;
        if (wanted > slots.size()) rehash(wanted);
    }

private:
    struct Bits {
        std::uint32_t word[N];
        bool operator==(const Bits& other) const { return std::memcmp(word, other.word, sizeof word) == 0; }
    };
    struct Slot {
        Bits bits{};
        int value = -1;  // -1: the slot is free
    };

    static bool hasNaN(const float* key) {
        for (int k = 0; k < N; ++k)
            if (std::isnan(key[k])) return true;
        return false;
    }

    // The bit patterns of the components, with -0 taken as 0, so that equal
    // patterns mean equal floats.
    static Bits bitsOf(const float* key) {
        Bits bits;
        for (int k = 0; k < N; ++k) {
            float component = key[k] == 0.0f ? 0.0f : key[k];
            std::memcpy(&bits.word[k], &component, sizeof(float));
        }
        return bits;
    }

    static std::size_t hashOf(const Bits& bits) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (int k = 0; k < N; ++k) {
            h ^= bits.word[k];
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
        }
        return static_cast<std::size_t>(h);
    }

    [[nodiscard]] std::size_t mask() const { return slots.size() - 1; }

    void grow() { rehash(slots.empty() ? 64 : 2 * slots.size()); }

    // Moves every entry into a table of size slots (a power of two).
    void rehash(std::size_t size) {
        std::vector<Slot> old;
        old.swap(slots);
        if (spare.capacity() >= size) slots.swap(spare);
        slots.assign(size, Slot{});
        used = 0;
        for (const Slot& slot : old) {
            if (slot.value < 0) continue;
            for (std::size_t i = hashOf(slot.bits) & mask();; i = (i + 1) & mask()) {
                if (slots[i].value < 0) {
                    slots[i] = slot;
                    ++used;
                    break;
                }
            }
        }
    }

    std::vector<Slot> slots;  // a power of two in size, at most half in use
    std::size_t used = 0;
    static inline thread_local std::vector<Slot> spare;
};
