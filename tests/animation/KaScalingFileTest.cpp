/*
 * Checks the text form of a KaScaling set: its header, its records, its INCLUDE blocks, and its
 * way to and from plain files, gzip files and pipes. Most tests turn text into a set with readText
 * or a set into text with writtenText, then compare the result and the global message list. That
 * list is shared state, newest message first, so tests that expect messages from several runs
 * clear it in between. Reader and writer are held to each other: the same data file serves both,
 * and a value that the reader refuses must make the writer refuse it with the same message.
 */
#include "animation/KaScaling.h"

#include "BuiltObjectsTestSupport.h"
#include "ScalingTestSupport.h"
#include "math/ktMat3.h"
#include "model/KaBody.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/platform/ktPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using scaling_test::bodyIds;
using scaling_test::bodyScaling;
using scaling_test::globalMessages;
using scaling_test::globalWarningCount;
using scaling_test::Messages;
using scaling_test::readText;
using scaling_test::writtenText;

// Adds nothing to its base; it gives these tests their own suite name and is the base of the
// include tests further down.
class KaScalingFileTest : public scaling_test::ScalingTest {};

// Both header lines end in a line break, so a test can append a file body directly. It is also the
// exact start that the writer is expected to produce.
const std::string kHeader = "Kel Graphic Scaling File\nv1.00\n";

// The set that tests/data/animation/two-bodies.scl holds.
void buildTwoBodies(KaScaling& set) {
    // Body 1 has the identity rotation and three different factors, so swapped x, y and z would
    // show.
    set.add(bodyScaling(1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 3, 4}));
    // Ids 1 and 3 leave a gap at 2, so the tests also cover an empty slot in a table that is
    // indexed by body id. The rotation rows (0, 1, 0), (-1, 0, 0) and (0, 0, 1) are unit length,
    // so reading them gives no warning.
    set.add(bodyScaling(3, 7, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {1.5f, 0.5f, 1}, {0.25f, -1, 10}));
    set.addInclude("arm.scl", 10);
    // The count is set to what reading two scalings leaves behind, so the built set can stand for
    // the one read from the file.
    set.scalingCount = 2;
}

// One scaling's lines, as a file may hold them.
std::string scalingLines(int bodyId, const std::string& rows = "1 0 0\n0 1 0\n0 0 1\n",
                         const std::string& factors = "1 1 1\n", const std::string& children = "0\n") {
    // The order is fixed: a line ending in the body id, the weighted body's id, three rotation
    // rows, the factors, the child count. The result is no complete file yet. Each scaling also
    // needs a correction entry such as "0 1\n0 0 0\n" after the last scaling, which callers add
    // unless the case should fail earlier.
    return "0 0 " + std::to_string(bodyId) + "\n0\n" + rows + factors + children;
}

// --- The header --------------------------------------------------------------------

