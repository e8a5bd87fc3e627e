/*
 * Checks how motions are written, read and inspected as files, in a text form, a binary form and a
 * one-frame prediction form. Most tests build a small motion in memory, change it, write it to a
 * string or a scratch file, read it back and compare motions, bytes and messages. Saving and
 * writing report to the list they are given, while loading, reading and the inspection functions
 * report to the global list. That list is shared state, so a test that expects messages more than
 * once clears it in between. Message lists are compared newest first, so the outermost report
 * leads and its cause comes last.
 */
#include "animation/kaMotionFile.h"

#include "AnimationTestSupport.h"
#include "BuiltObjectsTestSupport.h"
#include "animation/KaMotion.h"
#include "support/TestSupport.h"
#include "toolkit/messages/ktCancel.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/streams/KtByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using animation_test::bytes;
using animation_test::frameIds;
using animation_test::globalMessages;
using animation_test::Messages;
using animation_test::messagesOf;
using animation_test::text;
using figmerge_test::dataPath;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;

using Ids = std::vector<int>;

// GoogleTest builds a new fixture object for each test, so each test works with its own directory
// object. The tests count on the global message list being empty when they start.
class KaMotionFileTest : public animation_test::AnimationTest {
protected:
    TempDir dir;

    // Writes text to a scratch file and returns its path.
    std::string scratch(const std::string& name, const std::string& contents) {
        const std::string path = dir.file(name);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in functions that return void. A failed write therefore still hands back the path,
        // and the test goes on to fail at its own checks.
        EXPECT_TRUE(writeFile(path, contents));
        return path;
    }
};

// The motion of tests/data/animation/tagged.mot and tagged.bmot.
KaMotion taggedMotion() {
    // The first argument is the number of values per frame, the second the number of frames, whose
    // ids run from 1. Values not set below stay 0, so frame 1 holds 0.5 and -2, and frame 2 holds
    // 0 and 1e10.
    KaMotion motion(2, 2);
    KaFrame& first = *motion.frames.data[0];
    first.data[0].value = 0.5f;
    first.data[1].value = -2;
    // The fields are hour, minute, second, frame and rate, so this is one hour at 30 frames per
    // second, plus half a frame. The rate matters to the callers: the text form drops it, and they
    // must put 30 back before they compare.
    first.setTimecode("master", ktPackTimecode(1, 0, 0, 0, 30), 0.5f);
    KaTagValueList::set(first.tags, "take", "1");
    motion.frames.data[1]->data[1].value = 1e10f;
    motion.setFrameRate(30);
    // This tag belongs to the motion and is kept apart from the frame tag "take" set above. The
    // two lists are written under different rules, so both are filled here.
    motion.setTag("TAKE", "4");
    return motion;
}

// The motion of tests/data/animation/two-frames.bmot.
KaMotion twoFrames() {
    KaMotion motion(3, 2);
    // These values are sums of powers of two, which a float holds exactly, so they can be compared
    // with == after any number of round trips. No timecode or tag is set, which keeps the binary
    // record at its smallest for three values.
    const float values[2][3] = {{0.5f, -1, 2}, {0, 3.25f, -0.125f}};
    for (int f = 0; f < 2; ++f)
        for (int v = 0; v < 3; ++v) motion.frames.data[f]->data[v].value = values[f][v];
    motion.format = kaMotionBinaryFormat;
    return motion;
}

// Returns the bytes that write gives for the form named by motion.format. Refusals go to the
// global list, so a test that later finds that list empty has also checked the write. On failure
// the test is marked as failed but goes on with whatever reached the stream.
std::string written(const KaMotion& motion) {
    std::ostringstream out;
    EXPECT_TRUE(motion.write(out, &ktGlobalMessages));
    return out.str();
}

// Gives the two lines that open a motion file: the title, which tells the two forms apart, and the
// version. Tests append the counts and records themselves, so that they can damage one part and
// leave the rest valid.
std::string header(bool binary) {
    return binary ? "Kel System Variable File Binary\nv1.00\n" : "Kel System Variable File\nv1.00\n";
}

// --- Writing and reading whole motions -------------------------------------------------

TEST_F(KaMotionFileTest, TextFileIsWrittenByteForByte) {
    // Comparing with a stored file pins the layout itself. A round trip alone would still pass if
    // the writer and the reader changed in the same wrong way.
    EXPECT_EQ(written(taggedMotion()), readFile(dataPath("animation/tagged.mot")));
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaMotionFileTest, BinaryFilesAreWrittenByteForByte) {
    KaMotion tagged = taggedMotion();
    tagged.format = kaMotionBinaryFormat;
    // The record takes 8 bytes for its two values and 21 for the rest, 29 in all. The motion
    // without timecode and tags below needs 3 * 4 = 12 for its values and 7 more, so 19.
    EXPECT_EQ(tagged.binaryRecordSize(), 4 * 2 + 11 + 3 + 7);
    EXPECT_EQ(written(tagged), readFile(dataPath("animation/tagged.bmot")));
    EXPECT_EQ(twoFrames().binaryRecordSize(), 19);
    EXPECT_EQ(written(twoFrames()), readFile(dataPath("animation/two-frames.bmot")));
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaMotionFileTest, FixturesLoadAsTheMotionsTheyHold) {
    // Pairs a stored file with the motion it must give. The expected motions come from the same
    // builders as in the writing tests, so writer and reader are held to one definition.
    struct Case {
        const char* file;
        KaMotion expected;
        int format;
        // A rate of 0 is what the text form leaves behind, 30 is what the binary form keeps, and
        // -1 marks a motion without a timecode, for which the rate checks are skipped.
        int rate;  // of frame 1's master timecode
    };
    const Case cases[] = {
        {"animation/tagged.mot", taggedMotion(), kaMotionTextFormat, 0},
        {"animation/tagged.bmot", taggedMotion(), kaMotionBinaryFormat, 30},
        {"animation/two-frames.bmot", twoFrames(), kaMotionBinaryFormat, -1},
    };
    for (const Case& c : cases) {
        KaMotion motion;
        motion.load(dataPath(c.file).c_str());
        EXPECT_TRUE(globalMessages().empty()) << c.file;
        EXPECT_EQ(motion.format, c.format) << c.file;
        EXPECT_EQ(motion.tags, c.expected.tags) << c.file;
        // Fatal, because the next line reaches into the first frame and would read past the array
        // if the load had given none.
        ASSERT_EQ(motion.frames.count, 2) << c.file;
        KaFrame& first = *motion.frames.data[0];
        if (c.rate >= 0) {
            EXPECT_EQ(ktTimecodeRate(first.masterTimecode), c.rate) << c.file;
            // Brings the timecode read from text, with rate 0, to the 30 of the expected motion;
            // without it the comparison at the end of the loop would fail for that file. For the
            // binary file it changes nothing.
            ktSetTimecodeRate(&first.masterTimecode, 30);
            EXPECT_EQ(first.subframe, 0.5f) << c.file;  // renormalised on reading
        }
        EXPECT_TRUE(motion.equals(c.expected)) << c.file;
    }
}

