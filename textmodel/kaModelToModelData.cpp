// Turning a model into a text model. The model keeps its geometry as elements
// with their own vertex copies and integer body and material ids; the text
// model keeps per body one vertex set and index lists grouped by material
// name, and names bodies where the model numbers them.
//
// Bodies are converted side by side on the task pool, each into records of
// its own: a body's vertex registry and records depend on no other body.
// The records then join the text model in table order, the GEOMETRY records
// after all VERTICES records, as the file lists them. A task builds one
// registry at a time and drops it with its body's records made, so only as
// many registries are alive as the pool has threads.
//
// The tasks share only what they read: the model, the lookups and the slider
// groups. Every name a record gets is a string of its own, made from the
// characters (see textName and ownText): a body's or a material's name is
// read by the tasks of several bodies, and were each to copy it, handles of
// one string would be copied on two threads at once, which KtStr.h rules
// out.
#include "textmodel/kaModelToModelData.h"

#include "math/ktEuler.h"
#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaMaterial.h"
#include "model/KaModel.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "textmodel/KaMDFloatKeyIndexPrivate.h"
#include "textmodel/KaMDGeometryBuilder.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDSectionsInOrderPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// A string with the same text and storage of its own; null stays null.
KtStr ownText(const KtStr& text) {
    return text.isNull() ? KtStr() : KtStr(text.c_str(), static_cast<int>(text.length()));
}

// A name as the text model writes it: every blank becomes '_'. A null name
// is written as the empty text. The result has storage of its own.
KtStr textName(const KtStr* name) {
    if (!name || name->isNull()) return KtStr("");
    KtStr result = ownText(*name);
    if (std::strchr(result.c_str(), ' ')) result.replaceAll(" ", "_");
    return result;
}

// A name as a message shows it; a null name shows as the empty text.
const char* messageText(const KtStr* name) { return name && !name->isNull() ? name->c_str() : ""; }
const char* messageText(const KtStr& name) { return messageText(&name); }

// What the per-body steps look up, gathered once per conversion.
class Lookups {
public:
    Lookups(const KaModel& model, const KaModelData& data) {
        for (const KaMaterial* material : KtListRange(model.materials))
            if (material) materialsById.emplace(material->id, material);
        for (KaMDSliderGroup* group : data.sliderGroups)
            if (group && !group->name.isNull()) groupsByName.emplace(group->name, group);
    }

    // The first material of the model's list with that id, or null.
    [[nodiscard]] const KaMaterial* material(int id) const {
        auto found = materialsById.find(id);
        return found == materialsById.end() ? nullptr : found->second;
    }
    // The first slider group of the text model with that name, or null; a
    // null name finds nothing.
    [[nodiscard]] const KaMDSliderGroup* sliderGroup(const KtStr& name) const {
        if (name.isNull()) return nullptr;
        auto found = groupsByName.find(name);
        return found == groupsByName.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<int, const KaMaterial*> materialsById;
    std::map<KtStr, const KaMDSliderGroup*> groupsByName;
};

// The body in a slot of the table, or null for an empty slot or an id
// outside the table.
const KaBody* bodyInSlot(const KaModel& model, int id) {
    if (id < 0 || id >= model.bodies.count) return nullptr;
    return model.bodies.data[id];
}

// The kinds a body's GEOMETRY record holds, in the order it lists them.
constexpr std::tuple recordKinds{kaBoneKind,         kaPolygonKind,              kaTexturedPolygonKind,
                                 kaTriangleMeshKind, kaTexturedTriangleMeshKind, kaLineKind};
constexpr std::tuple meshKinds{kaTriangleMeshKind, kaTexturedTriangleMeshKind};

std::uint64_t elementCountOf(const KaBody& body) {
    std::uint64_t count = 0;
    kaForEachKind(kaModelVertexKinds, [&](const auto& kind) { count += body.*kind.count; });
    return count;
}

// True when test(list, count) holds for the list of every kind of the tuple;
// the kinds after the first that fails are not tested.
template <class Kinds, class Test>
bool everyList(const KaBody& body, const Kinds& kinds, Test test) {
    return !kaAnyKind(kinds, [&](const auto& kind) { return !test(body.*kind.list, body.*kind.count); });
}

KaMDBody makeBodyRecord(const KaBody& body, const KtStr& parentName) {
    KaMDBody record;
    record.name = textName(body.name());
    record.id = body.id();
    record.idUnset = false;
    KtCoordSystem frame;
    body.getCoordSystem(&frame);
    record.coordinateSystem.fromMatrix(frame);
    record.parentName = parentName;
    return record;
}

// The PARENT_NAME of a body of the model's table: "GLOBAL" for a child of the
// root and for a body whose parent slot holds no body, else the parent's name.
KtStr parentNameInTable(const KaModel& model, const KaBody& body) {
    const int parentId = body.parentId();
    const KaBody* parent = parentId == 0 ? nullptr : bodyInSlot(model, parentId);
    return parent ? textName(parent->name()) : KtStr("GLOBAL");
}

// Writes BODY records for every body of slots 1 on: first the trees below
// the bodies whose parent is the root or missing, in table order, each
// depth first with children in the order of the children lists (bodies
// whose parent id names a body that does not list them follow that body's
// listed children, in table order). Bodies whose parent ids run in a ring
// are reached from nowhere; each such ring is written last, as a tree of its
// own under "GLOBAL", so no body is lost.
class BodyTreeWriter {
public:
    BodyTreeWriter(KaModelData& target, const KaModel& source)
        : data(target), model(source), queued(static_cast<std::size_t>(source.bodies.count), false) {
        indexChildrenByParentId();
    }

