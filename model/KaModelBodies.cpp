// The model's body tree: bodies added, found, renumbered, swapped, removed and
// moved to another model, and the hierarchy exported as a body list.
#include "model/KaModel.h"

#include "model/KaBodyList.h"
#include "model/kaBodyFrames.h"
#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "model/kaFlex2Effects.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/KtNumberedNames.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

KaBody* bodyInSlot(const KtDArray<KaBody*>& table, int id) {
    if (id < 0 || id >= table.count) return nullptr;
    return table.data[id];
}

// Whether body stands in the slot of its id.
bool holdsBody(const KtDArray<KaBody*>& table, const KaBody* body) {
    return body && bodyInSlot(table, body->bodyId) == body;
}

// An id a body may take: from 0 (the root's) to kaMaxBodyId, and not held
// by another body. Reports why when it may not.
bool isFreeBodyId(const KtDArray<KaBody*>& table, int id, const KaBody* self) {
    if (id < 0 || id > kaMaxBodyId) {
        ktReportError("Body id %d is out of range; ids run from 1 to %d.", id, kaMaxBodyId);
        return false;
    }
    const KaBody* holder = bodyInSlot(table, id);
    if (holder && holder != self) {
        ktReportError("Duplicate body id %d.", id);
        return false;
    }
    return true;
}

// Cuts the table after its last non-null slot, looking down to slot 1: a
// table with slots keeps at least slot 0.
void removeTrailingNullSlots(KtDArray<KaBody*>& table) {
    int count = table.count;
    while (count > 1 && !table.data[count - 1]) --count;
    table.setSize(count);
}

template <class T>
void renumberEveryBody(const std::vector<T*>& elements, int from, int to) {
    for (T* element : elements)
        if (element) element->renumberBody(from, to);
}

// What removeBody does to one of the model's vectors, in one pass over it:
// every element that leaves(element) picks moves to out, the others close up
// in their order (null entries go), and the vertices of those that stay lose
// their flex2 effects toward bodyId. Any element of the model may flex
// toward any body and no index says which, so the pass is the least a
// removal costs; it reads each element and vertex once, and copies a
// vertex's effects only where one of them goes.
template <class T, class Leaves>
void takeOutAndUnflex(std::vector<T*>& elements, std::vector<T*>& out, int bodyId, Leaves leaves) {
    std::size_t kept = 0;
    for (T* element : elements) {
        if (!element) continue;
        if (leaves(*element)) {
            out.push_back(element);
            continue;
        }
        if constexpr (requires(T& withVertices) { withVertices.vertices; })
            kaDropFlex2EffectsIf(element->vertices, [bodyId](int target) { return target == bodyId; });
        elements[kept++] = element;
    }
    elements.resize(kept);
}

// The same for a kind whose elements that leave are deleted at once.
template <class T, class Leaves>
void deleteAndUnflex(std::vector<T*>& elements, int bodyId, Leaves leaves) {
    std::vector<T*> doomed;
    takeOutAndUnflex(elements, doomed, bodyId, leaves);
    kaDeleteAll(doomed);
}

// The materials of the model that moveBodyTo copies into, looked up as its
// loop adds to them: the first material of each name, the ids taken, the
// lowest id from 1 on that is free and, for each base name, the number its
// next "<name>_<n>" is tried from. Materials are only appended while it
// lives, so a name or id taken stays taken, and the free id and each number
// only ever move up: every material moved costs a few look-ups instead of
// walks of the list and a sort of its ids.
class TargetMaterials {
public:
    // More names may be entered up to the number given without the index
    // growing.
    TargetMaterials(KaModel& target, std::size_t moreNames) : target_(target) {
        const std::size_t names = static_cast<std::size_t>(target.materials.count) + moreNames;
        byName_.reserve(names);
        ids_.reserve(names);
        for (const KaMaterial* material : KtListRange(target.materials))
            if (material) enter(*material);
    }

    // The first material of the list whose name equals name (a null name
    // matches only a null name); null when none does.
    [[nodiscard]] const KaMaterial* firstNamed(const char* name) const {
        if (!name) return firstNullNamed_;
        auto found = byName_.find(std::string_view(name));
        return found == byName_.end() ? nullptr : found->second;
    }

    [[nodiscard]] bool idTaken(int id) const { return ids_.count(id) != 0; }

