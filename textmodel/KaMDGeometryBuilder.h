// KaMDGeometryBuilder: the vertex registry of one body while a model becomes
// a text model. The model keeps copies of vertices in every element; the text
// model keeps one vertex set per body that the elements index into. The
// builder walks the body's elements, gives every distinct vertex position one
// index (or every vertex its own while duplicate merging is off), and keeps
// for every element the index each of its vertices received.
#pragma once

#include "model/KaVertex.h"

#include <cstddef>
#include <memory>
#include <vector>

class KaBody;
template <int N>
class KaMDFloatKeyIndex;

// While non-zero, vertices of exactly equal position share one index in the
// vertex sets the model-to-text conversion writes. 1 at start; the
// conversion sets it for its run and sets it back to 1 when it returns. Each
// thread has its own, so that conversions on two threads cannot change each
// other's setting.
extern thread_local int kaMergeDuplicateVertices;

class KaMDGeometryBuilder {
public:
    // The element kinds whose vertices are registered, in registration order.
    enum ElementKind { polygonKind, texturedPolygonKind, triangleMeshKind, texturedTriangleMeshKind, lineKind };
    static constexpr int elementKindCount = 5;

    // Registers the vertices of the body's polygons, textured polygons,
    // triangle meshes, textured triangle meshes and lines, kind after kind,
    // element by element, each element's vertices in order. A mesh of fewer
    // than three vertices registers nothing: the text model has no place for
    // it. A mesh vertex at the position of the vertex before it in the mesh
    // gets an index of its own even when merging is on, so that no mesh
    // repeats an index in a row (the reader would drop the repeat, and with
    // it a triangle). Flexible polygons register nothing. The builder points
    // into the body's elements, which must stay unchanged while it is used.
    // Merging is as kaMergeDuplicateVertices of the running thread says when
    // the builder is made.
    explicit KaMDGeometryBuilder(const KaBody& body);
    // The same with merging given, for a builder made on another thread.
    KaMDGeometryBuilder(const KaBody& body, bool mergeDuplicates);
    ~KaMDGeometryBuilder();
    KaMDGeometryBuilder(const KaMDGeometryBuilder&) = delete;
    KaMDGeometryBuilder& operator=(const KaMDGeometryBuilder&) = delete;

    // The 0-based index of the vertex's position. When merging is on and the
    // position is held already, that index; otherwise the vertex is appended
    // and gets the next index (a position keeps the first index it got). An
    // appended vertex is held by address and must outlive the builder.
    int vertexIndex(const KaVertex& vertex);
    // The 0-based index held for the vertex's position; -1 when none.
    [[nodiscard]] int findVertex(const KaVertex& vertex) const;

    // The registered vertices, one per index. With merging on, the vertex
    // registered first at a position stands for all at that position and
    // supplies the effects, but for the mesh vertices that got an index of
    // their own.
    [[nodiscard]] const std::vector<const KaVertex*>& vertices() const { return vertexArray; }
    [[nodiscard]] int vertexCount() const { return static_cast<int>(vertexArray.size()); }

    // The 0-based indices that the vertices of element k of the body's list
    // of that kind received, one per vertex; nothing for a mesh of fewer
    // than three vertices.
    [[nodiscard]] const int* elementIndices(ElementKind kind, int k) const;
    [[nodiscard]] int elementIndexCount(ElementKind kind, int k) const;

private:
    // Element k of a kind owns the entries from starts[k] to starts[k + 1].
    struct Registered {
        std::vector<int> indices;
        std::vector<std::size_t> starts{0};
    };

    // Registers the vertices of the first count elements of the list; strips
    // are the meshes, which need three vertices and no index twice in a row.
    template <class Element>
    void registerElements(ElementKind kind, const std::vector<Element*>& list, std::size_t count, bool strips);
    // Appends the vertex under an index of its own; its position keeps the
    // index it has.
    int appendVertex(const KaVertex& vertex);
    // vertexIndex into the given position table: the registration loop
    // holds the table, so that it is not fetched through the pointer again
    // for every vertex.
    int vertexIndex(KaMDFloatKeyIndex<3>& table, const KaVertex& vertex);

    const bool mergeDuplicates_;
    std::vector<const KaVertex*> vertexArray;
    // The index of each position held; the table is the library's own
    // (KaMDFloatKeyIndexPrivate.h), so it is held by pointer.
    std::unique_ptr<KaMDFloatKeyIndex<3>> positions;
    Registered registered[elementKindCount];
};
