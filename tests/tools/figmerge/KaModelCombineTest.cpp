#include "ManyModelMerges.h"
#include "model/KaModel.h"
#include "support/BodyListTestSupport.h"
#include "support/MessageTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "tests/textmodel/ConvertTestSupport.h"
#include "tests/textmodel/GeneratedMergesTestSupport.h"
#include "tests/textmodel/TextModelTestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "textmodel/KaModelData.h"
#include "tools/figmerge/KaModelCombinerPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using CombineTest = figmerge_test::GlobalMessagesTest;

using convert_test::sliderGroup;
using figmerge_test::newest;
using model_builder::flex2Targets;

KtCoordSystem translation(float x) {
    KtCoordSystem frame = ktMat4Identity;
    frame.m[12] = x;
    return frame;
}

KaMaterial* addMaterial(KaModel& model, int id, const char* name, float red) {
    KaMaterial material;
    material.id = id;
    material.name = name;
    material.addDiffuseAttr()->r = red;
    return model.addMaterialCopy(material);
}

KaPolygon triangle(int bodyId, int materialId) {
    KaPolygon polygon(bodyId, materialId);
    for (int i = 0; i < 3; ++i) polygon.vertices.append(KaVertex(KtPoint{float(i), float(i * i), 1.0f}));
    return polygon;
}

// A three-vertex mesh along the x axis, its swap flags all 0.
KaTriangleMesh meshOnAxis(int bodyId, int materialId) {
    KaTriangleMesh mesh;
    mesh.bodyId = bodyId;
    mesh.materialId = materialId;
    for (int i = 0; i < 3; ++i) {
        mesh.vertices.append(KaVertex(KtPoint{float(i), 0, 0}));
        mesh.swapFlags.append(0);
    }
    return mesh;
}

// A triangle at height y whose vertex uvIndex has the texture coordinate uv
// (the others (0, 0)).
KaTexturedPolygon texturedTriangle(int bodyId, int materialId, float y, int uvIndex, KaTextureCoords uv) {
    KaTexturedPolygon polygon(bodyId, materialId);
    for (int i = 0; i < 3; ++i) polygon.vertices.append(KaVertex(KtPoint{float(i), y, 0}));
    polygon.textureCoords.resize(3);  // (0, 0) each, but the one given
    polygon.textureCoords.data[uvIndex] = uv;
    return polygon;
}

// A line of two vertices and an empty flexible polygon in the body, of the
// material: the kinds combine leaves behind.
void addLineAndFlexiblePolygon(KaModel& model, int bodyId, int materialId) {
    KaLine line(bodyId, materialId);
    line.vertices.append(KaVertex(KtPoint{0, 0, 0}));
    line.vertices.append(KaVertex(KtPoint{1, 0, 0}));
    model.addLineCopy(bodyId, line);
    auto* flexible = new KaFlexiblePolygon;
    flexible->bodyId = bodyId;
    flexible->materialId = materialId;
    model.flexiblePolygons.push_back(flexible);
    model.bodies.data[bodyId]->addFlexiblePolygon(flexible);
}

// Root, hip (1, under the root) with a polygon of material 1, and leg (2,
// under hip) with a bone of material 2.
void buildBiped(KaModel& model) {
    model.addRootBody();
    model.addBody(1, 0, "hip", translation(1));
    model.addBody(2, 1, "leg", translation(2));
    addMaterial(model, 1, "skin", 0.5f);
    addMaterial(model, 2, "cloth", 0.25f);
    model.addPolygonCopy(1, triangle(1, 1));
    KaBone bone;
    bone.bodyId = 2;
    bone.materialId = 2;
    bone.second = KtPoint{0, -1, 0};
    model.addBoneCopy(bone);
}

std::vector<std::string> materialNames(const KaModel& model) {
    std::vector<std::string> names;
    for (const KaMaterial* material : KtListRange(model.materials)) names.emplace_back(material->name.c_str());
    return names;
}

std::vector<std::string> slidersOf(const KaMDSliderGroup& group) {
    std::vector<std::string> names;
    for (const KtStr& slider : group.sliders) names.emplace_back(slider.c_str());
    return names;
}

// Arm (1) and hand (2, under arm) of materials 1 and 2, with a polygon whose
// vertices flex toward both bodies, a textured polygon, a triangle mesh, a
// line (hand) and a flexible polygon (hand); the hand's list also holds the
// arm's polygon.
void buildArm(KaModel& model) {
    model.addRootBody();
    model.addBody(1, 0, "arm", translation(1));
    model.addBody(2, 1, "hand", translation(2));
    addMaterial(model, 1, "skin", 0.5f);
    addMaterial(model, 2, "nail", 0.75f);
    KaPolygon polygon = triangle(1, 1);
    polygon.vertices.data[0].addEffect(new KaVertexFlex2Effect(0.5f, 2));
    polygon.vertices.data[1].addEffect(new KaVertexFlexEffect(0.25f));
    KaPolygon* armPolygon = model.addPolygonCopy(1, polygon);
    model.bodies.data[2]->addPolygon(armPolygon);
    model.addTexturedPolygonCopy(2, texturedTriangle(2, 2, 3, 1, KaTextureCoords{0.5f, 0.25f}));
    KaTriangleMesh mesh;
    mesh.bodyId = 2;
    mesh.materialId = 2;
    for (int i = 0; i < 4; ++i) {
        mesh.vertices.append(KaVertex(KtPoint{float(i), 4, float(i % 2)}));
        mesh.swapFlags.append(i % 2);
    }
    mesh.vertices.data[3].addEffect(new KaVertexFlex2Effect(1.0f, 1));
    model.addTriangleMeshCopy(2, mesh);
    addLineAndFlexiblePolygon(model, 2, 1);
}