    // lowestUnusedMaterialId of the target.
    [[nodiscard]] int lowestUnusedId() {
        while (ids_.count(lowestUnused_)) ++lowestUnused_;
        return lowestUnused_;
    }

    // The first "<name>_<n>" from n = 2 on that no material has, built by
    // appending so that a name of any length keeps its suffix.
    [[nodiscard]] KtStr numberedName(const char* name) {
        const std::string base = name ? name : "";
        return numbers_.next(
            base,
            [&base](long long number) {
                KtStr candidate(base.c_str());
                candidate.appendFormat("_%lld", number);
                return candidate;
            },
            [this](const KtStr& candidate) { return firstNamed(candidate.c_str()) != nullptr; });
    }

    // addMaterialCopy of the target for a copy of material under the name
    // and id given, with the copy entered here.
    const KaMaterial* add(const KaMaterial& material, const KtStr& name, int id) {
        KaMaterial* added = target_.addMaterialCopy(material);
        if (!added) return nullptr;
        added->name = name;
        added->id = id;
        enter(*added);
        return added;
    }

private:
    void enter(const KaMaterial& material) {
        if (material.name.isNull()) {
            if (!firstNullNamed_) firstNullNamed_ = &material;
        } else {
            // The key is the material's own name, which stays as it is
            // while the index lives.
            byName_.try_emplace(std::string_view(material.name.c_str()), &material);
        }
        ids_.insert(material.id);
    }

    KaModel& target_;
    std::unordered_map<std::string_view, const KaMaterial*> byName_;  // the first of each name
    const KaMaterial* firstNullNamed_ = nullptr;
    std::unordered_set<int> ids_;
    int lowestUnused_ = 1;
    KtNumberedNames<std::string> numbers_;
};

// A material id map looked up once per element: a hash table, so that a
// look-up costs the same however many ids the map holds.
using MaterialIdTable = std::unordered_map<int, int>;

template <class T>
void remapList(const std::vector<T*>& list, std::uint64_t count, const MaterialIdTable& materialMap) {
    for (std::uint64_t i = 0; i < count && i < list.size(); ++i) {
        T* element = list[i];
        if (!element) continue;
        auto found = materialMap.find(element->materialId);
        if (found != materialMap.end()) element->materialId = found->second;
    }
}

void remapSubtreeMaterials(KaBody* body, const MaterialIdTable& materialMap) {
    kaWalkBodySubtree(body, [&materialMap](KaBody& next) {
        kaForEachKind(kaListedKindsInModelOrder,
                      [&](const auto& kind) { remapList(next.*kind.list, next.*kind.count, materialMap); });
    });
}

}  // namespace

// --- Adding and finding ---------------------------------------------------------

KaBody* KaModel::addBodyCopy(const KaBody& body) {
    const int id = body.bodyId;
    if (!isFreeBodyId(bodies, id, nullptr)) return nullptr;
    KaBody* copy = new (std::nothrow) KaBody(body);
    if (!copy) {
        ktReportError("Memory allocation error.");
        return nullptr;
    }
    if (id != 0) {
        KaBody* parent = bodyInSlot(bodies, copy->parentBodyId);
        copy->parentBody = parent;
        if (parent) parent->children.append(copy);
    }
    if (bodies.count <= id) bodies.resize(id + 1);
    bodies.data[id] = copy;
    return copy;
}

KaBody* KaModel::addBody(int id, int parentId, const char* name, const KtCoordSystem& frame) {
    KaBody body;
    body.setId(id);
    body.parentBodyId = parentId;
    if (name) body.bodyName = KtStr(name);
    body.coordSystem = frame;
    return addBodyCopy(body);
}

KaBody* KaModel::addRootBody() {
    return addBody(0, -1, "ReferenceSystemZero", ktMat4Identity);
}

KaBody* KaModel::addBodyWithGeometry(int id, int parentId, const char* name, const KtCoordSystem& frame,
                                     int materialId, const Kt_GeoObj* geometry) {
    // Failure shows in the result: an older error on the list says nothing
    // about this body.
    KaBody* body = addBody(id, parentId, name, frame);
    if (!body) return nullptr;
    if (geometry) addGeometryObject(body->bodyId, materialId, *geometry);
    return body;
}

KaBody* KaModel::findBodyByName(const char* name) const {
    for (KaBody* body : bodies)
        if (body && body->bodyName == name) return body;
    return nullptr;
}

