/*
 * Checks the in-memory side of the geometry model: index lists that keep their elements back to
 * back behind an offsets array, material groups that gather such lists with bones and a line
 * width, and geometries that hold groups by pointer. The add helpers and fullGroup build known
 * input, and elementsOf turns a list back into nested vectors for comparison. Copying,
 * self-assignment, clearing, renaming, dropping texture coordinates and visiting are judged by
 * their effect on those lists.
 */
#include "textmodel/KaMDGeometry.h"

#include "tests/textmodel/IndexListTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using figmerge_test::Elements;
using figmerge_test::elementsOf;
using figmerge_test::TexturedElements;

void add(KaMDIndexList& list, std::vector<int> element) {
    list.appendElement(element.data(), static_cast<int>(element.size()));
}

// Takes plain pairs so that a test can write {{4, 1}, {5, 2}}, where 4 is the vertex index and 1
// the texture coordinate index.
void add(KaMDTexturedIndexList& list, std::vector<std::pair<int, int>> element) {
    std::vector<KaMDTVertexIndex> pairs;
    for (auto [vertex, texture] : element) pairs.push_back({vertex, texture});
    list.appendElement(pairs.data(), static_cast<int>(pairs.size()));
}

// Copies the raw offsets so that a whole array can be compared at once; a list of n elements has n
// + 1 entries.
std::vector<unsigned long> offsets(const KaMDIndexList& list) { return {list.offsets.begin(), list.offsets.end()}; }

// Puts exactly one element in each list, bones included. The element count of 6 and the visitor
// strings further down rest on these values, so a change here changes those expectations. The line
// width of 3 differs from the default of 1, which lets a copy show that it was carried over.
KaMDMaterialGroup fullGroup(const char* material) {
    KaMDMaterialGroup group;
    group.material = material;
    group.bones.append({{0, 0, 0}, {1, 1, 1}});
    add(group.polygons, {1, 2, 3});
    add(group.triangleStrips, {2, 3, 4, 5});
    add(group.texturedPolygons, {{4, 1}, {5, 2}, {6, 3}});
    add(group.texturedTriangleStrips, {{1, 1}, {2, 2}, {3, 3}});
    add(group.lines, {7, 8});
    group.lineWidth = 3;
    return group;
}

}  // namespace

TEST(KaMDIndexList, StoresElementsBackToBackBehindOffsets) {
    KaMDIndexList list;
    EXPECT_EQ(list.elementCount(), 0);
    EXPECT_EQ(offsets(list), (std::vector<unsigned long>{0}));
    add(list, {1, 2, 3});
    // An empty element adds no indices but still adds an offset, so it is counted and keeps its
    // place between its neighbours.
    add(list, {});
    add(list, {4, 5});
    EXPECT_EQ(list.elementCount(), 3);
    // Element i runs from offset i up to offset i + 1: the first covers 0 to 3, the empty one 3 to
    // 3, and the last 3 to 5, which holds 4 and 5.
    EXPECT_EQ(offsets(list), (std::vector<unsigned long>{0, 3, 3, 5}));
    EXPECT_EQ(elementsOf(list), (Elements{{1, 2, 3}, {}, {4, 5}}));

    // The list is source and target at once, so the append has to stop after the three elements
    // present at the start and must not read from storage that its own growth has replaced.
    list.appendElements(list);
    EXPECT_EQ(elementsOf(list), (Elements{{1, 2, 3}, {}, {4, 5}, {1, 2, 3}, {}, {4, 5}}));
    list.clear();
    // Clearing goes back to the single leading 0 of a new list, not to an empty offsets array,
    // because the next element needs that entry as its start.
    EXPECT_EQ(offsets(list), (std::vector<unsigned long>{0}));
    EXPECT_EQ(list.indices.count, 0);
}