TEST_F(KaMotionFileTest, SavedMotionsLoadBackInEveryFormAndCompression) {
    KaMotion motion = taggedMotion();
    // A timecode kept as the value of a frame tag. Its text must survive as it stands, leading and
    // trailing zeros included, which the loop checks apart from the comparison of the whole
    // motions.
    KaTagValueList::set(motion.frames.data[1]->tags, "$$tc_edit", "02:00:00:01.5000");
    for (const char* name : {"m.mot", "m.bmot", "m.mot.gz"}) {
        // The form comes from the motion and not from the file name, so it is set by hand to agree
        // with each name. The compressed file holds the text form.
        motion.format = std::string(name) == "m.bmot" ? kaMotionBinaryFormat : kaMotionTextFormat;
        const std::string path = dir.file(name);
        ASSERT_TRUE(motion.save(path.c_str(), &ktGlobalMessages)) << name;
        KaMotion read;
        // load gets nothing but the path, so it has to find out the form and the compression for
        // itself.
        read.load(path.c_str());
        EXPECT_TRUE(globalMessages().empty()) << name;
        EXPECT_EQ(read.tags, motion.tags) << name;
        ASSERT_EQ(read.frames.count, 2) << name;
        EXPECT_EQ(text(read.frames.data[1]->tags->value("$$tc_edit")), "02:00:00:01.5000") << name;
        // Two of the three files are text and come back without a rate. Setting 30 on the copy
        // makes one comparison serve all three.
        ktSetTimecodeRate(&read.frames.data[0]->masterTimecode, 30);
        EXPECT_TRUE(read.equals(motion)) << name;
    }
}

TEST_F(KaMotionFileTest, NumbersIgnoreTheGlobalLocale) {
    // A number facet whose decimal point is a comma. Under it a stream that takes the global
    // locale writes 0.5 as "0,5", and reads "0.5" only up to the point.
    struct CommaNumbers : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale takes ownership of the facet, so there is nothing to delete. Streams pick up
    // the global locale when they are constructed, so it has to be in place before save and load
    // open theirs.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    KaMotion motion = taggedMotion();
    const std::string path = dir.file("comma.mot");
    // The result is kept and checked later. A fatal assertion here would return with the comma
    // locale still in force and disturb the tests that run after this one.
    const bool saved = motion.save(path.c_str(), &ktGlobalMessages);
    KaMotion read;
    read.load(path.c_str());
    std::locale::global(previous);
    ASSERT_TRUE(saved);
    EXPECT_EQ(readFile(path), readFile(dataPath("animation/tagged.mot")));
    EXPECT_EQ(read.frames.count, 2);
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaMotionFileTest, FailedSavesLeaveTheOldFileAndNameTheTarget) {
    // An existing file with known contents shows whether a failed save touched its target. Had the
    // file been opened for writing before the motion was checked, the old text would be gone.
    const std::string path = scratch("keep.mot", "old contents\n");
    KaMotion inconsistent = taggedMotion();
    // Frame 2 now has three values while the motion still counts two. The text form reports this
    // as "Unable to write frame." and the binary form adds the frame's id, so both wordings are
    // pinned below.
    inconsistent.frames.data[1]->setValueCount(3);  // a record that could not be read back
    KtMessageList list;
    EXPECT_FALSE(inconsistent.save(path.c_str(), &list));
    EXPECT_EQ(messagesOf(list), (Messages{"Unable to save file \"" + path + "\".", "Unable to write frame.",
                                          "Frame 2 has 3 values, but the motion has 2 system variables."}));
    EXPECT_EQ(readFile(path), "old contents\n");

    inconsistent.format = kaMotionBinaryFormat;
    list.clear();
    EXPECT_FALSE(inconsistent.save(path.c_str(), &list));
    EXPECT_EQ(messagesOf(list), (Messages{"Unable to save file \"" + path + "\".", "Unable to write frame 2.",
                                          "Frame 2 has 3 values, but the motion has 2 system variables."}));

    KaMotion unknown = taggedMotion();
    // A form code that the writer does not know. It is refused with its number in the message, and
    // the old file is compared once more afterwards, which also covers the failed binary save
    // before it.
    unknown.format = 3;
    list.clear();
    EXPECT_FALSE(unknown.save(path.c_str(), &list));
    EXPECT_EQ(messagesOf(list), (Messages{"Unable to save file \"" + path + "\".", "Unsupported motion file format 3."}));
    EXPECT_EQ(readFile(path), "old contents\n");

    list.clear();
    // The directories do not exist, so the target cannot be opened. Just the newest message is
    // compared, so the test does not depend on what was reported beneath it.
    const std::string missingDir = dir.file("no/such/dir/m.mot");
    EXPECT_FALSE(taggedMotion().save(missingDir.c_str(), &list));
    ASSERT_FALSE(messagesOf(list).empty());
    EXPECT_EQ(messagesOf(list)[0], "File \"" + missingDir + "\" is unwritable.");
    // Everything was reported to the list passed to save. A message that strayed into the global
    // list would show here.
    EXPECT_TRUE(globalMessages().empty());
}

// How a motion is changed before it is written, for the tables below. A
// plain function, so that the tables are constants that need no
// destruction.
struct MotionChange {
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing. A change
    // therefore has to carry its constants in its own body.
    void (*change)(KaMotion&);
};

// Takes a frame's index, which is one less than its id in the motions built here: index 1 is the
// frame that messages call frame 2. The strings end at their first zero byte, so rows that need
// such a byte append a tag directly.
void setFrameTag(KaMotion& motion, int index, const char* tag, const char* value) {
    KaTagValueList::set(motion.frames.data[index]->tags, tag, value);
}