TEST_F(KaScalingFileTest, HeaderAcceptsTextAfterTheIdentifierAndOnlyVersionOne) {
    // One header text and the messages it must give; an empty list doubles as the expectation that
    // the header is accepted.
    struct Case {
        std::string text;
        Messages messages;  // newest first; empty when the header passes
    };
    // The rows fail one step after another: the first line, the identifier, the second line, its
    // letter v, the number, the number's value. An 80-character first line counts as unreadable,
    // not as a wrong identifier. The version is compared as a number, so "v1.0" passes as 1.00,
    // while both 0.9 and 1.5 are refused.
    const Case cases[] = {
        {kHeader, {}},
        {"Kel Graphic Scaling File, body scales\n  v1.0 and more\n", {}},
        {"", {"Unable to read from file."}},
        {std::string(80, 'K') + "\nv1.00\n", {"Unable to read from file."}},
        {"Kel Graphic Scaling\nv1.00\n", {"Invalid datafile header id."}},
        {"Kel Graphic Mapping File\nv1.00\n", {"Invalid datafile header id."}},
        {"Kel Graphic Scaling File\n", {"Unable to read version identifier."}},
        {"Kel Graphic Scaling File\n1.00\n", {"Version identifier not found."}},
        {"Kel Graphic Scaling File\nvx\n", {"Unable to read datafile version number."}},
        {"Kel Graphic Scaling File\nv1.5\n", {"Unsupported datafile version 1.50. Application uses version 1.00."}},
        {"Kel Graphic Scaling File\nv2.0\n", {"Unsupported datafile version 2.00. Application uses version 1.00."}},
        {"Kel Graphic Scaling File\nv0.9\n", {"Unsupported datafile version 0.90. Application uses version 1.00."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        std::istringstream in(c.text);
        // Starts at a value that no accepted header gives, so finding 1.0 afterwards proves that
        // the reader stored it.
        float version = -1;
        EXPECT_EQ(kaReadScalingHeader(in, &version), c.messages.empty()) << c.text;
        EXPECT_EQ(globalMessages(), c.messages) << c.text;
        // What the version holds after a refused header is left open.
        if (c.messages.empty()) {
            EXPECT_EQ(version, 1.0f);
        }
    }
}

// The body reader relies on this: the stream must stand at the start of the line after the
// version, whatever text follows the number.
TEST_F(KaScalingFileTest, HeaderPassesOverTheRestOfTheVersionLine) {
    std::istringstream in("Kel Graphic Scaling File\nv1.00 written today\nnext");
    // The version pointer may be null when the caller wants just the check.
    ASSERT_TRUE(kaReadScalingHeader(in, nullptr));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "next");
}

TEST_F(KaScalingFileTest, ReadReportsABadHeaderAndKeepsTheSet) {
    KaScaling set;
    // A record put in beforehand shows that a refused header stops the read before the set is
    // emptied. A read that gets past the header drops the old records, as
    // ReadsAFileWithoutScalings shows.
    set.add(bodyScaling(2, 0));
    EXPECT_FALSE(readText(set, "Kel Graphic Scaling File\nv2.0\n"));
    // Newest first, the cause stands last: the version check reports, then the header check, then
    // the read.
    EXPECT_EQ(globalMessages(), (Messages{"Invalid datafile.", "Unable to validate datafile header.",
                                          "Unsupported datafile version 2.00. Application uses version 1.00."}));
    EXPECT_EQ(bodyIds(set), std::vector<int>{2});
}

// --- Reading -----------------------------------------------------------------------

TEST_F(KaScalingFileTest, ReadsWhatTheWriterWrites) {
    KaScaling expected;
    buildTwoBodies(expected);
    KaScaling set;
    // The set is read without resolving its includes, so arm.scl need not exist and stays in the
    // list as a block, as in the expected set.
    ASSERT_TRUE(readText(set, figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.scl"))));
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_TRUE(set.equals(expected));
    // The table has one slot per id from 0 to the highest id, so bodies 1 and 3 need four slots.
    EXPECT_EQ(set.scalings.count, 4);
}

TEST_F(KaScalingFileTest, ReadsAHandWrittenFileWithChildren) {
    KaScaling set;
    ASSERT_TRUE(readText(set, figmerge_test::readFile(figmerge_test::dataPath("animation/hand-written.scl"))));
    // The row (0, 2, 0) is made unit length, with one warning.
    EXPECT_EQ(globalMessages(),
              Messages{"The scaling rotation matrix for body 2 was not normalized in the scaling file."});
    EXPECT_EQ(globalWarningCount(), 1);
    // scalingCount is the number of scalings read, while scalings.count is the size of the table:
    // one record for body 2 gives 1 and 3.
    EXPECT_EQ(set.scalingCount, 1);
    EXPECT_EQ(set.scalings.count, 3);
    const KaBodyScaling* scaling = set.bodyScaling(2);
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(scaling->weightedBodyId, 5);
    const float rotation[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(ktMat3Equal(scaling->rotation, rotation));
    // Factors of almost nothing become 0.001, whatever their sign.
    EXPECT_EQ(scaling->scalingVector.x, 0.001f);
    EXPECT_EQ(scaling->scalingVector.y, 0.001f);
    // Just factors close to zero are replaced; an ordinary negative factor keeps its sign and
    // size.
    EXPECT_EQ(scaling->scalingVector.z, -0.5f);
    ASSERT_EQ(scaling->childBodyIds.count, 2);
    EXPECT_EQ(scaling->childBodyIds.data[0], 4);
    EXPECT_EQ(scaling->childBodyIds.data[1], 6);
    EXPECT_EQ(scaling->otoCorrection.x, 1);
    EXPECT_EQ(scaling->otoCorrection.z, 3);
}

TEST_F(KaScalingFileTest, NormalizesOnlyRowsThatAreNotUnitLength) {
    struct Case {
        std::string rows;
        float firstRow[3];
        int warnings;
    };
    // A row 0.00005 short of unit length is within the tolerance and stays as written. The row (3,
    // 0, 4) has length 5 and becomes (0.6, 0, 0.8). In the last case the lengths are 2, 0.5 and 1,
    // so two rows are scaled and each gives its own warning.
    const Case cases[] = {
        {"0.99995 0 0\n0 1 0\n0 0 1\n", {0.99995f, 0, 0}, 0},
        {"3 0 4\n0 1 0\n0 0 1\n", {0.6f, 0, 0.8f}, 1},
        {"0 0 -2\n0 0.5 0\n1 0 0\n", {0, 0, -1}, 2},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaScaling set;
        // The correction for body 1 completes the file; without it the read would fail for another
        // reason than the rows.
        ASSERT_TRUE(readText(set, kHeader + scalingLines(1, c.rows) + "0 1\n0 0 0\n")) << c.rows;
        EXPECT_EQ(globalWarningCount(), c.warnings) << c.rows;
        const float* row = set.bodyScaling(1)->rotation;
        // Compared with a small tolerance because the division by the length rounds.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(row[k], c.firstRow[k]) << c.rows;
    }
}

TEST_F(KaScalingFileTest, ReadsAFileWithoutScalings) {
    struct Case {
        std::string text;
        int includes;
    };
    // A bare header, blank lines, and a comment with an INCLUDE block are all complete files: the
    // correction section is required just when there are scalings.
    const Case cases[] = {
        {kHeader, 0},
        {kHeader + "\n\n   \n", 0},
        {kHeader + "# no scalings\nINCLUDE {\n  FILE_NAME: a.scl\n}\n", 1},
    };
    for (const Case& c : cases) {
        KaScaling set;
        // The old record and the wrong count below must both be gone after the read, which proves
        // that the reader starts from an empty set even when the file adds no scaling.
        set.add(bodyScaling(4, 0));
        set.scalingCount = 9;
        ASSERT_TRUE(readText(set, c.text)) << c.text;
        EXPECT_EQ(globalMessages(), Messages{});
        EXPECT_EQ(set.scalings.count, 0);
        EXPECT_EQ(set.scalingCount, 0);
        EXPECT_EQ(set.includes.count, c.includes);
    }
}

TEST_F(KaScalingFileTest, ReadsIncludeBlocksWithTheirOffsetsAndVariables) {
    // The value ends in a slash and the file name goes on with another one, yet the expanded path
    // must hold a single slash.
    platform_test::ScopedEnv dir("SCALING_TEST_DIR", "/scalings/");
    KaScaling set;
    // Keywords are written in mixed case to show that case does not matter. The second block
    // leaves out the offset, which must then be 0, and the first has a negative offset, which is
    // stored as it is.
    ASSERT_TRUE(readText(set, kHeader +
                                  "include {\n  file_name: $SCALING_TEST_DIR/arm.scl\n  Body_Id_Offset: -1\n}\n"
                                  "INCLUDE {\n  FILE_NAME: leg.scl\n}\n"));
    ASSERT_EQ(set.includes.count, 2);
    // The list keeps the blocks in file order, which matters when includes are resolved one after
    // the other.
    const KaScalingInclude* first = set.includes.cellOf(set.includes.head);
    const KaScalingInclude* second = set.includes.cellOf(set.includes.head->next);
    EXPECT_STREQ(first->fileName.c_str(), "/scalings/arm.scl");
    EXPECT_EQ(first->bodyIdOffset, -1);
    EXPECT_STREQ(second->fileName.c_str(), "leg.scl");
    EXPECT_EQ(second->bodyIdOffset, 0);
}

TEST_F(KaScalingFileTest, ReadReportsEveryBrokenPart) {
    // The correction entry for body 1: a line with its id, then the three components.
    const std::string oneOto = "0 1\n0 0 0\n";
    // The name is printed with a failure, since the bodies are long and alike.
    struct Case {
        const char* name;
        std::string body;   // after the header
        Messages messages;  // newest first
        bool cleared;       // the error empties the set
    };
    // The order follows the file: ids, rows, factors, children, corrections, then the named
    // sections. Two limits are easy to confuse: 1e39 is too large for a float and fails as a
    // number, while 1e30 fits but its square does not, so that row fails when its length is taken.
    // The huge child count must fail at the first missing id.
    const Case cases[] = {
        {"no weighted body id", "0 0 1\n", {"Could not read other body id.", "Error reading file."}, false},
        {"body id 0", "0 0 0\n0\n", {"Invalid body id 0 or number of bodies does not match number in mapping."}, true},
        {"body id too large", "0 0 16777216\n0\n",
         {"Invalid body id 16777216 or number of bodies does not match number in mapping."}, true},
        {"one number on the line", "5\n0\n", {"Unable to read the body id of scaling 1."}, false},
        {"second row short", "0 0 1\n0\n1 0 0\n0 1\n",
         {"Unable to read the second row of the rotation matrix for body 1"}, false},
        {"row beyond float", scalingLines(1, "1e39 0 0\n0 1 0\n0 0 1\n"),
         {"Unable to read the first row of the rotation matrix for body 1"}, false},
        {"row not a number", scalingLines(1, "nan 0 0\n0 1 0\n0 0 1\n"),
         {"Unable to read the first row of the rotation matrix for body 1"}, false},
        {"zero row", scalingLines(1, "1 0 0\n0 1 0\n0 0 0\n"),
         {"The scaling rotation matrix for body 1 has a row that cannot be normalized."}, false},
        {"row length beyond float", scalingLines(1, "1 0 0\n0 1 0\n0 0 1e30\n"),
         {"The scaling rotation matrix for body 1 has a row that cannot be normalized."}, false},
        {"scaling vector short", scalingLines(1, "1 0 0\n0 1 0\n0 0 1\n", "1 x 1\n"),
         {"Unable to read scaling vector for body 1."}, false},
        {"scaling vector beyond float", scalingLines(1, "1 0 0\n0 1 0\n0 0 1\n", "1 1 -1e300\n"),
         {"Unable to read scaling vector for body 1."}, false},
        {"negative child count", scalingLines(1, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1\n", "-2\n"),
         {"Unable to read number of child bodies for body 1."}, false},
        {"huge child count, few ids", scalingLines(1, "1 0 0\n0 1 0\n0 0 1\n", "1 1 1\n", "2000000000 4 5\n"),
         {"Unable to read child body id for scaling of body 1."}, false},
        {"no origin-to-origin section", scalingLines(1), {"Unexpected end of file."}, true},
        {"too few vectors", scalingLines(1) + scalingLines(2) + oneOto,
         {"Unexpected end of file.", "Expected 2 origin to origin correction vectors but there are only 1."}, false},
        {"vector for a body without scaling", scalingLines(1) + "0 5\n0 0 0\n",
         {"Unable to locate body id 5 for origin to origin correction vector."}, true},
        {"vector short", scalingLines(1) + "0 1\n0 0\n", {"Unable to read origin to origin correction vector."}, false},
        {"unknown section", scalingLines(1) + oneOto + "SCALE: 2\n", {"Unexpected key word SCALE."}, false},
        {"INCLUDE without FILE_NAME", "Include {\n  BODY_ID_OFFSET: 3\n}\n",
         {"Unable to read Include section.", "No FILE_NAME specified."}, false},
        {"INCLUDE with a bad offset", "INCLUDE {\n  FILE_NAME: a.scl\n  body_id_offset: abc\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for body_id_offset.", "Invalid integer value."}, false},
        {"INCLUDE with another key", "INCLUDE {\n  FILE_NAME: a.scl\n  SUFFIX: _L\n}\n",
         {"Unable to read INCLUDE section.", "Unexpected key word \"SUFFIX\"."}, false},
        {"INCLUDE without its brace", "INCLUDE {\n  FILE_NAME: a.scl\n",
         {"Hit end of file without reading '}' for tag INCLUDE"}, false},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        // A new set for each case, so that nothing left by an earlier failure can count as read
        // here.
        KaScaling set;
        EXPECT_FALSE(readText(set, kHeader + c.body)) << c.name;
        EXPECT_EQ(globalMessages(), c.messages) << c.name;
        // A case not marked as cleared makes no claim about the set; ReadStopsWithWhatItHasRead
        // shows what a short row leaves.
        if (c.cleared) {
            EXPECT_EQ(set.scalings.count, 0) << c.name;
        }
    }
}

TEST_F(KaScalingFileTest, ReadStopsWithWhatItHasRead) {
    KaScaling set;
    // Body 4 lacks its third rotation row. Body 2 was complete before the error and stays, while
    // the half-read body 4 must not appear in the table.
    EXPECT_FALSE(readText(set, kHeader + scalingLines(2) + scalingLines(4, "1 0 0\n0 1 0\n")));
    EXPECT_EQ(bodyIds(set), std::vector<int>{2});
}

TEST_F(KaScalingFileTest, ASecondScalingForOneBodyReplacesTheFirst) {
    KaScaling set;
    // Two scalings were read, so two corrections are required even though both belong to body 3.
    // In each pair the later entry wins, hence the value 2 for the factor and for the correction.
    ASSERT_TRUE(readText(set, kHeader + scalingLines(3) + scalingLines(3, "1 0 0\n0 1 0\n0 0 1\n", "2 2 2\n") +
                                  "0 3\n1 1 1\n0 3\n2 2 2\n"));
    EXPECT_EQ(bodyIds(set), std::vector<int>{3});
    // Counts the scalings read, not the bodies: a replaced one still counts.
    EXPECT_EQ(set.scalingCount, 2);
    EXPECT_EQ(set.bodyScaling(3)->scalingVector.x, 2);
    EXPECT_EQ(set.bodyScaling(3)->otoCorrection.x, 2);
}

TEST_F(KaScalingFileTest, GrowsTheTableForLargeBodyIds) {
    KaScaling set;
    // The higher id comes first, so the table grows once and then takes a lower id. The
    // corrections stand in the opposite order to the scalings, which shows that they are matched
    // by id and not by position.
    ASSERT_TRUE(readText(set, kHeader + scalingLines(70) + scalingLines(5) + "0 5\n1 1 1\n0 70\n7 7 7\n"));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{5, 70}));
    // Slots 0 to 70.
    EXPECT_EQ(set.scalings.count, 71);
    EXPECT_EQ(set.bodyScaling(70)->otoCorrection.y, 7);
}

TEST_F(KaScalingFileTest, ReadsNumbersInTheCFormWhateverTheStreamLocale) {
    std::istringstream in(kHeader + scalingLines(1, "1 0 0\n0 1 0\n0 0 1\n", "1.5 2.25 1000\n") + "0 1\n0.5 0 0\n");
    // With this locale the stream itself would take a comma as the decimal mark and stop at the
    // point in "1.5", so the reader must not parse numbers by the stream's locale.
    in.imbue(scaling_test::commaLocale());
    KaScaling set;
    // Calls read on the stream itself because the test needs to set that stream's locale and look
    // at it afterwards.
    ASSERT_TRUE(set.read(in, false));
    EXPECT_EQ(set.bodyScaling(1)->scalingVector.x, 1.5f);
    EXPECT_EQ(set.bodyScaling(1)->scalingVector.y, 2.25f);
    EXPECT_EQ(set.bodyScaling(1)->scalingVector.z, 1000);
    EXPECT_EQ(set.bodyScaling(1)->otoCorrection.x, 0.5f);
    // The stream keeps its own locale.
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(in.getloc()).decimal_point(), ',');
}

// --- Writing -----------------------------------------------------------------------

TEST_F(KaScalingFileTest, WritesTheFileLayout) {
    KaScaling set;
    buildTwoBodies(set);
    // Compares bytes with the file that ReadsWhatTheWriterWrites reads, so a change of the layout
    // shows in both directions.
    EXPECT_EQ(writtenText(set), figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.scl")));
}

TEST_F(KaScalingFileTest, WritesTheSameWhateverTheStreamFormatAndKeepsIt) {
    KaScaling set;
    buildTwoBodies(set);
    std::ostringstream out;
    out.imbue(scaling_test::commaLocale());
    // Each setting would change the output if the writer let it through: signs, exponents, two
    // digits, asterisks as padding. The width comes last because it stays pending until the next
    // formatted output, which would be the writer's first.
    out << std::hex << std::showpos << std::scientific << std::setprecision(2) << std::setfill('*') << std::setw(40);
    // Taken after the settings above, so the later comparison proves that the writer puts the
    // caller's flags back.
    const std::ios_base::fmtflags flags = out.flags();
    set.write(out);
    EXPECT_EQ(out.str(), figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.scl")));
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 2);
    EXPECT_EQ(out.fill(), '*');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(out.getloc()).decimal_point(), ',');
}

TEST_F(KaScalingFileTest, WritesNoChildIds) {
    KaScaling set;
    set.add(bodyScaling(1, 0));
    // The table is indexed by body id, so data[1] is body 1. It gets two child ids, which must not
    // reach the file.
    set.scalings.data[1]->childBodyIds.resizeFill(2, 8);
    const std::string text = writtenText(set);
    // Ids and numbers are right-aligned in fields of 15, numbers with six decimals. The child
    // count is written as 0, so the text agrees with itself and can be read again.
    EXPECT_EQ(text, kHeader +
                        "              0              0              1\n"
                        "              0\n"
                        "       1.000000       0.000000       0.000000\n"
                        "       0.000000       1.000000       0.000000\n"
                        "       0.000000       0.000000       1.000000\n"
                        "       1.000000       1.000000       1.000000\n"
                        "              0\n"
                        "              0              1\n"
                        "       0.000000       0.000000       0.000000\n");
    KaScaling back;
    ASSERT_TRUE(readText(back, text));
    // The child list does not survive a round trip through the writer.
    EXPECT_EQ(back.bodyScaling(1)->childBodyIds.count, 0);
}

TEST_F(KaScalingFileTest, WritesIncludesUnderTheDataDirectoryThroughItsVariable) {
    // Both the write and the read back happen while the variable is set, since the writer puts its
    // name in place of the directory and the reader expands it again.
    platform_test::ScopedEnv dataDir("VARDO_DATA_DIR", "/work/data/");
    const std::string inData = "/work/data/scaling/arm.scl";
    KaScaling set;
    set.addInclude(inData.c_str(), 3);
    set.addInclude("/elsewhere/leg.scl", 0);
    const std::string text = writtenText(set);
    // Just the path under the data directory is shortened; the other one is written in full. An
    // offset of 0 is written out although the reader would assume it.
    EXPECT_EQ(text, kHeader +
                        "INCLUDE {\n  FILE_NAME: $VARDO_DATA_DIR/scaling/arm.scl\n  BODY_ID_OFFSET: 3\n}\n"
                        "INCLUDE {\n  FILE_NAME: /elsewhere/leg.scl\n  BODY_ID_OFFSET: 0\n}\n");
    KaScaling back;
    ASSERT_TRUE(readText(back, text));
    ASSERT_EQ(back.includes.count, 2);
    // The full path comes back, so the variable is a matter of the file and not of the set in
    // memory.
    EXPECT_EQ(std::string(back.includes.cellOf(back.includes.head)->fileName.c_str()), inData);
}

TEST_F(KaScalingFileTest, AnIncludeNameThatWouldNotReadBackWritesNothing) {
    // A name read from "FILE_NAME: arm\" keeps the joined line break; the
    // fixture is the file a fuzzer found.
    KaScaling read;
    ASSERT_TRUE(readText(read, figmerge_test::readFile(figmerge_test::dataPath("animation/fuzz-include-backslash.scl"))));
    ASSERT_EQ(read.includes.count, 1);
    // A copy, since the name is needed both for the expected message and for the failure text.
    const std::string readName = read.includes.cellOf(read.includes.head)->fileName.c_str();
    KaScaling sets[3];
    // Each name would change the meaning of the file: a line break turns the rest into an offset
    // line of its own, a backslash at the end joins the next line to the name, and a brace is part
    // of the block syntax.
    const std::string names[3] = {"arm.scl\nBODY_ID_OFFSET: 5", "arm\\", "arm {"};
    for (int i = 0; i < 3; ++i) {
        buildTwoBodies(sets[i]);
        sets[i].addInclude(names[i].c_str(), 0);
    }
    // Holds pointers to the sets above, so the one that was read and the three that were built go
    // through the same check.
    const std::pair<KaScaling*, std::string> cases[] = {
        {&read, readName}, {&sets[0], names[0]}, {&sets[1], names[1]}, {&sets[2], names[2]}};
    for (const auto& [set, name] : cases) {
        ktGlobalMessages.clear();
        std::ostringstream out;
        set->write(out);
        // The writer has to check before its first output: a failed stream with some text in it
        // would leave half a file.
        EXPECT_TRUE(out.fail()) << name;
        EXPECT_EQ(out.str(), "") << name;
        EXPECT_EQ(globalMessages(), Messages{"The INCLUDE FILE_NAME \"" + name + "\" would not read back as it is."});
    }
}

TEST_F(KaScalingFileTest, AValueTheReaderWouldRefuseWritesNothingAndGivesTheReadersText) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string identity = "1 0 0\n0 1 0\n0 0 1\n";
    // One bad value in two forms, once set in memory and once as text. A single message serves
    // both, so the texts of reader and writer cannot drift apart unnoticed.
    struct Case {
        const char* name;
        // Most changes go straight to the fields, so the value is in the set without having passed
        // through the reader.
        std::function<void(KaScaling&)> change;  // of the set of two-bodies.scl (bodies 1 and 3)
        std::string readerInput;                  // a file body holding the same value
        std::string message;                      // the reader's, and so the writer's
    };
    // The negative id is stored in the record in slot 3, so the writer must check the record's own
    // id and not its place in the table. The value 4e-7 is not zero in memory but prints as
    // 0.000000, so the check must use the number as written. In the overflow case 1e20 fits a
    // float, but its square does not.
    const Case cases[] = {
        {"body id 0, which add takes", [](KaScaling& s) { ASSERT_TRUE(s.add(bodyScaling(0, 0))); },
         scalingLines(0), "Invalid body id 0 or number of bodies does not match number in mapping."},
        {"negative body id", [](KaScaling& s) { s.bodyScaling(3)->bodyId = -4; },
         scalingLines(-4), "Invalid body id -4 or number of bodies does not match number in mapping."},
        {"body id above the limit", [](KaScaling& s) { s.bodyScaling(3)->bodyId = kaMaxBodyId + 1; },
         scalingLines(kaMaxBodyId + 1),
         "Invalid body id 16777216 or number of bodies does not match number in mapping."},
        {"scaling factor not a number",
         [nan](KaScaling& s) { ASSERT_TRUE(s.add(bodyScaling(2, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, nan, 1}))); },
         scalingLines(2, identity, "1 nan 1\n"), "Unable to read scaling vector for body 2."},
        {"infinite scaling factor", [inf](KaScaling& s) { s.bodyScaling(1)->scalingVector.z = -inf; },
         scalingLines(1, identity, "1 1 -inf\n"), "Unable to read scaling vector for body 1."},
        {"infinite origin-to-origin correction", [inf](KaScaling& s) { s.bodyScaling(3)->otoCorrection.y = inf; },
         scalingLines(3) + "0 3\n0 inf 0\n", "Unable to read origin to origin correction vector."},
        {"origin-to-origin correction not a number", [nan](KaScaling& s) { s.bodyScaling(1)->otoCorrection.x = nan; },
         scalingLines(1) + "0 1\nnan 0 0\n", "Unable to read origin to origin correction vector."},
        {"rotation with a zero row", [](KaScaling& s) { std::fill_n(s.bodyScaling(3)->rotation + 3, 3, 0.0f); },
         scalingLines(3, "1 0 0\n0 0 0\n0 0 1\n"),
         "The scaling rotation matrix for body 3 has a row that cannot be normalized."},
        {"rotation row that six decimals make zero",
         [](KaScaling& s) { s.bodyScaling(1)->setRotation(std::vector<float>{4e-7f, 0, 0, 0, 1, 0, 0, 0, 1}.data()); },
         scalingLines(1, "0.000000 0.000000 0.000000\n0 1 0\n0 0 1\n"),
         "The scaling rotation matrix for body 1 has a row that cannot be normalized."},
        {"rotation row whose length overflows", [](KaScaling& s) { s.bodyScaling(3)->rotation[7] = 1e20f; },
         scalingLines(3, "0 1 0\n-1 0 0\n0 100000000000000000000 1\n"),
         "The scaling rotation matrix for body 3 has a row that cannot be normalized."},
        {"rotation not a number", [nan](KaScaling& s) { s.bodyScaling(3)->rotation[8] = nan; },
         scalingLines(3, "0 1 0\n-1 0 0\n0 0 nan\n"), "Unable to read the third row of the rotation matrix for body 3"},
        {"infinite rotation", [inf](KaScaling& s) { s.bodyScaling(1)->rotation[0] = inf; },
         scalingLines(1, "inf 0 0\n0 1 0\n0 0 1\n"), "Unable to read the first row of the rotation matrix for body 1"},
        // The reader meets every scaling before the first correction.
        {"a scaling before a correction, as read",
         [nan](KaScaling& s) {
             // Body 1 has the bad correction and body 3 the bad factor. Going body by body would
             // report body 1 first. The file holds all scalings before the corrections, so the
             // message must name body 3.
             s.bodyScaling(1)->otoCorrection.x = nan;
             s.bodyScaling(3)->scalingVector.x = nan;
         },
         scalingLines(1) + scalingLines(3, identity, "nan 1 1\n") + "0 1\nnan 0 0\n",
         "Unable to read scaling vector for body 3."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        // First the reader alone, to prove that the expected message really is the one it gives.
        KaScaling read;
        EXPECT_FALSE(readText(read, kHeader + c.readerInput)) << c.name;
        EXPECT_EQ(globalMessages(), Messages{c.message}) << c.name;

        // The reader's message would otherwise stand in the list and hide a writer that says
        // nothing.
        ktGlobalMessages.clear();
        KaScaling set;
        buildTwoBodies(set);
        c.change(set);
        std::ostringstream out;
        set.write(out);
        EXPECT_TRUE(out.fail()) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_EQ(globalMessages(), Messages{c.message}) << c.name;
    }
}