TEST(KaMDIndexList, OffsetCopiesLeaveTheSourceAlone) {
    KtDArray<int> indices;
    for (int i : {1, 2, 3}) indices.append(i);
    const KtDArray<int> shifted = kaMDOffsetIndices(indices, 10);
    EXPECT_EQ((std::vector<int>{shifted.begin(), shifted.end()}), (std::vector<int>{11, 12, 13}));
    EXPECT_EQ(indices.data[0], 1);

    KtDArray<KaMDTVertexIndex> pairs;
    pairs.append({4, 1});
    // The second argument shifts the vertex and the third the texture coordinate: 4 + 10 gives 14
    // and 1 + 3 gives 4.
    const KtDArray<KaMDTVertexIndex> moved = kaMDOffsetTexturedIndices(pairs, 10, 3);
    EXPECT_EQ(moved.data[0].vertex, 14);
    EXPECT_EQ(moved.data[0].textureCoordinate, 4);
    EXPECT_EQ(pairs.data[0].vertex, 4);
}

TEST(KaMDMaterialGroup, NewGroupHasLineWidthOneAndNoElements) {
    const KaMDMaterialGroup group;
    EXPECT_TRUE(group.material.isNull());
    EXPECT_EQ(group.lineWidth, 1);
    EXPECT_EQ(group.elementCount(), 0);
    EXPECT_FALSE(group.hasNonBoneElements());
    EXPECT_EQ(offsets(group.lines), (std::vector<unsigned long>{0}));
}

TEST(KaMDMaterialGroup, CountsElementsAndTellsBonesApart) {
    const KaMDMaterialGroup full = fullGroup("skin");
    EXPECT_EQ(full.elementCount(), 6);
    EXPECT_TRUE(full.hasNonBoneElements());

    KaMDMaterialGroup bonesOnly;
    bonesOnly.bones.append({});
    EXPECT_EQ(bonesOnly.elementCount(), 1);
    EXPECT_FALSE(bonesOnly.hasNonBoneElements());
    KaMDMaterialGroup oneLine;
    // A single line is enough to count as a non-bone element, even with no polygon or strip in the
    // group.
    add(oneLine.lines, {1, 2});
    EXPECT_TRUE(oneLine.hasNonBoneElements());
}

TEST(KaMDMaterialGroup, CopyIsDeepAndAssignmentReplaces) {
    const KaMDMaterialGroup group = fullGroup("skin");
    KaMDMaterialGroup copy(group);
    EXPECT_EQ(copy.material, "skin");
    EXPECT_EQ(copy.lineWidth, 3);
    EXPECT_EQ(copy.bones.count, 1);
    EXPECT_EQ(elementsOf(copy.triangleStrips), (Elements{{2, 3, 4, 5}}));
    EXPECT_EQ(elementsOf(copy.texturedTriangleStrips), (TexturedElements{{{1, 1}, {2, 2}, {3, 3}}}));
    // Writes through the copy's own buffer; if the two groups shared storage, the original polygon
    // would now begin with 9.
    copy.polygons.indices.data[0] = 9;
    EXPECT_EQ(elementsOf(group.polygons), (Elements{{1, 2, 3}}));

    KaMDMaterialGroup assigned;
    // Filled beforehand so that an assignment which appended instead of replacing would leave two
    // polygons.
    add(assigned.polygons, {5, 6, 7});
    assigned = group;
    // Self-assignment must not clear the lists before it copies from them, or the two checks below
    // would find nothing.
    assigned = assigned;
    EXPECT_EQ(elementsOf(assigned.polygons), (Elements{{1, 2, 3}}));
    EXPECT_EQ(elementsOf(assigned.lines), (Elements{{7, 8}}));

    assigned.clear();
    EXPECT_TRUE(assigned.material.isNull());
    EXPECT_EQ(assigned.elementCount(), 0);
    EXPECT_EQ(assigned.lineWidth, 1);
    EXPECT_EQ(offsets(assigned.polygons), (std::vector<unsigned long>{0}));
}

