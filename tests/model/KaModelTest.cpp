/*
 * Checks how a whole model is built, linked, copied, cleared and taken apart. A model keeps its
 * bodies in a table indexed by body id, with null for gaps, and its elements in vectors of their
 * own; parent and child pointers and the lists inside each body are a second view that must agree
 * with these. The tests put bodies and elements in place by hand, call relink, assignment, clear
 * or a transfer, and then compare both views. Copies must share no object with their source, so
 * many checks compare addresses as well as values.
 */
#include "ModelBuilderSupport.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using model_builder::putUnlinkedBody;

// The vertices lie along x at 0, 1, 2 and so on. The caller owns the polygon until it is put in a
// model's vector, and it is not entered in any body's list.
KaPolygon* polygonWithVertices(int bodyId, int materialId, int vertexCount) {
    auto* polygon = new KaPolygon(bodyId, materialId);
    for (int i = 0; i < vertexCount; ++i) polygon->vertices.append(KaVertex(KtPoint{float(i), 0, 0}));
    return polygon;
}

// Gives the children in the order they are linked, which is what tells a hand-linked tree from one
// linked by the model.
std::vector<int> childIds(const KaBodyObj* body) {
    std::vector<int> ids;
    for (int i = 0; i < body->numChildren(); ++i) ids.push_back(body->child(i)->id());
    return ids;
}

// A model with the root and bodies 1 (under the root) and 5 (under 1), and
// a gap from 2 to 4; slot 0's children are linked in reverse id order so
// that a copy's ascending order shows.
void buildTree(KaModel& model) {
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(model, 1, 0, "Hip");
    putUnlinkedBody(model, 5, 1, "Leg");
    putUnlinkedBody(model, 3, 0, "Chest");
    // Each link has two sides, the child's parentBody and the parent's children list, and both are
    // set here. Calling relink instead would put the children in ascending order and lose the
    // order 3, 1 that the copy test depends on.
    model.bodies.data[3]->parentBody = model.bodies.data[0];
    model.bodies.data[0]->children.append(model.bodies.data[3]);
    model.bodies.data[1]->parentBody = model.bodies.data[0];
    model.bodies.data[0]->children.append(model.bodies.data[1]);
    model.bodies.data[5]->parentBody = model.bodies.data[1];
    model.bodies.data[1]->children.append(model.bodies.data[5]);
}

// Material and body counts start at zero, and both scales at 1, so lengths and angles are unscaled
// until a file or caller sets other units.
TEST(KaModelTest, ConstructedModelHasNoBodyAndDefaultUnits) {
    KaModel model;
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(model.bodyCount(), 0);
    EXPECT_EQ(model.dataFileVersion, 0.0f);
    EXPECT_TRUE(model.combineVertexNormals);
    EXPECT_TRUE(model.lengthUnits == "INCHES");
    EXPECT_EQ(model.lengthScale, 1.0f);
    EXPECT_TRUE(model.angleUnits == "RADIANS");
    EXPECT_EQ(model.angleScale, 1.0f);
    EXPECT_EQ(model.materials.count, 0);
}

// The table's count is the highest id plus one, so bodies 0, 1 and 5 make 6 slots. bodyCount gives
// 2, as it leaves out the root and the empty slots. A model with just the root has a count of 0
// but is not empty.
TEST(KaModelTest, BodyCountLeavesOutTheRootAndTheGaps) {
    KaModel model;
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(model.bodyCount(), 0);
    putUnlinkedBody(model, 1, 0, "A");
    putUnlinkedBody(model, 5, 0, "B");
    EXPECT_EQ(model.bodies.count, 6);
    EXPECT_EQ(model.bodyCount(), 2);
}

// The sum is 4 + 3 + 6 + 2 = 15. The flexible polygon's 4 vertices are left out, or it would be
// 19, and the null polygon is skipped.
TEST(KaModelTest, VertexCountSumsPolygonsMeshesAndLinesOnly) {
    KaModel model;
    model.polygons.push_back(polygonWithVertices(0, 1, 4));
    model.polygons.push_back(nullptr);
    auto* textured = new KaTexturedPolygon;
    textured->vertices.resize(3);
    model.texturedPolygons.push_back(textured);
    auto* mesh = new KaTriangleMesh;
    mesh->vertices.resize(6);
    model.triangleMeshes.push_back(mesh);
    auto* line = new KaLine;
    line->vertices.resize(2);
    model.lines.push_back(line);
    auto* flexible = new KaFlexiblePolygon;
    flexible->vertices.resize(4);
    model.flexiblePolygons.push_back(flexible);
    EXPECT_EQ(model.vertexCount(), 15);
}