TEST_F(KaScalingFileTest, WritesAPointInFieldsOfFifteen) {
    std::ostringstream out;
    // The function takes precision and notation from the stream, unlike the set's write, which
    // ignores the caller's format.
    out << std::fixed << std::setprecision(3);
    kaWriteScalingPoint(out, KtPoint{1.5f, -2, 100});
    EXPECT_EQ(out.str(), "          1.500         -2.000        100.000");

    // A value that fills its field goes out after a blank.
    std::ostringstream wide;
    wide << std::fixed << std::setprecision(6);
    // With six decimals, 10000000 takes 8 + 1 + 6 = 15 characters and so does -1000000 with its
    // sign. Without the added blank the two would run together into one unreadable number. The 0.5
    // leaves room in its field and gets no extra blank.
    kaWriteScalingPoint(wide, KtPoint{10000000, -1000000, 0.5f});
    EXPECT_EQ(wide.str(), " 10000000.000000 -1000000.000000       0.500000");
}

TEST_F(KaScalingFileTest, AValueThatFillsItsFieldReadsBackAsItWas) {
    // The file a fuzzer found: a factor of 10000000.
    KaScaling set;
    ASSERT_TRUE(readText(set, figmerge_test::readFile(figmerge_test::dataPath("animation/fuzz-wide-value.scl"))));
    ASSERT_TRUE(set.hasBodyScaling(3));
    EXPECT_EQ(set.bodyScaling(3)->scalingVector.z, 10000000.0f);
    // Writes the value just read, so the same wide field has to pass through the writer and the
    // reader once more.
    const std::string text = writtenText(set);
    KaScaling back;
    ASSERT_TRUE(readText(back, text));
    EXPECT_EQ(globalMessages(), Messages{});
    ASSERT_TRUE(back.hasBodyScaling(3));
    EXPECT_EQ(back.bodyScaling(3)->scalingVector.z, 10000000.0f);
    // The neighbour of the wide value is checked too, since two fields that ran together would
    // spoil both.
    EXPECT_EQ(back.bodyScaling(3)->scalingVector.y, 0.5f);
    // A second write must give the same bytes, so repeated load and save does not change the file.
    EXPECT_EQ(writtenText(back), text);
}