std::string modelText(const KaModel& model) {
    KaModelData data;
    data.fromModel(model, true);
    return textmodel_test::writtenText(data);
}

TEST_F(CombineTest, MovingTheOtherModelGivesTheCopysResult) {
    KaModel copied;
    buildBiped(copied);
    KaModel moved;
    buildBiped(moved);
    KaModel source;
    buildArm(source);
    KaModel doomed;
    buildArm(doomed);

    copied.combine(source, 10, "_R");
    moved.combine(std::move(doomed), 10, "_R");

    ASSERT_EQ(newest(), "");
    EXPECT_EQ(modelText(moved), modelText(copied));
    EXPECT_EQ(moved.polygons.size(), copied.polygons.size());
    // The polygon listed twice was copied twice and stays with the other.
    EXPECT_NE(moved.bodies.data[11]->polygonList[0], moved.bodies.data[12]->polygonList[0]);

    // What did not move stays with the other model, with its body id.
    ASSERT_EQ(doomed.polygons.size(), 1u);
    EXPECT_EQ(doomed.polygons[0]->bodyId, 1);
    EXPECT_EQ(doomed.bodies.data[1]->polygonList[0], doomed.polygons[0]);
    EXPECT_TRUE(doomed.texturedPolygons.empty());
    EXPECT_TRUE(doomed.triangleMeshes.empty());
    EXPECT_EQ(doomed.lines.size(), 1u);
    EXPECT_EQ(doomed.flexiblePolygons.size(), 1u);
    const KaBody& hand = *doomed.bodies.data[2];
    EXPECT_EQ(hand.texturedPolygonList[0], nullptr);
    EXPECT_EQ(hand.triangleMeshList[0], nullptr);
    EXPECT_EQ(hand.lineCount, 1u);
}

TEST_F(CombineTest, EveryBodyListIsExactAfterBothFormsWhetherTheyEndOrStop) {
    // Each form into a model with body 12 free (the merge ends) and into one
    // where it is taken (the merge stops at the hand, after the arm); the
    // arm also brings three bones, past the bone list's step.
    struct Case {
        bool moving;
        bool stops;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.moving ? "moving" : "copying") + (c.stops ? ", stopped" : ""));
        ktGlobalMessages.clear();
        KaModel model;
        buildBiped(model);
        if (c.stops) model.addBody(12, 0, "taken", translation(0));
        KaModel other;
        buildArm(other);
        for (int i = 0; i < 3; ++i) {
            KaBone bone;
            bone.bodyId = 1;
            bone.materialId = 1;
            other.addBoneCopy(bone);
        }

        if (c.moving) {
            model.combine(std::move(other), 10, "_R");
        } else {
            model.combine(other, 10, "_R");
        }

        EXPECT_EQ(newest().empty(), !c.stops) << newest();
        const KaBody* arm = model.bodies.data[11];
        ASSERT_TRUE(arm);
        EXPECT_EQ(arm->polygonCount, 1u);
        EXPECT_EQ(arm->boneCount, 3u);
        EXPECT_EQ(figmerge_test::bodyListFaults(model), std::vector<std::string>{});
    }
}

TEST_F(CombineTest, MovingCombineStopsAtTheSameErrorAndFreesBothModels) {
    KaModel model;
    buildBiped(model);
    model.addBody(12, 0, "taken", translation(0));
    KaModel other;
    buildArm(other);

    model.combine(std::move(other), 10, "_R");

    EXPECT_EQ(newest(),
              "ERROR: Using the specified body id offset (10) would result in a duplicate body id for body 12 (hand).");
    // The arm came before the hand failed; the hand's elements stay, with
    // their body ids.
    EXPECT_EQ(model.bodies.data[11]->polygonCount, 1u);
    ASSERT_EQ(other.texturedPolygons.size(), 1u);
    EXPECT_EQ(other.texturedPolygons[0]->bodyId, 2);
    EXPECT_EQ(other.bodies.data[2]->texturedPolygonList[0], other.texturedPolygons[0]);
    ASSERT_EQ(other.triangleMeshes.size(), 1u);
    EXPECT_EQ(other.triangleMeshes[0]->bodyId, 2);
}

