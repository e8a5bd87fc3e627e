// Polygons: closed loops of vertices that belong to one body and are drawn
// with one material. KaPolygon is the plain polygon, KaTexturedPolygon adds a
// texture coordinate per vertex, and KaFlexiblePolygon, whose vertices carry a
// mode, spans a second body. Each reads and writes its legacy record: "F" or
// "P" (with an optional "S" in front) and "f", the letters read by the caller.
#pragma once

#include "model/KaTexture.h"
#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <cstdint>
#include <iosfwd>

class KaPolygon {
public:
    static constexpr std::int64_t aliveMarker = 0x98123;

    int bodyId = 0;       // the body whose coordinate system the vertices use
    int materialId = 0;
    std::int64_t aliveTag = aliveMarker;  // cleared by the destructor; nothing compares it
    int sFlag = 0;        // 0 or 1; the prefix letter "S" of the record
    KtDArray<KaVertex> vertices;  // the loop; the last vertex joins the first

    KaPolygon() = default;
    KaPolygon(int body, int material, int s = 0) : bodyId(body), materialId(material), sFlag(s) {}
    // Both ids, copies of the vertices (effects cloned) and the S flag.
    KaPolygon(const KaPolygon& other);
    KaPolygon& operator=(const KaPolygon& other) {
        assign(other);
        return *this;
    }
    virtual ~KaPolygon();

    // The number of vertices, always the length of the vertex array.
    [[nodiscard]] int vertexCount() const { return vertices.count; }

    // Both ids, the vertices and the S flag of the other polygon; assigning a
    // polygon to itself changes nothing.
    void assign(const KaPolygon& other);
    // The vertices become copies of v's (positions and cloned effects).
    void setVertices(const KtArray<KaVertex>& v);
    // The body id only; the vertex effects are not touched.
    void setBodyId(int id) { bodyId = id; }
    void renumberFlex2Body(int from, int to);
    // The body id `from` becomes `to`, and so do flex2 effects toward it.
    void renumberBody(int from, int to);
    // Reverses the order of the vertices (with their effects).
    virtual void reverse();
    // Both ids 0 and no vertices; texture coordinates are not touched.
    void clear();

    // Reads the record after its letters: body id, material id, vertex count
    // and the vertices. Repeated neighbours and a closing repeat are removed
    // with a warning each; fewer than three vertices left give a warning, and
    // the polygon still counts as read. Errors are reported on
    // ktGlobalMessages and give false. Safe on untrusted input: the vertex
    // array grows only as vertices are actually read.
    bool read(std::istream& in);
    // Writes the whole record, letters included, in fixed notation.
    void write(std::ostream& out) const;

    // The steps that let read and write serve both polygon classes.
    // Reads vertex `index` into v; false when it failed.
    virtual bool readVertex(KaVertex* v, int index, std::istream& in);
    // "F", or "SF" with the S flag set.
    virtual void writeTag(std::ostream& out) const;
    virtual void writeVertex(const KaVertex* v, int index, std::ostream& out) const;

protected:
    // The array whose entry i belongs to vertex i and goes with it when read
    // removes the vertex; null for a plain polygon.
    virtual KtDArray<KaTextureCoords>* perVertexCoords() { return nullptr; }

private:
    // Removes repeated neighbours (a run keeps its first vertex) and a last
    // vertex that repeats the first, warning once per vertex removed.
    void removeRepeatedVertices();
};

class KaTexturedPolygon : public KaPolygon {
public:
    static constexpr std::int64_t texturedMarker = 0xff5482;

    KtDArray<KaTextureCoords> textureCoords;  // entry i belongs to vertex i
    std::int64_t texturedTag = texturedMarker;

    KaTexturedPolygon() = default;
    KaTexturedPolygon(int body, int material, int s = 0) : KaPolygon(body, material, s) {}
    // The polygon part as copied, the coordinates a copy of coords.
    KaTexturedPolygon(const KaPolygon& polygon, const KtArray<KaTextureCoords>& coords);
    KaTexturedPolygon(const KaTexturedPolygon& other);
    KaTexturedPolygon& operator=(const KaTexturedPolygon& other);
    ~KaTexturedPolygon() override;

    // The coordinates become a copy of c.
    void setTextureCoords(const KtArray<KaTextureCoords>& c);
    // One coordinate per vertex, entry i taking u and v of p[i]; p must hold
    // as many entries as the polygon has vertices.
    void setTextureCoords(const KaTextureCoords* p);
    // Reverses the vertices and, the same way, their coordinates.
    void reverse() override;

    // Reads u and v into coordinate `index` (the array grows to hold it),
    // then the vertex.
    bool readVertex(KaVertex* v, int index, std::istream& in) override;
    // "P", or "SP" with the S flag set.
    void writeTag(std::ostream& out) const override;
    // u and v of the vertex's coordinate (0 when it has none), then the
    // vertex, in fixed notation with six digits.
    void writeVertex(const KaVertex* v, int index, std::ostream& out) const override;

protected:
    KtDArray<KaTextureCoords>* perVertexCoords() override { return &textureCoords; }
};

// A polygon whose vertices carry a mode, spanning its own body and another.
struct KaFlexiblePolygon {
    int bodyId = 0;
    int materialId = 0;
    KtDArray<KaFlexibleVertex> vertices;
    int otherBodyId = 0;  // the second body the polygon spans

    // The defaults copy and assign both ids, the other body id and every
    // flexible vertex (position, cloned effects, mode); self-assignment is
    // harmless.

    // Reads the record after its letter: body id, material id, vertex count,
    // other body id and the flexible vertices. Errors are reported on
    // ktGlobalMessages and give false. Safe on untrusted input: the vertex
    // array grows only as vertices are actually read.
    bool read(std::istream& in);
    // Writes the whole record "f", letter included, in fixed notation.
    void write(std::ostream& out) const;
};

// The normal of a flexible polygon's loop: the sum of (c - b) × (a - b) over
// every three consecutive vertices a, b, c (no wrap-around), divided by its
// length; the zero vector when that sum has no length (fewer than three
// vertices, for instance).
[[nodiscard]] KtPoint kaFlexibleVerticesNormal(const KtArray<KaFlexibleVertex>& v);
