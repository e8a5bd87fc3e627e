#include "support/MessageTestSupport.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "textmodel/KaMDIncludedModel.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using figmerge_test::dataPath;
using figmerge_test::globalTexts;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;

class IncludeTest : public figmerge_test::GlobalMessagesTest {
protected:

    // Writes a text model file (the header is added) and returns its path.
    std::string model(const std::string& name, const std::string& sections) {
        const std::string path = dir_.file(name);
        writeFile(path, "Kel Graphic Model File\nv2.00\n" + sections);
        return path;
    }

    // Reads a file with its includes resolved.
    KaModelData read(const std::string& path) {
        KaModelData data;
        data.readFile(path.c_str(), true);
        return data;
    }

    std::string include(const std::string& name, int offset, const std::string& suffix) {
        return "INCLUDE {\n  FILE_NAME: " + dir_.file(name) + "\n  BODY_ID_OFFSET: " + std::to_string(offset) +
               "\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n";
    }

    TempDir dir_;
};


std::string body(const std::string& name, const std::string& parent, int id = 0) {
    return "BODY {\n  NAME: " + name + "\n" + (id ? "  ID: " + std::to_string(id) + "\n" : "") +
           "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent +
           "\n}\n";
}

std::string material(const std::string& name, const std::string& diffuse) {
    return "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: " + diffuse + "\n}\n";
}