TEST_F(CombineTest, CopyOfItselfDoublesTheBodiesAndReusesEveryMaterial) {
    KaModel model;
    buildBiped(model);
    const KaModel other(model);

    model.combine(other, 100, "_L");

    ASSERT_EQ(newest(), "");
    ASSERT_EQ(model.bodies.count, 103);
    const KaBody* hip = model.bodies.data[101];
    const KaBody* leg = model.bodies.data[102];
    ASSERT_TRUE(hip && leg);
    EXPECT_STREQ(hip->bodyName.c_str(), "hip_L");
    EXPECT_EQ(hip->parentId(), 0);
    EXPECT_EQ(hip->parent(), model.bodies.data[0]);
    EXPECT_STREQ(leg->bodyName.c_str(), "leg_L");
    EXPECT_EQ(leg->parentId(), 101);
    EXPECT_EQ(leg->parent(), hip);
    EXPECT_EQ(hip->coordSystem.m[12], 1.0f);

    EXPECT_EQ(materialNames(model), (std::vector<std::string>{"skin", "cloth"}));
    ASSERT_EQ(hip->polygonCount, 1u);
    EXPECT_EQ(hip->polygonList[0]->bodyId, 101);
    EXPECT_EQ(hip->polygonList[0]->materialId, 1);
    ASSERT_EQ(leg->boneCount, 1u);
    EXPECT_EQ(leg->boneList[0]->bodyId, 102);
    EXPECT_EQ(leg->boneList[0]->materialId, 2);
    EXPECT_EQ(model.polygons.size(), 2u);
    EXPECT_EQ(model.bones.size(), 2u);
}

