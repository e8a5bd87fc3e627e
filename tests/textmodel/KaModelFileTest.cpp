/*
 * Checks reading a model from its two text formats and writing it back, through streams and files,
 * and what failures leave behind in messages, model and directory. Two small texts, one per format
 * version, feed the reading tests, while the writing tests start from models built in memory or
 * read from the older text. Failures are judged by the texts in the shared ktGlobalMessages list,
 * so a loop has to clear it between cases or earlier messages would count against the next one.
 * The largest test takes KaModelData::fromModel followed by its writeFile as the reference that
 * KaModel::writeFile must match, on pools of one and of four threads.
 */
#include "ConvertTestSupport.h"
#include "model/KaBodyList.h"
#include "model/KaModel.h"
#include "support/MessageTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaReadBodyList.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using figmerge_test::globalTexts;
using figmerge_test::TempDir;
using figmerge_test::writeFile;

// GoogleTest builds a new fixture object for each test, so each has its own dir_. The tests reuse
// names such as hip.mdl and out.mdl and check that files do not exist, which works only while no
// test sees another's files.
class ModelFileTest : public figmerge_test::GlobalMessagesTest {
protected:
    TempDir dir_;
};


// Body hip has ID 3 and one triangle, whose indices 1 2 3 count from one into the three
// coordinates. Other tests depend on these values: ID 3 gives the body list its four slots, and
// the bare name skin.png is what readFile joins to a directory.
const std::string textModel =
    "Kel Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: hip\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n"
    "  }\n  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.5 0.5\n  TEXTURE {\n    NAME: skin.png\n  }\n}\n"
    "VERTICES {\n  NAME: hip_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: hip\n  VERTICES: hip_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

// One body, one material and one triangle again, in the 1.30 layout. The F line's 4 1 3 stand for
// body 4 (leg), material 1 (bark) and the three vertices that follow. The names differ from those
// in textModel, so a test that reads both texts can tell which model is left.
const std::string legacyModel =
    "Kel Graphic Model File\nv1.30\n"
    "   X\n leg\n 4\n <NOT_YET_ASSIGNED>\n 0\n  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\n"
    "M   1  bark\n3   0.5   0.25   0\n0\n"
    "F   4   1   3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n";

