#include "textmodel/kaMergeNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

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

}  // namespace