// A row fails when a form writes something it was expected to refuse, refuses something it was
// expected to write, gives other messages, or leaves output behind after a refusal.
TEST_F(KaMotionFileTest, WritersRefuseWhatTheirReaderWouldNotGiveBackAndWriteNothing) {
    struct Case {
        MotionChange motion;
        Messages text;    // newest first; empty: the form writes it
        // Kept apart from the text messages because the forms differ in what they can hold. A
        // blank or a line break in a frame tag breaks the text layout alone, while too many tags
        // break the binary record alone.
        Messages binary;
    };
    const Messages noMessages;
    // Frame tags and frame values mostly trouble the text form, where blanks, line breaks and an
    // opening quote have a meaning and NaN or infinity is no number. Ids, value counts, timecodes,
    // repeated tags and motion tags are held to the same rules in both forms. A tag with a zero
    // byte is named in its message only up to that byte, so "A\0B" shows as "A". The highest frame
    // id is 10000000, and the row above the limit uses 10000001.
    const Case cases[] = {
        {{"empty frame tag", [](KaMotion& m) { setFrameTag(m, 0, "", "x"); }},
         {"Unable to write frame.", "Invalid tag \"\" of frame 1."}, noMessages},
        {{"frame tag with a blank", [](KaMotion& m) { setFrameTag(m, 1, "my tag", "x"); }},
         {"Unable to write frame.", "Invalid tag \"my tag\" of frame 2."}, noMessages},
        {{"frame tag with a line break", [](KaMotion& m) { setFrameTag(m, 1, "a\nb", "x"); }},
         {"Unable to write frame.", "Invalid tag \"a\nb\" of frame 2."}, noMessages},
        {{"frame tag opening a quote", [](KaMotion& m) { setFrameTag(m, 1, "\"q", "x"); }},
         {"Unable to write frame.", "Invalid tag \"\"q\" of frame 2."}, noMessages},
        {{"frame tag value with a line break", [](KaMotion& m) { setFrameTag(m, 1, "take", "1\n2"); }},
         {"Unable to write frame.", "Invalid tag \"take\" of frame 2."}, noMessages},
        {{"value not finite", [](KaMotion& m) { m.frames.data[1]->data[1].value = std::nanf(""); }},
         {"Unable to write frame.", "The value of system variable 2 of frame 2 is not a finite number."}, noMessages},
        {{"value infinite", [](KaMotion& m) { m.frames.data[0]->data[0].value = -INFINITY; }},
         {"Unable to write frame.", "The value of system variable 1 of frame 1 is not a finite number."}, noMessages},
        {{"frames out of order", [](KaMotion& m) { m.frames.data[1]->id = 1; m.frames.data[0]->id = 2; }},
         {"Unable to write frame.", "Frame 1 comes after frame 2."},
         {"Unable to write frame 1.", "Frame 1 comes after frame 2."}},
        {{"repeated frame id", [](KaMotion& m) { m.frames.data[1]->id = 1; }},
         {"Unable to write frame.", "Duplicate frame #1 in file."},
         {"Unable to write frame 1.", "Duplicate frame #1 in file."}},
        {{"frame id above the limit", [](KaMotion& m) { m.frames.data[1]->id = kaMaxFrameId + 1; }},
         {"Unable to write frame.", "Invalid frame id 10000001."},
         {"Unable to write frame 10000001.", "Invalid frame id 10000001."}},
        {{"frame with more values than the motion", [](KaMotion& m) { m.frames.data[1]->setValueCount(3); }},
         {"Unable to write frame.", "Frame 2 has 3 values, but the motion has 2 system variables."},
         {"Unable to write frame 2.", "Frame 2 has 3 values, but the motion has 2 system variables."}},
        {{"frame with fewer values than the motion", [](KaMotion& m) { m.frames.data[0]->setValueCount(0); }},
         {"Unable to write frame.", "Frame 1 has 0 values, but the motion has 2 system variables."},
         {"Unable to write frame 1.", "Frame 1 has 0 values, but the motion has 2 system variables."}},
        {{"frame id 0", [](KaMotion& m) { m.frames.data[0]->id = 0; }},
         {"Unable to write frame.", "Invalid frame id 0."}, {"Unable to write frame 0.", "Invalid frame id 0."}},
        {{"hour beyond a day", [](KaMotion& m) { m.frames.data[0]->masterTimecode = ktPackTimecode(25, 0, 0, 0, 30); }},
         {"Unable to write frame.", "Invalid timecode of frame 1."},
         {"Unable to write frame 1.", "Invalid timecode of frame 1."}},
        {{"negative timecode", [](KaMotion& m) { m.frames.data[0]->masterTimecode = 0x80000000u; }},
         {"Unable to write frame.", "Invalid timecode of frame 1."},
         {"Unable to write frame 1.", "Invalid timecode of frame 1."}},
        {{"too many tags for a binary record", [](KaMotion& m) {
              // The names t0 to t255 have 914 characters and the values 256, so the text of these
              // tags is short. It is their number that the binary record cannot take; the text
              // form writes them.
              for (int k = 0; k < 256; ++k) setFrameTag(m, 1, ("t" + std::to_string(k)).c_str(), "v");
          }},
         noMessages, {"Unable to write frame 2.", "The tags of frame 2 do not fit a binary record."}},
        {{"tags too long for a binary record", [](KaMotion& m) {
              // The opposite case to the row above: a single tag, but with a value of 65535
              // characters. Here the length and not the number of tags is too much for the binary
              // record.
              setFrameTag(m, 1, "long", std::string(65535, 'v').c_str());
          }},
         noMessages, {"Unable to write frame 2.", "The tags of frame 2 do not fit a binary record."}},
        {{"frame tag twice", [](KaMotion& m) { m.frames.data[0]->tags->append(KaTagValue{"take", "2"}); }},
         {"Unable to write frame.", "The tag \"take\" of frame 1 (twice) would not read back as it is."},
         {"Unable to write frame 1.", "The tag \"take\" of frame 1 (twice) would not read back as it is."}},
        {{"frame tag twice among many", [](KaMotion& m) {
              // With twenty tags before it, the repeated one has to be found well apart from its
              // first entry: t7 is the eighth tag and then the twenty-first.
              for (int k = 0; k < 20; ++k) setFrameTag(m, 1, ("t" + std::to_string(k)).c_str(), "v");
              // append puts a second entry with the same name into the list, the state that the
              // writers must notice. The message names the tag and says "twice".
              m.frames.data[1]->tags->append(KaTagValue{"t7", "again"});
          }},
         {"Unable to write frame.", "The tag \"t7\" of frame 2 (twice) would not read back as it is."},
         {"Unable to write frame 2.", "The tag \"t7\" of frame 2 (twice) would not read back as it is."}},
        {{"frame tag without a value", [](KaMotion& m) {
              // A default-built string as the value. Neither form writes a tag like this, and the
              // message gives the tag's name.
              m.frames.data[0]->tags->append(KaTagValue{"note", KtStr()});
          }},
         {"Unable to write frame.", "Invalid tag \"note\" of frame 1."},
         {"Unable to write frame 1.", "Invalid tag \"note\" of frame 1."}},
        {{"frame tag value with a zero byte", [](KaMotion& m) {
              // The explicit length of 3 keeps the zero byte and the "b" after it. Built from the
              // literal alone, the string would end after "a" and be an ordinary value.
              m.frames.data[0]->tags->append(KaTagValue{"note", KtStr("a\0b", 3)});
          }},
         {"Unable to write frame.", "Invalid tag \"note\" of frame 1."},
         {"Unable to write frame 1.", "Invalid tag \"note\" of frame 1."}},
        {{"motion tag without a value", [](KaMotion& m) { m.setTag("NOTE", KtStr()); }},
         {"Invalid motion tag \"NOTE\"."}, {"Invalid motion tag \"NOTE\"."}},
        {{"motion tag with a zero byte", [](KaMotion& m) { m.setTag(KtStr("A\0B", 3), "1"); }},
         {"Invalid motion tag \"A\"."}, {"Invalid motion tag \"A\"."}},
        {{"empty motion tag", [](KaMotion& m) { m.setTag("", "1"); }},
         {"Invalid motion tag \"\"."}, {"Invalid motion tag \"\"."}},
        {{"motion tag read as a comment", [](KaMotion& m) { m.setTag("#TAKE", "1"); }},
         {"Invalid motion tag \"#TAKE\"."}, {"Invalid motion tag \"#TAKE\"."}},
        {{"motion tag with a colon", [](KaMotion& m) { m.setTag("A:B", "1"); }},
         {"Invalid motion tag \"A:B\"."}, {"Invalid motion tag \"A:B\"."}},
        {{"motion tag opening a block", [](KaMotion& m) { m.setTag("A{", "1"); }},
         {"Invalid motion tag \"A{\"."}, {"Invalid motion tag \"A{\"."}},
        {{"motion tag with a blank at its end", [](KaMotion& m) { m.setTag("TAKE ", "1"); }},
         {"Invalid motion tag \"TAKE \"."}, {"Invalid motion tag \"TAKE \"."}},
        {{"motion tag with a line break", [](KaMotion& m) { m.setTag("A\nB", "1"); }},
         {"Invalid motion tag \"A\nB\"."}, {"Invalid motion tag \"A\nB\"."}},
        {{"motion tag value with a line break", [](KaMotion& m) { m.setTag("NOTE", "a\nb"); }},
         {"Invalid motion tag \"NOTE\"."}, {"Invalid motion tag \"NOTE\"."}},
        {{"motion tag value with a blank at its start", [](KaMotion& m) { m.setTag("NOTE", " a"); }},
         {"Invalid motion tag \"NOTE\"."}, {"Invalid motion tag \"NOTE\"."}},
        {{"motion tag value ending in a backslash", [](KaMotion& m) { m.setTag("NOTE", "a\\"); }},
         {"Invalid motion tag \"NOTE\"."}, {"Invalid motion tag \"NOTE\"."}},
    };
    for (const Case& c : cases) {
        // Each row runs in both forms, with a newly built motion each time, because the change
        // alters the motion in place.
        for (const int format : {kaMotionTextFormat, kaMotionBinaryFormat}) {
            const Messages& expected = format == kaMotionTextFormat ? c.text : c.binary;
            KaMotion motion = taggedMotion();
            motion.format = format;
            c.motion.change(motion);
            std::ostringstream out;
            KtMessageList list;
            const bool written = motion.write(out, &list);
            // An empty list in the table means that the form must write the motion, so the
            // expected result follows from the messages and needs no column of its own.
            EXPECT_EQ(written, expected.empty()) << c.motion.name << " " << format;
            EXPECT_EQ(messagesOf(list), expected) << c.motion.name << " " << format;
            if (!expected.empty()) {
                // The whole motion has to be checked before its first byte goes out. An error in
                // frame 2 must not leave a header and frame 1 in the stream.
                EXPECT_EQ(out.str(), "") << c.motion.name << " " << format;
            }
        }
    }
}

