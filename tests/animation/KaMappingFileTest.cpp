/*
 * Tests the text form of KaMapping in both directions, from single sections up to files,
 * compressed files and includes. The usual path is to build a mapping with buildTwoBodies, or
 * compose its text with record and mappingFile, pass it through writtenText and readText, and
 * compare mappings, text and messages. Two rules run through the tests: what the writer accepts
 * reads back equal, and what it refuses leaves the output empty. Messages pile up in one global
 * store, newest first, so the tables clear it with ktGlobalMessages.clear() between cases.
 */
#include "animation/KaMapping.h"

#include "AnimationTestSupport.h"
#include "BuiltObjectsTestSupport.h"
#include "TransformTestSupport.h"
#include "animation/KaVar.h"
#include "model/KaBody.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using animation_test::globalMessages;
using animation_test::Messages;
using transform_test::floats;
using transform_test::intList;
using transform_test::ints;
using transform_test::readBodyMap;
using transform_test::shapeOf;
using transform_test::valuesOf;

class KaMappingFileTest : public animation_test::AnimationTest {};

const std::string kHeader = "Kel Graphic Mapping File\nv1.0\n";

// The mapping that tests/data/animation/two-bodies.map holds.
void buildTwoBodies(KaMapping& mapping) {
    // The first list names the channels in the order of the record, the second the variable that
    // drives each, with 0 for none. Channels 1, 2, 3 are tx, ty, tz and 4, 5, 6 are rx, ry, rz, so
    // here tx follows variable 1, rz variable 5 and rx variable 3.
    mapping.addBodyMap(new KaUnlockedBodyMap(3, intList({1, 2, 3, 6, 5, 4}), intList({1, 2, 0, 5, 4, 3})));
    auto* second = new KaUnlockedBodyMap;
    second->bodyId = 12;
    second->appendTransform(6, 9);
    second->appendTransform(5, 0);
    second->appendTransform(4, 0);
    // Channel tx becomes 0.5 + 1 * variable 6 - 1 * variable 7. In a record such a sum starts with
    // a negative number, minus one more than its count of terms, so these two terms give -3,
    // followed by the constant and the pairs of variable and coefficient.
    second->appendCombTransform(1, ints({6, 7}), floats({1, -1}), 0.5f);
    second->appendTransform(2, 0);
    second->appendTransform(3, 0);
    mapping.addBodyMap(second);
    // Set by hand to the highest variable in use, 9, which both rz of body 12 and the slider blink
    // have. A count that differs from that would make the reader warn.
    mapping.variableCount = 9;
    mapping.blendEffectMaps.push_back(KaBlendEffectMap{"face", {{"smile", 8}, {"blink", 9}}});
    // A variable offset of -1 means that none is given: the line is left out of the file, and on
    // loading the included variables are placed after those already present.
    mapping.addInclude("arm.map", 100, -1);
}

std::string writtenText(const KaMapping& mapping) {
    std::ostringstream out;
    out << mapping;
    return out.str();
}

std::string writtenRecord(const KaUnlockedBodyMap& map) {
    std::ostringstream out;
    KaMapping::writeBodyMap(out, map);
    return out.str();
}

void readText(KaMapping& mapping, const std::string& text, bool withIncludes = false) {
    std::istringstream in(text);
    mapping.read(in, withIncludes);
}

// A record of a body whose six channels are undriven, or whose tx has id.
std::string record(int bodyId, int txId = 0) {
    // The second line is the order of the channels and the six lines after it are their drivers in
    // that order, so the first driver belongs to channel 1, tx.
    return std::to_string(bodyId) + "\n1 2 3 6 5 4\n" + std::to_string(txId) + "\n0\n0\n0\n0\n0\n";
}

// A number format that clashes with the file's own: 0.5 would be written as 0,5, and the point
// becomes the separator between digit groups. A reader or writer that used the stream's locale
// would change or misread the numbers.
class CommaNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character with the value 1 asks for groups of a single digit, so even 12 would come out
    // as 1.2 and the short numbers of the fixture show the effect.
    std::string do_grouping() const override { return "\1"; }
};

// --- Writing -----------------------------------------------------------------------

TEST_F(KaMappingFileTest, WritesTheHeaderCountsRecordsAndSections) {
    KaMapping mapping;
    buildTwoBodies(mapping);
    EXPECT_EQ(writtenText(mapping), figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.map")));
}

TEST_F(KaMappingFileTest, WritesNumbersInTheClassicFormAndIntegersInDecimal) {
    KaMapping mapping;
    buildTwoBodies(mapping);
    std::ostringstream out;
    // Each setting would leave its own trace if the writer let it through: the locale in 0.5,
    // hexadecimal in body 12 as c, and the width as padding after the first item. The output still
    // has to match the fixture byte for byte.
    out.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    out.setf(std::ios::hex, std::ios::basefield);
    out.setf(std::ios::left, std::ios::adjustfield);
    out.width(20);
    mapping.write(out);
    EXPECT_EQ(out.str(), figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.map")));
}

TEST_F(KaMappingFileTest, RecordsAreWrittenInTheFormTheyAreRead) {
    // The channels come in another order than usual here, and the record has to keep it, since the
    // drivers below are matched to the channels by position.
    const std::string driven = "7\n6 5 4 1 2 3\n1\n2\n3\n4\n5\n6\n";
    EXPECT_EQ(writtenRecord(readBodyMap(driven)), driven);

    // Reading takes the numbers wherever the blanks and line ends fall, while writing has one
    // fixed layout. The driver -1 2.5 is a constant without terms, and -3 0.5 4 1 7 -1 is 0.5 +
    // variable 4 - variable 7. Each sum is written with a blank after its last number.
    const KaUnlockedBodyMap combinations = readBodyMap("4 1 2 3 6 5 4\n-1 2.5\n0\n0\n-3 0.5 4 1 7 -1\n0 0\n");
    EXPECT_EQ(writtenRecord(combinations),
              "4\n"
              "1 2 3 6 5 4\n"
              "-1 2.5 \n"
              "0\n"
              "0\n"
              "-3 0.5 4 1 7 -1 \n"
              "0\n"
              "0\n");

    // A map that lacks a channel would not read back: nothing is written.
    KaUnlockedBodyMap partial;
    partial.bodyId = 2;
    partial.appendTransform(5, 8);
    std::ostringstream out;
    KaMapping::writeBodyMap(out, partial);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(globalMessages(), Messages{"The body map for body 2 does not hold each of the six channels once."});

    ktGlobalMessages.clear();
    KaUnlockedBodyMap unread = readBodyMap(driven);
    // The channels are complete, so the id alone is the reason for the refusal.
    unread.bodyId = -1;
    std::ostringstream none;
    KaMapping::writeBodyMap(none, unread);
    EXPECT_EQ(none.str(), "");
    EXPECT_EQ(globalMessages(), Messages{"Invalid body id -1."});
}

TEST_F(KaMappingFileTest, WritesIndexMapsVariableOffsetsAndDataDirectoryIncludes) {
    platform_test::ScopedEnv dataDir("VARDO_DATA_DIR", "/work/data/");
    KaMapping mapping;
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{2, 5});
    mapping.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{3, 1});
    // A file below the data directory is written with the variable in place of the directory, so
    // the mapping can move with its data, while a path elsewhere stays as it is. The offset 7 gets
    // a line of its own, and the -1 of the next include gets none.
    mapping.addInclude("/work/data/mapping/arm.map", -4, 7);
    mapping.addInclude("/elsewhere/leg.map", 0, -1);
    // There are no body maps, so the count comes from the texture index maps, whose highest
    // variable is 5. The text therefore starts with the counts 5 and 0.
    mapping.recountVariables();
    const std::string text = writtenText(mapping);
    EXPECT_EQ(text, kHeader +
                        "5\n0\n"
                        "MATERIAL_TEXTURE_INDEX_MAPS {\n  2 5\n  3 1\n}\n"
                        "INCLUDE {\n  FILE_NAME: $VARDO_DATA_DIR/mapping/arm.map\n  BODY_ID_OFFSET: -4\n"
                        "  SYSTEM_VARIABLE_ID_OFFSET: 7\n}\n"
                        "INCLUDE {\n  FILE_NAME: /elsewhere/leg.map\n  BODY_ID_OFFSET: 0\n}\n");

    KaMapping back;
    readText(back, text);
    EXPECT_EQ(globalMessages(), Messages{});
    // The two mappings are equal only if reading expands the variable in the file name to the full
    // path again.
    EXPECT_TRUE(back.equals(mapping));
}

