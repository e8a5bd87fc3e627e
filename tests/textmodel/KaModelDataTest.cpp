/*
 * Exercises KaModelData through its public arrays, lists and methods: copying, clearing, lookup,
 * removal, renaming, visiting and merging. Small builders at the top make single records, sample()
 * and the two merge builders assemble whole models from them, and the flattening helpers turn the
 * results into plain vectors that compare by value. The tests share no state, as each one builds
 * its own data. Two rules recur in the expectations: a null name matches nothing, and a null entry
 * in a record array is passed over or kept in its place. Vertex and texture coordinate indices
 * inside elements count from 1, which the arithmetic of the merge tests depends on.
 */
#include "textmodel/KaModelData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Gives a null string a visible form, so that an expected list can tell it from an empty one and
// no std::string is built from a null pointer.
std::string text(const KtStr& s) { return s.isNull() ? "<null>" : s.c_str(); }

// The flag is passed in positive form and stored inverted. With the default arguments the record
// has no id of its own, whatever number is in the id field.
KaMDBody body(const char* name, const char* parent, int id = 0, bool idSet = false) {
    KaMDBody record;
    record.name = name;
    record.parentName = parent;
    record.id = id;
    record.idUnset = !idSet;
    return record;
}

KaMDMaterial material(const char* name) {
    KaMDMaterial record;
    record.name = name;
    return record;
}

KaMDTexture texture(const char* name, int type) {
    KaMDTexture record;
    record.name = name;
    record.type = type;
    return record;
}

// Takes the vector by value so that callers can write the indices as a braced list. The first
// argument picks the overload, so the same call form serves plain and textured elements.
void add(KaMDIndexList& list, std::vector<int> element) {
    list.appendElement(element.data(), static_cast<int>(element.size()));
}

void add(KaMDTexturedIndexList& list, std::vector<KaMDTVertexIndex> element) {
    list.appendElement(element.data(), static_cast<int>(element.size()));
}

// Copies each element out of the list's storage by its start pointer and size, so that a whole
// list can be compared with nested braces, including where one element ends and the next begins.
std::vector<std::vector<int>> elements(const KaMDIndexList& list) {
    std::vector<std::vector<int>> out;
    for (int k = 0; k < list.elementCount(); ++k)
        out.emplace_back(list.element(k), list.element(k) + list.elementSize(k));
    return out;
}

// An empty polygon adds no element at all, rather than an element of size 0. The tests that look
// only at material names use this. A null material name is allowed.
KaMDMaterialGroup group(const char* materialName, std::vector<int> polygon) {
    KaMDMaterialGroup record;
    record.material = materialName;
    if (!polygon.empty()) add(record.polygons, polygon);
    return record;
}

// Either name may be null. Null vertices stand for a geometry without a vertex set, which
// mergeGeometry passes over.
KaMDGeometry geometry(const char* bodyName, const char* verticesName) {
    KaMDGeometry record;
    record.body = bodyName;
    record.vertices = verticesName;
    return record;
}

// Sets x to the position within the set, so that a coordinate shows where it came from after a
// merge. With 4 coordinates, x runs from 0 to 3.
KaMDVertices vertexSet(const char* name, int coordinates) {
    KaMDVertices record;
    record.name = name;
    for (int i = 0; i < coordinates; ++i) record.coordinates.append({static_cast<float>(i), 0, 0});
    return record;
}

// Two bodies, one slider group, a material with two textures, a vertex set
// with FLEX and BLEND effects, a geometry with two material groups and an
// INCLUDE.
KaModelData sample() {
    KaModelData data;
    // The length units, the length scale and the two flags set here differ from what a new
    // KaModelData holds, so a copy that missed one of them would show. The angle values stay at
    // their defaults.
    data.lengthUnits = "METERS";
    data.lengthScale = 2.5f;
    data.combineVertexNormals = false;
    data.bodiesExternal = true;
    data.addBody(body("hip", "GLOBAL", 1, true));
    data.addBody(body("arm", "hip", 2, true));
    KaMDSliderGroup sliders;
    sliders.name = "face";
    sliders.setSortedSliders(KtDArray<KtStr>(1, "smile"));
    data.addSliderGroup(sliders);
    KaMDMaterial skin = material("skin");
    skin.textures.append(texture("/img/a.jpg", 0));
    skin.textures.append(texture("/img/b.jpg", 1));
    data.addMaterial(skin);
    KaMDVertices set = vertexSet("arm_vertices", 3);
    KaMDFlexVEffects flex;
    flex.body = "hip";
    flex.weights.append({0.5f, 2});
    set.effects.addFlex(flex);
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = 0;
    // The last number is the vertex, here the third and last of the set; the first three are the
    // vector. In the FLEX weight above, the weight comes first and the vertex second.
    blend.vectors.append({0, 1, 0, 3});
    set.effects.addBlend(blend);
    data.addVertices(set);
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.addMaterialGroup(group("skin", {1, 2, 3}));
    // The second group repeats the material of the first with the polygon reversed. A lookup of
    // "skin" that returned the wrong one of the two would give 3 as the first index instead of 1.
    arm.addMaterialGroup(group("skin", {3, 2, 1}));
    data.addGeometry(arm);
    KaMDInclude include;
    include.fileName = "/models/hand.txt";
    include.bodyIdOffset = 100;
    data.addInclude(include);
    return data;
}

