/*
 * Checks two operations by their results: writing a model, mapping, motion and scaling into one
 * bundle, and converting a motion to standard body maps for a target model. The bundle tests load
 * the parts in the fixture, write through kaWriteBundleFile, then compare the file's text and the
 * global message list. That list is shared state, so tests that write several times and expect
 * messages clear it in between. The conversion tests build two small models and a two-frame
 * motion, convert, and compare channel lists, variable numbers and frame values.
 */
#include "animation/kaBundleFile.h"

#include "BuiltObjectsTestSupport.h"
#include "PoseTestSupport.h"
#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "animation/KaUnlockedBodyMap.h"
#include "math/ktEuler.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "support/TestSupport.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using animation_test::AnimationTest;
using animation_test::Messages;
using animation_test::globalMessages;
using figmerge_test::dataPath;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using pose_test::addBodies;
using pose_test::addFrames;
using pose_test::newBodyMap;
using pose_test::translated;
using transform_test::frameWith;
using transform_test::valuesOf;

// --- The bundle ------------------------------------------------------------------

const std::string modelHeader = "Kel Graphic Model File\nv2.00\n";
// Kept apart from the header so that the same text can serve twice: directly after the header in
// the text that is read, and after the units section in the text that is expected back.
const std::string bodySection =
    "BODY {\n"
    "  NAME: hip\n"
    "  ID: 1\n"
    "  COORDINATE_SYSTEM {\n"
    "    TRANSLATION: 0 40 0\n"
    "    ROTATION: 0 0 0.5 Z Y X\n"
    "  }\n"
    "  PARENT_NAME: GLOBAL\n"
    "}\n";
// The text model writer puts the units before the bodies.
const std::string unitsSection = "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
// The input has no units section. The expected output has one, so the bundle's model part is the
// writer's own rendering and not a copy of the text that was read.
const std::string modelText = modelHeader + bodySection;
const std::string writtenModelText = modelHeader + unitsSection + bodySection;

// The bundle of the fixture parts: each part as its own file holds it.
std::string expectedBundle(bool withScaling) {
    // The separator stands between parts and not after the last one. Three parts therefore hold
    // two END lines, and four parts hold three.
    std::string bundle = writtenModelText + "END:\n" + readFile(dataPath("animation/two-bodies.map")) +
                         "END:\n" + readFile(dataPath("animation/tagged.mot"));
    if (withScaling) bundle += "END:\n" + readFile(dataPath("animation/two-bodies.scl"));
    return bundle;
}

// The model, mapping, motion and scaling of the fixture bundle.
class BundleTest : public AnimationTest {
protected:
    // The parts are loaded from the same fixture files that expectedBundle reads, so a written
    // bundle can be compared with those files byte for byte. A test that needs a faulty part
    // changes the loaded member afterwards.
    void SetUp() override {
        AnimationTest::SetUp();
        std::istringstream in(modelText);
        model.readWithHeader(in, KtStr("."), false);
        // The call that reads the model has no result checked here, so an empty message list is
        // the sign that it worked. Stopping now keeps a broken fixture from showing up later as a
        // wrong bundle.
        ASSERT_EQ(globalMessages(), Messages{});
        ASSERT_TRUE(mapping.load(KtStr(dataPath("animation/two-bodies.map").c_str()), false));
        motion.load(dataPath("animation/tagged.mot").c_str());
        ASSERT_TRUE(scaling.load(dataPath("animation/two-bodies.scl").c_str(), false));
        // Covers motion.load, whose result is not checked above, and makes sure each test starts
        // with an empty global list. The tests compare the whole list, so a leftover message would
        // fail them.
        ASSERT_EQ(globalMessages(), Messages{});
    }

    KaModelData model;
    KaMapping mapping;
    KaMotion motion;
    KaScaling scaling;
    // Stays as constructed, with no include and no body scaling, for the bundle that has to end
    // with the motion.
    KaScaling noScaling;
    TempDir dir;
};

