// The material names of the include merges of one reading, kept so that
// numbering a name costs the same however long the name has grown. A chain
// of includes whose levels each bring a material of one name renames every
// material below at every level (skin, skin_2, skin_2_2, ...); a name held as
// text would cost its length at each of those steps, and the chain the
// square of its depth in names, each as long as the depth.
//
// A name is kept as its stem and its number endings: "skin_2_10" is the stem
// "skin" with the endings 2 and 10. The endings form a tree that all names
// share, so the numbered name of a name is one step in the tree, and two
// names are the same name exactly when they are the same text: a text splits
// one way only (from its end, each "_" followed by 1 to 18 digits without a
// leading zero is an ending), and base followed by "_" and a number from 1
// to 10^18 - 1 splits as base with one more ending.
//
//     KaMDMergeNames names;
//     const KaMDMergeNames::Name skin = names.of(KtStr("skin"));
//     const KaMDMergeNames::Name skin2 = names.numbered(skin, 2);  // "skin_2"
//     const KtStr text = names.text(skin2);                         // "skin_2"
//
// The merges of one reading share one object, on the reading's thread; it
// is not for two threads at once.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class KaMDMergeNames {
public:
    // Equal names are equal values; a value stands for its name only in the
    // object that gave it.
    using Name = std::uint64_t;

    // The null name, which is no text.
    static constexpr Name nullName = 0;

    KaMDMergeNames();
    KaMDMergeNames(const KaMDMergeNames&) = delete;
    KaMDMergeNames& operator=(const KaMDMergeNames&) = delete;

    // The name of the text; a null text is nullName.
    [[nodiscard]] Name of(const KtStr& text);
    // base followed by "_" and the number, as kaNumberedMergeName writes it.
    [[nodiscard]] Name numbered(Name base, long long number);
    // The same name where this object gave it already, else none: a name
    // that was never given is no material's.
    [[nodiscard]] std::optional<Name> findNumbered(Name base, long long number) const;
    // The text of the name, made anew at each call.
    [[nodiscard]] KtStr text(Name name) const;

private:
    struct Ending {
        std::uint32_t parent;  // the endings before this one; 0 for none
        long long number;
    };
    struct EndingKey {
        std::uint32_t parent;
        long long number;
        bool operator==(const EndingKey&) const = default;
    };
    struct EndingKeyHash {
        std::size_t operator()(const EndingKey& key) const;
    };

    [[nodiscard]] static Name make(std::uint32_t stem, std::uint32_t ending) {
        return static_cast<Name>(stem) << 32 | ending;
    }
    [[nodiscard]] static bool isEnding(long long number) { return number >= 1 && number < 1000000000000000000LL; }
    [[nodiscard]] std::uint32_t endingOf(std::uint32_t parent, long long number);
    [[nodiscard]] std::uint32_t stemOf(const std::string& text);

    std::vector<KtStr> stems_;  // [0] is the null name's
    std::unordered_map<std::string, std::uint32_t> stemIndex_;
    std::vector<Ending> endings_;  // [0] is no ending
    std::unordered_map<EndingKey, std::uint32_t, EndingKeyHash> endingIndex_;
};