// Dereferences each entry, so it fits only data without null bodies. Tests that append a null
// entry check the array directly instead.
Names bodyNames(const KaModelData& data) {
    Names out;
    for (const KaMDBody* b : data.bodies) out.push_back(text(b->name));
    return out;
}

Names materialNames(const KaModelData& data) {
    Names out;
    for (const KaMDMaterial* m : data.materials) out.push_back(text(m->name));
    return out;
}

// Lists the groups in geometry order and then in group order, with repeats kept, so that the
// result shows each single use of a material. Null geometries are not allowed here.
Names groupMaterials(const KaModelData& data) {
    Names out;
    for (const KaMDGeometry* g : data.geometries)
        for (const KaMDMaterialGroup* h : KtListRange(g->materialGroups)) out.push_back(text(h->material));
    return out;
}

Names list(const KtList<KtStr>& names) {
    Names out;
    for (const KtStr& name : KtListRange(names)) out.push_back(text(name));
    return out;
}

}  // namespace

TEST(KaModelData, NewDataIsEmptyWithDefaultUnits) {
    KaModelData data;
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(data.isEmptyIgnoringIncludes());
    EXPECT_FALSE(data.bodiesExternal);
    EXPECT_FALSE(data.materialsExternal);
    EXPECT_EQ(data.lengthUnits, "INCHES");
    EXPECT_EQ(data.angleUnits, "RADIANS");
    EXPECT_EQ(data.lengthScale, 1.0f);
    EXPECT_EQ(data.angleScale, 1.0f);
    EXPECT_TRUE(data.combineVertexNormals);

    // An include alone makes the data non-empty, yet does not count for isEmptyIgnoringIncludes. A
    // slider group counts for both, even when it has no name and no sliders.
    data.addInclude(KaMDInclude());
    EXPECT_FALSE(data.isEmpty());
    EXPECT_TRUE(data.isEmptyIgnoringIncludes());
    EXPECT_EQ(data.includes.data[0]->bodyNameSuffix, "");
    data.addSliderGroup(KaMDSliderGroup());
    EXPECT_FALSE(data.isEmptyIgnoringIncludes());
}

// Clearing removes the records and puts the unit names back to their defaults, but leaves the
// scale and the flags alone. The values set by sample() therefore survive: 2.5, false and true.
TEST(KaModelData, ClearDeletesRecordsAndLeavesWritableUnitNames) {
    KaModelData data = sample();
    data.clear();
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(data.lengthUnits, "INCHES");
    EXPECT_EQ(data.angleUnits, "RADIANS");
    EXPECT_EQ(data.lengthScale, 2.5f);
    EXPECT_FALSE(data.combineVertexNormals);
    EXPECT_TRUE(data.bodiesExternal);
}

TEST(KaModelData, CopiesAreEqualAndIndependent) {
    const KaModelData source = sample();
    KaModelData copy(source);
    KaModelData assigned;
    // Gives the target a record of its own, so that the assignment has to drop it. If it appended
    // instead, the names would be "old", "hip", "arm".
    assigned.addBody(body("old", "GLOBAL"));
    assigned = source;

    // The first pass changes the copy before the second pass checks the assigned object. Records
    // shared between the two would make the second pass fail.
    for (KaModelData* data : {&copy, &assigned}) {
        EXPECT_EQ(bodyNames(*data), (Names{"hip", "arm"}));
        EXPECT_EQ(data->lengthUnits, "METERS");
        EXPECT_EQ(data->lengthScale, 2.5f);
        EXPECT_FALSE(data->combineVertexNormals);
        EXPECT_TRUE(data->bodiesExternal);
        ASSERT_EQ(data->materials.count, 1);
        EXPECT_EQ(data->materials.data[0]->textures.count, 2);
        ASSERT_EQ(data->vertexSets.count, 1);
        EXPECT_EQ(data->vertexSets.data[0]->effects.flexEffects.count, 1);
        EXPECT_EQ(data->vertexSets.data[0]->effects.blendEffects.count, 1);
        EXPECT_EQ(groupMaterials(*data), (Names{"skin", "skin"}));
        ASSERT_EQ(data->includes.count, 1);
        EXPECT_EQ(data->includes.data[0]->bodyIdOffset, 100);
        ASSERT_EQ(data->sliderGroups.count, 1);
        EXPECT_EQ(data->sliderGroups.data[0]->findSlider("smile"), 0);

        // Different addresses prove only that the body records are separate. The changes that
        // follow reach into nested arrays, lists and index buffers, and the checks after the loop
        // then show that the source kept its values at each of those depths.
        EXPECT_NE(data->bodies.data[0], source.bodies.data[0]);
        data->bodies.data[0]->name = "changed";
        data->materials.data[0]->textures.data[1].name = "changed";
        data->vertexSets.data[0]->effects.blendEffects.data[0]->vectors.data[0].vertex = 99;
        data->geometries.data[0]->findMaterialGroup("skin")->polygons.indices.data[0] = 99;
        data->sliderGroups.data[0]->sliders.data[0] = "changed";
    }
    EXPECT_EQ(bodyNames(source), (Names{"hip", "arm"}));
    EXPECT_EQ(source.materials.data[0]->textures.data[1].name, "/img/b.jpg");
    EXPECT_EQ(source.vertexSets.data[0]->effects.blendEffects.data[0]->vectors.data[0].vertex, 3);
    EXPECT_EQ(source.geometries.data[0]->findMaterialGroup("skin")->polygons.indices.data[0], 1);
    EXPECT_EQ(source.sliderGroups.data[0]->sliders.data[0], "smile");
}

