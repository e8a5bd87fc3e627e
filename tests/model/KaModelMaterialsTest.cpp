/*
 * Checks how a model manages its materials, lights, lighting models, slider groups and body names.
 * The tests fill a KaModel by hand through the helpers below, call an operation on it, and compare
 * the ids or names read back in list order, so that order is part of what is tested. Elements
 * refer to materials by id number alone, which is why removal and renumbering have to change the
 * material list and the elements together. The shared fixture gives access to the global message
 * list, which two tests expect to stay empty after copies are added.
 */
#include "ModelBuilderSupport.h"
#include "model/KaModel.h"
#include "support/MessageTestSupport.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using model_builder::putUnlinkedBody;

// Appends straight to the list with no check of the id or name, so tests can build repeated ids,
// negative ids and, with a null name, unnamed materials. The returned pointer is the one held in
// the list, so it can be compared with what a lookup returns.
KaMaterial* addMaterial(KaModel& model, int id, const char* name = "m") {
    auto* material = new KaMaterial;
    material->id = id;
    material->name = name;
    model.materials.append(material);
    return material;
}

// Keeps list order and repeats, so a comparison covers both. Each entry is dereferenced, so the
// list must hold no null.
std::vector<int> materialIds(const KtList<KaMaterial*>& materials) {
    std::vector<int> ids;
    for (const KaMaterial* material : KtListRange(materials)) ids.push_back(material->id);
    return ids;
}


// One element of every kind, each with its own material id, all in body 1.
struct EveryKind {
    // These pointers refer to the same objects the model's vectors hold. They serve to read or
    // change an element later and must not be deleted through this struct.
    KaPolygon* polygon;
    KaBone* bone;
    KaTexturedPolygon* textured;
    KaFlexiblePolygon* flexible;
    KaMuscle* muscle;
    KaTriangleMesh* mesh;
    KaTexturedTriangleMesh* texturedMesh;
    KaLine* line;

    // Reads the elements at the time of the call, so calling it after a renumbering shows the new
    // ids. The result has eight entries, one for each kind, which is why callers compare it with
    // vectors of size 8.
    std::vector<int> materialIds() const {
        return {polygon->materialId, bone->materialId,     textured->materialId,     flexible->materialId,
                muscle->materialId,  mesh->materialId,     texturedMesh->materialId, line->materialId};
    }
};

// The elements go into the model's vectors but into no body's own list. Searches over the whole
// model find them, while a search through one body's lists would not.
EveryKind addEveryKind(KaModel& model, int materialId) {
    EveryKind e;
    e.polygon = new KaPolygon(1, materialId);
    model.polygons.push_back(e.polygon);
    e.bone = new KaBone;
    e.bone->materialId = materialId;
    model.bones.push_back(e.bone);
    e.textured = new KaTexturedPolygon(1, materialId);
    model.texturedPolygons.push_back(e.textured);
    e.flexible = new KaFlexiblePolygon;
    e.flexible->materialId = materialId;
    model.flexiblePolygons.push_back(e.flexible);
    e.muscle = new KaMuscle;
    e.muscle->materialId = materialId;
    model.muscles.push_back(e.muscle);
    e.mesh = new KaTriangleMesh;
    e.mesh->materialId = materialId;
    model.triangleMeshes.push_back(e.mesh);
    e.texturedMesh = new KaTexturedTriangleMesh;
    e.texturedMesh->materialId = materialId;
    model.texturedTriangleMeshes.push_back(e.texturedMesh);
    e.line = new KaLine(1, materialId);
    model.lines.push_back(e.line);
    return e;
}

using KaModelMaterialsTest = figmerge_test::GlobalMessagesTest;

// Pins the results for an empty list: the highest id is 0, the first free id is 1, lookups give
// null, and 0 is the answer when no equal material exists.
TEST_F(KaModelMaterialsTest, EmptyListHasNoMaterialToFind) {
    KaModel model;
    EXPECT_EQ(model.highestMaterialId(), 0);
    EXPECT_EQ(model.lowestUnusedMaterialId(), 1);
    EXPECT_EQ(model.findMaterialById(0), nullptr);
    EXPECT_EQ(model.findMaterialByName("m"), nullptr);
    KaMaterial material;
    EXPECT_EQ(model.findEqualMaterialId(&material, true), 0);
}