void KaModel::leafBodies(KtList<KaBody*>& out) const {
    if (bodies.count == 0 || !bodies.data[0]) return;
    kaWalkBodySubtree(bodies.data[0], [&out](KaBody& body) {
        if (body.children.count == 0) out.append(&body);
    });
}

// --- Renumbering ------------------------------------------------------------------

void KaModel::swapBodyIds(int a, int b) {
    KaBody* bodyA = bodyInSlot(bodies, a);
    KaBody* bodyB = bodyInSlot(bodies, b);
    if (!bodyA || !bodyB) return;
    bodyA->setId(b);
    bodyB->setId(a);
    bodies.data[b] = bodyA;
    bodies.data[a] = bodyB;
}

bool KaModel::changeBodyId(KaBody* body, int newId) {
    if (!holdsBody(bodies, body)) return false;
    if (!isFreeBodyId(bodies, newId, body)) return false;
    const int oldId = body->bodyId;

    body->setId(newId);
    renumberEveryBody(polygons, oldId, newId);
    renumberEveryBody(texturedPolygons, oldId, newId);
    for (KaBone* bone : bones)
        if (bone && bone->bodyId == oldId) bone->bodyId = newId;
    // A flexible polygon spans its own body and another; both ids follow.
    for (KaFlexiblePolygon* polygon : flexiblePolygons) {
        if (!polygon) continue;
        if (polygon->bodyId == oldId) polygon->bodyId = newId;
        if (polygon->otherBodyId == oldId) polygon->otherBodyId = newId;
    }
    renumberEveryBody(triangleMeshes, oldId, newId);
    renumberEveryBody(texturedTriangleMeshes, oldId, newId);
    renumberEveryBody(muscles, oldId, newId);

    bodies.data[oldId] = nullptr;
    if (bodies.count <= newId) bodies.resize(newId + 1);
    bodies.data[newId] = body;
    removeTrailingNullSlots(bodies);
    return true;
}

bool KaModel::changeBodyId(int oldId, int newId) {
    KaBody* body = bodyInSlot(bodies, oldId);
    return body && changeBodyId(body, newId);
}

// --- Removing ---------------------------------------------------------------------

bool KaModel::removeBody(KaBody* body) {
    if (!holdsBody(bodies, body)) return false;
    const int id = body->bodyId;
    if (id == 0) {
        ktReportError("The root body cannot be removed.");
        return false;
    }

    // The body's own elements leave with it, and every other element forgets
    // its flex2 effects toward it: one pass over each vector.
    kaForEachKind(kaBodyListKinds, [body](const auto& kind) {
        (body->*kind.list).clear();
        body->*kind.count = 0;
    });
    const auto ownedByBody = [id](const auto& element) { return element.bodyId == id; };
    deleteAndUnflex(bones, id, ownedByBody);
    deleteAndUnflex(polygons, id, ownedByBody);
    deleteAndUnflex(texturedPolygons, id, ownedByBody);
    deleteAndUnflex(triangleMeshes, id, ownedByBody);
    deleteAndUnflex(texturedTriangleMeshes, id, ownedByBody);
    deleteAndUnflex(lines, id, ownedByBody);
    // A flexible polygon goes also where it spans the body from another one,
    // whose list then loses it.
    std::vector<KaFlexiblePolygon*> doomedFlexible;
    takeOutAndUnflex(flexiblePolygons, doomedFlexible, id, [id](const KaFlexiblePolygon& polygon) {
        return polygon.bodyId == id || polygon.otherBodyId == id;
    });
    std::vector<KaFlexiblePolygon*> spanning;
    for (KaFlexiblePolygon* polygon : doomedFlexible)
        if (polygon->bodyId != id) spanning.push_back(polygon);
    if (!spanning.empty()) {
        const std::unordered_set<const KaFlexiblePolygon*> doomed(spanning.begin(), spanning.end());
        for (KaBody* other : bodies) {
            if (!other) continue;
            std::vector<KaFlexiblePolygon*> kept;
            for (std::uint64_t i = 0; i < other->flexiblePolygonCount; ++i) {
                KaFlexiblePolygon* polygon = other->flexiblePolygonList[i];
                if (!doomed.count(polygon)) kept.push_back(polygon);
            }
            if (kept.size() != other->flexiblePolygonCount) other->setFlexiblePolygons(kept);
        }
    }
    kaDeleteAll(doomedFlexible);

    // Muscles that name the body.
    for (KaMuscle* muscle : muscles) {
        if (!muscle || !muscle->hasBody(id)) continue;
        KtList<int> kept;
        for (int bodyId : KtListRange(muscle->bodyIds))
            if (bodyId != id) kept.append(bodyId);
        muscle->bodyIds = kept;
    }

    // The tree: the children take the body's place under its parent.
    KaBody* parent = body->parent();
    if (parent) parent->removeChild(body);
    for (KaBodyObj* child : body->children) {
        if (!child) continue;
        child->parentBodyId = body->parentBodyId;
        child->parentBody = parent;
        if (parent) parent->children.append(child);
    }
    delete body;
    bodies.data[id] = nullptr;
    removeTrailingNullSlots(bodies);
    return true;
}