TEST_F(ModelFileTest, ReadDispatchesOnTheVersion) {
    struct Case {
        std::string text;
        // The dataFileVersion expected after the read. It is set to 0 beforehand, so 0 here means
        // that a refused read left the field alone.
        float version;
        const char* body;  // the body read, or null for a refused file
        std::vector<std::string> messages;
    };
    // Versions 2.01 and 0.90 lie just outside the accepted range of 1.00 to 2.00. The last two
    // cases differ in how the identifier is off: a shortened one passes, but one with a trailing
    // blank is longer than the real one and is refused.
    const Case cases[] = {
        {legacyModel, 1.3f, "leg", {}},
        {textModel, 2.0f, "hip", {}},
        {"Kel Graphic Model File\nv2.01\n", 0, nullptr,
         {"File is not a valid Kel Graphic Model File.",
          "Unsupported datafile version 2.01. Application supports versions 1.00 through 2.00."}},
        {"Kel Graphic Model File\nv0.90\n", 0, nullptr,
         {"File is not a valid Kel Graphic Model File.",
          "Unsupported datafile version 0.90. Application supports versions 1.00 through 2.00."}},
        {"Kel Graphic Model\nv2.00\n", 2.0f, nullptr, {}},  // a leading part of the identifier passes
        {"Kel Graphic Model File \nv2.00\n", 0, nullptr,
         {"File is not a valid Kel Graphic Model File.", "Invalid datafile type."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        ktGlobalMessages.clear();
        KaModel model;
        model.dataFileVersion = 0;
        std::istringstream in(c.text);

        model.read(in, KtStr("/models"));

        EXPECT_EQ(globalTexts(), c.messages);
        EXPECT_EQ(model.dataFileVersion, c.version);
        if (c.body) {
            ASSERT_TRUE(model.findBodyByName(c.body));
            EXPECT_EQ(model.polygons.size(), 1u);
            EXPECT_EQ(model.materials.count, 1);
        } else {
            // This also covers the shortened identifier: that file is accepted and sets the
            // version, but it has no sections, so no body may appear.
            EXPECT_EQ(model.bodyCount(), 0);
        }
    }
}

TEST_F(ModelFileTest, ReadingEmptiesTheModelButKeepsFlagAndUnits) {
    KaModel model;
    std::istringstream first(legacyModel);
    model.read(first, KtStr("."));
    model.combineVertexNormals = false;
    // Set between the two reads. Neither text mentions units, so METERS at the end can only be the
    // value that survived the second read.
    model.lengthUnits = "METERS";
    std::istringstream second(textModel);

    model.read(second, KtStr("."));

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(model.findBodyByName("leg"), nullptr);
    EXPECT_NE(model.findBodyByName("hip"), nullptr);
    EXPECT_EQ(model.findMaterialByName("bark"), nullptr);
    EXPECT_STREQ(model.lengthUnits.c_str(), "METERS");
}

TEST_F(ModelFileTest, ReadFileJoinsTextureNamesToTheFilesDirectory) {
    const std::string path = dir_.file("hip.mdl");
    writeFile(path, textModel);

    KaModel model;
    model.readFile(path.c_str());

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    const KaMaterial* skin = model.findMaterialByName("skin");
    ASSERT_TRUE(skin && skin->textures.count == 1);
    // The file says only skin.png; the directory in front of it must come from the path given to
    // readFile.
    EXPECT_STREQ(skin->textures.data[0].fileName.c_str(), dir_.file("skin.png").c_str());
}

// The README shows this fixture as the smallest useful text model; it must
// stay in the README word for word and read without a message.
TEST_F(ModelFileTest, ReadmesMinimalModelReadsAndIsQuotedWordForWord) {
    const std::string path = figmerge_test::dataPath("textmodel/minimal.mdl");
    // The fixture as a README code block would hold it: four blanks before each line, but nothing
    // on empty lines, since trailing blanks there would break the word for word match.
    std::string indented;
    std::istringstream lines(figmerge_test::readFile(path));
    for (std::string line; std::getline(lines, line);) indented += line.empty() ? "\n" : "    " + line + "\n";
    // The quoted text already ends in a line break, so the extra breaks around it demand an empty
    // line before and after the block. A README that quotes only part of the fixture, or runs on
    // directly after it, fails.
    EXPECT_NE(figmerge_test::readFile(figmerge_test::dataPath("../../README.md")).find("\n\n" + indented + "\n"),
              std::string::npos);

    KaModel model;
    model.readFile(path.c_str());

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    const KaBody* plate = model.findBodyByName("plate");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->id(), 1);
    ASSERT_NE(model.findMaterialByName("steel"), nullptr);
    ASSERT_EQ(model.polygons.size(), 1u);
    EXPECT_EQ(model.polygons[0]->vertexCount(), 4);
}

TEST_F(ModelFileTest, ReadFileFindsTheCompressedVariant) {
    const std::string path = dir_.file("hip.mdl");
    {
        KtCompOFStream out;
        out.open((path + ".gz").c_str(), &ktGlobalMessages);
        out << textModel;
        out.close();
    }
    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    // With the plain file absent, a successful read below can only have come from hip.mdl.gz.
    ASSERT_FALSE(std::filesystem::exists(path));

    KaModel model;
    model.readFile(path.c_str());

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_NE(model.findBodyByName("hip"), nullptr);
    // The texture still lands beside the path that was asked for, just as with an uncompressed
    // file.
    EXPECT_STREQ(model.findMaterialByName("skin")->textures.data[0].fileName.c_str(), dir_.file("skin.png").c_str());
}

TEST_F(ModelFileTest, ReadFileFailures) {
    const std::string missing = dir_.file("missing.mdl");
    const std::string broken = dir_.file("broken.mdl");
    // The header and the INCLUDE block are well formed, so the failure comes from the sub-model,
    // after reading has begun.
    writeFile(broken, "Kel Graphic Model File\nv2.00\nINCLUDE {\n  FILE_NAME: " + missing + "\n}\n");
    const std::string badHeader = dir_.file("bad.mdl");
    writeFile(badHeader, "A Picture\nv2.00\n");
    struct Case {
        std::string path;
        std::vector<std::string> messages;
    };
    // Messages run from the outermost failure to its cause. For the broken file that means the
    // file being read, then the include, then the open that failed and why.
    const Case cases[] = {
        {missing, {"Unable to open \"" + missing + "\".", "File does not exist."}},
        {broken,
         {"Unable to read '" + broken + "'.", "Unable to include sub-model.", "Unable to open \"" + missing + "\".",
          "File does not exist."}},
        {badHeader,
         {"Unable to read '" + badHeader + "'.", "File is not a valid Kel Graphic Model File.",
          "Invalid datafile type."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ktGlobalMessages.clear();
        KaModel model;
        // Gives the model old content, so that an empty model afterwards shows that the read
        // removed it.
        model.addRootBody();
        model.addBody(1, 0, "old", ktMat4Identity);

        model.readFile(c.path.c_str());

        EXPECT_EQ(globalTexts(), c.messages);
        // A file that cannot be opened is left out of this check; only the two reads that got as
        // far as the contents are required to have emptied the model.
        if (c.path != missing) {
            EXPECT_EQ(model.bodies.count, 0);  // emptied by the failed read
        }
    }
}

TEST_F(ModelFileTest, PendingErrorStopsReadFileBeforeReading) {
    const std::string path = dir_.file("hip.mdl");
    writeFile(path, textModel);
    // The file itself is valid, so the pending error is the only thing that can keep hip out of
    // the model. The unchanged message list also shows that readFile adds nothing of its own.
    ktReportError("Earlier failure.");

    KaModel model;
    model.readFile(path.c_str());

    EXPECT_EQ(globalTexts(), std::vector<std::string>{"Earlier failure."});
    EXPECT_EQ(model.findBodyByName("hip"), nullptr);
}

TEST_F(ModelFileTest, WriteFileWritesTheTextFormatThatReadsBack) {
    KaModel model;
    std::istringstream in(legacyModel);
    model.read(in, KtStr("."));
    const std::string path = dir_.file("out.mdl");

    model.writeFile(path.c_str());

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    // rfind with start position 0 can match only at the beginning, so this tests the prefix: a
    // model read from version 1.30 is written as 2.00.
    EXPECT_EQ(figmerge_test::readFile(path).rfind("Kel Graphic Model File\nv2.00\n", 0), 0u);
    KaModel back;
    back.readFile(path.c_str());
    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(back.findBodyByName("leg")->id(), 4);
    EXPECT_EQ(back.polygons.size(), 1u);
}

TEST_F(ModelFileTest, WriteFileWritesNothingWhenTheConversionFails) {
    KaModel model;
    model.addRootBody();
    KaPolygon polygon(0, 0);
    // The points are (0,0), (1,1) and (2,0), a proper triangle, which leaves the body it is put on
    // as the reason for the refusal.
    for (int i = 0; i < 3; ++i) polygon.vertices.append(KaVertex(KtPoint{float(i), float(i % 2), 0}));
    model.addPolygonCopy(0, polygon);  // the root cannot hold geometry in a text model
    const std::string path = dir_.file("out.mdl");

    model.writeFile(path.c_str());

    ASSERT_FALSE(globalTexts().empty());
    // Only the outermost message is fixed here; the more detailed ones behind it may change
    // without breaking this test.
    EXPECT_EQ(globalTexts().front(), "Unable to convert to kel format v2.0.");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A model of every kind of element, spread over bodies of which one has
// bones alone, one no geometry and one slot stays empty.
void buildModelOfEveryKind(KaModel& model) {
    using namespace convert_test;
    putRoot(model);
    putMaterial(model, 1, "skin");
    putMaterial(model, 2, "cloth");
    // The effects below refer to face and frown, and the cases that blend to wink need that name
    // to stay absent from this group.
    model.sliderGroups.append(new KaMDSliderGroup(sliderGroup("face", {"smile", "frown"})));
    for (int id = 1; id <= 7; ++id) {
        if (id == 5) continue;
        // Bodies 1 and 2 hang from the root and later ones from the body two before, so 3 is under
        // 1 and 6 under 4. This gives chains of parents rather than a flat list.
        putBody(model, id, id <= 2 ? 0 : id - 2, ("part " + std::to_string(id)).c_str());
        if (id == 4) continue;  // no geometry
        if (id == 6) {
            putBone(model, id, 2, KtPoint{0, 0, 0}, KtPoint{0, 1, 0});
            continue;
        }
        // Using the ID as a coordinate gives each body different numbers, so geometry written
        // under the wrong body would change the file.
        const float z = float(id);
        // This must stay the first polygon of its body and keep four vertices: the cases below
        // reach it as polygonList[0] and change vertices.data[0] to data[3].
        KaPolygon* polygon = putPolygon(model, id, 1, {vertex(0, 0, z), vertex(1, 0, z), vertex(1, 1, z), vertex(0, 1, z)});
        polygon->vertices.data[1].addEffect(new KaVertexBlendEffect(KtPoint{0, 1, 0}, "face", "frown"));
        polygon->vertices.data[2].addEffect(new KaVertexFlexEffect(0.25f));
        putTexturedPolygon(model, id, 2, {vertex(0, 0, z), vertex(2, 0, z), vertex(0, 2, z)},
                           {KaTextureCoords(0, 0), KaTextureCoords(1, 0), KaTextureCoords(0, 1)});
        // The second and third positions are equal on purpose, so that even the basic model has a
        // strip that repeats a vertex.
        putMesh(model, id, 2, {vertex(0, 0, -z), vertex(1, 0, -z), vertex(1, 0, -z), vertex(0, 1, -z)});
        putTexturedMesh(model, id, 1, {vertex(3, 0, z), vertex(4, 0, z), vertex(3, 1, z)},
                        {KaTextureCoords(0.5f, 0), KaTextureCoords(1, 1), KaTextureCoords(0, 1)});
        putLine(model, id, 1, {vertex(0, 0, z), vertex(5, 5, z)});
        putBone(model, id, 1, KtPoint{0, 0, 0}, KtPoint{z, 0, 0});
    }
}

// writeFile converts the bodies while it writes the file, on the task pool.
// What it writes and says must be what converting the whole model first and
// then writing the text model gives, whatever stops the writing and on a
// pool of any size.
TEST_F(ModelFileTest, WriteFileGivesWhatTheWholeConversionAndTheTextModelsWriteFileGive) {
    using namespace convert_test;
    struct Case {
        const char* name;
        // Applied to a fresh model from buildModelOfEveryKind, so changes do not add up from case
        // to case. It may also touch the global messages, as the pending error case does.
        std::function<void(KaModel&)> change;
        std::string file;  // the file written to, in the test's directory unless absolute
    };
    const Case cases[] = {
        {"every kind", [](KaModel&) {}, "out.mdl"},
        {"compressed", [](KaModel&) {}, "out.mdl.gz"},
        // Bodies large enough to be written in several tasks side by side,
        // with elements of every kind, vertices that several elements share
        // and strips that repeat a position.
        {"bodies written in several tasks",
         [](KaModel& m) {
             for (const int id : {1, 3, 7}) {
                 for (int k = 0; k < 1500; ++k) {
                     // Lays the triangles on a grid 40 wide: k = 41 gives x = 1, y = 1 and the
                     // corners (1,1), (2,1), (1,2). Neighbours therefore have corners in common.
                     // The different remainders of k below mix the kinds of element along the way.
                     const float x = float(k % 40);
                     const float y = float(k / 40);
                     putPolygon(m, id, 1 + k % 2, {vertex(x, y, 0), vertex(x + 1, y, 0), vertex(x, y + 1, 0)});
                     if (k % 3 == 0)
                         putTexturedPolygon(m, id, 2, {vertex(x, y, 1), vertex(x + 1, y, 1), vertex(x, y + 1, 1)},
                                            {KaTextureCoords(x, 0), KaTextureCoords(0, y), KaTextureCoords(1, 1)});
                     if (k % 5 == 0) {
                         const KaVertex first = vertex(x, y, 2);
                         putMesh(m, id, 1, {first, first, vertex(x + 1, y, 2), vertex(x, y + 1, 2)});
                     }
                     if (k % 7 == 0) putLine(m, id, 2, {vertex(x, y, 3), vertex(x + 2, y, 3), vertex(x, y + 2, 3)});
                 }
             }
         },
         "out.mdl"},
        {"a mesh too short", [](KaModel& m) { putMesh(m, 3, 1, {vertex(9, 9, 9), vertex(8, 8, 8)}); }, "out.mdl"},
        {"a blend to a missing slider",
         [](KaModel& m) {
             m.bodies.data[3]->polygonList[0]->vertices.data[3].addEffect(
                 new KaVertexBlendEffect(KtPoint{1, 0, 0}, "face", "wink"));
         },
         "out.mdl"},
        {"blends that share their names, then one to a missing slider",
         [](KaModel& m) {
             // The first three effects are built from the same two string objects and refer to an
             // existing slider; only the fourth names the missing one. The error must still be
             // found after a run of blends with repeated names.
             const KtStr face("face");
             const KtStr frown("frown");
             KtDArray<KaVertex>& vertices = m.bodies.data[3]->polygonList[0]->vertices;
             for (int i = 0; i < 3; ++i)
                 vertices.data[i].addEffect(new KaVertexBlendEffect(KtPoint{1, 0, 0}, face, frown));
             vertices.data[3].addEffect(new KaVertexBlendEffect(KtPoint{1, 0, 0}, face, "wink"));
         },
         "out.mdl"},
        {"an unknown material", [](KaModel& m) { putLine(m, 7, 5, {vertex(0, 0, 0), vertex(1, 1, 1)}); }, "out.mdl"},
        // Numbers that no reader of the file takes.
        {"a vertex at no number",
         [](KaModel& m) { m.bodies.data[3]->polygonList[0]->vertices.data[2].y = std::nanf(""); }, "out.mdl"},
        {"a flex weight beyond every number",
         [](KaModel& m) {
             m.bodies.data[7]->polygonList[0]->vertices.data[0].addEffect(new KaVertexFlexEffect(INFINITY));
         },
         "out.mdl"},
        {"a blend vector of no number",
         [](KaModel& m) {
             m.bodies.data[3]->polygonList[0]->vertices.data[0].addEffect(
                 new KaVertexBlendEffect(KtPoint{0, std::nanf(""), 0}, "face", "smile"));
         },
         "out.mdl"},
        {"a texture coordinate of no number",
         [](KaModel& m) { m.bodies.data[1]->texturedTriangleMeshList[0]->textureCoords.data[1].v = std::nanf(""); },
         "out.mdl"},
        {"a bone beyond every number", [](KaModel& m) { m.bodies.data[6]->boneList[0]->second.x = -INFINITY; },
         "out.mdl"},
        {"a body frame of no number", [](KaModel& m) { m.bodies.data[2]->coordSystem.m[13] = std::nanf(""); },
         "out.mdl"},
        {"a material colour beyond every number",
         [](KaModel& m) {
             m.findMaterialByName("skin")->addAttribute(KaMatDiffuseAttr(INFINITY, 0, 0));
         },
         "out.mdl"},
        {"a body name that would not read back", [](KaModel& m) { m.bodies.data[2]->bodyName = "part\t2"; }, "out.mdl"},
        {"a material name that only its group would not read back",
         [](KaModel& m) { m.findMaterialByName("cloth")->name = "cloth\nred"; }, "out.mdl"},
        {"an error already pending", [](KaModel&) { ktReportError("Earlier failure."); }, "out.mdl"},
        {"a device that fills up", [](KaModel&) {}, "/dev/full"},
        {"a directory that does not exist", [](KaModel&) {}, "missing/out.mdl"},
    };
    for (const Case& c : cases) {
        const std::string path = c.file[0] == '/' ? c.file : dir_.file(c.file);
        // Turns a run into one string, messages first and then the file's contents or its absence,
        // so a single comparison covers both. It also removes the file and clears the messages,
        // which lets the next run start from the same state.
        auto outcome = [&path]() {
            std::string seen;
            for (const std::string& text : globalTexts()) seen += text + "\n";
            // Paths under /dev/ are devices: /dev/full must be neither read back nor removed, so
            // only the messages count there.
            if (path[0] != '/' || path.rfind("/dev/", 0) != 0) {
                seen += std::filesystem::exists(path) ? "file:\n" + figmerge_test::readFile(path) : "no file";
                std::filesystem::remove(path);
            }
            ktGlobalMessages.clear();
            return seen;
        };

        KaModel model;
        buildModelOfEveryKind(model);
        c.change(model);
        // Recorded before the conversion, which may raise errors of its own. It tells the loop
        // below whether the error was there from the start.
        const bool pending = ktErrorPending();
        KaModelData whole;
        // The reference result: convert everything first, and write only if no error is pending.
        // An error already pending also ends in the conversion message.
        whole.fromModel(model, true);
        if (ktErrorPending()) {
            ktReportError("Unable to convert to kel format v2.0.");
        } else {
            whole.writeFile(path.c_str());
        }
        const std::string expected = outcome();

        for (const int threads : {1, 4}) {
            // outcome() has cleared the earlier error, so it is reported again before each run to
            // give the same starting point as the reference had.
            if (pending) ktReportError("Earlier failure.");
            {
                const figmerge_test::PoolSize size(threads);
                // The same model is written for both pool sizes, so a write that altered it would
                // show up in the second comparison.
                model.writeFile(path.c_str());
            }
            EXPECT_EQ(outcome(), expected) << c.name << " on " << threads << " threads";
        }
    }
}

// A name whose written line a block scanner would take as opening a block
// (a '{' followed only by blanks, tabs and perhaps a comment) stops writeFile
// before the file is made, with the text model writer's refusal, on a pool
// of any size.
TEST_F(ModelFileTest, WriteFileRefusesANameWhoseLineWouldOpenABlock) {
    // The names reach bodies, materials and sliders, one case each. The lambdas capture nothing,
    // which is what lets them be stored as plain function pointers.
    const struct {
        const char* name;
        void (*put)(KaModel&, const char*);
    } cases[] = {
        {"part{", [](KaModel& m, const char* n) { m.bodies.data[2]->bodyName = n; }},
        {"cloth{#red", [](KaModel& m, const char* n) { m.findMaterialByName("cloth")->name = n; }},
        // A ':' before the brace makes no difference to such a scanner.
        {"smile:{#wide",
         [](KaModel& m, const char* n) {
             // Renaming smile leaves the model consistent, because the blend effects built above
             // refer only to frown. The refusal is then due to the name and not to a missing
             // slider.
             for (KaMDSliderGroup* group : KtListRange(m.sliderGroups))
                 for (KtStr& slider : group->sliders)
                     if (slider == "smile") slider = n;
         }},
    };
    const std::string path = dir_.file("out.mdl");
    for (const auto& c : cases) {
        KaModel model;
        buildModelOfEveryKind(model);
        c.put(model, c.name);
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
            {
                const figmerge_test::PoolSize size(threads);
                model.writeFile(path.c_str());
            }
            // The first message speaks of writing, not of converting, so the conversion has to
            // accept the name and the writer has to turn it down.
            EXPECT_EQ(globalTexts(), (std::vector<std::string>{"Unable to write '" + path + "'.",
                                                               std::string("The name \"") + c.name +
                                                                   "\" would not read back as it is."}));
            EXPECT_FALSE(std::filesystem::exists(path));
            ktGlobalMessages.clear();
        }
    }
}

TEST_F(ModelFileTest, BodyListKeepsOnlyTheHierarchy) {
    KaBodyList list;
    std::istringstream in(textModel);

    kaReadBodyList(list, in);

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    // Slots are indexed by body ID, so hip with ID 3 needs the slots 0 to 3.
    ASSERT_EQ(list.bodies.count, 4);
    ASSERT_TRUE(list.bodies.data[3]);
    EXPECT_STREQ(list.bodies.data[3]->bodyName.c_str(), "hip");

    // This overload takes a path instead of a stream. The list still holds the four slots from the
    // first read, and the count must not change when the file cannot be opened.
    kaReadBodyList(list, dir_.file("missing.mdl").c_str());  // a failed read leaves the list
    EXPECT_EQ(list.bodies.count, 4);
}

}  // namespace
