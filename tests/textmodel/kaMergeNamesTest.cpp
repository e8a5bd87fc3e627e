#include "textmodel/kaMergeNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(kaMergeNames, KeysTellANullNameFromEveryText) {
    EXPECT_EQ(kaMergeNameKey(KtStr("arm")), "arm");
    EXPECT_EQ(kaMergeNameKey(KtStr("")), "");
    EXPECT_NE(kaMergeNameKey(KtStr()), kaMergeNameKey(KtStr("")));
    EXPECT_EQ(kaMergeNameKey(KtStr()), kaMergeNameKey(KtStr()));
}

TEST(kaMergeNames, NumberedNamesAppendAnUnderscoreAndTheNumber) {
    struct Case {
        const char* base;
        long long number;
        const char* name;
    };
    const Case cases[] = {
        {"skin", 2, "skin_2"},
        {"skin_2", 3, "skin_2_3"},
        {"", 10, "_10"},
        {"x", LLONG_MAX, "x_9223372036854775807"},
        {"x", LLONG_MIN, "x_-9223372036854775808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(kaNumberedMergeName(KtStr(c.base), c.number).c_str()), c.name);
    }
}

// Each search gives the first free numbered name of its base under the
// merge's own test of what is taken, resumes where the last search of that
// base stopped (a number it passed is never tried again, also where the
// test would no longer hold it taken) and keeps each base's numbers apart;
// raiseTo takes the larger next number of each base.
TEST(kaMergeNames, NumberedNamesResumeWhereTheLastSearchOfTheirBaseStopped) {
    std::set<std::string> taken = {"skin_2", "skin_3", "skin_5", "cloth_2"};
    std::vector<std::string> tried;
    KaNumberedMergeNames names;
    const auto next = [&](const char* base) {
        const KtStr name = names.next(KtStr(base), [&](const KtStr& candidate) {
            tried.emplace_back(candidate.c_str());
            return taken.count(candidate.c_str()) != 0;
        });
        taken.insert(name.c_str());
        return std::string(name.c_str());
    };

    EXPECT_EQ(next("skin"), "skin_4");
    EXPECT_EQ(next("cloth"), "cloth_3");
    taken.erase("skin_2");  // passed before: not tried again
    EXPECT_EQ(next("skin"), "skin_6");
    EXPECT_EQ(tried, (std::vector<std::string>{"skin_2", "skin_3", "skin_4", "cloth_2", "cloth_3", "skin_5", "skin_6"}));

    KaNumberedNames<std::string> low;
    KaNumberedNames<std::string> high;
    const auto first = [](KaNumberedNames<std::string>& numbers, const std::string& base) {
        return numbers.next(base, [](long long n) { return n; }, [](long long) { return false; });
    };
    EXPECT_EQ(first(high, "skin"), 2);
    EXPECT_EQ(first(high, "skin"), 3);
    EXPECT_EQ(first(low, "cloth"), 2);
    low.raiseTo(high);
    EXPECT_EQ(first(low, "skin"), 4);
    EXPECT_EQ(first(low, "cloth"), 3);
}

}  // namespace