    void writeAll() {
        const int n = model.bodies.count;
        for (int slot = 1; slot < n; ++slot) {
            const KaBody* body = model.bodies.data[slot];
            if (!body || queued[slot]) continue;
            const int parentId = body->parentId();
            if (parentId == 0 || !bodyInSlot(model, parentId)) writeTree(slot, false);
        }
        for (int slot = 1; slot < n; ++slot)
            if (model.bodies.data[slot] && !queued[slot]) writeTree(slot, true);
    }

private:
    // For every parent slot, the slots of the bodies whose parent id it is,
    // in table order: one block of slots, firstChild[p] .. firstChild[p + 1].
    void indexChildrenByParentId() {
        const int n = model.bodies.count;
        firstChild.assign(static_cast<std::size_t>(n) + 1, 0);
        for (int slot = 1; slot < n; ++slot)
            if (const KaBody* body = model.bodies.data[slot]; body && bodyInSlot(model, body->parentId()))
                ++firstChild[static_cast<std::size_t>(body->parentId()) + 1];
        for (int p = 0; p < n; ++p) firstChild[p + 1] += firstChild[p];
        childSlots.resize(firstChild[n]);
        std::vector<int> next(firstChild.begin(), firstChild.end() - 1);
        for (int slot = 1; slot < n; ++slot)
            if (const KaBody* body = model.bodies.data[slot]; body && bodyInSlot(model, body->parentId()))
                childSlots[next[body->parentId()]++] = slot;
    }

    // The slot of a listed child that truly belongs below the parent slot:
    // a body of the table whose parent id is that slot; -1 otherwise.
    int slotOfListedChild(const KaBodyObj* child, int parentSlot) const {
        if (!child) return -1;
        const int slot = child->id();
        if (bodyInSlot(model, slot) != child || child->parentId() != parentSlot) return -1;
        return slot;
    }

