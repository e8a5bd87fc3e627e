// KtNumberedNames, the search for the first free numbered name of a base
// ("arm_2", "arm_3", ...) that keeps, for each base, the number its next
// search starts from.
#pragma once

#include <algorithm>
#include <functional>
#include <unordered_map>

// The numbered names one set of records gives, base by base: for each base,
// the number its next search starts from. Names are only ever added, and the
// name a search finds goes to a record at once, so a number that a search
// passed is never free again and each base's numbers are tried once, however
// many searches there are. Each user keeps its own rule for when a name is
// numbered, its own spelling of a numbered name and its own test of what is
// taken. Key is what a base is known by.
//
//     KtNumberedNames<std::string> numbers;
//     const KtStr name = numbers.next(base,
//                                     [&](long long n) { return numberedName(base, n); },
//                                     [&](const KtStr& candidate) { return taken(candidate); });
template <class Key, class Hash = std::hash<Key>>
class KtNumberedNames {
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
    // set of records that takes in the names of another takes in its numbers
    // too.
    void raiseTo(const KtNumberedNames& other) {
        for (const auto& [base, number] : other.next_) {
            long long& mine = next_.try_emplace(base, number).first->second;
            mine = std::max(mine, number);
        }
    }

private:
    std::unordered_map<Key, long long, Hash> next_;
};