// The counterpart of the refusals above: rows close to the limits that must still pass. Each one
// is written, read and written again, in both forms.
TEST_F(KaMotionFileTest, WhatTheWritersAcceptReadsBackEqual) {
    const MotionChange changes[] = {
        {"as built", [](KaMotion&) {}},
        {"highest frame id", [](KaMotion& m) { m.frames.data[1]->id = kaMaxFrameId; }},
        {"ids far apart", [](KaMotion& m) { m.frames.data[0]->id = 1; m.frames.data[1]->id = 9999999; }},
        {"frame tags", [](KaMotion& m) {
             // These lie just inside the rules for frame tags. Quotes and backslashes may stand in
             // a value, even a backslash at its end, which a motion tag's value may not have. A
             // name may start with a colon or hold a quote, as long as the quote does not open it.
             // The two blanks in "a  b" must not shrink to one.
             setFrameTag(m, 1, "quote", "say \"hi\" \\ back\\");
             setFrameTag(m, 1, ":colon", "");
             setFrameTag(m, 1, "x\"y", "a  b");
         }},
        {"latest timecode", [](KaMotion& m) { m.frames.data[1]->setTimecode("master", ktPackTimecode(23, 59, 59, 29, 30), 0); }},
        {"highest timecode fields", [](KaMotion& m) { m.frames.data[1]->setTimecode("master", ktPackTimecode(23, 59, 59, 156, 157), 0); }},
        {"named timecode", [](KaMotion& m) { m.frames.data[1]->setTimecode("edit", ktPackTimecode(2, 0, 0, 1, 0), 0.5f); }},
        {"motion tags", [](KaMotion& m) {
             // The characters that are refused in a motion tag's name are allowed in its value: a
             // colon, a "#" and braces. A blank inside the name passes, while one at its end is
             // refused in the table above.
             m.setTag("NOTE", "a: b # c");
             m.setTag("EMPTY", "");
             m.setTag("x y", "{ z }");
         }},
        {"extreme values", [](KaMotion& m) {
             // The largest finite float, then the smallest one above zero in size, with its sign
             // turned, and then negative zero. For ==, -0 equals 0, so a lost sign can only show
             // in the comparison of the bytes written.
             m.frames.data[0]->data[0].value = 3.4028235e38f;
             m.frames.data[0]->data[1].value = -1.4e-45f;
             m.frames.data[1]->data[0].value = -0.0f;
         }},
        {"no frames", [](KaMotion& m) { m.clear(); m.variableCount = 4; }},
    };
    for (const MotionChange& c : changes) {
        for (const int format : {kaMotionTextFormat, kaMotionBinaryFormat}) {
            // Reading reports to the global list. Without this, a message from one row would count
            // against each row after it.
            ktGlobalMessages.clear();
            KaMotion motion = taggedMotion();
            motion.format = format;
            c.change(motion);
            const std::string text = written(motion);
            KaMotion back;
            std::istringstream in(text);
            back.read(in);
            EXPECT_EQ(globalMessages(), Messages{}) << c.name << " " << format;
            EXPECT_EQ(back.tags, motion.tags) << c.name << " " << format;
            // In the row without frames, the count of 4 has no frame to be derived from. It
            // survives only if the file's own counts are written and read.
            EXPECT_EQ(back.variableCount, motion.variableCount) << c.name << " " << format;
            // The text form keeps no timecode rate; the binary form all of it.
            if (format == kaMotionTextFormat)
                for (int i = 0; i < back.frames.count && i < motion.frames.count; ++i)
                    ktSetTimecodeRate(&back.frames.data[i]->masterTimecode,
                                      ktTimecodeRate(motion.frames.data[i]->masterTimecode));
            // The written text is added to the failure message, since it shows at once which value
            // or tag went astray.
            EXPECT_TRUE(back.equals(motion)) << c.name << " " << format << "\n" << text;
            // The second writing must give the same bytes as the first. This catches a difference
            // that equals might let pass, and shows that the file form is stable.
            EXPECT_EQ(written(back), text) << c.name << " " << format;
        }
    }
}