TEST(KaModelData, SelfAssignmentKeepsTheData) {
    KaModelData data = sample();
    KaModelData& same = data;
    // Both sides are one object here. An assignment that emptied its target before reading the
    // source would have nothing left to copy.
    data = same;
    EXPECT_EQ(bodyNames(data), (Names{"hip", "arm"}));
    EXPECT_EQ(data.lengthUnits, "METERS");
    EXPECT_EQ(data.vertexSets.count, 1);
    EXPECT_EQ(data.includes.count, 1);
}

TEST(KaModelData, CopyKeepsNullEntriesInPlace) {
    KaModelData data;
    data.addBody(body("a", "GLOBAL"));
    // The null entry sits between two bodies, so a copy that dropped it would move "b" from index
    // 2 to index 1, and indices into the array would no longer mean the same record.
    data.bodies.append(nullptr);
    data.addBody(body("b", "a"));
    data.geometries.append(nullptr);
    const KaModelData copy(data);
    ASSERT_EQ(copy.bodies.count, 3);
    EXPECT_EQ(copy.bodies.data[1], nullptr);
    EXPECT_EQ(copy.bodies.data[2]->name, "b");
    ASSERT_EQ(copy.geometries.count, 1);
    EXPECT_EQ(copy.geometries.data[0], nullptr);
}

TEST(KaModelData, AddingCopiesTheRecordAndTellsItsIndex) {
    KaModelData data;
    KaMDBody unset = body("hip", "GLOBAL", 7, false);
    int index = -1;
    KaMDBody* added = data.addBody(unset, &index);
    EXPECT_EQ(index, 0);
    EXPECT_NE(added, &unset);
    // The number 7 was given with the id marked as unset, so the added record holds 0 instead. The
    // flag decides whether an id counts, not the number.
    EXPECT_EQ(added->id, 0);
    EXPECT_TRUE(added->idUnset);
    data.addBody(body("arm", "hip"), &index);
    EXPECT_EQ(index, 1);

    EXPECT_EQ(data.addVertices(vertexSet("a", 1), &index)->name, "a");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(data.addGeometry(geometry("arm", "a"), &index)->body, "arm");
    EXPECT_EQ(index, 0);
    // The index argument may be left out, as here and in many other calls.
    EXPECT_EQ(data.addMaterial(material("skin"))->name, "skin");

    KtArray<KaMDSliderGroup> groups(2);
    groups.data[0].name = "face";
    groups.data[1].name = "hands";
    // This group is there to be replaced. After setSliderGroups the count is 2 and not 3, so the
    // call drops what was there before it copies the new groups in.
    data.addSliderGroup(KaMDSliderGroup());
    data.setSliderGroups(groups);
    ASSERT_EQ(data.sliderGroups.count, 2);
    EXPECT_EQ(data.sliderGroups.data[0]->name, "face");
    EXPECT_EQ(data.sliderGroups.data[1]->name, "hands");
}

TEST(KaModelData, FindsBodiesByNameIdAndParent) {
    KaModelData data;
    data.addBody(body("hip", "GLOBAL", 3, true));
    data.addBody(body("arm", "hip", 7, true));
    data.addBody(body("leg", "hip", 9, false));
    data.addBody(body("arm", "GLOBAL", 8, true));

    // Two bodies are called "arm", at index 1 and index 3, and the first one wins. Names are
    // compared with regard to case, and a null name finds nothing.
    EXPECT_EQ(data.findBody("arm"), data.bodies.data[1]);
    EXPECT_EQ(data.findBody("Arm"), nullptr);
    EXPECT_EQ(data.findBody(KtStr()), nullptr);

    int index = -1;
    EXPECT_EQ(data.findBodyById(7, &index), data.bodies.data[1]);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(data.findBodyById(9), nullptr) << "a body without id never matches";
    // The highest number given is 9, but that body's id is unset, so the result comes from the
    // second "arm" with 8.
    EXPECT_EQ(data.maxBodyId(), 8);

    KtList<KaMDBody*> children;
    // Children are the bodies whose parent name matches. The list receives pointers to the records
    // in the data, in array order, so "arm" is at the head and "leg" at the tail.
    data.findChildren(children, "hip");
    ASSERT_EQ(children.count, 2);
    EXPECT_EQ(KtList<KaMDBody*>::cellOf(children.head)->name, "arm");
    EXPECT_EQ(KtList<KaMDBody*>::cellOf(children.tail)->name, "leg");
    KtList<KaMDBody*> none;
    data.findChildren(none, KtStr());
    EXPECT_EQ(none.count, 0);
}

// Zero is the floor of the result. The 5 does not count because it is unset, and the -4 is set but
// lies below the floor.
TEST(KaModelData, MaxBodyIdIsZeroWithoutPositiveSetIds) {
    KaModelData data;
    EXPECT_EQ(data.maxBodyId(), 0);
    data.addBody(body("a", "GLOBAL", 5, false));
    data.addBody(body("b", "GLOBAL", -4, true));
    EXPECT_EQ(data.maxBodyId(), 0);
}