// Counts the separator text wherever it occurs, not just at the start of a line. The search
// resumes one character after each hit, which cannot count a hit twice because the text does not
// overlap itself.
int endLines(const std::string& text) {
    int count = 0;
    for (std::size_t at = text.find("END:\n"); at != std::string::npos; at = text.find("END:\n", at + 1)) ++count;
    return count;
}

TEST_F(BundleTest, BundleHoldsModelMappingMotionAndAScalingWithContent) {
    const std::string expected = expectedBundle(true);
    // Without a scaling the bundle ends with the motion.
    const std::string withoutScaling = expectedBundle(false);

    const std::string full = dir.file("full.bundle");
    kaWriteBundleFile(KtStr(full.c_str()), model, mapping, motion, scaling);
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(readFile(full), expected);
    // The count is taken on the expected text, which the line above has shown to equal the file.
    // It also proves that no fixture part holds an END line of its own: four parts, three
    // separators.
    EXPECT_EQ(endLines(expected), 3);

    const std::string shorter = dir.file("short.bundle");
    kaWriteBundleFile(KtStr(shorter.c_str()), model, mapping, motion, noScaling);
    EXPECT_EQ(globalMessages(), Messages{});
    EXPECT_EQ(readFile(shorter), withoutScaling);
    EXPECT_EQ(endLines(withoutScaling), 2);
}

// The scaling part is written when there is something in it, and the number of END lines tells
// which way that went: 3 when the scaling follows the motion, 2 when the motion is last.
TEST_F(BundleTest, ScalingHasContentWithABodyScalingOrAnInclude) {
    KaScaling includeOnly;
    includeOnly.addInclude(KtStr("arm.scl"), 10);
    KaScaling bodyOnly;
    KaBodyScaling one;
    one.bodyId = 3;
    // Factors of 0 would read back as 0.001.
    one.scalingVector = KtPoint{1, 1, 1};
    ASSERT_TRUE(bodyOnly.add(one));
    // A table of empty entries has no content.
    KaScaling emptyTable;
    // The table now has two entries but both are null. A content check that went by the number of
    // entries would write a scaling part here and give 3 separators instead of 2.
    emptyTable.scalings.append(nullptr);
    emptyTable.scalings.append(nullptr);
    struct Case {
        const KaScaling* scaling;
        int endLines;
    };
    // The cases hold pointers to the local scalings, which outlive the loop. All three write to
    // the same path, so each bundle replaces the one before it and the count belongs to the
    // current case alone.
    for (const Case& c : {Case{&includeOnly, 3}, Case{&bodyOnly, 3}, Case{&emptyTable, 2}}) {
        const std::string path = dir.file("case.bundle");
        kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, *c.scaling);
        EXPECT_EQ(globalMessages(), Messages{});
        EXPECT_EQ(endLines(readFile(path)), c.endLines);
    }
}

TEST_F(BundleTest, UnwritablePathGivesOnlyTheReasons) {
    // Two ways for a path to be unwritable: a file inside a directory that is not there, and a
    // path that is itself a directory.
    for (const std::string& path : {dir.file("missing/out.bundle"), dir.path()}) {
        KtMessageList reasons;
        // The expected messages come from the writability check, collected in a list of their own
        // so that the global one stays empty. Comparing with them shows that the bundle writer
        // adds no headline of its own, without repeating the system's wording here.
        ASSERT_FALSE(ktCheckWritable(path.c_str(), &reasons));
        kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, scaling);
        EXPECT_EQ(globalMessages(), animation_test::messagesOf(reasons)) << path;
        // Without this the second path would be compared with the messages of both paths.
        ktGlobalMessages.clear();
    }
}