// --- Moving to another model ---------------------------------------------------------

void KaModel::moveBodyTo(KaModel& target, int bodyId, bool keepWorldFrame) {
    KaBody* body = bodyInSlot(bodies, bodyId);
    if (!body || bodyId == 0 || &target == this) return;

    std::set<int> subtreeIds;
    std::set<int> materialIds;
    int highestId = -1;
    body->collectSubtreeIds(subtreeIds, highestId, materialIds);
    // Moving onto a body of the target would lose that body.
    for (int id : subtreeIds) {
        if (bodyInSlot(target.bodies, id)) {
            ktReportError("Body id %d is already taken in the target model.", id);
            return;
        }
    }

    if (keepWorldFrame) {
        KtCoordSystem frame = ktMat4Identity;
        kaAccumulateBodyFrame(frame, body);
        body->coordSystem = frame;
    }
    if (target.bodies.count == 0 || !target.bodies.data[0]) target.addRootBody();
    if (highestId >= target.bodies.count) target.bodies.resize(highestId + 1);
    kaTransferBodySubtree(bodies, target.bodies, body);

    if (KaBody* oldParent = body->parent()) oldParent->removeChild(body);
    KaBody* root = target.bodies.data[0];
    body->parentBodyId = 0;
    body->parentBody = root;
    root->children.append(body);

    moveBodyElementsTo(target, subtreeIds);

    // This model's first material of each id, as findMaterialById finds it.
    std::unordered_map<int, const KaMaterial*> sources;
    sources.reserve(static_cast<std::size_t>(materials.count));
    for (const KaMaterial* material : KtListRange(materials))
        if (material) sources.try_emplace(material->id, material);
    TargetMaterials targetMaterials(target, materialIds.size());

    MaterialIdTable materialMap;
    materialMap.reserve(materialIds.size());
    for (int materialId : materialIds) {
        auto found = sources.find(materialId);
        if (found == sources.end()) continue;
        const KaMaterial* source = found->second;
        const char* name = source->name.isNull() ? nullptr : source->name.c_str();
        const KaMaterial* sameName = targetMaterials.firstNamed(name);
        if (sameName && sameName->id != 0) {
            materialMap.emplace(materialId, sameName->id);
            continue;
        }
        // A name held under id 0: the copy takes the first free "<name>_<n>".
        const KtStr copyName = sameName ? targetMaterials.numberedName(name) : source->name;
        const int copyId = targetMaterials.idTaken(source->id) ? targetMaterials.lowestUnusedId() : source->id;
        if (const KaMaterial* added = targetMaterials.add(*source, copyName, copyId))
            materialMap.emplace(materialId, added->id);
    }
    remapSubtreeMaterials(body, materialMap);

    if (body->dropForeignFlex2Effects(subtreeIds))
        ktReportWarning("Removed invalid vertex effects that were flexing to bodies that do not exist.");
}

void KaModel::remapBodyMaterials(KaBody* body, const std::map<int, int>& materialMap) {
    remapSubtreeMaterials(body, MaterialIdTable(materialMap.begin(), materialMap.end()));
}

// --- Body list ------------------------------------------------------------------------

void KaModel::toBodyList(KaBodyList& list) const {
    // The headers go into the list's own table, as setBodies would copy them
    // there: a table of headers to copy from would be a second slot per id.
    list.deleteAll();
    list.bodies.resize(bodies.count);
    for (int i = 0; i < bodies.count; ++i) {
        if (!bodies.data[i]) continue;
        auto* header = new KaBodyObj;
        kaCopyBodyHeader(*bodies.data[i], *header);
        list.bodies.data[i] = header;
    }
    list.countLive();
    list.link();
}
