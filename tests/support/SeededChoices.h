// Seeded choices for the tests that build objects through the library and
// hold a writer against its reader: the same seed gives the same objects on
// every machine, so a failing seed can be run again by itself.
//
//     figmerge_test::SeededChoices choose(seed);
//     if (choose.oneIn(4)) ...;
//     const float value = choose.oddFloat();
#pragma once

#include "toolkit/strings/KtStr.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace figmerge_test {

class SeededChoices {
public:
    explicit SeededChoices(std::uint32_t seed) : state_(seed * 2654435761u + 99u) {}

    // A number from 0 to n - 1; n must be above 0.
    int below(int n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(n));
    }
    bool oneIn(int n) { return below(n) == 0; }
    // A number from low to high.
    int between(int low, int high) { return low + below(high - low + 1); }
    template <class T>
    T pick(std::initializer_list<T> values) {
        return values.begin()[below(static_cast<int>(values.size()))];
    }
    std::string pickText(std::initializer_list<const char*> texts) { return pick(texts); }

    // A finite float from the odd corners of the range as often as from its
    // middle: zeros of both signs, subnormals, the extremes, values that
    // eight digits do not hold, and any finite bit pattern.
    float oddFloat() {
        switch (below(4)) {
        case 0:
            return pick({0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 1e-7f, 0.70710677f, 1.00000012f, 123456.789f});
        case 1:
            return pick({std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::lowest(), 1.00000005e-04f, 16777217.0f});
        default: {
            for (;;) {
                const auto bits = static_cast<std::uint32_t>(below(1 << 16)) << 16 |
                                  static_cast<std::uint32_t>(below(1 << 16));
                const float value = std::bit_cast<float>(bits);
                if (value == value && value - value == 0) return value;
            }
        }
        }
    }

private:
    std::uint64_t state_;
};

// A string of the bytes of text, zero bytes included; "<null>" gives the
// null string (KtStr's own constructors stop at a zero byte or copy one only
// by length).
inline KtStr bytesStr(const std::string& text) {
    if (text == "<null>") return KtStr();
    return KtStr(text.data(), static_cast<int>(text.size()));
}

// The bytes of a string in a test's message, zero bytes included, between
// double quotes; the null string as <null>.
inline std::string bytesText(const KtStr& text) {
    if (text.isNull()) return "<null>";
    return testing::PrintToString(std::string(text.c_str(), static_cast<std::size_t>(text.length())));
}

}  // namespace figmerge_test