    void writeTree(int topSlot, bool underGlobal) {
        std::vector<int> stack{topSlot};
        queued[topSlot] = true;
        std::vector<int> children;
        while (!stack.empty()) {
            const int slot = stack.back();
            stack.pop_back();
            const KaBody& body = *model.bodies.data[slot];
            const bool top = slot == topSlot;
            data.addBody(makeBodyRecord(body, top && underGlobal ? KtStr("GLOBAL") : parentNameInTable(model, body)));

            children.clear();
            for (int i = 0; i < body.numChildren(); ++i) {
                const int child = slotOfListedChild(body.child(i), slot);
                if (child > 0 && !queued[child]) {
                    queued[child] = true;
                    children.push_back(child);
                }
            }
            for (std::size_t i = firstChild[slot]; i < firstChild[slot + 1]; ++i) {
                const int child = childSlots[i];
                if (!queued[child]) {
                    queued[child] = true;
                    children.push_back(child);
                }
            }
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    KaModelData& data;
    const KaModel& model;
    std::vector<bool> queued;  // per slot: its record is written or waits on the stack
    std::vector<std::size_t> firstChild;
    std::vector<int> childSlots;
};

// The slider group a blend effect names and the slider's index in it (null
// and -1 when either is missing). The effects of one record, or of one copy
// of it, share the storage of their two names, and equal storage holds equal
// text, so the last answer serves while the storage stays the same.
class BlendSliderLookup {
public:
    explicit BlendSliderLookup(const Lookups& lookups) : lookups(lookups) {}

    std::pair<const KaMDSliderGroup*, int> find(const KaVertexBlendEffect& blend) {
        if (sameNamesAsLast(blend)) return {group, sliderIndex};
        group = lookups.sliderGroup(blend.sliderGroupName);
        sliderIndex = group ? group->findSlider(blend.sliderName) : -1;
        const bool named = !blend.sliderGroupName.isNull() && !blend.sliderName.isNull();
        groupText = named ? blend.sliderGroupName.c_str() : nullptr;
        sliderText = named ? blend.sliderName.c_str() : nullptr;
        return {group, sliderIndex};
    }

    // True when the effect's names are held where the last effect's were.
    [[nodiscard]] bool sameNamesAsLast(const KaVertexBlendEffect& blend) const {
        return groupText && !blend.sliderGroupName.isNull() && !blend.sliderName.isNull() &&
               blend.sliderGroupName.c_str() == groupText && blend.sliderName.c_str() == sliderText;
    }

private:
    const Lookups& lookups;
    const char* groupText = nullptr;  // null: no answer kept
    const char* sliderText = nullptr;
    const KaMDSliderGroup* group = nullptr;
    int sliderIndex = -1;
};

// The VERTICES record of one body; null, with the error pushed, when a blend
// effect names a slider that the data's slider groups do not hold.
std::unique_ptr<KaMDVertices> makeBodyVertices(const KaModel& model, const KaBody& body,
                                               const KaMDGeometryBuilder& builder, const Lookups& lookups) {
    auto set = std::make_unique<KaMDVertices>();
    set->name = kaMDVerticesName(textName(body.name()));

    const std::vector<const KaVertex*>& vertices = builder.vertices();
    set->coordinates.setSize(builder.vertexCount());
    for (int i = 0; i < builder.vertexCount(); ++i) {
        const KaVertex& vertex = *vertices[static_cast<std::size_t>(i)];
        set->coordinates.data[i] = KtPoint{vertex.x, vertex.y, vertex.z};
    }

    // Flex weights gather per target body id, ordered by id; a plain flex
    // effect pulls toward the body's parent.
    std::map<int, std::unique_ptr<KaMDFlexVEffects>> flexByBody;
    auto flexOf = [&flexByBody](int bodyId) -> KaMDFlexVEffects& {
        std::unique_ptr<KaMDFlexVEffects>& flex = flexByBody[bodyId];
        if (!flex) flex = std::make_unique<KaMDFlexVEffects>();
        return *flex;
    };
    BlendSliderLookup sliders(lookups);
    for (int i = 0; i < builder.vertexCount(); ++i) {
        const int vertexNumber = i + 1;
        for (const Ka_VertexEffect* effect : vertices[static_cast<std::size_t>(i)]->effects) {
            if (!effect) continue;
            switch (effect->kind) {
            case Ka_VertexEffect::flexKind: {
                const auto& flex = static_cast<const KaVertexFlexEffect&>(*effect);
                flexOf(body.parentId()).weights.append({flex.weight, vertexNumber});
                break;
            }
            case Ka_VertexEffect::flex2Kind: {
                const auto& flex2 = static_cast<const KaVertexFlex2Effect&>(*effect);
                flexOf(flex2.bodyId).weights.append({flex2.weight, vertexNumber});
                break;
            }
            case Ka_VertexEffect::blendKind: {
                const auto& blend = static_cast<const KaVertexBlendEffect&>(*effect);
                const auto [group, sliderIndex] = sliders.find(blend);
                if (sliderIndex < 0) {
                    ktReportError(
                        "A blend effect of body \"%s\" refers to slider \"%s\" of group \"%s\", which does not exist.",
                        messageText(body.name()), messageText(blend.sliderName), messageText(blend.sliderGroupName));
                    return nullptr;
                }
                auto record = std::make_unique<KaMDBlendVEffects>();
                record->sliderGroup = ownText(blend.sliderGroupName);
                record->sliderIndex = sliderIndex;
                record->vectors.append({blend.vector.x, blend.vector.y, blend.vector.z, vertexNumber});
                set->effects.blendEffects.append(record.release());
                break;
            }
            default:
                break;  // morph and bulge effects have no text form
            }
        }
    }
    for (auto& [bodyId, flex] : flexByBody) {
        const KaBody* target = bodyInSlot(model, bodyId);
        if (!target) continue;  // weights toward a body the table lacks are dropped
        flex->body = textName(target->name());
        set->effects.flexEffects.append(flex.release());
    }
    return set;
}

// The vertex numbers that the elements of a body received from its
// registry, kept from the writing of its VERTICES section to the making of
// its GEOMETRY record: they take 4 bytes per element vertex, where the
// record, made at once, would take 8 more per element and a group's lists
// grown by doubling, and be held until every VERTICES section is in the
// file. The numbers are given back
// element after element, in the order the registry took them; each
// element's number of entries comes from the body's lists again, by the
// registry's rule (one entry per vertex, none for a mesh of fewer than
// three), when the element is met anyway.
class RegisteredNumbers {
public:
    using Kind = KaMDGeometryBuilder::ElementKind;

    // Copies the numbers of the builder of body.
    void keep(const KaMDGeometryBuilder& builder, const KaBody& body) {
        for (int kind = 0; kind < KaMDGeometryBuilder::elementKindCount; ++kind) {
            const auto k = static_cast<Kind>(kind);
            const int elements = static_cast<int>(elementsOf(body, k));
            if (elements == 0) continue;
            const int* first = builder.elementIndices(k, 0);
            const int* end = builder.elementIndices(k, elements - 1) + builder.elementIndexCount(k, elements - 1);
            numbers_[kind].assign(first, end);
        }
    }
    // Starts giving the numbers back, for the elements of body.
    void begin(const KaBody& body) {
        body_ = &body;
        for (std::size_t& next : next_) next = 0;
        mismatched_ = false;
    }
    // The numbers of element k of a kind, the element after the one asked
    // for last; none, and mismatched from then on, when fewer are left.
    std::pair<const int*, int> next(Kind kind, int k) {
        const std::vector<int>& kept = numbers_[kind];
        const std::size_t n = entriesOf(*body_, kind, static_cast<std::uint64_t>(k));
        if (kept.size() - next_[kind] < n) {
            mismatched_ = true;
            return {kept.data(), 0};
        }
        const int* first = kept.data() + next_[kind];
        next_[kind] += n;
        return {first, static_cast<int>(n)};
    }
    // Whether every number was given back, each to the element it was kept for.
    [[nodiscard]] bool matched() const {
        if (mismatched_) return false;
        for (int kind = 0; kind < KaMDGeometryBuilder::elementKindCount; ++kind)
            if (next_[kind] != numbers_[kind].size()) return false;
        return true;
    }
    void release() {
        for (std::vector<int>& kept : numbers_) std::vector<int>().swap(kept);
    }

private:
    static std::uint64_t elementsOf(const KaBody& body, Kind kind) {
        switch (kind) {
        case Kind::polygonKind: return body.polygonCount;
        case Kind::texturedPolygonKind: return body.texturedPolygonCount;
        case Kind::triangleMeshKind: return body.triangleMeshCount;
        case Kind::texturedTriangleMeshKind: return body.texturedTriangleMeshCount;
        case Kind::lineKind: return body.lineCount;
        }
        return 0;
    }
    static std::size_t entriesOf(const KaBody& body, Kind kind, std::uint64_t e) {
        auto vertexCount = [](const auto& element) { return static_cast<std::size_t>(element.vertices.count); };
        auto meshCount = [](const auto& mesh) {
            return mesh.vertices.count >= 3 ? static_cast<std::size_t>(mesh.vertices.count) : std::size_t{0};
        };
        switch (kind) {
        case Kind::polygonKind: return vertexCount(*body.polygonList[e]);
        case Kind::texturedPolygonKind: return vertexCount(*body.texturedPolygonList[e]);
        case Kind::triangleMeshKind: return meshCount(*body.triangleMeshList[e]);
        case Kind::texturedTriangleMeshKind: return meshCount(*body.texturedTriangleMeshList[e]);
        case Kind::lineKind: return vertexCount(*body.lineList[e]);
        }
        return 0;
    }

    std::vector<int> numbers_[KaMDGeometryBuilder::elementKindCount];
    const KaBody* body_ = nullptr;
    std::size_t next_[KaMDGeometryBuilder::elementKindCount] = {};
    bool mismatched_ = false;
};

// The vertex numbers of element k of a kind, and how many there are.
std::pair<const int*, int> elementNumbers(const KaMDGeometryBuilder& builder, KaMDGeometryBuilder::ElementKind kind,
                                          int k) {
    return {builder.elementIndices(kind, k), builder.elementIndexCount(kind, k)};
}
std::pair<const int*, int> elementNumbers(RegisteredNumbers& kept, KaMDGeometryBuilder::ElementKind kind, int k) {
    return kept.next(kind, k);
}

// Builds the GEOMETRY record of one body; null, with the error pushed, when
// an element's material id names no material of the model. With a null
// builder only the bones are written. A mesh too short for the text model is
// left out with a warning when warnDegenerate is set: the conversion warns
// only while no error is pending, and a task cannot see its caller's list.
// builder gives the vertex numbers of the elements: a KaMDGeometryBuilder,
// or what was kept of one (RegisteredNumbers), asked element after element.
template <class Registry>
std::unique_ptr<KaMDGeometry> makeBodyGeometry(const KaBody& body, Registry* builder, const Lookups& lookups,
                                               bool warnDegenerate) {
    auto geometry = std::make_unique<KaMDGeometry>();
    geometry->body = textName(body.name());
    if (builder) geometry->vertices = kaMDVerticesName(geometry->body);

    KaMDMaterialIdList ids;
    std::vector<KaMDMaterialGroup*> groups;  // by position in ids
    // The group of a material id, made when the id is first met, so the
    // groups follow the first use of their materials.
    // A body's elements come in runs of one material, so the group of the
    // last id asked for is kept at hand.
    int lastMaterialId = 0;
    KaMDMaterialGroup* lastGroup = nullptr;
    auto groupOf = [&](int materialId) -> KaMDMaterialGroup* {
        if (lastGroup && materialId == lastMaterialId) return lastGroup;
        const int position = kaMDAddUniqueId(materialId, ids);
        if (position < static_cast<int>(groups.size())) {
            lastMaterialId = materialId;
            lastGroup = groups[static_cast<std::size_t>(position)];
            return lastGroup;
        }
        const KaMaterial* material = lookups.material(materialId);
        if (!material) {
            ktReportError("Body \"%s\" uses material id %d, which does not exist.", messageText(body.name()),
                          materialId);
            return nullptr;
        }
        auto* group = new KaMDMaterialGroup;
        group->material = ownText(material->name);
        geometry->materialGroups.append(group);
        groups.push_back(group);
        lastMaterialId = materialId;
        lastGroup = group;
        return group;
    };

    for (std::uint64_t k = 0; k < body.boneCount; ++k) {
        const KaBone& bone = *body.boneList[k];
        KaMDMaterialGroup* group = groupOf(bone.materialId);
        if (!group) return nullptr;
        group->bones.append(KaMDBone{bone.first, bone.second});
    }
    if (!builder) return geometry;

    using Kind = KaMDGeometryBuilder::ElementKind;
    std::vector<int> indices;
    std::vector<KaMDTVertexIndex> pairs;
    KaMDTextureCoordsTable textureCoords;

    // The 1-based vertex numbers of element k of a kind, into indices.
    auto vertexNumbers = [&](Kind kind, int k) {
        const auto [registered, n] = elementNumbers(*builder, kind, k);
        indices.assign(registered, registered + n);
        for (int& index : indices) ++index;
    };
    // The pairs of a textured element; a vertex without a coordinate of its
    // own takes (0, 0).
    auto vertexPairs = [&](Kind kind, int k, const KtDArray<KaTextureCoords>& coords) {
        vertexNumbers(kind, k);
        pairs.clear();
        for (std::size_t j = 0; j < indices.size(); ++j) {
            const int jj = static_cast<int>(j);
            const KaTextureCoords uv = jj < coords.count ? coords.data[jj] : KaTextureCoords();
            pairs.push_back({indices[j], kaMDTextureCoordsIndex(uv, textureCoords) + 1});
        }
    };
    // A mesh of fewer than three vertices has no place in a text model.
    auto keepMesh = [warnDegenerate](const KaTriangleMesh& mesh, const char* kindName) {
        if (mesh.vertices.count >= 3) return true;
        if (warnDegenerate) ktReportWarning("Degenerate %s removed.", kindName);
        return false;
    };

    for (std::uint64_t k = 0; k < body.polygonCount; ++k) {
        KaMDMaterialGroup* group = groupOf(body.polygonList[k]->materialId);
        if (!group) return nullptr;
        vertexNumbers(Kind::polygonKind, static_cast<int>(k));
        group->polygons.appendElement(indices.data(), static_cast<int>(indices.size()));
    }
    for (std::uint64_t k = 0; k < body.texturedPolygonCount; ++k) {
        const KaTexturedPolygon& polygon = *body.texturedPolygonList[k];
        KaMDMaterialGroup* group = groupOf(polygon.materialId);
        if (!group) return nullptr;
        vertexPairs(Kind::texturedPolygonKind, static_cast<int>(k), polygon.textureCoords);
        group->texturedPolygons.appendElement(pairs.data(), static_cast<int>(pairs.size()));
    }
    for (std::uint64_t k = 0; k < body.triangleMeshCount; ++k) {
        const KaTriangleMesh& mesh = *body.triangleMeshList[k];
        if (!keepMesh(mesh, "triangle strip")) continue;
        KaMDMaterialGroup* group = groupOf(mesh.materialId);
        if (!group) return nullptr;
        vertexNumbers(Kind::triangleMeshKind, static_cast<int>(k));
        group->triangleStrips.appendElement(indices.data(), static_cast<int>(indices.size()));
    }
    for (std::uint64_t k = 0; k < body.texturedTriangleMeshCount; ++k) {
        const KaTexturedTriangleMesh& mesh = *body.texturedTriangleMeshList[k];
        if (!keepMesh(mesh, "textured triangle strip")) continue;
        KaMDMaterialGroup* group = groupOf(mesh.materialId);
        if (!group) return nullptr;
        vertexPairs(Kind::texturedTriangleMeshKind, static_cast<int>(k), mesh.textureCoords);
        group->texturedTriangleStrips.appendElement(pairs.data(), static_cast<int>(pairs.size()));
    }
    for (std::uint64_t k = 0; k < body.lineCount; ++k) {
        KaMDMaterialGroup* group = groupOf(body.lineList[k]->materialId);
        if (!group) return nullptr;
        vertexNumbers(Kind::lineKind, static_cast<int>(k));
        group->lines.appendElement(indices.data(), static_cast<int>(indices.size()));
    }
    geometry->textureCoordinates = textureCoords.coords;
    return geometry;
}

// What the conversion of one body gave: its VERTICES record (for a body with
// geometry) and GEOMETRY record (for a body with geometry or bones), the
// messages it pushed, and whether an error stopped it. A VERTICES record
// made before the GEOMETRY step failed is kept, as the text model keeps it.
struct BodyRecords {
    std::unique_ptr<KaMDVertices> vertices;
    std::unique_ptr<KaMDGeometry> geometry;
    KtMessageList messages;
    bool failed = false;
};

// Converts one body into records; may run on any thread. Its messages go to
// records.messages.
void convertBody(const KaModel& model, const KaBody& body, const Lookups& lookups, bool mergeDuplicates,
                 bool warnDegenerate, BodyRecords& records) {
    const bool hasGeometry = body.hasGeometry();
    if (!hasGeometry && body.boneCount == 0) return;
    const KtMessagesOfTask scope(records.messages);
    std::optional<KaMDGeometryBuilder> builder;
    if (hasGeometry) {
        builder.emplace(body, mergeDuplicates);
        records.vertices = makeBodyVertices(model, body, *builder, lookups);
        if (!records.vertices) {
            records.failed = true;
            return;
        }
    }
    records.geometry = makeBodyGeometry(body, builder ? &*builder : nullptr, lookups, warnDegenerate);
    records.failed = !records.geometry;
}

// What the writing of a body's VERTICES section keeps for its GEOMETRY
// section: the numbers of its elements. A body with bones and no geometry
// keeps nothing: its record is made from the body alone.
struct HeldGeometry {
    RegisteredNumbers numbers;
    bool hasGeometry = false;
};

// Converts one body's VERTICES record and keeps what its GEOMETRY record is
// to be made from; may run on any thread. Its messages go to
// records.messages.
void convertBodyVertices(const KaModel& model, const KaBody& body, const Lookups& lookups, BodyRecords& records,
                         HeldGeometry& held) {
    if (!body.hasGeometry()) return;
    const KtMessagesOfTask scope(records.messages);
    const KaMDGeometryBuilder builder(body, true);
    records.vertices = makeBodyVertices(model, body, builder, lookups);
    if (!records.vertices) {
        records.failed = true;
        return;
    }
    held.hasGeometry = true;
    held.numbers.keep(builder, body);
}

// Makes a body's GEOMETRY record from what convertBodyVertices kept; may run
// on any thread. Its messages go to records.messages.
void convertBodyGeometry(const KaBody& body, const Lookups& lookups, BodyRecords& records, HeldGeometry& held) {
    if (!held.hasGeometry && body.boneCount == 0) return;
    const KtMessagesOfTask scope(records.messages);
    if (held.hasGeometry) {
        held.numbers.begin(body);
        records.geometry = makeBodyGeometry(body, &held.numbers, lookups, true);
        // Numbers that do not fit the elements would make a wrong record;
        // the registry gives none such, but should it, the conversion fails
        // instead of writing one.
        if (records.geometry && !held.numbers.matched()) records.geometry.reset();
    } else {
        records.geometry = makeBodyGeometry(body, static_cast<const KaMDGeometryBuilder*>(nullptr), lookups, true);
    }
    held.numbers.release();
    records.failed = !records.geometry;
}

bool rootHoldsGeometry(const KaModel& model) {
    const KaBody* root = bodyInSlot(model, 0);
    return root && (root->hasGeometry() || root->boneCount > 0);
}

// The records that come before any body's VERTICES and GEOMETRY: the combine
// flag, the slider groups (replaced), the units, the BODY and the MATERIAL
// records.
void convertLeadingRecords(KaModelData& data, const KaModel& model) {
    data.combineVertexNormals = model.combineVertexNormals;
    data.sliderGroups.deleteAll();
    for (const KaMDSliderGroup* group : KtListRange(model.sliderGroups))
        if (group) data.addSliderGroup(*group);
    data.lengthUnits = model.lengthUnits;
    data.lengthScale = model.lengthScale;
    data.angleUnits = model.angleUnits;
    data.angleScale = model.angleScale;
    data.addModelBodies(model);
    data.addModelMaterials(model);
}

// --- A model written while it is converted ----------------------------------

// Whether every number the records take from a list of elements is finite,
// as the readers of the text model file take numbers: positions, the
// weights and vectors of effects, texture coordinates and bones. A body with
// another number is left to the whole conversion, whose writer refuses it
// with a message that names the record.
constexpr auto numbersFinite = [](const auto& list, std::uint64_t count) {
    const auto finite = [](const KtPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); };
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto& element = *list[k];
        if constexpr (requires { element.first; }) {
            if (!finite(element.first) || !finite(element.second)) return false;
        } else {
            for (const KaVertex& vertex : element.vertices) {
                if (!finite(vertex)) return false;
                for (const Ka_VertexEffect* effect : vertex.effects) {
                    if (!effect) continue;
                    if (effect->kind == Ka_VertexEffect::flexKind &&
                        !std::isfinite(static_cast<const KaVertexFlexEffect&>(*effect).weight))
                        return false;
                    if (effect->kind == Ka_VertexEffect::flex2Kind &&
                        !std::isfinite(static_cast<const KaVertexFlex2Effect&>(*effect).weight))
                        return false;
                    if (effect->kind == Ka_VertexEffect::blendKind &&
                        !finite(static_cast<const KaVertexBlendEffect&>(*effect).vector))
                        return false;
                }
            }
            if constexpr (requires { element.textureCoords; }) {
                for (const KaTextureCoords& uv : element.textureCoords)
                    if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) return false;
            }
        }
    }
    return true;
};