// Files the fuzzers found: each loads, and each form either refuses it with
// a message, writing nothing, or writes it so that it reads back and writes
// the same bytes again.
TEST_F(KaMotionFileTest, FilesThatLoadAreWrittenOnlyInAFormThatReadsBackTheSame) {
    struct Case {
        const char* file;
        Messages text;    // the refusal of the text form; empty: written
        Messages binary;
    };
    const Case cases[] = {
        {"animation/fuzz-empty-frame-tag.bmot", {"Unable to write frame.", "Invalid tag \"\" of frame 1."}, {}},
        {"animation/fuzz-nan-value.bmot",
         {"Unable to write frame.", "The value of system variable 1 of frame 2 is not a finite number."},
         {}},
        {"animation/fuzz-motion-tags-1.mot", {"Invalid motion tag \"\"."}, {"Invalid motion tag \"\"."}},
        {"animation/fuzz-motion-tags-2.mot", {"Invalid motion tag \"\"."}, {"Invalid motion tag \"\"."}},
    };
    for (const Case& c : cases) {
        for (const int format : {kaMotionTextFormat, kaMotionBinaryFormat}) {
            ktGlobalMessages.clear();
            KaMotion motion;
            // Loaded afresh for each form, so that nothing the first write did could influence the
            // second.
            motion.load(dataPath(c.file).c_str());
            // Loading must succeed without a message, since the test is about motions that come in
            // by the reader and not by the library's setters. A value like NaN can enter through a
            // binary file and then has no text form.
            ASSERT_EQ(globalMessages(), Messages{}) << c.file;
            motion.format = format;
            const Messages& refusal = format == kaMotionTextFormat ? c.text : c.binary;
            std::ostringstream out;
            KtMessageList list;
            EXPECT_EQ(motion.write(out, &list), refusal.empty()) << c.file << " " << format;
            EXPECT_EQ(messagesOf(list), refusal) << c.file << " " << format;
            if (!refusal.empty()) {
                EXPECT_EQ(out.str(), "") << c.file << " " << format;
                // A refused motion has no output, so there is nothing to read back.
                continue;
            }
            KaMotion back;
            std::istringstream in(out.str());
            back.read(in);
            EXPECT_EQ(globalMessages(), Messages{}) << c.file << " " << format;
            EXPECT_EQ(written(back), out.str()) << c.file << " " << format;
        }
    }
}

// A value that 8 significant digits would write as a neighbouring float
// (0.00010000000497 reads as 1.00000005e-04, whose 8 digits read back as
// 9.99999975e-05) is written with 9; values that 8 digits hold keep their text.
TEST_F(KaMotionFileTest, TextValuesComeBackAsTheSameFloats) {
    KaMotion motion;
    motion.loadPrediction(dataPath("animation/fuzz-eight-digits.prd").c_str());
    ASSERT_EQ(globalMessages(), Messages{});
    ASSERT_EQ(motion.variableCount, 2);
    KaFrame& frame = *motion.frames.data[0];
    // The file gave two values, so the ones appended here become variables 3 to 6.
    frame.append(KaVar(0.1f));
    // 16777217 is 2^24 + 1, which a float cannot hold; the literal becomes 16777216. The next two
    // values are the smallest normal float and the largest finite one, negated.
    frame.append(KaVar(16777217.0f));
    frame.append(KaVar(1.17549435e-38f));
    frame.append(KaVar(-3.4028235e38f));
    // The frame now has six values. Left at 2, the count would make the writer refuse the motion.
    motion.variableCount = frame.count;
    const std::string text = written(motion);
    // Nine digits would turn 0.1f into 0.100000001. Eight digits read back as the same float, so
    // the short text has to stay. The 3 is the variable's number.
    EXPECT_NE(text.find("    0.1       3  \n"), std::string::npos) << text;
    KaMotion back;
    std::istringstream in(text);
    back.read(in);
    ASSERT_EQ(globalMessages(), Messages{});
    ASSERT_EQ(back.frames.count, 1);
    for (int i = 0; i < frame.count; ++i) EXPECT_EQ(back.frames.data[0]->data[i].value, frame.data[i].value) << i;
    EXPECT_EQ(written(back), text);
}

TEST_F(KaMotionFileTest, ABinaryWriteThatFailsIsReportedAlsoWithoutFrames) {
    KaMotion empty;
    empty.format = kaMotionBinaryFormat;
    // A stream without a buffer is in a bad state from the start, so whatever is written to it
    // fails. With no frames there is no record whose failure could reveal that, so the write of
    // the counts has to be checked itself.
    std::ostream nowhere(nullptr);
    KtMessageList list;
    EXPECT_FALSE(empty.writeBinary(nowhere, &list));
    EXPECT_EQ(messagesOf(list), Messages{"Unable to write number of frames."});
}

TEST_F(KaMotionFileTest, AFrameRecordWithATimecodeBeyondItsFieldsWritesNothing) {
    KaFrame frame(1, 1);
    // Hour 24 is the first one out of range; 23:59:59 is accepted above. The call goes straight to
    // the frame's own writer, without the checks that a whole motion gets first.
    frame.setTimecode("master", ktPackTimecode(24, 0, 0, 0, 30), 0);
    std::ostringstream out;
    frame.writeBinary(out, 64, true);
    // This call gets no message list, so the stream's failure state is the one sign of the
    // refusal. Callers have to look at it after the call.
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
}

TEST_F(KaMotionFileTest, StreamOutputIsTheRecordsWithEmptyLines) {
    std::ostringstream out;
    // The stream operator has a layout of its own: value and number without trailing blanks, and
    // an empty line after each record. In the file form a value's line ends in two blanks, as the
    // search for 0.1 above shows.
    out << KaMotion(1, 2);
    EXPECT_EQ(out.str(),
              " Results for frame    1\n    Value      #   Description\n            0   1\n\n"
              " Results for frame    2\n    Value      #   Description\n            0   1\n\n");
}

// --- Reading failures --------------------------------------------------------------------

std::string textRecord(int id, int values = 1) {
    // Builds a record as the text reader takes it, with the value 0.5 for each variable.
    // textRecord(4) gives the line for frame 4, the column titles and "    0.5 1". The default of
    // one value fits a file whose variable count is 1.
    std::string record = " Results for frame " + std::to_string(id) + "\n    Value      #   Description\n";
    for (int v = 1; v <= values; ++v) record += "    0.5 " + std::to_string(v) + "\n";
    return record;
}

// One damaged file and the messages it must cause. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores.
struct LoadCase {
    const char* name;
    std::string contents;
    Messages messages;  // newest first, without the final "Unable to read file"
};

// Joins the scratch directory of the fixture with a LoadCase parameter, so that a row of the table
// runs as a test of its own with a fresh directory and can be selected by name.
class KaMotionLoadFailure : public KaMotionFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(KaMotionLoadFailure, ReportsAndLeavesNoFrames) {
    const LoadCase& c = GetParam();
    const std::string path = scratch("bad.mot", c.contents);
    // Starts with a filled motion. With an empty one, the checks at the end could not tell a load
    // that clears the motion on failure from one that leaves it alone.
    KaMotion motion = taggedMotion();
    motion.load(path.c_str());
    // The report that names the file is added last, so it comes first. The rows leave it out
    // because the path differs from run to run.
    Messages expected{"Unable to read file '" + path + "'."};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(globalMessages(), expected);
    EXPECT_TRUE(motion.isEmpty());
    EXPECT_EQ(motion.variableCount, 0);
}

// A block of 8 bytes, its length first: one frame and one variable, as four-byte numbers with the
// high byte first. Rows that damage something further on in a binary file start with it.
const std::string kBinaryCounts = bytes({0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 1});

