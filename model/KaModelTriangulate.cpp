// The model's two clean-up passes over its polygons: triangulation, which
// replaces every polygon of four or more vertices by a fan of triangles, and
// the removal of repeated vertices, which deletes the polygons it leaves with
// fewer than three. Positions are compared exactly, without tolerance.
#include "model/KaModel.h"
#include "model/kaDropMarkedPrivate.h"
#include "model/kaVectorByBodyPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

// Whether an error was pushed onto ktGlobalMessages after mark was its head:
// an older error on the list is not the caller's failure.
bool errorRaisedSince(const KtMessage* mark) {
    for (const KtMessage* m = ktGlobalMessages.head(); m && m != mark; m = m->next())
        if (m->isError()) return true;
    return false;
}

// A new element, or null with "Memory allocation error." pushed.
template <class T, class... Args>
T* newElement(Args&&... args) {
    T* element = new (std::nothrow) T(std::forward<Args>(args)...);
    if (!element) ktReportError("Memory allocation error.");
    return element;
}

// The length of (b - a) x (c - a), in single precision.
float crossLength(const KtPoint& a, const KtPoint& b, const KtPoint& c) {
    const float ux = b.x - a.x;
    const float uy = b.y - a.y;
    const float uz = b.z - a.z;
    const float vx = c.x - a.x;
    const float vy = c.y - a.y;
    const float vz = c.z - a.z;
    const float cx = uy * vz - uz * vy;
    const float cy = uz * vx - ux * vz;
    const float cz = ux * vy - uy * vx;
    return std::sqrt(cx * cx + cy * cy + cz * cz);
}

KaTextureCoords coordsAt(const KaTexturedPolygon& polygon, int i) {
    return i < polygon.textureCoords.count ? polygon.textureCoords.data[i] : KaTextureCoords();
}

// The fan triangles (P0, Pk, Pk+1) of one polygon of each kind, appended to
// out; a copy of the polygon itself when it has three vertices or fewer.
// False, with the allocation error pushed, when an element could not be made.
bool appendFan(const KaPolygon& source, std::vector<KaPolygon*>& out) {
    const KtArray<KaVertex>& v = source.vertices;
    if (v.count <= 3) {
        KaPolygon* copy = newElement<KaPolygon>(source);
        if (!copy) return false;
        out.push_back(copy);
        return true;
    }
    for (int k = 1; k + 1 < v.count; ++k) {
        // A zero or undefined area drops the triangle.
        if (!(crossLength(v.data[0], v.data[k], v.data[k + 1]) > 0.0f)) continue;
        KaPolygon* triangle = newElement<KaPolygon>(source.bodyId, source.materialId, 0);
        if (!triangle) return false;
        triangle->vertices.append(v.data[0]);
        triangle->vertices.append(v.data[k]);
        triangle->vertices.append(v.data[k + 1]);
        out.push_back(triangle);
    }
    return true;
}

bool appendFan(const KaTexturedPolygon& source, std::vector<KaTexturedPolygon*>& out) {
    const KtArray<KaVertex>& v = source.vertices;
    if (v.count <= 3) {
        KaTexturedPolygon* copy = newElement<KaTexturedPolygon>(source);
        if (!copy) return false;
        out.push_back(copy);
        return true;
    }
    for (int k = 1; k + 1 < v.count; ++k) {
        // Two corners at one position drop the triangle; three distinct
        // corners on a line make one that stays.
        if (kaSamePosition(v.data[0], v.data[k]) || kaSamePosition(v.data[0], v.data[k + 1]) ||
            kaSamePosition(v.data[k], v.data[k + 1]))
            continue;
        KaTexturedPolygon* triangle = newElement<KaTexturedPolygon>(source.bodyId, source.materialId, 0);
        if (!triangle) return false;
        for (int corner : {0, k, k + 1}) {
            triangle->vertices.append(v.data[corner]);
            triangle->textureCoords.append(coordsAt(source, corner));
        }
        out.push_back(triangle);
    }
    return true;
}

bool appendFan(const KaFlexiblePolygon& source, std::vector<KaFlexiblePolygon*>& out) {
    const KtArray<KaFlexibleVertex>& v = source.vertices;
    if (v.count <= 3) {
        KaFlexiblePolygon* copy = newElement<KaFlexiblePolygon>(source);
        if (!copy) return false;
        out.push_back(copy);
        return true;
    }
    // Every fan triangle stays, whatever its shape.
    for (int k = 1; k + 1 < v.count; ++k) {
        KaFlexiblePolygon* triangle = newElement<KaFlexiblePolygon>();
        if (!triangle) return false;
        triangle->bodyId = source.bodyId;
        triangle->materialId = source.materialId;
        triangle->otherBodyId = source.otherBodyId;
        triangle->vertices.append(v.data[0]);
        triangle->vertices.append(v.data[k]);
        triangle->vertices.append(v.data[k + 1]);
        out.push_back(triangle);
    }
    return true;
}

// Triangulates one kind of the body's polygons. The new polygons are built
// first; the body's old ones leave the model only once copies of the new ones
// are in, so a failure leaves the model as it was. False when an error was
// raised on the way.
template <class T, class Add>
bool triangulateKind(int bodyId, const std::vector<T*>& list, std::uint64_t count, KaVectorByBody<T>& modelVector,
                     Add add) {
    std::vector<T*> fresh;
    fresh.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const T* source = list[i];
        if (source && !appendFan(*source, fresh)) {
            kaDeleteAll(fresh);
            return false;
        }
    }

    const KtMessage* mark = ktGlobalMessages.head();
    std::vector<T*> old;
    std::vector<std::size_t> places = modelVector.take(bodyId, old);
    const std::size_t size = modelVector.size();
    add(bodyId, fresh);
    kaDeleteAll(fresh);
    if (errorRaisedSince(mark)) {
        // The copies did not go in: the body's list is as it was, and the
        // model's vector gets its old polygons back in their places.
        modelVector.putBack(bodyId, old, std::move(places), size);
        return false;
    }
    modelVector.appendedFrom(size);
    modelVector.closeUpAtEnd();
    kaDeleteAll(old);
    return true;
}