TEST_F(BundleTest, NullPathIsTheEmptyPathWhereNoFileCanBeCreated) {
    kaWriteBundleFile(KtStr(), model, mapping, motion, scaling);
    // The messages are kept as a copy because the list is cleared for the second call. The two
    // calls can then be compared as equals.
    const Messages nullPath = globalMessages();
    ktGlobalMessages.clear();
    kaWriteBundleFile(KtStr(""), model, mapping, motion, scaling);
    EXPECT_EQ(nullPath, globalMessages());
    // Two empty lists would also be equal, so the comparison alone does not prove a failure. The
    // check also has to come before front(), which is undefined on an empty vector.
    ASSERT_FALSE(nullPath.empty());
    EXPECT_EQ(nullPath.front(), "Unable to create \"\".");
}

TEST_F(BundleTest, FailingPartStopsTheWritingAndKeepsTheOldFile) {
    const std::string path = dir.file("old.bundle");
    ASSERT_TRUE(figmerge_test::writeFile(path, "old contents\n"));
    // The motion is the third part, so the model and the mapping are good and come before the
    // failure. The old contents must still be there afterwards, which rules out writing parts to
    // the path as they are finished.
    motion.format = 7;
    kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, scaling);
    // The part's headline comes first and the motion writer's own reason second. No message about
    // the scaling follows, since the work ends at the first part that fails.
    EXPECT_EQ(globalMessages(), (Messages{"Unable to write motion.", "Unsupported motion file format 7."}));
    EXPECT_EQ(readFile(path), "old contents\n");
    EXPECT_EQ(readFile(path).find("END:"), std::string::npos);
}

// Here the last part fails, after three that can be written. The file must still be untouched, so
// the path may not be replaced until the scaling has been accepted too.
TEST_F(BundleTest, AScalingItsReaderWouldRefuseFailsTheBundleAndKeepsTheOldFile) {
    const std::string path = dir.file("old.bundle");
    ASSERT_TRUE(figmerge_test::writeFile(path, "old contents\n"));
    // Body id 0, which add takes and the scaling reader refuses.
    ASSERT_TRUE(scaling.add(KaBodyScaling()));
    kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, scaling);
    EXPECT_EQ(globalMessages(), (Messages{"Unable to write scaling.",
                                          "Invalid body id 0 or number of bodies does not match number in mapping."}));
    EXPECT_EQ(readFile(path), "old contents\n");
}

// The global list already holds an error when the writing starts. A part's failure therefore has
// to be judged by what that part adds, not by whether the list is empty, and the older message
// must still be there afterwards.
TEST_F(BundleTest, AnOlderErrorDoesNotFailAPart) {
    const std::string path = dir.file("after-error.bundle");
    ktReportError("An earlier failure.");
    kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, scaling);
    EXPECT_EQ(globalMessages(), Messages{"An earlier failure."});
    EXPECT_EQ(readFile(path), expectedBundle(true));
}

TEST_F(BundleTest, CompressionSuffixCompressesTheBundle) {
    const std::string path = dir.file("packed.bundle.gz");
    kaWriteBundleFile(KtStr(path.c_str()), model, mapping, motion, scaling);
    EXPECT_EQ(globalMessages(), Messages{});
    const std::string packed = readFile(path);
    // Makes a missing or empty file stop the test here, with its size shown, before the first
    // bytes are looked at.
    ASSERT_GE(packed.size(), 2u);
    // These are the two bytes that open every gzip stream. The test goes no further than this and
    // does not unpack the contents.
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
}

// One part as its own writer writes it alone: the text, and the messages
// that refuse it (none when it is written).
struct WrittenPart {
    std::string text;
    Messages refusal;
};

// Runs one writer into a string and takes whatever it reports as its refusal. The list is cleared
// before the run so that older messages are not taken for a refusal, and after it so that the next
// part, or the bundle writer itself, starts with an empty list.
template <class Write>
WrittenPart writtenAlone(Write write) {
    ktGlobalMessages.clear();
    std::ostringstream out;
    write(out);
    // Text and messages are both taken before the list is cleared below. A writer that refuses may
    // still have put some text in the stream, so the refusal decides and not the text.
    WrittenPart part{out.str(), globalMessages()};
    ktGlobalMessages.clear();
    return part;
}

