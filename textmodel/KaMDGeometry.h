// The GEOMETRY record of a text model (KaMDGeometry): the elements of one
// body, grouped by material (KaMDMaterialGroup). Elements refer to the
// vertices of a named vertex set and to the geometry's own texture
// coordinates, both by 1-based position. Elements of one kind are stored back
// to back in a run-length list (KaMDIndexList, KaMDTexturedIndexList).
//
// The reader and writer of the GEOMETRY section and its MATERIAL_GROUP blocks
// are declared here too and defined with the text model file.
#pragma once

#include "math/KtPoint.h"
#include "model/KaTexture.h"
#include "textmodel/KaMDNameIndex.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

#include <iosfwd>

struct KaMDGeometry;
struct KaMDVertices;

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

    // --- The MATERIAL_GROUP block of a text model file. materials are the
    // materials read so far, which a MATERIAL entry must name, or any name
    // goes when the file's materials are external (nullptr); an array of
    // them is indexed once for the call. The reading functions are safe on
    // untrusted text; the first failure is an error on the list, and
    // repeated vertices and degenerate elements are dropped with a warning.

    // Reads the block text of a group into this group, in place; returns
    // where reading stopped ('}', the end of the text or the failure).
    const char* parse(const KaMDMaterialLookup& materials, const char* text, KtMessageList* list);
    // The rest of the stream as block text, parsed with ktGlobalMessages.
    void read(std::istream& in, const KaMDMaterialLookup& materials);
    // The BONES block entry at the cursor: false (cursor unchanged) when it
    // is none; otherwise reads it and returns true, also when it failed.
    bool parseBones(const char*& cursor, KtMessageList* list);
    // Appends the bones of a BONES body: two points of three numbers each.
    void readBones(std::istream& in, KtMessageList* list);
    // The bodies of POLYGONS, TRIANGLE_STRIPS and LINES blocks, read in place
    // into their lists (kaMDParseIndexLists); each returns where it stopped.
    const char* parsePolygonsBody(const char* text, KtMessageList* list);
    const char* parseTriangleStripsBody(const char* text, KtMessageList* list);
    const char* parseLinesBody(const char* text, KtMessageList* list);
    // The TEXTURED_POLYGONS and TEXTURED_TRIANGLE_STRIPS block entries, as
    // parseBones.
    bool parseTexturedPolygons(const char*& cursor, KtMessageList* list);
    bool parseTexturedTriangleStrips(const char*& cursor, KtMessageList* list);
    // The bodies of those blocks read from a stream (kaMDReadTexturedIndexLists).
    void readTexturedPolygonsBody(std::istream& in);
    void readTexturedTriangleStripsBody(std::istream& in);
    // Checks every vertex index of the five lists against the number of
    // vertices of the vertex set (kaMDCheckVertexIndex); the first bad one
    // pushes its message and gives false. Bones are not checked.
    [[nodiscard]] bool checkVertices(int vertexCount, KtMessageList* list) const;
    // Writes the block, indented for a GEOMETRY section; bones only when
    // withBones. A null material leaves the MATERIAL line out; the line width
    // is not written. A failed stream pushes "Unable to write file." onto
    // ktGlobalMessages.
    void write(std::ostream& out, bool withBones) const;
};

// One entry of a MATERIAL_GROUP body at the cursor: MATERIAL, BONES, POLYGONS,
// TRIANGLE_STRIPS, TEXTURED_POLYGONS, TEXTURED_TRIANGLE_STRIPS, LINES or
// LINE_WIDTH. True when one of them matched (and was read, well or not).
bool kaMDParseMaterialGroupEntry(KaMDMaterialGroup& group, const KaMDMaterialLookup& materials,
                                 const char*& cursor, KtMessageList* list);
// The MATERIAL entry (key "MATERIAL") into target; where materials checks
// names, the name must be that of one of them. True when the key matched.
bool kaMDParseMaterialReference(const char* key, KtStr& target, KaMDMaterialGroup& group,
                                const KaMDMaterialLookup& materials, const char*& cursor, KtMessageList* list);
