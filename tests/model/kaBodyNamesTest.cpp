/*
 * Checks which characters a body name or name suffix may hold, and that the checks push an error
 * with the quoted text only when they fail.
 */
#include "model/kaBodyNames.h"

#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(kaBodyNamesTest, NamesMayHoldOnlyLettersDigitsAndPunctuation) {
    struct Case {
        const char* name;
        bool valid;
    };
    // The empty name passes. Blanks, control characters and bytes above 0x7f fail; the latter are
    // negative where char is signed.
    const Case cases[] = {
        {"Arm_L", true},   {"arm.1", true},       {"", true},         {"_%d", true},     {"left arm", false},
        {"tab\there", false}, {"bell\a", false}, {"caf\xe9", false}, {"\xff", false},
    };
    for (const Case& c : cases) EXPECT_EQ(kaIsValidBodyName(KtStr(c.name)), c.valid) << c.name;
}

TEST(kaBodyNamesTest, CheckPushesTheFormattedNameOnlyOnFailure) {
    KtMessageList errors;
    EXPECT_TRUE(kaCheckBodyName(KtStr("Hip"), &errors));
    EXPECT_FALSE(errors.hasMessages());
    EXPECT_FALSE(kaCheckBodyName(KtStr("left arm"), &errors));
    ASSERT_TRUE(errors.hasMessages());
    EXPECT_TRUE(errors.head()->isError());
    EXPECT_STREQ(errors.head()->text().c_str(), "Body name \"left arm\" has invalid characters.");
    // Without a list the failure shows in the return value alone.
    EXPECT_FALSE(kaCheckBodyName(KtStr("a b"), nullptr));
}

TEST(kaBodyNamesTest, SuffixErrorKeepsTheSuffixAsGiven) {
    KtMessageList errors;
    EXPECT_TRUE(kaCheckBodyNameSuffix(KtStr("_%d"), &errors));
    EXPECT_FALSE(errors.hasMessages());
    // The blank makes this suffix invalid, not the percent signs, since "_%d" passes. Its %s and
    // %d must reach the message unexpanded.
    EXPECT_FALSE(kaCheckBodyNameSuffix(KtStr("%s %d"), &errors));
    ASSERT_TRUE(errors.hasMessages());
    EXPECT_STREQ(errors.head()->text().c_str(), "Body name suffix \"%s %d\" has invalid characters.");
}

}  // namespace