// Bundles of parts built through the library from a seed, each of which
// may hold a fault its reader would refuse or give back otherwise: the
// bundle is the parts as their writers write them alone, or, at the first
// part that its writer refuses, that writer's reasons under the part's
// message, and the old file stays.
TEST_F(BundleTest, EveryBundleOfPartsBuiltThroughTheLibraryIsItsPartsOrIsRefused) {
    const std::string path = dir.file("built.bundle");
    // The seeds are fixed, so a failing round can be repeated, and the trace names it. Everything
    // random in a round is derived from its seed.
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ktGlobalMessages.clear();
        Messages ignored;
        // The order of the draws is part of the data: the first decides about the model, the
        // second goes to the motion generator. Adding or moving a draw changes what the existing
        // seeds build.
        figmerge_test::SeededChoices choose(seed);
        KaModelData builtModel = model;
        // Not a number as a coordinate is the fault planted in the model part. The test does not
        // say what must follow from it: the model writer run alone decides, and the bundle has to
        // agree.
        if (choose.oneIn(6)) builtModel.bodies.data[0]->coordinateSystem.translation.y = std::nanf("");
        const std::unique_ptr<KaMapping> builtMapping = built_test::MappingGenerator(seed).mapping(ignored);
        const KaMotion builtMotion = built_test::MotionGenerator(seed, choose.oneIn(2)).motion(ignored);
        KaScaling builtScaling;
        built_test::ScalingGenerator(seed).build(builtScaling, ignored);
        // Put back in each round, because the round before may have replaced it with a bundle. A
        // refusal is recognised by this text still being there.
        ASSERT_TRUE(figmerge_test::writeFile(path, "old contents\n"));

        // The rule of the content test above, worked out separately from the bundle writer: an
        // include, or at least one body scaling with an id.
        const bool scalingHasContent =
            builtScaling.includes.count > 0 || !scaling_test::bodyIds(builtScaling).empty();
        // The order is that of the bundle, and the loop below relies on it: index 0 takes no
        // separator and index 3 is the scaling. All four parts are written alone up front, even
        // behind a refused one. The motion writer is handed the global list because that is where
        // writtenAlone looks for messages.
        const struct {
            WrittenPart part;
            const char* failure;
        } parts[] = {
            {writtenAlone([&](std::ostream& out) { builtModel.write(out); }),
             "Unable to write model."},
            {writtenAlone([&](std::ostream& out) { builtMapping->write(out); }),
             "Unable to write mapping."},
            {writtenAlone([&](std::ostream& out) { builtMotion.write(out, &ktGlobalMessages); }),
             "Unable to write motion."},
            {writtenAlone([&](std::ostream& out) { builtScaling.write(out); }),
             "Unable to write scaling."},
        };
        std::string expected;
        Messages refusal;
        // The loop ends once a refusal is found. If the mapping at index 1 is refused, the
        // expected messages are its headline and its reasons, and faults in the motion or scaling
        // are not looked at.
        for (std::size_t i = 0; i < std::size(parts) && refusal.empty(); ++i) {
            // This comes before the refusal is checked, so a scaling without content is left out
            // whatever its writer would say. The expected bundle then ends with the motion.
            if (i == 3 && !scalingHasContent) break;
            if (!parts[i].part.refusal.empty()) {
                refusal = parts[i].part.refusal;
                // The headline of the part goes in front of the writer's own reasons, the order in
                // which the bundle writer reports them.
                refusal.insert(refusal.begin(), parts[i].failure);
            }
            // Also runs for the refused part, but that text is not used: with a refusal the round
            // ends before the expected text is compared.
            expected += (i > 0 ? "END:\n" : "") + parts[i].part.text;
        }

        kaWriteBundleFile(KtStr(path.c_str()), builtModel, *builtMapping, builtMotion, builtScaling);
        if (!refusal.empty()) {
            EXPECT_EQ(globalMessages(), refusal);
            EXPECT_EQ(readFile(path), "old contents\n");
            continue;
        }
        EXPECT_EQ(globalMessages(), Messages{});
        EXPECT_EQ(readFile(path), expected);
    }
}

