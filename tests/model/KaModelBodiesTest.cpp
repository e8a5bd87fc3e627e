/*
 * Tests how a model keeps its table of bodies, where a body's id is its slot and unused slots are
 * null. Bodies are added, renumbered, removed and moved to another model, and the tests check that
 * parent links, child lists, elements, flex effects, muscles and materials follow. Helpers build
 * small trees and return pointers to the elements stored in the model, so their changes can be
 * watched across a call. Refusals are checked through the messages collected by the fixture and
 * through the unchanged state of the model.
 */
#include "ElementTestSupport.h"
#include "ModelBuilderSupport.h"
#include "math/ktMat4.h"
#include "model/KaBodyList.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using element_test::messages;
using element_test::newest;
using model_builder::flex2Targets;
using model_builder::turnAndMove;

class KaModelBodiesTest : public element_test::RecordTest {};

KtCoordSystem moved(float x, float y, float z) {
    // The translation is kept in elements 12 to 14, the rest stays the identity.
    KtCoordSystem m = ktMat4Identity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

std::vector<int> childIds(const KaBodyObj* body) {
    std::vector<int> ids;
    // The ids come in the order of the child list, so comparing with a vector checks the order of
    // the children as well as their number.
    for (int i = 0; i < body->numChildren(); ++i) ids.push_back(body->child(i)->id());
    return ids;
}

// Adds bodies (id, parent id) in order under generated names "B<id>".
void addBodies(KaModel& model, std::initializer_list<std::pair<int, int>> bodies) {
    // The root takes id 0 and is added just once, so the helper can be called on a model that
    // already has bodies. Parents have to be listed before their children, since a body added
    // earlier than its parent stays unlinked.
    if (model.isEmpty()) model.addRootBody();
    for (auto [id, parentId] : bodies) {
        KtStr name = KtStr("B").appendFormat("%d", id);
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_NE(model.addBody(id, parentId, name.c_str(), ktMat4Identity), nullptr) << id;
    }
}

KaVertex flexingVertex(int targetBodyId) {
    KaVertex vertex;
    vertex.addEffect(new KaVertexFlex2Effect(0.5f, targetBodyId));
    return vertex;
}

KaPolygon* addPolygon(KaModel& model, int bodyId, int materialId, int flexTarget = -1) {
    // A negative flexTarget gives a plain vertex. The local polygon is just a pattern: the
    // returned pointer is the copy inside the model, which the tests keep in order to see later
    // changes.
    KaPolygon polygon(bodyId, materialId);
    polygon.vertices.append(flexTarget >= 0 ? flexingVertex(flexTarget) : KaVertex());
    return model.addPolygonCopy(bodyId, polygon);
}

KaMaterial* addMaterial(KaModel& model, int id, const char* name) {
    KaMaterial material;
    material.id = id;
    material.name = name;
    // The id and the name are not checked for duplicates here, and several tests rely on adding
    // two materials with the same id or name.
    return model.addMaterialCopy(material);
}

// --- Adding and finding -------------------------------------------------------------

TEST_F(KaModelBodiesTest, AddBodyGrowsTheTableAndLinksUnderAPresentParent) {
    KaModel model;
    KaBody* root = model.addRootBody();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->bodyName == "ReferenceSystemZero");
    EXPECT_EQ(root->parentId(), -1);
    model.addBody(1, 0, "Hip", ktMat4Identity);

    // Id 5 needs slots 0 to 5, so the table grows to 6 and slots 2 to 4 stay null. Code that walks
    // the table has to expect such gaps.
    KaBody* body = model.addBody(5, 0, "Leg", moved(1, 2, 3));
    ASSERT_EQ(model.bodies.count, 6);
    EXPECT_EQ(model.bodies.data[5], body);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(model.bodies.data[i], nullptr);
    EXPECT_EQ(body->parent(), root);
    EXPECT_EQ(childIds(root), (std::vector<int>{1, 5}));
    EXPECT_TRUE(ktMat4Equal(body->coordSystem, moved(1, 2, 3)));
    EXPECT_EQ(body->scale(), 1.0f);

    // A body added before its parent stays unlinked.
    KaBody* early = model.addBody(4, 7, "Early", ktMat4Identity);
    // Adding body 7 does not look for bodies that already named it as their parent, so body 4
    // keeps a null parent and body 7 has no children.
    model.addBody(7, 0, "Late", ktMat4Identity);
    EXPECT_EQ(early->parent(), nullptr);
    EXPECT_EQ(model.bodies.data[7]->numChildren(), 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaModelBodiesTest, AddBodyCopyTakesTheHeaderWithoutElements) {
    KaModel model;
    model.addRootBody();
    KaBody source;
    source.setId(3);
    source.parentBodyId = 0;
    source.bodyName = "Arm";
    source.scaleFactor = 2.5f;
    KaPolygon polygon;
    // The source gets a polygon so that the count of 0 on the copy shows that elements are left
    // behind.
    source.addPolygon(&polygon);

    KaBody* copy = model.addBodyCopy(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source);
    EXPECT_EQ(model.bodies.data[3], copy);
    EXPECT_EQ(copy->scale(), 2.5f);
    EXPECT_TRUE(copy->bodyName == "Arm");
    EXPECT_EQ(copy->polygonCount, 0u);
    EXPECT_EQ(copy->parent(), model.bodies.data[0]);
}

TEST_F(KaModelBodiesTest, AddBodyRefusesIdsOutOfRangeOrTaken) {
    struct Case {
        int id;
        const char* message;
    };
    // The upper bound is tested one step past the limit. Id 0 is reported as a duplicate and not
    // as out of range, because the root already holds that slot.
    const Case cases[] = {
        {-1, "ERROR: Body id -1 is out of range; ids run from 1 to 16777215."},
        {kaMaxBodyId + 1, "ERROR: Body id 16777216 is out of range; ids run from 1 to 16777215."},
        {0, "ERROR: Duplicate body id 0."},
        {2, "ERROR: Duplicate body id 2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ktGlobalMessages.clear();
        KaModel model;
        addBodies(model, {{1, 0}, {2, 1}});
        // The pointer is kept to show that a refused id 2 leaves the body already in that slot in
        // place.
        KaBody* held = model.bodies.data[2];

        EXPECT_EQ(model.addBody(c.id, 0, "New", ktMat4Identity), nullptr);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(model.bodies.count, 3);
        EXPECT_EQ(model.bodies.data[2], held);
        EXPECT_EQ(childIds(model.bodies.data[0]), std::vector<int>{1});
    }
}

// The least geometry that gives a mesh: one part with three points and three indices. meshData
// returns a reference to the member, so the object has to live as long as the result is used.
class Cube : public Kt_GeoObj {
public:
    KtArray<KtTMeshData> meshes;
    Cube() {
        meshes.resize(1);
        meshes.data[0].points.resize(3);
        meshes.data[0].indices.resize(3);
    }
    [[nodiscard]] const KtArray<KtTMeshData>& meshData() const override { return meshes; }
};

TEST_F(KaModelBodiesTest, AddBodyWithGeometryJudgesByTheBodyNotByOlderMessages) {
    KaModel model;
    model.addRootBody();
    Cube cube;
    // The error is already in the global list when the body is added. If success were judged by
    // whether the list holds errors, the valid call below would return null.
    ktReportError("An older error.");

    KaBody* body = model.addBodyWithGeometry(1, 0, "Box", ktMat4Identity, 4, &cube);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(model.triangleMeshes.size(), 1u);
    EXPECT_EQ(model.triangleMeshes[0]->bodyId, 1);
    EXPECT_EQ(model.triangleMeshes[0]->materialId, 4);
    EXPECT_EQ(body->triangleMeshCount, 1u);

    // The id is taken, so the call returns null and must not leave a mesh behind: one mesh
    // remains, and slot 1 still holds the first body.
    EXPECT_EQ(model.addBodyWithGeometry(1, 0, "Again", ktMat4Identity, 4, &cube), nullptr);
    EXPECT_EQ(newest(), "ERROR: Duplicate body id 1.");
    EXPECT_EQ(model.triangleMeshes.size(), 1u);
    EXPECT_EQ(model.bodies.data[1], body);
}

TEST_F(KaModelBodiesTest, FindBodyByNameTakesTheFirstExactMatch) {
    KaModel model;
    model.addRootBody();
    model.addBody(1, 0, "Arm", ktMat4Identity);
    model.addBody(2, 0, "Arm", ktMat4Identity);
    // Adding a body without a name is allowed, and a search for null then finds it. A null
    // argument is therefore a real search value.
    model.addBody(3, 0, nullptr, ktMat4Identity);

    EXPECT_EQ(model.findBodyByName("Arm"), model.bodies.data[1]);
    EXPECT_EQ(model.findBodyByName("arm"), nullptr);
    EXPECT_EQ(model.findBodyByName(nullptr), model.bodies.data[3]);
    EXPECT_EQ(model.findBodyByName("ReferenceSystemZero"), model.bodies.data[0]);

    // The lookup follows renames.
    model.bodies.data[1]->bodyName = "Wing";
    EXPECT_EQ(model.findBodyByName("Arm"), model.bodies.data[2]);
    EXPECT_EQ(model.findBodyByName("Wing"), model.bodies.data[1]);
}

TEST_F(KaModelBodiesTest, LeafBodiesComeDepthFirstInChildOrder) {
    KaModel empty;
    KtList<KaBody*> none;
    empty.leafBodies(none);
    EXPECT_EQ(none.count, 0);

    KaModel model;
    model.addRootBody();
    KtList<KaBody*> rootOnly;
    model.leafBodies(rootOnly);
    // A root without children is itself a leaf, whereas an empty model gives no leaves.
    ASSERT_EQ(rootOnly.count, 1);

    addBodies(model, {{1, 0}, {2, 0}, {3, 1}, {4, 1}});  // root - {1 - {3, 4}, 2}
    KtList<KaBody*> leaves;
    model.leafBodies(leaves);
    std::vector<int> ids;
    for (KaBody* body : KtListRange(leaves)) ids.push_back(body->id());
    // Body 1 has children, so it is replaced by its leaves 3 and 4, which come before 2 because 1
    // precedes 2 under the root.
    EXPECT_EQ(ids, (std::vector<int>{3, 4, 2}));
}

// --- Renumbering -----------------------------------------------------------------------

TEST_F(KaModelBodiesTest, SwapBodyIdsExchangesSlotsAndTheOwnElementsFollow) {
    KaModel model;
    addBodies(model, {{1, 0}, {2, 1}, {3, 0}});
    KaBody* one = model.bodies.data[1];
    KaBody* three = model.bodies.data[3];
    // The polygon belongs to body 1 and flexes toward body 3, so the swap touches both of the ids
    // it stores.
    KaPolygon* polygon = addPolygon(model, 1, 0, 3);

    // The body objects change slots while pointers to them stay valid. The polygon's owner id goes
    // from 1 to 3, and body 2, a child of the first body, now names parent 3. The flex target
    // stays 3, which after the swap is the number of the polygon's own body.
    model.swapBodyIds(1, 3);
    EXPECT_EQ(model.bodies.data[3], one);
    EXPECT_EQ(model.bodies.data[1], three);
    EXPECT_EQ(one->id(), 3);
    EXPECT_EQ(polygon->bodyId, 3);
    EXPECT_EQ(flex2Targets(polygon->vertices.data[0]), std::vector<int>{3});  // not rewritten
    EXPECT_EQ(model.bodies.data[2]->parentId(), 3);
    EXPECT_EQ(model.bodies.data[2]->parent(), one);

    // Slot 6 lies beyond the table of 4 slots; the call leaves the model as it was.
    model.swapBodyIds(1, 6);  // no body in slot 6
    EXPECT_EQ(model.bodies.data[1], three);
}

TEST_F(KaModelBodiesTest, ChangeBodyIdRenumbersEverythingThatNamesTheBody) {
    KaModel model;
    addBodies(model, {{1, 0}, {2, 0}, {3, 0}, {9, 1}, {10, 9}});
    // The table had 11 slots for ids 0 to 10. With 10 removed, body 9 holds the last slot, so its
    // move to 4 must also shorten the table.
    model.removeBody(model.bodies.data[10]);  // leaves the table at 10 slots
    KaBody* body = model.bodies.data[9];
    KaPolygon* own = addPolygon(model, 9, 0);
    KaPolygon* flexing = addPolygon(model, 2, 0, 9);
    // From here on one element is set up for each way in which the tests name a body: as owner, as
    // target of a flex effect in a polygon or a mesh, as the other side of a flexible polygon and
    // as an entry in a muscle.
    KaTriangleMesh mesh;
    mesh.bodyId = 3;
    mesh.vertices.append(flexingVertex(9));
    KaTriangleMesh* meshCopy = model.addTriangleMeshCopy(3, mesh);
    KaBone bone;
    bone.bodyId = 9;
    model.addBoneCopy(bone);
    KaFlexiblePolygon flexible;
    flexible.bodyId = 2;
    flexible.otherBodyId = 9;
    model.addFlexiblePolygons(2, {&flexible});
    auto* muscle = new KaMuscle;
    muscle->bodyIds.append(1);
    muscle->bodyIds.append(9);
    model.muscles.push_back(muscle);

    ASSERT_TRUE(model.changeBodyId(9, 4));
    // Slots 5 to 9 are empty once the body has moved to 4, and they are cut, which leaves slots 0
    // to 4.
    EXPECT_EQ(model.bodies.count, 5);
    EXPECT_EQ(model.bodies.data[4], body);
    EXPECT_EQ(body->id(), 4);
    EXPECT_EQ(own->bodyId, 4);
    EXPECT_EQ(flex2Targets(flexing->vertices.data[0]), std::vector<int>{4});
    EXPECT_EQ(flex2Targets(meshCopy->vertices.data[0]), std::vector<int>{4});
    EXPECT_EQ(model.bones[0]->bodyId, 4);
    // Only the side that named body 9 changes; the owner stays 2.
    EXPECT_EQ(model.flexiblePolygons[0]->bodyId, 2);
    EXPECT_EQ(model.flexiblePolygons[0]->otherBodyId, 4);
    EXPECT_TRUE(muscle->hasBody(4));
    EXPECT_FALSE(muscle->hasBody(9));
    EXPECT_EQ(body->parent(), model.bodies.data[1]);
    EXPECT_TRUE(messages().empty());

    // A body keeps its own id without a clash.
    EXPECT_TRUE(model.changeBodyId(body, 4));
    EXPECT_EQ(model.bodies.data[4], body);
}

TEST_F(KaModelBodiesTest, ChangeBodyIdRefusesIdsOutOfRangeOrTaken) {
    KaModel model;
    addBodies(model, {{1, 0}, {2, 0}});
    KaBody* body = model.bodies.data[2];

    // The new id is checked before anything is changed, so after the three refusals body 2 still
    // has its slot and id.
    EXPECT_FALSE(model.changeBodyId(body, 1));
    EXPECT_EQ(newest(), "ERROR: Duplicate body id 1.");
    EXPECT_FALSE(model.changeBodyId(body, kaMaxBodyId + 1));
    EXPECT_EQ(newest(), "ERROR: Body id 16777216 is out of range; ids run from 1 to 16777215.");
    EXPECT_FALSE(model.changeBodyId(body, -3));
    EXPECT_EQ(messages().size(), 3u);

    // No body in the slot, or a body of another model: nothing happens.
    EXPECT_FALSE(model.changeBodyId(5, 6));
    KaBody stranger;
    // The id matches an occupied slot of the model, but the object is not the one held there.
    // Comparing ids alone would let a body from elsewhere through.
    stranger.bodyId = 1;
    EXPECT_FALSE(model.changeBodyId(&stranger, 6));
    EXPECT_EQ(messages().size(), 3u);
    EXPECT_EQ(model.bodies.count, 3);
    EXPECT_EQ(model.bodies.data[2], body);
    EXPECT_EQ(body->id(), 2);
}

// --- Removing --------------------------------------------------------------------------

TEST_F(KaModelBodiesTest, RemoveBodyHandsTheChildrenToItsParentAndLeavesNothingNamingIt) {
    KaModel model;
    // Body 2 has the children 5 and 6 and is itself a child of the root, so its removal tests both
    // ends of the tree links.
    addBodies(model, {{1, 0}, {2, 0}, {3, 0}, {5, 2}, {6, 2}});
    KaBody* body = model.bodies.data[2];
    addPolygon(model, 2, 0);
    KaPolygon* flexing = addPolygon(model, 1, 0, 2);
    // The first vertex flexes toward the body to be removed, the second toward body 3. The polygon
    // belongs to body 1 and has to survive with the second effect intact.
    flexing->vertices.append(flexingVertex(3));
    KaBone bone;
    bone.bodyId = 2;
    model.addBoneCopy(bone);
    KaLine line(2, 0);
    model.addLineCopy(2, line);
    KaTexturedTriangleMesh mesh;
    mesh.bodyId = 2;
    model.addTexturedTriangleMeshCopy(2, mesh);
    // One flexible polygon reaches from body 1 to the removed body and must go, although its owner
    // stays. The other reaches body 3 and must remain.
    KaFlexiblePolygon spanning;
    spanning.bodyId = 1;
    spanning.otherBodyId = 2;
    KaFlexiblePolygon other;
    other.bodyId = 1;
    other.otherBodyId = 3;
    model.addFlexiblePolygons(1, {&spanning, &other});
    auto* muscle = new KaMuscle;
    // Body 2 is listed twice, so stopping at the first match would leave one entry behind. The
    // expected remainder is the single id 1.
    for (int id : {2, 1, 2}) muscle->bodyIds.append(id);
    model.muscles.push_back(muscle);

    ASSERT_TRUE(model.removeBody(body));

    KaBody* root = model.bodies.data[0];
    EXPECT_EQ(model.bodies.data[2], nullptr);
    // The adopted children are placed behind those the root already had: 1 and 3, then 5 and 6.
    EXPECT_EQ(childIds(root), (std::vector<int>{1, 3, 5, 6}));
    for (int id : {5, 6}) {
        EXPECT_EQ(model.bodies.data[id]->parentId(), 0);
        EXPECT_EQ(model.bodies.data[id]->parent(), root);
    }
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{flexing});
    EXPECT_EQ(flex2Targets(flexing->vertices.data[0]), std::vector<int>{});
    EXPECT_EQ(flex2Targets(flexing->vertices.data[1]), std::vector<int>{3});
    EXPECT_TRUE(model.bones.empty());
    EXPECT_TRUE(model.lines.empty());
    EXPECT_TRUE(model.texturedTriangleMeshes.empty());
    ASSERT_EQ(model.flexiblePolygons.size(), 1u);
    EXPECT_EQ(model.flexiblePolygons[0]->otherBodyId, 3);
    // The body has its own count and list of flexible polygons besides the model's list. Both must
    // drop the removed one, or the body would keep a pointer to an element that is gone.
    EXPECT_EQ(model.bodies.data[1]->flexiblePolygonCount, 1u);
    EXPECT_EQ(model.bodies.data[1]->flexiblePolygonList[0], model.flexiblePolygons[0]);
    EXPECT_FALSE(muscle->hasBody(2));
    EXPECT_EQ(muscle->bodyIds.count, 1);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaModelBodiesTest, EffectsThatStayKeepTheOrderOfRemovingTheOthersOneByOne) {
    // Each removal moves the vertex's last effect into the hole, so the
    // order that stays depends on every removal before it.
    const auto describe = [](const KaVertex& vertex) {
        std::vector<std::string> kinds;
        for (const Ka_VertexEffect* effect : vertex.effects) {
            if (effect->kind == Ka_VertexEffect::flex2Kind) {
                kinds.push_back("flex2 " + std::to_string(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId));
            } else {
                kinds.push_back(effect->kind == Ka_VertexEffect::flexKind ? "flex" : "bulge");
            }
        }
        return kinds;
    };
    const auto vertexFlexingTo = [](std::initializer_list<int> targets) {
        KaVertex vertex;
        for (int target : targets) {
            if (target == 0) {
                vertex.addEffect(new KaVertexFlexEffect(0.5f));
            } else if (target < 0) {
                vertex.addEffect(new KaVertexBulgeEffect());
            } else {
                vertex.addEffect(new KaVertexFlex2Effect(0.25f, target));
            }
        }
        return vertex;
    };
    // 0 stands for a flex effect, -1 for a bulge effect.
    const KaVertex flexing = vertexFlexingTo({2, 0, 2, 3, 2, -1});
    // Traced for target 2, starting from 2, flex, 2, 3, 2, bulge. Removing the first moves bulge
    // to the front: bulge, flex, 2, 3, 2. Removing the third moves the last 2 into its place, so
    // that place has to be checked again. Removing this one moves 3 there, which leaves bulge,
    // flex, 3.
    const std::vector<std::string> left{"bulge", "flex", "flex2 3"};

    KaModel model;
    addBodies(model, {{1, 0}, {2, 0}, {3, 0}});
    KaPolygon polygon(1, 0);
    polygon.vertices.append(flexing);
    KaPolygon* removing = model.addPolygonCopy(1, polygon);
    ASSERT_TRUE(model.removeBody(model.bodies.data[2]));
    EXPECT_EQ(describe(removing->vertices.data[0]), left);

    // Moving body 1 alone away drops the effects toward bodies 2 and 3.
    KaModel other;
    // This model has no body 2 at all, and body 3 stays outside the subtree that is moved. The
    // effects toward both are dropped, so the order differs from the case above.
    addBodies(other, {{1, 0}, {3, 0}});
    KaPolygon* moving = other.addPolygonCopy(1, polygon);
    // The added effect names the moved body itself and therefore stays. As the last entry it is
    // the first to fill a hole: 1, flex, 2, 3, 2, bulge. Bulge then replaces the next 2, the
    // remaining 2 replaces 3 and is removed in turn, which gives 1, flex, bulge.
    moving->vertices.data[0].addEffect(new KaVertexFlex2Effect(0.25f, 1));
    KaModel target;
    other.moveBodyTo(target, 1, false);
    EXPECT_EQ(describe(moving->vertices.data[0]), (std::vector<std::string>{"flex2 1", "flex", "bulge"}));
}

TEST_F(KaModelBodiesTest, RemoveBodyCutsTrailingEmptySlots) {
    KaModel model;
    addBodies(model, {{1, 0}, {4, 0}, {6, 4}});
    // Ids 1, 4 and 6 make a table of 7 slots. Removing 6 also cuts the empty slot 5, and removing
    // 4 cuts 3 and 2, so the count goes from 7 to 5 to 2. The root's slot is what remains in the
    // end.
    ASSERT_TRUE(model.removeBody(model.bodies.data[6]));
    EXPECT_EQ(model.bodies.count, 5);
    ASSERT_TRUE(model.removeBody(model.bodies.data[4]));
    EXPECT_EQ(model.bodies.count, 2);
    ASSERT_TRUE(model.removeBody(model.bodies.data[1]));
    EXPECT_EQ(model.bodies.count, 1);
}

TEST_F(KaModelBodiesTest, RemoveBodyRefusesTheRootAndStrangers) {
    KaModel model;
    addBodies(model, {{1, 0}});
    EXPECT_FALSE(model.removeBody(model.bodies.data[0]));
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: The root body cannot be removed."});
    KaBody stranger;
    // The stranger carries the id of a body that exists. The call must compare the object itself
    // and leave body 1 in place.
    stranger.bodyId = 1;
    EXPECT_FALSE(model.removeBody(&stranger));
    EXPECT_FALSE(model.removeBody(nullptr));
    // The root is not counted, so a table with the root and body 1 gives 1.
    EXPECT_EQ(model.bodyCount(), 1);
}

TEST_F(KaModelBodiesTest, RemovingAnUnlinkedBodyLeavesItsChildrenUnlinked) {
    KaModel model;
    addBodies(model, {{7, 0}});
    KaBody* loose = model.addBody(3, 9, "Loose", ktMat4Identity);  // parent 9 is missing
    model.addBody(4, 3, "Below", ktMat4Identity);
    // The removed body has no parent to take over its child. Body 4 inherits the parent id 9 but
    // no link, just as if it had been added under the absent body.
    ASSERT_TRUE(model.removeBody(loose));
    EXPECT_EQ(model.bodies.data[4]->parent(), nullptr);
    EXPECT_EQ(model.bodies.data[4]->parentId(), 9);
}

// --- Moving to another model -------------------------------------------------------------

TEST_F(KaModelBodiesTest, MoveBodyToTakesTheSubtreeWithItsElementsUnderTheTargetRoot) {
    KaModel model;
    addBodies(model, {{1, 0}, {3, 1}, {4, 3}});
    // Turn and shift are combined in the parent because a pure shift would give the same product
    // in either order and could not reveal a wrong one.
    model.bodies.data[1]->coordSystem = turnAndMove(1, 0, 0);
    model.bodies.data[3]->coordSystem = moved(0, 2, 0);
    KaBody* body = model.bodies.data[3];
    KaPolygon* polygon = addPolygon(model, 4, 0);
    KaPolygon* stays = addPolygon(model, 1, 0);
    KaModel target;

    // With true, the moved body's matrix is multiplied by that of its old parent, so its place is
    // kept when it lands directly under the target's root.
    model.moveBodyTo(target, 3, true);

    KtCoordSystem expected;
    // The body's own matrix comes first and the parent's second; the order matters because the
    // parent also turns.
    ktMat4Multiply(expected, moved(0, 2, 0), turnAndMove(1, 0, 0));
    EXPECT_TRUE(ktMat4Equal(body->coordSystem, expected));
    ASSERT_EQ(target.bodies.count, 5);
    // The target was empty, so the move has to create the root before anything can be linked under
    // it.
    EXPECT_TRUE(target.bodies.data[0]->bodyName == "ReferenceSystemZero");
    EXPECT_EQ(target.bodies.data[3], body);
    EXPECT_EQ(target.bodies.data[4]->parent(), body);
    EXPECT_EQ(body->parentId(), 0);
    EXPECT_EQ(body->parent(), target.bodies.data[0]);
    EXPECT_EQ(childIds(target.bodies.data[0]), std::vector<int>{3});
    EXPECT_EQ(model.bodies.count, 5);  // the source keeps its count
    // The slots are emptied but not cut, unlike after removeBody, so loops over the source table
    // still meet null entries at its end.
    EXPECT_EQ(model.bodies.data[3], nullptr);
    EXPECT_EQ(model.bodies.data[4], nullptr);
    EXPECT_EQ(model.bodies.data[1]->numChildren(), 0);
    // The polygon of body 4 moves as the same object, which shows that the elements of the whole
    // subtree change models and not just those of body 3.
    EXPECT_EQ(target.polygons, std::vector<KaPolygon*>{polygon});
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{stays});
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaModelBodiesTest, MoveBodyToMapsOrCopiesTheMaterialsOfEveryKind) {
    KaModel model;
    addBodies(model, {{1, 0}, {2, 1}});
    addMaterial(model, 2, "Skin");
    addMaterial(model, 3, "Cloth");
    addMaterial(model, 5, "Metal");
    addMaterial(model, 6, "Glass");
    // Four kinds of element are used, each with a different material, so that forgetting to map
    // one kind shows up as a wrong id.
    KaPolygon* polygon = addPolygon(model, 2, 2);
    KaLine line(2, 3);
    KaLine* lineCopy = model.addLineCopy(2, line);
    KaFlexiblePolygon flexible;
    flexible.bodyId = 2;
    flexible.materialId = 5;
    model.addFlexiblePolygons(2, {&flexible});
    KaBone bone;
    bone.bodyId = 2;
    bone.materialId = 6;
    model.addBoneCopy(bone);

    KaModel target;
    target.addRootBody();
    addMaterial(target, 7, "Skin");   // same name: reused
    addMaterial(target, 3, "Paint");  // id 3 taken: the copy gets a free id
    addMaterial(target, 0, "Metal");  // name under id 0: the copy is renamed
    addMaterial(target, 0, "Metal_2");

    model.moveBodyTo(target, 2, false);

    EXPECT_EQ(polygon->materialId, 7);
    // Cloth cannot keep id 3, which Paint holds, and takes 1, the lowest free id from 1 upward.
    EXPECT_EQ(lineCopy->materialId, 1);
    ASSERT_NE(target.findMaterialById(1), nullptr);
    EXPECT_TRUE(target.findMaterialById(1)->name == "Cloth");
    EXPECT_EQ(target.flexiblePolygons[0]->materialId, 5);
    ASSERT_NE(target.findMaterialById(5), nullptr);
    // Id 5 is free and is kept, but the name belongs to a material with id 0. Metal_2 is taken as
    // well, so the search goes on to Metal_3.
    EXPECT_TRUE(target.findMaterialById(5)->name == "Metal_3");
    EXPECT_EQ(target.bones[0]->materialId, 6);
    EXPECT_TRUE(target.findMaterialById(6)->name == "Glass");
    // Four materials were there before; Cloth, Metal_3 and Glass were added, while Skin was
    // reused.
    EXPECT_EQ(target.materials.count, 7);
    // The source's materials keep their names.
    EXPECT_TRUE(model.findMaterialById(5)->name == "Metal");
}

