// Serves kaMDIncludeMergeNamesPrivate.h: material names as stems and number
// endings.
#include "textmodel/kaMDIncludeMergeNamesPrivate.h"

#include "textmodel/kaMergeNames.h"

#include <charconv>
#include <string_view>

namespace {

// The number of an ending "_<digits>" that closes text at end, and where the
// ending starts; none when text does not end so there.
std::optional<std::pair<long long, std::size_t>> endingBefore(std::string_view text, std::size_t end) {
    std::size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    const std::size_t digits = end - start;
    // The count of digits is tested first, since without digits text[start] could lie past the
    // end. Up to 18 digits fit a long long, so from_chars cannot overflow. A leading zero is
    // refused because "_07" would be written back as "_7", and the text must survive the round
    // trip.
    if (digits == 0 || digits > 18 || text[start] == '0' || start == 0 || text[start - 1] != '_') return std::nullopt;
    long long number = 0;
    std::from_chars(text.data() + start, text.data() + end, number);
    // The start handed back is that of the underscore: "a_12" gives 12 and 1, so the next search
    // ends right after "a".
    return std::make_pair(number, start - 1);
}

// Takes the endings off text: numbers receives them from the last back, and
// the result is the length of the stem.
std::size_t split(std::string_view text, std::vector<long long>& numbers) {
    std::size_t end = text.size();
    // "a_3_12" yields 12, then 3, and leaves a stem of length 1. "_5" leaves an empty stem.
    while (const auto ending = endingBefore(text, end)) {
        numbers.push_back(ending->first);
        end = ending->second;
    }
    return end;
}

}  // namespace

std::size_t KaMDMergeNames::EndingKeyHash::operator()(const EndingKey& key) const {
    std::uint64_t value = static_cast<std::uint64_t>(key.number) * 0x9e3779b97f4a7c15ULL ^ key.parent;
    // Folds the high bits, where the product mixes best, into the low ones before the last
    // multiplication.
    value ^= value >> 31;
    return static_cast<std::size_t>(value * 0xbf58476d1ce4e5b9ULL);
}

// Slot 0 of both tables is a placeholder, so real indices start at 1 and ending 0 can mean "no
// ending".
KaMDMergeNames::KaMDMergeNames() : stems_(1), endings_(1, Ending{0, 0}) {}

std::uint32_t KaMDMergeNames::stemOf(const std::string& text) {
    // The size before the insertion is the index the new stem will take; for a known text it is
    // ignored. Index and table must grow together.
    const auto [found, added] = stemIndex_.try_emplace(text, static_cast<std::uint32_t>(stems_.size()));
    if (added) stems_.emplace_back(text.c_str(), static_cast<int>(text.size()));
    return found->second;
}

// Endings form chains through their parents and know nothing of stems: "a_3" and "b_3" share one
// ending index.
std::uint32_t KaMDMergeNames::endingOf(std::uint32_t parent, long long number) {
    const auto [found, added] = endingIndex_.try_emplace(EndingKey{parent, number},
                                                         static_cast<std::uint32_t>(endings_.size()));
    if (added) endings_.push_back({parent, number});
    return found->second;
}

KaMDMergeNames::Name KaMDMergeNames::of(const KtStr& text) {
    if (text.isNull()) return nullName;
    const std::string_view whole(text.c_str(), static_cast<std::size_t>(text.length()));
    std::vector<long long> numbers;
    const std::size_t end = split(whole, numbers);
    std::uint32_t ending = 0;
    // Backwards through numbers is forwards through the text: for "a_3_12", 3 is entered under 0,
    // then 12 under that entry.
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) ending = endingOf(ending, *number);
    return make(stemOf(std::string(whole.substr(0, end))), ending);
}

KaMDMergeNames::Name KaMDMergeNames::numbered(Name base, long long number) {
    // A number that is no ending ends the stem of a name of its own.
    if (!isEnding(number) || base == nullName) return of(kaNumberedMergeName(text(base), number));
    // The high 32 bits hold the stem and stay; only the low half moves on to the longer chain.
    // isEnding must agree with endingBefore, or one text could get two names.
    return make(static_cast<std::uint32_t>(base >> 32), endingOf(static_cast<std::uint32_t>(base), number));
}

// Enters nothing, unlike numbered. As endings are shared between stems, a result shows that the
// parts are known, not that this very name was made before.
std::optional<KaMDMergeNames::Name> KaMDMergeNames::findNumbered(Name base, long long number) const {
    if (!isEnding(number) || base == nullName) {
        // The rare way, through the text: taken apart as of takes it.
        const KtStr whole = kaNumberedMergeName(text(base), number);
        const std::string_view view(whole.c_str(), static_cast<std::size_t>(whole.length()));
        std::vector<long long> numbers;
        const std::size_t end = split(view, numbers);
        const auto stem = stemIndex_.find(std::string(view.substr(0, end)));
        if (stem == stemIndex_.end()) return std::nullopt;
        std::uint32_t ending = 0;
        for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
            const auto found = endingIndex_.find(EndingKey{ending, *n});
            if (found == endingIndex_.end()) return std::nullopt;
            ending = found->second;
        }
        return make(stem->second, ending);
    }
    const auto found = endingIndex_.find(EndingKey{static_cast<std::uint32_t>(base), number});
    if (found == endingIndex_.end()) return std::nullopt;
    return make(static_cast<std::uint32_t>(base >> 32), found->second);
}

KtStr KaMDMergeNames::text(Name name) const {
    if (name == nullName) return KtStr();
    std::vector<long long> numbers;  // from the last ending back
    // A parent is entered before its children and has the smaller index, so the walk reaches 0.
    for (std::uint32_t ending = static_cast<std::uint32_t>(name); ending != 0; ending = endings_[ending].parent)
        numbers.push_back(endings_[ending].number);
    const KtStr& stem = stems_[name >> 32];
    if (numbers.empty()) return stem;
    std::string whole(stem.c_str(), static_cast<std::size_t>(stem.length()));
    char digits[24];
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
        // A long long needs at most 20 characters, sign included. to_chars writes no closing zero,
        // hence the append up to end.ptr.
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, *number);
        whole += '_';
        whole.append(digits, end.ptr);
    }
    return KtStr(whole.c_str(), static_cast<int>(whole.size()));
}
