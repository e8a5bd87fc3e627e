// Elements entering, leaving and moving between the bodies of a model and
// between models, with the model's vectors and the bodies' lists in step.
#include "model/KaModel.h"

#include "model/kaElementKinds.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <memory>
#include <new>
#include <tuple>

namespace {

KaBody* bodyInSlot(const KtDArray<KaBody*>& table, int id) {
    if (id < 0 || id >= table.count) return nullptr;
    return table.data[id];
}

// The body that is to receive elements; reports when the id names none.
KaBody* receivingBody(const KtDArray<KaBody*>& table, int id) {
    KaBody* body = bodyInSlot(table, id);
    if (!body) ktReportError("Body id %d names no body of the model.", id);
    return body;
}

// A heap copy of the element, or null with the allocation error reported.
template <class T>
T* newCopy(const T& element) {
    T* copy = new (std::nothrow) T(element);
    if (!copy) ktReportError("Memory allocation error.");
    return copy;
}

// A heap copy of the element entered into the model's vector and, through
// addToBody, into the list of the body with the id, which is then trimmed.
// The trim keeps the list's storage, so the next copy into the same body
// lengthens it by one entry only. Null, with the failure reported, when no
// body has the id or the copy cannot be made.
template <class T>
T* addCopyToBody(const KtDArray<KaBody*>& table, std::vector<T*>& elements, int bodyId, const T& element,
                 void (KaBody::*addToBody)(T*)) {
    KaBody* body = receivingBody(table, bodyId);
    if (!body) return nullptr;
    T* copy = newCopy(element);
    if (!copy) return nullptr;
    elements.push_back(copy);
    (body->*addToBody)(copy);
    body->trim();
    return copy;
}

// Copies of the non-null elements, in order. When a copy cannot be made,
// the copies made so far are deleted, copies is left empty and the result
// is false.
template <class T>
bool copyAll(const std::vector<T*>& elements, std::vector<T*>& copies) {
    copies.reserve(elements.size());
    for (const T* element : elements) {
        if (!element) continue;
        T* copy = newCopy(*element);
        if (!copy) {
            kaDeleteAll(copies);
            return false;
        }
        copies.push_back(copy);
    }
    return true;
}

template <class T>
void appendAll(std::vector<T*>& to, const std::vector<T*>& elements) {
    to.insert(to.end(), elements.begin(), elements.end());
}

// Takes element out of the model's vector: its position comes from the
// indexer, or from a search when the indexer's answer does not hold it. The
// last entry moves into the hole and the indexer learns where it went. False
// when the vector does not hold the element at all; the vector is then left
// as it was.
template <class T>
bool removeFromVector(std::vector<T*>& elements, T* element, KaElementIndexer<T>& indexer) {
    int position = indexer.indexOf(element);
    indexer.remove(element);
    const int size = static_cast<int>(elements.size());
    if (position < 0 || position >= size || elements[static_cast<std::size_t>(position)] != element) {
        auto found = std::find(elements.begin(), elements.end(), element);
        if (found == elements.end()) return false;
        position = static_cast<int>(found - elements.begin());
    }
    const int last = size - 1;
    if (position < last) {
        T* moved = elements[static_cast<std::size_t>(last)];
        elements[static_cast<std::size_t>(position)] = moved;
        indexer.setIndex(moved, position);
    }
    elements.pop_back();
    return true;
}

// Entry n of a body list (vector and count), or null when there is none.
template <class T>
T* listEntry(const std::vector<T*>& list, std::uint64_t count, int n) {
    if (n < 0 || static_cast<std::uint64_t>(n) >= count || static_cast<std::size_t>(n) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(n)];
}

// Deletes every element of the vector with that body id; the others keep
// their order.
template <class T>
void deleteElementsOfBody(std::vector<T*>& elements, int bodyId) {
    std::vector<T*> doomed;
    kaMoveIf(elements, doomed, [bodyId](const T& element) { return element.bodyId == bodyId; });
    kaDeleteAll(doomed);
}

template <class T>
void moveElementsOfBodies(std::vector<T*>& from, std::vector<T*>& to, const std::set<int>& bodyIds) {
    kaMoveIf(from, to, [&bodyIds](const T& element) { return bodyIds.count(element.bodyId) != 0; });
}

template <class T>
void appendVertexPointers(KaVertex**& next, const std::vector<T*>& elements) {
    for (T* element : elements) {
        if (!element) continue;
        for (KaVertex& vertex : element->vertices) *next++ = &vertex;
    }
}

}  // namespace

// --- Single-element copies ----------------------------------------------------

KaPolygon* KaModel::addPolygonCopy(int bodyId, const KaPolygon& polygon) {
    return addCopyToBody(bodies, polygons, bodyId, polygon, &KaBody::addPolygon);
}

KaTexturedPolygon* KaModel::addTexturedPolygonCopy(int bodyId, const KaTexturedPolygon& polygon) {
    return addCopyToBody(bodies, texturedPolygons, bodyId, polygon, &KaBody::addTexturedPolygon);
}

