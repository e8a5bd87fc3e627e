/*
 * Tests KaFrame: its values, tags and timecodes first, then the text, binary and prediction
 * records. Frames built with frameWith or with setters go through textRecord or binaryRecord into
 * a string that is compared whole or read back into a second frame. Malformed records come from
 * two parameter tables, one for text and one for binary input. Reported problems are compared
 * through globalMessages(), which shows one global store, so a test that expects an empty list
 * depends on nothing earlier having left a message there.
 */
#include "animation/KaFrame.h"

#include "AnimationTestSupport.h"
#include "TransformTestSupport.h"
#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using animation_test::bytes;
using animation_test::globalMessages;
using animation_test::Messages;
using animation_test::text;
using transform_test::frameWith;
using transform_test::valuesOf;

class KaFrameTest : public animation_test::AnimationTest {};

// The stream's adjustment flag decides on which side the columns are padded, so one frame has two
// layouts. Id 12 in its four columns is "  12" on a fresh stream and "12  " on a left-adjusted
// one.
std::string textRecord(const KaFrame& frame, bool leftAdjusted = false) {
    std::ostringstream out;
    if (leftAdjusted) out.setf(std::ios::left, std::ios::adjustfield);
    frame.writeText(out, &ktGlobalMessages);
    return out.str();
}

std::string binaryRecord(const KaFrame& frame, int recordSize, bool motionHasTimecode) {
    std::ostringstream out;
    frame.writeBinary(out, recordSize, motionHasTimecode);
    return out.str();
}

// The last argument, 30, is the frame rate. Text forms show only 01:02:03:04 and lose it, so a
// code read from text is compared with a rate of 0, while the binary record carries the rate and
// gives back kCode itself.
const KtPackedTimecode kCode = ktPackTimecode(1, 2, 3, 4, 30);

// --- Values and timecodes --------------------------------------------------------------

TEST_F(KaFrameTest, ConstructionCopyAndAssignmentKeepEveryField) {
    KaFrame frame = frameWith(3, {1, 2});
    KaTagValueList::set(frame.tags, "take", "1");
    frame.setTimecode("master", kCode, 0.5f);
    // A negative fraction writes the tag without decimals, where 0.25 would give 01:02:03:04.2500.
    frame.setTimecode("edit", kCode, -1);

    const KaFrame copy(frame);
    EXPECT_TRUE(copy.equals(frame));
    EXPECT_EQ(copy.subframe, 0.5f);
    // The pointers must differ: a copy that shared the tag list would change along with its
    // source.
    EXPECT_NE(copy.tags, frame.tags);
    EXPECT_EQ(text(copy.tags->value("$$tc_edit")), "01:02:03:04");

    KaFrame other(9, 4);
    other.masterTimecode = 77;
    other = copy;
    EXPECT_TRUE(other.equals(frame));

    // A frame without a master timecode hands over its absence but not its code. The 0 is set here
    // so that a plain copy of the field would show, as other would then hold 0 and not kCode.
    KaFrame withoutTimecode(5, 1);
    withoutTimecode.masterTimecode = 0;
    other.assign(withoutTimecode);
    EXPECT_TRUE(other.noMasterTimecode);
    EXPECT_EQ(other.masterTimecode, kCode);  // an absent source keeps the own code
    EXPECT_EQ(other.tags, nullptr);

    other = other;
    EXPECT_EQ(other.id, 5);
    EXPECT_EQ(valuesOf(other), (std::vector<float>{0}));
}

TEST_F(KaFrameTest, ValueOperations) {
    KaFrame frame = frameWith(1, {1, 2, 3});
    // The order holds positions counted from 1 in the old values. With {1, 2, 3}, entry 3 picks 3,
    // entry 1 picks 1 and entry 9 finds nothing, which gives {3, 1, 0}.
    KtArray<int> order(3);
    order.data[0] = 3;
    order.data[1] = 1;
    order.data[2] = 9;  // outside the values: 0
    frame.reorderValues(order);
    EXPECT_EQ(valuesOf(frame), (std::vector<float>{3, 1, 0}));

    frame.setValueCount(5);
    EXPECT_EQ(valuesOf(frame), (std::vector<float>{3, 1, 0, 0, 0}));
    frame.setAllValues(2);
    EXPECT_EQ(valuesOf(frame), (std::vector<float>{2, 2, 2, 2, 2}));

    KaAnalyzedVar records[5] = {{1, 0.5f}, {2, 1.5f}, {3, 2.5f}, {4, 3.5f}, {5, 4.5f}};
    KaAnalyzedFrame analyzed;
    analyzed.id = 40;
    for (const KaAnalyzedVar& record : records) analyzed.variables.append(&record);
    // The three values give way to the five analyzed ones, so the count follows the source. The id
    // does not: it stays 6 although analyzed carries 40.
    KaFrame three = frameWith(6, {9, 9, 9});
    three.setValuesFrom(analyzed);
    EXPECT_EQ(three.id, 6);
    EXPECT_EQ(valuesOf(three), (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 4.5f}));

    three.setTimecode("master", kCode, 0);
    three.clear();
    EXPECT_TRUE(three.isEmpty());
    EXPECT_EQ(three.id, 6);
}