TEST_F(KaMappingFileTest, WritesNothingThatTheReaderWouldNotGiveBack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        // Breaks one thing in a mapping that is otherwise writable, so the single message expected
        // belongs to that change.
        std::function<void(KaMapping&)> change;
        std::string message;
    };
    // The names refused here would be read as something else: } closes the block, #1 starts a
    // comment, a blank splits a name in two, and a line break in a file name would put a second
    // keyword into the file. The number 1000001 is one above the highest variable id and the
    // highest variable count. Message texts name a channel by its number, so transform #1 is tx
    // even where it is fourth in the list.
    const Case cases[] = {
        {"repeated channel",
         [](KaMapping& m) { m.findBodyMap(3)->appendTransform(1, 0); },
         "The body map for body 3 does not hold each of the six channels once."},
        {"missing channel",
         [](KaMapping& m) {
             // Only rz is given, so the five other channels are missing.
             auto* partial = new KaUnlockedBodyMap;
             partial->bodyId = 4;
             partial->appendTransform(5, 8);
             m.addBodyMap(partial);
         },
         "The body map for body 4 does not hold each of the six channels once."},
        {"simple id above the limit", [](KaMapping& m) { m.findBodyMap(3)->data[0]->setVariableId(1000001); },
         "Invalid system variable id 1000001 for transform #1, body 3."},
        {"combination id above the limit",
         [](KaMapping& m) { m.findBodyMap(12)->data[3]->combination()->variableIds.data[0] = 1000001; },
         "Invalid system variable id 1000001 for transform #1, body 12."},
        {"combination not finite",
         [nan](KaMapping& m) { m.findBodyMap(12)->data[3]->combination()->coefficients.data[1] = nan; },
         "The linear combination for transform #1, body 12, is not finite."},
        {"variable count", [](KaMapping& m) { m.variableCount = 1000001; }, "Invalid number of variables 1000001."},
        {"slider closing the block", [](KaMapping& m) { m.blendEffectMaps[0].sliders[0].name = "}"; },
         "Invalid slider name \"}\" in slider group face."},
        {"slider with a blank", [](KaMapping& m) { m.blendEffectMaps[0].sliders[0].name = "big smile"; },
         "Invalid slider name \"big smile\" in slider group face."},
        {"slider opening a block", [](KaMapping& m) { m.blendEffectMaps[0].sliders[0].name = "x{#b"; },
         "Invalid slider name \"x{#b\" in slider group face."},
        {"slider read as a comment", [](KaMapping& m) { m.blendEffectMaps[0].sliders[0].name = "#1"; },
         "Invalid slider name \"#1\" in slider group face."},
        {"slider given twice", [](KaMapping& m) { m.blendEffectMaps[0].sliders[1].name = "smile"; },
         "Slider smile appears multiple times with different mappings."},
        {"group with a blank", [](KaMapping& m) { m.blendEffectMaps[0].sliderGroup = "my face"; },
         "Slider group names cannot contain spaces."},
        {"texture map id", [](KaMapping& m) { m.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{2, 0}); },
         "Invalid sysvar id '0' specified."},
        {"include with a line break", [](KaMapping& m) { m.addInclude("arm\nBODY_ID_OFFSET: 7", 0, -1); },
         "The INCLUDE FILE_NAME \"arm\nBODY_ID_OFFSET: 7\" would not read back as it is."},
        {"include with a blank at its end", [](KaMapping& m) { m.addInclude("arm.map ", 0, -1); },
         "The INCLUDE FILE_NAME \"arm.map \" would not read back as it is."},
        {"include ending in a backslash", [](KaMapping& m) { m.addInclude("arm\\", 0, -1); },
         "The INCLUDE FILE_NAME \"arm\\\" would not read back as it is."},
        {"include opening a block", [](KaMapping& m) { m.addInclude("arm{ # left", 0, -1); },
         "The INCLUDE FILE_NAME \"arm{ # left\" would not read back as it is."},
        {"group opening a block", [](KaMapping& m) { m.blendEffectMaps[0].sliderGroup = "face{"; },
         "Invalid slider group name \"face{\"."},
        {"group ending in a backslash", [](KaMapping& m) { m.blendEffectMaps[0].sliderGroup = "face\\"; },
         "Invalid slider group name \"face\\\"."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        buildTwoBodies(mapping);
        c.change(mapping);
        // The stream must stay empty and not end in half a mapping: the checks have to be over
        // before the header goes out, even for a fault in the last section.
        std::ostringstream out;
        mapping.write(out);
        EXPECT_TRUE(out.fail()) << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        EXPECT_EQ(globalMessages(), Messages{c.message}) << c.name;
    }

    // Through save, the old file stays.
    ktGlobalMessages.clear();
    figmerge_test::TempDir dir;
    const std::string target = dir.file("body.map");
    ASSERT_TRUE(figmerge_test::writeFile(target, "old contents"));
    KaMapping mapping;
    buildTwoBodies(mapping);
    // An empty slider name would vanish in the text, and its id would be read as the name.
    mapping.blendEffectMaps[0].sliders[1].name = "";
    // The failed write reports its cause first and the file name after it, so the file name heads
    // the list. The target is replaced only by a complete mapping.
    mapping.save(target.c_str());
    EXPECT_EQ(globalMessages(), (Messages{"Unable to write '" + target + "'.",
                                          "Invalid slider name \"\" in slider group face."}));
    EXPECT_EQ(figmerge_test::readFile(target), "old contents");
}

