/*
 * Tests a stripe, which assigns a timecode to every frame id by counting from a start timecode at
 * a start frame, and the fitting of such a stripe to known timecodes. Each frame id moves the
 * timecode by timecodeRate / frameRate, and the part below a whole timecode frame is returned as a
 * fraction. Fitting carries each known timecode to frame 1 as a candidate start, then keeps the
 * candidate whose stripe disagrees with the fewest known frames. The helpers convert between
 * packed codes and text to keep the cases readable.
 */
#include "toolkit/timecode/KtTimecodeStripe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A text that does not parse fails the test without ending it, and the text is added to the
// failure output.
KtPackedTimecode code(const char* text) {
    KtPackedTimecode packed = 0;
    EXPECT_TRUE(ktParseTimecode(text, &packed, false)) << text;
    return packed;
}

// The rate is included in the text, so comparisons with strings such as "01:00:00:00/30" check the
// rate as well as the fields.
std::string text(KtPackedTimecode packed) {
    return ktFormatTimecode(packed, true).c_str();
}

// Builds the toolkit's array from a braced list; its size is fixed at construction, and then the
// entries are assigned one by one.
KtArray<KtTimecodeFrame> frames(const std::vector<KtTimecodeFrame>& entries) {
    KtArray<KtTimecodeFrame> array(static_cast<int>(entries.size()));
    for (int i = 0; i < array.count; ++i) array.data[i] = entries[static_cast<std::size_t>(i)];
    return array;
}

TEST(KtTimecodeStripeTest, TimecodeAtFollowsTheRates) {
    struct Case {
        float timecodeRate;
        float frameRate;
        int frameId;
        const char* expected;
        float fraction;
    };
    // With rates 30 and 24 each frame id adds 1.25. Frame 2 is one step after the start, giving
    // frame 01 and 0.25. Frame 0 is one step before it: -1.25 is -2 whole frames plus 0.75, hence
    // 00:59:59:28.
    const Case cases[] = {
        {30.0f, 30.0f, 1, "01:00:00:00/30", 0.0f},
        {30.0f, 30.0f, 31, "01:00:01:00/30", 0.0f},
        {30.0f, 30.0f, 0, "00:59:59:29/30", 0.0f},
        {29.97f, 59.94f, 2, "01:00:00:00/30", 0.5f},
        {29.97f, 59.94f, 3, "01:00:00:01/30", 0.0f},
        {30.0f, 24.0f, 2, "01:00:00:01/30", 0.25f},
        {30.0f, 24.0f, 0, "00:59:59:28/30", 0.75f},  // the fraction stays in [0, 1) before the start
    };
    for (const Case& c : cases) {
        // The start frame is 1, so frame id 1 returns the start timecode itself and 0 is already
        // before it.
        const KtTimecodeStripe stripe({code("01:00:00:00/30"), 0.0f}, 1, c.timecodeRate, c.frameRate);
        const KtFractionalTimecode at = stripe.timecodeAt(c.frameId);
        EXPECT_EQ(text(at.code), c.expected) << c.timecodeRate << "/" << c.frameRate << " at " << c.frameId;
        EXPECT_FLOAT_EQ(at.fraction, c.fraction) << c.timecodeRate << "/" << c.frameRate << " at " << c.frameId;
    }
}

// Each frame id adds 30 / 60 = 0.5. Together with the start fraction of 0.5, frame 6 reaches a
// full frame, which must carry into the code and leave the fraction at 0.
TEST(KtTimecodeStripeTest, TimecodeAtStartsFromTheStartFraction) {
    const KtTimecodeStripe stripe({code("10:00:00:00/30"), 0.5f}, 5, 30.0f, 60.0f);
    EXPECT_EQ(text(stripe.timecodeAt(6).code), "10:00:00:01/30");
    EXPECT_FLOAT_EQ(stripe.timecodeAt(6).fraction, 0.0f);
}

// At 30 frames per second a day has 86400 * 30 = 2592000 frames, and moving by that many must
// return to the same code.
TEST(KtTimecodeStripeTest, TimecodeAtWrapsAtMidnightAndFarAway) {
    const KtTimecodeStripe stripe({code("23:59:59:29/30"), 0.0f}, 0, 30.0f, 30.0f);
    EXPECT_EQ(text(stripe.timecodeAt(1).code), "00:00:00:00/30");
    // Frame ids whole days away give the same timecode.
    EXPECT_EQ(stripe.timecodeAt(1 + 86400 * 30).code, stripe.timecodeAt(1).code);
    // For the largest int only the validity of the fields is checked, which shows that the frame
    // arithmetic still ends up inside one day.
    const KtFractionalTimecode far = stripe.timecodeAt(2147483647);
    KtTimecode fields;
    ktUnpackTimecode(far.code, &fields);
    EXPECT_TRUE(fields.isValid());
}