TEST_F(KaFrameTest, EqualsIgnoresSubframesAndNeverMatchesNaN) {
    KaFrame a = frameWith(1, {1, 2});
    a.setTimecode("master", kCode, 0.25f);
    KaFrame b(a);
    b.subframe = 0.75f;
    EXPECT_TRUE(a.equals(b));
    // The code itself stays in b, but whether a master timecode is present counts in the
    // comparison.
    b.clearTimecode("master");
    EXPECT_FALSE(a.equals(b));

    // NaN compares unequal to itself, so a frame that holds one does not even equal its own copy.
    KaFrame nan = frameWith(1, {std::numeric_limits<float>::quiet_NaN()});
    EXPECT_FALSE(nan.equals(KaFrame(nan)));
}

TEST_F(KaFrameTest, MasterAndNamedTimecodes) {
    KaFrame frame;
    std::set<KtStr> names;
    frame.timecodeNames(names);
    EXPECT_EQ(names, (std::set<KtStr>{"master"}));

    frame.setTimecode("master", kCode, 0.5f);
    // Clearing the master only marks it absent. The packed code stays and timecode() still returns
    // it, so a caller has to ask hasTimecode() first.
    frame.clearTimecode("master");
    EXPECT_FALSE(frame.hasTimecode("master"));
    EXPECT_EQ(frame.timecode("master"), kCode);

    // A named timecode is kept as text in a tag whose name is $$tc_ plus the timecode's name,
    // which is why the rate is gone when it is parsed again.
    frame.setTimecode("edit", kCode, 0.25f);
    EXPECT_EQ(text(frame.tags->value("$$tc_edit")), "01:02:03:04.2500");
    KtPackedTimecode code = 0;
    float fraction = 0;
    ASSERT_TRUE(frame.timecode("edit", code, fraction));
    EXPECT_EQ(code, ktPackTimecode(1, 2, 3, 4, 0));  // the rate is not kept
    EXPECT_EQ(fraction, 0.25f);
    EXPECT_EQ(frame.timecodeFraction("edit"), 0.25f);

    // The prefix alone makes a tag count as a timecode name. Text that does not parse gives
    // hasTimecode() false and zeros from the getters, but bad is still listed beside edit and
    // master.
    KaTagValueList::set(frame.tags, "$$tc_bad", "not a timecode");
    EXPECT_FALSE(frame.hasTimecode("bad"));
    EXPECT_EQ(frame.timecode("bad"), 0u);
    EXPECT_EQ(frame.timecodeFraction("bad"), 0.0f);
    names.clear();
    frame.timecodeNames(names);
    EXPECT_EQ(names, (std::set<KtStr>{"bad", "edit", "master"}));

    frame.clearTimecode("edit");
    frame.clearTimecode("bad");
    EXPECT_EQ(frame.tags, nullptr);
}

TEST_F(KaFrameTest, CopyTagsFromRenamesOnClashesAndSkipsExcluded) {
    KaFrame source;
    KaTagValueList::set(source.tags, "take", "new");
    KaTagValueList::set(source.tags, "skip", "x");

    KaFrame target;
    KaTagValueList::set(target.tags, "take", "old");
    const std::set<KtStr> excluded{"skip"};
    // The target already has take, so the copy becomes take2, and the next call finds take2 in use
    // and goes on to take3.
    target.copyTagsFrom(source, &excluded);
    EXPECT_EQ(text(KaTagValueList::format(target.tags, false)), "take \"old\"  take2 \"new\"");
    target.copyTagsFrom(source, &excluded);
    EXPECT_EQ(text(target.tags->value("take3")), "new");

    // Source and target are one list of three tags here. The count of 6 shows that tags appended
    // on the way are not copied in turn, which would never end.
    target.copyTagsFrom(target, nullptr);
    EXPECT_EQ(target.tags->count, 6);

    // However long a tag is, the numbered name is new, so the search ends.
    KaFrame longTags;
    const std::string longTag(2000, 't');
    KaTagValueList::set(longTags.tags, longTag.c_str(), "1");
    longTags.copyTagsFrom(longTags, nullptr);
    EXPECT_EQ(text(longTags.tags->value((longTag + "2").c_str())), "1");
}

