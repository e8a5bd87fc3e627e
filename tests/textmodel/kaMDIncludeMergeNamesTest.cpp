#include "textmodel/kaMDIncludeMergeNamesPrivate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name made from a text and the same name made by numbering are one value
// and give back one text: endings are "_" and 1 to 18 digits without a
// leading zero, taken off from the end, and anything else is stem.
TEST(KaMDMergeNames, ATextAndTheNumberingThatSpellsItAreOneName) {
    struct Case {
        const char* base;
        long long number;
        const char* text;
    };
    const Case cases[] = {
        {"skin", 2, "skin_2"},
        {"skin_2", 2, "skin_2_2"},
        {"m_10", 3, "m_10_3"},
        {"skin_02", 2, "skin_02_2"},
        {"", 2, "_2"},
        {"a_", 7, "a__7"},
        {"x", 999999999999999999LL, "x_999999999999999999"},
        // Numbers that end no stem: the whole text is the stem.
        {"x", 1000000000000000000LL, "x_1000000000000000000"},
        {"x_2", 0, "x_2_0"},
        {"x", -4, "x_-4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KaMDMergeNames names;
        const KaMDMergeNames::Name base = names.of(KtStr(c.base));
        EXPECT_EQ(names.findNumbered(base, c.number), std::nullopt);
        const KaMDMergeNames::Name numbered = names.numbered(base, c.number);
        EXPECT_EQ(std::string(names.text(numbered).c_str()), c.text);
        EXPECT_EQ(names.of(KtStr(c.text)), numbered);
        EXPECT_EQ(names.findNumbered(base, c.number), numbered);
        EXPECT_NE(numbered, base);
    }
}

TEST(KaMDMergeNames, TheNullNameIsNoText) {
    KaMDMergeNames names;
    EXPECT_EQ(names.of(KtStr()), KaMDMergeNames::nullName);
    EXPECT_TRUE(names.text(KaMDMergeNames::nullName).isNull());
    const KaMDMergeNames::Name empty = names.of(KtStr(""));
    EXPECT_NE(empty, KaMDMergeNames::nullName);
    EXPECT_STREQ(names.text(empty).c_str(), "");
}

}  // namespace
