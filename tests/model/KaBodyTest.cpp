/*
 * Checks a body's header, its tree links, its element lists and its text record. Bodies and
 * elements belong to the tests, and a body only stores pointers to its elements. An element list
 * can be longer than its count: the entries in use come first and the spare slots behind them are
 * null. Tree links are pointers kept beside the stored parent ids, so tests can set one without
 * the other. Reading and writing report failures through the global messages, which the tests then
 * inspect.
 */
#include "model/KaBody.h"

#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "model/KaVertex.h"
#include "support/MessageTestSupport.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// An empty list gives an empty string, so this can also be used in failure texts when no message
// exists.
std::string newestMessage() {
    const KtMessage* head = ktGlobalMessages.head();
    return head ? head->text().c_str() : "";
}

// The x coordinate serves as a label by which a test recognises the vertex later.
KaVertex vertexFlexingTo(int targetBodyId, float x = 0) {
    KaVertex vertex(KtPoint{x, 0, 0});
    vertex.addEffect(new KaVertexFlex2Effect(0.5f, targetBodyId));
    return vertex;
}

// The cast is unchecked, so this is only for vertices whose first effect is a flex2 effect, as the
// helper above makes them.
int flex2Target(const KaVertex& vertex) {
    return static_cast<const KaVertexFlex2Effect*>(vertex.effects.data[0])->bodyId;
}

std::vector<int> toVector(const KtList<int>& ids) {
    std::vector<int> result;
    for (int id : KtListRange(ids)) result.push_back(id);
    return result;
}

// Elements owned by the test, as a model would own them.
struct Polygons {
    // Each polygon is allocated separately, so the raw pointers handed out stay valid when this
    // vector grows.
    std::vector<std::unique_ptr<KaPolygon>> owned;
    KaPolygon* make(int vertexCount) {
        owned.push_back(std::make_unique<KaPolygon>());
        for (int i = 0; i < vertexCount; ++i) owned.back()->vertices.append(KaVertex(KtPoint{float(i), 0, 0}));
        return owned.back().get();
    }
};

using KaBodyTest = figmerge_test::GlobalMessagesTest;

TEST_F(KaBodyTest, DefaultBodyHasNoIdNameLinksOrGeometry) {
    KaBody body;
    EXPECT_EQ(body.id(), -1);
    EXPECT_EQ(body.parentId(), -1);
    EXPECT_TRUE(body.name()->isNull());
    EXPECT_EQ(body.scale(), 1.0f);
    EXPECT_EQ(body.parent(), nullptr);
    EXPECT_EQ(body.numChildren(), 0);
    KtCoordSystem frame;
    // The caller supplies the matrix; the call fills it and returns the same address.
    EXPECT_EQ(body.getCoordSystem(&frame), &frame);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(frame.m[i], ktMat4Identity.m[i]) << i;
    EXPECT_FALSE(body.hasGeometry());
}

TEST_F(KaBodyTest, CopyTakesTheHeaderButNoLinksAndNoElements) {
    KaBody parent;
    KaBody body;
    body.bodyId = 4;
    body.parentBodyId = 1;
    body.bodyName = "Arm";
    body.coordSystem.m[12] = 2.5f;
    body.scaleFactor = 3;
    // The same body serves as parent and child, just so that neither link is empty before the
    // copy.
    body.parentBody = &parent;
    body.children.append(&parent);
    KaPolygon polygon;
    body.addPolygon(&polygon);

    KaBody copy(body);
    EXPECT_EQ(copy.id(), 4);
    EXPECT_EQ(copy.parentId(), 1);
    EXPECT_EQ(copy.bodyName.rep(), body.bodyName.rep());  // the name's text is shared
    EXPECT_EQ(copy.coordSystem.m[12], 2.5f);
    EXPECT_EQ(copy.scale(), 3.0f);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_EQ(copy.numChildren(), 0);
    EXPECT_EQ(copy.polygonCount, 0u);
    // The list itself is empty too, spare slots included, and not merely counted as zero.
    EXPECT_TRUE(copy.polygonList.empty());
}