// --- Files -------------------------------------------------------------------------

TEST_F(KaScalingFileTest, SavesAndLoadsPlainAndCompressedFiles) {
    figmerge_test::TempDir dir;
    KaScaling set;
    buildTwoBodies(set);
    // The suffix of the name decides whether the file is compressed; the rest of the test is the
    // same for both.
    for (const std::string name : {"body.scl", "body.scl.gz"}) {
        ktGlobalMessages.clear();
        const std::string path = dir.file(name);
        ASSERT_TRUE(set.save(path.c_str())) << name;
        KaScaling back;
        ASSERT_TRUE(back.load(path.c_str(), false)) << name;
        EXPECT_EQ(globalMessages(), Messages{}) << name;
        EXPECT_TRUE(back.equals(set)) << name;
        float version = 0;
        EXPECT_TRUE(kaValidateScalingFile(path.c_str(), &version)) << name;
        EXPECT_EQ(version, 1.0f);
    }
    // The compressed file is a gzip file.
    EXPECT_EQ(figmerge_test::readFile(dir.file("body.scl.gz")).substr(0, 2), "\x1f\x8b");
}

// A scaling file that is no regular file (a named pipe, a descriptor's
// name) is opened once, by the readability test, and read through that
// open: the load reads what the writer at the other end wrote, whole, plain
// or through the decompressor, and the writer keeps its reader to the end.
// Only a look at its header refuses it, since the look would take the data.
TEST_F(KaScalingFileTest, LoadReadsANamedPipeOrADescriptorsNameThroughOneOpen) {
    // The suffix decides two things at once: whether the data is compressed and what name the load
    // sees.
    struct Case {
        const char* what;
        const char* suffix;
        bool namedPipe;  // else a pipe, read through /dev/fd/N
    };
    const Case cases[] = {
        {"plain named pipe", "", true},
        {"compressed named pipe", ".gz", true},
        {"plain pipe by its descriptor's name", "", false},
        {"compressed pipe by its descriptor's name", ".gz", false},
    };
    // Compressed data goes through the gzip program found on PATH, so without it half of the cases
    // could not run.
    if (!ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
    figmerge_test::TempDir dir;
    KaScaling set;
    buildTwoBodies(set);
    const std::string text = figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.scl"));
    // The compressed bytes come from a real save of the same set, so the four cases must all load
    // to an equal set.
    ASSERT_TRUE(set.save(dir.file("saved.scl.gz").c_str()));
    const std::string compressed = figmerge_test::readFile(dir.file("saved.scl.gz"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ktGlobalMessages.clear();
        // An empty suffix starts with the terminating zero, which selects the plain text.
        const std::string bytes = *c.suffix ? compressed : text;
        // A descriptor's name with a compression suffix: a link to it.
        stream_test::PipeSource source(
            c.namedPipe ? stream_test::PipeSource::Kind::namedPipe : stream_test::PipeSource::Kind::descriptorsName,
            dir.file(std::string("pipe.scl") + c.suffix), bytes,
            *c.suffix ? dir.file(std::string("link.scl") + c.suffix) : "");
        ASSERT_TRUE(source.ready());
        const std::string& path = source.path();
        KaScaling back;
        EXPECT_TRUE(back.load(path.c_str(), false));
        EXPECT_EQ(globalMessages(), Messages{});
        EXPECT_TRUE(back.equals(set));
        // Closing the pipe after a first look and opening it again would take the reader away from
        // the writer, even if the set happened to come out right.
        EXPECT_TRUE(source.wroteAll()) << "the writer lost its reader";
    }

    ktGlobalMessages.clear();
    const std::string pipe = dir.file("look.scl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The writer stays at the other end over both calls below: the header check that must refuse,
    // and the load that must get the whole text.
    stream_test::PipeWriter waiting(pipe, text);
    // Bytes read from a pipe are gone for the next reader, so the header check must refuse the
    // pipe and not look inside.
    EXPECT_FALSE(kaValidateScalingFile(pipe.c_str(), nullptr));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to open file \"" + pipe + "\".",
                                          "File is not a regular file: a look at its start would take its data away."}));
    ktGlobalMessages.clear();
    KaScaling back;
    // The same pipe and the same writer: a whole set here proves that the refused check took
    // nothing from it.
    EXPECT_TRUE(back.load(pipe.c_str(), false));
    EXPECT_TRUE(back.equals(set));
    EXPECT_TRUE(waiting.wroteAll()) << "the look took the writer's reader";
}