// The lowest unused id is the first gap counting up from 1, whatever the list order: {4, 2, 1}
// lacks 3. Ids of 0 and below neither raise the highest id above 0 nor fill a gap, so {-5} and {0,
// -1} both give 0 and 1. A repeat counts once, so {3, 3, 1} gives 2.
TEST_F(KaModelMaterialsTest, HighestAndLowestUnusedIds) {
    struct Case {
        std::vector<int> ids;
        int highest;
        int lowestUnused;
    };
    const Case cases[] = {
        {{1, 2, 4}, 4, 3}, {{1, 2, 3}, 3, 4}, {{4, 2, 1}, 4, 3}, {{2}, 2, 1},
        {{-5}, 0, 1},      {{0, -1}, 0, 1},   {{3, 3, 1}, 3, 2},
    };
    for (const Case& c : cases) {
        KaModel model;
        for (int id : c.ids) addMaterial(model, id);
        EXPECT_EQ(model.highestMaterialId(), c.highest) << c.ids.size();
        EXPECT_EQ(model.lowestUnusedMaterialId(), c.lowestUnused) << c.ids.size();
    }
}

// Names and ids may repeat, and the earliest entry in the list wins, not the lowest id: "Skin"
// finds id 4 before id 2. Name comparison depends on case, and a null name matches the material
// that has no name.
TEST_F(KaModelMaterialsTest, LookupsReturnTheFirstMatchInListOrder) {
    KaModel model;
    KaMaterial* firstSkin = addMaterial(model, 4, "Skin");
    addMaterial(model, 2, "Skin");
    KaMaterial* unnamed = addMaterial(model, 4, nullptr);
    EXPECT_EQ(model.findMaterialByName("Skin"), firstSkin);
    EXPECT_EQ(model.findMaterialByName("skin"), nullptr);
    EXPECT_EQ(model.findMaterialByName(nullptr), unnamed);
    EXPECT_EQ(model.findMaterialById(4), firstSkin);
    EXPECT_EQ(model.findMaterialById(3), nullptr);
}

// The id is taken as given, so adding a second material with id 5 succeeds and reports no message.
// A caller that needs unique ids has to choose a free one first.
TEST_F(KaModelMaterialsTest, AddMaterialCopyAppendsUnderTheGivenIdEvenWhenTaken) {
    KaModel model;
    KaMaterial* older = addMaterial(model, 5, "Old");
    KaMaterial material;
    material.id = 5;
    material.name = "New";
    // Gives the material a non-default attribute, so the later attributesEqual check has something
    // to compare.
    material.addDiffuseAttr()->r = 0.5f;
    KaMaterial* copy = model.addMaterialCopy(material);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &material);
    EXPECT_EQ(copy->id, 5);
    EXPECT_TRUE(copy->name == "New");
    EXPECT_TRUE(copy->attributesEqual(material));
    EXPECT_EQ(model.materials.count, 2);
    // The older material stands earlier in the list, so a lookup of id 5 still finds it and the
    // copy can be reached only by other means, such as its name.
    EXPECT_EQ(model.findMaterialById(5), older);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

// Names play no part in the comparison: "Other" matches both reds. Without textures the first
// match is id 3; with textures, id 3 has none and is passed over for id 7.
TEST_F(KaModelMaterialsTest, FindEqualMaterialIdComparesAttributesAndOptionallyTextures) {
    KaModel model;
    KaMaterial* red = addMaterial(model, 3, "Red");
    red->addDiffuseAttr()->r = 1;
    KaMaterial* texturedRed = addMaterial(model, 7, "TexturedRed");
    texturedRed->addDiffuseAttr()->r = 1;
    KaTexture texture;
    texture.fileName = "skin.rgb";
    texturedRed->textures.append(texture);

    KaMaterial wanted;
    wanted.name = "Other";
    wanted.addDiffuseAttr()->r = 1;
    wanted.textures.append(texture);
    EXPECT_EQ(model.findEqualMaterialId(&wanted, false), 3);
    EXPECT_EQ(model.findEqualMaterialId(&wanted, true), 7);
    // One more attribute on the wanted material makes its attribute set differ from both stored
    // ones, so the result is 0 even with textures ignored.
    wanted.addShininessAttr();
    EXPECT_EQ(model.findEqualMaterialId(&wanted, false), 0);
}