TEST_F(CombineTest, TakenIdsNamesAndIdsOutOfRangeStopTheCombine) {
    struct Case {
        int offset;
        const char* suffix;
        const char* message;
    };
    const Case cases[] = {
        {0, "_L", "ERROR: Using the specified body id offset (0) would result in a duplicate body id for body 1 (hip)."},
        {-1, "_L", "ERROR: Using the specified body id offset (-1) would result in a duplicate body id for body 0 (hip)."},
        {100, "", "ERROR: Using the specified body suffix ()  would result in a duplicate body name (hip)."},
        {-5, "_L", "ERROR: Using the specified body id offset (-5) would result in an invalid body id for body 1 (hip)."},
        {16777215, "_L",
         "ERROR: Using the specified body id offset (16777215) would result in an invalid body id for body 1 (hip)."},
        {2147483647, "_L",
         "ERROR: Using the specified body id offset (2147483647) would result in an invalid body id for body 1 (hip)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ktGlobalMessages.clear();
        KaModel model;
        buildBiped(model);
        KaModel other(model);
        other.setSliderGroups(KtDArray<KaMDSliderGroup*>());
        KaMDSliderGroup face = sliderGroup("face", {"smile"});
        KtList<KaMDSliderGroup*> groups;
        groups.append(&face);
        other.appendSliderGroups(groups);

        model.combine(other, c.offset, c.suffix);

        EXPECT_EQ(newest(), c.message);
        EXPECT_EQ(model.sliderGroups.count, 0);  // not reached after the failure
    }
}

TEST_F(CombineTest, SuffixWithPercentSignsIsNoFormat) {
    KaModel model;
    buildBiped(model);
    KaModel other;
    other.addRootBody();
    other.addBody(1, 0, "hip%s%d", translation(0));
    model.addBody(7, 0, "hip%s%d%n", translation(0));

    model.combine(other, 10, "%n");

    EXPECT_EQ(newest(),
              "ERROR: Using the specified body suffix (%n)  would result in a duplicate body name (hip%s%d%n).");
}

TEST_F(CombineTest, MaterialsAreReusedOnlyWhenTheFirstEqualOneHasTheSameName) {
    struct Case {
        const char* name;
        std::vector<std::string> present;  // names of this model's materials, all of one colour unless "~"
        std::vector<std::string> expected;
    };
    // "~" before a name marks a material of another colour.
    const Case cases[] = {
        {"skin", {"skin"}, {"skin"}},                             // reused
        {"skin", {"~skin"}, {"~skin", "skin_L"}},                 // name taken: the suffix
        {"skin", {"~skin", "~skin_L"}, {"~skin", "~skin_L", "skin_L_2"}},
        {"skin", {"~skin", "~skin_L", "~skin_L_2"}, {"~skin", "~skin_L", "~skin_L_2", "skin_L_3"}},
        {"skin", {"hide"}, {"hide", "skin"}},                     // equal under another name: added
        {"skin", {"hide", "skin"}, {"hide", "skin", "skin_L"}},   // only the first equal one counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.back());
        ktGlobalMessages.clear();
        KaModel model;
        model.addRootBody();
        int id = 1;
        for (const std::string& entry : c.present) {
            const bool differs = entry[0] == '~';
            addMaterial(model, id++, entry.c_str() + (differs ? 1 : 0), differs ? 0.9f : 0.5f);
        }
        KaModel other;
        other.addRootBody();
        other.addBody(1, 0, "arm", translation(0));
        addMaterial(other, 4, c.name, 0.5f);
        other.addPolygonCopy(1, triangle(1, 4));

        model.combine(other, 100, "_L");

        ASSERT_EQ(newest(), "");
        std::vector<std::string> expected;
        for (const std::string& entry : c.expected) expected.push_back(entry[0] == '~' ? entry.substr(1) : entry);
        EXPECT_EQ(materialNames(model), expected);
        // The copied polygon uses the material that stands for skin.
        const KaMaterial* used = model.findMaterialById(model.bodies.data[101]->polygonList[0]->materialId);
        ASSERT_TRUE(used);
        const bool reused = c.expected.size() == c.present.size();
        EXPECT_STREQ(used->name.c_str(), reused ? c.name : expected.back().c_str());
        if (!reused) {
            EXPECT_EQ(used->id, static_cast<int>(c.present.size()) + 1);
        }
    }
}

TEST_F(CombineTest, LaterMaterialsMatchCopiesAddedForEarlierOnes) {
    KaModel model;
    model.addRootBody();
    KaModel other;
    other.addRootBody();
    addMaterial(other, 3, "skin", 0.5f);
    addMaterial(other, 7, "skin", 0.5f);  // equal to the copy just added

    model.combine(other, 0, "_L");

    EXPECT_EQ(materialNames(model), (std::vector<std::string>{"skin"}));
    EXPECT_EQ(model.findMaterialByName("skin")->id, 1);
}

TEST_F(CombineTest, MaterialIdOutsideTheRemapTableBecomesZero) {
    KaModel model;
    model.addRootBody();
    KaModel other;
    other.addRootBody();
    other.addBody(1, 0, "arm", translation(0));
    addMaterial(other, 1, "skin", 0.5f);
    other.addPolygonCopy(1, triangle(1, 9));

    model.combine(other, 0, "");

    ASSERT_EQ(newest(), "");
    EXPECT_EQ(model.bodies.data[1]->polygonList[0]->materialId, 0);
}

TEST_F(CombineTest, Flex2TargetsAreRaisedExactlyOnce) {
    KaModel model;
    model.addRootBody();
    KaModel other;
    other.addRootBody();
    other.addBody(5, 0, "arm", translation(0));
    other.addBody(15, 5, "hand", translation(0));
    KaPolygon polygon = triangle(15, 0);
    polygon.vertices.data[0].addEffect(new KaVertexFlex2Effect(0.5f, 5));
    polygon.vertices.data[0].addEffect(new KaVertexFlex2Effect(0.25f, 15));
    polygon.vertices.data[1].addEffect(new KaVertexFlex2Effect(0.5f, 0));
    other.addPolygonCopy(15, polygon);
    // A mesh whose flex2 target is its own body: setting the copy's body id
    // must not move it on top of the raise.
    KaTriangleMesh mesh = meshOnAxis(15, 0);
    mesh.vertices.data[2].addEffect(new KaVertexFlex2Effect(1.0f, 15));
    other.addTriangleMeshCopy(15, mesh);

    model.combine(other, 10, "");

    ASSERT_EQ(newest(), "");
    const KaBody* hand = model.bodies.data[25];
    ASSERT_TRUE(hand);
    EXPECT_EQ(flex2Targets(hand->polygonList[0]->vertices.data[0]), (std::vector<int>{15, 25}));
    EXPECT_EQ(flex2Targets(hand->polygonList[0]->vertices.data[1]), (std::vector<int>{10}));
    ASSERT_EQ(hand->triangleMeshCount, 1u);
    EXPECT_EQ(hand->triangleMeshList[0]->bodyId, 25);
    EXPECT_EQ(flex2Targets(hand->triangleMeshList[0]->vertices.data[2]), (std::vector<int>{25}));
    // The other model is not changed.
    EXPECT_EQ(flex2Targets(other.bodies.data[15]->polygonList[0]->vertices.data[0]), (std::vector<int>{5, 15}));
}

TEST_F(CombineTest, LinesAndFlexiblePolygonsStayBehind) {
    KaModel model;
    model.addRootBody();
    KaModel other;
    other.addRootBody();
    other.addBody(1, 0, "arm", translation(0));
    addMaterial(other, 1, "skin", 0.5f);
    other.addTexturedPolygonCopy(1, texturedTriangle(1, 1, 1, 2, KaTextureCoords{0.5f, 0.75f}));
    KaTexturedTriangleMesh texturedMesh;
    texturedMesh.bodyId = 1;
    texturedMesh.materialId = 1;
    for (int i = 0; i < 3; ++i) {
        texturedMesh.vertices.append(KaVertex(KtPoint{float(i), 2, 0}));
        texturedMesh.swapFlags.append(i == 1 ? 1 : 0);
        texturedMesh.textureCoords.append(KaTextureCoords{float(i), 0});
    }
    other.addTexturedTriangleMeshCopy(1, texturedMesh);
    addLineAndFlexiblePolygon(other, 1, 1);

    model.combine(other, 40, "_x");

    ASSERT_EQ(newest(), "");
    const KaBody* arm = model.bodies.data[41];
    ASSERT_TRUE(arm);
    EXPECT_STREQ(arm->bodyName.c_str(), "arm_x");
    EXPECT_EQ(arm->lineCount, 0u);
    EXPECT_EQ(arm->flexiblePolygonCount, 0u);
    EXPECT_TRUE(model.lines.empty());
    EXPECT_TRUE(model.flexiblePolygons.empty());
    ASSERT_EQ(arm->texturedPolygonCount, 1u);
    EXPECT_EQ(arm->texturedPolygonList[0]->bodyId, 41);
    EXPECT_EQ(arm->texturedPolygonList[0]->textureCoords.data[2].v, 0.75f);
    ASSERT_EQ(arm->texturedTriangleMeshCount, 1u);
    EXPECT_EQ(arm->texturedTriangleMeshList[0]->bodyId, 41);
    EXPECT_EQ(arm->texturedTriangleMeshList[0]->swapFlags.data[1], 1);
    EXPECT_EQ(arm->texturedTriangleMeshList[0]->textureCoords.data[2].u, 2.0f);
}

TEST_F(CombineTest, SliderGroupsOfOneNameAreMerged) {
    KaModel model;
    model.addRootBody();
    KaMDSliderGroup face = sliderGroup("face", {"smile", "blink"});
    KaMDSliderGroup body = sliderGroup("body", {"breathe"});
    KtList<KaMDSliderGroup*> own;
    own.append(&face);
    own.append(&body);
    model.appendSliderGroups(own);

    KaModel other;
    other.addRootBody();
    KaMDSliderGroup otherFace = sliderGroup("face", {"wink", "blink", "angry"});
    KaMDSliderGroup hands = sliderGroup("hands", {"grip"});
    KaMDSliderGroup handsAgain = sliderGroup("hands", {"point", "grip"});
    KtList<KaMDSliderGroup*> theirs;
    theirs.append(&otherFace);
    theirs.append(&hands);
    theirs.append(&handsAgain);
    other.appendSliderGroups(theirs);

    model.combine(other, 0, "");

    ASSERT_EQ(newest(), "");
    std::vector<std::string> names;
    for (const KaMDSliderGroup* group : KtListRange(model.sliderGroups)) names.emplace_back(group->name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"face", "body", "hands"}));
    const KaMDSliderGroup* merged = model.findSliderGroup(KtStr("face"));
    EXPECT_EQ(slidersOf(*merged), (std::vector<std::string>{"smile", "blink", "wink", "angry"}));
    EXPECT_EQ(merged->findSlider(KtStr("angry")), 3);
    EXPECT_EQ(merged->findSlider(KtStr("smile")), 0);
    EXPECT_EQ(slidersOf(*model.findSliderGroup(KtStr("hands"))), (std::vector<std::string>{"grip", "point"}));
}