TEST(KaModelData, FindsVertexSetsGeometriesAndMaterialsByPresentNames) {
    KaModelData data;
    // The unnamed records are placed first on purpose of the lookup: a search that treated two
    // null names as equal would return index 0 for a null name instead of nothing.
    data.addVertices(vertexSet(nullptr, 1));
    data.addVertices(vertexSet("arm_vertices", 2));
    data.addGeometry(geometry(nullptr, "arm_vertices"));
    data.addGeometry(geometry("arm", "arm_vertices"));
    data.addGeometry(geometry("arm", nullptr));
    data.addMaterial(material(nullptr));
    data.addMaterial(material("skin"));

    EXPECT_EQ(data.findVertices("arm_vertices"), data.vertexSets.data[1]);
    EXPECT_EQ(data.findVertices(KtStr()), nullptr);
    EXPECT_EQ(data.findMaterial("skin"), data.materials.data[1]);
    EXPECT_EQ(data.findMaterial(KtStr()), nullptr);
    KtList<KaMDGeometry*> found;
    data.findGeometries(found, "arm");
    // Geometries are found by body name, and more than one may match. The one without a vertex set
    // counts as well.
    EXPECT_EQ(found.count, 2);
    KtList<KaMDGeometry*> unnamed;
    data.findGeometries(unnamed, KtStr());
    EXPECT_EQ(unnamed.count, 0);
}

TEST(KaModelData, CollectsUsedMaterialNamesOnceInOrderOfUse) {
    KaModelData data;
    KaMDGeometry first = geometry("arm", "arm_vertices");
    first.addMaterialGroup(group("c", {}));
    first.addMaterialGroup(group(nullptr, {}));
    first.addMaterialGroup(group("a", {}));
    KaMDGeometry second = geometry("leg", "leg_vertices");
    second.addMaterialGroup(group("c", {}));
    data.addGeometry(first);
    data.addGeometry(second);

    KtList<KtStr> names;
    // An entry that is already there must survive, as the method appends to the caller's list. The
    // groups then give "c", null, "a" and "c" again; the null and the repeat are left out, which
    // leaves "x", "c", "a".
    names.append("x");
    data.collectUsedMaterialNames(names);
    EXPECT_EQ(list(names), (Names{"x", "c", "a"}));
}

TEST(KaModelData, RemoveUnusedMaterialsKeepsTheUsedInTheirOrder) {
    KaModelData data;
    for (const char* name : {"a", "b", "c"}) data.addMaterial(material(name));
    data.addMaterial(material(nullptr));
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    // The groups use "c" before "a", while the materials stand as "a", "b", "c". The result
    // follows the material array and not the order of use. The unnamed material goes too, although
    // a group has a null material name.
    arm.addMaterialGroup(group("c", {}));
    arm.addMaterialGroup(group("a", {}));
    arm.addMaterialGroup(group(nullptr, {}));
    data.addGeometry(arm);
    data.removeUnusedMaterials();
    EXPECT_EQ(materialNames(data), (Names{"a", "c"}));
}

// A null entry is no material: it stays in its place, as copies keep it.
TEST(KaModelData, RemoveUnusedMaterialsKeepsNullEntriesAndEveryUsedMaterialOfAName) {
    KaModelData data;
    data.addMaterial(material("a"));
    data.materials.append(nullptr);
    for (const char* name : {"b", "a", "c"}) data.addMaterial(material(name));
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    for (const char* name : {"c", "a", "a"}) arm.addMaterialGroup(group(name, {}));
    data.addGeometry(arm);
    // Of "a", null, "b", "a", "c" only "b" is unused. Both materials called "a" stay, since use is
    // decided by name and not by which record a lookup would return.
    data.removeUnusedMaterials();
    ASSERT_EQ(data.materials.count, 4);
    EXPECT_EQ(data.materials.data[0]->name, "a");
    EXPECT_EQ(data.materials.data[1], nullptr);
    EXPECT_EQ(data.materials.data[2]->name, "a");
    EXPECT_EQ(data.materials.data[3]->name, "c");
}

TEST(KaModelData, CollectTextureNamesAppendsImageNamesOfKnownTypes) {
    KaModelData data;
    KaMDMaterial first = material("a");
    // Types 0 to 3 yield their names, while 4 and -1 lie just outside the range and are left out.
    // The buffer of 8 characters has room for the longest name, "t-1".
    for (int type : {0, 1, 2, 3, 4, -1}) {
        char name[8];
        std::snprintf(name, sizeof name, "t%d", type);
        first.textures.append(texture(name, type));
    }
    first.textures.append(KaMDTexture());  // no name
    data.addMaterial(first);
    KaMDMaterial second = material("b");
    second.textures.append(texture("u", 0));
    data.addMaterial(second);

    KtDArray<KtStr> names(1, "kept");
    data.collectTextureNames(names);
    Names out;
    for (const KtStr& name : names) out.push_back(text(name));
    EXPECT_EQ(out, (Names{"kept", "t0", "t1", "t2", "t3", "u"}));
}

