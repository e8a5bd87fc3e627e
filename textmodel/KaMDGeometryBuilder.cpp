// Registering a body's vertices for its vertex set.
#include "textmodel/KaMDGeometryBuilder.h"

#include "model/KaBody.h"
#include "model/KaLine.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"

thread_local int kaMergeDuplicateVertices = 1;

namespace {

struct Position {
    float xyz[3];
};

Position positionOf(const KaVertex& vertex) { return {{vertex.x, vertex.y, vertex.z}}; }

}  // namespace

KaMDGeometryBuilder::KaMDGeometryBuilder(const KaBody& body)
    : KaMDGeometryBuilder(body, kaMergeDuplicateVertices != 0) {}

KaMDGeometryBuilder::KaMDGeometryBuilder(const KaBody& body, bool mergeDuplicates)
    : mergeDuplicates_(mergeDuplicates) {
    std::size_t total = 0;
    auto countVertices = [&total](const auto& list, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) total += static_cast<std::size_t>(list[k]->vertices.count);
    };
    countVertices(body.polygonList, body.polygonCount);
    countVertices(body.texturedPolygonList, body.texturedPolygonCount);
    countVertices(body.triangleMeshList, body.triangleMeshCount);
    countVertices(body.texturedTriangleMeshList, body.texturedTriangleMeshCount);
    countVertices(body.lineList, body.lineCount);
    vertexArray.reserve(total);
    // A position is mostly shared by the corners of several elements (a
    // vertex of a closed mesh by four to six), so the table is sized for a
    // quarter of the corners, and doubles only for a body that shares less.
    // Sized for every corner it stood mostly empty, and at some MiB per body
    // its lookups missed the caches.
    positions.reserve(total / 4);

    registerElements(polygonKind, body.polygonList, body.polygonCount, false);
    registerElements(texturedPolygonKind, body.texturedPolygonList, body.texturedPolygonCount, false);
    registerElements(triangleMeshKind, body.triangleMeshList, body.triangleMeshCount, true);
    registerElements(texturedTriangleMeshKind, body.texturedTriangleMeshList, body.texturedTriangleMeshCount, true);
    registerElements(lineKind, body.lineList, body.lineCount, false);
}

template <class Element>
void KaMDGeometryBuilder::registerElements(ElementKind kind, const std::vector<Element*>& list, std::size_t count,
                                           bool strips) {
    Registered& out = registered[kind];
    out.starts.reserve(count + 1);
    for (std::size_t k = 0; k < count; ++k) {
        const KtDArray<KaVertex>& vertices = list[k]->vertices;
        if (!strips || vertices.count >= 3) {
            const std::size_t start = out.indices.size();
            for (const KaVertex& vertex : vertices) {
                int index = vertexIndex(vertex);
                // The reader drops an index that repeats the one before it,
                // which takes a triangle out of a strip and changes the
                // others; a strip vertex at the position of the vertex before
                // it therefore gets an index of its own.
                if (strips && out.indices.size() > start && out.indices.back() == index) index = appendVertex(vertex);
                out.indices.push_back(index);
            }
        }
        out.starts.push_back(out.indices.size());
    }
}

int KaMDGeometryBuilder::appendVertex(const KaVertex& vertex) {
    vertexArray.push_back(&vertex);
    return static_cast<int>(vertexArray.size()) - 1;
}

int KaMDGeometryBuilder::vertexIndex(const KaVertex& vertex) {
    const int next = static_cast<int>(vertexArray.size());
    if (mergeDuplicates_) {
        int held = positions.insert(positionOf(vertex).xyz, next);
        if (held != next) return held;
    } else {
        positions.insert(positionOf(vertex).xyz, next);
    }
    vertexArray.push_back(&vertex);
    return next;
}

int KaMDGeometryBuilder::findVertex(const KaVertex& vertex) const { return positions.find(positionOf(vertex).xyz); }

const int* KaMDGeometryBuilder::elementIndices(ElementKind kind, int k) const {
    const Registered& in = registered[kind];
    return in.indices.data() + in.starts[static_cast<std::size_t>(k)];
}

int KaMDGeometryBuilder::elementIndexCount(ElementKind kind, int k) const {
    const Registered& in = registered[kind];
    return static_cast<int>(in.starts[static_cast<std::size_t>(k) + 1] - in.starts[static_cast<std::size_t>(k)]);
}
