// KaLine: an open chain of vertices of one body, drawn with one material.
// Lines have no legacy record; the keyword text model carries them.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <cstdint>

class KaLine {
public:
    static constexpr std::int64_t aliveMarker = 0x88123;

    int bodyId = 0;
    int materialId = 0;
    std::int64_t aliveTag = aliveMarker;  // cleared by the destructor; nothing compares it
    KtDArray<KaVertex> vertices;

    KaLine() = default;
    KaLine(int body, int material) : bodyId(body), materialId(material) {}
    // Both ids and copies of the vertices (effects cloned).
    KaLine(const KaLine& other);
    KaLine& operator=(const KaLine& other) {
        assign(other);
        return *this;
    }
    // Both ids 0 and the vertices freed.
    virtual ~KaLine();

    // The number of vertices, always the length of the vertex array.
    [[nodiscard]] int vertexCount() const { return vertices.count; }

    // Both ids and the vertices of the other line; assigning a line to
    // itself changes nothing.
    void assign(const KaLine& other);
    // The vertices become copies of v's (positions and cloned effects).
    void setVertices(const KtArray<KaVertex>& v) { vertices = v; }
    // The body id only; the vertex effects are not touched.
    void setBodyId(int id) { bodyId = id; }
    void renumberFlex2Body(int from, int to);
    // The body id `from` becomes `to`, and so do flex2 effects toward it.
    void renumberBody(int from, int to);
    // Reverses the order of the vertices (with their effects).
    void reverse();
    // Both ids 0 and no vertices.
    void clear();
};