TEST(KaModelData, RemovesVertexSetsAndGeometriesByName) {
    KaModelData data;
    for (const char* name : {"a", "b", "a"}) data.addVertices(vertexSet(name, 1));
    data.addVertices(vertexSet(nullptr, 1));
    for (const char* name : {"arm", "leg", "arm"}) data.addGeometry(geometry(name, "a"));

    // Two sets are called "a", at index 0 and index 2. The name passed in belongs to the first,
    // which is deleted by the call, and it must still match the last one afterwards.
    data.removeVertices(data.vertexSets.data[0]->name);  // the name may be a record's own
    // A null name removes nothing, so the unnamed set stays and ends up at index 1.
    data.removeVertices(KtStr());
    ASSERT_EQ(data.vertexSets.count, 2);
    EXPECT_EQ(data.vertexSets.data[0]->name, "b");
    EXPECT_TRUE(data.vertexSets.data[1]->name.isNull());

    data.removeGeometries("arm");
    ASSERT_EQ(data.geometries.count, 1);
    EXPECT_EQ(data.geometries.data[0]->body, "leg");

    data.addInclude(KaMDInclude());
    // Drops the geometries together with the vertex sets but leaves the includes, so the data
    // becomes empty only after clearIncludes.
    data.clearGeometry();
    EXPECT_EQ(data.geometries.count, 0);
    EXPECT_EQ(data.vertexSets.count, 0);
    EXPECT_EQ(data.includes.count, 1);
    data.clearIncludes();
    EXPECT_TRUE(data.isEmpty());
}

// A null entry is no record of the name: removing by name leaves it in its place.
TEST(KaModelData, RemovingByNameKeepsNullEntries) {
    KaModelData data;
    data.addVertices(vertexSet("a", 1));
    data.vertexSets.append(nullptr);
    data.addVertices(vertexSet("b", 1));
    data.addGeometry(geometry("arm", "a"));
    data.geometries.append(nullptr);
    data.addGeometry(geometry("leg", "b"));

    // Removing the first record moves the null entry from index 1 to index 0. For the geometries
    // below, the match comes after the null entry, so both positions relative to it are covered.
    data.removeVertices("a");
    ASSERT_EQ(data.vertexSets.count, 2);
    EXPECT_EQ(data.vertexSets.data[0], nullptr);
    EXPECT_EQ(data.vertexSets.data[1]->name, "b");
    data.removeGeometries("leg");
    ASSERT_EQ(data.geometries.count, 2);
    EXPECT_EQ(data.geometries.data[0]->body, "arm");
    EXPECT_EQ(data.geometries.data[1], nullptr);
}

TEST(KaModelData, RenameMaterialRenamesTheRecordAndEveryGroupThatUsesIt) {
    KaModelData data;
    data.addMaterial(material("skin"));
    data.addMaterial(material("bone"));
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.addMaterialGroup(group("skin", {}));
    arm.addMaterialGroup(group("bone", {}));
    data.addGeometry(arm);
    KaMDGeometry leg = geometry("leg", "leg_vertices");
    leg.addMaterialGroup(group("skin", {}));
    data.addGeometry(leg);

    // The material record and the groups are linked by name only, so both have to change together.
    // Otherwise the groups of "arm" and "leg" would refer to a material that the data no longer
    // holds.
    data.renameMaterial("skin", "skin_2");
    EXPECT_EQ(materialNames(data), (Names{"skin_2", "bone"}));
    EXPECT_EQ(groupMaterials(data), (Names{"skin_2", "bone", "skin_2"}));
    // A null old name is no match, so nothing is renamed.
    data.renameMaterial(nullptr, "x");
    EXPECT_EQ(materialNames(data), (Names{"skin_2", "bone"}));
}

namespace {

// One recorder serves all three visitor interfaces and writes each call as the body name and a
// second name. It dereferences the body without a check, so it relies on null bodies being skipped
// before a visit.
struct Visits : KaMDMaterialGroupVisitor, KaMDVerticesVisitor, KaMDGeometryVisitor {
    Names calls;
    void visit(KaMDBody* b, KaMDMaterialGroup* g) override { calls.push_back(text(b->name) + "/" + text(g->material)); }
    void visit(KaMDBody* b, KaMDVertices* v) override { calls.push_back(text(b->name) + "/" + text(v->name)); }
    void visit(KaMDBody* b, KaMDGeometry* g) override { calls.push_back(text(b->name) + "/" + text(g->vertices)); }
};

}  // namespace

TEST(KaModelData, VisitorsWalkBodiesThenTheirGeometry) {
    KaModelData data;
    data.addBody(body("arm", "GLOBAL"));
    data.bodies.append(nullptr);
    data.addBody(body("leg", "GLOBAL"));
    data.addVertices(vertexSet("arm_vertices", 1));
    // The geometry of "leg" is added before that of "arm", against the order of the bodies. The
    // expected calls follow the bodies, so "arm" comes first.
    KaMDGeometry leg = geometry("leg", "missing");
    leg.addMaterialGroup(group("bone", {}));
    data.addGeometry(leg);
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.addMaterialGroup(group("skin", {}));
    arm.addMaterialGroup(group("nail", {}));
    data.addGeometry(arm);

    Visits groups;
    data.visitMaterialGroups(groups);
    EXPECT_EQ(groups.calls, (Names{"arm/skin", "arm/nail", "leg/bone"}));
    Visits sets;
    data.visitBodyVertices(sets);
    // "leg" has a geometry, but its vertex set name is not found, so there is no call for it. The
    // geometry visit below still reports the name "missing", as it needs no set.
    EXPECT_EQ(sets.calls, (Names{"arm/arm_vertices"}));
    Visits geometries;
    data.visitBodyGeometries(geometries);
    EXPECT_EQ(geometries.calls, (Names{"arm/arm_vertices", "leg/missing"}));
}

