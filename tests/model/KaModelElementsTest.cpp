/*
 * Checks how KaModel keeps two records of its elements in step: the model's vectors, which hold
 * the elements, and the lists in each body, which only name them. The tests build a small body
 * table, enter or copy elements, run one model operation, and then compare both records by pointer
 * and order. A body list may be longer than its count, so tests read it through its count or,
 * where the operation trims the body, compare the whole list. Elements taken out of a model belong
 * to the test, which deletes them itself. Small helper classes make deletions and indexer calls
 * visible.
 */
#include "ElementTestSupport.h"
#include "ModelBuilderSupport.h"
#include "model/KaModel.h"
#include "support/BodyListTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using element_test::messages;
using model_builder::putUnlinkedBody;

class KaModelElementsTest : public element_test::RecordTest {};

// The root and bodies 1 and 2; slot 3 is empty.
void buildBodies(KaModel& model) {
    // The third argument is the parent's id, with -1 for the root, so the bodies form the chain 0,
    // 1, 2.
    putUnlinkedBody(model, 0, -1, "ReferenceSystemZero");
    putUnlinkedBody(model, 1, 0, "Hip");
    putUnlinkedBody(model, 2, 1, "Leg");
    // Four slots make two kinds of bad id available: 3 lies inside the table but has no body,
    // while 4 and above lie beyond it. The tests use both, because a range check alone would not
    // catch the empty slot.
    model.bodies.resize(4);
}

// The default of -1 gives a vertex without effects. Body 0 is a valid flex target, so the test
// below is for zero or more; vertexAt(1, 0) does get an effect, with weight 0.5 toward body 0.
KaVertex vertexAt(float x, int flex2Body = -1) {
    KaVertex vertex(KtPoint{x, 0, 0});
    if (flex2Body >= 0) vertex.addEffect(new KaVertexFlex2Effect(0.5f, flex2Body));
    return vertex;
}

// Stands the polygon, which the model then owns, in the model's vector and
// its body's list.
KaPolygon* enterPolygon(KaModel& model, KaPolygon* polygon) {
    // The polygon's own bodyId selects the list, and the slot is used without a check. The id must
    // therefore name a body that exists, here 0, 1 or 2.
    model.polygons.push_back(polygon);
    model.bodies.data[polygon->bodyId]->addPolygon(polygon);
    return polygon;
}

// A polygon of the model standing in the model's vector and its body's list.
KaPolygon* addOwnedPolygon(KaModel& model, int bodyId, int materialId = 1) {
    return enterPolygon(model, new KaPolygon(bodyId, materialId));
}

// A polygon that notes its own deletion.
class TrackedPolygon : public KaPolygon {
public:
    // The destructor writes through this pointer, so the flag must still be alive when the polygon
    // is deleted. The tests declare the flag after the model, which means it goes out of scope
    // first; the polygon has to be gone before the test ends.
    TrackedPolygon(int body, bool* deletedFlag) : KaPolygon(body, 1), deleted(deletedFlag) {}
    // Overriding the base destructor lets a delete through a KaPolygon pointer, which is how the
    // model holds the object, reach this code and set the flag.
    ~TrackedPolygon() override { *deleted = true; }

private:
    bool* deleted;
};

// A polygon of the model, like addOwnedPolygon's, that sets *deleted when it
// is deleted.
KaPolygon* addTrackedPolygon(KaModel& model, int bodyId, bool* deleted) {
    return enterPolygon(model, new TrackedPolygon(bodyId, deleted));
}

// An indexer over a map that writes down every call.
class RecordingIndexer : public KaElementIndexer<KaPolygon> {
public:
    // Both pointers must be set before the indexer is used. They refer to vectors of the test,
    // which have to outlive the calls.
    std::vector<std::string>* calls;
    const std::vector<const KaPolygon*>* names;  // position in it names an element
    // Public so that a test can fill or query the positions directly. Going through this member
    // leaves no entry in calls, so the recorded list contains just what the model asked for.
    KaElementMapIndexer<KaPolygon> map;

    [[nodiscard]] int indexOf(const KaPolygon* element) const override {
        // The call is noted before it is forwarded, so the order in calls is the order in which
        // the model made them.
        calls->push_back("indexOf " + name(element));
        return map.indexOf(element);
    }
    void remove(const KaPolygon* element) override {
        calls->push_back("remove " + name(element));
        map.remove(element);
    }
    void setIndex(const KaPolygon* element, int index) override {
        calls->push_back("setIndex " + name(element) + " " + std::to_string(index));
        map.setIndex(element, index);
    }

private:
    // Turns a position in names into a letter, so position 1 gives "B", and an element not listed
    // gives "?". Only addresses are compared and the element is not read, so the lookup does not
    // depend on the polygon's contents.
    [[nodiscard]] std::string name(const KaPolygon* element) const {
        for (std::size_t i = 0; i < names->size(); ++i)
            if ((*names)[i] == element) return std::string(1, static_cast<char>('A' + i));
        return "?";
    }
};