TEST(KtTimecodeStripeTest, CountsMismatchesIgnoringRates) {
    const KtTimecodeStripe stripe({code("01:00:00:00/30"), 0.0f}, 1, 30.0f, 30.0f);
    // The stripe gives frames 00, 01 and 02 for ids 1 to 3, so only the third entry, with 05,
    // disagrees. The first two differ from it in rate alone and must not be counted.
    const KtArray<KtTimecodeFrame> known = frames({
        {code("01:00:00:00"), 1},     // same fields, no rate
        {code("01:00:00:01/25"), 2},  // same fields, another rate
        {code("01:00:00:05/30"), 3},  // differs
    });
    EXPECT_EQ(ktCountTimecodeMismatches(known, stripe), 1);
}

TEST(KtTimecodeStripeTest, CandidatesAreSortedWithoutRepeats) {
    // Carried to frame 1, the entries give 05 - 2 = 03, 00 and 01 - 1 = 00. The repeated 00 is
    // kept once, and the order comes from sorting, as the input is deliberately out of order.
    const KtArray<KtTimecodeFrame> known = frames({
        {code("01:00:00:05/30"), 3},
        {code("01:00:00:00/30"), 1},
        {code("01:00:00:01/30"), 2},
    });
    const KtDArray<KtFractionalTimecode> candidates = ktTimecodeStripeCandidates(known, 30.0f, 30.0f);
    ASSERT_EQ(candidates.count, 2);
    EXPECT_EQ(text(candidates.data[0].code), "01:00:00:00/30");
    EXPECT_EQ(text(candidates.data[1].code), "01:00:00:03/30");

    // With no known timecodes there is nothing to carry to frame 1, so the result is empty.
    EXPECT_EQ(ktTimecodeStripeCandidates(KtArray<KtTimecodeFrame>(), 30.0f, 30.0f).count, 0);
}

TEST(KtTimecodeStripeTest, CandidateFractionsRiseToTheNextHundredth) {
    // Frame 1 lies a third of a timecode frame after the known frame 0's timecode.
    const KtArray<KtTimecodeFrame> known = frames({{code("01:00:00:00/30"), 0}});
    // The step is 10 / 30 = 0.333..., which has to become 0.34; rounding to the nearest hundredth
    // would give 0.33.
    const KtDArray<KtFractionalTimecode> candidates = ktTimecodeStripeCandidates(known, 10.0f, 30.0f);
    ASSERT_EQ(candidates.count, 1);
    EXPECT_FLOAT_EQ(candidates.data[0].fraction, 0.34f);
    // The candidate carries the nominal rate of the timecode rate.
    EXPECT_EQ(ktTimecodeRate(candidates.data[0].code), 10);
}

TEST(KtTimecodeStripeTest, FitChoosesTheFewestMismatchesThenTheLargest) {
    // A start of 00 matches the first two entries and misses one. A start of 03 gives 03, 04 and
    // 05, matching only the last, so 00 wins.
    const KtArray<KtTimecodeFrame> mostlyRegular = frames({
        {code("01:00:00:00/30"), 1},
        {code("01:00:00:01/30"), 2},
        {code("01:00:00:05/30"), 3},
    });
    KtFractionalTimecode best = ktFitTimecodeStripe(mostlyRegular, 30.0f, 30.0f);
    EXPECT_EQ(text(best.code), "01:00:00:00/30");
    EXPECT_EQ(best.fraction, 0.0f);

    // The candidates are 00 and 05 - 1 = 04, and each misses one entry. The tie goes to the larger
    // timecode, 04.
    const KtArray<KtTimecodeFrame> tied = frames({
        {code("01:00:00:00/30"), 1},
        {code("01:00:00:05/30"), 2},
    });
    best = ktFitTimecodeStripe(tied, 30.0f, 30.0f);
    EXPECT_EQ(text(best.code), "01:00:00:04/30");

    // Without known timecodes the fit returns a zero code and a zero fraction.
    best = ktFitTimecodeStripe(KtArray<KtTimecodeFrame>(), 30.0f, 30.0f);
    EXPECT_EQ(best.code, 0u);
    EXPECT_EQ(best.fraction, 0.0f);
}

}  // namespace