// --- Conversion to standard body maps -----------------------------------------------

// The channels of a body map as (code, variable id) pairs, in list order.
std::vector<std::pair<int, int>> channelsOf(const KaUnlockedBodyMap* map) {
    std::vector<std::pair<int, int>> channels;
    // A body without a map gives an empty list, so a missing map shows up as a failed comparison
    // and not as a crash.
    if (!map) return channels;
    for (const KaUnlockedTransform* t : *map) channels.emplace_back(t->channelCode(), t->simpleVariableId());
    return channels;
}

using Channels = std::vector<std::pair<int, int>>;

// The source side: the root, body 5 below it and body 6 below body 5; a motion
// of two frames of six values.
class ConvertTest : public AnimationTest {
protected:
    // Source and target start out alike: same ids, same parents, same rest placements. A test
    // changes one side to create the difference it is about.
    void SetUp() override {
        AnimationTest::SetUp();
        addBodies(source, {{5, 0, "upper", translated(1, 0, 0)}, {6, 5, "lower", translated(0, 2, 0)}});
        addBodies(target, {{5, 0, "upper", translated(1, 0, 0)}, {6, 5, "lower", translated(0, 2, 0)}});
        // The values differ between the two frames, apart from the last one, so a conversion that
        // reads the wrong frame or the wrong variable is noticed.
        addFrames(motion, {frameWith(10, {0.3f, -0.2f, 0.1f, 1.5f, 0.25f, 0}),
                           frameWith(11, {-0.4f, 0.5f, 0.6f, -2, -0.75f, 0})});
        motion.setTag(KtStr("TAKE"), KtStr("4"));
    }

    KaModel source;
    KaModel target;
    KaMapping sourceMapping;
    KaMotion motion;
    KaMapping convertedMapping;
    KaMotion convertedMotion;
};