// Whether the conversion of the body is sure to make no message: every
// element names a material of the model, every blend effect a slider of the
// data's groups by a name that reads back, every mesh has three vertices,
// and every number is finite.
bool convertsQuietly(const KaBody& body, const Lookups& lookups) {
    auto materialsKnown = [&lookups](const auto& list, std::uint64_t count) {
        // A body's elements come in runs of one material; each run is
        // looked up once.
        bool known = false;
        int knownId = 0;
        for (std::uint64_t k = 0; k < count; ++k) {
            const int id = list[k]->materialId;
            if (known && id == knownId) continue;
            if (!lookups.material(id)) return false;
            known = true;
            knownId = id;
        }
        return true;
    };
    BlendSliderLookup sliders(lookups);
    auto effectsWritable = [&sliders](const auto& list, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k) {
            for (const KaVertex& vertex : list[k]->vertices) {
                for (const Ka_VertexEffect* effect : vertex.effects) {
                    if (!effect || effect->kind != Ka_VertexEffect::blendKind) continue;
                    const auto& blend = static_cast<const KaVertexBlendEffect&>(*effect);
                    // Names held where the last effect's were passed already.
                    if (sliders.sameNamesAsLast(blend)) continue;
                    const auto [group, sliderIndex] = sliders.find(blend);
                    if (!group || sliderIndex < 0) return false;
                    if (!kaMDIsWritableName(blend.sliderGroupName)) return false;
                }
            }
        }
        return true;
    };
    auto meshesKept = [](const auto& list, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k)
            if (list[k]->vertices.count < 3) return false;
        return true;
    };
    return everyList(body, recordKinds, materialsKnown) && everyList(body, meshKinds, meshesKept) &&
           everyList(body, kaModelVertexKinds, effectsWritable) && everyList(body, recordKinds, numbersFinite);
}