TEST_F(KaFrameTest, CopyTagsFromNumbersClashesInLongTagLists) {
    // More tags than a walk is kept for, and names that numbered names meet.
    KaFrame target;
    for (const char* tag : {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "x", "x2", "x3", "x4", "y"})
        KaTagValueList::set(target.tags, tag, "f");
    KaFrame source;
    KaTagValueList::set(source.tags, "x", "s1");
    KaTagValueList::set(source.tags, "y", "s2");
    KaTagValueList::set(source.tags, "x2", "s3");
    KaTagValueList::set(source.tags, "new", "s4");
    // Numbers start at 2 and go up to the first free name. For x the names x2, x3 and x4 are in
    // use, so s1 lands in x5. The tag x2 clashes itself and becomes x22, since the number is added
    // to the whole name.
    target.copyTagsFrom(source, nullptr);
    const std::string before = "a0 \"f\"  a1 \"f\"  a2 \"f\"  a3 \"f\"  a4 \"f\"  a5 \"f\"  a6 \"f\"  a7 \"f\"  x \"f\"  "
                               "x2 \"f\"  x3 \"f\"  x4 \"f\"  y \"f\"  x5 \"s1\"  y2 \"s2\"  x22 \"s3\"  new \"s4\"";
    EXPECT_EQ(text(KaTagValueList::format(target.tags, false)), before);

    // The tags added above now take part in the clashes: x goes on to x6 because x5 exists, x2 to
    // x23 because of x22, and y to y3 because of y2. The 17 tags give 17 copies in list order.
    target.copyTagsFrom(target, nullptr);
    EXPECT_EQ(text(KaTagValueList::format(target.tags, false)),
              before + "  a02 \"f\"  a12 \"f\"  a22 \"f\"  a32 \"f\"  a42 \"f\"  a52 \"f\"  a62 \"f\"  a72 \"f\"  x6 \"f\"  "
                       "x23 \"f\"  x32 \"f\"  x42 \"f\"  y3 \"f\"  x52 \"s1\"  y22 \"s2\"  x222 \"s3\"  new2 \"s4\"");
}

// --- Text records ------------------------------------------------------------------------

TEST_F(KaFrameTest, TextRecordOnAFreshStreamIsRightAdjusted) {
    EXPECT_EQ(textRecord(frameWith(7, {0.5f, 2})),
              " Results for frame    7\n"
              "    Value      #   Description\n"
              "          0.5   1\n"
              "            2   2\n");
}

TEST_F(KaFrameTest, TextRecordWithTimecodeAndTagsLeftAdjusted) {
    // The second value needs 13 characters and overruns its nine columns rather than lose digits.
    // With tags, the second line holds them and the column heading is absent. The 0.5 subframe
    // does not appear in the text.
    KaFrame frame = frameWith(12, {-1.25e-7f, 123456789.0f});
    frame.setTimecode("master", kCode, 0.5f);
    KaTagValueList::set(frame.tags, "take", "2 b");
    EXPECT_EQ(textRecord(frame, true),
              " Results for frame 12   01:02:03:04\n"
              ":take \"2 b\"\n"
              "    -1.25e-07 1  \n"
              "    1.2345679e+08 2  \n");
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaFrameTest, TextRecordReadsBackWithoutRateAndKeepsTheSubframe) {
    KaFrame frame = frameWith(7, {0.5f, -3, 1e-30f});
    frame.setTimecode("master", kCode, 0.5f);
    KaTagValueList::set(frame.tags, "note", "say \"hi\"");
    std::istringstream in(textRecord(frame, true));

    KaFrame read;
    // The text has no subframe, so reading leaves the field alone: 0.125 stays and the writer's
    // 0.5 does not arrive.
    read.subframe = 0.125f;
    read.readText(in, 3);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(read.id, 7);
    EXPECT_EQ(valuesOf(read), valuesOf(frame));
    EXPECT_FALSE(read.noMasterTimecode);
    EXPECT_EQ(read.masterTimecode, ktPackTimecode(1, 2, 3, 4, 0));
    EXPECT_EQ(read.subframe, 0.125f);
    EXPECT_TRUE(KaTagValueList::equals(read.tags, frame.tags));
}

