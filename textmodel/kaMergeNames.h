// Names in the merges of one model into another: the key a name has in the
// standard hash maps and sets that tell taken names, the numbered form a
// name takes when it is taken ("arm_2", "arm_3", ...), and the search for
// the first free numbered name of a base that the merges share.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>

// The lookup key of a name. A null name, which equals only a null name, gets
// a key that no text read from a file can have.
[[nodiscard]] std::string kaMergeNameKey(const KtStr& name);

// base followed by "_" and the number in decimal.
[[nodiscard]] KtStr kaNumberedMergeName(const KtStr& base, long long number);

// The body names that a reader takes for another record than a body of
// that name: "GLOBAL", which names the root wherever a parent is named, and
// the root's own name. A body that a merge's suffix would give one of them
// would lose its children to the root once written, so the merges refuse
// such a suffix.
inline constexpr const char* kaReservedBodyNames[] = {"GLOBAL", "ReferenceSystemZero"};
// Whether the name is one of kaReservedBodyNames, exactly.
[[nodiscard]] bool kaIsReservedBodyName(const KtStr& name);

// The numbered names one merge gives, base by base: for each base, the number
// its next search starts from. A merge only ever adds names and gives the
// name a search finds to a record at once, so a number that a search passed
// is never free again and each base's numbers are tried once, however many
// searches there are. Each merge keeps its own rule for when a name is
// numbered and its own test of what is taken. Key is what a base is known by
// (its kaMergeNameKey, or a merge's own value for the name).
//
//     KaNumberedNames<std::string> numbers;
//     const KtStr name = numbers.next(kaMergeNameKey(base),
//                                     [&](long long n) { return kaNumberedMergeName(base, n); },
//                                     [&](const KtStr& candidate) { return taken(candidate); });
template <class Key, class Hash = std::hash<Key>>
class KaNumberedNames {
public:
    // numbered(n) for the first n, from the base's next number on (2 at
    // first), for which taken does not hold; the base's next number is then
    // the one after it.
    template <class Numbered, class Taken>
    [[nodiscard]] auto next(const Key& base, Numbered numbered, Taken taken) {
        long long& number = next_.try_emplace(base, 2).first->second;
        for (;; ++number) {
            auto candidate = numbered(number);
            if (taken(candidate)) continue;
            ++number;
            return candidate;
        }
    }

    // Each base's next number becomes the larger of its own and other's: a
    // merge that takes in the names of another takes in its numbers too.
    void raiseTo(const KaNumberedNames& other) {
        for (const auto& [base, number] : other.next_) {
            long long& mine = next_.try_emplace(base, number).first->second;
            mine = std::max(mine, number);
        }
    }

private:
    std::unordered_map<Key, long long, Hash> next_;
};

// The search for names keyed by kaMergeNameKey and numbered as
// kaNumberedMergeName writes them.
class KaNumberedMergeNames {
public:
    // base followed by "_" and the first free number (see KaNumberedNames).
    template <class Taken>
    [[nodiscard]] KtStr next(const KtStr& base, Taken taken) {
        return numbers_.next(
            kaMergeNameKey(base), [&base](long long number) { return kaNumberedMergeName(base, number); }, taken);
    }

private:
    KaNumberedNames<std::string> numbers_;
};