TEST_F(KaScalingFileTest, LoadReportsTheFileItCouldNotRead) {
    figmerge_test::TempDir dir;
    const std::string missing = dir.file("missing.scl");
    KaScaling set;
    // Load adds the name of the file on top of the cause, so a caller learns which file failed.
    EXPECT_FALSE(set.load(missing.c_str(), true));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to open \"" + missing + "\".", "File does not exist."}));

    ktGlobalMessages.clear();
    const std::string broken = dir.file("broken.scl");
    // A scaling without its correction, which ends the file too early. The file opens well, so the
    // message now says "read" and not "open".
    ASSERT_TRUE(figmerge_test::writeFile(broken, kHeader + scalingLines(1)));
    EXPECT_FALSE(set.load(broken.c_str(), true));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read \"" + broken + "\".", "Unexpected end of file."}));

    ktGlobalMessages.clear();
    EXPECT_FALSE(kaValidateScalingFile(missing.c_str(), nullptr));
    // The header check gives a single message here, without the separate cause that load reports.
    EXPECT_EQ(globalMessages(), Messages{"Unable to open file \"" + missing + "\"."});
    ktGlobalMessages.clear();
    const std::string other = dir.file("other.scl");
    ASSERT_TRUE(figmerge_test::writeFile(other, "Kel Graphic Mapping File\nv1.0\n"));
    EXPECT_FALSE(kaValidateScalingFile(other.c_str(), nullptr));
    EXPECT_EQ(globalMessages(), Messages{"Invalid datafile header id."});
}

