// Building, copying, clearing and linking a whole model.
#include "model/KaModel.h"

#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"

#include <tuple>
#include <unordered_set>
#include <utility>

namespace {

// The body named by a parent id, or null when the id names no body of the
// table.
KaBody* bodyInSlot(const KtDArray<KaBody*>& table, int id) {
    if (id < 0 || id >= table.count) return nullptr;
    return table.data[id];
}

// The body that the body in slot j is to be linked under: the one its
// parent id names, unless it stands on a ring of parent ids.
KaBody* linkTarget(const KtDArray<KaBody*>& table, const std::unordered_set<int>& onRing, int j) {
    if (onRing.count(j)) return nullptr;
    return bodyInSlot(table, table.data[j]->parentBodyId);
}

// Appends a new copy of every non-null element of from to to (nulls stay
// null) and hands each copy to visit.
template <class T, class Visit>
void copyElements(std::vector<T*>& to, const std::vector<T*>& from, Visit visit) {
    to.reserve(from.size());
    for (const T* element : from) {
        T* copy = element ? new T(*element) : nullptr;
        to.push_back(copy);
        if (copy) visit(copy);
    }
}

}  // namespace

KaModel::KaModel(const KaModel& other)
    : combineVertexNormals(other.combineVertexNormals),
      lengthUnits(other.lengthUnits),
      lengthScale(other.lengthScale),
      angleUnits(other.angleUnits),
      angleScale(other.angleScale) {
    *this = other;
}

KaModel& KaModel::operator=(const KaModel& other) {
    if (this == &other) return *this;
    clear();
    dataFileVersion = other.dataFileVersion;
    combineVertexNormals = other.combineVertexNormals;

    // The bodies' headers, each in the slot of its source.
    bodies.resize(other.bodies.count);
    for (int j = 0; j < other.bodies.count; ++j) {
        const KaBody* source = other.bodies.data[j];
        if (!source) continue;
        KaBody* body = new KaBody;
        body->setId(source->id());
        const KtStr* name = source->name();
        if (name && !name->isNull()) body->bodyName = KtStr(name->c_str());
        source->getCoordSystem(&body->coordSystem);
        bodies.data[j] = body;
    }

    // The tree, by the source's parent ids; children in ascending id order.
    const std::unordered_set<int> onRing = kaBodiesOnParentRings(other.bodies);
    for (int j = 1; j < other.bodies.count; ++j) {
        const KaBody* source = other.bodies.data[j];
        if (!source) continue;
        KaBody* body = bodies.data[j];
        body->parentBodyId = source->parentId();
        KaBody* parent = onRing.count(j) ? nullptr : bodyInSlot(bodies, body->parentBodyId);
        body->parentBody = parent;
        if (parent) parent->children.append(body);
    }

    lightingModels.appendCopies(other.lightingModels);
    lights.appendCopies(other.lights);
    materials.appendCopies(other.materials);
    sliderGroups.appendCopies(other.sliderGroups);

    // The elements, each copy listed by the body its id names.
    constexpr std::tuple copiedKinds{kaPolygonKind,         kaLineKind,         kaBoneKind,
                                     kaTexturedPolygonKind, kaFlexiblePolygonKind, kaTriangleMeshKind,
                                     kaTexturedTriangleMeshKind};
    kaForEachKind(copiedKinds, [&](const auto& kind) {
        copyElements(this->*kind.elements, other.*kind.elements, [&](auto* e) {
            if (KaBody* body = bodyInSlot(bodies, e->bodyId)) (body->*kind.addToBody)(e);
        });
    });
    copyElements(muscles, other.muscles, [](KaMuscle*) {});

    for (KaBody* body : bodies)
        if (body) body->trim();
    return *this;
}

KaModel::~KaModel() {
    clear();
    tag = 0;
}

void KaModel::clear() {
    for (KaBody* body : bodies) delete body;
    bodies.setSize(0);
    kaDeleteAll(bones);
    lightingModels.deleteAll();
    lights.deleteAll();
    materials.deleteAll();
    kaDeleteAll(triangleMeshes);
    kaDeleteAll(texturedTriangleMeshes);
    kaDeleteAll(polygons);
    kaDeleteAll(texturedPolygons);
    kaDeleteAll(flexiblePolygons);
    kaDeleteAll(lines);
    kaDeleteAll(muscles);
    sliderGroups.deleteAll();
}

int KaModel::bodyCount() const {
    int count = 0;
    for (int j = 1; j < bodies.count; ++j)
        if (bodies.data[j]) ++count;
    return count;
}

int KaModel::vertexCount() const {
    int count = 0;
    auto add = [&count](const auto& elements) {
        for (const auto* element : elements)
            if (element) count += element->vertices.count;
    };
    kaForEachKind(kaModelVertexKinds, [&](const auto& kind) { add(this->*kind.elements); });
    return count;
}

void KaModel::linkParents() {
    const std::unordered_set<int> onRing = kaBodiesOnParentRings(bodies);
    for (int j = 1; j < bodies.count; ++j)
        if (KaBody* body = bodies.data[j]) body->parentBody = linkTarget(bodies, onRing, j);
}

void KaModel::linkChildren() {
    const std::unordered_set<int> onRing = kaBodiesOnParentRings(bodies);
    for (int j = 1; j < bodies.count; ++j) {
        if (!bodies.data[j]) continue;
        if (KaBody* parent = linkTarget(bodies, onRing, j)) parent->children.append(bodies.data[j]);
    }
}

void KaModel::relink() {
    linkParents();
    linkChildren();
    for (KaBody* body : bodies)
        if (body) body->trim();
}

void kaTransferBodySubtree(KtDArray<KaBody*>& from, KtDArray<KaBody*>& to, KaBody* body) {
    kaWalkBodySubtree(body, [&](KaBody& moved) {
        const int id = moved.id();
        if (id >= 0 && id < from.count && from.data[id] == &moved) from.data[id] = nullptr;
        if (id >= 0 && id < to.count) to.data[id] = &moved;
    });
}