// "b" and the number.
std::string numbered(int n) { return std::string("b").append(std::to_string(n)); }

TEST_F(CombineTest, DeepHierarchiesAreWalkedWithoutRecursion) {
    constexpr int depth = 20000;
    KaModel other;
    other.addRootBody();
    for (int id = 1; id <= depth; ++id)
        other.addBody(id, id - 1, numbered(id).c_str(), translation(0));
    KaModel model;
    model.addRootBody();

    model.combine(other, 5, "_d");

    ASSERT_EQ(newest(), "");
    ASSERT_EQ(model.bodies.count, depth + 6);
    EXPECT_STREQ(model.bodies.data[depth + 5]->bodyName.c_str(), (numbered(depth) + "_d").c_str());
    EXPECT_EQ(model.bodies.data[depth + 5]->parentId(), depth + 4);
    EXPECT_EQ(model.bodies.data[6]->parentId(), 0);
}

TEST_F(CombineTest, ErrorStopsTheWalkAfterTheFailingBody) {
    KaModel model;
    model.addRootBody();
    model.addBody(12, 0, "taken", translation(0));
    KaModel other;
    other.addRootBody();
    other.addBody(1, 0, "a", translation(0));
    other.addBody(2, 0, "b", translation(0));  // becomes 12: taken
    other.addBody(3, 0, "c", translation(0));
    other.addBody(4, 1, "d", translation(0));

    KtArray<int> noMaterials;
    model.combineBody(other.bodies.data[0], 10, "", noMaterials);

    EXPECT_EQ(newest(),
              "ERROR: Using the specified body id offset (10) would result in a duplicate body id for body 12 (b).");
    EXPECT_TRUE(model.bodies.data[11] && model.bodies.data[14]);  // a and its child d came first
    EXPECT_EQ(model.bodies.count, 15);                             // c (13) was never added
    EXPECT_EQ(model.bodies.data[13], nullptr);
}