// Whether the names that the bodies' VERTICES and GEOMETRY records take from
// the model all read back: each body's name as a GEOMETRY's BODY, as part of
// its vertex set's name and as a FLEX target (the root's too), and each
// material's name as a MATERIAL_GROUP's MATERIAL. The slider names of the
// BLEND records are those of the groups, which the leading sections check.
bool derivedNamesReadBack(const KaModel& model) {
    for (int slot = 0; slot < model.bodies.count; ++slot) {
        const KaBody* body = model.bodies.data[slot];
        if (!body) continue;
        const KtStr name = textName(body->name());
        if (!kaMDIsWritableValue(name) || kaMDHoldsBlankOrTab(name)) return false;
        if (slot > 0 && !(kaMDIsWritableName(name) && kaMDIsWritableName(kaMDVerticesName(name)))) return false;
    }
    for (const KaMaterial* material : KtListRange(model.materials))
        if (material && !kaMDIsWritableName(material->name)) return false;
    return true;
}

// About the numbers of a body's VERTICES and of its GEOMETRY section, from
// its element counts: the sections are gathered into tasks by it.
std::size_t numbersOfBody(const KaBody* body) {
    if (!body) return 0;
    return 4 * static_cast<std::size_t>(elementCountOf(*body)) + 6 * static_cast<std::size_t>(body->boneCount);
}

}  // namespace