TEST_F(KaBodyTest, CopyBodyHeaderGivesTheNameATextOfItsOwnAndKeepsScale) {
    KaBodyObj from;
    from.bodyId = 2;
    from.parentBodyId = 0;
    from.bodyName = "Hip";
    from.coordSystem.m[13] = 7;
    from.scaleFactor = 4;
    KaBodyObj to;
    KaBodyObj child;
    // A child makes it visible that the header copy renumbers through setId and does not just
    // store the id.
    to.children.append(&child);

    kaCopyBodyHeader(from, to);
    EXPECT_EQ(to.id(), 2);
    EXPECT_EQ(to.parentId(), 0);
    EXPECT_EQ(child.parentId(), 2);  // through setId
    EXPECT_TRUE(to.bodyName == "Hip");
    // Different from the copy constructor, which shares the text: here the two names hold equal
    // characters in separate storage.
    EXPECT_NE(to.bodyName.rep(), from.bodyName.rep());
    EXPECT_EQ(to.coordSystem.m[13], 7.0f);
    // The source has scale 4, yet the target keeps its own 1: the scale is not part of the copied
    // header.
    EXPECT_EQ(to.scale(), 1.0f);

    // A source without a name clears the name the target had from the first copy.
    KaBodyObj unnamed;
    kaCopyBodyHeader(unnamed, to);
    EXPECT_TRUE(to.bodyName.isNull());
}

TEST_F(KaBodyTest, AppendsLengthenFullVectorsByTheListStepThenDouble) {
    KaBody body;
    Polygons polygons;
    // The hundred appends exactly fill the first step of 100 slots, so the next one has to
    // lengthen the list.
    for (int i = 0; i < 100; ++i) body.addPolygon(polygons.make(3));
    EXPECT_EQ(body.polygonList.size(), 100u);
    body.addPolygon(polygons.make(3));
    EXPECT_EQ(body.polygonList.size(), 200u);
    EXPECT_EQ(body.polygonCount, 101u);
    EXPECT_EQ(body.polygonList[101], nullptr);
    // This brings the count from 101 to 201, one more than the 200 slots. Adding the step would
    // give 300, but a list longer than the step doubles to 400.
    for (int i = 0; i < 100; ++i) body.addPolygon(polygons.make(3));
    EXPECT_EQ(body.polygonList.size(), 400u);  // longer than the step: doubled
    EXPECT_EQ(body.polygonCount, 201u);
    // Cuts the spare slots away, so size and count agree at 201.
    body.trim();
    EXPECT_EQ(body.polygonList.size(), 201u);
    // The trim keeps the storage: the next append takes the room behind the
    // end and lengthens the list by that one entry, moving nothing.
    const KaPolygon* const* storage = body.polygonList.data();
    body.addPolygon(polygons.make(3));
    EXPECT_EQ(body.polygonList.size(), 202u);
    EXPECT_EQ(body.polygonList.data(), storage);

    KaBone bones[2];
    body.addBone(&bones[0]);
    body.addBone(&bones[1]);
    // The bone list holds no spare slots after two appends, unlike the lists below, whose first
    // append makes room for 50 or 100 entries.
    EXPECT_EQ(body.boneList.size(), 2u);

    KaFlexiblePolygon flexible;
    KaLine line;
    KaTriangleMesh mesh;
    KaTexturedTriangleMesh texturedMesh;
    body.addFlexiblePolygon(&flexible);
    body.addLine(&line);
    body.addTriangleMesh(&mesh);
    body.addTexturedTriangleMesh(&texturedMesh);
    EXPECT_EQ(body.flexiblePolygonList.size(), 50u);
    EXPECT_EQ(body.lineList.size(), 100u);
    EXPECT_EQ(body.triangleMeshList.size(), 100u);
    EXPECT_EQ(body.texturedTriangleMeshList.size(), 100u);
}