// Two bodies of one name both take every geometry of that name, in array
// order; a vertex set is the first of its name.
TEST(KaModelData, VisitorsGiveEveryBodyAllGeometriesOfItsNameAndTheFirstSetOfAName) {
    KaModelData data;
    for (const char* name : {"arm", "leg", "arm"}) data.addBody(body(name, "GLOBAL"));
    data.addBody(body(nullptr, "GLOBAL"));
    data.addVertices(vertexSet("v", 1));
    data.addVertices(vertexSet("v", 2));
    const struct {
        const char* body;
        const char* vertices;
        const char* material;
    } geometries[] = {{"arm", "v", "skin"}, {"leg", "missing", "bone"}, {nullptr, "v", "none"},
                      {"arm", "v", "nail"}, {"leg", "v", "toe"}};
    for (const auto& g : geometries) {
        KaMDGeometry record = geometry(g.body, g.vertices);
        record.addMaterialGroup(group(g.material, {}));
        data.addGeometry(record);
        // Puts a null entry behind the geometry without a body name, in the middle of the array,
        // so that the walk has to get past it to reach the second geometries of "arm" and "leg".
        if (g.body == nullptr) data.geometries.append(nullptr);
    }

    Visits groups;
    data.visitMaterialGroups(groups);
    // The first "arm" takes "skin" and "nail", "leg" takes "bone" and "toe", and the second "arm"
    // takes the same two as the first. The body without a name gets no call, although one geometry
    // has a null body name as well.
    EXPECT_EQ(groups.calls, (Names{"arm/skin", "arm/nail", "leg/bone", "leg/toe", "arm/skin", "arm/nail"}));
    Visits geometryVisits;
    data.visitBodyGeometries(geometryVisits);
    EXPECT_EQ(geometryVisits.calls, (Names{"arm/v", "arm/v", "leg/missing", "leg/v", "arm/v", "arm/v"}));
    // Records addresses, because both vertex sets are called "v" and the names could not show
    // which of them was visited.
    struct SetVisits : KaMDVerticesVisitor {
        std::vector<const KaMDVertices*> sets;
        void visit(KaMDBody*, KaMDVertices* v) override { sets.push_back(v); }
    } sets;
    data.visitBodyVertices(sets);
    const KaMDVertices* first = data.vertexSets.data[0];
    // There is one call per geometry whose set is found, not one per body: two for each "arm" and
    // one for "leg", whose other geometry names a missing set. That makes 2 + 1 + 2 = 5, each with
    // the first "v".
    EXPECT_EQ(sets.sets, (std::vector<const KaMDVertices*>{first, first, first, first, first}));
}

namespace {

// arm_vertices with 10 coordinates and a geometry with 2 texture coordinates.
KaModelData mergeTarget() {
    KaModelData data;
    data.addVertices(vertexSet("arm_vertices", 10));
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.textureCoordinates.append(KaTextureCoords(0, 0));
    arm.textureCoordinates.append(KaTextureCoords(1, 0));
    // Index 10 is the last of the 10 coordinates, so the polygon uses the full range and incoming
    // indices have to start at 11.
    KaMDMaterialGroup skin = group("skin", {1, 2, 10});
    skin.lineWidth = 4;
    arm.addMaterialGroup(skin);
    data.addGeometry(arm);
    return data;
}

// arm_vertices with 4 coordinates, a FLEX and a BLEND effect, and a geometry
// with one polygon, one textured polygon, a line and a bone.
KaModelData mergeSource() {
    KaModelData data;
    data.addBody(body("arm", "GLOBAL"));
    data.addMaterial(material("skin"));
    KaMDVertices set = vertexSet("arm_vertices", 4);
    KaMDFlexVEffects flex;
    flex.body = "hip";
    flex.weights.append({0.5f, 3});
    set.effects.addFlex(flex);
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.vectors.append({1, 0, 0, 1});
    set.effects.addBlend(blend);
    data.addVertices(set);
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.textureCoordinates.append(KaTextureCoords(0.5f, 0.5f));
    KaMDMaterialGroup skin = group("skin", {1, 2, 3});
    // Each pair is a vertex and then a texture coordinate. The vertices run up to 4, while the
    // single texture coordinate of this geometry is used three times as index 1.
    add(skin.texturedPolygons, {{1, 1}, {2, 1}, {4, 1}});
    add(skin.lines, {2, 4});
    skin.bones.append({{1, 2, 3}, {4, 5, 6}});
    // Differs from the 4 of the target group and from the width 1 that a newly made group takes,
    // so the tests can tell which of the three values a merge kept.
    skin.lineWidth = 2;
    arm.addMaterialGroup(skin);
    arm.addMaterialGroup(group("nail", {4, 3, 2}));
    data.addGeometry(arm);
    data.addGeometry(geometry("hip", nullptr));  // bones only: skipped
    return data;
}

}  // namespace