// Gives the entries of a body list that count, leaving out spare ones behind them. With a list of
// 10 entries and a count of 2 the result has 2 entries. The count must not exceed the list's size,
// or the end iterator would lie outside it.
template <class T>
std::vector<T*> inUse(const std::vector<T*>& list, std::uint64_t count) {
    return std::vector<T*>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// --- Single-element copies ----------------------------------------------------

TEST_F(KaModelElementsTest, SingleCopiesEnterTheModelVectorAndTheBodyList) {
    KaModel model;
    buildBodies(model);
    KaBody* body = model.bodies.data[2];

    KaPolygon polygon(2, 3);
    polygon.vertices.append(vertexAt(1));
    KaTexturedPolygon textured(2, 4);
    KaTriangleMesh mesh;
    // The meshes are filled by assignment after default construction, while polygons and lines
    // take body and material in their constructor.
    mesh.bodyId = 2;
    mesh.materialId = 5;
    mesh.swapFlags.append(1);
    KaTexturedTriangleMesh texturedMesh;
    texturedMesh.bodyId = 2;
    KaLine line(2, 6);

    KaPolygon* polygonCopy = model.addPolygonCopy(2, polygon);
    KaTexturedPolygon* texturedCopy = model.addTexturedPolygonCopy(2, textured);
    KaTriangleMesh* meshCopy = model.addTriangleMeshCopy(2, mesh);
    KaTexturedTriangleMesh* texturedMeshCopy = model.addTexturedTriangleMeshCopy(2, texturedMesh);
    KaLine* lineCopy = model.addLineCopy(2, line);

    ASSERT_NE(polygonCopy, nullptr);
    // A different address shows that the model made its own object. The source is a local
    // variable, so a model that kept its address would be left with a dangling pointer.
    EXPECT_NE(polygonCopy, &polygon);
    EXPECT_EQ(polygonCopy->materialId, 3);
    EXPECT_EQ(polygonCopy->vertexCount(), 1);
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{polygonCopy});
    EXPECT_EQ(model.texturedPolygons, std::vector<KaTexturedPolygon*>{texturedCopy});
    EXPECT_EQ(model.triangleMeshes, std::vector<KaTriangleMesh*>{meshCopy});
    EXPECT_EQ(meshCopy->swapFlags.count, 1);
    EXPECT_EQ(model.texturedTriangleMeshes, std::vector<KaTexturedTriangleMesh*>{texturedMeshCopy});
    EXPECT_EQ(model.lines, std::vector<KaLine*>{lineCopy});

    // Each copy leaves its body trimmed: the list holds exactly its copy.
    EXPECT_EQ(body->polygonList, std::vector<KaPolygon*>{polygonCopy});
    EXPECT_EQ(body->texturedPolygonList, std::vector<KaTexturedPolygon*>{texturedCopy});
    EXPECT_EQ(body->triangleMeshList, std::vector<KaTriangleMesh*>{meshCopy});
    EXPECT_EQ(body->texturedTriangleMeshList, std::vector<KaTexturedTriangleMesh*>{texturedMeshCopy});
    EXPECT_EQ(body->lineList, std::vector<KaLine*>{lineCopy});
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaModelElementsTest, ABoneCopyGoesToTheBodyOfItsOwnBodyId) {
    KaModel model;
    buildBodies(model);
    KaBone bone;
    bone.bodyId = 1;
    bone.materialId = 2;
    bone.second = KtPoint{0, 1, 0};
    // Unlike the other copy calls, this one takes no body id and relies on the bone's own. Passing
    // the same bone twice has to give two entries, because equal bones are not merged.
    model.addBoneCopy(bone);
    model.addBoneCopy(bone);

    ASSERT_EQ(model.bones.size(), 2u);
    EXPECT_EQ(model.bones[0]->second.y, 1.0f);
    // The body list must name the same two objects in the same order as the model's vector, not
    // further copies of them.
    EXPECT_EQ(inUse(model.bodies.data[1]->boneList, model.bodies.data[1]->boneCount), model.bones);
    EXPECT_EQ(model.bodies.data[2]->boneCount, 0u);
}

TEST_F(KaModelElementsTest, CopiesForAnIdWithoutBodyAreRefusedWithAnError) {
    KaModel model;
    buildBodies(model);
    KaPolygon polygon(3, 1);
    KaLine line(9, 1);
    KaBone bone;
    bone.bodyId = -1;
    // The mesh is on the heap only to fit the vector type. The call reads it as a source and does
    // not take it over, so the test deletes it at the end, whether or not a copy was made.
    std::vector<KaTriangleMesh*> meshes{new KaTriangleMesh};

    EXPECT_EQ(model.addPolygonCopy(3, polygon), nullptr);  // empty slot
    EXPECT_EQ(model.addLineCopy(9, line), nullptr);        // beyond the table
    model.addBoneCopy(bone);                               // negative
    model.copyTriangleMeshesIntoBody(7, meshes);

    // The newest message comes first, so the expected ids 7, -1, 9, 3 are the reverse of the calls
    // 3, 9, -1, 7. Each refused call reports exactly once.
    EXPECT_EQ(messages(), (std::vector<std::string>{"ERROR: Body id 7 names no body of the model.",
                                                    "ERROR: Body id -1 names no body of the model.",
                                                    "ERROR: Body id 9 names no body of the model.",
                                                    "ERROR: Body id 3 names no body of the model."}));
    EXPECT_TRUE(model.polygons.empty());
    EXPECT_TRUE(model.lines.empty());
    EXPECT_TRUE(model.bones.empty());
    EXPECT_TRUE(model.triangleMeshes.empty());
    kaDeleteAll(meshes);
}

