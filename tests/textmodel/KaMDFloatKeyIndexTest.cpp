#include "textmodel/KaMDFloatKeyIndexPrivate.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace {

struct Key {
    float xyz[3];
};

// Keys on a grid, each entered three times in a row and the whole run once
// more, as the corners of neighbouring elements meet a position.
std::vector<Key> gridKeys(int count) {
    std::vector<Key> keys;
    for (int i = 0; i < count; ++i)
        for (int repeat = 0; repeat < 3; ++repeat)
            keys.push_back({{static_cast<float>(i % 97), static_cast<float>(i / 97), 0.5f}});
    const std::vector<Key> again = keys;
    keys.insert(keys.end(), again.begin(), again.end());
    return keys;
}

// Enters every key with the next number as its value and checks each
// answer against an ordered map, which keeps the first value of a key.
void expectFirstValuesHold(KaMDFloatKeyIndex<3>& index, const std::vector<Key>& keys) {
    std::map<std::tuple<float, float, float>, int> reference;
    int next = 0;
    for (const Key& key : keys) {
        const auto found = reference.emplace(std::make_tuple(key.xyz[0], key.xyz[1], key.xyz[2]), next);
        ASSERT_EQ(index.insert(key.xyz, next), found.first->second);
        ++next;
    }
    EXPECT_EQ(index.size(), reference.size());
    for (const auto& [position, value] : reference) {
        const float key[3] = {std::get<0>(position), std::get<1>(position), std::get<2>(position)};
        EXPECT_EQ(index.find(key), value);
    }
}

TEST(FloatKeyIndex, TheFirstValueOfAKeyHoldsAndMinusZeroIsZeroAndANaNIsNeverEntered) {
    KaMDFloatKeyIndex<3> index;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float zero[3] = {0, 0, 0};
    const float minusZero[3] = {-0.0f, 0, -0.0f};
    const float withNaN[3] = {1, nan, 2};
    EXPECT_EQ(index.find(zero), -1);
    EXPECT_EQ(index.insert(minusZero, 4), 4);
    EXPECT_EQ(index.insert(zero, 7), 4);
    EXPECT_EQ(index.find(zero), 4);
    EXPECT_EQ(index.insert(withNaN, 9), 9);
    EXPECT_EQ(index.insert(withNaN, 10), 10);
    EXPECT_EQ(index.find(withNaN), -1);
    EXPECT_EQ(index.size(), 1u);
}

// A thread hands the table block of an index it destroys to the next index
// it sizes. Whatever the sizes before and after, and whether the new index
// grows past its first size or not, the new index starts empty and keeps
// the first value of every key.
TEST(FloatKeyIndex, AnIndexMadeAfterAnotherOnTheSameThreadStartsEmpty) {
    struct Case {
        int keysBefore;
        std::size_t reservedAfter;
        int keysAfter;
    };
    const Case cases[] = {
        {5000, 1000, 900},   // the spare is larger than the new index needs
        {5000, 100, 4000},   // the new index grows into the spare's size
        {200, 100, 20000},   // the new index grows past the spare
        {20000, 0, 3000},    // not sized: grows from nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keysBefore << " keys before, " << c.keysAfter << " after");
        {
            KaMDFloatKeyIndex<3> before;
            before.reserve(static_cast<std::size_t>(c.keysBefore));
            expectFirstValuesHold(before, gridKeys(c.keysBefore));
        }
        KaMDFloatKeyIndex<3> after;
        after.reserve(c.reservedAfter);
        const std::vector<Key> keys = gridKeys(c.keysAfter);
        EXPECT_EQ(after.find(keys.front().xyz), -1);
        EXPECT_EQ(after.size(), 0u);
        expectFirstValuesHold(after, keys);
    }
}

}  // namespace