TEST_F(KaModelBodiesTest, MoveBodyToRenamesAMaterialOfALongNameWithItsWholeNameAndSuffix) {
    // Past the length of one formatted text: the suffix still follows the
    // whole name, so the search for a free name always ends.
    const std::string longName(1100, 'M');
    KaModel model;
    addBodies(model, {{1, 0}});
    addMaterial(model, 4, longName.c_str());
    addPolygon(model, 1, 4);

    KaModel target;
    target.addRootBody();
    // A match under id 0 is not reused, so this entry forces the moved material to look for a new
    // name.
    addMaterial(target, 0, longName.c_str());
    // This entry is the first 1023 characters of the long name. A candidate cut to that length
    // would lose its suffix and equal this name whatever its number, so no free name would be
    // found.
    addMaterial(target, 0, longName.substr(0, 1023).c_str());

    model.moveBodyTo(target, 1, false);

    ASSERT_NE(target.findMaterialById(4), nullptr);
    EXPECT_TRUE(target.findMaterialById(4)->name == (longName + "_2").c_str());
}

TEST_F(KaModelBodiesTest, MoveBodyToChoosesEachMaterialAsTheTargetStandsAfterTheOnesBefore) {
    // Each material of the subtree, in ascending id order, is looked up in
    // the target as the materials moved before it left it: the first
    // material of a name decides, a copy takes the lowest id still free, and
    // "<name>_<n>" goes on past the names given before.
    using Materials = std::vector<std::pair<int, const char*>>;
    struct Case {
        const char* what;
        Materials source;
        std::vector<int> usedIds;  // one polygon per id
        Materials target;
        std::vector<std::string> targetAfter;  // "<id>:<name>" in list order
        std::vector<int> usedAfter;
    };
    // In the third case X finds 1 taken and gets 3, the lowest free id. Y finds 2 taken and gets
    // 5, since 3 and 4 are now in use, and Z gets 6 because X has just taken 3. In the fourth, the
    // first Metal becomes Metal_3 and the second Metal_4. The source's own Metal_3 then finds the
    // name just given to id 5 and is mapped to it, not copied.
    const Case cases[] = {
        {"a name first held under id 0 is renamed", {{2, "Skin"}}, {2}, {{0, "Skin"}, {7, "Skin"}},
         {"0:Skin", "7:Skin", "2:Skin_2"}, {2}},
        {"a name first held under another id is that material", {{2, "Skin"}}, {2}, {{7, "Skin"}, {0, "Skin"}},
         {"7:Skin", "0:Skin"}, {7}},
        {"each copy takes the lowest id left free by the copies before",
         {{1, "X"}, {2, "Y"}, {3, "Z"}},
         {1, 2, 3},
         {{1, "A"}, {2, "B"}, {4, "C"}},
         {"1:A", "2:B", "4:C", "3:X", "5:Y", "6:Z"},
         {3, 5, 6}},
        {"numbered names go on from the ones given before",
         {{5, "Metal"}, {6, "Metal"}, {7, "Metal_3"}},
         {5, 6, 7},
         {{0, "Metal"}, {0, "Metal_2"}},
         {"0:Metal", "0:Metal_2", "5:Metal_3", "6:Metal_4"},
         {5, 6, 5}},
        {"a null name matches only a null name",
         {{3, nullptr}, {4, ""}},
         {3, 4},
         {{0, nullptr}, {3, ""}},
         {"0:<null>", "3:", "1:_2"},
         {1, 3}},
        {"of two source materials of one id the first moves", {{2, "First"}, {2, "Second"}}, {2}, {},
         {"2:First"}, {2}},
    };
    // In the case with null names, the null name is first held under id 0, so the copy is renamed
    // to "_2", and as id 3 is taken it gets 1. The empty name is a different value and matches the
    // material with id 3, which is reused.
    for (const Case& c : cases) {
        KaModel model;
        addBodies(model, {{1, 0}});
        for (auto [id, name] : c.source) addMaterial(model, id, name);
        std::vector<KaPolygon*> polygons;
        // The polygons are what makes a material part of the move, and their pointers stay valid,
        // so their new ids can be read after it.
        for (int id : c.usedIds) polygons.push_back(addPolygon(model, 1, id));
        KaModel target;
        target.addRootBody();
        for (auto [id, name] : c.target) addMaterial(target, id, name);

        model.moveBodyTo(target, 1, false);

        std::vector<std::string> targetAfter;
        for (const KaMaterial* material : KtListRange(target.materials))
            targetAfter.push_back(std::to_string(material->id) + ":" + model_builder::text(material->name));
        EXPECT_EQ(targetAfter, c.targetAfter) << c.what;
        std::vector<int> usedAfter;
        for (const KaPolygon* polygon : polygons) usedAfter.push_back(polygon->materialId);
        EXPECT_EQ(usedAfter, c.usedAfter) << c.what;
        // Renaming and renumbering happen without a message.
        EXPECT_TRUE(messages().empty()) << c.what;
    }
}