TEST_F(KaModelElementsTest, ManySingleCopiesLeaveEveryBodyListExactAfterEachCopy) {
    // Past each list's growth step, copies of every kind into two bodies in
    // turn; after every copy each list is walked as a plain vector.
    KaModel model;
    buildBodies(model);
    KaPolygon polygon(0, 1);
    KaTexturedPolygon textured(0, 1);
    KaTriangleMesh mesh;
    KaTexturedTriangleMesh texturedMesh;
    KaLine line(0, 1);
    KaBone bone;
    std::vector<std::string> faults;
    // Stops at the first copy that leaves a fault, so the report names the step where the lists
    // went wrong and is not flooded by later ones.
    for (int i = 0; i < 250 && faults.empty(); ++i) {
        // Even steps go to body 1 and odd steps to body 2, so 250 steps give each body 125
        // elements of each kind. Alternating makes one body's list grow between two additions to
        // the other.
        const int bodyId = 1 + i % 2;
        // The source ids are changed along with the argument, since addBoneCopy reads the bone's
        // id and the other calls get bodyId passed in.
        polygon.bodyId = textured.bodyId = mesh.bodyId = texturedMesh.bodyId = line.bodyId = bone.bodyId = bodyId;
        model.addPolygonCopy(bodyId, polygon);
        model.addTexturedPolygonCopy(bodyId, textured);
        model.addTriangleMeshCopy(bodyId, mesh);
        model.addTexturedTriangleMeshCopy(bodyId, texturedMesh);
        model.addLineCopy(bodyId, line);
        model.addBoneCopy(bone);
        faults = figmerge_test::bodyListFaults(model);
        if (!faults.empty()) faults.insert(faults.begin(), "after copy " + std::to_string(i));
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
    KaBody* hip = model.bodies.data[1];
    EXPECT_EQ(hip->polygonCount, 125u);
    EXPECT_EQ(hip->boneCount, 125u);
    std::vector<KaPolygon*> hipPolygons;
    // Body 1 received the copies of the even steps, so its polygons stand at positions 0, 2, 4 and
    // so on in the model's vector. Its list must name them in that order.
    for (std::size_t i = 0; i < model.polygons.size(); i += 2) hipPolygons.push_back(model.polygons[i]);
    EXPECT_EQ(hip->polygonList, hipPolygons);
    EXPECT_TRUE(messages().empty());
}

// --- Removal of one polygon -----------------------------------------------------

TEST_F(KaModelElementsTest, RemovalThroughAMapIndexerMovesTheLastEntryIntoTheHole) {
    KaModel model;
    buildBodies(model);
    bool deletedB = false;
    KaPolygon* a = addOwnedPolygon(model, 1);
    KaPolygon* b = addTrackedPolygon(model, 2, &deletedB);
    KaPolygon* c = addOwnedPolygon(model, 2);
    KaPolygon* d = addOwnedPolygon(model, 1);
    const std::vector<const KaPolygon*> names{a, b, c, d};

    std::vector<std::string> calls;
    RecordingIndexer indexer;
    indexer.calls = &calls;
    indexer.names = &names;
    // Filled through the map member, so these four calls do not appear in the recorded ones.
    for (int i = 0; i < 4; ++i) indexer.map.setIndex(model.polygons[static_cast<std::size_t>(i)], i);

    // The second argument is a position in the body's list, not in the model's vector: b is entry
    // 0 for body 2 but stands at position 1 in the model.
    model.removePolygon(2, 0, indexer);  // b, entry 0 of body 2's list

    EXPECT_TRUE(deletedB);
    // The hole at position 1 is filled with the last entry, d, and the vector shrinks by one: a,
    // b, c, d becomes a, d, c. This avoids shifting the entries behind the hole, at the price of
    // their order.
    EXPECT_EQ(model.polygons, (std::vector<KaPolygon*>{a, d, c}));
    EXPECT_EQ(inUse(model.bodies.data[2]->polygonList, model.bodies.data[2]->polygonCount),
              std::vector<KaPolygon*>{c});
    // Only d changes its position, so one setIndex is enough to keep the indexer right. Without it
    // the indexer would still answer 3 for d, which is past the end of the shortened vector.
    EXPECT_EQ(calls, (std::vector<std::string>{"indexOf B", "remove B", "setIndex D 1"}));
    EXPECT_EQ(indexer.map.indexOf(d), 1);
    EXPECT_EQ(indexer.map.indexOf(b), -1);
}

TEST_F(KaModelElementsTest, RemovingTheLastEntryOfTheVectorMovesNothing) {
    KaModel model;
    buildBodies(model);
    KaPolygon* a = addOwnedPolygon(model, 1);
    KaPolygon* b = addOwnedPolygon(model, 1);
    const std::vector<const KaPolygon*> names{a, b};
    std::vector<std::string> calls;
    RecordingIndexer indexer;
    indexer.calls = &calls;
    indexer.names = &names;
    indexer.map.setIndex(a, 0);
    indexer.map.setIndex(b, 1);

    // Here b is the last entry of the model's vector as well, so shortening the vector is all that
    // is needed. A setIndex for b after its removal would put a deleted polygon back into the
    // indexer.
    model.removePolygon(1, 1, indexer);

    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{a});
    EXPECT_EQ(calls, (std::vector<std::string>{"indexOf B", "remove B"}));
}