TEST_F(CombineTest, BodyReachedAgainThroughDamagedChildListsStopsTheWalkWithItsTakenId) {
    // a (1) with its child b (2), then c (3); the damage comes through b's
    // children list, so c is never reached.
    struct Case {
        const char* name;
        int listedUnderB;
        const char* message;
    };
    const Case cases[] = {
        {"b listed twice", 2, "body 12 (b)."},
        {"a ring back to a", 1, "body 11 (a)."},
        {"a ring back to the root, which adds nothing", 0, "body 11 (a)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktGlobalMessages.clear();
        KaModel other;
        other.addRootBody();
        other.addBody(1, 0, "a", translation(0));
        other.addBody(2, 1, "b", translation(0));
        other.addBody(3, 0, "c", translation(0));
        KaBody& b = *other.bodies.data[2];
        b.children.append(other.bodies.data[c.listedUnderB]);
        KaModel model;
        model.addRootBody();

        model.combine(other, 10, "");

        const std::string taken =
            "ERROR: Using the specified body id offset (10) would result in a duplicate body id for ";
        EXPECT_EQ(newest(), taken + c.message);
        EXPECT_TRUE(model.bodies.data[11] && model.bodies.data[12]);
        EXPECT_EQ(model.bodies.count, 13);  // c (13) was never added
    }
}

// Arm (1) and hand (2, under arm), foot (3) and toe (4, under foot), with
// polygons whose first vertices flex toward the next body and the root (the
// arm with more of them than one task of the pool takes); the hand's list
// names one of its polygons twice, the foot's list also names the arm's
// last polygon, and the toe has a textured polygon, a mesh and a bone.
void buildLimbs(KaModel& model) {
    model.addRootBody();
    model.addBody(1, 0, "arm", translation(1));
    model.addBody(2, 1, "hand", translation(2));
    model.addBody(3, 0, "foot", translation(3));
    model.addBody(4, 3, "toe", translation(4));
    addMaterial(model, 1, "skin", 0.5f);
    addMaterial(model, 2, "nail", 0.75f);
    for (int bodyId = 1; bodyId <= 4; ++bodyId) {
        for (int i = 0; i < (bodyId == 1 ? 4500 : 9); ++i) {
            KaPolygon polygon = triangle(bodyId, 1 + i % 2);
            polygon.vertices.data[0].addEffect(new KaVertexFlex2Effect(0.5f, bodyId % 4 + 1));
            polygon.vertices.data[1].addEffect(new KaVertexFlex2Effect(0.25f, 0));
            model.addPolygonCopy(bodyId, polygon);
        }
    }
    KaBody& hand = *model.bodies.data[2];
    hand.addPolygon(hand.polygonList[7]);
    model.bodies.data[3]->addPolygon(model.bodies.data[1]->polygonList[4499]);
    model.addTexturedPolygonCopy(4, texturedTriangle(4, 2, 1, 0, KaTextureCoords{0.5f, 0.5f}));
    KaTriangleMesh mesh = meshOnAxis(4, 1);
    mesh.vertices.data[0].addEffect(new KaVertexFlex2Effect(1.0f, 3));
    model.addTriangleMeshCopy(4, mesh);
    KaBone bone;
    bone.bodyId = 4;
    bone.materialId = 2;
    model.addBoneCopy(bone);
}

// The elements of one kind, in vector order, as body id, material id and
// the flex2 targets of each vertex; each is named by its kind's letter and
// its place.
template <class Element>
void describeElements(char kind, const std::vector<Element*>& elements, std::string& out,
                      std::unordered_map<const void*, std::string>& places) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::string& place = places[elements[i]];
        place = kind + std::to_string(i);
        out += place + ": body " + std::to_string(elements[i]->bodyId) + ", material " +
               std::to_string(elements[i]->materialId) + ", targets";
        for (const KaVertex& vertex : elements[i]->vertices)
            for (int target : flex2Targets(vertex)) out += " " + std::to_string(target);
        out += "\n";
    }
}

// A body list: its length, the entries in use and each entry by the place
// of its element ("-" for none, "?" for an element of no vector).
template <class Element>
void describeList(const char* kind, const std::vector<Element*>& list, std::uint64_t count, std::string& out,
                  const std::unordered_map<const void*, std::string>& places) {
    out += std::string("  ") + kind + " " + std::to_string(list.size()) + "/" + std::to_string(list.capacity()) +
           ", " + std::to_string(count) + " in use:";
    for (const Element* element : list) {
        auto found = places.find(element);
        out += " " + (!element ? std::string("-") : found == places.end() ? std::string("?") : found->second);
    }
    out += "\n";
}

// Everything a combine leaves in a model's vectors and bodies, elements
// named by their places, so that two runs can be compared as text.
std::string stateOf(const KaModel& model) {
    std::string out;
    std::unordered_map<const void*, std::string> places;
    describeElements('p', model.polygons, out, places);
    describeElements('t', model.texturedPolygons, out, places);
    describeElements('m', model.triangleMeshes, out, places);
    for (std::size_t i = 0; i < model.bones.size(); ++i) {
        places[model.bones[i]] = "b" + std::to_string(i);
        out += "b" + std::to_string(i) + ": body " + std::to_string(model.bones[i]->bodyId) + ", material " +
               std::to_string(model.bones[i]->materialId) + "\n";
    }
    for (const KaBody* body : model.bodies) {
        if (!body) continue;
        out += "body " + std::to_string(body->id()) + " " + body->bodyName.c_str() + " under " +
               std::to_string(body->parentId()) + "\n";
        describeList("polygons", body->polygonList, body->polygonCount, out, places);
        describeList("textured polygons", body->texturedPolygonList, body->texturedPolygonCount, out, places);
        describeList("meshes", body->triangleMeshList, body->triangleMeshCount, out, places);
        describeList("bones", body->boneList, body->boneCount, out, places);
    }
    return out;
}