// File names are added behind what the caller's list already holds, so "before" stays in front.
// Material 2 has no texture and leaves no entry or gap.
TEST_F(KaModelMaterialsTest, TextureFileNamesFollowMaterialAndTextureOrder) {
    KaModel model;
    // One texture object is refilled for each append. The expected names differ, so each append
    // has to store its own value.
    KaTexture texture;
    KaMaterial* a = addMaterial(model, 1);
    texture.fileName = "a1.rgb";
    a->textures.append(texture);
    texture.fileName = "a2.rgb";
    a->textures.append(texture);
    addMaterial(model, 2);
    KaMaterial* c = addMaterial(model, 3);
    texture.fileName = "c.rgb";
    c->textures.append(texture);
    KtList<KtStr> names;
    names.append(KtStr("before"));
    model.textureFileNames(names);
    std::vector<std::string> got;
    for (const KtStr& name : KtListRange(names)) got.push_back(name.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"before", "a1.rgb", "a2.rgb", "c.rgb"}));
}

// Material 2 is given to one element at a time, with the other seven on material 1. If the search
// missed a kind, the round for that kind would report material 2 as unused.
TEST_F(KaModelMaterialsTest, SplitByUseCountsEveryKindModelWide) {
    const int kinds = 8;
    for (int kind = 0; kind < kinds; ++kind) {
        KaModel model;
        addMaterial(model, 1);
        addMaterial(model, 2);
        EveryKind elements = addEveryKind(model, 1);
        // Only the element of this kind uses material 2.
        int* ids[kinds] = {&elements.polygon->materialId, &elements.bone->materialId,
                           &elements.textured->materialId, &elements.flexible->materialId,
                           &elements.muscle->materialId, &elements.mesh->materialId,
                           &elements.texturedMesh->materialId, &elements.line->materialId};
        *ids[kind] = 2;
        // The split fills both lists in one call, and each keeps the order of the model's material
        // list.
        KtList<KaMaterial*> inUse;
        KtList<KaMaterial*> notUsed;
        model.splitMaterialsByUse(inUse, notUsed);
        EXPECT_EQ(materialIds(inUse), (std::vector<int>{1, 2})) << kind;
        EXPECT_EQ(notUsed.count, 0) << kind;

        *ids[kind] = 1;
        // With the element put back on material 1, nothing refers to 2 any more. The two
        // single-list calls must then agree on the opposite halves.
        KtList<KaMaterial*> unused;
        model.materialsNotUsed(unused);
        EXPECT_EQ(materialIds(unused), std::vector<int>{2}) << kind;
        KtList<KaMaterial*> used;
        model.materialsInUse(used);
        EXPECT_EQ(materialIds(used), std::vector<int>{1}) << kind;
    }
}

// Being in the model is not enough here: an element counts when the body's own lists hold it. The
// leg's polygon therefore keeps material 1 out of the arm's result.
TEST_F(KaModelMaterialsTest, MaterialsUsedByBodyLooksOnlyAtThatBodysLists) {
    KaModel model;
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    KaBody* arm = putUnlinkedBody(model, 1, 0, "Arm");
    putUnlinkedBody(model, 3, 0, "Leg");
    for (int id = 1; id <= 5; ++id) addMaterial(model, id);
    // Listed in this order in the material list: 1 2 3 4 5.
    auto* line = new KaLine(1, 4);
    model.lines.push_back(line);
    arm->addLine(line);
    auto* bone = new KaBone;
    bone->materialId = 2;
    model.bones.push_back(bone);
    arm->addBone(bone);
    auto* legPolygon = new KaPolygon(3, 1);
    model.polygons.push_back(legPolygon);
    model.bodies.data[3]->addPolygon(legPolygon);
    auto* muscle = new KaMuscle;
    muscle->materialId = 5;
    // The muscle names body 1 in its bodyIds, yet its material 5 is not expected for that body.
    muscle->bodyIds.append(1);
    model.muscles.push_back(muscle);

    KtList<KaMaterial*> used;
    model.materialsUsedByBody(used, 1);
    // The line with material 4 was added before the bone with material 2, but the result follows
    // the material list and so gives 2 first.
    EXPECT_EQ(materialIds(used), (std::vector<int>{2, 4}));
    KtList<KaMaterial*> none;
    // Id 2 is a gap in the body table, 9 lies past its end and -1 before its start. All three add
    // nothing to the list.
    model.materialsUsedByBody(none, 2);
    model.materialsUsedByBody(none, 9);
    model.materialsUsedByBody(none, -1);
    EXPECT_EQ(none.count, 0);
}