TEST_F(KaModelElementsTest, RemovalFindsThePolygonWhenTheIndexerHasNoRightPosition) {
    struct Case {
        const char* what;
        int position;  // what the indexer answers for the removed polygon
    };
    // The vector holds three polygons with b at position 1. The answer -1 means no entry, 9 lies
    // past the end, and 0 is in range but belongs to a. The last case shows that the answer must
    // be checked against the pointer found there; otherwise a would be deleted in place of b.
    for (const Case& c : {Case{"unknown", -1}, Case{"beyond the vector", 9}, Case{"another polygon's", 0}}) {
        SCOPED_TRACE(c.what);
        KaModel model;
        buildBodies(model);
        bool deletedB = false;
        KaPolygon* a = addOwnedPolygon(model, 1);
        KaPolygon* b = addTrackedPolygon(model, 2, &deletedB);
        KaPolygon* last = addOwnedPolygon(model, 1);
        KaElementMapIndexer<KaPolygon> indexer;
        // For the unknown case nothing is entered, and the map then answers -1 by itself.
        if (c.position >= 0) indexer.setIndex(b, c.position);

        model.removePolygon(2, 0, indexer);

        EXPECT_TRUE(deletedB);
        EXPECT_EQ(model.polygons, (std::vector<KaPolygon*>{a, last}));
        EXPECT_EQ(model.bodies.data[2]->polygonCount, 0u);
        // The moved polygon went from position 2 to 1, and the indexer learns this even though it
        // had no entry for it before.
        EXPECT_EQ(indexer.indexOf(last), 1);
    }
}

TEST_F(KaModelElementsTest, APolygonTheModelNoLongerHoldsIsNeitherDeletedNorSearchedFor) {
    KaModel model;
    buildBodies(model);
    bool deleted = false;
    KaPolygon* held = addTrackedPolygon(model, 2, &deleted);
    KaPolygon* other = addOwnedPolygon(model, 1);

    // A take hands the polygon over; the body's list still names it.
    std::vector<KaPolygon*> taken;
    // Afterwards the model's vector holds just other, at position 0, while entry 0 of body 2's
    // list still points to held.
    model.takeBodyPolygons(2, taken);
    ASSERT_EQ(taken, std::vector<KaPolygon*>{held});

    KaElementMapIndexer<KaPolygon> indexer;
    indexer.setIndex(held, 0);  // stale: position 0 now holds another polygon
    model.removePolygon(2, 0, indexer);

    // The polygon now belongs to taken, so deleting it here would make the kaDeleteAll below
    // delete it a second time. The removal drops only the body's entry.
    EXPECT_FALSE(deleted);
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{other});
    EXPECT_EQ(model.bodies.data[2]->polygonCount, 0u);
    kaDeleteAll(taken);
    EXPECT_TRUE(deleted);
}

TEST_F(KaModelElementsTest, RemovalWithoutSuchBodyOrEntryChangesNothing) {
    KaModel model;
    buildBodies(model);
    KaPolygon* a = addOwnedPolygon(model, 1);
    // In order: an empty slot, an id beyond the table, a negative id, an entry just past body 1's
    // single polygon, and a negative entry. Body 1 has no textured polygons, so the textured call
    // finds no entry for any of these pairs.
    for (auto [bodyId, n] : {std::pair{3, 0}, std::pair{9, 0}, std::pair{-1, 0}, std::pair{1, 1}, std::pair{1, -1}}) {
        model.removePolygonBySearch(bodyId, n);
        model.removeTexturedPolygonBySearch(bodyId, n);
    }
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{a});
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 1u);
}

TEST_F(KaModelElementsTest, RemovalBySearchTakesTexturedPolygonsOutOfBodyAndModel) {
    KaModel model;
    buildBodies(model);
    std::vector<KaTexturedPolygon*> made;
    for (int i = 0; i < 3; ++i) {
        // The polygons are numbered by their material, but the checks compare pointers.
        auto* polygon = new KaTexturedPolygon(1, i);
        model.texturedPolygons.push_back(polygon);
        model.bodies.data[1]->addTexturedPolygon(polygon);
        made.push_back(polygon);
    }
    model.removeTexturedPolygonBySearch(1, 0);
    // The last polygon fills the hole in both records: 0, 1, 2 becomes 2, 1 in the model's vector
    // and in the body's list alike.
    EXPECT_EQ(model.texturedPolygons, (std::vector<KaTexturedPolygon*>{made[2], made[1]}));
    EXPECT_EQ(inUse(model.bodies.data[1]->texturedPolygonList, model.bodies.data[1]->texturedPolygonCount),
              (std::vector<KaTexturedPolygon*>{made[2], made[1]}));
}