TEST_F(KaMappingFileTest, WhatTheWriterAcceptsReadsBackEqual) {
    struct Case {
        const char* name;
        std::function<void(KaMapping&)> change;
    };
    // These sit just inside the limits that the refusals above probe. Names may hold { or # where
    // they cannot be misread, as in a{b and x#, and file names may hold a blank or a backslash in
    // the middle. Only the change to the highest variable id has to recount, because the other
    // cases stay within the nine variables that the count already covers; without it the reader
    // would warn.
    const Case cases[] = {
        {"as built", [](KaMapping&) {}},
        {"highest ids", [](KaMapping& m) { m.findBodyMap(3)->data[0]->setVariableId(kaMaxVariableId); m.recountVariables(); }},
        {"body id 0 and the highest", [](KaMapping& m) {
             m.addBodyMap(new KaUnlockedBodyMap(0, intList({1, 2, 3, 6, 5, 4}), intList({0, 0, 0, 0, 0, 1})));
             m.addBodyMap(new KaUnlockedBodyMap(kaMaxBodyId, intList({4, 5, 6, 1, 2, 3}), intList({1, 2, 3, 4, 5, 6})));
         }},
        {"sliders", [](KaMapping& m) {
             m.blendEffectMaps.push_back(KaBlendEffectMap{"hands", {{"fist", 1}, {"a{b", 2}, {"x#", 3}}});
         }},
        {"coefficients of every precision", [](KaMapping& m) {
             KaSysVarComb* sum = m.findBodyMap(12)->data[3]->combination();
             // A float can need up to nine significant digits to come back unchanged. These values
             // would differ after reading if the writer rounded to the six digits a stream uses by
             // default, and the last is the lowest finite float.
             sum->constant = 1.2345678e-7f;
             sum->coefficients.data[0] = 0.70710677f;
             sum->coefficients.data[1] = -3.4028235e38f;
         }},
        {"texture maps", [](KaMapping& m) {
             m.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{7, 3});
             m.materialTextureIndexMaps.append(KaMaterialTextureIndexMap{1, 1});
         }},
        {"includes", [](KaMapping& m) {
             m.addInclude("/maps/leg map.map", -3, 12);
             m.addInclude("a\\b.map", 0, 0);
             m.addInclude("{a}.map", 0, 0);
             m.addInclude("", 1, -1);
         }},
        {"groups", [](KaMapping& m) { m.blendEffectMaps.push_back(KaBlendEffectMap{"#{x}", {{"a", 1}}}); }},
        {"null entries among the body maps", [](KaMapping& m) {
             // Null entries are passed over by the writer and do not count in equals(), or the
             // mapping read back, which has none, would differ.
             m.bodyMaps.append(nullptr);
             m.addBodyMap(new KaUnlockedBodyMap(4, intList({1, 2, 3, 6, 5, 4}), intList({0, 0, 0, 0, 0, 1})));
             m.bodyMaps.append(nullptr);
         }},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        buildTwoBodies(mapping);
        c.change(mapping);
        // The text is compared as well as the mapping: a second writing that gave other bytes
        // would make files change each time they are loaded and saved.
        const std::string text = writtenText(mapping);
        EXPECT_EQ(globalMessages(), Messages{}) << c.name;
        KaMapping back;
        readText(back, text);
        EXPECT_EQ(globalMessages(), Messages{}) << c.name;
        EXPECT_TRUE(back.equals(mapping)) << c.name << "\n" << text;
        EXPECT_EQ(writtenText(back), text) << c.name;
    }
}

TEST_F(KaMappingFileTest, ASliderThatCompactionSetsToZeroIsLeftOut) {
    KaMapping mapping;
    buildTwoBodies(mapping);
    // Compaction turns the id 20 into 0. The reader refuses 0 as a slider's variable, so writing
    // frown would make a file that cannot be loaded.
    mapping.blendEffectMaps[0].sliders.push_back(KaSliderEntry{"frown", 20});
    mapping.compactVariableIds();
    ASSERT_EQ(mapping.blendEffectMaps[0].sliders[2].variableId, 0);
    const std::string text = writtenText(mapping);
    EXPECT_EQ(text.find("frown"), std::string::npos);
    KaMapping back;
    readText(back, text);
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(back.sliderVariableId("smile", "face"), mapping.sliderVariableId("smile", "face"));
    // A slider that is absent is looked up as 0, the same answer that the compacted mapping gives
    // for frown, so leaving it out changes nothing for a caller.
    EXPECT_EQ(back.sliderVariableId("frown", "face"), 0);
}

// --- Reading -----------------------------------------------------------------------

TEST_F(KaMappingFileTest, ReadsTheFixtureBackIntoAnEqualMapping) {
    KaMapping expected;
    buildTwoBodies(expected);
    KaMapping mapping;
    readText(mapping, figmerge_test::readFile(figmerge_test::dataPath("animation/two-bodies.map")));
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_TRUE(mapping.equals(expected));
    EXPECT_EQ(mapping.variableCount, 9);
    // The shape lists the channels in stored order, rz first and tx fourth, with c6,7 for the sum
    // of variables 6 and 7. It shows that reading keeps the order and does not sort the channels.
    EXPECT_EQ(shapeOf(*mapping.findBodyMap(12)), "rz:9 ry:0 rx:0 tx:c6,7 ty:0 tz:0");
    EXPECT_EQ(writtenText(mapping), writtenText(expected));
}

TEST_F(KaMappingFileTest, ASliderTokenEndingInABraceEndsTheSlidersBlock) {
    KaMapping mapping;
    readText(mapping, figmerge_test::readFile(figmerge_test::dataPath("animation/slider-brace.map")));
    EXPECT_EQ(globalMessages(), Messages{});
    ASSERT_EQ(mapping.blendEffectMaps.size(), 1u);
    EXPECT_EQ(mapping.sliderVariableId("smile", "face"), 8);
    EXPECT_EQ(mapping.sliderVariableId("blink", "face"), 9);
    // Two sliders and no third: the brace did not become a name of its own.
    EXPECT_EQ(mapping.blendEffectMaps[0].sliders.size(), 2u);
    const std::string text = writtenText(mapping);
    KaMapping back;
    readText(back, text);
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_TRUE(back.equals(mapping));
    EXPECT_EQ(writtenText(back), text);
}

TEST_F(KaMappingFileTest, AGroupNameEndingInABackslashIsNotWritten) {
    // The file a fuzzer found: the group name trims to "\", which written at
    // a line end would join the next line to it.
    KaMapping mapping;
    readText(mapping, figmerge_test::readFile(figmerge_test::dataPath("animation/fuzz-group-backslash.map")));
    // Reading may leave a warning, which is accepted, but not an error. The store is cleared so
    // that the comparison at the end sees the writer's message alone.
    ASSERT_FALSE(ktErrorPending());
    ktGlobalMessages.clear();
    ASSERT_EQ(mapping.blendEffectMaps.size(), 1u);
    EXPECT_EQ(std::string(mapping.blendEffectMaps[0].sliderGroup.c_str()), "\\");
    std::ostringstream out;
    mapping.write(out);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(globalMessages(), Messages{"Invalid slider group name \"\\\"."});
}

TEST_F(KaMappingFileTest, ReadsNumbersInTheClassicFormWhateverTheStreamLocale) {
    // The lines are 3 variables, 1 body, body 5, its channel order and its drivers. The first
    // driver, -2 1.5 3 0.25, has one term and means 1.5 + 0.25 * variable 3.
    std::istringstream in(kHeader + "3\n1\n5\n1 2 3 6 5 4\n-2 1.5 3 0.25\n0\n0\n0\n0\n0\n");
    in.imbue(std::locale(std::locale::classic(), new CommaNumbers));
    KaMapping mapping;
    mapping.read(in, false);
    EXPECT_EQ(globalMessages(), Messages{});
    const KaSysVarComb* tx = mapping.findBodyMap(5)->data[0]->combination();
    ASSERT_NE(tx, nullptr);
    // This constructor takes the coefficients before the variable ids, the other way round from
    // appendCombTransform.
    EXPECT_TRUE(tx->equals(KaSysVarComb(floats({0.25f}), ints({3}), 1.5f)));
}