KaTriangleMesh* KaModel::addTriangleMeshCopy(int bodyId, const KaTriangleMesh& mesh) {
    return addCopyToBody(bodies, triangleMeshes, bodyId, mesh, &KaBody::addTriangleMesh);
}

KaTexturedTriangleMesh* KaModel::addTexturedTriangleMeshCopy(int bodyId, const KaTexturedTriangleMesh& mesh) {
    return addCopyToBody(bodies, texturedTriangleMeshes, bodyId, mesh, &KaBody::addTexturedTriangleMesh);
}

KaLine* KaModel::addLineCopy(int bodyId, const KaLine& line) {
    return addCopyToBody(bodies, lines, bodyId, line, &KaBody::addLine);
}

void KaModel::addBoneCopy(const KaBone& bone) {
    addCopyToBody(bodies, bones, bone.bodyId, bone, &KaBody::addBone);
}

// --- Removal of one polygon -----------------------------------------------------

void KaModel::removePolygon(int bodyId, int n, KaElementIndexer<KaPolygon>& indexer) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    KaPolygon* polygon = listEntry(body->polygonList, body->polygonCount, n);
    if (!polygon) return;
    body->removePolygonAt(n);
    // A polygon that the model's vector does not hold belongs to someone
    // else (a take hands elements over and leaves the body's list alone).
    if (removeFromVector(polygons, polygon, indexer)) delete polygon;
}

void KaModel::removeTexturedPolygon(int bodyId, int n, KaElementIndexer<KaTexturedPolygon>& indexer) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    KaTexturedPolygon* polygon = listEntry(body->texturedPolygonList, body->texturedPolygonCount, n);
    if (!polygon) return;
    body->removeTexturedPolygonAt(n);
    if (removeFromVector(texturedPolygons, polygon, indexer)) delete polygon;
}

void KaModel::removePolygonBySearch(int bodyId, int n) {
    KaElementSearchIndexer<KaPolygon> indexer(polygons);
    removePolygon(bodyId, n, indexer);
}

void KaModel::removeTexturedPolygonBySearch(int bodyId, int n) {
    KaElementSearchIndexer<KaTexturedPolygon> indexer(texturedPolygons);
    removeTexturedPolygon(bodyId, n, indexer);
}

// --- Whole-model deletions --------------------------------------------------------

void KaModel::deletePolygonsAndMeshes() {
    constexpr std::tuple surfaceKinds{kaPolygonKind, kaTexturedPolygonKind, kaFlexiblePolygonKind, kaTriangleMeshKind,
                                      kaTexturedTriangleMeshKind};
    for (KaBody* body : bodies) {
        if (!body) continue;
        kaForEachKind(surfaceKinds, [body](const auto& kind) {
            (body->*kind.list).clear();
            body->*kind.count = 0;
        });
    }
    kaForEachKind(surfaceKinds, [this](const auto& kind) { kaDeleteAll(this->*kind.elements); });
}

void KaModel::deleteBones() {
    for (KaBody* body : bodies)
        if (body) body->clearBones();
    kaDeleteAll(bones);
}

// --- Take family ------------------------------------------------------------------

namespace {

template <class T>
void takeOfBody(std::vector<T*>& from, std::vector<T*>& out, int bodyId) {
    kaMoveIf(from, out, [bodyId](const T& element) { return element.bodyId == bodyId; });
}

}  // namespace

void KaModel::takeBodyPolygons(int bodyId, std::vector<KaPolygon*>& out) {
    takeOfBody(polygons, out, bodyId);
}
void KaModel::takeBodyTexturedPolygons(int bodyId, std::vector<KaTexturedPolygon*>& out) {
    takeOfBody(texturedPolygons, out, bodyId);
}
void KaModel::takeBodyFlexiblePolygons(int bodyId, std::vector<KaFlexiblePolygon*>& out) {
    takeOfBody(flexiblePolygons, out, bodyId);
}
void KaModel::takeBodyTriangleMeshes(int bodyId, std::vector<KaTriangleMesh*>& out) {
    takeOfBody(triangleMeshes, out, bodyId);
}
void KaModel::takeBodyTexturedTriangleMeshes(int bodyId, std::vector<KaTexturedTriangleMesh*>& out) {
    takeOfBody(texturedTriangleMeshes, out, bodyId);
}
void KaModel::takeBodyBones(int bodyId, std::vector<KaBone*>& out) {
    takeOfBody(bones, out, bodyId);
}

// --- Remove family ----------------------------------------------------------------

void KaModel::removeBodyPolygons(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearPolygons();
    deleteElementsOfBody(polygons, bodyId);
}
void KaModel::removeBodyTexturedPolygons(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearTexturedPolygons();
    deleteElementsOfBody(texturedPolygons, bodyId);
}
void KaModel::removeBodyFlexiblePolygons(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearFlexiblePolygons();
    deleteElementsOfBody(flexiblePolygons, bodyId);
}
void KaModel::removeBodyTriangleMeshes(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearTriangleMeshes();
    deleteElementsOfBody(triangleMeshes, bodyId);
}
void KaModel::removeBodyTexturedTriangleMeshes(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearTexturedTriangleMeshes();
    deleteElementsOfBody(texturedTriangleMeshes, bodyId);
}
void KaModel::removeBodyBones(int bodyId) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body) return;
    body->clearBones();
    deleteElementsOfBody(bones, bodyId);
}