// --- Take and remove families ---------------------------------------------------------

TEST_F(KaModelElementsTest, TakeAppendsTheBodysElementsAndDropsNullEntries) {
    KaModel model;
    buildBodies(model);
    KaPolygon* a = addOwnedPolygon(model, 1);
    KaPolygon* b = addOwnedPolygon(model, 2);
    model.polygons.push_back(nullptr);
    KaPolygon* c = addOwnedPolygon(model, 1);

    KaPolygon before(0, 0);
    // The vector starts with an entry so that the test can tell appending from replacing.
    std::vector<KaPolygon*> out{&before};
    model.takeBodyPolygons(1, out);
    EXPECT_EQ(out, (std::vector<KaPolygon*>{&before, a, c}));
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{b});
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 2u);  // the list keeps its pointers

    model.polygons.push_back(nullptr);
    std::vector<KaPolygon*> none;
    // No polygon has body id 5, so nothing is taken, yet the pass over the vector still drops the
    // null entry.
    model.takeBodyPolygons(5, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{b});

    // The test owns a and c after the take, while body 1's list still names them. Clearing the
    // list before the deletes leaves no pointer to freed polygons in it.
    model.bodies.data[1]->clearPolygons();
    delete a;
    delete c;
}

TEST_F(KaModelElementsTest, TakeWorksForEveryKind) {
    KaModel model;
    buildBodies(model);
    auto* bone = new KaBone;
    bone->bodyId = 2;
    // The elements enter only the model's vectors and no body list, so a take can find them only
    // by the bodyId they carry.
    model.bones.push_back(bone);
    auto* flexible = new KaFlexiblePolygon;
    flexible->bodyId = 2;
    model.flexiblePolygons.push_back(flexible);
    auto* mesh = new KaTriangleMesh;
    mesh->bodyId = 2;
    model.triangleMeshes.push_back(mesh);
    auto* texturedMesh = new KaTexturedTriangleMesh;
    texturedMesh->bodyId = 2;
    model.texturedTriangleMeshes.push_back(texturedMesh);
    auto* textured = new KaTexturedPolygon(2, 0);
    model.texturedPolygons.push_back(textured);

    std::vector<KaBone*> bones;
    std::vector<KaFlexiblePolygon*> flexibles;
    std::vector<KaTriangleMesh*> meshes;
    std::vector<KaTexturedTriangleMesh*> texturedMeshes;
    std::vector<KaTexturedPolygon*> textureds;
    model.takeBodyBones(2, bones);
    model.takeBodyFlexiblePolygons(2, flexibles);
    model.takeBodyTriangleMeshes(2, meshes);
    model.takeBodyTexturedTriangleMeshes(2, texturedMeshes);
    model.takeBodyTexturedPolygons(2, textureds);

    EXPECT_EQ(bones, std::vector<KaBone*>{bone});
    EXPECT_EQ(flexibles, std::vector<KaFlexiblePolygon*>{flexible});
    EXPECT_EQ(meshes, std::vector<KaTriangleMesh*>{mesh});
    EXPECT_EQ(texturedMeshes, std::vector<KaTexturedTriangleMesh*>{texturedMesh});
    EXPECT_EQ(textureds, std::vector<KaTexturedPolygon*>{textured});
    EXPECT_TRUE(model.bones.empty() && model.flexiblePolygons.empty() && model.triangleMeshes.empty() &&
                model.texturedTriangleMeshes.empty() && model.texturedPolygons.empty());
    kaDeleteAll(bones);
    kaDeleteAll(flexibles);
    kaDeleteAll(meshes);
    kaDeleteAll(texturedMeshes);
    kaDeleteAll(textureds);
}

TEST_F(KaModelElementsTest, RemoveDeletesTheBodysElementsAndEmptiesItsList) {
    KaModel model;
    buildBodies(model);
    bool deleted = false;
    addTrackedPolygon(model, 2, &deleted);
    KaPolygon* kept = addOwnedPolygon(model, 1);
    auto* bone = new KaBone;
    bone->bodyId = 2;
    model.bones.push_back(bone);
    model.bodies.data[2]->addBone(bone);

    // Unlike a take, a removal deletes the elements and also resets the body's count, so the list
    // names nothing that has been freed.
    model.removeBodyPolygons(2);
    model.removeBodyBones(2);

    EXPECT_TRUE(deleted);
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{kept});
    EXPECT_TRUE(model.bones.empty());
    EXPECT_EQ(model.bodies.data[2]->polygonCount, 0u);
    EXPECT_EQ(model.bodies.data[2]->boneCount, 0u);
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 1u);
}