// Ids in the list and in the elements have to change by the same old-to-new mapping, taken from
// the state before any change. Otherwise, in the "out of order" case, an element going from 3 to 1
// could be moved again by the step from 1 to 2.
TEST_F(KaModelMaterialsTest, RemoveUnusedMaterialsDeletesAndRenumbersThroughOneMap) {
    struct Case {
        const char* what;
        std::vector<int> ids;       // the material list, in order
        std::vector<int> usedIds;   // one element of every kind per id
        bool renumber;
        std::vector<int> idsAfter;
        std::vector<int> usedAfter;  // the elements' ids afterwards
    };
    // New ids are positions counted from 1 after removal: {3, 1, 7} loses 7, then 3 becomes 1 and
    // 1 becomes 2. When nothing is removed, the gaps stay even if renumbering is asked for, as {1,
    // 5} shows.
    const Case cases[] = {
        {"middle unused", {1, 2, 3}, {1, 3}, true, {1, 2}, {1, 2}},
        {"all used with gaps", {1, 5}, {1, 5}, true, {1, 5}, {1, 5}},
        {"out of order", {3, 1, 7}, {3, 1}, true, {1, 2}, {1, 2}},
        {"no renumbering", {1, 2, 3}, {1, 3}, false, {1, 3}, {1, 3}},
        {"nothing used", {4, 6}, {}, true, {}, {}},
    };
    for (const Case& c : cases) {
        KaModel model;
        for (int id : c.ids) addMaterial(model, id);
        std::vector<EveryKind> elements;
        for (int id : c.usedIds) elements.push_back(addEveryKind(model, id));
        model.removeUnusedMaterials(c.renumber);
        EXPECT_EQ(materialIds(model.materials), c.idsAfter) << c.what;
        for (std::size_t i = 0; i < elements.size(); ++i)
            EXPECT_EQ(elements[i].materialIds(), std::vector<int>(8, c.usedAfter[i])) << c.what << " " << i;
    }
}

// Both materials with id 4 count as used and stay, receiving ids 1 and 2. The elements must go to
// 1, since a lookup of 4 gave the first one before; mapping them to 2 would switch their material
// without notice.
TEST_F(KaModelMaterialsTest, RenumberingKeepsElementsOnTheFirstMaterialOfARepeatedId) {
    KaModel model;
    KaMaterial* first = addMaterial(model, 4, "First");
    addMaterial(model, 9, "Unused");
    KaMaterial* repeat = addMaterial(model, 4, "Repeat");
    EveryKind elements = addEveryKind(model, 4);
    model.removeUnusedMaterials(true);
    EXPECT_EQ(materialIds(model.materials), (std::vector<int>{1, 2}));
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(repeat->id, 2);
    EXPECT_EQ(elements.materialIds(), std::vector<int>(8, 1));
}