TEST_F(CombineTest, GivesTheSameModelsOnOneThreadAndOnSeveral) {
    // Each run ends, or stops part way at a body whose new id or name the
    // model holds already (the foot, after the arm and the hand).
    struct Case {
        const char* name;
        int takenId;
        const char* takenName;
    };
    const Case cases[] = {{"runs through", 0, nullptr}, {"id taken", 13, nullptr}, {"name taken", 0, "foot_R"}};
    for (const Case& c : cases) {
        for (const bool moving : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (moving ? ", moving" : ", copying"));
            std::string states[2];
            for (const int threads : {1, 4}) {
                const figmerge_test::PoolSize size(threads);
                ktGlobalMessages.clear();
                KaModel model;
                buildBiped(model);
                if (c.takenId != 0) model.addBody(c.takenId, 0, "taken", translation(0));
                if (c.takenName) model.addBody(20, 0, c.takenName, translation(0));
                KaModel other;
                buildLimbs(other);

                if (moving) {
                    model.combine(std::move(other), 10, "_R");
                } else {
                    model.combine(other, 10, "_R");
                }

                std::string& state = states[threads == 1 ? 0 : 1];
                for (const std::string& message : figmerge_test::messages()) state += message + "\n";
                state += "model:\n" + stateOf(model) + "other:\n" + stateOf(other);
                EXPECT_EQ(figmerge_test::bodyListFaults(model), std::vector<std::string>{});
            }
            EXPECT_EQ(states[1], states[0]);
        }
    }
}

// Each merge of many models (ManyModelMerges.h), made through one combiner,
// gives what KaModel::combine gives one model at a time: the same model,
// names, ids and messages, on one thread and on several; and what figmerge
// wrote of it before the combiner kept its tables from one model to the
// next.
TEST_F(CombineTest, ACombinerGivesWhatOneCombineAtATimeGives) {
    for (const figmerge_test::ManyModelMerge& merge : figmerge_test::manyModelMerges()) {
        SCOPED_TRACE(merge.name);
        figmerge_test::TempDir dir;
        for (const auto& [name, text] : merge.files) ASSERT_TRUE(figmerge_test::writeFile(dir.file(name), text));
        // The arguments' paths, and those of INCLUDE sections, start with "./".
        const platform_test::ScopedCwd inDir(dir.path());
        const auto read = [](const std::string& path) {
            auto model = std::make_unique<KaModel>();
            model->readFile(path.c_str());
            return model;
        };
        struct Run {
            bool throughCombiner;
            int threads;
        };
        std::vector<std::string> results;
        for (const Run run : {Run{false, 1}, Run{true, 1}, Run{true, 4}}) {
            const figmerge_test::PoolSize size(run.threads);
            ktGlobalMessages.clear();
            const std::unique_ptr<KaModel> result = read(merge.args.front());
            std::optional<KaModelCombiner> combiner;
            if (run.throughCombiner) combiner.emplace(*result);
            for (std::size_t i = 1; i + 3 < merge.args.size() && !ktErrorPending(); i += 3) {
                const std::unique_ptr<KaModel> other = read(merge.args[i]);
                const int offset = std::stoi(merge.args[i + 1]);
                const char* suffix = merge.args[i + 2].c_str();
                if (combiner) {
                    combiner->combine(std::move(*other), offset, suffix);
                } else {
                    result->combine(*other, offset, suffix);
                }
            }
            // The groups' sorted indexes are rebuilt as the combiner ends.
            combiner.reset();
            std::string state;
            for (const std::string& message : figmerge_test::messages()) state += message + "\n";
            for (const KaMaterial* material : KtListRange(result->materials))
                state += "material " + std::to_string(material->id) + " " + material->name.c_str() + "\n";
            results.push_back(state + stateOf(*result) + modelText(*result));
            if (merge.status == 0) {
                EXPECT_EQ(modelText(*result), figmerge_test::readFile(
                                                  figmerge_test::dataPath("figmerge/many/" + merge.name + ".mdl")));
            }
        }
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(results[2], results[0]);
    }
}