// In the text rows the header is followed by the frame count, the variable count and the records.
// In the binary rows come the counts block, a 6-byte layout block and the records. The layout
// opens with one byte for the existence of timecodes and four for the record size, so an empty
// block fails at the first and a block of 3 bytes at the second. A size of 0x80000000 is negative
// as a signed number. In the count rows, 0x989681 is 10000001 and 0x0f4241 is 1000001, each one
// above its limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaMotionLoadFailure,
    ::testing::Values(
        LoadCase{"OutOfOrder", header(false) + "3\n1\n" + textRecord(1) + textRecord(3) + textRecord(2),
                 {"Frame 2 comes after frame 3."}},
        LoadCase{"Duplicate", header(false) + "2\n1\n" + textRecord(3) + textRecord(3), {"Duplicate frame #3 in file."}},
        LoadCase{"BadSecondFrame", header(false) + "2\n1\n" + textRecord(3) + " Results for frame 0\n",
                 {"Unable to read frame.  Last successfully read frame was 3.", "Invalid frame id 0."}},
        LoadCase{"BadFirstFrame", header(false) + "1\n1\n Results for frame x\n",
                 {"Unable to read first frame.", "Error reading file."}},
        LoadCase{"NewerVersion", "Kel System Variable File\nv2.00\n0\n0\n",
                 {"Not a valid Kel System Variable File.", "Unable to validate datafile header.",
                  "Unsupported datafile version 2.00.  Application uses version 1.00."}},
        LoadCase{"LongFirstLine", std::string(81, 'K') + "\nv1.00\n",
                 {"Not a valid Kel System Variable File.", "Unable to validate datafile header.", "Error reading file."}},
        LoadCase{"OtherFile", "Kel Graphic Model File\nv2.00\n",
                 {"Not a valid Kel System Variable File.", "Unable to validate datafile header.",
                  "Invalid datafile header id."}},
        LoadCase{"NegativeFrameCount", header(false) + "-1\n1\n", {"Invalid frame count"}},
        LoadCase{"NegativeVariableCount", header(false) + "1\n-1\n", {"Unable to read number of variables."}},
        LoadCase{"NoCounts", header(false) + "x\n", {"Unable to read number of frames."}},
        // A count far beyond the records fails at the end of the input.
        LoadCase{"HugeFrameCount", header(false) + "10000000\n1\n" + textRecord(1),
                 {"Unable to read frame.  Last successfully read frame was 1.", "Error reading file."}},
        // No file holds more frames than there are frame ids, nor more
        // variables than kaMaxVariableId.
        LoadCase{"FrameCountAboveTheLimit", header(false) + "10000001\n1\n" + textRecord(1), {"Invalid frame count"}},
        LoadCase{"VariableCountAboveTheLimit", header(false) + "0\n2147483647\n",
                 {"Invalid number of system variables (2147483647) in the motion."}},
        LoadCase{"BinaryFrameCountAboveTheLimit", header(true) + bytes({0, 0, 0, 8, 0, 0x98, 0x96, 0x81, 0, 0, 0, 1}),
                 {"Unable to read stats.", "Unable to read number of frames."}},
        LoadCase{"BinaryVariableCountAboveTheLimit", header(true) + bytes({0, 0, 0, 8, 0, 0, 0, 0, 0, 0x0f, 0x42, 0x41}),
                 {"Unable to read stats.", "Invalid number of system variables (1000001) in the motion."}},
        // Timecode bytes beyond their ranges would pack into another time.
        LoadCase{"BinaryHourAboveTheRange",
                 header(true) + kBinaryCounts + bytes({0, 0, 0, 6, 1, 0, 0, 0, 17, 0}) +
                     bytes({0, 0, 0, 1, 1, 25, 0, 0, 0, 30, 0, 0, 0, 0, 0, 1, 0}),
                 {"Unable to read first frame.", "Invalid timecode of frame 1."}},
        LoadCase{"BinaryRateAboveTheRange",
                 header(true) + kBinaryCounts + bytes({0, 0, 0, 6, 1, 0, 0, 0, 17, 0}) +
                     bytes({0, 0, 0, 1, 1, 23, 59, 59, 156, 158, 0, 0, 0, 0, 0, 1, 0}),
                 {"Unable to read first frame.", "Invalid timecode of frame 1."}},
        LoadCase{"BadTagLine", header(false) + "1\n1\n" + textRecord(1) + "FRAME_RATE 30\n",
                 {"No ':' or '{' following tag 'FRAME_RATE 30'."}},
        LoadCase{"BinaryTruncatedCounts", header(true) + bytes({0, 0}), {"Unable to read stats.", "Unexpected end of file."}},
        LoadCase{"BinaryHugeBlock", header(true) + bytes({0x7f, 0xff, 0xff, 0xff, 1, 2}),
                 {"Unable to read stats.", "Unexpected end of file.", "Error reading 2147483647 bytes."}},
        LoadCase{"BinaryShortCounts", header(true) + bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 0}),
                 {"Unable to read stats.", "Unable to read number of system variables."}},
        LoadCase{"BinaryNegativeFrameCount", header(true) + bytes({0, 0, 0, 8, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1}),
                 {"Unable to read stats.", "Unable to read number of frames."}},
        LoadCase{"BinaryNegativeVariableCount", header(true) + bytes({0, 0, 0, 8, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff}),
                 {"Unable to read stats.", "Unable to read number of system variables."}},
        LoadCase{"BinaryEmptyLayout", header(true) + kBinaryCounts + bytes({0, 0, 0, 0}),
                 {"Unable to read extra stats.", "Unable to read existence of timecode."}},
        LoadCase{"BinaryShortLayout", header(true) + kBinaryCounts + bytes({0, 0, 0, 3, 0, 0, 0}),
                 {"Unable to read extra stats.", "Unable to read frame size."}},
        LoadCase{"BinaryHugeRecordSize", header(true) + kBinaryCounts + bytes({0, 0, 0, 6, 0, 0x80, 0, 0, 0, 0}),
                 {"Unable to read extra stats.", "Unable to read frame size."}},
        LoadCase{"BinaryTruncatedRecord", header(true) + kBinaryCounts + bytes({0, 0, 0, 6, 0, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 1}),
                 {"Unable to read first frame.", "Error reading 2147483647 bytes."}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

TEST_F(KaMotionFileTest, OlderMinorVersionsAreRead) {
    // Version 1.75 is read although the application names its own version 1.00, while the table
    // above shows 2.00 refused. The number read is handed out as it stands in the file; 1.75 is
    // exact as a float, so == is enough.
    const std::string path = scratch("old.mot", "Kel System Variable File\nv1.75\n1\n1\n" + textRecord(4));
    KaMotion motion;
    motion.load(path.c_str());
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(frameIds(motion), (Ids{4}));
    float version = 0;
    int code = 0;
    EXPECT_TRUE(kaMotionFileInfo(path.c_str(), &version, &code));
    EXPECT_EQ(version, 1.75f);
    EXPECT_EQ(code, kaMotionTextFormat);
}

TEST_F(KaMotionFileTest, MissingFilesStopAtTheOpen) {
    KaMotion motion = taggedMotion();
    const std::string path = dir.file("missing.mot");
    motion.load(path.c_str());
    ASSERT_FALSE(globalMessages().empty());
    // The newest message is the one compared, so the test does not depend on what the open itself
    // reported beneath it.
    EXPECT_EQ(globalMessages()[0], "Unable to open \"" + path + "\".");
    EXPECT_EQ(motion.frames.count, 2);  // nothing was read, so nothing was cleared
    ktGlobalMessages.clear();

    // The inspection words its failure differently from load and gives this one message.
    EXPECT_FALSE(kaMotionFileCounts(path.c_str(), nullptr, nullptr));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to open file '" + path + "'."}));
}

TEST_F(KaMotionFileTest, CancellingStopsTheReadAndClearsTheMotion) {
    // Forty-five frames are enough for the reader to ask at least twice whether it should stop.
    KaMotion many(1, 45);
    const std::string path = dir.file("many.mot");
    ASSERT_TRUE(many.save(path.c_str(), &ktGlobalMessages));
    int asked = 0;
    // Says yes at the second question. The counter travels through the data pointer, since a
    // captureless lambda cannot reach a local variable by itself.
    ktSetCancelCheck([](void* data) { return ++*static_cast<int*>(data) == 2; }, &asked);
    KaMotion motion;
    motion.load(path.c_str());
    // The check holds the address of a local variable, so it is removed before anything can end
    // the test early. Left in place, it would point at a dead counter in later tests.
    ktSetCancelCheck(nullptr, nullptr);
    // Exactly two questions: the reader stopped at the first yes and did not ask again.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read file '" + path + "'.", "Canceled."}));
    EXPECT_TRUE(motion.isEmpty());
}

// --- Prediction files --------------------------------------------------------------------

TEST_F(KaMotionFileTest, PredictionFileGivesOneFrame) {
    const std::string path = dataPath("animation/pose.prd");
    EXPECT_TRUE(kaValidatePredictionFile(path.c_str()));
    KaMotion motion;
    motion.loadPrediction(path.c_str());
    EXPECT_TRUE(globalMessages().empty());
    EXPECT_EQ(frameIds(motion), (Ids{12}));
    EXPECT_EQ(motion.variableCount, 7);
    // Index 6 is the last of the seven values, so it shows that the reader took the list to its
    // end.
    EXPECT_EQ(motion.frames.data[0]->data[6].value, 1.75f);
}

TEST_F(KaMotionFileTest, APredictionCutAfterAValueIsAnErrorNotTheEnd) {
    // A prediction has no counts, so its end is simply where the input ends. The reader must
    // therefore tell an end after a full pair of value and number from a cut between the two. The
    // line "header" stands where the column titles usually are.
    const std::string start = "Kel System Variable Prediction File\nv1.00\n Results for frame 3\nheader\n    0.5 1\n";
    struct Case {
        std::string rest;
        Messages messages;
        std::vector<float> values;
    };
    // A full pair may end the input with or without blanks and empty lines after it. A value whose
    // number is missing is an error, even if a blank follows it, and the message names the last
    // variable that was complete, here 1.
    const Case cases[] = {
        {"    0.25 2", {}, {0.5f, 0.25f}},
        {"    0.25 2  \n\n  ", {}, {0.5f, 0.25f}},
        {"", {}, {0.5f}},
        {"    0.25",
         {"Unable to read frame.", "Unable to the read system variable after system variable id 1.", "Error reading file"},
         {}},
        {"    0.25 ",
         {"Unable to read frame.", "Unable to the read system variable after system variable id 1.", "Error reading file"},
         {}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMotion motion;
        std::istringstream in(start + c.rest);
        motion.readPrediction(in, true);
        EXPECT_EQ(globalMessages(), c.messages) << c.rest;
        std::vector<float> values;
        // Gathers the values of every frame that is left. After an error the list must be empty,
        // although the first pair had been read without trouble, so no half-read frame stays
        // behind.
        for (const KaFrame* frame : motion.frames)
            for (const KaVar& var : *frame) values.push_back(var.value);
        EXPECT_EQ(values, c.values) << c.rest;
    }
}

TEST_F(KaMotionFileTest, PredictionFileWithAnotherHeaderIsRefused) {
    // A valid motion file, refused for its title alone. The validator gives just the cause, while
    // loadPrediction adds two messages of its own on top.
    const std::string path = scratch("bad.prd", "Kel System Variable File\nv1.00\n" + textRecord(1));
    EXPECT_FALSE(kaValidatePredictionFile(path.c_str()));
    EXPECT_EQ(globalMessages(), (Messages{"Invalid datafile header id."}));
    ktGlobalMessages.clear();
    KaMotion motion;
    motion.loadPrediction(path.c_str());
    EXPECT_EQ(globalMessages(), (Messages{"Not a valid Kel System Variable Prediction File.",
                                          "Unable to validate datafile header.", "Invalid datafile header id."}));
    EXPECT_TRUE(motion.isEmpty());
}

// --- Inspections ---------------------------------------------------------------------------

TEST_F(KaMotionFileTest, InspectionsReadCountsAndIdsOfBothForms) {
    // Two variables and no frames yet. The frames appended below need two values each, or the
    // writer would refuse the motion.
    KaMotion motion(2, 0);
    for (int id : {2, 4, 6}) {
        KaFrame frame(id, 2);
        // A tag line far longer than 80 characters.
        KaTagValueList::set(frame.tags, "note", std::string(200, 'n').c_str());
        motion.appendFrame(frame);
    }
    for (int format : {kaMotionTextFormat, kaMotionBinaryFormat}) {
        motion.format = format;
        // The name has no extension, so the inspections must tell the form from the contents.
        const std::string path = dir.file("ids" + std::to_string(format));
        ASSERT_TRUE(motion.save(path.c_str(), &ktGlobalMessages));

        int frames = 0;
        int variables = 0;
        EXPECT_TRUE(kaMotionFileCounts(path.c_str(), &frames, &variables)) << format;
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(variables, 2);
        float version = 0;
        int code = 0;
        EXPECT_TRUE(kaMotionFileInfo(path.c_str(), &version, &code));
        EXPECT_EQ(code, format);

        // The ids are 2, 4 and 6. Asking for 3 tests a gap between two frames and 7 an id beyond
        // the last one; neither is an error, so the message list must stay empty.
        EXPECT_TRUE(kaMotionFileHasFrame(path.c_str(), 4)) << format;
        EXPECT_FALSE(kaMotionFileHasFrame(path.c_str(), 3)) << format;
        EXPECT_FALSE(kaMotionFileHasFrame(path.c_str(), 7)) << format;
        KtDArray<int> ids;
        EXPECT_TRUE(kaMotionFileFrameIds(path.c_str(), ids)) << format;
        EXPECT_EQ(Ids(ids.begin(), ids.end()), (Ids{2, 4, 6})) << format;
        EXPECT_TRUE(globalMessages().empty()) << format;
    }
}

TEST_F(KaMotionFileTest, InspectionFailures) {
    const std::string negative = scratch("negative.mot", header(false) + "-1\n1\n");
    KtDArray<int> ids;
    // The text form reports a count below zero with its value, while the binary form further down
    // says only that the number could not be read.
    EXPECT_FALSE(kaMotionFileFrameIds(negative.c_str(), ids));
    EXPECT_EQ(globalMessages(), (Messages{"Invalid number of frames (-1) in the motion."}));
    ktGlobalMessages.clear();

    const std::string many = scratch("many.bmot", header(true) + bytes({0, 0, 0, 8, 0, 0x98, 0x96, 0x81, 0, 0, 0, 1}));
    EXPECT_FALSE(kaMotionFileFrameIds(many.c_str(), ids));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read number of frames."}));
    // The count is refused before any id is looked for, so the array gets nothing.
    EXPECT_EQ(ids.count, 0);
    ktGlobalMessages.clear();

    // Announces three frames but holds one complete record and the start of a second.
    const std::string truncated = scratch("truncated.mot", header(false) + "3\n1\n" + textRecord(2) + " Results");
    EXPECT_FALSE(kaMotionFileFrameIds(truncated.c_str(), ids));
    // The result is false, yet the id found before the cut stays in the array. A caller has to
    // look at the result and not just at the array.
    EXPECT_EQ(Ids(ids.begin(), ids.end()), (Ids{2}));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read frame number."}));
    ktGlobalMessages.clear();

    const std::string other = scratch("other.mot", "Kel Graphic Model File\nv2.00\n");
    EXPECT_FALSE(kaMotionFileHasFrame(other.c_str(), 1));
    EXPECT_EQ(globalMessages(), (Messages{"Invalid Kel System Variable File.", "Unable to validate datafile header.",
                                          "Invalid datafile header id."}));
    ktGlobalMessages.clear();
    // The same file gives one more message here, with the path, because this inspection wraps the
    // failed header check in a report of its own.
    EXPECT_FALSE(kaMotionFileCounts(other.c_str(), nullptr, nullptr));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read file '" + other + "'.", "Not a valid Kel System Variable File.",
                                          "Unable to validate datafile header.", "Invalid datafile header id."}));
}

