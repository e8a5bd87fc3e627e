// The GEOMETRY record of a text model (KaMDGeometry): the elements of one
// body, grouped by material (KaMDMaterialGroup). Elements refer to the
// vertices of a named vertex set and to the geometry's own texture
// coordinates, both by 1-based position. Elements of one kind are stored back
// to back in a run-length list (KaMDIndexList, KaMDTexturedIndexList).
#pragma once

#include "math/KtPoint.h"
#include "model/KaTexture.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

struct KaMDBone {
    KtPoint start;
    KtPoint end;
};

// One corner of a textured element.
struct KaMDTVertexIndex {
    int vertex = 0;             // 1-based
    int textureCoordinate = 0;  // 1-based
};

// Elements stored back to back: element k is the entries of `indices` from
// offsets[k] up to, not including, offsets[k + 1]. `offsets` starts with 0,
// never decreases and ends with the number of indices; an empty list has the
// single offset 0.
template <class Entry>
struct KaMDElementList {
    KtDArray<Entry> indices;
    KtDArray<unsigned long> offsets;

    KaMDElementList() { offsets.append(0); }

    [[nodiscard]] int elementCount() const { return offsets.count - 1; }
    [[nodiscard]] bool isEmpty() const { return offsets.count <= 1; }
    // The first entry of element k and its number of entries.
    [[nodiscard]] Entry* element(int k) { return indices.data + offsets.data[k]; }
    [[nodiscard]] const Entry* element(int k) const { return indices.data + offsets.data[k]; }
    [[nodiscard]] int elementSize(int k) const { return static_cast<int>(offsets.data[k + 1] - offsets.data[k]); }

    // Appends one element of n entries; entries must not point into this list.
    void appendElement(const Entry* entries, int n) {
        const int start = indices.count;
        indices.setSize(start + n);
        for (int i = 0; i < n; ++i) new (indices.data + start + i) Entry(entries[i]);
        offsets.append(static_cast<unsigned long>(indices.count));
    }

    // Appends every element of other; other may be this list.
    void appendElements(const KaMDElementList& other) {
        if (this == &other) {
            KaMDElementList copy(other);
            appendElements(copy);
            return;
        }
        for (int k = 0; k < other.elementCount(); ++k) appendElement(other.element(k), other.elementSize(k));
    }

    // No element: no indices and the single offset 0.
    void clear() {
        indices.setSize(0);
        offsets.setSize(1);
        offsets.data[0] = 0;
    }
};

// Polygons, triangle strips and lines: 1-based vertex indices.
using KaMDIndexList = KaMDElementList<int>;
// Textured polygons and strips: vertex and texture coordinate index pairs.
using KaMDTexturedIndexList = KaMDElementList<KaMDTVertexIndex>;

// A copy of the indices with n added to every entry.
[[nodiscard]] KtDArray<int> kaMDOffsetIndices(const KtDArray<int>& indices, int n);
// A copy of the pairs with vertexOffset added to every vertex index and
// textureOffset to every texture coordinate index.
[[nodiscard]] KtDArray<KaMDTVertexIndex> kaMDOffsetTexturedIndices(const KtDArray<KaMDTVertexIndex>& pairs,
                                                                  int vertexOffset, int textureOffset);

// One MATERIAL_GROUP block: every element of a geometry drawn in one material.
struct KaMDMaterialGroup {
    KtStr material;  // the material's name; null until given
    KtDArray<KaMDBone> bones;
    KaMDIndexList polygons;                        // closed
    KaMDIndexList triangleStrips;
    KaMDTexturedIndexList texturedPolygons;        // closed
    KaMDTexturedIndexList texturedTriangleStrips;
    KaMDIndexList lines;                           // polylines
    int lineWidth = 1;

    // No material, no elements, line width 1.
    KaMDMaterialGroup() = default;
    // Copies the material name, the bones, the five element lists and the
    // line width.
    KaMDMaterialGroup(const KaMDMaterialGroup& other) = default;
    // Clears this group, then copies the other.
    KaMDMaterialGroup& operator=(const KaMDMaterialGroup& other);
    ~KaMDMaterialGroup() = default;

    // Bones plus the elements of all five lists.
    [[nodiscard]] int elementCount() const;
    // True when some list other than the bones has an element.
    [[nodiscard]] bool hasNonBoneElements() const;
    // Moves every textured polygon to the polygons and every textured strip
    // to the triangle strips, keeping only the vertex index of each corner.
    void dropTextureCoordinates();
    // No material, no bones, five empty lists, line width 1.
    void clear();
};

// Receives the elements of a geometry, one span of index entries per call.
class KaMDElementVisitor {
public:
    virtual void polygon(int* indices, int count) = 0;
    virtual void texturedPolygon(KaMDTVertexIndex* indices, int count) = 0;
    virtual void triangleStrip(int* indices, int count) = 0;
    virtual void texturedTriangleStrip(KaMDTVertexIndex* indices, int count) = 0;

protected:
    ~KaMDElementVisitor() = default;
};

struct KaMDGeometry {
    KtStr body;      // the body whose geometry this is; null until given
    KtStr vertices;  // the vertex set the indices refer to; null for bones alone
    KtDArray<KaTextureCoords> textureCoordinates;
    KtList<KaMDMaterialGroup*> materialGroups;  // in file order; owned

    KaMDGeometry() = default;
    // New copies of every material group (a null entry stays null).
    KaMDGeometry(const KaMDGeometry& other);
    // Clears this geometry, then copies the other.
    KaMDGeometry& operator=(const KaMDGeometry& other);
    // Clears the geometry (every group deleted, null names, no texture
    // coordinates) before its storage goes.
    ~KaMDGeometry();

    // The first material group whose material is that name, or null. A null
    // name finds nothing.
    [[nodiscard]] KaMDMaterialGroup* findMaterialGroup(const KtStr& materialName) const;
    // Every group whose material is oldName gets newName. A null oldName
    // renames nothing.
    void renameMaterial(const KtStr& oldName, const KtStr& newName);
    // Appends a copy of the group and returns the copy.
    KaMDMaterialGroup* addMaterialGroup(const KaMDMaterialGroup& group);
    // True when some material group has an element other than a bone.
    [[nodiscard]] bool hasNonBoneElements() const;
    [[nodiscard]] int textureCoordinateCount() const { return textureCoordinates.count; }
    // Every group drops its texture coordinates, then the geometry's go.
    void dropTextureCoordinates();
    // Deletes every material group; no names, no texture coordinates.
    void clear();
    // For each material group in order: every polygon, textured polygon,
    // triangle strip and textured triangle strip, kind after kind. Lines and
    // bones are not visited.
    void visitElements(KaMDElementVisitor& visitor);

    // The name by which arrays of geometries find and delete their records.
    [[nodiscard]] const KtStr& recordName() const { return body; }
};
