// Numbers inside names: the KtStr digit and number members, the natural
// order and the next name of a numbered series.
#include "toolkit/strings/ktNumberedNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Shows a null handle as a text of its own, so it can't pass for an empty string.
std::string text(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// The comparison promises a sign, not a particular size.
int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(KtStrFindFirstDigit, FindsTheFirstDecimalDigit) {
    const std::pair<const char*, int> cases[] = {{"abc", -1}, {"", -1}, {"ab3c4", 2}, {"9", 0}, {"x\xb2", -1}};
    for (const auto& [name, expected] : cases) {
        // The position is written only on success, so -7 must survive when there is no digit.
        int pos = -7;
        EXPECT_EQ(KtStr(name).findFirstDigit(&pos), expected >= 0) << name;
        EXPECT_EQ(pos, expected >= 0 ? expected : -7) << name;
    }
}

TEST(KtStrParseLeadingInt, ReadsTheLeadingNumberLikeStrtol) {
    struct Case {
        const char* text;
        bool inRange;
        int value;
        int used;
    };
    // The used count covers leading white space and the sign: "  -17x" uses 2 + 1 + 2 = 5. Without
    // digits the call succeeds with value 0 and uses nothing. 4294967297 is 2^32 + 1, so its low
    // 32 bits leave 1.
    const Case cases[] = {
        {"42abc", true, 42, 2},
        {"  -17x", true, -17, 5},
        {"+5", true, 5, 2},
        {"007", true, 7, 3},
        {"abc", true, 0, 0},
        {"", true, 0, 0},
        {"- 3", true, 0, 0},
        // Within long the value keeps its low 32 bits.
        {"4294967297", true, 1, 10},
        {"-9223372036854775808", true, 0, 20},
        // Beyond long the whole digit run is still consumed.
        {"9223372036854775808", false, -1, 19},
        {"99999999999999999999z", false, -1, 20},
    };
    for (const Case& c : cases) {
        int value = -99;
        int used = -99;
        EXPECT_EQ(KtStr(c.text).parseLeadingInt(&value, used), c.inRange) << c.text;
        // Out of range the value is not checked, but the used count below still is, so a caller
        // can step over the number.
        if (c.inRange) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(used, c.used) << c.text;
    }
}

TEST(KtStrSplitTrailingNumber, SeparatesTheStemFromItsNumber) {
    struct Case {
        const char* name;
        const char* stem;
        int number;
    };
    // A name without a trailing number counts as number 1 and keeps its whole text, so "arm" and
    // "arm1" share stem and number. Leading zeros are lost, and a number too large for int becomes
    // INT_MAX.
    const Case cases[] = {
        {"arm12", "arm", 12}, {"arm", "arm", 1},   {"12", "", 12},           {"a1b", "a1b", 1},
        {"arm007", "arm", 7}, {"arm0", "arm", 0}, {"", "", 1}, {"x99999999999", "x", INT_MAX},
    };
    for (const Case& c : cases) {
        KtStr stem("previous");
        int number = -1;
        // The string it is called on receives the stem, replacing what it held, while the name
        // comes in as an argument.
        stem.splitTrailingNumber(&number, c.name);
        EXPECT_EQ(text(stem), c.stem) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
    KtStr self("leg3");
    int number = 0;
    // The name is the string being overwritten, so its number and stem must be worked out before
    // the old text goes.
    self.splitTrailingNumber(&number, self);
    EXPECT_EQ(text(self), "leg");
    EXPECT_EQ(number, 3);
}

TEST(ktNaturalCompare, OrdersEmbeddedNumbersByValue) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Digit runs compare by value, so 0 doesn't mean equal texts: "a1" and "a01" tie. Text that is
    // a prefix of the other comes first.
    const Case cases[] = {
        {"x", "x", 0},
        {"frame9", "frame10", -1},
        {"a2b", "a10a", -1},
        {"a1", "a01", 0},
        {"a10", "a9", 1},
        {"abc", "abd", -1},
        {"a", "a1", -1},
        {"a1x", "a1", 1},
        {"b1", "a2", 1},
        {"1a", "a1", -1},
        {"v1.10", "v1.9", 1},
        {"a2b3", "a2b10", -1},
        {"", "a", -1},
        // Numbers of any length, also beyond the range of long.
        {"a3000000000", "a2", 1},
        {"a99999999999999999999", "a100000000000000000000", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(ktNaturalCompare(c.a, c.b)), c.order) << c.a << " " << c.b;
        // Swapping the arguments must flip the sign, which sorting depends on.
        EXPECT_EQ(sign(ktNaturalCompare(c.b, c.a)), -c.order) << c.b << " " << c.a;
    }
}

TEST(ktNextNumberedName, RaisesTheTrailingNumber) {
    // A missing number counts as 1, so "arm" is followed by "arm2". Leading zeros are not kept:
    // "arm007" gives "arm8". A carry may lengthen the number, as from "leg99" to "leg100".
    const std::pair<const char*, const char*> cases[] = {
        {"arm", "arm2"},
        {"arm2", "arm3"},
        {"arm09", "arm10"},
        {"arm007", "arm8"},
        {"arm0", "arm1"},
        {"arm000", "arm1"},
        {"12", "13"},
        {"", "2"},
        {"a1b", "a1b2"},
        {"leg99", "leg100"},
        // No limit on the size of the number.
        {"arm2147483647", "arm2147483648"},
        {"arm99999999999999999999", "arm100000000000000000000"},
    };
    for (const auto& [name, next] : cases) EXPECT_EQ(text(ktNextNumberedName(name)), next) << name;
}

}  // namespace