// An inspection looks at a file that a reader opens after it: a named pipe
// or a pipe by its descriptor's name is refused without a look, and all
// that its writer wrote is still there for that reader.
TEST_F(KaMotionFileTest, InspectionsRefuseToLookAtAPipeAndLeaveItsData) {
    struct Inspection {
        const char* name;
        std::string text;
        std::function<bool(const char*)> run;
    };
    // Each text is one that its inspection could use from a regular file, frame 4 included. A
    // refusal can therefore come only from the kind of source.
    const std::string motion = header(false) + "2\n1\n" + textRecord(2) + textRecord(4);
    const Inspection inspections[] = {
        {"info", motion, [](const char* path) {
             float version = 0;
             int code = 0;
             return kaMotionFileInfo(path, &version, &code);
         }},
        {"prediction", readFile(dataPath("animation/pose.prd")), [](const char* path) {
             return kaValidatePredictionFile(path);
         }},
        {"counts", motion, [](const char* path) {
             int frames = 0;
             int variables = 0;
             return kaMotionFileCounts(path, &frames, &variables);
         }},
        {"has frame", motion, [](const char* path) { return kaMotionFileHasFrame(path, 4); }},
        {"frame ids", motion, [](const char* path) {
             KtDArray<int> ids;
             return kaMotionFileFrameIds(path, ids);
         }},
    };
    for (const Inspection& inspection : inspections) {
        for (const bool namedPipe : {true, false}) {
            SCOPED_TRACE(std::string(inspection.name) + (namedPipe ? " of a named pipe" : " of a descriptor's name"));
            ktGlobalMessages.clear();
            using Kind = stream_test::PipeSource::Kind;
            stream_test::PipeSource source(namedPipe ? Kind::namedPipe : Kind::descriptorsName, dir.file("pipe.mot"),
                                           inspection.text);
            ASSERT_TRUE(source.ready());
            // A reference into the source object, which stays valid because the source lives to
            // the end of the loop body.
            const std::string& path = source.path();
            EXPECT_FALSE(inspection.run(path.c_str()));
            EXPECT_EQ(globalMessages(),
                      (Messages{"Unable to open file '" + path + "'.",
                                "File is not a regular file: a look at its start would take its data away."}));
            // Reads the pipe to its end, so it has to come after the look. If the inspection had
            // taken even the first bytes, they would be missing here.
            EXPECT_EQ(readFile(path), inspection.text);
            // A look that opened and closed the pipe could leave the writer without a reader in
            // the middle of its data. The writer having finished shows that this did not happen.
            EXPECT_TRUE(source.wroteAll()) << "the look took the writer's reader";
        }
    }
}