TEST_F(KaFrameTest, TextRecordReadsALastLineWithoutLineEnd) {
    std::istringstream in(" Results for frame 1\n    Value\n    0.5 1\n    2.5 2");
    KaFrame frame;
    frame.readText(in, 2);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(valuesOf(frame), (std::vector<float>{0.5f, 2.5f}));
}

struct BadTextCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* record;
    int n;
    // Newest first: a caller adds its message ahead of the one that names the cause, so the last
    // entry tells where the failure arose.
    Messages messages;
};

class KaFrameBadText : public KaFrameTest, public ::testing::WithParamInterface<BadTextCase> {};

TEST_P(KaFrameBadText, ReportsAndResetsTheFrame) {
    std::istringstream in(GetParam().record);
    // The frame starts with a value and a timecode, so that their absence at the end comes from
    // the failed read and not from a fresh frame.
    KaFrame frame = frameWith(99, {1});
    frame.setTimecode("master", kCode, 0);
    frame.readText(in, GetParam().n);
    EXPECT_EQ(globalMessages(), GetParam().messages);
    EXPECT_EQ(frame.count, 0);
    EXPECT_TRUE(frame.noMasterTimecode);
}

// Ids from 1 to 10000000 are valid, and the table takes the neighbours 0 and 10000001. A second
// line that begins with a colon is read as tags, while other text there, such as h, is passed
// over. The ids 1, 2, 4 fail at the third line, and 1e39 fails because a float ends near 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaFrameBadText,
    ::testing::Values(
        BadTextCase{"FrameIdZero", " Results for frame    0\nh\n    1 1\n", 1, {"Invalid frame id 0."}},
        BadTextCase{"FrameIdAboveTheLimit", " Results for frame 10000001\nh\n    1 1\n", 1,
                    {"Invalid frame id 10000001."}},
        BadTextCase{"FrameIdNotANumber", " Results for frame    x\n", 1, {"Error reading file."}},
        BadTextCase{"BadTimecode", " Results for frame 3 1:2\nh\n", 1, {"Unable to convert \"1:2\" to timecode."}},
        BadTextCase{"EndAfterTheFrameLine", " Results for frame 3\n", 1, {"Unexpected end of file encountered."}},
        BadTextCase{"UnclosedTagValue", " Results for frame 3\n:a \"x\n", 1,
                    {"Unable to read tag value pair.", "Unable to read value for tag \"a\".", "No closing '\"' found."}},
        BadTextCase{"VariableIdOutOfSequence", " Results for frame 3\nh\n    1 1\n    2 2\n    3 4\n", 3,
                    {"Unable to the read system variable after system variable id 2.",
                     "Invalid id for system variable 3."}},
        BadTextCase{"ValueBeyondTheFloatRange", " Results for frame 3\nh\n    1e39 1\n", 1,
                    {"Unable to read first system variable.", "Error reading file"}},
        // A count far beyond what the input holds fails at its end.
        BadTextCase{"CountBeyondTheInput", " Results for frame 3\nh\n    1 1\n", 2147483647,
                    {"Unable to the read system variable after system variable id 1.", "Error reading file"}}),
    [](const ::testing::TestParamInfo<BadTextCase>& info) { return std::string(info.param.name); });

TEST_F(KaFrameTest, TextRecordIdsAtTheLimitsAreAccepted) {
    for (int id : {1, 10000000}) {
        std::istringstream in(textRecord(frameWith(id, {1})));
        KaFrame frame;
        frame.readText(in, 1);
        EXPECT_TRUE(globalMessages().empty()) << id;
        EXPECT_EQ(frame.id, id);
    }
}

// --- Binary records ----------------------------------------------------------------------