// Marks, in dropped, each vertex at the position of the vertex kept before it,
// then the last kept vertex when it is at the position of the first (a single
// kept vertex is compared with itself and goes too). Returns the number of
// vertices kept.
int markRepeatedVertices(const KtArray<KaVertex>& vertices, KtArray<bool>& dropped) {
    const int n = vertices.count;
    if (n == 0) return 0;
    int lastKept = 0;
    int kept = 1;
    for (int i = 1; i < n; ++i) {
        if (kaSamePosition(vertices.data[i], vertices.data[lastKept])) {
            dropped.data[i] = true;
        } else {
            lastKept = i;
            ++kept;
        }
    }
    if (kaSamePosition(vertices.data[lastKept], vertices.data[0])) {
        dropped.data[lastKept] = true;
        --kept;
    }
    return kept;
}

void dropRepeatedVertices(KaPolygon& polygon) {
    KtArray<bool> dropped(polygon.vertices.count);
    if (markRepeatedVertices(polygon.vertices, dropped) < polygon.vertices.count)
        kaDropMarked(polygon.vertices, dropped);
}

void dropRepeatedVertices(KaTexturedPolygon& polygon) {
    KtArray<bool> dropped(polygon.vertices.count);
    if (markRepeatedVertices(polygon.vertices, dropped) < polygon.vertices.count) {
        // The coordinates go with their vertices; coordinates beyond the
        // vertices carry no mark and stay.
        kaDropMarked(polygon.vertices, dropped);
        kaDropMarked(polygon.textureCoords, dropped);
    }
}

std::vector<KaPolygon*>& elementsOf(KaModel& model, const KaPolygon*) { return model.polygons; }
std::vector<KaTexturedPolygon*>& elementsOf(KaModel& model, const KaTexturedPolygon*) {
    return model.texturedPolygons;
}
void dropDegenerate(KaBody& body, const KaPolygon*) { body.dropDegeneratePolygons(); }
void dropDegenerate(KaBody& body, const KaTexturedPolygon*) { body.dropDegenerateTexturedPolygons(); }

// A triangulation of bodies of one model, one after the other, with the three
// kinds' vectors indexed once for the whole run.
class Triangulation {
public:
    explicit Triangulation(KaModel& model)
        : model_(model),
          polygons_(model.polygons),
          texturedPolygons_(model.texturedPolygons),
          flexiblePolygons_(model.flexiblePolygons) {}

    // The kinds in order; a kind that fails leaves the later ones as they are.
    void body(KaBody& body) {
        const int id = body.bodyId;
        if (!triangulateKind(id, body.polygonList, body.polygonCount, polygons_,
                             [this](int bodyId, const std::vector<KaPolygon*>& add) {
                                 model_.addPolygons(bodyId, add);
                             }))
            return;
        if (!triangulateKind(id, body.texturedPolygonList, body.texturedPolygonCount, texturedPolygons_,
                             [this](int bodyId, const std::vector<KaTexturedPolygon*>& add) {
                                 model_.addTexturedPolygons(bodyId, add);
                             }))
            return;
        triangulateKind(id, body.flexiblePolygonList, body.flexiblePolygonCount, flexiblePolygons_,
                        [this](int bodyId, const std::vector<KaFlexiblePolygon*>& add) {
                            model_.addFlexiblePolygons(bodyId, add);
                        });
    }

private:
    KaModel& model_;
    KaVectorByBody<KaPolygon> polygons_;
    KaVectorByBody<KaTexturedPolygon> texturedPolygons_;
    KaVectorByBody<KaFlexiblePolygon> flexiblePolygons_;
};

}  // namespace

void KaModel::triangulateBody(KaBody& body) {
    Triangulation(*this).body(body);
}

void KaModel::triangulate() {
    Triangulation triangulation(*this);
    for (int j = 0; j < bodies.count; ++j)
        if (KaBody* body = bodies.data[j]) triangulation.body(*body);
}

template <class T>
bool KaModel::dropDuplicateVertices() {
    std::vector<T*>& elements = elementsOf(*this, static_cast<const T*>(nullptr));
    for (T* polygon : elements)
        if (polygon) dropRepeatedVertices(*polygon);

    for (int j = 0; j < bodies.count; ++j)
        if (KaBody* body = bodies.data[j]) dropDegenerate(*body, static_cast<const T*>(nullptr));

    bool deleted = false;
    std::size_t kept = 0;
    for (T* polygon : elements) {
        if (!polygon) continue;
        if (polygon->vertexCount() > 2) {
            elements[kept++] = polygon;
        } else {
            delete polygon;
            deleted = true;
        }
    }
    elements.resize(kept);
    return deleted;
}

template bool KaModel::dropDuplicateVertices<KaPolygon>();
template bool KaModel::dropDuplicateVertices<KaTexturedPolygon>();

bool KaModel::dropDuplicateVerticesAll() {
    const bool polygonsDeleted = dropDuplicateVertices<KaPolygon>();
    const bool texturedDeleted = dropDuplicateVertices<KaTexturedPolygon>();
    return polygonsDeleted || texturedDeleted;
}