// A combiner that keeps its tables from one further model to the next, in
// the copying and the moving form, gives what one KaModel::combine per model
// gives, on generated models whose names clash: bodies that a suffix makes
// equal to others or reserved, materials of one name with equal and unequal
// values and textures, numbered names, slider groups of one name with BLEND
// effects, under offsets that meet body ids.
TEST_F(CombineTest, ACombinerGivesWhatOneCombineAtATimeGivesOnGeneratedModels) {
    constexpr unsigned cases = 2000;
    int combined = 0;
    // The models are too small for the pool's tasks to pay; the combine on
    // several threads is held against one thread above.
    const figmerge_test::PoolSize oneThread(1);
    for (unsigned seed = 1; seed <= cases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        merge_cases::Random random(seed);
        const auto model = [&random] {
            KaModel made;
            std::istringstream in(merge_cases::header + merge_cases::randomModel(random, {true}));
            made.read(in, KtStr("/models"));
            return made;
        };
        ktGlobalMessages.clear();
        const KaModel first = model();
        struct Further {
            KaModel model;
            int bodyIdOffset;
            std::string suffix;
        };
        std::vector<Further> further;
        for (int i = 1 + random.below(4); i > 0; --i)
            further.push_back({model(), merge_cases::randomOffset(random), random.pick(merge_cases::suffixes)});
        ASSERT_EQ(figmerge_test::messages(), std::vector<std::string>{});
        const bool moving = seed % 2 == 0;

        std::string results[2];
        for (const bool throughCombiner : {false, true}) {
            ktGlobalMessages.clear();
            KaModel result(first);
            std::optional<KaModelCombiner> combiner;
            if (throughCombiner) combiner.emplace(result);
            for (const Further& other : further) {
                KaModel copy(other.model);
                if (!throughCombiner) {
                    result.combine(copy, other.bodyIdOffset, other.suffix.c_str());
                } else if (moving) {
                    combiner->combine(std::move(copy), other.bodyIdOffset, other.suffix.c_str());
                } else {
                    combiner->combine(copy, other.bodyIdOffset, other.suffix.c_str());
                }
                if (ktErrorPending()) break;
            }
            combiner.reset();
            if (!throughCombiner && !ktErrorPending()) ++combined;
            std::string& state = results[throughCombiner ? 1 : 0];
            for (const std::string& message : figmerge_test::messages()) state += message + "\n";
            for (const KaMaterial* material : KtListRange(result.materials))
                state += "material " + std::to_string(material->id) + " " + material->name.c_str() + "\n";
            for (const KaMDSliderGroup* group : KtListRange(result.sliderGroups)) {
                state += std::string("group ") + group->name.c_str() + ":";
                for (int i = 0; i < group->sliders.count; ++i)
                    state += " " + std::string(group->sliders.data[i].c_str()) + "@" +
                             std::to_string(group->findSlider(group->sliders.data[i]));
                state += "\n";
            }
            state += stateOf(result);
        }
        ASSERT_EQ(results[1], results[0]);
    }
    // The cases are worth their time only where most of them combine.
    EXPECT_GT(combined, static_cast<int>(cases) / 3) << combined;
}

// A suffix that makes a body's name one that a reader takes for the root,
// "GLOBAL" or the root's own name, is refused as a suffix that makes a
// taken name is, in place of that message; without a suffix the names are
// tested as before.
TEST_F(CombineTest, SuffixThatMakesAReservedBodyNameIsRefused) {
    struct Case {
        const char* body;
        const char* suffix;
        const char* message;
    };
    const Case cases[] = {
        {"GLOB", "AL", "ERROR: Using the specified body suffix (AL) would result in the reserved body name (GLOBAL)."},
        {"ReferenceSystem", "Zero",
         "ERROR: Using the specified body suffix (Zero) would result in the reserved body name (ReferenceSystemZero)."},
        {"GLOB", "AX", ""},
        {"GLOBAL", "", ""},
        {"ReferenceSystemZero", "",
         "ERROR: Using the specified body suffix ()  would result in a duplicate body name (ReferenceSystemZero)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.body) + c.suffix);
        ktGlobalMessages.clear();
        KaModel model;
        model.addRootBody();
        KaModel other;
        other.addRootBody();
        other.addBody(1, 0, c.body, translation(0));
        other.addBody(2, 1, "hand", translation(0));

        model.combine(other, 10, c.suffix);

        EXPECT_EQ(newest(), c.message);
        // A refused body is not added, nor anything below it.
        EXPECT_EQ(model.bodies.count > 12 && model.bodies.data[11] && model.bodies.data[12], *c.message == 0);
    }
}

// A material id far beyond the number of materials maps the elements that
// name it as any other, also the largest id there is.
TEST_F(CombineTest, LargeMaterialIdsAreRemappedLikeSmallOnes) {
    for (const int id : {INT_MAX, 2000000000}) {
        SCOPED_TRACE(id);
        ktGlobalMessages.clear();
        KaModel model;
        model.addRootBody();
        addMaterial(model, 1, "skin", 0.5f);
        KaModel other;
        other.addRootBody();
        other.addBody(1, 0, "arm", translation(0));
        addMaterial(other, id, "cloth", 0.25f);
        other.addPolygonCopy(1, triangle(1, id));
        other.addPolygonCopy(1, triangle(1, 7));

        model.combine(other, 0, "");

        ASSERT_EQ(newest(), "");
        EXPECT_EQ(materialNames(model), (std::vector<std::string>{"skin", "cloth"}));
        EXPECT_EQ(model.bodies.data[1]->polygonList[0]->materialId, 2);
        EXPECT_EQ(model.bodies.data[1]->polygonList[1]->materialId, 0);
    }
}

}  // namespace