TEST_F(KaModelElementsTest, RemoveForAnIdWithoutBodyLeavesTheModelAlone) {
    KaModel model;
    buildBodies(model);
    KaPolygon* a = addOwnedPolygon(model, 1);
    // Elements that carry the id of an empty slot, or a negative one.
    auto* orphan = new KaPolygon(3, 0);
    auto* negative = new KaPolygon(-1, 0);
    model.polygons.push_back(orphan);
    model.polygons.push_back(negative);
    // Orphan and negative do carry the ids 3 and -1, so comparing bodyId alone would delete them.
    // The removal first needs a body for the id, and without one it leaves matching elements in
    // place.
    for (int id : {3, 9, -1}) {
        model.removeBodyPolygons(id);
        model.removeBodyTexturedPolygons(id);
        model.removeBodyFlexiblePolygons(id);
        model.removeBodyTriangleMeshes(id);
        model.removeBodyTexturedTriangleMeshes(id);
        model.removeBodyBones(id);
    }
    EXPECT_EQ(model.polygons, (std::vector<KaPolygon*>{a, orphan, negative}));
}

// --- Copies into a body and the add family ----------------------------------------------

TEST_F(KaModelElementsTest, CopyIntoBodyGivesTheCopiesTheBodyAndTrimsIt) {
    KaModel model;
    buildBodies(model);
    KaPolygon* own = addOwnedPolygon(model, 2);
    KaPolygon first(1, 3);
    KaPolygon second(1, 4);
    // The null source is skipped and leaves no gap, so two copies follow the polygon already
    // there. The copies take body id 2 but keep their materials 3 and 4, and the sources keep body
    // id 1.
    model.copyPolygonsIntoBody(2, {&first, nullptr, &second});

    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_EQ(model.polygons[0], own);
    EXPECT_EQ(model.polygons[1]->bodyId, 2);
    EXPECT_EQ(model.polygons[1]->materialId, 3);
    EXPECT_EQ(model.polygons[2]->materialId, 4);
    EXPECT_EQ(first.bodyId, 1);
    EXPECT_EQ(model.bodies.data[2]->polygonList, model.polygons);  // trimmed

    // An empty vector still trims the body.
    model.bodies.data[1]->addLine(nullptr);
    // Resetting the count leaves the list longer than its count, a state that trimming has to
    // correct. The copy call concerns textured polygons, so an empty line list afterwards shows
    // that trimming covers the body's other lists too.
    model.bodies.data[1]->lineCount = 0;
    model.copyTexturedPolygonsIntoBody(1, {});
    EXPECT_TRUE(model.bodies.data[1]->lineList.empty());
}

TEST_F(KaModelElementsTest, MeshCopiesIntoBodyMoveTheirFlex2TargetsFromTheOldBody) {
    KaModel model;
    buildBodies(model);
    KaTriangleMesh mesh;
    mesh.bodyId = 1;
    // One target equals the mesh's old body 1 and the other names body 0. Only the first may
    // follow the mesh to body 2, because the second refers to a different body that has not
    // changed.
    mesh.vertices.append(vertexAt(0, 1));  // flexes toward its own body
    mesh.vertices.append(vertexAt(1, 0));
    KaTexturedTriangleMesh textured;
    textured.bodyId = 1;
    textured.vertices.append(vertexAt(0, 1));

    model.copyTriangleMeshesIntoBody(2, {&mesh});
    model.copyTexturedTriangleMeshesIntoBody(2, {&textured});

    // Reads the first effect and casts it without a check, so it fits only vertices made by
    // vertexAt with a flex body.
    auto target = [](const KaVertex& v) { return static_cast<KaVertexFlex2Effect*>(v.effects.data[0])->bodyId; };
    ASSERT_EQ(model.triangleMeshes.size(), 1u);
    EXPECT_EQ(model.triangleMeshes[0]->bodyId, 2);
    EXPECT_EQ(target(model.triangleMeshes[0]->vertices.data[0]), 2);
    EXPECT_EQ(target(model.triangleMeshes[0]->vertices.data[1]), 0);
    EXPECT_EQ(target(model.texturedTriangleMeshes[0]->vertices.data[0]), 2);
    // The source still flexes toward body 1, so the copied vertex has an effect of its own; a
    // shared one would have changed here as well.
    EXPECT_EQ(target(mesh.vertices.data[0]), 1);
    EXPECT_EQ(model.bodies.data[2]->triangleMeshList, model.triangleMeshes);
    EXPECT_EQ(model.bodies.data[2]->texturedTriangleMeshList, model.texturedTriangleMeshes);
}

TEST_F(KaModelElementsTest, MeshesAddedToABodyGoToTheGivenVector) {
    KaModel model;
    buildBodies(model);
    KaTriangleMesh mesh;
    std::vector<KaTriangleMesh*> elsewhere;
    // The body's list names the copies, but the vector given by the caller holds them. The model's
    // own vector stays empty, so the test clears the list and deletes the meshes.
    model.addTriangleMeshesToBody(1, elsewhere, {&mesh});
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_TRUE(model.triangleMeshes.empty());
    EXPECT_EQ(model.bodies.data[1]->triangleMeshList, elsewhere);
    model.bodies.data[1]->clearTriangleMeshes();
    kaDeleteAll(elsewhere);
}