TEST_F(KaBodyTest, RangeAppendLengthensBySmallestMultipleOfTheStep) {
    std::vector<std::unique_ptr<KaTexturedPolygon>> owned;
    std::vector<KaTexturedPolygon*> range;
    for (int i = 0; i < 130; ++i) {
        owned.push_back(std::make_unique<KaTexturedPolygon>());
        range.push_back(owned.back().get());
    }
    KaBody body;
    // The step of this list is 50, and three steps are the fewest that hold 130 entries, so the
    // size becomes 150.
    body.addTexturedPolygons(range);
    EXPECT_EQ(body.texturedPolygonList.size(), 150u);
    EXPECT_EQ(body.texturedPolygonCount, 130u);
    EXPECT_EQ(body.texturedPolygonList[129], range[129]);
    EXPECT_EQ(body.texturedPolygonList[130], nullptr);

    // 130 in use and 20 free: 25 more need one further step.
    body.addTexturedPolygons(std::vector<KaTexturedPolygon*>(range.begin(), range.begin() + 25));
    // 130 + 25 = 155 exceeds 150 by five, so one more step gives 200. The new entries start right
    // behind the old ones, at index 130, which puts the last at 154.
    EXPECT_EQ(body.texturedPolygonList.size(), 200u);
    EXPECT_EQ(body.texturedPolygonCount, 155u);
    EXPECT_EQ(body.texturedPolygonList[154], range[24]);
}

TEST_F(KaBodyTest, SetReplacesAndClearEmptiesAList) {
    Polygons polygons;
    KaBody body;
    body.addPolygon(polygons.make(3));
    std::vector<KaPolygon*> replacement = {polygons.make(3), polygons.make(4)};
    body.setPolygons(replacement);
    EXPECT_EQ(body.polygonCount, 2u);
    // Comparing the whole vectors also shows that the replacement leaves no spare slots behind.
    EXPECT_EQ(body.polygonList, replacement);
    body.clearPolygons();
    EXPECT_EQ(body.polygonCount, 0u);
    EXPECT_TRUE(body.polygonList.empty());
    EXPECT_EQ(polygons.owned.size(), 3u);  // nothing deleted
}