void KaMDCoordinateSystem::fromMatrix(const KtCoordSystem& frame) {
    translation = ktMat4Translation(frame);
    rotationOrder.setSize(3);
    for (int k = 0; k < 3; ++k) rotationOrder.data[k] = kaMDDefaultRotationOrder[k];
    float angles[3] = {0, 0, 0};
    ktMat4ToEuler(frame, angles, kaMDDefaultRotationOrder);
    rotation = KtPoint{angles[0], angles[1], angles[2]};
}

void KaMDMaterial::setFromMaterial(const KaMaterial& material) {
    name = material.name;
    for (const Ka_MatAttr* attribute : KtListRange(material.attributes)) {
        if (!attribute) continue;
        auto colour = [attribute]() {
            const auto& rgb = static_cast<const Ka_MatRGBAttr&>(*attribute);
            return KaMDColor{rgb.r, rgb.g, rgb.b};
        };
        auto scalar = [attribute]() { return static_cast<const Ka_MatFAttr&>(*attribute).value; };
        switch (attribute->kind) {
        case kaMatEmission:
            emission = colour();
            emissionUnset = false;
            break;
        case kaMatAmbient:
            ambient = colour();
            ambientUnset = false;
            break;
        case kaMatDiffuse:
            diffuse = colour();
            diffuseUnset = false;
            break;
        case kaMatSpecular:
            specular = colour();
            specularUnset = false;
            break;
        case kaMatShininess:
            shininess = scalar();
            shininessUnset = false;
            break;
        case kaMatAlpha:
            alpha = scalar();
            alphaUnset = false;
            break;
        default:
            break;
        }
    }
    for (const KaTexture& texture : material.textures) {
        KaMDTexture record;
        record.name = texture.fileName;
        if (!texture.alphaOverrideImage.isNull()) record.alphaOverrideImage = texture.alphaOverrideImage;
        record.type = texture.type;
        record.unit = -1;  // a model texture carries no unit
        textures.append(record);
    }
}