// A standard map lists tx, ty, tz, rz, ry, rx, which are codes 1, 2, 3, 6, 5, 4. A body with no
// driven translation keeps id 0 on the first three. Numbers run on from body to body: with
// rotations alone body 5 takes 1 to 3 and body 6 starts at 4; with a slide body 5 takes 1 to 6 and
// body 6 starts at 7.
TEST_F(ConvertTest, DrivenBodiesGetStandardMapsNumberedInBodyOrder) {
    struct Case {
        Channels upper;  // body 5's source channels
        Channels upperStandard;
        Channels lowerStandard;
    };
    const Channels rotationsOnly = {{6, 1}, {5, 2}, {4, 3}};
    // One driven translation is enough to give all three their numbers in the result. Variable 4
    // is shared with body 6, which does not stop the two bodies from getting separate variables.
    const Channels withSlide = {{1, 4}, {6, 1}, {5, 2}, {4, 3}};
    const Case cases[] = {
        {rotationsOnly, {{1, 0}, {2, 0}, {3, 0}, {6, 1}, {5, 2}, {4, 3}},
         {{1, 4}, {2, 5}, {3, 6}, {6, 7}, {5, 8}, {4, 9}}},
        {withSlide, {{1, 1}, {2, 2}, {3, 3}, {6, 4}, {5, 5}, {4, 6}},
         {{1, 7}, {2, 8}, {3, 9}, {6, 10}, {5, 11}, {4, 12}}},
    };
    for (const Case& c : cases) {
        KaMapping mapping;
        auto* upper = new KaUnlockedBodyMap;
        upper->bodyId = 5;
        for (const auto& [code, id] : c.upper) upper->appendTransform(code, id);
        mapping.addBodyMap(upper);
        // Body 6 slides along x by variable 4 and turns about z by variable 5.
        mapping.addBodyMap(newBodyMap(6, {{1, 4}, {6, 5}}));
        // The count is taken when both maps are in place, so that it covers the variables of each.
        mapping.recountVariables();

        kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, mapping, motion);
        EXPECT_EQ(globalMessages(), Messages{});
        EXPECT_EQ(channelsOf(convertedMapping.findBodyMap(5)), c.upperStandard);
        EXPECT_EQ(channelsOf(convertedMapping.findBodyMap(6)), c.lowerStandard);
        // The root has no source map and the same rest placement on both sides, so it gets no map.
        EXPECT_EQ(convertedMapping.findBodyMap(0), nullptr);
        // Numbering runs on without gaps, so the last number given to body 6 is the variable
        // count: 9 in the first case and 12 in the second.
        EXPECT_EQ(convertedMapping.variableCount, c.lowerStandard.back().second);
        EXPECT_EQ(animation_test::frameIds(convertedMotion), (std::vector<int>{10, 11}));
        EXPECT_EQ(animation_test::text(convertedMotion.tag(KtStr("TAKE"))), "4");

        // rz, ry, rx take the angles of the source rotation (Z, Y, X order);
        // body 6 slides by the value of variable 4 and turns by variable 5.
        const int upperRz = c.upperStandard[3].second;
        const int lowerTx = c.lowerStandard[0].second;
        for (int j = 0; j < 2; ++j) {
            const std::vector<float> in = valuesOf(*motion.frames.data[j]);
            const std::vector<float> out = valuesOf(*convertedMotion.frames.data[j]);
            // Has to hold before the values are indexed: the highest index used below, lowerTx +
            // 4, is the last one of the frame.
            ASSERT_EQ(out.size(), static_cast<std::size_t>(convertedMapping.variableCount));
            EXPECT_NEAR(out[upperRz - 1], in[0], 1e-5f) << j;
            EXPECT_NEAR(out[upperRz], in[1], 1e-5f) << j;
            EXPECT_NEAR(out[upperRz + 1], in[2], 1e-5f) << j;
            // Body 6 rests alike in both models, so its slide comes over unchanged: 1.5 in the
            // first frame and -2 in the second. Its turn lands three places further on, at rz, and
            // the channels the source did not drive come out as 0.
            EXPECT_NEAR(out[lowerTx - 1], in[3], 1e-5f) << j;
            EXPECT_NEAR(out[lowerTx], 0, 1e-5f) << j;
            EXPECT_NEAR(out[lowerTx + 1], 0, 1e-5f) << j;
            EXPECT_NEAR(out[lowerTx + 2], in[4], 1e-5f) << j;
            EXPECT_NEAR(out[lowerTx + 3], 0, 1e-5f) << j;
            EXPECT_NEAR(out[lowerTx + 4], 0, 1e-5f) << j;
        }
    }
}

TEST_F(ConvertTest, UndrivenBodyWithAnotherRestOrientationGetsAConstantCorrection) {
    // The four entries turn the rest orientation of body 6 a quarter about z: its x axis now
    // points along y, and its y axis along minus x.
    target.bodies.data[6]->coordSystem.m[0] = 0.0f;
    target.bodies.data[6]->coordSystem.m[1] = 1.0f;
    target.bodies.data[6]->coordSystem.m[4] = -1.0f;
    target.bodies.data[6]->coordSystem.m[5] = 0.0f;
    // Body 6 gets no source map. It has one in the result purely because its rest orientations
    // differ.
    sourceMapping.addBodyMap(newBodyMap(5, {{6, 1}}));
    sourceMapping.recountVariables();
    kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, sourceMapping, motion);
    // The correction is a pure rotation, so the translations keep id 0. The rotation numbers 4 to
    // 6 follow the 1 to 3 of body 5, which is the driven one.
    EXPECT_EQ(channelsOf(convertedMapping.findBodyMap(6)), (Channels{{1, 0}, {2, 0}, {3, 0}, {6, 4}, {5, 5}, {4, 6}}));
    const std::vector<float> first = valuesOf(*convertedMotion.frames.data[0]);
    const std::vector<float> second = valuesOf(*convertedMotion.frames.data[1]);
    ASSERT_EQ(first.size(), 6u);
    // Indexes 3 to 5 are the rotations of body 6. They must be identical in both frames although
    // the source values differ, since they depend on the two rest orientations alone.
    for (int k = 3; k < 6; ++k) EXPECT_EQ(first[k], second[k]) << k;
}