TEST_F(KaModelElementsTest, AddReplacesTheBodysListAndKeepsTheIds) {
    KaModel model;
    buildBodies(model);
    KaPolygon* former = addOwnedPolygon(model, 1);
    KaPolygon foreign(2, 7);
    // The copy keeps body id 2 although it is entered in the list of body 1, unlike
    // copyPolygonsIntoBody, which rewrites the id. Code that later selects by bodyId and code that
    // walks the list of body 1 will therefore see different sets.
    model.addPolygons(1, {&foreign});

    ASSERT_EQ(model.polygons.size(), 2u);
    EXPECT_EQ(model.polygons[0], former);
    EXPECT_EQ(model.polygons[1]->bodyId, 2);
    EXPECT_EQ(model.polygons[1]->materialId, 7);
    EXPECT_EQ(model.bodies.data[1]->polygonList, std::vector<KaPolygon*>{model.polygons[1]});
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 1u);

    // An empty vector empties the list; the former entries stay in the model.
    model.addPolygons(1, {});
    EXPECT_EQ(model.polygons.size(), 2u);
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 0u);

    KaFlexiblePolygon flexible;
    flexible.bodyId = 1;
    flexible.otherBodyId = 2;
    KaTexturedPolygon textured(1, 2);
    model.addFlexiblePolygons(1, {&flexible});
    // Passing the same source twice gives two separate copies, since duplicates are not filtered
    // out.
    model.addTexturedPolygons(1, {&textured, &textured});
    ASSERT_EQ(model.flexiblePolygons.size(), 1u);
    EXPECT_EQ(model.flexiblePolygons[0]->otherBodyId, 2);
    EXPECT_EQ(model.bodies.data[1]->flexiblePolygonList, model.flexiblePolygons);
    EXPECT_EQ(model.bodies.data[1]->texturedPolygonList, model.texturedPolygons);
    EXPECT_EQ(model.texturedPolygons.size(), 2u);
}

// --- Geometry objects, vertices, moves and deletions --------------------------------------

class TwoTriangles : public Kt_GeoObj {
public:
    KtArray<KtTMeshData> meshes;
    [[nodiscard]] const KtArray<KtTMeshData>& meshData() const override { return meshes; }
};

TEST_F(KaModelElementsTest, GeometryObjectMeshesBecomeTriangleMeshesOfTheBody) {
    KaModel model;
    buildBodies(model);
    TwoTriangles object;
    object.transform = ktMat4Identity;
    // Element 12 holds the x translation, so a point with x = 2 must arrive at 2 + 10 = 12.
    object.transform.m[12] = 10;  // moved along x
    object.meshes.resize(2);
    for (int k = 0; k < 2; ++k) {
        // Point i of mesh k is (i, k, 0), so the y value tells the two meshes apart. The second
        // mesh has four indices, 0 to 3, and these reappear unchanged in swapFlags.
        KtTMeshData& data = object.meshes.data[k];
        data.points.resize(3);
        for (int i = 0; i < 3; ++i) data.points.data[i] = KtPoint{float(i), float(k), 0};
        data.indices.resize(3 + k);  // the count is copied as it stands
        for (int i = 0; i < data.indices.count; ++i) data.indices.data[i] = i;
    }

    model.addGeometryObject(2, 5, object);

    ASSERT_EQ(model.triangleMeshes.size(), 2u);
    const KaTriangleMesh* second = model.triangleMeshes[1];
    EXPECT_EQ(second->bodyId, 2);
    EXPECT_EQ(second->materialId, 5);
    ASSERT_EQ(second->vertices.count, 3);
    EXPECT_EQ(second->vertices.data[2].x, 12.0f);
    EXPECT_EQ(second->vertices.data[2].y, 1.0f);
    EXPECT_EQ(second->vertices.data[2].effects.count, 0);
    EXPECT_EQ(second->swapFlags.count, 4);
    EXPECT_EQ(second->swapFlags.data[3], 3);
    EXPECT_EQ(model.bodies.data[2]->triangleMeshList, model.triangleMeshes);

    TwoTriangles empty;
    // Makes a spare list entry that the count no longer covers. The object has no meshes, so the
    // emptied list shows that the body is trimmed even when nothing is added.
    model.bodies.data[1]->addBone(nullptr);
    model.bodies.data[1]->boneCount = 0;
    model.addGeometryObject(1, 5, empty);
    EXPECT_EQ(model.triangleMeshes.size(), 2u);
    EXPECT_TRUE(model.bodies.data[1]->boneList.empty());  // trimmed
}