int kaMDAddUniqueId(int id, KaMDMaterialIdList& list) {
    auto [found, added] = list.positions.emplace(id, list.ids.count);
    if (added) list.ids.append(id);
    return found->second;
}

void kaMDBodyMaterialIds(const KaBody& body, KaMDMaterialIdList& list) {
    auto addAll = [&list](const auto& elements, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k) kaMDAddUniqueId(elements[k]->materialId, list);
    };
    auto addMeshes = [&list](const auto& meshes, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k)
            if (meshes[k]->vertices.count >= 3) kaMDAddUniqueId(meshes[k]->materialId, list);
    };
    kaForEachKind(recordKinds, [&](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        if constexpr (std::is_base_of_v<KaTriangleMesh, Element>) {
            addMeshes(body.*kind.list, body.*kind.count);
        } else {
            addAll(body.*kind.list, body.*kind.count);
        }
    });
}

KaMDTextureCoordsTable::KaMDTextureCoordsTable() : index(std::make_unique<KaMDFloatKeyIndex<2>>()) {}
KaMDTextureCoordsTable::~KaMDTextureCoordsTable() = default;

int kaMDTextureCoordsIndex(const KaTextureCoords& coords, KaMDTextureCoordsTable& table) {
    const float key[2] = {coords.u, coords.v};
    const int next = table.coords.count;
    const int held = table.index->insert(key, next);
    if (held == next) table.coords.append(KaTextureCoords(coords.u, coords.v));
    return held;
}

void KaModelData::fromModel(const KaModel& model, bool mergeDuplicates) {
    if (rootHoldsGeometry(model)) {
        ktReportError("The root body holds geometry, which a text model file cannot hold.");
        return;
    }
    kaMergeDuplicateVertices = mergeDuplicates ? 1 : 0;
    convertLeadingRecords(*this, model);

    const Lookups lookups(model, *this);
    const bool warnDegenerate = !ktErrorPending();
    // The bodies of slots 1 on, side by side, each on its own message list;
    // they are taken in table order, up to the first body that failed, as
    // one body after the other would have added them.
    const int slots = model.bodies.count;
    std::vector<BodyRecords> converted(slots > 1 ? static_cast<std::size_t>(slots - 1) : 0);
    KtDArray<KaMDGeometry*> bodyGeometries;
    ktParallelForInTurn(
        converted.size(),
        [&](std::size_t i) {
            const KaBody* body = model.bodies.data[i + 1];
            if (body) convertBody(model, *body, lookups, mergeDuplicates, warnDegenerate, converted[i]);
            return !converted[i].failed;
        },
        [&](std::size_t i) {
            BodyRecords& records = converted[i];
            ktAppendMessages(ktGlobalMessages, records.messages);
            if (records.vertices) vertexSets.append(records.vertices.release());
            if (!records.failed && records.geometry) bodyGeometries.append(records.geometry.release());
        });
    for (KaMDGeometry* geometry : bodyGeometries) geometries.append(geometry);

    kaMergeDuplicateVertices = 1;
}

void KaModelData::fromModelBody(const KaModel& model, int bodyIndex, bool mergeDuplicates) {
    const KaBody* body = bodyInSlot(model, bodyIndex);
    if (!body || bodyIndex == 0) return;
    addBody(makeBodyRecord(*body, parentNameInTable(model, *body)));

    KtList<KaMaterial*> used;
    model.materialsUsedByBody(used, bodyIndex);
    for (const KaMaterial* material : KtListRange(used))
        if (material && !findMaterial(material->name)) addModelMaterial(*material);

    kaMergeDuplicateVertices = mergeDuplicates ? 1 : 0;
    const Lookups lookups(model, *this);
    BodyRecords records;
    convertBody(model, *body, lookups, mergeDuplicates, !ktErrorPending(), records);
    ktAppendMessages(ktGlobalMessages, records.messages);
    if (records.vertices) vertexSets.append(records.vertices.release());
    if (records.geometry) geometries.append(records.geometry.release());
    kaMergeDuplicateVertices = 1;
}

void KaModelData::addModelBodies(const KaModel& model) { BodyTreeWriter(*this, model).writeAll(); }

