/*
 * Checks a white space test against all 256 byte values, so that bytes above 127 must come out
 * false too.
 */
#include "toolkit/strings/ktCharClass.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ktIsClassicSpace, HoldsExactlyTheSixWhiteSpaceBytesOfTheCLocale) {
    const std::string spaces = " \t\n\v\f\r";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        EXPECT_EQ(ktIsClassicSpace(c), spaces.find(c) != std::string::npos) << byte;
    }
}

}  // namespace
