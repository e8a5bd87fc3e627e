/*
 * Checks the text an output stream gives for an axis code: 0 and 1 have their own names, while 2,
 * 7 and -1 all give ZAxis.
 */
#include "toolkit/streams/KtAxis.h"

#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

namespace {

TEST(KtAxisTest, WritesTheAxisNameAndZForAnyOtherCode) {
    struct Case {
        int code;
        const char* expected;
    };
    const Case cases[] = {{0, "XAxis"}, {1, "YAxis"}, {2, "ZAxis"}, {7, "ZAxis"}, {-1, "ZAxis"}};
    for (const Case& c : cases) {
        KtOSStream out;
        out << static_cast<KtAxis>(c.code);
        EXPECT_STREQ(out.text(), c.expected) << c.code;
    }
}

}  // namespace