TEST_F(KaModelElementsTest, AllVerticesListsPolygonsMeshesAndLinesInOrder) {
    KaModel model;
    // The array is created with a size of 4, and an empty model must still leave it with count 0
    // and no storage.
    KtDArray<KaVertex*> out(4);
    model.allVertices(out);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(out.data, nullptr);

    auto* polygon = new KaPolygon(0, 0);
    polygon->vertices.append(vertexAt(1));
    polygon->vertices.append(vertexAt(2));
    model.polygons.push_back(polygon);
    model.polygons.push_back(nullptr);
    // The line is entered before the mesh and the textured polygon but is expected last, so the
    // order of the result comes from the kind of element and not from the order of entry.
    auto* line = new KaLine(0, 0);
    line->vertices.append(vertexAt(7));
    model.lines.push_back(line);
    auto* mesh = new KaTriangleMesh;
    for (float x : {3.0f, 4.0f, 5.0f}) mesh->vertices.append(vertexAt(x));
    model.triangleMeshes.push_back(mesh);
    auto* textured = new KaTexturedPolygon(0, 0);
    textured->vertices.append(vertexAt(6));
    model.texturedPolygons.push_back(textured);
    auto* flexible = new KaFlexiblePolygon;  // not listed
    flexible->vertices.resize(2);
    model.flexiblePolygons.push_back(flexible);

    KtDArray<KaVertex*> ten(10);
    model.allVertices(ten);
    ASSERT_EQ(ten.count, 7);
    std::vector<float> xs;
    for (KaVertex* v : ten) xs.push_back(v->x);
    EXPECT_EQ(xs, (std::vector<float>{1, 2, 6, 3, 4, 5, 7}));
    // The result points into the elements' own vertex arrays, so writing through it changes the
    // model, and the pointers last only as long as those arrays stay in place.
    EXPECT_EQ(ten.data[0], &polygon->vertices.data[0]);
}

TEST_F(KaModelElementsTest, MovingBodyElementsHandsThemToTheOtherModel) {
    KaModel model;
    buildBodies(model);
    KaModel destination;
    KaPolygon* stays = addOwnedPolygon(model, 1);
    KaPolygon* goes = addOwnedPolygon(model, 2);
    model.polygons.push_back(nullptr);
    auto* line = new KaLine(2, 0);
    model.lines.push_back(line);
    auto* bone = new KaBone;
    bone->bodyId = 2;
    model.bones.push_back(bone);
    auto* muscle = new KaMuscle;
    muscle->bodyIds.append(2);
    model.muscles.push_back(muscle);
    KaPolygon* already = new KaPolygon(5, 0);
    destination.polygons.push_back(already);

    // With no ids nothing moves, but the null entry is still dropped from the polygons.
    model.moveBodyElementsTo(destination, {});
    EXPECT_EQ(model.polygons, (std::vector<KaPolygon*>{stays, goes}));

    // Id 4 lies beyond the table and is passed over without harm to the move for id 2. The moved
    // polygon is placed behind the one the destination already holds.
    model.moveBodyElementsTo(destination, {2, 4});
    EXPECT_EQ(model.polygons, std::vector<KaPolygon*>{stays});
    EXPECT_EQ(destination.polygons, (std::vector<KaPolygon*>{already, goes}));
    EXPECT_EQ(destination.lines, std::vector<KaLine*>{line});
    EXPECT_EQ(destination.bones, std::vector<KaBone*>{bone});
    EXPECT_TRUE(model.lines.empty());
    // A muscle lists several body ids and is not an element of one body, so it stays although it
    // names body 2.
    EXPECT_EQ(model.muscles, std::vector<KaMuscle*>{muscle});
    EXPECT_TRUE(destination.muscles.empty());
    // The destination now owns the polygon and, being declared later, is destroyed before the
    // model. Clearing the list keeps body 2 from naming a polygon that is already deleted.
    model.bodies.data[2]->clearPolygons();
}

TEST_F(KaModelElementsTest, DeletingPolygonsAndMeshesKeepsLinesAndBones) {
    KaModel model;
    buildBodies(model);
    addOwnedPolygon(model, 1);
    auto* mesh = new KaTriangleMesh;
    mesh->bodyId = 2;
    model.triangleMeshes.push_back(mesh);
    model.bodies.data[2]->addTriangleMesh(mesh);
    auto* line = new KaLine(2, 0);
    model.lines.push_back(line);
    model.bodies.data[2]->addLine(line);
    auto* bone = new KaBone;
    bone->bodyId = 2;
    model.bones.push_back(bone);
    model.bodies.data[2]->addBone(bone);

    // Deleting works on both records: the vectors are emptied and the matching body counts go to
    // 0. Lines and bones keep their entries in both, so body 2 still counts one of each until
    // deleteBones removes the bone.
    model.deletePolygonsAndMeshes();
    EXPECT_TRUE(model.polygons.empty());
    EXPECT_TRUE(model.triangleMeshes.empty());
    EXPECT_EQ(model.bodies.data[1]->polygonCount, 0u);
    EXPECT_EQ(model.bodies.data[2]->triangleMeshCount, 0u);
    EXPECT_EQ(model.lines, std::vector<KaLine*>{line});
    EXPECT_EQ(model.bodies.data[2]->lineCount, 1u);
    EXPECT_EQ(model.bodies.data[2]->boneCount, 1u);

    model.deleteBones();
    EXPECT_TRUE(model.bones.empty());
    EXPECT_EQ(model.bodies.data[2]->boneCount, 0u);
}

}  // namespace