// A parent id that matches no body leaves the body without a parent rather than hanging it under
// the root. Its own children are still linked to it, so body 4 sits under body 3 in a tree apart
// from the root's.
TEST(KaModelTest, RelinkLeavesBodiesWithAMissingParentUnlinked) {
    KaModel model;
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(model, 2, 0, "A");
    putUnlinkedBody(model, 1, 0, "B");
    putUnlinkedBody(model, 3, 9, "Lost");
    putUnlinkedBody(model, 4, 3, "UnderLost");
    model.relink();
    ASSERT_EQ(model.bodies.count, 5);
    // Body 2 was added before body 1, yet the children come out as 1, 2: relink links in order of
    // id, not of insertion.
    EXPECT_EQ(childIds(model.bodies.data[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(model.bodies.data[1]->parent(), model.bodies.data[0]);
    EXPECT_EQ(model.bodies.data[3]->parent(), nullptr);
    EXPECT_EQ(model.bodies.data[4]->parent(), model.bodies.data[3]);
    EXPECT_EQ(childIds(model.bodies.data[3]), (std::vector<int>{4}));
    EXPECT_EQ(model.bodies.data[0]->parent(), nullptr);  // the root is not touched
}

// Bodies on a ring lose their parent link, while a body that merely hangs from one keeps it. Body
// 4 is thus still a child of 2, though 2 and 3 are not linked to each other.
TEST(KaModelTest, RelinkLeavesRingsOfParentIdsUnlinked) {
    KaModel model;
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(model, 1, 1, "Self");
    putUnlinkedBody(model, 2, 3, "RingA");
    putUnlinkedBody(model, 3, 2, "RingB");
    putUnlinkedBody(model, 4, 2, "HangsFromRing");
    putUnlinkedBody(model, 5, 0, "Fine");
    model.relink();
    for (int id : {1, 2, 3}) EXPECT_EQ(model.bodies.data[id]->parent(), nullptr) << id;
    // If the ring were linked, following parent pointers up from body 4 would go round 2 and 3
    // without end.
    EXPECT_TRUE(model.bodies.data[4]->isDescendantOf(model.bodies.data[2]));
    EXPECT_FALSE(model.bodies.data[4]->isDescendantOf(model.bodies.data[5]));
    EXPECT_EQ(childIds(model.bodies.data[1]), std::vector<int>{});
    EXPECT_EQ(childIds(model.bodies.data[2]), (std::vector<int>{4}));
    EXPECT_EQ(childIds(model.bodies.data[3]), std::vector<int>{});
    EXPECT_EQ(childIds(model.bodies.data[0]), (std::vector<int>{5}));
    EXPECT_TRUE(model.bodies.data[5]->isDescendantOf(model.bodies.data[0]));
}

// Adding the first polygon makes the list 100 slots long, so its size is room and not a count.
// Relinking cuts it to the one slot in use.
TEST(KaModelTest, RelinkTrimsEveryBody) {
    KaModel model;
    KaBody* root = putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    KaPolygon* polygon = polygonWithVertices(0, 1, 3);
    model.polygons.push_back(polygon);
    root->addPolygon(polygon);
    EXPECT_EQ(root->polygonList.size(), 100u);
    model.relink();
    EXPECT_EQ(root->polygonList.size(), 1u);
}

// The table keeps its length, with gaps and trailing empty slots, so a body has the same index in
// the copy. Links are made afresh from the parent ids, since the source's pointers lead to the
// source's bodies.
TEST(KaModelTest, AssignmentCopiesTheTableWithItsGapsAndLinksByParentId) {
    KaModel source;
    buildTree(source);
    source.dataFileVersion = 1.1f;
    source.combineVertexNormals = false;
    // A scale is set on the source to show that it is not carried over: the copied body reports 1.
    // The coordinate system set on the next line is carried over.
    source.bodies.data[5]->scaleFactor = 3;
    source.bodies.data[5]->coordSystem.m[12] = 4;
    source.bodies.resize(8);  // trailing empty slots

    KaModel copy;
    copy = source;
    EXPECT_EQ(copy.dataFileVersion, 1.1f);
    EXPECT_FALSE(copy.combineVertexNormals);
    ASSERT_EQ(copy.bodies.count, 8);
    for (int j : {2, 4, 6, 7}) EXPECT_EQ(copy.bodies.data[j], nullptr) << j;
    for (int j : {0, 1, 3, 5}) {
        const KaBody* body = copy.bodies.data[j];
        ASSERT_NE(body, nullptr) << j;
        EXPECT_NE(body, source.bodies.data[j]);
        EXPECT_EQ(body->id(), j);
        EXPECT_EQ(body->parentId(), source.bodies.data[j]->parentId());
        EXPECT_TRUE(body->bodyName == source.bodies.data[j]->bodyName);
        // Equal text but different storage: the copy's body name does not share its string data
        // with the source.
        EXPECT_NE(body->bodyName.rep(), source.bodies.data[j]->bodyName.rep());
        EXPECT_EQ(body->scale(), 1.0f);
    }
    EXPECT_EQ(copy.bodies.data[5]->coordSystem.m[12], 4.0f);
    // The source links the root's children as 3, 1. The copy has 1, 3 because it links them in
    // order of id.
    EXPECT_EQ(childIds(copy.bodies.data[0]), (std::vector<int>{1, 3}));
    EXPECT_EQ(copy.bodies.data[5]->parent(), copy.bodies.data[1]);
    EXPECT_EQ(copy.bodies.data[0]->parent(), nullptr);
}

// The lists inside the copied bodies are rebuilt from each element's body id, in the order of the
// model's vectors. The source bodies' own lists are not what decides.
TEST(KaModelTest, AssignmentListsEachElementCopyUnderTheBodyOfItsId) {
    KaModel source;
    buildTree(source);
    // Elements of body 1 listed in the body in another order than in the
    // model's vector; a polygon of a missing body; a null entry.
    KaPolygon* first = polygonWithVertices(1, 1, 3);
    KaPolygon* second = polygonWithVertices(1, 2, 4);
    // Body 4 is a gap in the table, so the third polygon is copied but listed nowhere. The null
    // entry keeps its place, so indices into the vector stay the same.
    source.polygons = {first, second, polygonWithVertices(4, 1, 3), nullptr};
    source.bodies.data[1]->addPolygon(second);
    source.bodies.data[1]->addPolygon(first);
    auto* bone = new KaBone;
    bone->bodyId = 5;
    source.bones.push_back(bone);
    source.bodies.data[5]->addBone(bone);
    // The line is not added to body 3's list in the source, yet the copy's body 3 is expected to
    // list it. The same goes for the flexible and textured polygons and the meshes below.
    auto* line = new KaLine(3, 1);
    source.lines.push_back(line);
    auto* flexible = new KaFlexiblePolygon;
    flexible->bodyId = 3;
    source.flexiblePolygons.push_back(flexible);
    auto* textured = new KaTexturedPolygon(5, 1);
    textured->textureCoords.append(KaTextureCoords(0.5f, 0.25f));
    source.texturedPolygons.push_back(textured);
    source.triangleMeshes.push_back(new KaTriangleMesh);
    source.triangleMeshes.back()->bodyId = 0;
    source.texturedTriangleMeshes.push_back(new KaTexturedTriangleMesh);
    source.texturedTriangleMeshes.back()->bodyId = 5;
    auto* muscle = new KaMuscle;
    muscle->name = "Biceps";
    muscle->bodyIds.append(1);
    source.muscles.push_back(muscle);

    KaModel copy;
    copy = source;
    ASSERT_EQ(copy.polygons.size(), 4u);
    EXPECT_EQ(copy.polygons[3], nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy.polygons[i], source.polygons[i]);
        EXPECT_EQ(copy.polygons[i]->bodyId, source.polygons[i]->bodyId);
        EXPECT_EQ(copy.polygons[i]->vertexCount(), source.polygons[i]->vertexCount());
    }
    const KaBody& hip = *copy.bodies.data[1];
    ASSERT_EQ(hip.polygonCount, 2u);
    EXPECT_EQ(hip.polygonList.size(), 2u);  // trimmed
    // The source body lists second before first; the copy follows the model's vector and puts
    // first in front.
    EXPECT_EQ(hip.polygonList[0], copy.polygons[0]);  // the model vector's order
    EXPECT_EQ(hip.polygonList[1], copy.polygons[1]);
    EXPECT_EQ(copy.bodies.data[5]->boneCount, 1u);
    EXPECT_EQ(copy.bodies.data[5]->boneList[0], copy.bones[0]);
    EXPECT_EQ(copy.bodies.data[3]->lineCount, 1u);
    EXPECT_EQ(copy.bodies.data[3]->flexiblePolygonCount, 1u);
    EXPECT_EQ(copy.bodies.data[5]->texturedPolygonCount, 1u);
    EXPECT_EQ(copy.texturedPolygons[0]->textureCoords.count, 1);
    EXPECT_EQ(copy.texturedPolygons[0]->textureCoords.data[0].u, 0.5f);
    EXPECT_EQ(copy.bodies.data[0]->triangleMeshCount, 1u);
    EXPECT_EQ(copy.bodies.data[5]->texturedTriangleMeshCount, 1u);
    ASSERT_EQ(copy.muscles.size(), 1u);
    EXPECT_NE(copy.muscles[0], muscle);
    EXPECT_TRUE(copy.muscles[0]->name == "Biceps");
}

// The copied records must be new objects, since two models that shared them would both delete
// them. A null material stays as a null entry, so positions in the list do not shift.
TEST(KaModelTest, AssignmentDeepCopiesMaterialsLightsAndSliderGroups) {
    KaModel source;
    auto* material = new KaMaterial;
    material->id = 3;
    material->name = "Skin";
    source.materials.append(material);
    source.materials.append(nullptr);
    auto* light = new KaLight;
    light->id = 2;
    source.lights.append(light);
    auto* lightingModel = new KaLightingModel;
    lightingModel->id = 4;
    source.lightingModels.append(lightingModel);
    auto* group = new KaMDSliderGroup;
    group->name = "Face";
    group->sliders.append(KtStr("smile"));
    group->sortedIndex.append(0);
    source.sliderGroups.append(group);

    KaModel copy(source);
    ASSERT_EQ(copy.materials.count, 2);
    // The list's index operator gives an untyped slot address, so the cast is to a pointer to
    // pointer.
    KaMaterial* copiedMaterial = *static_cast<KaMaterial**>(copy.materials[0]);
    EXPECT_NE(copiedMaterial, material);
    EXPECT_EQ(copiedMaterial->id, 3);
    EXPECT_TRUE(copiedMaterial->name == "Skin");
    EXPECT_EQ(*static_cast<KaMaterial**>(copy.materials[1]), nullptr);
    ASSERT_EQ(copy.lights.count, 1);
    EXPECT_EQ((*static_cast<KaLight**>(copy.lights[0]))->id, 2);
    ASSERT_EQ(copy.lightingModels.count, 1);
    EXPECT_EQ((*static_cast<KaLightingModel**>(copy.lightingModels[0]))->id, 4);
    ASSERT_EQ(copy.sliderGroups.count, 1);
    KaMDSliderGroup* copiedGroup = *static_cast<KaMDSliderGroup**>(copy.sliderGroups[0]);
    EXPECT_NE(copiedGroup, group);
    EXPECT_TRUE(copiedGroup->name == "Face");
    ASSERT_EQ(copiedGroup->sliders.count, 1);
    EXPECT_TRUE(copiedGroup->sliders.data[0] == "smile");
}

// Assignment and copy construction differ on purpose of this check: an assigned model keeps the
// units it had, while a constructed one takes the source's. Replacing one form by the other
// therefore changes the units of the result.
TEST(KaModelTest, AssignmentKeepsTheUnitsAndCopyConstructionTakesThem) {
    KaModel metric;
    metric.lengthUnits = "METERS";
    metric.lengthScale = 0.5f;
    metric.angleUnits = "DEGREES";
    metric.angleScale = 2;

    KaModel assigned;
    assigned = metric;
    EXPECT_TRUE(assigned.lengthUnits == "INCHES");
    EXPECT_EQ(assigned.lengthScale, 1.0f);
    EXPECT_TRUE(assigned.angleUnits == "RADIANS");
    EXPECT_EQ(assigned.angleScale, 1.0f);

    KaModel constructed(metric);
    EXPECT_TRUE(constructed.lengthUnits == "METERS");
    // The unit string shares its storage with the source here, unlike a copied body's name.
    EXPECT_EQ(constructed.lengthUnits.rep(), metric.lengthUnits.rep());
    EXPECT_EQ(constructed.lengthScale, 0.5f);
    EXPECT_TRUE(constructed.angleUnits == "DEGREES");
    EXPECT_EQ(constructed.angleScale, 2.0f);
}

// The same addresses afterwards show that the model was neither cleared nor rebuilt. Clearing the
// target first would destroy the source as well, because they are one object.
TEST(KaModelTest, AssigningAModelToItselfChangesNothing) {
    KaModel model;
    buildTree(model);
    KaPolygon* polygon = polygonWithVertices(1, 1, 3);
    model.polygons.push_back(polygon);
    model.bodies.data[1]->addPolygon(polygon);
    KaBody* hip = model.bodies.data[1];
    KaModel& same = model;
    model = same;
    EXPECT_EQ(model.bodies.data[1], hip);
    ASSERT_EQ(model.polygons.size(), 1u);
    EXPECT_EQ(model.polygons[0], polygon);
    EXPECT_EQ(hip->polygonList[0], polygon);
}

// Assignment links by parent id as relink does, so it needs the same protection from rings. The
// parent ids are still copied as they are, so the copy holds the same ring in its ids but not in
// its pointers.
TEST(KaModelTest, AssignmentLeavesRingsOfTheSourceUnlinked) {
    KaModel source;
    putUnlinkedBody(source, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(source, 1, 2, "A");
    putUnlinkedBody(source, 2, 1, "B");
    putUnlinkedBody(source, 3, 3, "Self");
    putUnlinkedBody(source, 4, 0, "C");
    KaModel copy;
    copy = source;
    for (int id : {1, 2, 3}) {
        EXPECT_EQ(copy.bodies.data[id]->parent(), nullptr) << id;
        EXPECT_EQ(copy.bodies.data[id]->numChildren(), 0) << id;
        EXPECT_EQ(copy.bodies.data[id]->parentId(), source.bodies.data[id]->parentId()) << id;
    }
    EXPECT_EQ(childIds(copy.bodies.data[0]), (std::vector<int>{4}));
}

// Clearing deletes the contents but not the settings, so a model that is filled again keeps its
// version, normal flag and length units unless the caller resets them.
TEST(KaModelTest, ClearDeletesEverythingButKeepsVersionFlagAndUnits) {
    KaModel model;
    buildTree(model);
    model.dataFileVersion = 1.2f;
    model.combineVertexNormals = false;
    model.lengthUnits = "METERS";
    model.materials.append(new KaMaterial);
    model.lights.append(new KaLight);
    model.lightingModels.append(new KaLightingModel);
    model.sliderGroups.append(new KaMDSliderGroup);
    model.polygons.push_back(polygonWithVertices(1, 1, 3));
    model.bones.push_back(new KaBone);
    model.muscles.push_back(new KaMuscle);
    // A null entry has to be accepted by clear, as the element vectors may hold them.
    model.lines.push_back(nullptr);

    model.clear();
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(model.materials.count, 0);
    EXPECT_EQ(model.lights.count, 0);
    EXPECT_EQ(model.lightingModels.count, 0);
    EXPECT_EQ(model.sliderGroups.count, 0);
    EXPECT_TRUE(model.polygons.empty());
    EXPECT_TRUE(model.bones.empty());
    EXPECT_TRUE(model.muscles.empty());
    EXPECT_TRUE(model.lines.empty());
    EXPECT_EQ(model.dataFileVersion, 1.2f);
    EXPECT_FALSE(model.combineVertexNormals);
    EXPECT_TRUE(model.lengthUnits == "METERS");
}

// The move takes the bodies themselves, not copies, and each lands in the target at its own id.
// The source slots become null but the table keeps its length, so body 3 is still found at index
// 3.
TEST(KaModelTest, TransferMovesASubtreeDepthFirstUnderItsOwnIds) {
    KaModel model;
    buildTree(model);
    KaBody* hip = model.bodies.data[1];
    KaBody* leg = model.bodies.data[5];
    // Ids are used as indices, so the target gets 6 slots to hold body 5. Slots that receive
    // nothing are null.
    KtDArray<KaBody*> target(6);
    kaTransferBodySubtree(model.bodies, target, hip);
    EXPECT_EQ(model.bodies.count, 6);
    EXPECT_EQ(model.bodies.data[1], nullptr);
    EXPECT_EQ(model.bodies.data[5], nullptr);
    EXPECT_NE(model.bodies.data[3], nullptr);
    EXPECT_EQ(target.data[1], hip);
    EXPECT_EQ(target.data[5], leg);
    EXPECT_EQ(target.data[3], nullptr);
    // The moved bodies now belong to the other table.
    model.bodies.data[0]->removeChild(hip);
    hip->parentBody = nullptr;
    // The hip and the leg are separate entries and are deleted one by one. Deleting the null slots
    // does nothing.
    for (KaBody* body : target) delete body;
}

// The null between the two polygons must not stop the loop. The vector is emptied too, so no
// deleted pointer is left in it.
TEST(KaModelTest, DeleteAllDeletesEveryElementAndEmptiesTheVector) {
    std::vector<KaPolygon*> polygons = {polygonWithVertices(0, 0, 3), nullptr, polygonWithVertices(0, 0, 3)};
    kaDeleteAll(polygons);
    EXPECT_TRUE(polygons.empty());
}

}  // namespace
