/*
 * Checks the table of timecode rates and the lookups into it by enumerator, name and frame rate.
 * The two lookups by frame rate go in opposite directions: ktTimecodeRateFromFps falls back to the
 * rate below, while ktSupportedFrameRate goes up to the next one. Frame rates are compared
 * exactly, so the expected values are written as the same single-precision quotients the functions
 * must return.
 */
#include "toolkit/timecode/KtTimecodeRate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes each rate through its name, frame rate and drop-frame flag and then back from the name to
// the same rate.
TEST(KtTimecodeRateTest, TableNamesFrameRatesAndDropFrame) {
    struct Case {
        int rate;
        const char* name;
        float fps;
        bool dropFrame;
    };
    const Case cases[] = {
        {ktTimecodeRate23_976, "23.976", 24.0f / 1.001f, false},
        {ktTimecodeRate24, "24", 24.0f, false},
        {ktTimecodeRate25, "25", 25.0f, false},
        {ktTimecodeRate29_97, "29.97", 30.0f / 1.001f, false},
        {ktTimecodeRate29_97DropFrame, "29.97df", 30.0f / 1.001f, true},
        {ktTimecodeRate30, "30", 30.0f, false},
        {ktTimecodeRate47_952, "47.952", 48.0f / 1.001f, false},
        {ktTimecodeRate48, "48", 48.0f, false},
        {ktTimecodeRate59_94, "59.94", 60.0f / 1.001f, false},
        {ktTimecodeRate60, "60", 60.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ktTimecodeRateName(c.rate).c_str(), c.name);
        EXPECT_EQ(ktTimecodeRateFps(c.rate), c.fps) << c.name;
        float fps = 0;
        // Starts as the opposite of the expected flag, so a call that never writes it fails for
        // both kinds of rate.
        bool dropFrame = !c.dropFrame;
        ktTimecodeRateInfo(c.rate, &fps, &dropFrame);
        EXPECT_EQ(fps, c.fps) << c.name;
        EXPECT_EQ(dropFrame, c.dropFrame) << c.name;
        EXPECT_EQ(ktTimecodeRateFromName(c.name), c.rate);
    }
    // 24 / 1.001 is the single-precision quotient.
    EXPECT_EQ(ktTimecodeRateFps(ktTimecodeRate23_976), 23.976023f);
}

// Values on either side of the table give a null name, not an empty one, and a frame rate of 0, so
// a caller that divides by the frame rate has to check first.
TEST(KtTimecodeRateTest, ValuesOutsideTheTableHaveNoNameOrFrameRate) {
    for (int rate : {-1, 10, 11, 12}) {
        EXPECT_TRUE(ktTimecodeRateName(rate).isNull()) << rate;
        EXPECT_EQ(ktTimecodeRateFps(rate), 0.0f) << rate;
    }
}

// Blanks, letter case and extra zeros all count, so a caller must trim the text itself before the
// lookup.
TEST(KtTimecodeRateTest, FromNameMatchesExactly) {
    for (const char* name : {"29.970", "30fps", "29.97DF", " 30", "30 ", ""})
        EXPECT_EQ(ktTimecodeRateFromName(name), ktTimecodeRateUnsupported) << name;
    // A null string is treated like an unknown name.
    EXPECT_EQ(ktTimecodeRateFromName(KtStr()), ktTimecodeRateUnsupported);
}

TEST(KtTimecodeRateTest, FromFpsFindsAMatchOrTheRateBelow) {
    struct Case {
        bool dropFrame;
        // Strict accepts only a rate that matches within a small tolerance; otherwise the nearest
        // lower rate will do.
        bool strict;
        float fps;
        int expected;
    };
    // 29.97 matches 30 / 1.001, about 29.97003, even in strict mode. 26 falls to 25 when not
    // strict and finds nothing when strict. 23 lies below the lowest rate, so there is nothing to
    // fall back to.
    const Case cases[] = {
        {false, true, 29.97f, ktTimecodeRate29_97},
        {true, true, 29.97f, ktTimecodeRate29_97DropFrame},
        {false, true, 30.00005f, ktTimecodeRate30},
        {false, false, 26.0f, ktTimecodeRate25},
        {false, true, 26.0f, ktTimecodeRateUnsupported},
        {false, false, 23.0f, ktTimecodeRateUnsupported},
        {false, false, 1000.0f, ktTimecodeRate60},
        {true, false, 25.0f, ktTimecodeRateUnsupported},  // only 29.97 drop frame is visited
        {true, false, 31.0f, ktTimecodeRate29_97DropFrame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktTimecodeRateFromFps(c.dropFrame, c.strict, c.fps), c.expected)
            << c.fps << (c.dropFrame ? " df" : "") << (c.strict ? " strict" : "");
}

TEST(KtTimecodeRateTest, SupportedFrameRateRoundsUpToTheTable) {
    struct Case {
        bool dropFrame;
        float fps;
        float expected;
    };
    // 26 goes up to 30 / 1.001, where the non-strict lookup above goes down to 25. Above the table
    // the result is capped at 60, and with drop frame 25 goes up to 30 / 1.001.
    const Case cases[] = {
        {false, 26.0f, 30.0f / 1.001f}, {false, 29.99f, 30.0f}, {false, 100.0f, 60.0f},
        {false, 10.0f, 24.0f / 1.001f}, {true, 25.0f, 30.0f / 1.001f}, {false, 25.0f, 25.0f},
        {false, 59.99f, 60.0f},         {false, 48.5f, 60.0f / 1.001f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ktSupportedFrameRate(c.dropFrame, c.fps), c.expected) << c.fps << (c.dropFrame ? " df" : "");
}

}  // namespace