TEST_F(ConvertTest, TheRootIsConvertedWhenDriven) {
    // Drives the root's ty by variable 1. In the result tx comes first, so the same value moves to
    // variable 2.
    sourceMapping.addBodyMap(newBodyMap(0, {{2, 1}}));
    sourceMapping.recountVariables();
    kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, sourceMapping, motion);
    EXPECT_EQ(channelsOf(convertedMapping.findBodyMap(0)), (Channels{{1, 1}, {2, 2}, {3, 3}, {6, 4}, {5, 5}, {4, 6}}));
    // Index 1 is variable 2, the standard ty. The value -0.4 is the first one of the second source
    // frame.
    EXPECT_NEAR(valuesOf(*convertedMotion.frames.data[1])[1], -0.4f, 1e-6f);
}

TEST_F(ConvertTest, SourceBodyMissingFromTheTargetIsLeftOutWithAWarning) {
    // Added to the source alone. Body 9 uses variable 1 and body 5 variable 2, so the result also
    // shows that a body left out takes no numbers with it: body 5 starts at 1.
    source.addBody(9, 0, "extra", translated(0, 0, 1));
    sourceMapping.addBodyMap(newBodyMap(9, {{6, 1}}));
    sourceMapping.addBodyMap(newBodyMap(5, {{6, 2}}));
    sourceMapping.recountVariables();
    // The target mapping is cleared first.
    convertedMapping.addBodyMap(newBodyMap(3, {{4, 12}}));
    convertedMapping.recountVariables();
    kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, sourceMapping, motion);
    // This form of the messages shows the severity, which matters here: the missing body is a
    // warning and the rest of the conversion goes on.
    EXPECT_EQ(figmerge_test::messages(),
              (std::vector<std::string>{"WARNING: The target model has no body with id 9; its motion is left out."}));
    EXPECT_EQ(convertedMapping.findBodyMap(3), nullptr);
    EXPECT_EQ(convertedMapping.findBodyMap(9), nullptr);
    EXPECT_EQ(channelsOf(convertedMapping.findBodyMap(5)), (Channels{{1, 0}, {2, 0}, {3, 0}, {6, 1}, {5, 2}, {4, 3}}));
    EXPECT_EQ(convertedMapping.variableCount, 3);

    // Under an error the warning is not pushed.
    ktGlobalMessages.clear();
    // With an error already in the list, the second conversion must leave the list exactly as it
    // was.
    ktReportError("An earlier failure.");
    kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, sourceMapping, motion);
    EXPECT_EQ(globalMessages(), Messages{"An earlier failure."});
}

TEST_F(ConvertTest, SourcesThatAreAlsoTargetsAreReadFromCopies) {
    sourceMapping.addBodyMap(newBodyMap(5, {{6, 1}, {5, 2}, {4, 3}}));
    sourceMapping.addBodyMap(newBodyMap(6, {{1, 4}, {6, 5}}));
    sourceMapping.recountVariables();
    KaLockedVariableSet locked;
    sourceMapping.lockedVariables = &locked;
    // The reference result, written to separate objects. It has to be made first, because the call
    // below overwrites its own sources.
    kaConvertMotionToBodyMaps(convertedMapping, convertedMotion, source, target, sourceMapping, motion);

    // The mapping and the motion are source and target at once. The target mapping is cleared at
    // the start, so without copies the conversion would find no source maps to read.
    kaConvertMotionToBodyMaps(sourceMapping, motion, source, target, sourceMapping, motion);
    EXPECT_TRUE(sourceMapping.equals(convertedMapping));
    EXPECT_EQ(sourceMapping.variableCount, convertedMapping.variableCount);
    EXPECT_TRUE(motion.equals(convertedMotion));
    // The target's maps are replaced, but the set of locked variables it points to stays attached.
    EXPECT_EQ(sourceMapping.lockedVariables, &locked);
}

}  // namespace