TEST_F(KaModelBodiesTest, MoveBodyToDropsFlexingOutsideTheSubtreeWithAWarning) {
    KaModel model;
    addBodies(model, {{1, 0}, {2, 1}, {3, 2}});
    // Body 3 moves together with its parent 2. Its effect toward body 1 would point outside the
    // new model and is dropped, while the one toward body 2 stays, as both bodies end up in the
    // target.
    KaPolygon* polygon = addPolygon(model, 3, 0, 1);
    polygon->vertices.append(flexingVertex(2));

    KaModel target;
    model.moveBodyTo(target, 2, false);

    EXPECT_EQ(flex2Targets(polygon->vertices.data[0]), std::vector<int>{});
    EXPECT_EQ(flex2Targets(polygon->vertices.data[1]), std::vector<int>{2});
    // The warning is the only message, even though the body itself moved successfully; callers
    // cannot take a message as a sign of a refused move.
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "WARNING: Removed invalid vertex effects that were flexing to bodies that do not exist."});
}

TEST_F(KaModelBodiesTest, MoveBodyToTakesAnUnlinkedBodyAndRefusesTakenIds) {
    KaModel model;
    addBodies(model, {{1, 0}});
    KaBody* loose = model.addBody(3, 8, "Loose", moved(1, 0, 0));  // parent 8 is missing
    model.addBody(4, 1, "Other", ktMat4Identity);

    KaModel target;
    target.addRootBody();
    target.addBody(4, 0, "Held", ktMat4Identity);
    // Id 4 is in use in the target, so nothing is moved: the target keeps its own body and the
    // source still has the other.
    model.moveBodyTo(target, 4, false);
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Body id 4 is already taken in the target model."});
    EXPECT_TRUE(target.bodies.data[4]->bodyName == "Held");
    EXPECT_NE(model.bodies.data[4], nullptr);

    // The body has no parent whose matrix could be applied, so its own matrix stays unchanged even
    // with true. In the target it is linked under the root, although it had no link before.
    model.moveBodyTo(target, 3, true);
    EXPECT_EQ(target.bodies.data[3], loose);
    EXPECT_EQ(loose->parent(), target.bodies.data[0]);
    EXPECT_TRUE(ktMat4Equal(loose->coordSystem, moved(1, 0, 0)));

    // The root and empty slots do not move.
    model.moveBodyTo(target, 0, false);
    model.moveBodyTo(target, 9, false);
    EXPECT_NE(model.bodies.data[0], nullptr);
    // Held and Loose are counted, the root is not; the two calls above added nothing.
    EXPECT_EQ(target.bodyCount(), 2);
}