TEST_F(KaBodyTest, RemovePolygonAtMovesTheLastEntryIntoTheHole) {
    struct Case {
        int index;
        std::vector<int> expected;  // positions in the original list
    };
    // Removing index 0 from (0, 1, 2) puts the last entry in its place and gives (2, 1). Removing
    // the last index moves nothing and only clears the slot.
    const Case cases[] = {{0, {2, 1}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const Case& c : cases) {
        Polygons polygons;
        KaBody body;
        std::vector<KaPolygon*> abc = {polygons.make(3), polygons.make(3), polygons.make(3)};
        for (KaPolygon* p : abc) body.addPolygon(p);
        body.removePolygonAt(c.index);
        ASSERT_EQ(body.polygonCount, 2u) << c.index;
        EXPECT_EQ(body.polygonList[0], abc[c.expected[0]]) << c.index;
        EXPECT_EQ(body.polygonList[1], abc[c.expected[1]]) << c.index;
        EXPECT_EQ(body.polygonList[2], nullptr) << c.index;
    }
}

TEST_F(KaBodyTest, RemoveByPointerTakesOnlyAPolygonTheListHolds) {
    Polygons polygons;
    KaBody body;
    KaPolygon* a = polygons.make(3);
    KaPolygon* b = polygons.make(3);
    body.addPolygon(a);
    body.addPolygon(b);
    // A polygon the list does not hold leaves the list as it was.
    body.removePolygon(polygons.make(3));
    EXPECT_EQ(body.polygonCount, 2u);
    body.removePolygon(a);
    EXPECT_EQ(body.polygonCount, 1u);
    EXPECT_EQ(body.polygonList[0], b);

    KaTexturedPolygon t1;
    KaTexturedPolygon t2;
    body.addTexturedPolygon(&t1);
    body.addTexturedPolygon(&t2);
    body.removeTexturedPolygon(&t2);
    // After the removal by pointer only t1 is left, at index 0, so this empties the list.
    body.removeTexturedPolygonAt(0);
    EXPECT_EQ(body.texturedPolygonCount, 0u);
}

TEST_F(KaBodyTest, DropDegeneratePolygonsKeepsTheOthersInOrder) {
    Polygons polygons;
    KaBody body;
    // Polygons with fewer than three vertices count as degenerate, so those with 2 and 1 go and
    // those with 4 and 3 stay. Unlike a single removal, which moves the last entry forward, this
    // keeps the order.
    std::vector<KaPolygon*> all = {polygons.make(4), polygons.make(2), polygons.make(3), polygons.make(1)};
    for (KaPolygon* p : all) body.addPolygon(p);
    body.dropDegeneratePolygons();
    ASSERT_EQ(body.polygonCount, 2u);
    EXPECT_EQ(body.polygonList[0], all[0]);
    EXPECT_EQ(body.polygonList[1], all[2]);
    EXPECT_EQ(body.polygonList[2], nullptr);
    EXPECT_EQ(body.polygonList[3], nullptr);
}

TEST_F(KaBodyTest, RemoveChildShiftsLaterChildrenAndIgnoresStrangers) {
    KaBodyObj parent;
    KaBodyObj a;
    KaBodyObj b;
    KaBodyObj c;
    KaBodyObj stranger;
    // Removal from a body that never had a child must do nothing.
    parent.removeChild(&stranger);  // no children at all
    EXPECT_EQ(parent.numChildren(), 0);
    parent.children.append(&a);
    parent.children.append(&b);
    parent.children.append(&c);
    parent.removeChild(&stranger);
    EXPECT_EQ(parent.numChildren(), 3);
    parent.removeChild(&a);
    ASSERT_EQ(parent.numChildren(), 2);
    // Later children move down by one and keep their order, unlike polygons, where the last entry
    // fills the gap.
    EXPECT_EQ(parent.child(0), &b);
    EXPECT_EQ(parent.child(1), &c);
}

TEST_F(KaBodyTest, SetIdRenumbersChildrenAndEveryElementInUse) {
    KaBody body;
    body.bodyId = 3;
    KaBodyObj child1;
    KaBodyObj child2;
    child1.parentBodyId = 3;
    child2.parentBodyId = 3;
    body.children.append(&child1);
    body.children.append(&child2);

    KaPolygon polygon(3, 1);
    // The vertex flexes to the body's own id, so the test can tell whether a renumbering reaches
    // the vertices as well as the element.
    polygon.vertices.append(vertexFlexingTo(3));
    KaTexturedPolygon textured(3, 1);
    KaFlexiblePolygon flexible;
    flexible.bodyId = 3;
    KaTriangleMesh mesh;
    mesh.bodyId = 3;
    mesh.vertices.append(vertexFlexingTo(3));
    KaTexturedTriangleMesh texturedMesh;
    texturedMesh.bodyId = 3;
    KaLine line(3, 1);
    KaBone bone;
    bone.bodyId = 3;
    body.addPolygon(&polygon);
    body.addTexturedPolygon(&textured);
    body.addFlexiblePolygon(&flexible);
    body.addTriangleMesh(&mesh);
    body.addTexturedTriangleMesh(&texturedMesh);
    body.addLine(&line);
    body.addBone(&bone);

    // One call has to reach the parent ids of the children and the elements of all seven lists, or
    // they would go on naming body 3.
    body.setId(7);
    EXPECT_EQ(body.id(), 7);
    EXPECT_EQ(child1.parentId(), 7);
    EXPECT_EQ(child2.parentId(), 7);
    EXPECT_EQ(polygon.bodyId, 7);
    EXPECT_EQ(textured.bodyId, 7);
    EXPECT_EQ(flexible.bodyId, 7);
    EXPECT_EQ(mesh.bodyId, 7);
    EXPECT_EQ(texturedMesh.bodyId, 7);
    EXPECT_EQ(line.bodyId, 7);
    EXPECT_EQ(bone.bodyId, 7);
    // Meshes carry their flex2 targets along; polygons keep their vertices.
    EXPECT_EQ(flex2Target(mesh.vertices.data[0]), 7);
    EXPECT_EQ(flex2Target(polygon.vertices.data[0]), 3);
}

// Bones are element entries like the others but do not count as geometry; a single line is enough.
TEST_F(KaBodyTest, HasGeometryIgnoresBones) {
    KaBody body;
    KaBone bone;
    body.addBone(&bone);
    EXPECT_FALSE(body.hasGeometry());
    KaLine line;
    body.addLine(&line);
    EXPECT_TRUE(body.hasGeometry());
}

// The x values 1 to 5 mark the order in which the vertices should be met: polygons, textured
// polygons, meshes, textured meshes. The line and the flexible polygon are added with targets 11
// and 12 to show that these lists are not collected.
TEST_F(KaBodyTest, Flex2IdsAndVerticesComeFromPolygonsAndMeshesInOrder) {
    KaBody body;
    KaPolygon polygon;
    polygon.vertices.append(vertexFlexingTo(5, 1));
    polygon.vertices.append(vertexFlexingTo(2, 2));
    KaTexturedPolygon textured;
    textured.vertices.append(vertexFlexingTo(5, 3));
    KaTriangleMesh mesh;
    mesh.vertices.append(vertexFlexingTo(9, 4));
    KaTexturedTriangleMesh texturedMesh;
    texturedMesh.vertices.append(vertexFlexingTo(2, 5));
    KaLine line;
    line.vertices.append(vertexFlexingTo(11, 6));
    KaFlexiblePolygon flexible;
    KaFlexibleVertex flexibleVertex;
    flexibleVertex.addEffect(new KaVertexFlex2Effect(0.5f, 12));
    flexible.vertices.append(flexibleVertex);
    body.addPolygon(&polygon);
    body.addTexturedPolygon(&textured);
    body.addTriangleMesh(&mesh);
    body.addTexturedTriangleMesh(&texturedMesh);
    body.addLine(&line);
    body.addFlexiblePolygon(&flexible);

    KtList<int> ids;
    // The list starts with an entry, so this shows that ids are appended only when absent. The
    // mesh's 9 is not added again, and 5 and 2 follow once each in the order first met, giving {9,
    // 5, 2}.
    ids.append(9);
    body.collectFlex2BodyIds(ids);
    EXPECT_EQ(toVector(ids), (std::vector<int>{9, 5, 2}));

    std::vector<KaVertex*> vertices;
    body.allVertices(vertices);
    ASSERT_EQ(vertices.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(vertices[i]->x, float(i + 1)) << i;

    // Only targets equal to 5 change; the polygon's second vertex keeps its 2.
    body.renumberFlex2BodyIds(5, 50);
    EXPECT_EQ(flex2Target(polygon.vertices.data[0]), 50);
    EXPECT_EQ(flex2Target(polygon.vertices.data[1]), 2);
    EXPECT_EQ(flex2Target(textured.vertices.data[0]), 50);
    EXPECT_EQ(flex2Target(line.vertices.data[0]), 11);
}

// Only the parent pointers are set here, not the stored parent ids, so the answers come from the
// links alone.
TEST_F(KaBodyTest, DescendantsFollowParentLinksUpToTheRoot) {
    KaBodyObj root;
    root.bodyId = 0;
    KaBodyObj b3;
    b3.bodyId = 3;
    b3.parentBody = &root;
    KaBodyObj b8;
    b8.bodyId = 8;
    b8.parentBody = &b3;
    KaBodyObj loose;  // not linked to anything
    loose.bodyId = 4;

    EXPECT_TRUE(b8.isDescendantOf(&b3));
    EXPECT_TRUE(b8.isDescendantOf(&root));
    EXPECT_FALSE(b3.isDescendantOf(&b8));
    // The walk begins at the parent, so a body is not its own descendant.
    EXPECT_FALSE(b8.isDescendantOf(&b8));
    EXPECT_FALSE(root.isDescendantOf(&b3));
    EXPECT_FALSE(loose.isDescendantOf(&b3));
    EXPECT_FALSE(b8.isDescendantOf(&loose));
}

// A ring has no root at which the walk could stop, so a search for a body that is not on it must
// end in some other way.
TEST_F(KaBodyTest, DescendantWalkEndsOnRingsOfParentLinks) {
    KaBodyObj other;
    other.bodyId = 9;
    // A body that is its own parent, and rings of two and of five bodies
    // that the walk enters from a body outside them.
    KaBodyObj self;
    self.bodyId = 1;
    self.parentBody = &self;
    EXPECT_FALSE(self.isDescendantOf(&other));

    for (int ringSize : {2, 5}) {
        // The vector gets its full size at once because the bodies point at each other; growing it
        // later would move them and break the links.
        std::vector<KaBodyObj> ring(ringSize);
        for (int i = 0; i < ringSize; ++i) {
            ring[i].bodyId = 10 + i;
            // The remainder closes the ring: with five bodies the ids run 10, 11, 12, 13, 14 and
            // back to 10.
            ring[i].parentBody = &ring[(i + 1) % ringSize];
        }
        KaBodyObj entry;
        entry.bodyId = 2;
        entry.parentBody = &ring[0];
        EXPECT_FALSE(entry.isDescendantOf(&other)) << ringSize;
        // The last member is as many steps up from the entry as the ring has bodies, five for the
        // larger one, so the walk must not give up before it has gone round once.
        EXPECT_TRUE(entry.isDescendantOf(&ring[ringSize - 1])) << ringSize;
        // Takes the links apart before the bodies are destroyed, so none keeps a pointer to one
        // already gone.
        for (KaBodyObj& body : ring) body.parentBody = nullptr;
    }
}

TEST_F(KaBodyTest, FindsBodiesOnRingsOfParentIds) {
    struct Case {
        const char* what;
        std::vector<int> parentIds;  // by slot; -2 leaves the slot empty
        // Only ids on a ring belong here. In the first case the walk from 5 goes to 3, 4 and 3
        // again without returning to 5, so 5 is left out.
        std::unordered_set<int> onRing;
    };
    const Case cases[] = {
        // 1 under the root, 2 its own parent, 3 and 4 naming each other, 5
        // hanging from the ring, 6 naming a missing parent, 7 empty.
        {"rings and what hangs from them", {-1, 0, 2, 4, 3, 3, 9, -2}, {2, 3, 4}},
        {"parents after their children", {-1, 3, 1, 0, 2}, {}},
        {"parents before their children", {-1, 0, 1, 1, -2, 3}, {}},
        {"a ring of three that never reaches the root", {-1, 3, 1, 2}, {1, 2, 3}},
        {"a body that is its own parent alone", {-1, 0, 2, 1}, {2}},
    };
    for (const Case& c : cases) {
        // Sized in advance because the table stores addresses of these bodies.
        std::vector<KaBodyObj> bodies(c.parentIds.size());
        KtDArray<KaBodyObj*> table;
        for (std::size_t i = 0; i < c.parentIds.size(); ++i) {
            bodies[i].bodyId = static_cast<int>(i);
            bodies[i].parentBodyId = c.parentIds[i];
            // A slot marked -2 enters the table as null, so the search has to cope with gaps.
            table.append(c.parentIds[i] == -2 ? nullptr : &bodies[i]);
        }
        EXPECT_EQ(kaBodiesOnParentRings(table), c.onRing) << c.what;
    }
}

// The record gives, in order, the letter, the body's name and id, the parent's name and id, three
// rotation rows and the translation row. Column 3 of the frame is not in the text. The writing
// test and the reading test share it, so the two formats cannot drift apart.
const char* const hipRecord =
    "   X\n"
    " Hip\n"
    " 2\n"
    " ReferenceSystemZero\n"
    " 0\n"
    "  1.000000  0.000000  0.000000\n"
    "  0.000000  1.000000  0.000000\n"
    "  0.000000  0.000000  1.000000\n"
    "  0.000000  0.000000  0.000000\n";

TEST_F(KaBodyTest, WritesTheBodyRecordOfALinkedBody) {
    KaBodyObj root;
    root.bodyId = 0;
    root.bodyName = "ReferenceSystemZero";
    KaBodyObj hip;
    hip.bodyId = 2;
    hip.parentBodyId = 0;
    hip.bodyName = "Hip";
    // The link supplies the parent's name for the record; the stored id alone could not.
    hip.parentBody = &root;
    std::ostringstream out;
    // An unusual precision shows that the writer uses its own six decimals and afterwards restores
    // the stream's setting. Fixed notation, in contrast, stays switched on.
    out.precision(3);
    hip.write(out);
    EXPECT_EQ(out.str(), hipRecord);
    EXPECT_EQ(out.precision(), 3);
    EXPECT_TRUE(out.flags() & std::ios::fixed);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KaBodyTest, WritesTheStoredParentIdOfAnUnlinkedBody) {
    KaBodyObj body;
    body.bodyId = 4;
    // Without a parent link the id still goes out as stored, and a placeholder takes the line of
    // the parent's name, so the number of lines stays the same.
    body.parentBodyId = 7;
    body.bodyName = "Arm";
    body.coordSystem.m[12] = -1.5f;
    std::ostringstream out;
    body.write(out);
    EXPECT_EQ(out.str(),
              "   X\n Arm\n 4\n <NOT_YET_ASSIGNED>\n 7\n"
              "  1.000000  0.000000  0.000000\n"
              "  0.000000  1.000000  0.000000\n"
              "  0.000000  0.000000  1.000000\n"
              "  -1.500000  0.000000  0.000000\n");
}

TEST_F(KaBodyTest, WriteReportsAFailedStream) {
    KaBodyObj body;
    body.bodyName = "Arm";
    std::ostringstream out;
    // The stream has failed before the first field. The single message shows that writing stops
    // there and does not report each later field.
    out.setstate(std::ios::badbit);
    body.write(out);
    EXPECT_EQ(newestMessage(), "Unable to write name and id.");
    EXPECT_FALSE(ktGlobalMessages.head()->hasNext());
}

TEST_F(KaBodyTest, ReadsTheRecordTheWriterWrites) {
    // The letter line is consumed by the file reader.
    std::istringstream in(std::string(hipRecord).substr(5));
    KaBodyObj body;
    body.read(in);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
    EXPECT_TRUE(body.bodyName == "Hip");
    EXPECT_EQ(body.id(), 2);
    EXPECT_EQ(body.parentId(), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(body.coordSystem.m[i], ktMat4Identity.m[i]) << i;
}

TEST_F(KaBodyTest, ReadTrimsTheNameAndKeepsColumnThreeOfTheFrame) {
    std::istringstream in("  Left Arm \t\n 5 trailing words\n Chest\n 3\n"
                          "1 2 3\n4 5 6\n7 8 9\n10 11 12\n");
    KaBodyObj body;
    // The blanks around the name go but the one inside stays. Words after the id are ignored, and
    // the parent's name is passed over, since only its id is kept.
    body.read(in);
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
    EXPECT_TRUE(body.bodyName == "Left Arm");
    EXPECT_EQ(body.id(), 5);
    EXPECT_EQ(body.parentId(), 3);
    // The text holds three numbers per row, so entries 3, 7, 11 and 15 keep the 0, 0, 0 and 1 of
    // the default frame.
    const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(body.coordSystem.m[i], expected[i]) << i;
}

TEST_F(KaBodyTest, ReadSkipsLongParentNameAndIdLinesToTheirEnd) {
    // Long names written by the writer itself must read back.
    std::string longName(300, 'p');
    KaBodyObj parent;
    parent.bodyId = 1;
    parent.bodyName = longName.c_str();
    KaBodyObj body;
    body.bodyId = 6;
    body.parentBodyId = 1;
    body.bodyName = std::string(200, 'b').c_str();
    body.parentBody = &parent;
    body.coordSystem.m[14] = 9;
    std::ostringstream out;
    body.write(out);

    // The first five characters are the letter line: three blanks, the letter and the line end.
    std::istringstream in(out.str().substr(5));
    KaBodyObj read;
    read.read(in);
    EXPECT_FALSE(ktGlobalMessages.hasMessages()) << newestMessage();
    EXPECT_TRUE(read.bodyName == body.bodyName);
    EXPECT_EQ(read.parentId(), 1);
    EXPECT_EQ(read.coordSystem.m[14], 9.0f);

    // The same rule for the id line: the 200 characters behind the number must not be taken for
    // the parent's name line.
    std::istringstream longIdLine(" Hip\n 2 " + std::string(200, 'x') + "\n Root\n 0\n" +
                                  "1 0 0\n0 1 0\n0 0 1\n0 0 0\n");
    KaBodyObj second;
    second.read(longIdLine);
    EXPECT_FALSE(ktGlobalMessages.hasMessages()) << newestMessage();
    EXPECT_EQ(second.parentId(), 0);
}

TEST_F(KaBodyTest, ReadReportsTheFirstFieldThatFails) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Each case breaks off or goes wrong one field later than the one before, up to the matrix.
    // There, a word in place of a number and missing rows give the same message.
    const Case cases[] = {
        {"", "Unable to read name."},
        {" Hip\n two\n", "Unable to read id."},
        {" Hip\n 2\n Root\n zero\n", "Unable to read parent id."},
        {" Hip\n 2\n Root\n 0\n1 0 0\n0 1 0\n0 word 1\n0 0 0\n", "Unable to read matrix."},
        {" Hip\n 2\n Root\n 0\n1 0 0\n0 1 0\n", "Unable to read matrix."},
    };
    for (const Case& c : cases) {
        // Clears the message of the previous case, since the checks below expect exactly one.
        ktGlobalMessages.clear();
        std::istringstream in(c.text);
        KaBodyObj body;
        body.read(in);
        ASSERT_TRUE(ktGlobalMessages.hasMessages()) << c.text;
        EXPECT_TRUE(ktGlobalMessages.head()->isError());
        EXPECT_EQ(newestMessage(), c.message) << c.text;
        // No second message follows, so reading stops at the first field that fails.
        EXPECT_FALSE(ktGlobalMessages.head()->hasNext());
    }
}

TEST_F(KaBodyTest, PrintsTheDump) {
    KaBodyObj root;
    root.bodyId = 0;
    root.bodyName = "ReferenceSystemZero";
    KaBodyObj hip;
    hip.bodyId = 2;
    hip.parentBodyId = 0;
    hip.bodyName = "Hip";
    hip.parentBody = &root;
    KaBodyObj leg;
    leg.bodyName = "Leg";
    // A child without a name appears as NULL in the list of children, and is printed on its own
    // further down.
    KaBodyObj unnamed;
    hip.children.append(&leg);
    hip.children.append(&unnamed);

    // The matrix part is produced by the matrix printer itself, so this test fixes the layout
    // around it and not its number format.
    std::ostringstream expectedFrame;
    ktMat4Print(hip.coordSystem, expectedFrame);
    std::ostringstream out;
    hip.print(out);
    EXPECT_EQ(out.str(), "---\nName:\tHip\nId:\t2\nParent Id:\t0\nParent Name:\tReferenceSystemZero\n"
                         "Num Children:\t2\nLeg,NULL\n" +
                             expectedFrame.str() + "\n");

    // The unlinked body shows the text for a missing parent and an empty line for its children.
    // Both bodies have the default frame, so the same expected matrix text serves again.
    std::ostringstream loose;
    unnamed.print(loose);
    EXPECT_EQ(loose.str(), "---\nName:\tNULL\nId:\t-1\nParent Id:\t-1\nParent Name:\t[parent unassigned]\n"
                           "Num Children:\t0\n\n" +
                               expectedFrame.str() + "\n");
}

}  // namespace