// Reads elements of vertex indices, one a line, from the first line of a list
// body up to its '}' (or the end of the text after a line end) and appends
// them to target. A vertex repeated at once, and for a closed kind a last
// vertex equal to the first, is dropped with "Duplicate vertex in <kind>
// removed."; an element left shorter than 3 (2 for lines) is dropped with
// "Degenerate <kind> removed.". Returns where it stopped; a bad index stops
// it with the error, keeping the elements finished before.
const char* kaMDParseIndexLists(const char* text, KaMDIndexList& target, bool closed, bool lines, const KtStr& kind,
                                KtMessageList* list);
// The same for textured elements read from a stream: one element a line of
// pairs written as a vertex index, a delimiter character and a texture
// coordinate index. Only vertex indices are compared.
void kaMDReadTexturedIndexLists(KaMDMaterialGroup& group, std::istream& in, KaMDTexturedIndexList& target,
                                bool closed, bool lines, const KtStr& kind, KtMessageList* list = &ktGlobalMessages);
// The LINE_WIDTH entry (key "LINE_WIDTH"): an int; 0 or less gives 1. True
// when the key matched.
bool kaMDParseLineWidth(const char* key, KaMDMaterialGroup& group, const char*& cursor, KtMessageList* list);
// Write indices separated by single blanks; pairs as vertex '/' texture index.
void kaMDWriteIndices(const int* indices, int count, std::ostream& out);
void kaMDWriteTexturedIndices(const KaMDTVertexIndex* pairs, int count, std::ostream& out);
// Reads a new group from the block text and appends it to the geometry's
// groups, unless the list then holds an error (the group is then deleted).
// Returns where reading stopped.
const char* kaMDParseMaterialGroupBody(KaMDGeometry& geometry, const KaMDMaterialLookup& materials,
                                       const char* text, KtMessageList* list);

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

    // --- The GEOMETRY section of a text model file. materials are as for
    // KaMDMaterialGroup::parse. The reading functions are safe on untrusted
    // text; the first failure is an error on the list.

    // Reads the block text of the section into this geometry, in place, then
    // tests it: elements other than bones need a VERTICES entry, and every
    // texture coordinate index must name one of the texture coordinates.
    // Returns where reading stopped.
    const char* parse(const char* text, const KaMDMaterialLookup& materials, KtMessageList* list);
    // The rest of the stream as block text, parsed with ktGlobalMessages.
    void read(std::istream& in, const KaMDMaterialLookup& materials);
    // The TEXTURE_COORDINATES block entry at the cursor: false (cursor
    // unchanged) when it is none; otherwise its coordinates replace the
    // geometry's and the result is true, also when it failed.
    bool parseTextureCoordinates(const char*& cursor, KtMessageList* list);
    // Replaces the texture coordinates by the pairs u v read from a stream.
    void readTextureCoordinates(std::istream& in, KtMessageList* list);
    // The MATERIAL_GROUP block entry at the cursor, as parseTextureCoordinates;
    // a group read without error is appended.
    bool parseMaterialGroup(const KaMDMaterialLookup& materials, const char*& cursor, KtMessageList* list);
    // Tests the vertex indices of every material group against the vertex set
    // the geometry names, the first of vertexSets with that name; a missing
    // set is an error only when the geometry names one. A geometry without
    // material groups passes. The first failure pushes its messages and gives
    // false.
    [[nodiscard]] bool checkVertices(const KtArray<KaMDVertices*>& vertexSets, KtMessageList* list) const;
    // The same test with the vertex set already looked up (null: none of that
    // name), for callers that index the vertex sets by name.
    [[nodiscard]] bool checkVertices(const KaMDVertices* vertexSet, KtMessageList* list) const;
    // Writes the section. With withBones false, groups without any element
    // other than bones are left out and the others are written without bones.
    // Null names leave their lines out. A failed stream pushes "Unable to
    // write file." onto ktGlobalMessages.
    void write(std::ostream& out, bool withBones) const;
};

// One entry of a GEOMETRY body at the cursor: BODY, VERTICES,
// TEXTURE_COORDINATES or MATERIAL_GROUP. True when one of them matched.
bool kaMDParseGeometryEntry(KaMDGeometry& geometry, const KaMDMaterialLookup& materials, const char*& cursor,
                            KtMessageList* list);