TEST_F(KaMappingFileTest, HeaderChecksOnStreamsAndCStreams) {
    const std::string id = "Kel Graphic Mapping File";
    struct Case {
        std::string text;
        // The two header checks read the same text in their own ways and do not agree on each
        // input, so a case lists the messages for both.
        Messages stream;   // readHeader; empty when it passes
        Messages cStream;  // kaCheckMappingHeader
    };
    const std::string badVersion = "Unable to read datafile version number.";
    // Any version from 1.0 up to below 2 that the table tries is accepted, in whatever notation:
    // .15e1 is 1.5 and 10E-1 is 1.0. The checks differ in two cases. A first line of 24 + 7 = 31
    // characters is too long for the C stream check but not for the other, and 1e without an
    // exponent is an error on a stream while the C function reads 1. At 24 + 66 = 90 characters
    // both fail.
    const Case cases[] = {
        {kHeader, {}, {}},
        {id + " x\nv1.0\n", {}, {}},
        {id + "\nv1.9\n", {}, {}},
        {id + "  \nv1.25 trailing\n", {}, {}},
        // Exactly one character is skipped before the number.
        {id + "\n v1.0\n", {badVersion}, {badVersion}},
        {id + "1234567\nv1.0\n", {}, {badVersion}},
        {id + std::string(66, 'x') + "\nv1.0\n", {"Error reading file."}, {badVersion}},
        {"", {"Error reading file."}, {"Unable to read file."}},
        {"Kel Graphic Model File\nv1.0\n", {"Invalid datafile header id."}, {"Invalid datafile header id."}},
        {"Kel Graphic Mapping\nv1.0\n", {"Invalid datafile header id."}, {"Invalid datafile header id."}},
        {id + "\n", {badVersion}, {badVersion}},
        {id + "\nvx\n", {badVersion}, {badVersion}},
        // Signs, points and exponents of the version number.
        {id + "\nv+1.5\n", {}, {}},
        {id + "\nv.15e1\n", {}, {}},
        {id + "\nv10E-1\n", {}, {}},
        {id + "\nv1e\n", {badVersion}, {}},
        {id + "\nv-1.0\n",
         {"Unsupported datafile version -1.00.  Application uses version 1.00."},
         {"Unsupported datafile version -1.00.  Application uses version 1.00."}},
        {id + "\nv+.e1\n", {badVersion}, {badVersion}},
        {id + "\nv2.0\n",
         {"Unsupported datafile version 2.00.  Application uses version 1.00."},
         {"Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {id + "\nv0.5\n",
         {"Unsupported datafile version 0.50.  Application uses version 1.00."},
         {"Unsupported datafile version 0.50.  Application uses version 1.00."}},
    };
    figmerge_test::TempDir dir;
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        std::istringstream in(c.text);
        // The result must be true exactly when no message is expected, so a check that fails
        // silently, or reports and still passes, is caught.
        EXPECT_EQ(KaMapping::readHeader(in), c.stream.empty()) << c.text;
        EXPECT_EQ(globalMessages(), c.stream) << c.text;

        ktGlobalMessages.clear();
        const std::string path = dir.file("header.map");
        ASSERT_TRUE(figmerge_test::writeFile(path, c.text));
        std::FILE* file = std::fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(kaCheckMappingHeader(file), c.cStream.empty()) << c.text;
        std::fclose(file);
        EXPECT_EQ(globalMessages(), c.cStream) << c.text;
    }
}

