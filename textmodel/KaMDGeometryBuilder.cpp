// Registering a body's vertices for its vertex set.
#include "textmodel/KaMDGeometryBuilder.h"

#include "model/KaBody.h"
#include "model/KaLine.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "model/kaElementKinds.h"
#include "textmodel/KaMDFloatKeyIndexPrivate.h"

#include <tuple>
#include <type_traits>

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
    : mergeDuplicates_(mergeDuplicates), positions(std::make_unique<KaMDFloatKeyIndex<3>>()) {
    std::size_t total = 0;
    // Each kind's index list holds at most one entry per vertex of its
    // elements, so it is sized once.
    auto countVertices = [this, &total](ElementKind kind, const auto& list, std::size_t count) {
        std::size_t vertices = 0;
        for (std::size_t k = 0; k < count; ++k) vertices += static_cast<std::size_t>(list[k]->vertices.count);
        registered[kind].indices.reserve(vertices);
        total += vertices;
    };
    // The kinds of the model's vertex walk are registered in its order, which
    // is the order of ElementKind.
    static_assert(std::tuple_size_v<std::decay_t<decltype(kaModelVertexKinds)>> == elementKindCount);
    int kindIndex = 0;
    kaForEachKind(kaModelVertexKinds, [&](const auto& kind) {
        countVertices(static_cast<ElementKind>(kindIndex++), body.*kind.list, body.*kind.count);
    });
    vertexArray.reserve(total);
    // A position is mostly shared by the corners of several elements (a
    // vertex of a closed mesh by four to six, of a strip by three), so the
    // table is sized for half the corners, and doubles only for a body that
    // shares less. Sized for every corner it stood mostly empty, and at some
    // MiB per body its lookups missed the caches; sized for a quarter, the
    // bodies of strips and of quads doubled it while registering, on fresh
    // memory.
    positions->reserve(total / 2);

    kindIndex = 0;
    kaForEachKind(kaModelVertexKinds, [&](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        registerElements(static_cast<ElementKind>(kindIndex++), body.*kind.list, body.*kind.count,
                         std::is_base_of_v<KaTriangleMesh, Element>);
    });
}

KaMDGeometryBuilder::~KaMDGeometryBuilder() = default;

namespace {

// Walks the vertices of the first count elements of a list in order, one
// vertex per step; null once past the last.
template <class Element>
class VertexWalk {
public:
    VertexWalk(const std::vector<Element*>& list, std::size_t count) : list_(list), count_(count) {}
    const KaVertex* next() {
        while (element_ < count_) {
            const KtDArray<KaVertex>& vertices = list_[element_]->vertices;
            if (vertex_ < vertices.count) return &vertices.data[vertex_++];
            ++element_;
            vertex_ = 0;
        }
        return nullptr;
    }

private:
    const std::vector<Element*>& list_;
    const std::size_t count_;
    std::size_t element_ = 0;
    int vertex_ = 0;
};

// How many vertices ahead of the registration their table slots are asked
// for: a body's new positions land in random slots of a table larger than
// the caches, and each would otherwise be waited for in turn.
constexpr int prefetchDistance = 16;

}  // namespace

template <class Element>
void KaMDGeometryBuilder::registerElements(ElementKind kind, const std::vector<Element*>& list, std::size_t count,
                                           bool strips) {
    Registered& out = registered[kind];
    out.starts.reserve(count + 1);
    KaMDFloatKeyIndex<3>& table = *positions;
    VertexWalk<Element> ahead(list, count);
    for (int step = 0; step < prefetchDistance; ++step)
        if (const KaVertex* vertex = ahead.next()) table.prefetch(positionOf(*vertex).xyz);
    for (std::size_t k = 0; k < count; ++k) {
        const KtDArray<KaVertex>& vertices = list[k]->vertices;
        if (strips && vertices.count < 3) {
            // Keeps the walk ahead level with the elements.
            for (int i = 0; i < vertices.count; ++i)
                if (const KaVertex* later = ahead.next()) table.prefetch(positionOf(*later).xyz);
        } else {
            const std::size_t start = out.indices.size();
            for (const KaVertex& vertex : vertices) {
                if (const KaVertex* later = ahead.next()) table.prefetch(positionOf(*later).xyz);
                int index = vertexIndex(table, vertex);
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

int KaMDGeometryBuilder::vertexIndex(const KaVertex& vertex) { return vertexIndex(*positions, vertex); }

int KaMDGeometryBuilder::vertexIndex(KaMDFloatKeyIndex<3>& table, const KaVertex& vertex) {
    const int next = static_cast<int>(vertexArray.size());
    if (mergeDuplicates_) {
        int held = table.insert(positionOf(vertex).xyz, next);
        if (held != next) return held;
    } else {
        table.insert(positionOf(vertex).xyz, next);
    }
    vertexArray.push_back(&vertex);
    return next;
}

int KaMDGeometryBuilder::findVertex(const KaVertex& vertex) const { return positions->find(positionOf(vertex).xyz); }

const int* KaMDGeometryBuilder::elementIndices(ElementKind kind, int k) const {
    const Registered& in = registered[kind];
    return in.indices.data() + in.starts[static_cast<std::size_t>(k)];
}

int KaMDGeometryBuilder::elementIndexCount(ElementKind kind, int k) const {
    const Registered& in = registered[kind];
    return static_cast<int>(in.starts[static_cast<std::size_t>(k) + 1] - in.starts[static_cast<std::size_t>(k)]);
}
