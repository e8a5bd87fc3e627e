/*
 * Checks timecode arithmetic, packing, formatting and parsing against worked values, mostly
 * through tables of inputs and expected results. Small helpers build a timecode field by field and
 * turn it back into text, so a mismatch prints as a readable timecode. That text comes from the
 * formatter under test, so a change in its output shows up in tests of other functions too; the
 * formatter's own test compares with fixed strings. The tests of parse messages read a
 * process-wide message list, which their fixture empties around each test, and the locale test
 * likewise puts back the process setting it changes.
 */
#include "toolkit/timecode/KtTimecode.h"

#include "support/TestSupport.h"
#include "toolkit/messages/KtMessageList.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

namespace {

// Stores the numbers unchecked, so tests can build out-of-range timecodes, such as frame 31 at
// rate 30, for carry() and isValid(). A rate of 0 means that the timecode has none.
KtTimecode tc(int hour, int minute, int second, int frame, int rate = 0) {
    KtTimecode t;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.frame = frame;
    t.rate = rate;
    return t;
}

// "hh:mm:ss:ff/rate" of a timecode, drop frame shown with ';'.
std::string text(const KtTimecode& t, bool dropFrame = false) {
    // The fraction of -1 asks for no decimals. A rate of 0 is left out along with its slash, so
    // expected strings for timecodes without a rate end at the frame.
    return ktFormatTimecode(t, dropFrame, true, -1.0f).c_str();
}

// Gives "" when the list is empty, which matches the empty message that a ParseCase uses for
// success, so one comparison covers both outcomes.
std::string newestMessage() {
    return ktGlobalMessages.hasMessages() ? ktGlobalMessages.head()->text().c_str() : "";
}

// The message list is shared by the whole test process. Clearing it on both sides keeps messages
// of earlier tests out of these checks and leaves none for later ones.
class TimecodeMessagesTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

TEST(KtTimecodeTest, FrameCountCountsFramesSinceMidnight) {
    struct Case {
        KtTimecode timecode;
        int rate;
        bool dropFrame;
        int expected;
    };
    // Drop frame skips two numbers at the start of each minute except minutes 0, 10, 20 and so on.
    // Ten minutes therefore hold 10 * 1800 - 9 * 2 = 17982 frames, and a day 144 * 17982 =
    // 2589408, which makes 2589407 the last count. The rate comes from the argument here; the
    // timecodes themselves carry none.
    const Case cases[] = {
        {tc(0, 0, 0, 0), 30, false, 0},
        {tc(1, 2, 3, 4), 30, false, ((1 * 60 + 2) * 60 + 3) * 30 + 4},
        {tc(23, 59, 59, 24), 25, false, 86400 * 25 - 1},
        {tc(0, 0, 59, 29), 30, true, 1799},
        {tc(0, 1, 0, 2), 30, true, 1800},  // 00:01:00;00 and ;01 are skipped
        {tc(0, 10, 0, 0), 30, true, 17982},
        {tc(23, 59, 59, 29), 30, true, 2589407},  // the last frame of a drop-frame day
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.timecode.frameCount(c.rate, c.dropFrame), c.expected) << text(c.timecode, c.dropFrame);
}

TEST(KtTimecodeTest, SetFrameCountWrapsAtMidnight) {
    struct Case {
        int frames;
        int rate;
        bool dropFrame;
        const char* expected;
    };
    // Counts are taken modulo the length of the day, and negative ones count back from midnight.
    // For -1800 in drop frame, the last minute of the day has 1798 frames, so -1798 is
    // 23:59:00;02, -1799 is 23:58:59;29 and -1800 is 23:58:59;28.
    const Case cases[] = {
        {0, 30, false, "00:00:00:00/30"},
        {-1, 30, false, "23:59:59:29/30"},
        {86400 * 30, 30, false, "00:00:00:00/30"},
        {86400 * 30 + 31, 30, false, "00:00:01:01/30"},
        // More than a day away still lands inside the day.
        {3 * 86400 * 25 + 5, 25, false, "00:00:00:05/25"},
        {-2 * 86400 * 25 - 1, 25, false, "23:59:59:24/25"},
        {1800, 30, true, "00:01:00;02/30"},
        {17982, 30, true, "00:10:00;00/30"},
        // Drop frame across midnight: the drop-frame day is 2589408 frames.
        {2589407, 30, true, "23:59:59;29/30"},
        {2589408, 30, true, "00:00:00;00/30"},
        {2589408 + 1800, 30, true, "00:01:00;02/30"},
        {-1, 30, true, "23:59:59;29/30"},
        {-1800, 30, true, "23:58:59;28/30"},
    };
    for (const Case& c : cases) {
        KtTimecode t;
        t.setFrameCount(c.frames, c.rate, c.dropFrame);
        EXPECT_EQ(text(t, c.dropFrame), c.expected) << c.frames;
        // The text alone could look right with a field outside its range for the stored rate, so
        // validity is checked as well.
        EXPECT_TRUE(t.isValid()) << c.frames;
    }
}

TEST(KtTimecodeTest, DropFrameCountsRoundTripThroughTheWholeDay) {
    // 24 hours at 30 numbers a second, less the skipped ones: 2592000 - 24 * 54 * 2.
    const int day = 2589408;
    KtTimecode t;
    // A step of 7 keeps the loop to about 370000 counts. As 7 has no factor in common with the
    // 17982 frames of a ten-minute block, successive blocks are sampled at different places.
    for (int n = 0; n < day; n += 7) {
        t.setFrameCount(n, 30, true);
        // ASSERT rather than EXPECT, so that a wrong formula stops at the first bad count instead
        // of printing a failure for a large part of the day.
        ASSERT_TRUE(t.isValid()) << n;
        // The two numbers skipped at the start of a minute never appear.
        if (t.second == 0 && t.minute % 10 != 0) {
            ASSERT_GE(t.frame, 2) << n;
        }
        ASSERT_EQ(t.frameCount(30, true), n) << text(t, true);
    }
}

TEST(KtTimecodeTest, SetFrameCountWithoutRateGivesZero) {
    // Starts from nonzero fields and a rate of 30 to show that a rate of 0 clears the old
    // contents, the rate included, rather than leaving them as they were.
    KtTimecode t = tc(1, 2, 3, 4, 30);
    t.setFrameCount(100, 0, false);
    EXPECT_EQ(text(t), "00:00:00:00");
    EXPECT_EQ(t.rate, 0);
}

TEST(KtTimecodeTest, SecondsAndSetSeconds) {
    // 15 frames at rate 30 are half a second on top of 3602. With rate 0 frames have no length, so
    // they add nothing.
    EXPECT_DOUBLE_EQ(tc(1, 0, 2, 15).seconds(30), 3602.5);
    EXPECT_DOUBLE_EQ(tc(1, 0, 2, 15).seconds(0), 3602.0);

    KtTimecode t;
    // 3602.51 * 30 is 108075.3, so the part of a frame is dropped and 15 frames remain after 3602
    // seconds. The call also stores the rate, as the "/30" in the expected text shows.
    t.setSeconds(30, 3602.51);
    EXPECT_EQ(text(t), "01:00:02:15/30");
    // One frame before midnight: negative seconds wrap back into the day just as negative frame
    // counts do.
    t.setSeconds(30, -1.0 / 30);
    EXPECT_EQ(text(t), "23:59:59:29/30");
    t.setSeconds(25, 1e12);  // far beyond a day: wraps instead of overflowing
    EXPECT_TRUE(t.isValid());
}

TEST(KtTimecodeTest, IncrementAndDecrementCarryAcrossFields) {
    struct Case {
        KtTimecode start;
        bool forward;
        const char* expected;
    };
    // A step past the last frame carries as far as it has to: 00:59:59:29 changes all four fields,
    // and 23:59:59:29 wraps to zero. Going down borrows the same way, so 01:01:00:00 becomes
    // 01:00:59:29.
    const Case cases[] = {
        {tc(0, 0, 0, 28, 30), true, "00:00:00:29/30"},
        {tc(0, 0, 0, 29, 30), true, "00:00:01:00/30"},
        {tc(0, 59, 59, 29, 30), true, "01:00:00:00/30"},
        {tc(23, 59, 59, 29, 30), true, "00:00:00:00/30"},
        {tc(1, 1, 0, 0, 30), false, "01:00:59:29/30"},
        {tc(0, 0, 0, 0, 30), false, "23:59:59:29/30"},
        {tc(0, 0, 1, 5, 30), false, "00:00:01:04/30"},
    };
    for (const Case& c : cases) {
        KtTimecode t = c.start;
        if (c.forward)
            t.increment(30);
        else
            t.decrement(30);
        EXPECT_EQ(text(t), c.expected) << text(c.start) << (c.forward ? " +1" : " -1");
    }
}

TEST(KtTimecodeTest, CarryBringsOverflowedFieldsBack) {
    // Frame 31 at rate 30 is one second and one frame. That second turns 59 into 60, and the carry
    // then runs through the minute and the hour.
    KtTimecode t = tc(23, 59, 59, 29 + 2, 30);
    t.carry(30);
    EXPECT_EQ(text(t), "00:00:00:01/30");  // the carry out of the hour is dropped

    // Here the excess starts in the middle: 61 seconds give 1 and a carry, the minute becomes 71,
    // which gives 11 and a carry, and the hour ends at 2.
    t = tc(1, 70, 61, 10, 30);
    t.carry(30);
    EXPECT_EQ(text(t), "02:11:01:10/30");

    // 157 frames make a second when there is no rate, so 158 leaves frame 1.
    t = tc(0, 0, 0, 158);  // without a rate frames run to 156
    t.carry(0);
    EXPECT_EQ(text(t), "00:00:01:01");
}

// The top frame depends on the timecode's own rate: 29 at rate 30, but 156 when the rate is 0.
TEST(KtTimecodeTest, ValidityFollowsThePartMaxima) {
    EXPECT_TRUE(tc(23, 59, 59, 29, 30).isValid());
    EXPECT_FALSE(tc(24, 0, 0, 0, 30).isValid());
    EXPECT_FALSE(tc(0, 60, 0, 0, 30).isValid());
    EXPECT_FALSE(tc(0, 0, -1, 0, 30).isValid());
    EXPECT_FALSE(tc(0, 0, 0, 30, 30).isValid());
    EXPECT_TRUE(tc(0, 0, 0, 156, 0).isValid());
    EXPECT_FALSE(tc(0, 0, 0, 157, 0).isValid());
    // One part is judged by itself: the minute passes although the frame of the same timecode is
    // out of range.
    EXPECT_TRUE(tc(0, 0, 0, 30, 30).isPartValid(ktTimecodePartMinute));
    EXPECT_FALSE(tc(0, 0, 0, 30, 30).isPartValid(ktTimecodePartFrame));
}

TEST(KtTimecodeTest, PartsMaximaNamesAndIndices) {
    EXPECT_EQ(ktTimecodePartMax(ktTimecodePartHour, 30), 23);
    EXPECT_EQ(ktTimecodePartMax(ktTimecodePartMinute, 30), 59);
    EXPECT_EQ(ktTimecodePartMax(ktTimecodePartSecond, 30), 59);
    EXPECT_EQ(ktTimecodePartMax(ktTimecodePartFrame, 30), 29);
    EXPECT_EQ(ktTimecodePartMax(ktTimecodePartFrame, 0), 156);
    // A part value outside the enumeration gives 0 here, whereas part 0 aborts, as the death test
    // below checks.
    EXPECT_EQ(ktTimecodePartMax(static_cast<KtTimecodePart>(5), 30), 0);

    // Must stay directly before the check of part 7. An unknown part returns the text of the call
    // before it, so another name asked for in between would change that result.
    EXPECT_STREQ(ktTimecodePartName(ktTimecodePartMinute), "minute");
    EXPECT_STREQ(ktTimecodePartName(static_cast<KtTimecodePart>(7)), "minute");  // the previous text
    EXPECT_STREQ(ktTimecodePartName(ktTimecodePartFrame), "frame");

    for (int index = 0; index < 4; ++index) EXPECT_EQ(ktTimecodePartIndex(ktTimecodePartFromIndex(index)), index);
    // The loop above would also pass if two parts had swapped their indices in both directions;
    // this pins index 0 to the hour.
    EXPECT_EQ(ktTimecodePartFromIndex(0), ktTimecodePartHour);
}

// The suite name ends in DeathTest so that GoogleTest runs it ahead of the other suites, before
// they can start threads. An empty pattern accepts whatever is printed on standard error, so the
// two index calls are only required to die.
TEST(KtTimecodeDeathTest, PartZeroAbortsWithItsMessage) {
    EXPECT_DEATH((void)ktTimecodePartMax(static_cast<KtTimecodePart>(0), 30), "Invalid timecode part\\.");
    EXPECT_DEATH((void)ktTimecodePartName(static_cast<KtTimecodePart>(0)), "Invalid timecode part\\.");
    EXPECT_DEATH((void)ktTimecodePartIndex(static_cast<KtTimecodePart>(5)), "");
    EXPECT_DEATH((void)ktTimecodePartFromIndex(4), "");
}

TEST(KtTimecodeTest, PacksAsAMixedRadixNumber) {
    struct Case {
        KtTimecode timecode;
        KtPackedTimecode packed;
    };
    // A code is ((hour * 60 + minute) * 60 + second) * 157 + frame, times 158, plus the rate. The
    // factors follow from frames 0-156 and rates 0-157. One hour is 3600 * 157 = 565200 frame
    // steps, so 01:00:00:00 at rate 30 packs to 565200 * 158 + 30 = 89301630.
    const Case cases[] = {
        {tc(0, 0, 0, 0, 0), 0},
        {tc(1, 0, 0, 0, 30), 565200u * 158 + 30},
        {tc(0, 0, 0, 1, 0), 158},
        {tc(0, 0, 1, 0, 25), 157u * 158 + 25},
        {tc(0, 1, 0, 0, 0), 9420u * 158},
        {tc(23, 59, 59, 156, 157), ((23u * 565200 + 59 * 9420 + 59 * 157 + 156) * 158 + 157)},
    };
    for (const Case& c : cases) {
        // Starts at 1 because the first case packs to 0, which would otherwise pass even if
        // nothing were written.
        KtPackedTimecode packed = 1;
        c.timecode.pack(&packed);
        EXPECT_EQ(packed, c.packed) << text(c.timecode);
        EXPECT_EQ(ktPackTimecode(c.timecode.hour, c.timecode.minute, c.timecode.second, c.timecode.frame,
                                 c.timecode.rate),
                  c.packed);
        // Nines in each field, for the same reason: a field that unpacking leaves alone shows up
        // in the comparison.
        KtTimecode unpacked = tc(9, 9, 9, 9, 9);
        ktUnpackTimecode(c.packed, &unpacked);
        EXPECT_EQ(text(unpacked), text(c.timecode));
        EXPECT_EQ(unpacked.rate, c.timecode.rate);
        EXPECT_EQ(ktTimecodeRate(c.packed), c.timecode.rate);
    }
    // The largest valid code still orders as a positive int.
    EXPECT_LT(cases[5].packed, 1u << 31);
}

TEST(KtTimecodeTest, SetTimecodeRateReplacesOnlyTheRate) {
    KtPackedTimecode code = ktPackTimecode(10, 20, 30, 12, 30);
    // The rate is the lowest digit of the code, so going from 30 to 25 lowers the code by 5 and
    // leaves the time fields alone.
    ktSetTimecodeRate(&code, 25);
    EXPECT_EQ(code, ktPackTimecode(10, 20, 30, 12, 25));
    ktSetTimecodeRate(&code, 0);
    EXPECT_EQ(code, ktPackTimecode(10, 20, 30, 12, 0));
}

TEST(KtTimecodeTest, FormatsTheTextForm) {
    struct Case {
        KtTimecode timecode;
        bool dropFrame;
        bool withRate;
        float fraction;
        const char* expected;
    };
    // A negative fraction means none, while 0 still prints ".0000". Infinity and NaN are left out
    // as well. The decimals stand between the frame and the rate, and a frame above 99 takes three
    // digits. The finite fractions are exact in binary, so no expected string depends on rounding.
    const Case cases[] = {
        {tc(1, 2, 3, 4, 30), false, true, -1.0f, "01:02:03:04/30"},
        {tc(1, 2, 3, 4, 30), true, true, 0.5f, "01:02:03;04.5000/30"},
        {tc(1, 2, 3, 4, 30), false, false, 0.25f, "01:02:03:04.2500"},
        {tc(1, 2, 3, 4, 30), false, false, 0.0f, "01:02:03:04.0000"},
        {tc(1, 2, 3, 4, 30), false, false, 2.125f, "01:02:03:04.1250"},  // only the decimals
        {tc(1, 2, 3, 4, 0), false, true, -1.0f, "01:02:03:04"},          // no rate to show
        {tc(12, 0, 0, 130, 0), false, false, -1.0f, "12:00:00:130"},
        {tc(1, 2, 3, 4, 30), false, false, std::numeric_limits<float>::infinity(), "01:02:03:04"},
        {tc(1, 2, 3, 4, 30), false, false, std::numeric_limits<float>::quiet_NaN(), "01:02:03:04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ktFormatTimecode(c.timecode, c.dropFrame, c.withRate, c.fraction).c_str()), c.expected);

    const KtPackedTimecode code = ktPackTimecode(10, 0, 0, 5, 25);
    // The flag of the two-argument form is the rate switch, but in the four-argument form below
    // the second argument is drop frame and the third the rate. The same "true" thus adds "/25"
    // here and turns the last colon into a semicolon there.
    EXPECT_STREQ(ktFormatTimecode(code, true).c_str(), "10:00:00:05/25");
    EXPECT_STREQ(ktFormatTimecode(code, false).c_str(), "10:00:00:05");
    EXPECT_STREQ(ktFormatTimecode(code, true, false, 0.75f).c_str(), "10:00:00;05.7500");
}

TEST(KtTimecodeTest, FormatsTheFractionWithAPointInAnyLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the query
    // returned.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, figmerge_test::commaLocale)) GTEST_SKIP() << figmerge_test::commaLocaleMissing;
    const std::string formatted = ktFormatTimecode(tc(1, 0, 0, 0, 30), false, false, 0.5f).c_str();
    // Put back before the check, so the rest of the process does not go on with a decimal comma.
    // The skip above needs no such step: a setlocale call that fails changes nothing.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(formatted, "01:00:00:00.5000");
}

struct ParseCase {
    const char* text;
    const char* message;  // "" for success
};

TEST_F(TimecodeMessagesTest, ParseReportsEachFault) {
    // The frame is checked against the rate that follows it, so 30 fails with "/30", while 156
    // passes when no rate is given. A semicolon is accepted before the frame but not earlier. The
    // last case has the input's percent signs come back literally in the message, which fails if
    // the text is ever used as a format string.
    const ParseCase cases[] = {
        {"10:00:00:00/30", ""},
        {"10:00:00;00", ""},
        {"10:00:00:156", ""},
        {"10:00:00:29.25/30", ""},
        {"10:00;00:00", "Expecting separator character ';' after minute."},
        {"10-00:00:00", "Expecting separator character '-' after hour."},
        {"24:00:00:00", "Invalid value (24) for hour.  Valid range of value is 0-23."},
        {"00:60:00:00", "Invalid value (60) for minute.  Valid range of value is 0-59."},
        {"10:00:00:30/30", "Invalid value (30) for frame.  Valid range of value is 0-29."},
        {"10:00:00:157", "Invalid value (157) for frame.  Valid range of value is 0-156."},
        {"-1:00:00:00", "Invalid value (-1) for hour.  Valid range of value is 0-23."},
        // Range-checked before narrowing: a huge value does not wrap into range.
        {"4294967296:00:00:00", "Invalid value (4294967296) for hour.  Valid range of value is 0-23."},
        {"10:00:00", "No value given for frame."},
        {"10:00:00:", "No value given for frame."},
        {"", "No value given for hour."},
        {"10::00:00", "No value given for minute."},
        {" 10:00:00:00", "Invalid character ' ' in timecode."},
        {"10:\t0:00:00", "Invalid character ' ' in timecode."},
        {"ab:00:00:00", "Invalid value (ab) for hour."},
        {"10:00:00:xy/30", "Invalid value (xy) for frame."},
        {"10:00:00:00/", "No value given for timecode frame rate."},
        {"10:00:00:00/0", "Invalid value \"0\" given for timecode frame rate."},
        {"10:00:00:00/x", "Invalid value \"x\" given for timecode frame rate."},
        {"10:00:00:00/30fps", "Invalid value \"30fps\" given for timecode frame rate."},
        {"10:00:00:00/158", "The timecode frame rate cannot be greater than 157."},
        {"10:00:00:00/99999999999999999999", "Invalid value \"99999999999999999999\" given for timecode frame rate."},
        {"10:00:00:00.x", "Invalid value \".x\" for timecode fraction."},
        {"10:00:00:00.5 ", "Invalid value \".5 \" for timecode fraction."},
        {"10:00:00:00x", "Unexpected extra characters \"x\" in timecode."},
        {"10:00:00:00:00", "Unexpected extra characters \":00\" in timecode."},
        {"10:00:00:%s%n", "Invalid value (%s%n) for frame."},
    };
    for (const ParseCase& c : cases) {
        // Without this a successful parse would be compared with the message of the case before.
        ktGlobalMessages.clear();
        KtTimecode t;
        const bool parsed = ktParseTimecode(c.text, &t, true);
        EXPECT_EQ(parsed, *c.message == '\0') << c.text;
        EXPECT_EQ(newestMessage(), c.message) << c.text;

        // Without reporting the result is the same and nothing is pushed.
        ktGlobalMessages.clear();
        KtTimecode quiet;
        EXPECT_EQ(ktParseTimecode(c.text, &quiet, false), parsed) << c.text;
        EXPECT_FALSE(ktGlobalMessages.hasMessages()) << c.text;
    }
}

TEST(KtTimecodeTest, ParseFillsFieldsFractionAndDropFrame) {
    KtTimecode t;
    float fraction = 0;
    // Starts true so that the colon form has to write false.
    bool dropFrame = true;
    ASSERT_TRUE(ktParseTimecode("10:20:30:29.25/30", &t, &fraction, &dropFrame, false));
    EXPECT_EQ(text(t), "10:20:30:29/30");
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    EXPECT_FALSE(dropFrame);

    ASSERT_TRUE(ktParseTimecode("01:00:00;02", &t, &fraction, &dropFrame, false));
    // The timecode still holds rate 30 from the parse before, so a text without a rate must reset
    // it to 0. In the same way -1 replaces the old fraction to say that the text had none.
    EXPECT_EQ(t.rate, 0);
    EXPECT_EQ(fraction, -1.0f);
    EXPECT_TRUE(dropFrame);

    // A leading plus sign and a single digit are accepted for the hour.
    ASSERT_TRUE(ktParseTimecode("+1:02:03:04.5", &t, &fraction, &dropFrame, false));
    EXPECT_EQ(text(t), "01:02:03:04");
    EXPECT_FLOAT_EQ(fraction, 0.5f);
}

// A failed parse into a KtTimecode can leave it half changed: fields are stored as they are read,
// and the rate is not stored. Callers that need the old value on failure must keep a copy or use
// the packed form.
TEST(KtTimecodeTest, FailedParseKeepsEarlierFieldsAndTheOldRate) {
    KtTimecode t = tc(9, 9, 9, 9, 25);
    EXPECT_FALSE(ktParseTimecode("11:12:70:00/30", &t, false));
    EXPECT_EQ(t.hour, 11);
    EXPECT_EQ(t.minute, 12);
    EXPECT_EQ(t.second, 70);  // stored, then found out of range
    EXPECT_EQ(t.frame, 9);
    EXPECT_EQ(t.rate, 25);

    t = tc(9, 9, 9, 9, 25);
    // 4294967301 is 2 to the power 32 plus 5, so cutting it down to 32 bits would give a plausible
    // hour of 5.
    EXPECT_FALSE(ktParseTimecode("4294967301:00:00:00", &t, false));
    EXPECT_EQ(t.hour, 9);  // a value beyond int is not stored at all
}

// The packed form is all or nothing, unlike the field form above: 12345 survives a text whose
// frame is out of range.
TEST(KtTimecodeTest, PackedParseStoresOnlyOnSuccess) {
    KtPackedTimecode code = 12345;
    float fraction = 0;
    bool dropFrame = false;
    EXPECT_FALSE(ktParseTimecode("10:00:00:30/30", &code, false));
    EXPECT_EQ(code, 12345u);
    ASSERT_TRUE(ktParseTimecode("10:00:00;01.5/30", &code, &fraction, &dropFrame, false));
    EXPECT_EQ(code, ktPackTimecode(10, 0, 0, 1, 30));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    EXPECT_TRUE(dropFrame);
}

TEST(KtTimecodeTest, TextAndPackedFormsRoundTrip) {
    // These are already in the form that the formatter writes, with two digits per field and a
    // slash only before a nonzero rate. A text such as "+1:02:03:04" parses but would not come
    // back the same.
    const char* texts[] = {"00:00:00:00/30", "23:59:59:29/30", "12:34:56:07/25", "01:02:03:150", "00:00:00:00/157"};
    for (const char* original : texts) {
        KtPackedTimecode code = 0;
        ASSERT_TRUE(ktParseTimecode(original, &code, false)) << original;
        EXPECT_STREQ(ktFormatTimecode(code, true).c_str(), original);
    }
}

TEST(KtTimecodeTest, AddFramesWrapsAtTheCodesOwnRate) {
    struct Case {
        KtTimecode start;
        int frames;
        const char* expected;
    };
    // At rate 30 a day has 2592000 frames, and 2147483647 is 828 days plus 1307647 frames, or
    // 12:06:28:07. Added to one hour this gives 13:06:28:07. Adding the 108000 frames of that hour
    // first would overflow an int.
    const Case cases[] = {
        {tc(10, 0, 0, 0, 30), 1, "10:00:00:01/30"},
        {tc(10, 0, 0, 0, 30), -1, "09:59:59:29/30"},
        {tc(23, 59, 59, 24, 25), 1, "00:00:00:00/25"},
        {tc(0, 0, 0, 0, 25), -1, "23:59:59:24/25"},
        {tc(1, 0, 0, 0, 30), 2147483647, "13:06:28:07/30"},  // whole days drop out first
    };
    for (const Case& c : cases) {
        KtPackedTimecode code = 0;
        c.start.pack(&code);
        EXPECT_STREQ(ktFormatTimecode(ktAddTimecodeFrames(code, c.frames), true).c_str(), c.expected)
            << text(c.start) << " + " << c.frames;
    }
    // With no rate there is no frame length to step by, so the code comes back unchanged.
    const KtPackedTimecode withoutRate = ktPackTimecode(1, 0, 0, 0, 0);
    EXPECT_EQ(ktAddTimecodeFrames(withoutRate, 5), withoutRate);
}

// The result is the first time minus the second, moved by a day where that brings it nearer to
// zero: 1:00 minus 23:00 is -79200 seconds, and adding 86400 gives 7200. Without a rate argument
// each code uses its own, so frame 12 at 24 is 0.5 s and frame 10 at 25 is 0.4 s.
TEST(KtTimecodeTest, SecondsBetweenLieWithinHalfADay) {
    const KtPackedTimecode ten = ktPackTimecode(10, 0, 0, 15, 30);
    const KtPackedTimecode nine = ktPackTimecode(9, 0, 0, 0, 30);
    EXPECT_DOUBLE_EQ(ktTimecodeSecondsBetween(ten, nine, 30), 3600.5);
    EXPECT_DOUBLE_EQ(ktTimecodeSecondsBetween(nine, ten), -3600.5);
    const KtPackedTimecode lateEvening = ktPackTimecode(23, 0, 0, 0, 25);
    const KtPackedTimecode earlyMorning = ktPackTimecode(1, 0, 0, 0, 25);
    EXPECT_DOUBLE_EQ(ktTimecodeSecondsBetween(earlyMorning, lateEvening), 7200.0);
    EXPECT_DOUBLE_EQ(ktTimecodeSecondsBetween(lateEvening, earlyMorning), -7200.0);
    // Each code at its own rate.
    EXPECT_NEAR(ktTimecodeSecondsBetween(ktPackTimecode(0, 0, 1, 12, 24), ktPackTimecode(0, 0, 1, 10, 25)), 0.1, 1e-12);
}

TEST(KtTimecodeTest, InterpolatesFractionalTimecodes) {
    const KtPackedTimecode a = ktPackTimecode(10, 0, 0, 0, 30);
    const KtPackedTimecode b = ktPackTimecode(10, 0, 0, 1, 30);
    KtPackedTimecode code = 0;
    float fraction = -1;
    // Code and fraction are blended as one position: 0.5 and 1.5 frames meet halfway at 1.0, which
    // is the second code with nothing left over. Blending the fractions alone would give 0.5.
    ktInterpolateFractionalTimecode(&code, &fraction, a, b, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(code, b);
    EXPECT_EQ(fraction, 0.0f);
    ktInterpolateFractionalTimecode(&code, &fraction, a, b, 0.0f, 0.0f, 0.25f);
    EXPECT_EQ(code, a);
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    // Equal codes: the fractions are blended as they are.
    ktInterpolateFractionalTimecode(&code, &fraction, a, a, 0.2f, 0.6f, 0.5f);
    EXPECT_EQ(code, a);
    EXPECT_FLOAT_EQ(fraction, 0.4f);
}

TEST(KtTimecodeTest, ComparesFieldsAndIgnoresRates) {
    // The raw codes differ by 5 because the rate is packed into them, so comparing them as
    // integers would not report equality.
    EXPECT_EQ(ktCompareTimecodes(ktPackTimecode(1, 0, 0, 0, 30), ktPackTimecode(1, 0, 0, 0, 25)), 0);
    EXPECT_EQ(ktCompareTimecodes(ktPackTimecode(1, 0, 0, 1, 0), ktPackTimecode(1, 0, 0, 0, 30)), 1);
    EXPECT_EQ(ktCompareTimecodes(ktPackTimecode(0, 59, 59, 29, 30), ktPackTimecode(1, 0, 0, 0, 30)), -1);
    EXPECT_EQ(ktCompareTimecodes(ktPackTimecode(2, 0, 0, 0, 30), ktPackTimecode(1, 59, 0, 0, 30)), 1);
    EXPECT_EQ(ktCompareTimecodes(ktPackTimecode(1, 0, 5, 0, 30), ktPackTimecode(1, 0, 6, 0, 30)), -1);
}

TEST(KtTimecodeTest, FractionalTimecodesOrderByCodeThenFraction) {
    // The earlier code has the larger fraction, so an order that looked at the fraction first
    // would fail here.
    const KtFractionalTimecode early{ktPackTimecode(1, 0, 0, 0, 30), 0.75f};
    const KtFractionalTimecode late{ktPackTimecode(1, 0, 0, 1, 30), 0.25f};
    const KtFractionalTimecode lateMore{ktPackTimecode(1, 0, 0, 1, 30), 0.5f};
    EXPECT_TRUE(early < late);
    EXPECT_TRUE(late < lateMore);
    EXPECT_FALSE(lateMore < late);
    // The outer parentheses are needed: the preprocessor would take the commas inside the braces
    // as separators of macro arguments.
    EXPECT_EQ(late, (KtFractionalTimecode{ktPackTimecode(1, 0, 0, 1, 30), 0.25f}));
}

// The text gives the timecode at the first frame number, and the result is for the second. The
// distance is scaled by timecode rate over motion rate: from frame 1 to 4 at 30 over 60 is 1.5, so
// frame 1 and a fraction of 0.5. A text without a rate takes the rounded timecode rate.
TEST(KtTimecodeTest, TimecodeAtFrameFollowsTheStripeThroughTheText) {
    float fraction = -1;
    // Equal rates: one timecode frame per frame.
    KtPackedTimecode code = ktTimecodeAtFrame("01:00:00:00", false, 10, 40, &fraction, 30.0f, 30.0f);
    EXPECT_STREQ(ktFormatTimecode(code, true).c_str(), "01:00:01:00/30");
    EXPECT_EQ(fraction, 0.0f);
    // Motion at 60 frames a second: half a timecode frame per frame.
    code = ktTimecodeAtFrame("01:00:00:00/30", false, 1, 4, &fraction, 30.0f, 60.0f);
    EXPECT_STREQ(ktFormatTimecode(code, true).c_str(), "01:00:00:01/30");
    EXPECT_FLOAT_EQ(fraction, 0.5f);
    // Backwards across midnight, and the nominal rate of 29.97 is 30.
    code = ktTimecodeAtFrame("00:00:00:00", false, 5, 4, nullptr, 29.97f, 29.97f);
    // This call passes a null pointer for the fraction, so a caller that does not want it can
    // leave it out.
    EXPECT_STREQ(ktFormatTimecode(code, true).c_str(), "23:59:59:29/30");
    // Drop frame: one frame before 00:01:00;02 is 00:00:59;29.
    code = ktTimecodeAtFrame("00:01:00;02", true, 2, 1, &fraction, 29.97f, 29.97f);
    // Uses the long form of the formatter, since the packed code does not record drop frame and
    // the short form would print a colon before the frame.
    EXPECT_STREQ(ktFormatTimecode(code, true, true, -1.0f).c_str(), "00:00:59;29/30");
}

}  // namespace