TEST_F(KaMappingFileTest, ReadErrorsAndWhatTheMappingKeeps) {
    struct Case {
        std::string text;
        Messages messages;              // newest first
        // Shows how far the reading got. Each case starts with body 40 in the mapping, so 40 in
        // this list means that the old contents were left alone.
        std::vector<int> bodies;        // what the mapping holds afterwards
    };
    // A refused header leaves the mapping untouched. Past the header the old contents are gone: a
    // failure in the counts or in a body record leaves no bodies, not even those read before it,
    // while a repeated body id or a bad section keeps the bodies already read. The count of
    // 1000000000 bodies fails where the input ends, after body 3. BLEND_EFFECT_MAP and
    // MATERIAL_TEXTURE_INDEX_MAPS are refused after an INCLUDE.
    const Case cases[] = {
        {"Kel Graphic Scaling File\nv1.0\n",
         {"Unable to read file.", "Invalid datafile.", "Unable to validate datafile header.",
          "Invalid datafile header id."},
         {40}},
        {kHeader, {"Error reading number of variables\n"}, {}},
        {kHeader + "-1\n0\n", {"Invalid number of variables -1."}, {}},
        {kHeader + "1000001\n0\n", {"Invalid number of variables 1000001."}, {}},
        {kHeader + "2\n1\n" + record(3, 1000001),
         {"Unable to read file.", "Unable to read Body Map.  Last successfully read body map was for body 0.",
          "Invalid system variable id 1000001 for transform #1, body 3."},
         {}},
        {kHeader + "2\n1\n3\n1 2 3 6 5 4\n-2 0.5 1000001 1\n0\n0\n0\n0\n0\n",
         {"Unable to read file.", "Unable to read Body Map.  Last successfully read body map was for body 0.",
          "Invalid system variable id in linear combination for transform #1, body id 3."},
         {}},
        {kHeader + "2\n", {"Error reading number of bodies\n"}, {}},
        {kHeader + "2\n-2\n", {"Invalid number of bodies -2."}, {}},
        {kHeader + "2\n1\n3\n1 2 3 4 5 7\n",
         {"Unable to read file.", "Unable to read Body Map.  Last successfully read body map was for body 0.",
          "Invalid transformation type (7) for body id 3."},
         {}},
        {kHeader + "2\n2\n" + record(3, 1) + "9\n1 2\n",
         {"Unable to read file.", "Unable to read Body Map.  Last successfully read body map was for body 3.",
          "Cannot read transformation type for body id 9."},
         {}},
        {kHeader + "2\n1000000000\n" + record(3, 1),
         {"Unable to read file.", "Unable to read Body Map.  Last successfully read body map was for body 3.",
          "Error reading body id\n"},
         {}},
        {kHeader + "2\n3\n" + record(7, 1) + record(7, 2) + record(8),
         {"The mapping for body 7 is specified multiple times."},
         {7}},
        {kHeader + "2\n1\n" + record(3, 1) + "INCLUDE {\n  FILE_NAME: a.map\n}\nBLEND_EFFECT_MAP {\n}\n",
         {"BLEND_EFFECT_MAP must be specified before IMPORT."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "INCLUDE {\n  FILE_NAME: a.map\n}\nMATERIAL_TEXTURE_INDEX_MAPS: 1 2\n",
         {"MATERIAL_TEXTURE_INDEX_MAPS must be specified before IMPORT."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "end:\n", {"Unable to read file.", "Invalid tag 'end' in mapping file."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "IMPORT {\n  FILE_NAME: a.map\n}\n",
         {"Unable to read file.", "Invalid tag 'IMPORT' in mapping file."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "BLEND_EFFECT_MAP {\n  SLIDERS: a 1\n}\n",
         {"Unable to blend effect map.", "No SLIDER_GROUP specified in BLEND_EFFECT_MAP section."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "MATERIAL_TEXTURE_INDEX_MAPS {\n  0 1\n}\n",
         {"Unable to read material texture index maps.", "Invalid material id '0' specified."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "INCLUDE {\n  BODY_ID_OFFSET: 2\n}\n",
         {"Unable to read include.", "No FILE_NAME specified."},
         {3}},
        {kHeader + "2\n1\n" + record(3, 1) + "INCLUDE {\n  FILE_NAME: a.map\n",
         {"Unable to read file.", "Hit end of file without reading '}' for tag INCLUDE"},
         {3}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        mapping.addBodyMap(new KaUnlockedBodyMap(40, intList({1}), intList({1})));
        readText(mapping, c.text);
        EXPECT_EQ(globalMessages(), c.messages) << c.text;
        KtDArray<int> bodies;
        mapping.bodyIds(bodies);
        EXPECT_EQ(valuesOf(bodies), c.bodies) << c.text;
    }

    ktGlobalMessages.clear();
    std::istringstream failed("");
    // The state of a stream whose file did not open. The reader has to notice it before the
    // header, or the message would speak of a bad file.
    failed.setstate(std::ios::failbit);
    KaMapping mapping;
    mapping.read(failed, false);
    EXPECT_EQ(globalMessages(), Messages{"Unable to open file."});
}

TEST_F(KaMappingFileTest, ARecountThatChangesTheCountIsAWarning) {
    // The variables used are 48 and, in the sum of body 4, 12. The count becomes the highest id,
    // 48, and not the number of different ids, which would be 2.
    std::string text = kHeader + "50\n2\n" + record(3, 48);
    text += "4\n1 2 3 6 5 4\n-2 0 12 1\n0\n0\n0\n0\n0\n";
    KaMapping mapping;
    readText(mapping, text);
    EXPECT_EQ(globalMessages(), Messages{"Mapping file specifies 50 variables, but actually uses 48 variables."});
    // A warning and not an error: the mapping is complete and usable, with the corrected count.
    EXPECT_TRUE(ktGlobalMessages.isWarning());
    EXPECT_EQ(mapping.variableCount, 48);

    ktGlobalMessages.clear();
    readText(mapping, kHeader + "48\n1\n" + record(3, 48));
    EXPECT_EQ(globalMessages(), Messages{});
}

TEST_F(KaMappingFileTest, EndOrTheEndOfTheInputEndsTheSections) {
    KaMapping mapping;
    // A section can be given as a block in braces or as a value after a colon. The last line holds
    // a brace that would open a block, so the test fails if anything after END is still parsed.
    readText(mapping, kHeader + "1\n1\n" + record(3, 1) + "MATERIAL_TEXTURE_INDEX_MAPS {\n  1 1\n}\n" +
                          "MATERIAL_TEXTURE_INDEX_MAPS: 2 1\n\nEND:\nwhatever follows { is not read\n");
    EXPECT_EQ(globalMessages(), Messages{});
    // Both sections add to one list, also the pair that ends a value.
    EXPECT_EQ(mapping.materialTextureIndexMaps.count, 2);

    // Reading into a mapping that is in use replaces its contents, so the body map from the text
    // above is gone.
    readText(mapping, kHeader + "0\n0\n");
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(mapping.bodyMaps.count, 0);
}

TEST_F(KaMappingFileTest, AMaterialTextureMapOnTheLastVariableCountsInTheVariableCount) {
    KaMapping mapping;
    readText(mapping, figmerge_test::readFile(figmerge_test::dataPath("animation/texture-map-last.map")));
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(mapping.variableCount, 9);
    // The two numbers differ on purpose: highestVariableId() does not take the texture index maps
    // into account, while the variable count does.
    EXPECT_EQ(mapping.highestVariableId(), 1);
}

TEST_F(KaMappingFileTest, MaterialTextureIndexMaps) {
    struct Case {
        std::string value;
        Messages messages;
        std::vector<int> pairs;  // material id, variable id, ...
    };
    // The value is a plain row of pairs, and line ends mean nothing in it. A number that cannot be
    // read counts as 0, which is invalid in both places: so the missing partner in "2 5\n3", the
    // word x and the overflowing 99999999999 are all reported as 0, while a readable -1 is named
    // as it is. Pairs before the bad one stay in the mapping.
    const Case cases[] = {
        {"  2 5\n  3 6\n", {}, {2, 5, 3, 6}},
        {"2 5\n3 6", {}, {2, 5, 3, 6}},
        {"3 7", {}, {3, 7}},
        {"2 5\n3", {"Invalid sysvar id '0' specified."}, {2, 5}},
        {"2 1000000 3 1000001", {"Invalid sysvar id '1000001' specified."}, {2, 1000000}},
        {"", {}, {}},
        {"0 5\n", {"Invalid material id '0' specified."}, {}},
        {"abc 5\n", {"Invalid material id '0' specified."}, {}},
        {"2 5\n4 -1\n", {"Invalid sysvar id '-1' specified."}, {2, 5}},
        {"2 x\n", {"Invalid sysvar id '0' specified."}, {}},
        {"2 99999999999\n", {"Invalid sysvar id '0' specified."}, {}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        KtISStream in(c.value.c_str());
        mapping.readMaterialTextureIndexMaps(in);
        EXPECT_EQ(globalMessages(), c.messages) << c.value;
        std::vector<int> pairs;
        for (const KaMaterialTextureIndexMap& entry : KtListRange(mapping.materialTextureIndexMaps)) {
            pairs.push_back(entry.materialId);
            pairs.push_back(entry.variableId);
        }
        EXPECT_EQ(pairs, c.pairs) << c.value;
    }
}

TEST_F(KaMappingFileTest, BlendEffectMapSections) {
    struct Case {
        std::string value;
        Messages messages;
        std::string added;  // "group: slider=id ..." of the map added, or ""
    };
    // Keywords match in either case, a second SLIDER_GROUP replaces the first, and the group must
    // be known when SLIDERS comes. Reading stops after the sliders, so UNKNOWN behind them goes
    // unnoticed. A repeated slider is refused even with the same id, as in a 1 a 1, and for z 1 b
    // 2 z 3 b 4 the message names b, the first in alphabetical order. The group my face is
    // reported but its map is still added. A group without sliders adds nothing.
    const Case cases[] = {
        {"SLIDER_GROUP: face\nSLIDERS {\n  smile 3\n  blink 4\n}\n", {}, "face: smile=3 blink=4"},
        {"slider_group: face\nsliders: smile 3\n", {}, "face: smile=3"},
        {"SLIDER_GROUP: face\nSLIDERS: a 1\nUNKNOWN: is not read\n", {}, "face: a=1"},
        {"SLIDER_GROUP: hands\nSLIDER_GROUP: face\nSLIDERS: a 1\n", {}, "face: a=1"},
        {"SLIDER_GROUP: face\n", {}, ""},
        {"SLIDERS {\n  a 1\n}\nSLIDER_GROUP: face\n", {"No SLIDER_GROUP specified in BLEND_EFFECT_MAP section."}, ""},
        {"SLIDER_GROUP {\n}\n", {"Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section."}, ""},
        {"SLIDER_GROUP: my face\nSLIDERS: a 1\n",
         {"Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.", "Slider group names cannot contain spaces."},
         "my face: a=1"},
        {"SLIDER_GROUP: face\nSLIDERS: a 1 a 1\n", {"Slider a appears multiple times with different mappings."}, ""},
        {"SLIDER_GROUP: face\nSLIDERS: z 1 b 2 z 3 b 4\n",
         {"Slider b appears multiple times with different mappings."},
         ""},
        {"SLIDER_GROUP: face\nSLIDERS: a x\n", {"Unable to read sysvar id from SLIDERS section."}, ""},
        {"SLIDER_GROUP: face\nSLIDERS: a\n", {"Unable to read sysvar id from SLIDERS section."}, ""},
        {"SLIDER_GROUP: face\nSLIDERS: a 0\n", {"Invalid sysvar id '0' specified."}, ""},
        {"SLIDER_GROUP: face\nSLIDERS: smile 2147483647\n", {"Invalid sysvar id '2147483647' specified."}, ""},
        // A '}' that ends a token ends the block.
        {"SLIDER_GROUP: face\nSLIDERS {\n  blink 3\n  smile 9}\n}\n", {}, "face: blink=3 smile=9"},
        {"SLIDER_GROUP: face\nSLIDERS: smile 9 }\n", {}, "face: smile=9"},
        {"SLIDER_GROUP: face\nSLIDERS: smile 9} blink 3\n", {"Unexpected text after '}' in SLIDERS section."}, ""},
        {"SLIDER_GROUP: face\nSLIDERS: smile 9 blink}\n", {"Unable to read sysvar id from SLIDERS section."}, ""},
        {"COLOR: red\n", {"Unrecognized key word \"COLOR\" in BLEND_EFFECT_MAP section."}, ""},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        KtISStream in(c.value.c_str());
        mapping.readBlendEffectMap(in);
        EXPECT_EQ(globalMessages(), c.messages) << c.value;
        std::string added;
        for (const KaBlendEffectMap& blend : mapping.blendEffectMaps) {
            added += std::string(blend.sliderGroup.c_str()) + ":";
            for (const KaSliderEntry& slider : blend.sliders)
                added += " " + std::string(slider.name.c_str()) + "=" + std::to_string(slider.variableId);
        }
        EXPECT_EQ(added, c.added) << c.value;
    }
}

TEST_F(KaMappingFileTest, IncludeSections) {
    platform_test::ScopedEnv variable("MAPPING_TEST_DIR", "/maps/");
    struct Case {
        std::string value;
        Messages messages;
        std::string added;  // "file body-offset variable-offset", or ""
    };
    // The variable ends in a slash and the path goes on with one, yet the result has a single
    // slash. Without offsets the include gets 0 for bodies and -1 for variables. The last
    // FILE_NAME wins, and an error message repeats the keyword as the file spells it, as in
    // Body_Id_Offset. An include with an error is not added at all.
    const Case cases[] = {
        {"FILE_NAME: $MAPPING_TEST_DIR/arm.map\n", {}, "/maps/arm.map 0 -1"},
        {"file_name: a.map\nBody_Id_Offset: 3\nsystem_variable_id_offset: 7\nFILE_NAME: b.map\n", {}, "b.map 3 7"},
        {"BODY_ID_OFFSET: 2\n", {"No FILE_NAME specified."}, ""},
        {"FILE_NAME: a.map\nBody_Id_Offset: abc\n", {"Invalid value for Body_Id_Offset.", "Invalid integer value."}, ""},
        {"FILE_NAME: a.map\nSYSTEM_VARIABLE_ID_OFFSET:\n",
         {"Invalid value for SYSTEM_VARIABLE_ID_OFFSET.", "Invalid integer value."},
         ""},
        {"FILE_NAME: a.map\nCOLOR: red\n", {"Unrecognized key word \"COLOR\"."}, ""},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMapping mapping;
        KtISStream in(c.value.c_str());
        mapping.readInclude(in);
        EXPECT_EQ(globalMessages(), c.messages) << c.value;
        std::string added;
        for (const KaMappingInclude* include : KtListRange(mapping.includes))
            added += std::string(include->fileName.c_str()) + " " + std::to_string(include->bodyIdOffset) + " " +
                     std::to_string(include->variableIdOffset);
        EXPECT_EQ(added, c.added) << c.value;
    }
}

// --- Files -------------------------------------------------------------------------

TEST_F(KaMappingFileTest, SavesLoadsAndValidatesPlainAndCompressedFiles) {
    figmerge_test::TempDir dir;
    KaMapping mapping;
    buildTwoBodies(mapping);
    // The suffix of the name decides on the compression. Both files have to load into the same
    // mapping and pass the validation, which leaves no message either.
    for (const std::string name : {"body.map", "body.map.gz"}) {
        ktGlobalMessages.clear();
        const std::string path = dir.file(name);
        mapping.save(path.c_str());
        EXPECT_EQ(globalMessages(), Messages{}) << name;
        KaMapping back;
        EXPECT_TRUE(back.load(path.c_str(), false)) << name;
        EXPECT_EQ(globalMessages(), Messages{}) << name;
        EXPECT_TRUE(back.equals(mapping)) << name;
        EXPECT_TRUE(kaValidateMappingFile(path.c_str())) << name;
        EXPECT_EQ(globalMessages(), Messages{}) << name;
    }
    // These are the two bytes that start a gzip file. Without this check a plain file under the
    // compressed name could pass the loop unnoticed.
    EXPECT_EQ(figmerge_test::readFile(dir.file("body.map.gz")).substr(0, 2), "\x1f\x8b");
    // A name without its suffix finds the compressed file.
    std::remove(dir.file("body.map").c_str());
    KaMapping back;
    EXPECT_TRUE(back.load(dir.file("body.map").c_str(), false));
    EXPECT_TRUE(back.equals(mapping));
}

TEST_F(KaMappingFileTest, LoadAndValidateReportTheFileTheyCouldNotRead) {
    figmerge_test::TempDir dir;
    const std::string missing = dir.file("missing.map");
    KaMapping mapping;
    EXPECT_FALSE(mapping.load(missing.c_str(), true));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to open \"" + missing + "\".", "File does not exist."}));

    ktGlobalMessages.clear();
    const std::string broken = dir.file("broken.map");
    // The body record is sound and the fault sits in the last section, so the list shows the whole
    // chain: the file, the section, the keyword and, at the end, the cause.
    ASSERT_TRUE(figmerge_test::writeFile(broken, kHeader + "1\n1\n" + record(2) + "INCLUDE {\nBODY_ID_OFFSET: abc\n}\n"));
    EXPECT_FALSE(mapping.load(broken.c_str(), true));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read file '" + broken + "'.", "Unable to read include.",
                                          "Invalid value for BODY_ID_OFFSET.", "Invalid integer value."}));

    ktGlobalMessages.clear();
    EXPECT_FALSE(kaValidateMappingFile(missing.c_str()));
    EXPECT_EQ(globalMessages(), Messages{"Unable to open file '" + missing + "'."});

    ktGlobalMessages.clear();
    const std::string other = dir.file("other.map");
    ASSERT_TRUE(figmerge_test::writeFile(other, "Kel Graphic Scaling File\nv1.0\n"));
    EXPECT_FALSE(kaValidateMappingFile(other.c_str()));
    EXPECT_EQ(globalMessages(),
              (Messages{"Invalid datafile.", "Unable to validate datafile header.", "Invalid datafile header id."}));
}

// A look at the header of a named pipe, plain or compressed, or of a pipe by
// its descriptor's name would take the data that the mapping's reader opens
// it for: it is refused, and all that the writer wrote is still there.
TEST_F(KaMappingFileTest, ValidateRefusesToLookAtAPipeAndLeavesItsData) {
    struct Case {
        const char* what;
        const char* suffix;
        bool namedPipe;  // else a pipe, read through /dev/fd/N
    };
    const Case cases[] = {
        {"plain named pipe", "", true},
        {"compressed named pipe", ".gz", true},
        {"pipe by its descriptor's name", "", false},
    };
    figmerge_test::TempDir dir;
    KaMapping mapping;
    buildTwoBodies(mapping);
    // Both forms are saved as ordinary files first, and their bytes are what the pipes carry
    // afterwards, so a pipe's contents differ from a valid file in nothing but the kind of file.
    for (const std::string name : {"saved.map", "saved.map.gz"}) mapping.save(dir.file(name).c_str());
    ASSERT_EQ(globalMessages(), Messages{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ktGlobalMessages.clear();
        const std::string bytes = figmerge_test::readFile(dir.file(std::string("saved.map") + c.suffix));
        stream_test::PipeSource source(
            c.namedPipe ? stream_test::PipeSource::Kind::namedPipe : stream_test::PipeSource::Kind::descriptorsName,
            dir.file(std::string("pipe.map") + c.suffix), bytes);
        ASSERT_TRUE(source.ready());
        const std::string& path = source.path();
        // This has to come before the read below. A validation that opened the pipe and read only
        // the header would use up its start, and the bytes read afterwards would be short.
        EXPECT_FALSE(kaValidateMappingFile(path.c_str()));
        EXPECT_EQ(globalMessages(), (Messages{"Unable to open file '" + path + "'.",
                                              "File is not a regular file: a look at its start would take its data away."}));
        EXPECT_EQ(figmerge_test::readFile(path), bytes);
        EXPECT_TRUE(source.wroteAll()) << "the look took the writer's reader";
    }
}

TEST_F(KaMappingFileTest, AFailedSaveLeavesTheOldFileAsItWas) {
    figmerge_test::TempDir dir;
    KaMapping mapping;
    buildTwoBodies(mapping);
    const std::string target = dir.file("body.map.gz");
    ASSERT_TRUE(figmerge_test::writeFile(target, "old contents"));
    {
        figmerge_test::TempDir bin;
        // Stands in for the real gzip: it takes all of its input, so the writer meets no broken
        // pipe, and then fails. The exit status is thus the only sign of trouble. It calls
        // /bin/cat by its full path because PATH holds nothing but this directory.
        figmerge_test::writeFile(bin.file("gzip"), "#!/bin/sh\n/bin/cat >/dev/null\nexit 1\n");
        chmod(bin.file("gzip").c_str(), 0755);
        // Lasts until the end of the block, so the old PATH is back before anything else runs.
        platform_test::ScopedEnv path("PATH", bin.path().c_str());
        mapping.save(target.c_str());
    }
    // Only the newest message is compared; those behind it describe the failed program and are
    // left open.
    const Messages messages = globalMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "Unable to write '" + target + "'.");
    EXPECT_EQ(figmerge_test::readFile(target), "old contents");

    ktGlobalMessages.clear();
    // The directory does not exist, so there is no old file to protect and the refusal has a
    // message of its own.
    const std::string nowhere = dir.file("no/such/dir/body.map");
    mapping.save(nowhere.c_str());
    const Messages unwritable = globalMessages();
    ASSERT_FALSE(unwritable.empty());
    EXPECT_EQ(unwritable.front(), "File \"" + nowhere + "\" is unwritable.");
}

// --- Includes ----------------------------------------------------------------------

std::string includeBlock(const std::string& file, int bodyIdOffset, int variableIdOffset = -1) {
    std::string block = "INCLUDE {\n  FILE_NAME: $MAPPING_TEST_DIR/" + file +
                        "\n  BODY_ID_OFFSET: " + std::to_string(bodyIdOffset) + "\n";
    if (variableIdOffset != -1) block += "  SYSTEM_VARIABLE_ID_OFFSET: " + std::to_string(variableIdOffset) + "\n";
    return block + "}\n";
}

// A mapping file of bodies whose tx is driven by variables 1, 2, ... in
// order, with the given sections after them.
std::string mappingFile(const std::vector<int>& bodies, const std::string& sections = "") {
    std::string text = kHeader + std::to_string(bodies.size()) + "\n" + std::to_string(bodies.size()) + "\n";
    for (std::size_t i = 0; i < bodies.size(); ++i) text += record(bodies[i], static_cast<int>(i) + 1);
    return text + sections;
}

class KaMappingIncludeTest : public KaMappingFileTest {
protected:
    figmerge_test::TempDir dir;
    // Must stay below dir: members are initialised in the order of their declaration, and this one
    // uses the directory's path. It is also destroyed first, so the variable is restored before
    // the directory goes away.
    platform_test::ScopedEnv dirVariable{"MAPPING_TEST_DIR", dir.path().c_str()};

    // A failed ASSERT_TRUE leaves only this function, so the test that called it goes on and will
    // probably report a missing file next.
    void write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(figmerge_test::writeFile(dir.file(name), text));
    }

    // "body:tx id" for every body map in list order.
    static std::string txOf(const KaMapping& mapping) {
        std::string result;
        for (const KaUnlockedBodyMap* const& map : KtListRange(mapping.bodyMaps))
            result += (result.empty() ? "" : " ") + std::to_string(map->bodyId) + ":" +
                      std::to_string(map->txVariable());
        return result;
    }
};

TEST_F(KaMappingIncludeTest, LoadCombinesIncludesOfIncludesWithTheirOffsets) {
    // Body offsets add up along the chain: body 1 of hand is 1 + 100 = 101 within arm and 101 + 10
    // = 111 in main. An explicit variable offset is used as it stands, so leg's variable 1 becomes
    // 50 + 1 = 51, which is then also the variable count.
    write("main.map", mappingFile({1, 2}, includeBlock("arm.map", 10) + includeBlock("leg.map", 20, 50)));
    write("arm.map", mappingFile({1}, includeBlock("hand.map", 100)));
    write("hand.map", mappingFile({1, 2}));
    write("leg.map", mappingFile({1}));

    KaMapping mapping;
    ASSERT_TRUE(mapping.load(dir.file("main.map").c_str(), true));
    EXPECT_EQ(globalMessages(), Messages{});
    // arm: its 1 and hand's 101, 102 (variables 2, 3 after arm's 1), all
    // after main's two variables; leg at the variable offset 50.
    EXPECT_EQ(txOf(mapping), "1:1 2:2 11:3 111:4 112:5 21:51");
    // The includes are dropped once their contents are merged. If they stayed, loading them again
    // would bring the same bodies in twice.
    EXPECT_EQ(mapping.includes.count, 0);
    EXPECT_EQ(mapping.variableCount, 51);
    // Written again, the mapping has no INCLUDE sections.
    EXPECT_EQ(writtenText(mapping).find("INCLUDE"), std::string::npos);

    // Loaded without its includes, the mapping keeps them as a list and has only its own two
    // bodies.
    KaMapping unresolved;
    ASSERT_TRUE(unresolved.load(dir.file("main.map").c_str(), false));
    EXPECT_EQ(txOf(unresolved), "1:1 2:2");
    EXPECT_EQ(unresolved.includes.count, 2);
}

TEST_F(KaMappingIncludeTest, ReadingFromAStreamLoadsIncludesWhenAsked) {
    write("arm.map", mappingFile({1}));
    KaMapping mapping;
    // The included body 1 becomes 1 + 4 = 5, and its variable follows the one in use: 1 + 1 = 2.
    readText(mapping, mappingFile({1}, includeBlock("arm.map", 4)), true);
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(txOf(mapping), "1:1 5:2");
}

TEST_F(KaMappingIncludeTest, AnIncludeThatCannotBeLoadedKeepsTheOwnBodyMapsAndIncludes) {
    write("arm.map", mappingFile({1}));
    KaMapping mapping;
    // The first include can be loaded and the second cannot. That body 11 is missing afterwards
    // shows that nothing is merged until each include has been loaded, so the mapping is as it was
    // and loadIncludes() can be called again.
    readText(mapping, mappingFile({1}, includeBlock("arm.map", 10) + includeBlock("missing.map", 20)));
    mapping.loadIncludes();
    const std::string missing = dir.file("missing.map");
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to include sub-mapping.", "Unable to open \"" + missing + "\".", "File does not exist."}));
    EXPECT_EQ(txOf(mapping), "1:1");
    EXPECT_EQ(mapping.includes.count, 2);
}