TEST(KaModelData, MergeGeometryAppendsBehindTheTargetsIndices) {
    KaModelData data = mergeTarget();
    const KaModelData other = mergeSource();
    data.mergeGeometry(other);

    EXPECT_EQ(data.bodies.count, 0) << "bodies are not merged";
    EXPECT_EQ(data.materials.count, 0) << "materials are not merged";
    ASSERT_EQ(data.vertexSets.count, 1);
    const KaMDVertices* set = data.vertexSets.data[0];
    ASSERT_EQ(set->coordinates.count, 14);
    // The appended coordinates start at array position 10, which is vertex 11. Their x values
    // begin at 0 again, so positions 10 to 13 hold the source's 0 to 3.
    EXPECT_EQ(set->coordinates.data[10].x, 0.0f);
    EXPECT_EQ(set->coordinates.data[13].x, 3.0f);
    ASSERT_EQ(set->effects.flexEffects.count, 1);
    // The effects move by the same offset as the elements: FLEX vertex 3 becomes 3 + 10 = 13 and
    // BLEND vertex 1 becomes 11.
    EXPECT_EQ(KtList<KaMDFlexVEffects*>::cellOf(set->effects.flexEffects.head)->weights.data[0].vertex, 13);
    ASSERT_EQ(set->effects.blendEffects.count, 1);
    EXPECT_EQ(set->effects.blendEffects.data[0]->vectors.data[0].vertex, 11);

    ASSERT_EQ(data.geometries.count, 1);
    const KaMDGeometry* arm = data.geometries.data[0];
    EXPECT_EQ(arm->textureCoordinateCount(), 3);
    EXPECT_EQ(arm->textureCoordinates.data[2].u, 0.5f);
    const KaMDMaterialGroup* skin = arm->findMaterialGroup("skin");
    // The target's own polygon keeps its indices and comes first. The incoming one is shifted by
    // the 10 coordinates that were there before: 1, 2, 3 become 11, 12, 13.
    EXPECT_EQ(elements(skin->polygons), (std::vector<std::vector<int>>{{1, 2, 10}, {11, 12, 13}}));
    ASSERT_EQ(skin->texturedPolygons.elementCount(), 1);
    EXPECT_EQ(skin->texturedPolygons.element(0)[2].vertex, 14);
    // Vertices and texture coordinates have separate offsets. The target had 10 vertices and 2
    // texture coordinates, so the pair 4, 1 becomes 14, 3.
    EXPECT_EQ(skin->texturedPolygons.element(0)[2].textureCoordinate, 3);
    EXPECT_EQ(elements(skin->lines), (std::vector<std::vector<int>>{{12, 14}}));
    ASSERT_EQ(skin->bones.count, 1);
    EXPECT_EQ(skin->bones.data[0].end.z, 6.0f) << "bones are appended unchanged";
    EXPECT_EQ(skin->lineWidth, 4) << "the target group keeps its line width";
    const KaMDMaterialGroup* nail = arm->findMaterialGroup("nail");
    ASSERT_NE(nail, nullptr);
    EXPECT_EQ(nail->lineWidth, 1);
    EXPECT_EQ(elements(nail->polygons), (std::vector<std::vector<int>>{{14, 13, 12}}));

    // The source is untouched.
    EXPECT_EQ(other.vertexSets.data[0]->coordinates.count, 4);
    EXPECT_EQ(other.vertexSets.data[0]->effects.blendEffects.data[0]->vectors.data[0].vertex, 1);
}

TEST(KaModelData, MergeGeometryIntoDataWithoutTheBodyAddsCopies) {
    KaModelData data;
    data.mergeGeometry(mergeSource());
    ASSERT_EQ(data.vertexSets.count, 1);
    // With no set of that name in the target, the offset is 0 and the indices come over as they
    // were. Only one geometry arrives, since the one for "hip" has no vertices.
    EXPECT_EQ(data.vertexSets.data[0]->coordinates.count, 4);
    EXPECT_EQ(data.vertexSets.data[0]->effects.blendEffects.data[0]->vectors.data[0].vertex, 1);
    ASSERT_EQ(data.geometries.count, 1);
    const KaMDGeometry* arm = data.geometries.data[0];
    EXPECT_EQ(arm->body, "arm");
    EXPECT_EQ(arm->vertices, "arm_vertices");
    EXPECT_EQ(arm->textureCoordinateCount(), 1);
    EXPECT_EQ(elements(arm->findMaterialGroup("skin")->polygons), (std::vector<std::vector<int>>{{1, 2, 3}}));
    EXPECT_EQ(arm->findMaterialGroup("skin")->lineWidth, 1) << "a new group takes line width 1";
    EXPECT_EQ(arm->findMaterialGroup("skin")->texturedPolygons.element(0)[0].textureCoordinate, 1);
}

TEST(KaModelData, MergeGeometryWithItselfDoublesTheGeometry) {
    KaModelData data = mergeSource();
    // The source is also the target, so the records being read are those being extended. The
    // result must hold the old contents exactly twice and must not pick up what this call has just
    // appended.
    data.mergeGeometry(data);
    ASSERT_EQ(data.vertexSets.count, 1);
    EXPECT_EQ(data.vertexSets.data[0]->coordinates.count, 8);
    ASSERT_EQ(data.geometries.count, 2);
    // The offset is the 4 coordinates held before the merge, so 4, 3, 2 comes again as 8, 7, 6.
    // The geometry of "hip" is still there once, which gives the count of 2.
    EXPECT_EQ(elements(data.geometries.data[0]->findMaterialGroup("nail")->polygons),
              (std::vector<std::vector<int>>{{4, 3, 2}, {8, 7, 6}}));
}