// --- Body list ---------------------------------------------------------------------------

TEST_F(KaModelBodiesTest, ToBodyListCopiesTheHeadersWithScaleOne) {
    KaModel model;
    addBodies(model, {{1, 0}, {4, 1}});
    model.bodies.data[4]->coordSystem = moved(1, 2, 3);
    // The scale of 3 is set to show that the list does not take it over: the copy must report 1.
    model.bodies.data[4]->scaleFactor = 3;
    KaBodyList list;
    model.toBodyList(list);

    // The list keeps ids as slots, with gaps: 5 slots for ids 0 to 4, of which the root, 1 and 4
    // are in use.
    ASSERT_EQ(list.bodies.count, 5);
    EXPECT_EQ(list.liveCount, 3);
    const KaBodyObj* four = list.bodies.data[4];
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->id(), 4);
    EXPECT_EQ(four->parentId(), 1);
    EXPECT_TRUE(four->bodyName == "B4");
    EXPECT_TRUE(ktMat4Equal(four->coordSystem, moved(1, 2, 3)));
    EXPECT_EQ(four->scale(), 1.0f);
    // The parent link has to lead to the copy in the list and not back into the model.
    EXPECT_EQ(four->parent(), list.bodies.data[1]);
    EXPECT_EQ(list.bodies.data[2], nullptr);

    // A missing parent empties the list.
    model.addBody(2, 7, "Loose", ktMat4Identity);
    // The list still holds the bodies from the first call. On failure it is emptied, so a caller
    // sees neither the old content nor a partly built tree.
    model.toBodyList(list);
    EXPECT_EQ(list.bodies.count, 0);
    EXPECT_EQ(newest(), "ERROR: Could not find parent body 7 for child body 2.");
}

}  // namespace