TEST_F(KaMappingIncludeTest, AClashWhileCombiningKeepsWhatWasCombined) {
    write("arm.map", mappingFile({1}));
    write("leg.map", mappingFile({2}));
    KaMapping mapping;
    // Here both files load and the clash comes up only while merging: leg's body 2 with offset 0
    // meets main's body 2. Body 11 is in by then and stays, and so do both includes, so a second
    // call would meet body 11 as well.
    readText(mapping, mappingFile({1, 2}, includeBlock("arm.map", 10) + includeBlock("leg.map", 0)));
    mapping.loadIncludes();
    EXPECT_EQ(globalMessages(), (Messages{"Unable to include sub-mapping.",
                                          "The resulting mapping would contain two mappings for body id 2."}));
    EXPECT_EQ(txOf(mapping), "1:1 2:2 11:3");
    EXPECT_EQ(mapping.includes.count, 2);
}

// Each include takes its variables after those present when it comes (a
// slider's, a count set by hand), as the includes combined one by one in
// their order, each combine recounting, place them.
TEST_F(KaMappingIncludeTest, IncludesCountTheVariablesAsCombiningThemOneByOneDoes) {
    write("arm.map", mappingFile({1, 2}));
    write("leg.map", mappingFile({3}));
    write("hand.map", mappingFile({4}));
    const std::string slider = "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: face\n  SLIDERS {\n    smile 30\n  }\n}\n";
    // The mix matters: two includes without an offset, one at 60, and leg once more without. With
    // the slider at 30, arm gets 31 and 32, the first leg 33, hand 61 and the second leg 62,
    // because it comes after what hand brought in.
    const std::string includes = includeBlock("arm.map", 10) + includeBlock("leg.map", 20) +
                                 includeBlock("hand.map", 30, 60) + includeBlock("leg.map", 40);
    struct Case {
        const char* name;
        std::string text;
        int countSetByHand;  // -1: as read
    };
    const Case cases[] = {
        {"SliderAboveTheBodyMaps", mappingFile({1}, slider + includes), -1},
        {"CountSetAboveTheVariablesUsed", mappingFile({1}, includes), 40},
        {"CountSetBelowTheVariablesUsed", mappingFile({1, 2, 3, 4, 5}, includes), 1},
    };
    for (const Case& c : cases) {
        KaMapping mapping;
        readText(mapping, c.text);
        ktGlobalMessages.clear();  // the warning of a count that the slider changes
        if (c.countSetByHand >= 0) mapping.variableCount = c.countSetByHand;
        // The copy is taken after the count is set and before anything is merged, so both ways
        // start from the same mapping.
        KaMapping expected(mapping);
        for (const KaMappingInclude* include : KtListRange(mapping.includes)) {
            KaMapping included;
            ASSERT_TRUE(included.load(include->fileName, true)) << c.name;
            expected.combine(included, include->bodyIdOffset, include->variableIdOffset);
        }
        // loadIncludes() empties the list and recounts when it is done. The mapping merged by hand
        // needs the same two steps, or the written texts would differ in the INCLUDE sections.
        expected.clearIncludes();
        expected.recountVariables();

        mapping.loadIncludes();
        EXPECT_EQ(globalMessages(), Messages{}) << c.name;
        EXPECT_EQ(txOf(mapping), txOf(expected)) << c.name;
        EXPECT_EQ(mapping.variableCount, expected.variableCount) << c.name;
        EXPECT_EQ(writtenText(mapping), writtenText(expected)) << c.name;
        ktGlobalMessages.clear();
    }
}