// Each incoming geometry joins the first geometry of its body and each group
// the first group of its material there, also where the merge made them.
TEST(KaModelData, MergeGeometryJoinsTheFirstGeometryOfABodyAndItsFirstGroupOfAMaterial) {
    KaModelData data;
    data.addVertices(vertexSet("arm_vertices", 10));
    KaMDGeometry arm = geometry("arm", "arm_vertices");
    arm.addMaterialGroup(group("skin", {1, 2, 3}));
    arm.addMaterialGroup(group("skin", {4, 5, 6}));
    data.addGeometry(arm);
    KaMDGeometry secondArm = geometry("arm", "arm_vertices");
    secondArm.addMaterialGroup(group("skin", {7, 8, 9}));
    data.addGeometry(secondArm);

    KaModelData other;
    other.addVertices(vertexSet("arm_vertices", 4));
    other.addVertices(vertexSet("hand_vertices", 3));
    const struct {
        const char* body;
        const char* material;
        std::vector<int> polygon;
    } incoming[] = {{"arm", "skin", {1, 2, 3}}, {"hand", "skin", {1, 2, 3}}, {"arm", "nail", {2, 3, 4}},
                    {"hand", "skin", {3, 2, 1}}, {"arm", "skin", {4, 3, 2}}};
    for (const auto& g : incoming) {
        // Wrapping the literal in std::string makes this a comparison of characters. Between two
        // plain char pointers it would compare addresses.
        KaMDGeometry record = geometry(g.body, g.body == std::string("arm") ? "arm_vertices" : "hand_vertices");
        record.addMaterialGroup(group(g.material, g.polygon));
        other.addGeometry(record);
    }
    data.mergeGeometry(other);

    // Every geometry appends its set once, and the first offset of a name holds.
    ASSERT_EQ(data.vertexSets.count, 2);
    // Three incoming geometries name this set, so its 4 coordinates are appended three times and
    // the count is 22. The set of "hand" starts from nothing and gets its 3 coordinates twice.
    EXPECT_EQ(data.vertexSets.data[0]->coordinates.count, 10 + 3 * 4);
    EXPECT_EQ(data.vertexSets.data[1]->name, "hand_vertices");
    EXPECT_EQ(data.vertexSets.data[1]->coordinates.count, 2 * 3);
    using Elements = std::vector<std::vector<int>>;
    ASSERT_EQ(data.geometries.count, 3);
    const KtList<KaMDMaterialGroup*>& armGroups = data.geometries.data[0]->materialGroups;
    ASSERT_EQ(armGroups.count, 3);
    // The last polygon of "arm" still uses the offset 10 from the first append, so 4, 3, 2 becomes
    // 14, 13, 12. Taking the offset of its own append, 18, would give 22, 21, 20.
    EXPECT_EQ(elements(KtList<KaMDMaterialGroup*>::cellOf(armGroups.nodeAt(0))->polygons),
              (Elements{{1, 2, 3}, {11, 12, 13}, {14, 13, 12}}));
    // The second "skin" group stays as it was, because incoming polygons go to the first group of
    // the material. "nail" had no group yet, so one is made behind these two.
    EXPECT_EQ(elements(KtList<KaMDMaterialGroup*>::cellOf(armGroups.nodeAt(1))->polygons), (Elements{{4, 5, 6}}));
    EXPECT_EQ(elements(KtList<KaMDMaterialGroup*>::cellOf(armGroups.nodeAt(2))->polygons), (Elements{{12, 13, 14}}));
    EXPECT_EQ(data.geometries.data[1]->materialGroups.count, 1) << "the second geometry of arm takes nothing";
    const KaMDGeometry* hand = data.geometries.data[2];
    EXPECT_EQ(hand->body, "hand");
    ASSERT_EQ(hand->materialGroups.count, 1);
    // The second geometry of "hand" joins the one that this merge made for the first. The offset
    // of its set stays 0, so 3, 2, 1 is not shifted.
    EXPECT_EQ(elements(hand->findMaterialGroup("skin")->polygons), (Elements{{1, 2, 3}, {3, 2, 1}}));
}

TEST(KaModelData, MergeGeometryPassesOverMissingAndNullNames) {
    KaModelData other;
    other.addGeometry(geometry("arm", "nowhere"));  // names no vertex set of other
    KaMDGeometry unnamed = geometry(nullptr, "arm_vertices");
    unnamed.addMaterialGroup(group(nullptr, {1, 2, 3}));
    other.addGeometry(unnamed);
    other.addVertices(vertexSet("arm_vertices", 3));

    KaModelData data;
    data.mergeGeometry(other);
    EXPECT_EQ(data.vertexSets.count, 1);
    // A vertex set name that is not found does not stop the geometry from being added, unlike a
    // null one. The geometry without a body name is added as well, with its unnamed group, and its
    // vertex set is the only one that comes over.
    ASSERT_EQ(data.geometries.count, 2);
    EXPECT_TRUE(data.geometries.data[1]->body.isNull());
    EXPECT_EQ(data.geometries.data[1]->materialGroups.count, 1);
}