// A vertex set of three points and a geometry of one triangle in material.
std::string triangle(const std::string& bodyName, const std::string& setName, const std::string& materialName) {
    return "VERTICES {\n  NAME: " + setName + "\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n" +
           "GEOMETRY {\n  BODY: " + bodyName + "\n  VERTICES: " + setName + "\n  MATERIAL_GROUP {\n    MATERIAL: " +
           materialName + "\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

std::vector<std::string> bodyNames(const KaModelData& data) {
    std::vector<std::string> names;
    for (const KaMDBody* b : data.bodies) {
        std::string name = b->name.c_str();
        if (!b->idUnset) name.append("#").append(std::to_string(b->id));
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> materialNames(const KaModelData& data) {
    std::vector<std::string> names;
    for (const KaMDMaterial* m : data.materials) names.emplace_back(m->name.c_str());
    return names;
}

// The material of each geometry's first group, as "body:material".
std::vector<std::string> geometryMaterials(const KaModelData& data) {
    std::vector<std::string> uses;
    for (const KaMDGeometry* g : data.geometries)
        for (const KaMDMaterialGroup* group : KtListRange(g->materialGroups))
            uses.push_back(std::string(g->body.c_str()) + ":" + group->material.c_str());
    return uses;
}

TEST_F(IncludeTest, IncludeOnlyFileYieldsTheUnionOfTheIncludedModels) {
    model("a.mdl", body("hip", "GLOBAL", 1) + body("leg", "hip", 2));
    model("b.mdl", body("hip", "GLOBAL") + body("arm", "hip"));
    const std::string top = model("top.mdl", include("a.mdl", 10, "_a") + include("b.mdl", 0, "_b"));

    const KaModelData data = read(top);

    EXPECT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(bodyNames(data), (std::vector<std::string>{"hip_a#11", "leg_a#12", "hip_b", "arm_b"}));
    EXPECT_STREQ(data.bodies.data[1]->parentName.c_str(), "hip_a");
    EXPECT_STREQ(data.bodies.data[2]->parentName.c_str(), "GLOBAL");
    EXPECT_EQ(data.includes.count, 0);
}

TEST_F(IncludeTest, DuplicateBodiesFailTheirInclude) {
    struct Case {
        int firstId, secondId;
        std::string cause;
    };
    const Case cases[] = {{1, 2, "Duplicate body name hip."}, {4, 4, "Duplicate body id 4."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        ktGlobalMessages.clear();
        model("a.mdl", body("hip", "GLOBAL", c.firstId));
        model("b.mdl", body("hip", "GLOBAL", c.secondId));
        const std::string top = model("top.mdl", include("a.mdl", 0, "") + include("b.mdl", 0, ""));

        const KaModelData data = read(top);

        const std::vector<std::string> expected{"Unable to read '" + top + "'.",
                                                "Unable to include file " + dir_.file("b.mdl") + ".", c.cause};
        EXPECT_EQ(globalTexts(), expected);
        EXPECT_EQ(bodyNames(data), std::vector<std::string>{"hip#" + std::to_string(c.firstId)});
    }
}

TEST_F(IncludeTest, BodyIdBeyondTheLimitAfterNestedOffsetsFails) {
    model("a.mdl", body("hip", "GLOBAL", 16777000));
    model("middle.mdl", include("a.mdl", 100, "_m"));
    const std::string top = model("top.mdl", include("middle.mdl", 200, "_t"));

    read(top);

    const std::vector<std::string> expected{"Unable to read '" + top + "'.",
                                            "Unable to include file " + dir_.file("middle.mdl") + ".",
                                            "Body \"hip_m_t\" has an invalid id (16777300)."};
    EXPECT_EQ(globalTexts(), expected);
}

// A suffix that makes a body's name one that a reader takes for the root,
// "GLOBAL" or the root's own name, fails the include as a suffix that makes
// a taken name does, in place of that message, also where the suffixes of
// two levels make it; a name that no suffix made stays as it was.
TEST_F(IncludeTest, SuffixThatMakesAReservedBodyNameFailsTheInclude) {
    enum class Fails { no, atTheTop, inTheMiddle };
    struct Case {
        const char* name;
        std::string part;          // part.mdl, which middle.mdl includes under middleSuffix
        const char* middleSuffix;
        const char* topSuffix;     // top.mdl includes middle.mdl under it
        std::string topBodies;
        Fails fails;
        const char* cause;
    };
    const Case cases[] = {
        {"the top's suffix", body("GLOB", "GLOBAL", 1) + body("hand", "GLOB", 2), "", "AL", "", Fails::atTheTop,
         "Reserved body name GLOBAL."},
        {"the suffixes of two levels", body("GLO", "GLOBAL", 1), "B", "AL", "", Fails::atTheTop,
         "Reserved body name GLOBAL."},
        {"a name the top has as well", body("GLOB", "GLOBAL", 1), "", "AL", body("GLOBAL", "GLOBAL", 5),
         Fails::atTheTop, "Reserved body name GLOBAL."},
        {"the root's name", body("ReferenceSystem", "GLOBAL", 1), "Zero", "_x", "", Fails::inTheMiddle,
         "Reserved body name ReferenceSystemZero."},
        {"a name no suffix made", body("GLOBAL", "GLOBAL", 1), "", "", "", Fails::no, nullptr},
        {"a suffix that makes another name", body("GLOB", "GLOBAL", 1) + body("hand", "GLOB", 2), "", "AX", "",
         Fails::no, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktGlobalMessages.clear();
        model("part.mdl", c.part);
        const std::string middle = model("middle.mdl", include("part.mdl", 0, c.middleSuffix));
        const std::string top = model("top.mdl", c.topBodies + include("middle.mdl", 10, c.topSuffix));

        read(top);

        std::vector<std::string> expected;
        if (c.fails == Fails::atTheTop)
            expected = {"Unable to read '" + top + "'.", "Unable to include file " + middle + ".", c.cause};
        if (c.fails == Fails::inTheMiddle)
            expected = {"Unable to read '" + top + "'.", "Unable to include sub-model.",
                        "Unable to read '" + middle + "'.", "Unable to include file " + dir_.file("part.mdl") + ".",
                        c.cause};
        EXPECT_EQ(globalTexts(), expected);
    }
}

TEST_F(IncludeTest, MaterialsAreReusedOrRenamed) {
    // skin is equal to the including skin; cloth and coat differ from theirs;
    // tan is equal to the including skin under another name.
    model("part.mdl", material("skin", "1 0.5 0.5") + material("cloth", "0 0 1") + material("coat", "0 1 0") +
                          material("tan", "1 0.5 0.5") + body("arm", "GLOBAL") + triangle("arm", "arm_vertices", "skin") +
                          body("hand", "arm") + triangle("hand", "hand_vertices", "cloth") + body("cuff", "hand") +
                          triangle("cuff", "cuff_vertices", "coat"));
    const std::string top =
        model("top.mdl", material("skin", "1 0.5 0.5") + material("cloth", "1 1 1") + material("coat", "0.5 0.5 0.5") +
                             material("coat_L", "0.25 0.25 0.25") + include("part.mdl", 0, "_L"));

    const KaModelData data = read(top);

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(materialNames(data),
              (std::vector<std::string>{"skin", "cloth", "coat", "coat_L", "cloth_L", "coat_L_2", "tan"}));
    EXPECT_EQ(geometryMaterials(data),
              (std::vector<std::string>{"arm_L:skin", "hand_L:cloth_L", "cuff_L:coat_L_2"}));
}

TEST_F(IncludeTest, NewMaterialNamesNeverCaptureAnotherMaterialsGeometry) {
    // The included skin differs and takes the name skin_L_2, which is the
    // name of another included material: each geometry keeps its own one.
    model("part.mdl", material("skin", "0 0 1") + material("skin_L", "0 1 0") + material("skin_L_2", "1 0 0") +
                          body("a", "GLOBAL") + triangle("a", "a_vertices", "skin") + body("b", "GLOBAL") +
                          triangle("b", "b_vertices", "skin_L") + body("c", "GLOBAL") +
                          triangle("c", "c_vertices", "skin_L_2"));
    const std::string top = model("top.mdl", material("skin", "1 1 1") + material("skin_L", "0.5 0.5 0.5") +
                                                 include("part.mdl", 0, "_L"));

    const KaModelData data = read(top);

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(materialNames(data),
              (std::vector<std::string>{"skin", "skin_L", "skin_L_2", "skin_L_L", "skin_L_2_L"}));
    EXPECT_EQ(geometryMaterials(data), (std::vector<std::string>{"a_L:skin_L_2", "b_L:skin_L_L", "c_L:skin_L_2_L"}));
    // The new skin_L_2 is the included skin, blue.
    EXPECT_EQ(data.materials.data[2]->diffuse.b, 1.0f);
}

TEST_F(IncludeTest, VertexSetsFollowTheirBodiesOrTakeTheSuffix) {
    model("part.mdl", material("m", "1 1 1") + body("torso", "GLOBAL") + triangle("torso", "torso_vertices", "m") +
                          body("arm", "torso") + triangle("arm", "shared", "m") + body("leg", "torso") +
                          triangle("leg", "abc", "m") +
                          "VERTICES {\n  NAME: x_vertices\n  COORDINATES {\n    0 0 0\n  }\n}\n");
    const std::string top = model("top.mdl", include("part.mdl", 0, "_L"));

    const KaModelData data = read(top);

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    std::vector<std::string> sets;
    for (const KaMDVertices* set : data.vertexSets) sets.emplace_back(set->name.c_str());
    EXPECT_EQ(sets, (std::vector<std::string>{"torso_L_vertices", "shared_L", "abc_L", "x_vertices"}));
    std::vector<std::string> references;
    for (const KaMDGeometry* g : data.geometries)
        references.push_back(std::string(g->body.c_str()) + ">" + g->vertices.c_str());
    EXPECT_EQ(references, (std::vector<std::string>{"torso_L>torso_L_vertices", "arm_L>shared_L", "leg_L>abc_L"}));
}

TEST_F(IncludeTest, RenameBodiesPassesNullNamesThrough) {
    KaModelData data;
    KaMDVertices unnamed;
    data.addVertices(unnamed);
    KaMDGeometry geometry;
    geometry.body = "arm";
    data.addGeometry(geometry);
    KaMDBodyRenameMap renames{{KtStr("arm"), KtStr("arm_L")}};

    data.renameBodies(renames, "_L");

    EXPECT_TRUE(data.vertexSets.data[0]->name.isNull());
    EXPECT_TRUE(data.geometries.data[0]->vertices.isNull());
    EXPECT_STREQ(data.geometries.data[0]->body.c_str(), "arm_L");
}

TEST_F(IncludeTest, FlexTargetsFollowTheirBodies) {
    model("part.mdl", body("arm", "GLOBAL") + body("hand", "arm") +
                          "VERTICES {\n  NAME: hand_vertices\n  COORDINATES {\n    0 0 0\n  }\n  EFFECTS {\n"
                          "    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.5 1\n      }\n    }\n"
                          "    FLEX {\n      BODY: elsewhere\n      WEIGHTS {\n        0.5 1\n      }\n    }\n  }\n}\n");
    const KaModelData data = read(model("top.mdl", include("part.mdl", 0, "_R")));

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    std::vector<std::string> targets;
    for (const KaMDFlexVEffects* flex : KtListRange(data.vertexSets.data[0]->effects.flexEffects))
        targets.emplace_back(flex->body.c_str());
    EXPECT_EQ(targets, (std::vector<std::string>{"arm_R", "elsewhere"}));
}

TEST_F(IncludeTest, NestedIncludesApplyBothOffsetsAndSuffixes) {
    model("c.mdl", body("finger", "GLOBAL", 1));
    model("b.mdl", body("hand", "GLOBAL", 1) + include("c.mdl", 10, "_c"));
    const KaModelData data = read(model("a.mdl", body("arm", "GLOBAL", 1) + include("b.mdl", 100, "_b")));

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(bodyNames(data), (std::vector<std::string>{"arm#1", "hand_b#101", "finger_c_b#111"}));
}

TEST_F(IncludeTest, SameFileTwiceSideBySideIsNoLoop) {
    model("arm.mdl", body("arm", "GLOBAL", 1));
    const KaModelData data = read(model("top.mdl", include("arm.mdl", 100, "_L") + include("arm.mdl", 200, "_R")));

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(bodyNames(data), (std::vector<std::string>{"arm_L#101", "arm_R#201"}));
}

TEST_F(IncludeTest, FileThatIncludesItselfIsRefused) {
    const std::string self = dir_.file("self.mdl");
    model("self.mdl", body("hip", "GLOBAL") + include("self.mdl", 1, "_x"));

    const KaModelData data = read(self);

    const std::vector<std::string> expected{"Unable to read '" + self + "'.", "Unable to include sub-model.",
                                            "INCLUDE loop: '" + self + "' includes itself."};
    EXPECT_EQ(globalTexts(), expected);
    EXPECT_EQ(data.includes.count, 1);  // nothing merged, the record kept
}

// Opening "m.gz" reads m.gz or nothing, so a missing m.gz is no loop, even
// while the file being read is m.gz.gz.
TEST_F(IncludeTest, MissingCompressedIncludeIsNoLoopWithItsVariant) {
    const TempDir bin;
    writeFile(bin.file("gunzip"), "#!/bin/sh\nexec /bin/cat \"$2\"\n");
    chmod(bin.file("gunzip").c_str(), 0755);
    const platform_test::ScopedEnv path("PATH", bin.path().c_str());
    const std::string top = model("m.gz.gz", body("hip", "GLOBAL") + include("m.gz", 0, "_x"));

    const KaModelData data = read(top);

    const std::vector<std::string> expected{"Unable to read '" + top + "'.", "Unable to include sub-model.",
                                            "Unable to open \"" + dir_.file("m.gz") + "\".",
                                            "File does not exist."};
    EXPECT_EQ(globalTexts(), expected);
    EXPECT_EQ(data.includes.count, 1);
}

TEST_F(IncludeTest, UnreadableIncludeMergesNothing) {
    const std::string top = model("top.mdl", include("a.mdl", 0, "_a") + include("missing.mdl", 0, "_m"));
    model("a.mdl", body("hip", "GLOBAL"));

    const KaModelData data = read(top);

    const std::vector<std::string> expected{"Unable to read '" + top + "'.", "Unable to include sub-model.",
                                            "Unable to open \"" + dir_.file("missing.mdl") + "\".",
                                            "File does not exist."};
    EXPECT_EQ(globalTexts(), expected);
    EXPECT_EQ(data.bodies.count, 0);
    EXPECT_EQ(data.includes.count, 2);
}

TEST_F(IncludeTest, IncludeWithoutFileNameEndsTheResolution) {
    model("a.mdl", body("hip", "GLOBAL"));
    KaModelData data;
    KaMDInclude named;
    named.fileName = dir_.file("a.mdl").c_str();
    data.addInclude(named);
    data.addInclude(KaMDInclude());

    data.resolveIncludes(&ktGlobalMessages);

    EXPECT_EQ(globalTexts(), std::vector<std::string>{});
    EXPECT_EQ(data.bodies.count, 0);
    EXPECT_EQ(data.includes.count, 2);
}

TEST_F(IncludeTest, SliderGroupsOfOneNameMergeAndBlendEffectsFollowBySliderName) {
    const std::string blend =
        "VERTICES {\n  NAME: head_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n  }\n  EFFECTS {\n"
        "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: SLIDER\n      VECTORS {\n        0 1 0 1\n"
        "      }\n    }\n  }\n}\n";
    auto blendOn = [&](const std::string& slider) {
        std::string text = blend;
        return text.replace(text.find("SLIDER\n"), 6, slider);
    };
    model("part.mdl", "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    blink\n    frown\n    smile\n  }\n}\n" +
                          body("head", "GLOBAL") + blendOn("smile"));
    const std::string top =
        model("top.mdl", "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n    wink\n  }\n}\n" +
                             body("neck", "GLOBAL") + blendOn("wink") + include("part.mdl", 0, "_2"));

    const KaModelData data = read(top);

    ASSERT_EQ(globalTexts(), std::vector<std::string>{});
    ASSERT_EQ(data.sliderGroups.count, 1);
    std::vector<std::string> sliders;
    for (const KtStr& slider : data.sliderGroups.data[0]->sliders) sliders.emplace_back(slider.c_str());
    EXPECT_EQ(sliders, (std::vector<std::string>{"smile", "wink", "blink", "frown"}));
    // Each BLEND names its slider by position in the merged group.
    const KaMDSliderGroup& face = *data.sliderGroups.data[0];
    ASSERT_EQ(data.vertexSets.count, 2);
    EXPECT_STREQ(face.sliders.data[data.vertexSets.data[0]->effects.blendEffects.data[0]->sliderIndex].c_str(), "wink");
    EXPECT_STREQ(face.sliders.data[data.vertexSets.data[1]->effects.blendEffects.data[0]->sliderIndex].c_str(), "smile");
}

TEST_F(IncludeTest, FindEqualMaterialComparesSetValuesAndTextures) {
    KaModelData data;
    KaMDMaterial red;
    red.name = "red";
    red.diffuse = {1, 0, 0};
    red.diffuseUnset = false;
    data.addMaterial(red);
    KaMDMaterial textured = red;
    textured.name = "textured";
    KaMDTexture texture;
    texture.name = "/img/a.png";
    textured.textures.append(texture);
    data.addMaterial(textured);

    KaMDMaterial wanted = textured;
    wanted.name = "other";
    EXPECT_STREQ(data.findEqualMaterial(wanted, true).c_str(), "textured");
    EXPECT_STREQ(data.findEqualMaterial(wanted, false).c_str(), "red");
    wanted.diffuse = {1, 0, 0.5f};
    EXPECT_TRUE(data.findEqualMaterial(wanted, false).isNull());
}

// --- Chains of any depth ----------------------------------------------------------

// Runs work in a child process whose open files are limited to
// openFileLimit, and gives what it returned; a child that crashes (a stack
// overflow, say) or runs out of files fails the test instead of the whole
// program.
std::string inChildWithOpenFiles(rlim_t openFileLimit, const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) return "<no pipe>";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = openFileLimit;
        const std::string result = setrlimit(RLIMIT_NOFILE, &limit) == 0 ? work() : "<no limit>";
        const bool written = write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) result.append(buffer, static_cast<std::size_t>(got));
        else if (errno != EINTR) break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result + "<child ended with status " + std::to_string(status) + ">";
    return result;
}

// Files f0.mdl ... f<depth-1>.mdl, each of one body b<k> with ID 1 and an
// INCLUDE of the next with offset 1 and no suffix; the last includes f0 when
// the chain closes into a ring, else nothing.
void writeChain(const TempDir& dir, int depth, bool ring) {
    for (int k = 0; k < depth; ++k) {
        std::string text = "Kel Graphic Model File\nv2.00\n" + body("b" + std::to_string(k), "GLOBAL", 1);
        if (k + 1 < depth || ring)
            text += "INCLUDE {\n  FILE_NAME: " + dir.file("f" + std::to_string((k + 1) % depth) + ".mdl") +
                    "\n  BODY_ID_OFFSET: 1\n  BODY_NAME_SUFFIX: \n}\n";
        writeFile(dir.file("f" + std::to_string(k) + ".mdl"), text);
    }
}

constexpr int kDeepChain = 20000;

TEST_F(IncludeTest, ChainOfAnyDepthReadsWithFewOpenFiles) {
    writeChain(dir_, kDeepChain, false);

    const std::string summary = inChildWithOpenFiles(1024, [this] {
        const KaModelData data = read(dir_.file("f0.mdl"));
        std::ostringstream out;
        out << data.bodies.count << " bodies, messages " << globalTexts().size();
        for (const int k : {0, 1, kDeepChain - 1}) {
            const KaMDBody* b = data.bodies.data[k];
            out << ", " << b->name.c_str() << "#" << b->id;
        }
        return out.str();
    });

    EXPECT_EQ(summary, "20000 bodies, messages 0, b0#1, b1#2, b19999#20000");
}

TEST_F(IncludeTest, RingOfAnyLengthIsAnIncludeLoop) {
    writeChain(dir_, kDeepChain, true);

    const std::string summary = inChildWithOpenFiles(1024, [this] {
        const KaModelData data = read(dir_.file("f0.mdl"));
        const std::vector<std::string> texts = globalTexts();
        std::ostringstream out;
        out << texts.size() << " messages, " << data.bodies.count << " body, " << data.includes.count
            << " include\n" << texts.front() << "\n" << texts[1] << "\n" << texts[2] << "\n" << texts.back();
        return out.str();
    });

    const std::string f0 = dir_.file("f0.mdl");
    EXPECT_EQ(summary, "40001 messages, 1 body, 1 include\nUnable to read '" + f0 +
                           "'.\nUnable to include sub-model.\nUnable to read '" + dir_.file("f1.mdl") +
                           "'.\nINCLUDE loop: '" + f0 + "' includes itself.");
}

// Each file of a chain is read whole and closed before the files it
// includes are opened, the first one too, plain or compressed, through
// either reader of a model file: a chain of any depth keeps one file open
// at a time, so it reads with one descriptor free.
TEST_F(IncludeTest, EachFileOfAChainIsClosedBeforeTheFileItIncludesIsOpened) {
    struct Case {
        const char* reader;
        const char* firstSuffix;
    };
    const Case cases[] = {{"KaModelData", ""}, {"KaModel", ""}, {"KaModelData", ".gz"}, {"KaModel", ".gz"}};
    constexpr int kDepth = 5;
    for (const Case& c : cases) {
        const std::string where = std::string(c.reader) + ", first file " + (*c.firstSuffix ? c.firstSuffix : "plain");
        if (*c.firstSuffix && !ktFindInPath("gzip")) GTEST_SKIP() << "gzip is not installed";
        const TempDir chain;
        std::vector<std::string> names;
        for (int k = 0; k < kDepth; ++k) names.push_back("f" + std::to_string(k) + ".mdl" + (k == 0 ? c.firstSuffix : ""));
        for (int k = 0; k < kDepth; ++k) {
            std::string text = "Kel Graphic Model File\nv2.00\n" + body("b" + std::to_string(k), "GLOBAL", 1);
            if (k + 1 < kDepth)
                text += "INCLUDE {\n  FILE_NAME: " + chain.file(names[k + 1]) +
                        "\n  BODY_ID_OFFSET: 1\n  BODY_NAME_SUFFIX: \n}\n";
            if (k == 0 && *c.firstSuffix) {
                KtMessageList errors;
                KtCompOFStream out;
                out.open(chain.file(names[k]).c_str(), &errors);
                out << text;
                out.close();
                ASSERT_FALSE(out.fail()) << where;
            } else {
                writeFile(chain.file(names[k]), text);
            }
        }
        stream_test::FileEventLog log(chain.path());
        ASSERT_TRUE(log.watching()) << where;
        int bodies = 0;
        if (std::string(c.reader) == "KaModel") {
            KaModel model;
            model.readFile(chain.file(names[0]).c_str());
            for (int id = 1; id < model.bodies.count; ++id) bodies += model.bodies.data[id] != nullptr;
        } else {
            KaModelData data;
            data.readFile(chain.file(names[0]).c_str(), true);
            bodies = data.bodies.count;
        }
        EXPECT_EQ(globalTexts(), std::vector<std::string>{}) << where;
        EXPECT_EQ(bodies, kDepth) << where;
        const std::vector<std::string> events = log.take();
        for (int k = 0; k + 1 < kDepth; ++k) {
            const auto lastClose = std::find(events.rbegin(), events.rend(), "close " + names[k]);
            const auto firstOpen = std::find(events.begin(), events.end(), "open " + names[k + 1]);
            ASSERT_NE(lastClose, events.rend()) << where << ": " << names[k] << " was never closed";
            ASSERT_NE(firstOpen, events.end()) << where << ": " << names[k + 1] << " was never opened";
            EXPECT_LT(events.rend() - lastClose - 1, firstOpen - events.begin())
                << where << ": " << names[k] << " is still open as " << names[k + 1] << " is opened";
        }
    }
}

// --- Merges as they have always been -------------------------------------------------

// Each case is a folder of tests/data/textmodel/include-shapes: its top.mdl is
// read with its includes, and the data as written, followed by the messages
// oldest first (each as "# <text>"), must be the folder's .expected file.
// The cases are the shapes whose merges keep tables from one include to the
// next: one file included many times with offsets and suffixes, many files
// each with a material of one name, sliders added to one group, chains (whose
// upper levels look their own few records up in the tables of the many
// below) with materials reused, renamed and of their own names, includes
// nested with suffixes at two levels, a file that takes in a chain between
// two files whose groups and materials meet its own, and failures in a flat
// list, deep in a chain, at the top of one and in a ring; and chains whose
// levels reuse one skin (with a skin that differs in its texture alone part
// way), add sliders and BLEND effects to one group, or rename one material
// of the level below, and files whose skins differ in their textures alone;
// a chain whose levels give suffixes and whose parents, FLEX targets and
// vertex sets name bodies of the files above (one set named after a body
// only once two suffixes are on), and one whose levels each bring a skin of
// their own (skin_2, skin_2_2, ...).
class IncludeShapes : public figmerge_test::GlobalMessagesTest, public testing::WithParamInterface<const char*> {};

TEST_P(IncludeShapes, MergeAsTheyAlwaysHave) {
    const std::string folder = dataPath(std::string("textmodel/include-shapes/") + GetParam());
    std::string text;
    {
        const platform_test::ScopedCwd inFolder(folder);
        KaModelData data;
        data.readFile("./top.mdl", true);
        const std::vector<std::string> texts = globalTexts();
        ktGlobalMessages.clear();
        std::ostringstream out;
        data.write(out);
        text = out.str();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) text += "# " + *it + "\n";
        // The writer names sliders by place; their look-up by name must
        // find each at its place too.
        for (const KaMDSliderGroup* group : data.sliderGroups)
            for (int i = 0; i < group->sliders.count; ++i)
                if (group->findSlider(group->sliders.data[i]) != i)
                    text += std::string("# slider ") + group->sliders.data[i].c_str() + " not found at its place\n";
    }
    EXPECT_EQ(text, readFile(folder + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Shapes, IncludeShapes,
                         testing::Values("one-file", "skins", "sliders", "chain", "chain-materials", "nested", "clash",
                                         "mixed", "chain-clash", "chain-top-id-clash", "chain-top-name-clash",
                                         "ring", "chain-skins", "chain-skins-top-clash", "chain-slider-group",
                                         "chain-renames", "textures", "chain-suffix-references",
                                         "chain-own-skins"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