void KaModelData::addModelBodyTree(const KaBody& body) {
    kaWalkBodySubtree(&body, [this](const KaBody& next) { addModelBody(next); });
}

void KaModelData::addModelBody(const KaBody& body) {
    const KaBody* parent = body.parentId() == 0 ? nullptr : body.parent();
    addBody(makeBodyRecord(body, parent ? textName(parent->name()) : KtStr("GLOBAL")));
}

void KaModelData::addModelMaterials(const KaModel& model) {
    for (const KaMaterial* material : KtListRange(model.materials))
        if (material) addModelMaterial(*material);
}

void KaModelData::addModelMaterial(const KaMaterial& material) {
    KaMDMaterial record;
    record.setFromMaterial(material);
    addMaterial(record);
}

bool KaModelData::addBodyVertices(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder& builder) {
    std::unique_ptr<KaMDVertices> set = makeBodyVertices(model, body, builder, Lookups(model, *this));
    if (!set) return false;
    vertexSets.append(set.release());
    return true;
}

bool KaModelData::addBodyGeometry(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder* builder) {
    std::unique_ptr<KaMDGeometry> geometry =
        makeBodyGeometry(body, builder, Lookups(model, *this), !ktErrorPending());
    if (!geometry) return false;
    geometries.append(geometry.release());
    return true;
}

bool kaMDWriteModelWhileConverting(const KaModel& model, const char* path) {
    // Only a model that writeFile would write with no message but the
    // file's own can be written so: a conversion message, or a refused name,
    // would stand before the file is opened.
    if (ktErrorPending() || rootHoldsGeometry(model) || !derivedNamesReadBack(model)) return false;
    KaModelData leading;
    convertLeadingRecords(leading, model);
    KtMessageList refused;
    if (!kaMDRecordsReadBack(leading, &refused)) return false;
    const Lookups lookups(model, leading);
    const KaMDSliderGroupIndex sliderGroups(leading.sliderGroups);
    const int slots = model.bodies.count;
    const std::size_t bodies = slots > 1 ? static_cast<std::size_t>(slots - 1) : 0;  // slots 1 on
    std::atomic<bool> quiet{true};
    ktParallelFor(bodies, [&](std::size_t i) {
        const KaBody* body = model.bodies.data[i + 1];
        if (body && quiet.load(std::memory_order_relaxed) && !convertsQuietly(*body, lookups))
            quiet.store(false, std::memory_order_relaxed);
    });
    if (!quiet.load()) return false;

    std::vector<BodyRecords> converted(bodies);
    std::vector<HeldGeometry> held(bodies);
    std::vector<std::size_t> numbers(bodies);
    for (std::size_t i = 0; i < bodies; ++i) numbers[i] = numbersOfBody(model.bodies.data[i + 1]);
    const BodyRecords* unconverted = nullptr;  // a body that gave a message after all; none ever should
    kaMDWriteFileWith(path, [&](std::ostream& out) {
        if (kaMDWriteLeadingSections(leading, out)) {
            KaMDSectionRun vertices;
            vertices.count = bodies;
            vertices.size = [&numbers](std::size_t i) { return numbers[i]; };
            // A body's VERTICES record is made just before its section is
            // written, and its GEOMETRY record just before that section is:
            // only a window of bodies ahead of the file is held as records.
            vertices.prepare = [&](std::size_t i) {
                const KaBody* body = model.bodies.data[i + 1];
                if (!body) return true;
                BodyRecords& records = converted[i];
                convertBodyVertices(model, *body, lookups, records, held[i]);
                return !records.failed && !records.messages.hasMessages();
            };
            vertices.exists = [&](std::size_t i) { return converted[i].vertices != nullptr; };
            vertices.write = [&](std::size_t i, std::ostream& stream) {
                kaMDWriteVertices(stream, *converted[i].vertices, sliderGroups);
            };
            vertices.done = [&](std::size_t i) { converted[i].vertices.reset(); };
            vertices.failureText = "Unable to write VERTICES section.";

            KaMDSectionRun geometries;
            geometries.count = bodies;
            geometries.size = [&numbers](std::size_t i) { return numbers[i]; };
            geometries.prepare = [&](std::size_t i) {
                const KaBody* body = model.bodies.data[i + 1];
                if (!body) return true;
                BodyRecords& records = converted[i];
                convertBodyGeometry(*body, lookups, records, held[i]);
                return !records.failed && !records.messages.hasMessages();
            };
            geometries.exists = [&](std::size_t i) { return converted[i].geometry != nullptr; };
            geometries.write = [&](std::size_t i, std::ostream& stream) { converted[i].geometry->write(stream, true); };
            geometries.done = [&](std::size_t i) { converted[i].geometry.reset(); };
            geometries.failureText = "Unable to write GEOMETRY section.";

            // A body that gave a message after all stops the file with it.
            auto convertedQuietly = [&] {
                for (const BodyRecords& records : converted)
                    if (records.failed || records.messages.hasMessages()) unconverted = &records;
                if (!unconverted) return true;
                ktAppendMessages(ktGlobalMessages, unconverted->messages);
                ktReportError("Unable to convert to kel format v2.0.");
                return false;
            };
            const bool written = kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages);
            if (!convertedQuietly()) return false;
            if (written) {
                const bool geometryWritten = kaMDWriteSectionsInOrder(out, geometries, &ktGlobalMessages);
                if (!convertedQuietly()) return false;
                if (geometryWritten) kaMDWriteTrailingSections(leading, out);
            }
        }
        return !out.fail() && !ktErrorPending();
    });
    return true;
}
