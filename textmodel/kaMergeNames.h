// Names in the merges of one model into another: the key a name has in the
// standard hash maps and sets that tell taken names, the numbered form a
// name takes when it is taken ("arm_2", "arm_3", ...), and the search for
// the first free numbered name of a base that the merges share.
#pragma once

#include "toolkit/strings/KtNumberedNames.h"
#include "toolkit/strings/KtStr.h"

#include <functional>
#include <string>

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

// The numbered names one merge gives, base by base (see KtNumberedNames):
// each merge keeps its own rule for when a name is numbered and its own test
// of what is taken. Key is what a base is known by (its kaMergeNameKey, or a
// merge's own value for the name).
//
//     KaNumberedNames<std::string> numbers;
//     const KtStr name = numbers.next(kaMergeNameKey(base),
//                                     [&](long long n) { return kaNumberedMergeName(base, n); },
//                                     [&](const KtStr& candidate) { return taken(candidate); });
template <class Key, class Hash = std::hash<Key>>
using KaNumberedNames = KtNumberedNames<Key, Hash>;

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