TEST_F(KaScalingFileTest, FailedSaveLeavesTheOldFileAsItWas) {
    figmerge_test::TempDir dir;
    KaScaling set;
    buildTwoBodies(set);
    const std::string target = dir.file("body.scl.gz");
    ASSERT_TRUE(figmerge_test::writeFile(target, "old contents"));
    {
        figmerge_test::TempDir bin;
        figmerge_test::writeFile(bin.file("gzip"), "#!/bin/sh\n/bin/cat >/dev/null\nexit 1\n");
        chmod(bin.file("gzip").c_str(), 0755);
        // Limited to the inner block, so the changed PATH does not reach the checks below.
        platform_test::ScopedEnv path("PATH", bin.path().c_str());
        EXPECT_FALSE(set.save(target.c_str()));
    }
    const Messages messages = globalMessages();
    ASSERT_FALSE(messages.empty());
    // Just the newest message is compared; the ones beneath it are left open.
    EXPECT_EQ(messages.front(), "Unable to save \"" + target + "\".");
    // The failed output must not have gone into the target itself, or the old contents would be
    // lost.
    EXPECT_EQ(figmerge_test::readFile(target), "old contents");

    ktGlobalMessages.clear();
    // The directories do not exist, which gives a message of its own, different from that of a
    // compressor that fails.
    const std::string nowhere = dir.file("no/such/dir/body.scl");
    EXPECT_FALSE(set.save(nowhere.c_str()));
    const Messages unwritable = globalMessages();
    ASSERT_FALSE(unwritable.empty());
    EXPECT_EQ(unwritable.front(), "File \"" + nowhere + "\" is unwritable.");
}

