#include "toolkit/streams/KtClassicLocale.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>

namespace {

// A locale that reads and writes numbers with a decimal comma.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(KtClassicLocaleTest, GivesTheStreamTheClassicLocaleWhileItLives) {
    const std::locale commaLocale(std::locale::classic(), new CommaNumbers);
    std::stringstream stream;
    stream.imbue(commaLocale);
    {
        KtClassicLocale classic(stream);
        EXPECT_EQ(stream.getloc(), std::locale::classic());
        {
            // A second guard finds the classic locale and leaves it to the first.
            KtClassicLocale inner(stream);
        }
        EXPECT_EQ(stream.getloc(), std::locale::classic());
        stream << 1.5 << ' ';
    }
    EXPECT_EQ(stream.getloc(), commaLocale);
    stream << 2.5;
    EXPECT_EQ(stream.str(), "1.5 2,5");
}

TEST(KtClassicLocaleTest, ReadsWithAPointAndKeepsAClassicStreamClassic) {
    std::istringstream in("0.25");
    {
        KtClassicLocale classic(in);
        double value = 0;
        in >> value;
        EXPECT_EQ(value, 0.25);
    }
    EXPECT_EQ(in.getloc(), std::locale::classic());
}

}  // namespace