// --- Copies into a body -------------------------------------------------------------

void KaModel::copyPolygonsIntoBody(int bodyId, const std::vector<KaPolygon*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaPolygon*> copies;
    if (!body || !copyAll(elements, copies)) return;
    for (KaPolygon* copy : copies) copy->setBodyId(bodyId);
    appendAll(polygons, copies);
    body->addPolygons(copies);
    body->trim();
}

void KaModel::copyTexturedPolygonsIntoBody(int bodyId, const std::vector<KaTexturedPolygon*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaTexturedPolygon*> copies;
    if (!body || !copyAll(elements, copies)) return;
    for (KaTexturedPolygon* copy : copies) copy->setBodyId(bodyId);
    appendAll(texturedPolygons, copies);
    body->addTexturedPolygons(copies);
    body->trim();
}

void KaModel::copyTriangleMeshesIntoBody(int bodyId, const std::vector<KaTriangleMesh*>& elements) {
    addTriangleMeshesToBody(bodyId, triangleMeshes, elements);
}

void KaModel::addTriangleMeshesToBody(int bodyId, std::vector<KaTriangleMesh*>& destination,
                                      const std::vector<KaTriangleMesh*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaTriangleMesh*> copies;
    if (!body || !copyAll(elements, copies)) return;
    for (KaTriangleMesh* copy : copies) copy->setBodyId(bodyId);
    appendAll(destination, copies);
    body->addTriangleMeshes(copies);
    body->trim();
}

void KaModel::copyTexturedTriangleMeshesIntoBody(int bodyId, const std::vector<KaTexturedTriangleMesh*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaTexturedTriangleMesh*> copies;
    if (!body || !copyAll(elements, copies)) return;
    for (KaTexturedTriangleMesh* copy : copies) copy->setBodyId(bodyId);
    appendAll(texturedTriangleMeshes, copies);
    body->addTexturedTriangleMeshes(copies);
    body->trim();
}

// --- Add family -----------------------------------------------------------------------

void KaModel::addPolygons(int bodyId, const std::vector<KaPolygon*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaPolygon*> copies;
    if (!body || !copyAll(elements, copies)) return;
    appendAll(polygons, copies);
    body->setPolygons(copies);
}

void KaModel::addTexturedPolygons(int bodyId, const std::vector<KaTexturedPolygon*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaTexturedPolygon*> copies;
    if (!body || !copyAll(elements, copies)) return;
    appendAll(texturedPolygons, copies);
    body->setTexturedPolygons(copies);
}

void KaModel::addFlexiblePolygons(int bodyId, const std::vector<KaFlexiblePolygon*>& elements) {
    KaBody* body = receivingBody(bodies, bodyId);
    std::vector<KaFlexiblePolygon*> copies;
    if (!body || !copyAll(elements, copies)) return;
    appendAll(flexiblePolygons, copies);
    body->setFlexiblePolygons(copies);
}

// --- Geometry objects, vertices, moves -------------------------------------------------

void KaModel::addGeometryObject(int bodyId, int materialId, const Kt_GeoObj& object) {
    const KtArray<KtTMeshData> meshData = object.transformedMeshes();
    std::vector<std::unique_ptr<KaTriangleMesh>> owned;
    std::vector<KaTriangleMesh*> meshes;
    for (const KtTMeshData& data : meshData) {
        auto mesh = std::make_unique<KaTriangleMesh>();
        mesh->setBodyId(bodyId);
        mesh->materialId = materialId;
        mesh->vertices.resize(data.points.count);
        for (int i = 0; i < data.points.count; ++i) mesh->vertices.data[i].setPosition(data.points.data[i]);
        mesh->swapFlags = data.indices;
        meshes.push_back(mesh.get());
        owned.push_back(std::move(mesh));
    }
    addTriangleMeshesToBody(bodyId, triangleMeshes, meshes);
}

void KaModel::allVertices(KtDArray<KaVertex*>& out) const {
    const int n = vertexCount();
    if (out.count != n) {
        if (n > 0) {
            out.resize(n);
        } else {
            out.setSize(0);
        }
    }
    KaVertex** next = out.data;
    kaForEachKind(kaModelVertexKinds,
                  [this, &next](const auto& kind) { appendVertexPointers(next, this->*kind.elements); });
}

void KaModel::moveBodyElementsTo(KaModel& destination, const std::set<int>& bodyIds) {
    constexpr std::tuple movedKinds{kaPolygonKind,      kaTexturedPolygonKind,      kaFlexiblePolygonKind,
                                    kaTriangleMeshKind, kaTexturedTriangleMeshKind, kaLineKind, kaBoneKind};
    kaForEachKind(movedKinds, [&](const auto& kind) {
        moveElementsOfBodies(this->*kind.elements, destination.*kind.elements, bodyIds);
    });
}