// --- Includes ----------------------------------------------------------------------

// A scaling file of one identity scaling per id, and the given includes.
std::string scalingFile(const std::vector<int>& ids, const std::string& includes = "") {
    std::string text = kHeader;
    // Two loops and not one, because the file must hold every scaling before the first correction.
    for (int id : ids) text += scalingLines(id);
    // The z component repeats the id that the body has in its own file. After includes have
    // shifted the ids, it still tells which record a body came from.
    for (int id : ids) text += "0 " + std::to_string(id) + "\n0 0 " + std::to_string(id) + "\n";
    return text + includes;
}

std::string includeBlock(const std::string& file, int offset) {
    // The name goes through the variable, so the blocks find the files in the fixture's temporary
    // directory and the expansion is tested along the way.
    return "INCLUDE {\n  FILE_NAME: $SCALING_TEST_DIR/" + file + "\n  BODY_ID_OFFSET: " + std::to_string(offset) +
           "\n}\n";
}

// Gives each test its own directory and points the variable used by includeBlock at it, so a test
// can write several files that include one another.
class KaScalingIncludeTest : public KaScalingFileTest {
protected:
    figmerge_test::TempDir dir;
    // Must stay below dir: members are initialised in the order of declaration, and this one takes
    // its value from dir.path().
    platform_test::ScopedEnv dirVariable{"SCALING_TEST_DIR", dir.path().c_str()};

    // Returns nothing because ASSERT_TRUE can be used just in functions that return void.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(figmerge_test::writeFile(dir.file(name), text));
    }
};

TEST_F(KaScalingIncludeTest, LoadCombinesIncludesOfIncludesWithTheirOffsets) {
    // Inner includes are resolved first. Hand's 1 and 2 become 101 and 102 in arm, and with arm's
    // offset of 10 the three are 11, 111 and 112. Leg's offset is negative, so it goes after the
    // highest id so far: 1 + 112 = 113 and 3 + 112 = 115.
    write("main.scl", scalingFile({1, 2}, includeBlock("arm.scl", 10) + includeBlock("leg.scl", -1)));
    write("arm.scl", scalingFile({1}, includeBlock("hand.scl", 100)));
    write("hand.scl", scalingFile({1, 2}));
    write("leg.scl", scalingFile({1, 3}));

    KaScaling set;
    ASSERT_TRUE(set.load(dir.file("main.scl").c_str(), true));
    EXPECT_EQ(globalMessages(), Messages{});
    // arm: 1 and hand's 101, 102, all raised by 10; leg after the highest id.
    EXPECT_EQ(bodyIds(set), (std::vector<int>{1, 2, 11, 111, 112, 113, 115}));
    EXPECT_EQ(set.scalingCount, 7);
    // Resolved includes leave the list, so resolving again would not add the same bodies twice.
    EXPECT_EQ(set.includes.count, 0);
    // The record's own id has to move along with its slot, since the writer goes by the record.
    EXPECT_EQ(set.bodyScaling(111)->bodyId, 111);
    // Body 115 was body 3 in leg.scl, and its correction still says so.
    EXPECT_EQ(set.bodyScaling(115)->otoCorrection.z, 3);

    // Without resolving, the same file gives its own two bodies and keeps both blocks for a later
    // call.
    KaScaling unresolved;
    ASSERT_TRUE(unresolved.load(dir.file("main.scl").c_str(), false));
    EXPECT_EQ(bodyIds(unresolved), (std::vector<int>{1, 2}));
    EXPECT_EQ(unresolved.includes.count, 2);
}

TEST_F(KaScalingIncludeTest, ReadingFromAStreamResolvesIncludesWhenAsked) {
    write("arm.scl", scalingFile({1}));
    KaScaling set;
    // The last argument asks for resolving. A stream has no file name of its own; the block's path
    // is found through the variable, and 1 + 4 gives body 5.
    ASSERT_TRUE(readText(set, scalingFile({1}, includeBlock("arm.scl", 4)), true));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{1, 5}));
}

TEST_F(KaScalingIncludeTest, AnIncludeThatCannotBeLoadedLeavesTheSetAsItWas) {
    // The first include could be loaded and would add body 11. It must not appear, because the
    // second one fails: resolving takes effect as a whole or not at all.
    write("main.scl", scalingFile({1}, includeBlock("arm.scl", 10) + includeBlock("missing.scl", 20)));
    write("arm.scl", scalingFile({1}));
    KaScaling set;
    // Loaded without resolving, so that the failure happens in the separate call and the set
    // before it is known.
    ASSERT_TRUE(set.load(dir.file("main.scl").c_str(), false));
    EXPECT_FALSE(set.resolveIncludes());
    const std::string missing = dir.file("missing.scl");
    EXPECT_EQ(globalMessages(), (Messages{"Unable to include sub-scaling.", "Unable to open \"" + missing + "\".",
                                          "File does not exist."}));
    EXPECT_EQ(bodyIds(set), std::vector<int>{1});
    // Both blocks stay, including the one that could be loaded, so the call can be repeated once
    // the missing file is there.
    EXPECT_EQ(set.includes.count, 2);
}