TEST_F(KaMappingIncludeTest, IncludeLoopsFailInsteadOfRecursing) {
    write("self.map", mappingFile({1}, includeBlock("self.map", 1)));
    write("a.map", mappingFile({1}, includeBlock("b.map", 10)));
    write("b.map", mappingFile({1}, includeBlock("a.map", 10)));

    KaMapping mapping;
    const std::string self = dir.file("self.map");
    // The loop is found when a file that is still being read is asked for again, so the oldest
    // message, the last in the list, names that file. Without the check the nested loads would go
    // on until the stack ran out.
    EXPECT_FALSE(mapping.load(self.c_str(), true));
    EXPECT_EQ(globalMessages(), (Messages{"Unable to read file '" + self + "'.", "Unable to include sub-mapping.",
                                          "INCLUDE loop: '" + self + "' includes itself."}));

    ktGlobalMessages.clear();
    const std::string a = dir.file("a.map");
    const std::string b = dir.file("b.map");
    // The way a, b, a closes the loop at the second a, which is why b appears as a file that could
    // not be read and a as the one that includes itself.
    EXPECT_FALSE(mapping.load(a.c_str(), true));
    EXPECT_EQ(globalMessages(),
              (Messages{"Unable to read file '" + a + "'.", "Unable to include sub-mapping.",
                        "Unable to read file '" + b + "'.", "Unable to include sub-mapping.",
                        "INCLUDE loop: '" + a + "' includes itself."}));

    // A name without its compression suffix meets the compressed file.
    ktGlobalMessages.clear();
    KaMapping packed;
    // The mapping is read without its include, so that it can be saved as packed.map.gz while it
    // still refers to packed.map. Only by treating both names as one file can the reader see the
    // loop.
    readText(packed, mappingFile({1}, includeBlock("packed.map", 1)));
    packed.save(dir.file("packed.map.gz").c_str());
    ASSERT_EQ(globalMessages(), Messages{});
    EXPECT_FALSE(mapping.load(dir.file("packed.map").c_str(), true));
    ASSERT_FALSE(globalMessages().empty());
    EXPECT_EQ(globalMessages().back(), "INCLUDE loop: '" + dir.file("packed.map") + "' includes itself.");

    // The same file twice side by side is no loop.
    ktGlobalMessages.clear();
    // A check that remembered each file ever read would refuse the second leaf.map. Only files
    // still open further up the chain count, so the leaf comes in twice, as bodies 11 and 21 with
    // variables 2 and 3.
    write("twice.map", mappingFile({1}, includeBlock("leaf.map", 10) + includeBlock("leaf.map", 20)));
    write("leaf.map", mappingFile({1}));
    ASSERT_TRUE(mapping.load(dir.file("twice.map").c_str(), true));
    EXPECT_EQ(txOf(mapping), "1:1 11:2 21:3");
}