TEST(KaMDMaterialGroup, DropTextureCoordinatesKeepsTheVertexIndices) {
    KaMDMaterialGroup group;
    add(group.polygons, {1, 2, 3});
    add(group.texturedPolygons, {{4, 1}, {5, 2}, {6, 3}});
    add(group.triangleStrips, {1, 2, 3});
    add(group.texturedTriangleStrips, {{7, 1}, {8, 2}, {9, 3}, {10, 4}});
    // The textured elements go behind the plain ones of the same shape and lose the second half of
    // each pair: 4/1 5/2 6/3 becomes the polygon 4 5 6 after 1 2 3.
    group.dropTextureCoordinates();
    EXPECT_EQ(elementsOf(group.polygons), (Elements{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(elementsOf(group.triangleStrips), (Elements{{1, 2, 3}, {7, 8, 9, 10}}));
    EXPECT_EQ(group.texturedPolygons.elementCount(), 0);
    EXPECT_EQ(group.texturedTriangleStrips.indices.count, 0);
    EXPECT_EQ(group.texturedTriangleStrips.offsets.count, 1);
}

TEST(KaMDGeometry, CopyIsDeepAndKeepsNullGroups) {
    KaMDGeometry geometry;
    geometry.body = "arm";
    geometry.vertices = "arm_vertices";
    geometry.textureCoordinates.append(KaTextureCoords(0.5f, 1));
    geometry.addMaterialGroup(fullGroup("skin"));
    // A null cell is a legal member of the list. Copies have to carry it over, and the searches
    // below have to step past it.
    geometry.materialGroups.append(nullptr);
    // Compares addresses, since recordName has to refer to the body field itself and not to a copy
    // of it.
    EXPECT_EQ(&geometry.recordName(), &geometry.body);

    KaMDGeometry copy(geometry);
    ASSERT_EQ(copy.materialGroups.count, 2);
    KaMDMaterialGroup* copiedGroup = KtList<KaMDMaterialGroup*>::cellOf(copy.materialGroups.head);
    // Different pointers show that the copy made its own group objects instead of sharing those of
    // the source.
    EXPECT_NE(copiedGroup, KtList<KaMDMaterialGroup*>::cellOf(geometry.materialGroups.head));
    EXPECT_EQ(KtList<KaMDMaterialGroup*>::cellOf(copy.materialGroups.tail), nullptr);
    copiedGroup->material = "bone";
    EXPECT_EQ(geometry.findMaterialGroup("skin")->material, "skin");
    EXPECT_EQ(copy.textureCoordinateCount(), 1);

    KaMDGeometry assigned;
    assigned.addMaterialGroup(fullGroup("old"));
    assigned = geometry;
    assigned = assigned;
    EXPECT_EQ(assigned.body, "arm");
    EXPECT_EQ(assigned.materialGroups.count, 2);
    // The group held before the assignment must be gone. This search also runs past the null cell
    // to the end of the list.
    EXPECT_EQ(assigned.findMaterialGroup("old"), nullptr);

    assigned.clear();
    EXPECT_TRUE(assigned.body.isNull());
    EXPECT_TRUE(assigned.vertices.isNull());
    EXPECT_EQ(assigned.materialGroups.count, 0);
    EXPECT_EQ(assigned.textureCoordinateCount(), 0);
}

TEST(KaMDGeometry, FindsAndRenamesMaterialGroupsByExactName) {
    KaMDGeometry geometry;
    geometry.addMaterialGroup(fullGroup("skin"));
    // The returned pointer refers to the group stored in the geometry and is still used after more
    // groups have been added.
    KaMDMaterialGroup* second = geometry.addMaterialGroup(fullGroup("bone"));
    KaMDMaterialGroup* third = geometry.addMaterialGroup(fullGroup("skin"));
    geometry.addMaterialGroup(KaMDMaterialGroup());  // no material

    EXPECT_EQ(geometry.findMaterialGroup("bone"), second);
    EXPECT_EQ(geometry.findMaterialGroup("Skin"), nullptr);
    // The last group added has a null material, so treating two nulls as equal would wrongly find
    // it.
    EXPECT_EQ(geometry.findMaterialGroup(KtStr()), nullptr) << "a null name matches nothing";

    // The old name may be one of the groups' own.
    geometry.renameMaterial(third->material, "skin_2");
    // Finding nothing shows that both groups named skin were renamed, not just the first match.
    EXPECT_EQ(geometry.findMaterialGroup("skin"), nullptr);
    EXPECT_EQ(geometry.findMaterialGroup("skin_2")->lineWidth, 3);
    EXPECT_EQ(third->material, "skin_2");
    EXPECT_EQ(second->material, "bone");
    // A null old name renames nothing, so the group without a material stays without one.
    geometry.renameMaterial(KtStr(), "named");
    EXPECT_EQ(geometry.findMaterialGroup("named"), nullptr);
}

TEST(KaMDGeometry, NonBoneElementsAndDroppingTextureCoordinates) {
    KaMDGeometry geometry;
    EXPECT_FALSE(geometry.hasNonBoneElements());
    KaMDMaterialGroup bones;
    bones.bones.append({});
    geometry.addMaterialGroup(bones);
    EXPECT_FALSE(geometry.hasNonBoneElements());
    geometry.addMaterialGroup(fullGroup("skin"));
    EXPECT_TRUE(geometry.hasNonBoneElements());

    geometry.textureCoordinates.append(KaTextureCoords(0, 1));
    geometry.dropTextureCoordinates();
    // One call empties the coordinate list and converts the groups. Textured indices left behind
    // would refer to coordinates that no longer exist.
    EXPECT_EQ(geometry.textureCoordinateCount(), 0);
    const KaMDMaterialGroup* skin = geometry.findMaterialGroup("skin");
    EXPECT_EQ(elementsOf(skin->polygons), (Elements{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(skin->texturedPolygons.elementCount(), 0);
}

namespace {

// Notes each call as kind, first vertex index and element length, so a polygon 9 8 7 6 becomes
// "P:9x4".
struct RecordingVisitor : KaMDElementVisitor {
    std::vector<std::string> calls;
    void polygon(int* indices, int count) override { record("P", indices, count); }
    void texturedPolygon(KaMDTVertexIndex* indices, int count) override { record("TP", &indices->vertex, count); }
    void triangleStrip(int* indices, int count) override { record("S", indices, count); }
    void texturedTriangleStrip(KaMDTVertexIndex* indices, int count) override {
        record("TS", &indices->vertex, count);
    }
    // Reads only the first int, which is why a pointer to the vertex of the first pair will do for
    // textured elements. The element must hold at least one index.
    void record(const char* kind, const int* first, int count) {
        calls.push_back(std::string(kind) + ":" + std::to_string(*first) + "x" + std::to_string(count));
    }
};

}  // namespace

TEST(KaMDGeometry, VisitElementsGoesKindByKindWithinEachGroup) {
    KaMDGeometry geometry;
    KaMDMaterialGroup group = fullGroup("skin");
    add(group.polygons, {9, 8, 7, 6});
    geometry.addMaterialGroup(group);
    KaMDMaterialGroup second;
    add(second.triangleStrips, {3, 2, 1});
    geometry.addMaterialGroup(second);

    RecordingVisitor visitor;
    geometry.visitElements(visitor);
    // The first group gives both its polygons before its textured polygon, strip and textured
    // strip, and only then comes the strip of the second group. The bone and the line of fullGroup
    // leave no entry.
    EXPECT_EQ(visitor.calls, (std::vector<std::string>{"P:1x3", "P:9x4", "TP:4x3", "S:2x4", "TS:1x3", "S:3x3"}));
}