TEST_F(KaMotionFileTest, BlockReadersCheckLengthsAgainstTheInput) {
    // Three blocks, each with a four-byte length, high byte first: "abc", an empty block, and one
    // that claims 9 bytes where a single one is left.
    std::istringstream in(bytes({0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 9, 'x'}));
    KtByteBuffer buffer;
    ASSERT_TRUE(kaReadBlock(in, buffer));
    EXPECT_EQ(std::string(buffer.start, buffer.end), "abc");
    ASSERT_TRUE(kaReadBlock(in, buffer));
    // A length of 0 is a valid block and must empty the buffer. The "abc" of the read before must
    // not linger in it.
    EXPECT_EQ(buffer.end - buffer.start, 0);
    EXPECT_FALSE(kaReadBlock(in, buffer));
    EXPECT_EQ(globalMessages(), (Messages{"Error reading 9 bytes."}));

    std::ostringstream out;
    const char text[] = "abcdef";
    // The end points at the closing zero of the literal, which is thus not counted: 6 and not 7.
    // Just the length goes out; the bytes themselves are left to the caller.
    kaWriteBlockLength(out, text, text + 6);
    EXPECT_EQ(out.str(), bytes({0, 0, 0, 6}));
}


// Every motion that a form writes reads back as the same records and writes
// the same bytes again; one that it refuses leaves nothing written and the
// messages that say why.
TEST_F(KaMotionFileTest, EveryMotionBuiltThroughTheLibraryReadsBackAsWrittenOrIsRefused) {
    for (const bool binary : {false, true}) {
        // The seeds are fixed, so a failure comes back in each run and the trace names the form
        // and the seed that repeat it. The two forms together make 600 motions.
        for (std::uint32_t seed = 1; seed <= 300; ++seed) {
            SCOPED_TRACE((binary ? "binary, seed " : "text, seed ") + std::to_string(seed));
            Messages expected;
            // The generator returns the motion and also fills in the messages that a refusal must
            // give. An empty list means that the motion has to be accepted.
            const KaMotion motion = built_test::MotionGenerator(seed, binary).motion(expected);
            std::ostringstream out;
            KtMessageList list;
            const bool accepted = motion.write(out, &list);
            if (!expected.empty()) {
                EXPECT_FALSE(accepted);
                EXPECT_EQ(messagesOf(list), expected);
                EXPECT_EQ(out.str(), "");
                // For a refused motion the messages and the empty output are the whole check.
                continue;
            }
            ASSERT_TRUE(accepted) << testing::PrintToString(messagesOf(list)) << built_test::describeMotion(motion, binary);
            ASSERT_EQ(messagesOf(list), Messages{});
            KaMotion back;
            std::istringstream in(out.str());
            back.read(in);
            // Fatal, because the global list is not cleared between seeds: going on after a
            // message would blame it on the motions that follow.
            ASSERT_EQ(globalMessages(), Messages{}) << out.str();
            // Both sides are described for the same form and compared as descriptions, so a
            // failure shows what differs and not merely that something does.
            EXPECT_EQ(built_test::describeMotion(back, binary), built_test::describeMotion(motion, binary)) << out.str();
            EXPECT_EQ(written(back), out.str());
        }
    }
}

}  // namespace