// Every mapping that the writer writes reads back as the same records and
// writes the same bytes again; one that it refuses leaves nothing written
// and the message that says why.
TEST_F(KaMappingFileTest, EveryMappingBuiltThroughTheLibraryReadsBackAsWrittenOrIsRefused) {
    // The seeds are fixed, so a failure comes back on the next run, and the trace names the seed
    // to start from.
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ktGlobalMessages.clear();
        Messages expected;
        // The generator also fills expected with the messages that the writer has to give. An
        // empty list means that the mapping must be written; otherwise it must be refused with
        // exactly these messages.
        const std::unique_ptr<KaMapping> mapping = built_test::MappingGenerator(seed).mapping(expected);
        std::ostringstream out;
        mapping->write(out);
        // A refused mapping has no text to read back, so the seed ends here once the empty output
        // and the messages are checked.
        if (!expected.empty()) {
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(globalMessages(), expected);
            continue;
        }
        // Fatal, unlike the checks of a refusal: without a good text the steps below would only
        // add failures that follow from this one.
        ASSERT_FALSE(out.fail()) << testing::PrintToString(globalMessages()) << built_test::describeMapping(*mapping);
        ASSERT_EQ(globalMessages(), Messages{});
        KaMapping back;
        readText(back, out.str());
        ASSERT_EQ(globalMessages(), Messages{}) << out.str();
        // Descriptions are compared instead of calling equals(), so a failure prints both mappings
        // and does not depend on what equals() passes over.
        EXPECT_EQ(built_test::describeMapping(back), built_test::describeMapping(*mapping)) << out.str();
        EXPECT_EQ(writtenText(back), out.str());
    }
}

}  // namespace
