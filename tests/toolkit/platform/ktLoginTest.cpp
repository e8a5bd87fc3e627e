/*
 * Compares the login and host name lookups with what getpwuid and uname report on the running
 * machine, so no expected name is fixed here.
 */
#include "toolkit/platform/ktLogin.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

using platform_test::textOf;

namespace {

TEST(ktLoginName, GivesTheEffectiveUsersEntry) {
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    KtStr name;
    KtStr fullName;
    EXPECT_TRUE(ktLoginName(&name, &fullName));
    EXPECT_EQ(textOf(name), std::string(entry->pw_name));
    EXPECT_EQ(textOf(fullName), std::string(entry->pw_gecos));
    EXPECT_TRUE(ktLoginName(nullptr, nullptr));
}

TEST(ktHostName, MatchesTheNodeName) {
    utsname names;
    ASSERT_EQ(uname(&names), 0);
    // At most 79 characters of the node name are expected, so a longer one is compared by its
    // beginning.
    EXPECT_EQ(textOf(ktHostName()), std::string(names.nodename).substr(0, 79));
}

}  // namespace