TEST_F(KaFrameTest, BinaryRecordLayoutIsByteExact) {
    // Numbers are stored high byte first: 258 is 0, 0, 1, 2. After the values come two bytes with
    // the length of the tag block, here 1 for the lone count byte, which is 0. That makes 4 + 8 +
    // 2 + 1 = 15 bytes, and one zero fills the record to 16.
    KaFrame plain = frameWith(258, {1.0f, -2.0f});
    EXPECT_EQ(binaryRecord(plain, 16, false),
              bytes({0, 0, 1, 2, 0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0, 0, 1, 0, 0}));

    // With motion timecode: values at byte 5 without a master timecode.
    EXPECT_EQ(binaryRecord(plain, 18, true),
              bytes({0, 0, 1, 2, 0, 0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0, 0, 1, 0, 0, 0}));

    // ... and at byte 10 with one; the tag block of a = b is 5, 1, a, 0, b, 0.
    KaFrame tagged = frameWith(1, {1.0f});
    // The timecode takes six bytes: the flag 1, then 1, 2, 3, 4 and the rate 30. In all 4 + 6 + 4
    // + 2 + 5 = 21 bytes are used and one is filled.
    tagged.setTimecode("master", kCode, 0);
    KaTagValueList::set(tagged.tags, "a", "b");
    EXPECT_EQ(binaryRecord(tagged, 22, true),
              bytes({0, 0, 0, 1, 1, 1, 2, 3, 4, 30, 0x3f, 0x80, 0, 0, 0, 5, 1, 'a', 0, 'b', 0, 0}));
}

TEST_F(KaFrameTest, BinaryWriterRefusesARecordThatDoesNotFit) {
    // Two values need 4 + 8 + 3 = 15 bytes. A refused record leaves the stream failed but empty,
    // not cut short.
    KaFrame frame = frameWith(1, {1.0f, 2.0f});
    std::ostringstream out;
    frame.writeBinary(out, 12, false);
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(out.str().empty());

    KaFrame manyTags(1, 0);
    // The tag count has one byte, so 256 tags are one too many however large the record is.
    for (int i = 0; i < 256; ++i) KaTagValueList::set(manyTags.tags, ("t" + std::to_string(i)).c_str(), "");
    std::ostringstream tagsOut;
    manyTags.writeBinary(tagsOut, 100000, false);
    EXPECT_TRUE(tagsOut.fail());
}

TEST_F(KaFrameTest, BinaryRecordReadsBackWithItsRate) {
    KaFrame frame = frameWith(7, {0.5f, -3, std::numeric_limits<float>::denorm_min()});
    frame.setTimecode("master", kCode, 0.5f);
    KaTagValueList::set(frame.tags, "note", "x y");
    KaTagValueList::set(frame.tags, "", "");
    // The frame fills 36 bytes, and the rest of the 60 is filler that must not be taken for tags.
    std::istringstream in(binaryRecord(frame, 60, true));
    KaFrame read;
    read.readBinary(in, 3, true, 60);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_TRUE(read.equals(frame));
    EXPECT_EQ(read.masterTimecode, kCode);
}

struct BadBinaryCase {
    const char* name;
    // A std::string and not a C string, because the records contain zero bytes.
    std::string record;
    int n;
    bool motionHasTimecode;
    Messages messages;
    std::vector<float> values;  // what the frame keeps
};

class KaFrameBadBinary : public KaFrameTest, public ::testing::WithParamInterface<BadBinaryCase> {};

TEST_P(KaFrameBadBinary, ReportsAndKeepsWhatWasRead) {
    const BadBinaryCase& c = GetParam();
    std::istringstream in(c.record);
    KaFrame frame;
    frame.readBinary(in, c.n, c.motionHasTimecode, static_cast<int>(c.record.size()));
    EXPECT_EQ(globalMessages(), c.messages);
    EXPECT_EQ(valuesOf(frame), c.values);
}

