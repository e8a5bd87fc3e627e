// GEOMETRY records and their material groups: copies, queries, renaming,
// dropping texture coordinates and visiting elements.
#include "textmodel/KaMDGeometry.h"

// With n = 8 an index of 1 becomes 9, the first vertex behind eight earlier ones. The sums are not
// checked against any vertex count.
KtDArray<int> kaMDOffsetIndices(const KtDArray<int>& indices, int n) {
    KtDArray<int> result(indices);
    for (int& index : result) index += n;
    return result;
}

KtDArray<KaMDTVertexIndex> kaMDOffsetTexturedIndices(const KtDArray<KaMDTVertexIndex>& pairs, int vertexOffset,
                                                     int textureOffset) {
    KtDArray<KaMDTVertexIndex> result(pairs);
    for (KaMDTVertexIndex& pair : result) {
        // Vertices and texture coordinates are numbered independently, so each half of the pair
        // has its own offset.
        pair.vertex += vertexOffset;
        pair.textureCoordinate += textureOffset;
    }
    return result;
}

namespace {

// Appends the elements of a textured list to a plain one, keeping the vertex
// index of every corner.
void appendVertexIndices(KaMDIndexList& target, const KaMDTexturedIndexList& source) {
    // One buffer serves every element: appendElement copies the entries out before the next round
    // overwrites them.
    KtDArray<int> vertices;
    for (int k = 0; k < source.elementCount(); ++k) {
        const KaMDTVertexIndex* corners = source.element(k);
        const int n = source.elementSize(k);
        vertices.setSize(n);
        for (int i = 0; i < n; ++i) vertices.data[i] = corners[i].vertex;
        // Corners 4/1, 5/2, 6/3 added to a target with offsets 0, 4 store 4, 5, 6 and make the
        // offsets 0, 4, 7.
        target.appendElement(vertices.data, n);
    }
}

}  // namespace

// The copy constructor is defaulted and takes in new fields by itself; here and in clear each
// field is named, so a new one must be added to both.
KaMDMaterialGroup& KaMDMaterialGroup::operator=(const KaMDMaterialGroup& other) {
    // Without this test, clear would empty the source before it is copied.
    if (this == &other) return *this;
    clear();
    material = other.material;
    bones = other.bones;
    polygons = other.polygons;
    triangleStrips = other.triangleStrips;
    texturedPolygons = other.texturedPolygons;
    texturedTriangleStrips = other.texturedTriangleStrips;
    lines = other.lines;
    lineWidth = other.lineWidth;
    return *this;
}

// A strip or polyline counts as one element, however many triangles or segments it has.
int KaMDMaterialGroup::elementCount() const {
    return bones.count + polygons.elementCount() + triangleStrips.elementCount() + texturedPolygons.elementCount() +
           texturedTriangleStrips.elementCount() + lines.elementCount();
}

bool KaMDMaterialGroup::hasNonBoneElements() const {
    return !polygons.isEmpty() || !triangleStrips.isEmpty() || !texturedPolygons.isEmpty() ||
           !texturedTriangleStrips.isEmpty() || !lines.isEmpty();
}

void KaMDMaterialGroup::dropTextureCoordinates() {
    // The converted elements go behind the plain ones already there. Both lists must be copied
    // before they are cleared below; a second call then finds nothing to convert.
    appendVertexIndices(polygons, texturedPolygons);
    appendVertexIndices(triangleStrips, texturedTriangleStrips);
    texturedPolygons.clear();
    texturedTriangleStrips.clear();
}

void KaMDMaterialGroup::clear() {
    material = KtStr();
    bones.setSize(0);
    polygons.clear();
    triangleStrips.clear();
    texturedPolygons.clear();
    texturedTriangleStrips.clear();
    lines.clear();
    lineWidth = 1;
}

KaMDGeometry::KaMDGeometry(const KaMDGeometry& other)
    : body(other.body), vertices(other.vertices), textureCoordinates(other.textureCoordinates) {
    // The groups are owned and deleted by the destructor, so sharing the pointers would delete
    // each group twice.
    materialGroups.appendCopies(other.materialGroups);
}

KaMDGeometry& KaMDGeometry::operator=(const KaMDGeometry& other) {
    if (this == &other) return *this;
    // Deletes the old groups first, since appendCopies adds to the list and would leave them in
    // front of the new ones.
    clear();
    body = other.body;
    vertices = other.vertices;
    textureCoordinates = other.textureCoordinates;
    materialGroups.appendCopies(other.materialGroups);
    return *this;
}

KaMDGeometry::~KaMDGeometry() { clear(); }

KaMDMaterialGroup* KaMDGeometry::findMaterialGroup(const KtStr& materialName) const {
    // A group's material is null until given, so a null name is turned away before it is compared
    // with such groups.
    if (materialName.isNull()) return nullptr;
    for (KaMDMaterialGroup* group : KtListRange(materialGroups))
        if (group && group->material == materialName) return group;
    return nullptr;
}

void KaMDGeometry::renameMaterial(const KtStr& oldName, const KtStr& newName) {
    if (oldName.isNull()) return;
    // Copies, so that names passed from one of the groups stay as given.
    const KtStr from(oldName);
    const KtStr to(newName);
    // Groups are renamed but not merged: if one already has the new name, several then share it,
    // and findMaterialGroup gives the first.
    for (KaMDMaterialGroup* group : KtListRange(materialGroups))
        if (group && group->material == from) group->material = to;
}

KaMDMaterialGroup* KaMDGeometry::addMaterialGroup(const KaMDMaterialGroup& group) {
    // The list owns the copy, so the returned pointer holds only until the group is deleted, as by
    // clear or an assignment to this geometry.
    auto* copy = new KaMDMaterialGroup(group);
    materialGroups.append(copy);
    return copy;
}

bool KaMDGeometry::hasNonBoneElements() const {
    for (const KaMDMaterialGroup* group : KtListRange(materialGroups))
        if (group && group->hasNonBoneElements()) return true;
    return false;
}

void KaMDGeometry::dropTextureCoordinates() {
    for (KaMDMaterialGroup* group : KtListRange(materialGroups))
        if (group) group->dropTextureCoordinates();
    // By now no group holds a texture coordinate index that could refer to the entries removed
    // here.
    textureCoordinates.setSize(0);
}

void KaMDGeometry::clear() {
    materialGroups.deleteAll();
    body = KtStr();
    vertices = KtStr();
    textureCoordinates.setSize(0);
}

// The visitor gets pointers into the lists' own storage, so it can change indices in place but not
// an element's size. It must not add to or clear the list being visited, which could invalidate
// the span it holds.
void KaMDGeometry::visitElements(KaMDElementVisitor& visitor) {
    for (KaMDMaterialGroup* group : KtListRange(materialGroups)) {
        if (!group) continue;
        for (int k = 0; k < group->polygons.elementCount(); ++k)
            visitor.polygon(group->polygons.element(k), group->polygons.elementSize(k));
        for (int k = 0; k < group->texturedPolygons.elementCount(); ++k)
            visitor.texturedPolygon(group->texturedPolygons.element(k), group->texturedPolygons.elementSize(k));
        for (int k = 0; k < group->triangleStrips.elementCount(); ++k)
            visitor.triangleStrip(group->triangleStrips.element(k), group->triangleStrips.elementSize(k));
        for (int k = 0; k < group->texturedTriangleStrips.elementCount(); ++k)
            visitor.texturedTriangleStrip(group->texturedTriangleStrips.element(k),
                                          group->texturedTriangleStrips.elementSize(k));
    }
}