TEST_F(KaScalingIncludeTest, AClashWhileCombiningLeavesTheSetAsItWas) {
    write("arm.scl", scalingFile({1}));
    KaScaling set;
    // Arm's body 1 with offset 1 becomes 2, which the set already has. The file loads well, so
    // this fails while combining and not while loading.
    ASSERT_TRUE(readText(set, scalingFile({1, 2}, includeBlock("arm.scl", 1))));
    EXPECT_FALSE(set.resolveIncludes());
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to include sub-limits.", "Combining would result in two scalings for body 2"}));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{1, 2}));
    EXPECT_EQ(set.includes.count, 1);
}

// An include with a negative offset goes after the highest body id that the
// set holds when it comes, as combining the includes one by one does.
TEST_F(KaScalingIncludeTest, IncludesGoWhereCombiningThemOneByOneSendsThem) {
    write("arm.scl", scalingFile({1, 4}));
    write("leg.scl", scalingFile({2}));
    // The set starts with 3 and 7. Arm goes after 7 as 8 and 11, leg becomes 102, arm goes after
    // 102 as 103 and 106, leg after 106 as 108, and arm at 200 gives 201 and 204. The offset -5
    // acts like -1: the sign counts, not the size.
    const std::string includes = includeBlock("arm.scl", -1) + includeBlock("leg.scl", 100) +
                                 includeBlock("arm.scl", -1) + includeBlock("leg.scl", -5) +
                                 includeBlock("arm.scl", 200);
    KaScaling set;
    ASSERT_TRUE(readText(set, scalingFile({3, 7}, includes)));
    KaScaling expected;
    // The expected set is built step by step from a copy. Its include list is emptied because the
    // loop below does the resolving, while set itself stays unchanged until the loop is over.
    expected.assign(set);
    expected.clearIncludes();
    for (const KaScalingInclude* include : KtListRange(set.includes)) {
        KaScaling included;
        ASSERT_TRUE(included.load(include->fileName.c_str(), true));
        // The set is both an operand and the target, so each round sees the highest id left by the
        // round before.
        ASSERT_TRUE(expected.combine(expected, included, include->bodyIdOffset));
    }

    ASSERT_TRUE(set.resolveIncludes());
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(bodyIds(set), bodyIds(expected));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{3, 7, 8, 11, 102, 103, 106, 108, 201, 204}));
    EXPECT_EQ(set.scalingCount, expected.scalingCount);
    // Comparing whole sets also covers rotations, factors and corrections, which the id lists
    // above do not show.
    EXPECT_TRUE(set.equals(expected));
}

TEST_F(KaScalingIncludeTest, IncludeLoopsFailInsteadOfRecursing) {
    // The shortest loop is one file that names itself; a.scl and b.scl below form a loop over two
    // files.
    write("self.scl", scalingFile({1}, includeBlock("self.scl", 1)));
    write("a.scl", scalingFile({1}, includeBlock("b.scl", 10)));
    write("b.scl", scalingFile({1}, includeBlock("a.scl", 10)));

    KaScaling set;
    const std::string self = dir.file("self.scl");
    EXPECT_FALSE(set.load(self.c_str(), true));
    // Newest first, the messages lead from the outer file to the place where the loop closes.
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to read \"" + self + "\".", "Unable to include sub-scaling.",
                        "INCLUDE loop: '" + self + "' includes itself."}));

    ktGlobalMessages.clear();
    const std::string a = dir.file("a.scl");
    const std::string b = dir.file("b.scl");
    EXPECT_FALSE(set.load(a.c_str(), true));
    // One pair of messages for each file on the way, a.scl then b.scl, and last the name that came
    // up a second time.
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to read \"" + a + "\".", "Unable to include sub-scaling.",
                        "Unable to read \"" + b + "\".", "Unable to include sub-scaling.",
                        "INCLUDE loop: '" + a + "' includes itself."}));

    // The same file twice side by side is no loop.
    ktGlobalMessages.clear();
    // Just a file that is still being loaded further up counts as a loop. A finished one may be
    // used again, here with offsets that keep its body apart: 11 and 21.
    write("twice.scl", scalingFile({1}, includeBlock("leaf.scl", 10) + includeBlock("leaf.scl", 20)));
    write("leaf.scl", scalingFile({1}));
    // Reuses the set after two failed loads, so those must not get in the way of a good one.
    ASSERT_TRUE(set.load(dir.file("twice.scl").c_str(), true));
    EXPECT_EQ(bodyIds(set), (std::vector<int>{1, 11, 21}));
}


// Every set that the writer writes reads back as the same records and writes
// the same bytes again; one that it refuses leaves nothing written and the
// message that says why.
TEST_F(KaScalingFileTest, EverySetBuiltThroughTheLibraryReadsBackAsWrittenOrIsRefused) {
    // The seed picks the set and stands in the trace, so a failing case can be found again by its
    // number.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ktGlobalMessages.clear();
        Messages expected;
        KaScaling set;
        // Fills the set and also the messages that the writer should give; an empty list means
        // that the set must be written.
        built_test::ScalingGenerator(seed).build(set, expected);
        std::ostringstream out;
        set.write(out);
        // A refused set has to leave the stream failed and empty, and there is nothing to read
        // back, so the round ends here.
        if (!expected.empty()) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(globalMessages(), expected);
            continue;
        }
        // Stops at the first failure and prints the messages and the set, since a generated set
        // cannot be looked up in a file.
        ASSERT_FALSE(out.fail()) << testing::PrintToString(globalMessages()) << built_test::describeScaling(set);
        ASSERT_EQ(globalMessages(), Messages{});
        KaScaling back;
        ASSERT_TRUE(readText(back, out.str())) << testing::PrintToString(globalMessages()) << out.str();
        ASSERT_EQ(globalMessages(), Messages{}) << out.str();
        // Compares descriptions as text, so a difference shows in the failure output.
        EXPECT_EQ(built_test::describeScaling(back), built_test::describeScaling(set)) << out.str();
        // The records may match while the layout differs, so the bytes of a second write are
        // compared as well.
        EXPECT_EQ(writtenText(back), out.str());
    }
}

}  // namespace
