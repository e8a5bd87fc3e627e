// KaTextKeyIndex: records found by a text key, for the indexes that the
// animation operations keep while they look up many names or tags. The
// table holds a pointer to each record and the hash of its key, in one
// array probed in turn (open addressing); a probe compares hashes and reads
// a record's key only where the hashes agree, so a look-up in a large table
// costs one or two cache misses rather than a walk through allocated nodes.
//
//     KaTextKeyIndex<KaBody, BodyName> index;     // BodyName: key of a body
//     index.insert(body);                         // false: the key is taken
//     if (KaBody* found = index.find("arm")) ...
//
// KeyOf(record) gives the record's key as a std::string_view; the key must
// stay as it is while the record is in the table. Records are not owned.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

template <class T, class KeyOf>
class KaTextKeyIndex {
public:
    // The record whose key is key; null when there is none.
    [[nodiscard]] T* find(std::string_view key) const {
        if (slots_.empty()) return nullptr;
        const std::size_t hash = hashOf(key);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot& slot = slots_[i];
            if (!slot.record) return nullptr;
            if (slot.hash == hash && KeyOf()(*slot.record) == key) return slot.record;
        }
    }

    // Adds the record under its key; false, adding nothing, when a record
    // with that key is there already.
    bool insert(T* record) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        const std::string_view key = KeyOf()(*record);
        const std::size_t hash = hashOf(key);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (!slot.record) {
                slot = Slot{hash, record};
                ++size_;
                return true;
            }
            if (slot.hash == hash && KeyOf()(*slot.record) == key) return false;
        }
    }

    // Takes out the record with the key, if any. The entries after it that
    // would no longer be reached move back, so no slot is left marked.
    void erase(std::string_view key) {
        if (slots_.empty()) return;
        const std::size_t hash = hashOf(key);
        std::size_t hole = hash & mask();
        for (;; hole = (hole + 1) & mask()) {
            const Slot& slot = slots_[hole];
            if (!slot.record) return;
            if (slot.hash == hash && KeyOf()(*slot.record) == key) break;
        }
        slots_[hole] = Slot{};
        --size_;
        for (std::size_t next = (hole + 1) & mask(); slots_[next].record; next = (next + 1) & mask()) {
            const std::size_t home = slots_[next].hash & mask();
            // The entry stays where its home lies cyclically after the hole
            // and up to its own place.
            const bool reachable = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (reachable) continue;
            slots_[hole] = slots_[next];
            slots_[next] = Slot{};
            hole = next;
        }
    }

    // Room for n records without growing.
    void reserve(std::size_t n) {
        std::size_t size = 16;
        while (size < 2 * n) size *= 2;
        if (size > slots_.size()) rehash(size);
    }

    void clear() {
        slots_.clear();
        size_ = 0;
    }

private:
    struct Slot {
        std::size_t hash = 0;
        T* record = nullptr;
    };

    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
    [[nodiscard]] std::size_t mask() const { return slots_.size() - 1; }
    void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }
    void rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (!slot.record) continue;
            std::size_t i = slot.hash & mask();
            while (slots_[i].record) i = (i + 1) & mask();
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};