// Unlike a failed text read, a failed binary read keeps the values already decoded: ShortValues
// ends inside its second value and still holds the 1. The bytes 0, 98, 96, 81 in hexadecimal are
// 10000001, one above the highest id. In UnterminatedTag the block of 3 is the count 1 and the
// letters ab without a closing zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaFrameBadBinary,
    ::testing::Values(
        BadBinaryCase{"ShortFrameId", bytes({0, 0, 1}), 0, false, {"Unable to read frame id."}, {}},
        BadBinaryCase{"FrameIdZero", bytes({0, 0, 0, 0, 0, 0}), 0, false, {"Invalid frame id 0."}, {}},
        BadBinaryCase{"FrameIdAboveTheLimit", bytes({0, 0x98, 0x96, 0x81, 0, 0}), 0, false,
                      {"Invalid frame id 10000001."}, {}},
        BadBinaryCase{"NoTimecodeFlag", bytes({0, 0, 0, 1}), 0, true, {"Unable to read existence of timecode."}, {}},
        BadBinaryCase{"ShortTimecode", bytes({0, 0, 0, 1, 1, 1, 2}), 0, true,
                      {"Unable to read timecode (second)."}, {}},
        BadBinaryCase{"TimecodeWithoutFrameRate", bytes({0, 0, 0, 1, 1, 1, 2, 3, 4}), 0, true,
                      {"Unable to read timecode (frame_rate)."}, {}},
        BadBinaryCase{"ShortValues", bytes({0, 0, 0, 1, 0x3f, 0x80, 0, 0, 0x40}), 2, false,
                      {"Unable to read sys var value."}, {1}},
        // A count the record cannot hold fails at the record's end.
        BadBinaryCase{"CountBeyondTheRecord", bytes({0, 0, 0, 1, 0x3f, 0x80, 0, 0}), 1 << 30, false,
                      {"Unable to read sys var value."}, {1}},
        BadBinaryCase{"NoTagCount", bytes({0, 0, 0, 1, 0, 0}), 0, false,
                      {"Unable to read the number of tag values."}, {}},
        BadBinaryCase{"UnterminatedTag", bytes({0, 0, 0, 1, 0, 3, 1, 'a', 'b'}), 0, false,
                      {"Unable to read the tag."}, {}},
        BadBinaryCase{"UnterminatedTagValue", bytes({0, 0, 0, 1, 0, 4, 1, 'a', 0, 'b'}), 0, false,
                      {"Unable to read the tag value."}, {}},
        // A block longer than the record holds no tags and no error.
        BadBinaryCase{"TagBlockLongerThanTheRecord", bytes({0, 0, 0, 1, 0, 9, 1, 'a', 0}), 0, false, {}, {}}),
    [](const ::testing::TestParamInfo<BadBinaryCase>& info) { return std::string(info.param.name); });

TEST_F(KaFrameTest, BinaryReadOfAShortInputReportsTheRecordSize) {
    std::istringstream in(bytes({0, 0, 0, 1}));
    KaFrame frame;
    frame.readBinary(in, 1, false, 2000000000);
    EXPECT_EQ(globalMessages(), (Messages{"Error reading 2000000000 bytes."}));
}

// --- Prediction records --------------------------------------------------------------------

std::string predictionRecord(int lines) {
    std::string record = " Results for frame 5 rest\n    Value      #   Description\n";
    for (int i = 1; i <= lines; ++i) record += "    " + std::to_string(i * 0.5) + " " + std::to_string(i) + "\n";
    return record;
}

TEST_F(KaFrameTest, PredictionRecordReadsValueLinesToTheEnd) {
    std::istringstream in(predictionRecord(120));
    KaFrame frame;
    frame.readPrediction(in);
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(frame.id, 5);
    ASSERT_EQ(frame.count, 120);
    EXPECT_EQ(frame.data[119].value, 60.0f);
}

TEST_F(KaFrameTest, PredictionRecordKeepsTheMessagesFromBeforeIt) {
    // This reader gets no count and stops at the end of the input, which must not show as an
    // error. A message reported earlier has to survive that.
    ktReportWarning("earlier warning");
    std::istringstream in(predictionRecord(3));
    KaFrame frame;
    frame.readPrediction(in);
    EXPECT_EQ(globalMessages(), (Messages{"earlier warning"}));
    EXPECT_EQ(frame.count, 3);
}

TEST_F(KaFrameTest, PredictionRecordFailsOnAnUnreadableLineBeforeTheEnd) {
    // An unreadable line with more input behind it is an error and not the end, and the two good
    // values before it are dropped as well.
    std::istringstream in(predictionRecord(2) + "    garbage 3\n    1 4\n");
    KaFrame frame;
    frame.readPrediction(in);
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to the read system variable after system variable id 2.", "Error reading file"}));
    EXPECT_EQ(frame.count, 0);
}

TEST_F(KaFrameTest, PredictionRecordWithAWrongIdFails) {
    std::istringstream in(" Results for frame 5\nh\n    1 2\n");
    KaFrame frame;
    frame.readPrediction(in);
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read first system variable.", "Invalid id for system variable 1."}));
}

}  // namespace