// Adding the same light twice is allowed and gives two entries. Deleting the lights leaves the
// lighting models in place.
TEST_F(KaModelMaterialsTest, LightsAndLightingModelsAreCopiedAndDeleted) {
    KaModel model;
    KaLight light;
    light.id = 3;
    light.on = true;
    model.addLightCopy(light);
    model.addLightCopy(light);
    KaLightingModel lightingModel;
    lightingModel.id = 2;
    model.addLightingModelCopy(lightingModel);
    ASSERT_EQ(model.lights.count, 2);
    // Indexing the list gives an untyped address of the slot, not the stored pointer, so it is
    // cast to a pointer to pointer and then dereferenced.
    KaLight* copy = *static_cast<KaLight**>(model.lights[1]);
    EXPECT_NE(copy, &light);
    EXPECT_EQ(copy->id, 3);
    EXPECT_TRUE(copy->on);
    ASSERT_EQ(model.lightingModels.count, 1);
    EXPECT_EQ((*static_cast<KaLightingModel**>(model.lightingModels[0]))->id, 2);
    model.deleteLights();
    EXPECT_EQ(model.lights.count, 0);
    EXPECT_EQ(model.lightingModels.count, 1);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

// A null slider gives a group with no sliders. With a slider, sortedIndex gets a matching entry so
// that both lists have the same length. The group belongs to the caller until it is appended to a
// model.
KaMDSliderGroup* makeGroup(const char* name, const char* slider) {
    auto* group = new KaMDSliderGroup;
    group->name = name;
    if (slider) {
        group->sliders.append(KtStr(slider));
        group->sortedIndex.append(0);
    }
    return group;
}

std::vector<std::string> groupNames(const KaModel& model) {
    std::vector<std::string> names;
    // A null name is written as "<null>", since a std::string must not be built from a null
    // pointer. Null groups are not allowed here, as each entry is dereferenced.
    for (const KaMDSliderGroup* group : KtListRange(model.sliderGroups))
        names.push_back(group->name.isNull() ? "<null>" : group->name.c_str());
    return names;
}

// Group lookup follows the same rules as material lookup: the first match wins, case matters, and
// a null name finds the unnamed group. Removal takes out one group per call and ignores a name
// that is not found.
TEST_F(KaModelMaterialsTest, SliderGroupsAreFoundAndTheFirstOfANameRemoved) {
    KaModel model;
    KaMDSliderGroup* face = makeGroup("Face", "smile");
    model.sliderGroups.append(face);
    model.sliderGroups.append(makeGroup("Hand", nullptr));
    model.sliderGroups.append(makeGroup("Face", "frown"));
    KaMDSliderGroup* unnamed = makeGroup(nullptr, nullptr);
    model.sliderGroups.append(unnamed);

    EXPECT_EQ(model.findSliderGroup(KtStr("Face")), face);
    EXPECT_EQ(model.findSliderGroup(KtStr()), unnamed);
    EXPECT_EQ(model.findSliderGroup(KtStr("face")), nullptr);

    model.removeSliderGroup(KtStr("Face"));
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Hand", "Face", "<null>"}));
    KaMDSliderGroup* second = model.findSliderGroup(KtStr("Face"));
    ASSERT_NE(second, nullptr);
    // Both groups are called "Face", so the slider tells which one is left: "frown" means the
    // first was removed.
    EXPECT_TRUE(second->sliders.data[0] == "frown");
    model.removeSliderGroup(KtStr("Missing"));
    EXPECT_EQ(model.sliderGroups.count, 3);
}

// The model stores copies and skips null entries, whether the source is a list or an array.
// Appending keeps what is there, while assigning and setting replace it.
TEST_F(KaModelMaterialsTest, SliderGroupsAreSetAppendedAndAssignedAsCopies) {
    KtList<KaMDSliderGroup*> groups;
    KaMDSliderGroup* face = makeGroup("Face", "smile");
    groups.append(face);
    groups.append(nullptr);
    groups.append(makeGroup("Hand", "fist"));

    KaModel model;
    model.sliderGroups.append(makeGroup("Old", nullptr));
    model.appendSliderGroups(groups);
    model.appendSliderGroups(groups);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Old", "Face", "Hand", "Face", "Hand"}));
    KaMDSliderGroup* copy = model.findSliderGroup(KtStr("Face"));
    EXPECT_NE(copy, face);
    EXPECT_TRUE(copy->sliders.data[0] == "smile");
    EXPECT_EQ(copy->sortedIndex.count, 1);

    model.assignSliderGroups(groups);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Face", "Hand"}));

    KtDArray<KaMDSliderGroup*> array;
    array.append(makeGroup("Body", nullptr));
    array.append(nullptr);
    model.setSliderGroups(array);
    EXPECT_EQ(groupNames(model), std::vector<std::string>{"Body"});

    // The model's own records may be handed back to it.
    model.appendSliderGroups(model.sliderGroups);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Body", "Body"}));
    // Source and target are the same list, so deleting the old groups before copying would leave
    // nothing valid to copy.
    model.assignSliderGroups(model.sliderGroups);
    EXPECT_EQ(groupNames(model), (std::vector<std::string>{"Body", "Body"}));

    // The model took copies, so the originals still belong to the test and are freed here.
    groups.deleteAll();
    array.deleteAll();
}

TEST_F(KaModelMaterialsTest, BodyNamesAreTheNamesBelowTheRoot) {
    KaModel empty;
    std::set<KtStr> none;
    empty.bodyNames(none);
    EXPECT_TRUE(none.empty());

    KaModel model;
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(model, 1, 0, "B");
    putUnlinkedBody(model, 2, 0, "A");
    putUnlinkedBody(model, 3, 2, "C");
    putUnlinkedBody(model, 4, 9, "Unlinked");
    // putUnlinkedBody records only a parent id. The links below the root come from relink, which
    // leaves body 4 out because its parent 9 does not exist, so its name is not collected.
    model.relink();
    std::set<KtStr> names;
    model.bodyNames(names);
    std::vector<std::string> got;
    // The names come out sorted by the set, not by body id: "A" is body 2 but stands first.
    for (const KtStr& name : names) got.push_back(name.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
