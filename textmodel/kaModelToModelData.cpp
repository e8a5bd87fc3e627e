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
// Every record is written under a name that reads back as that record: the
// names of the bodies and materials are settled once, on the calling thread,
// before any body is converted (BodyNames, MaterialNames), and every
// reference takes the name from there.
//
// The tasks share only what they read: the model, the names, the lookups
// and the slider groups. Every name a record made on a task gets is a string
// of its own, made from the characters (see ownText): a body's or a
// material's name is read by the tasks of several bodies, and were each to
// copy it, handles of one string would be copied on two threads at once,
// which KtStr.h rules out.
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
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDSectionsInOrderPrivate.h"
#include "textmodel/kaMergeNames.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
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

// The body in a slot of the table, or null for an empty slot or an id
// outside the table.
const KaBody* bodyInSlot(const KaModel& model, int id) {
    if (id < 0 || id >= model.bodies.count) return nullptr;
    return model.bodies.data[id];
}

// The reserved body names (kaReservedBodyNames) as this conversion writes
// them: "GLOBAL" is the root as a parent, and the reader gives the root it
// makes the name "ReferenceSystemZero", so that name finds the root as a
// parent, as a GEOMETRY's BODY and as a FLEX target.
constexpr const char* globalName = "GLOBAL";
constexpr const char* rootName = "ReferenceSystemZero";

// The bodies of the table below the root, in slot order. The conversion's
// tables of bodies hold one entry per body, at its position here, so that
// they grow with the bodies there are and not with the largest id.
class TableBodies {
public:
    explicit TableBodies(const KaModel& model) {
        for (int slot = 1; slot < model.bodies.count; ++slot)
            if (model.bodies.data[slot]) slots_.push_back(slot);
    }

    [[nodiscard]] std::size_t count() const { return slots_.size(); }
    [[nodiscard]] int slot(std::size_t position) const { return slots_[position]; }
    // The position of the body in a slot; -1 for slot 0, for an empty slot
    // and for an id outside the table.
    [[nodiscard]] int positionOf(int slot) const {
        const auto found = std::lower_bound(slots_.begin(), slots_.end(), slot);
        return found != slots_.end() && *found == slot ? static_cast<int>(found - slots_.begin()) : -1;
    }

private:
    std::vector<int> slots_;
};

// The names that records of one kind have been written under, and the rule
// that numbers a name already taken: the name followed by "_" and the
// smallest number from 2 up that gives a name not taken, as the conversion
// into a model numbers material names. Names are only ever taken, so the
// smallest free number of a name never goes down, and its search resumes
// where the last one ended (KaNumberedNames). The table keeps views of the
// names it takes, so their text must stay where it is while the table is in
// use: the names tables below take the names they hold themselves. A null
// name is written as the empty text, so the two are one name here.
//
// The views stand in one array, found by their hash and the slots after it
// (a record of every body takes a name, so a set of a node per name would
// cost an allocation per body); the array is kept at most half full.
class TakenNames {
public:
    // Room for count names before the array grows.
    explicit TakenNames(std::size_t count) { resize(count); }

    [[nodiscard]] bool has(const KtStr& name) const { return slots_[find(keyOf(kaMDKeyOf(name)))].data() != nullptr; }
    void take(std::string_view name) {
        name = keyOf(name);
        std::string_view& slot = slots_[find(name)];
        if (slot.data()) return;
        slot = name;
        if (++taken_ * 2 > slots_.size()) resize(taken_);
    }
    void take(const KtStr& name) { take(kaMDKeyOf(name)); }
    // Stores the first free numbered form of base in stored, which then
    // stays as it is, and takes it.
    void takeNumbered(const KtStr& base, KtStr& stored) {
        stored = numbers_.next(
            std::string(kaMDKeyOf(base)), [&base](long long number) { return kaNumberedMergeName(base, number); },
            [this](const KtStr& candidate) { return has(candidate); });
        take(stored);
    }

private:
    // The empty name as a view with text, since a view without text marks
    // an empty slot.
    static std::string_view keyOf(std::string_view name) { return name.data() ? name : std::string_view("", 0); }

    // The slot that holds the name, or the empty slot where it would go.
    [[nodiscard]] std::size_t find(std::string_view name) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = std::hash<std::string_view>()(name) & mask;
        while (slots_[at].data() && slots_[at] != name) at = (at + 1) & mask;
        return at;
    }

    // An array of at least four slots per two names, the names taken kept.
    void resize(std::size_t count) {
        std::size_t size = 16;
        while (size < 2 * count + 2) size *= 2;
        std::vector<std::string_view> old(size);
        old.swap(slots_);
        for (std::string_view name : old)
            if (name.data()) slots_[find(name)] = name;
    }

    std::vector<std::string_view> slots_;
    std::size_t taken_ = 0;
    KaNumberedNames<std::string> numbers_;  // by the base's text
};

// A body of the order of the BODY records: its position (TableBodies), and
// whether it heads a ring of parent ids, which is written under "GLOBAL".
struct PlacedBody {
    std::size_t position;
    bool ringTop;
};

// The order of the BODY records: first the trees below the bodies whose
// parent is the root or missing, in table order, each depth first with
// children in the order of the children lists (bodies whose parent id names
// a body that does not list them follow that body's listed children, in
// table order). Bodies whose parent ids run in a ring are reached from
// nowhere; each such ring comes last, as a tree of its own under "GLOBAL",
// so no body is lost.
class BodyOrder {
public:
    BodyOrder(const KaModel& source, const TableBodies& table)
        : model(source), bodies(table), queued(table.count(), false) {
        indexChildrenByParent();
        const std::size_t n = bodies.count();
        for (std::size_t position = 0; position < n; ++position) {
            if (queued[position]) continue;
            const int parentId = bodyAt(position).parentId();
            if (parentId == 0 || !bodyInSlot(model, parentId)) placeTree(position, false);
        }
        for (std::size_t position = 0; position < n; ++position)
            if (!queued[position]) placeTree(position, true);
    }

    std::vector<PlacedBody> placed;

private:
    [[nodiscard]] const KaBody& bodyAt(std::size_t position) const {
        return *model.bodies.data[bodies.slot(position)];
    }

    // For every body, the positions of the bodies whose parent id is its
    // slot, in table order: one block, firstChild[p] .. firstChild[p + 1].
    void indexChildrenByParent() {
        const std::size_t n = bodies.count();
        std::vector<int> parentPositions(n);
        firstChild.assign(n + 1, 0);
        for (std::size_t position = 0; position < n; ++position) {
            const int parent = bodies.positionOf(bodyAt(position).parentId());
            parentPositions[position] = parent;
            if (parent >= 0) ++firstChild[static_cast<std::size_t>(parent) + 1];
        }
        for (std::size_t p = 0; p < n; ++p) firstChild[p + 1] += firstChild[p];
        childPositions.resize(firstChild[n]);
        std::vector<std::size_t> next(firstChild.begin(), firstChild.end() - 1);
        for (std::size_t position = 0; position < n; ++position)
            if (const int parent = parentPositions[position]; parent >= 0)
                childPositions[next[static_cast<std::size_t>(parent)]++] = position;
    }

    // The position of a listed child that truly belongs below the parent
    // slot: a body of the table whose parent id is that slot; -1 otherwise.
    [[nodiscard]] int positionOfListedChild(const KaBodyObj* child, int parentSlot) const {
        if (!child) return -1;
        const int slot = child->id();
        if (bodyInSlot(model, slot) != child || child->parentId() != parentSlot) return -1;
        return bodies.positionOf(slot);
    }

    void placeTree(std::size_t top, bool ringTop) {
        std::vector<std::size_t> stack{top};
        queued[top] = true;
        std::vector<std::size_t> children;
        while (!stack.empty()) {
            const std::size_t position = stack.back();
            stack.pop_back();
            placed.push_back({position, ringTop && position == top});

            const KaBody& body = bodyAt(position);
            const int slot = bodies.slot(position);
            children.clear();
            for (int i = 0; i < body.numChildren(); ++i) {
                const int child = positionOfListedChild(body.child(i), slot);
                if (child >= 0 && !queued[static_cast<std::size_t>(child)]) {
                    queued[static_cast<std::size_t>(child)] = true;
                    children.push_back(static_cast<std::size_t>(child));
                }
            }
            for (std::size_t i = firstChild[position]; i < firstChild[position + 1]; ++i) {
                const std::size_t child = childPositions[i];
                if (!queued[child]) {
                    queued[child] = true;
                    children.push_back(child);
                }
            }
            stack.insert(stack.end(), children.rbegin(), children.rend());
        }
    }

    const KaModel& model;
    const TableBodies& bodies;
    std::vector<bool> queued;  // per body: placed, or waiting on the stack
    std::vector<std::size_t> firstChild;
    std::vector<std::size_t> childPositions;
};

// The name each body's records are written under: its name with every
// blank made '_', numbered (TakenNames) where a reader would take it for
// another record: the name of an earlier BODY record, or a reserved one.
// The names are given in the order of the BODY records, so the first of two
// bodies keeps the name. The root, which has no BODY record, is named as
// the reader names the root it makes.
class BodyNames {
public:
    explicit BodyNames(const KaModel& source) : model(source), table(source) {
        order = std::move(BodyOrder(model, table).placed);
        // Sized once, so that each name stays where the table of taken
        // names sees it.
        names.resize(table.count());
        renamed.assign(table.count(), false);
        TakenNames taken(table.count() + std::size(kaReservedBodyNames));
        for (const char* reserved : kaReservedBodyNames) taken.take(std::string_view(reserved));
        for (const PlacedBody& placed : order) {
            KtStr& name = names[placed.position];
            const KtStr own = textName(body(placed.position).name());
            if (taken.has(own)) {
                taken.takeNumbered(own, name);
                renamed[placed.position] = true;
            } else {
                name = own;
                taken.take(name);
            }
        }
    }

    [[nodiscard]] const TableBodies& bodies() const { return table; }
    [[nodiscard]] const std::vector<PlacedBody>& recordOrder() const { return order; }
    [[nodiscard]] const KaBody& body(std::size_t position) const {
        return *model.bodies.data[table.slot(position)];
    }
    [[nodiscard]] const KtStr& name(std::size_t position) const { return names[position]; }
    // The name of the body in a slot that holds one; the root's for slot 0.
    [[nodiscard]] const KtStr& nameInSlot(int slot) const {
        return slot == 0 ? root : names[static_cast<std::size_t>(table.positionOf(slot))];
    }
    // The name of a body that need not be one of the table's: its own, with
    // blanks made '_', when it is not.
    [[nodiscard]] KtStr nameOf(const KaBody& body) const {
        const int position = table.positionOf(body.id());
        if (position >= 0 && &this->body(static_cast<std::size_t>(position)) == &body)
            return names[static_cast<std::size_t>(position)];
        return textName(body.name());
    }

    // The PARENT_NAME of a body of the table: "GLOBAL" for a child of the
    // root and for a body whose parent slot holds no body, else the
    // parent's name.
    [[nodiscard]] KtStr parentName(const KaBody& body) const {
        const int parentId = body.parentId();
        if (parentId == 0 || !bodyInSlot(model, parentId)) return KtStr(globalName);
        return nameInSlot(parentId);
    }
    [[nodiscard]] KtStr parentName(const PlacedBody& placed) const {
        return placed.ringTop ? KtStr(globalName) : parentName(body(placed.position));
    }

    // Pushes a warning for each renamed body onto list, in the order of the
    // BODY records; a null list takes nothing.
    void reportRenamings(KtMessageList* list) const {
        for (const PlacedBody& placed : order) reportRenaming(placed.position, list);
    }
    // The same for one body, when it was renamed.
    void reportRenaming(std::size_t position, KtMessageList* list) const {
        if (!renamed[position]) return;
        const KtStr own = textName(body(position).name());
        const KtStr& written = names[position];
        if (kaIsReservedBodyName(own)) {
            ktAddWarningStr(list,
                            "A body has the reserved name \"" + own + "\"; it is written as \"" + written + "\".");
        } else {
            ktAddWarningStr(list,
                            "Two bodies have name \"" + own + "\"; the second is written as \"" + written + "\".");
        }
    }

private:
    const KaModel& model;
    TableBodies table;
    std::vector<PlacedBody> order;
    std::vector<KtStr> names;   // by position
    std::vector<bool> renamed;  // by position
    KtStr root{rootName};
};

// The name each material of the model's list is written under: its own,
// numbered (TakenNames) when an earlier material of the list is written
// under it.
class MaterialNames {
public:
    struct Entry {
        const KaMaterial* material;
        KtStr name;
        bool renamed;
    };

    explicit MaterialNames(const KaModel& model) {
        // Room for every entry at once, so that each name stays where the
        // table of taken names sees it.
        const auto count = static_cast<std::size_t>(model.materials.count);
        TakenNames taken(count);
        entries_.reserve(count);
        for (const KaMaterial* material : KtListRange(model.materials)) {
            if (!material) continue;
            Entry& entry = entries_.emplace_back(Entry{material, material->name, false});
            if (taken.has(entry.name)) {
                taken.takeNumbered(entry.name.isNull() ? KtStr("") : entry.name, entry.name);
                entry.renamed = true;
            } else {
                taken.take(entry.name);
            }
        }
    }

    // The materials of the list, null entries left out, in list order.
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

    // Pushes a warning for each renamed material onto list, in list order;
    // a null list takes nothing.
    void reportRenamings(KtMessageList* list) const {
        for (const Entry& entry : entries_) reportRenaming(entry, list);
    }
    static void reportRenaming(const Entry& entry, KtMessageList* list) {
        if (!entry.renamed) return;
        const KtStr own = entry.material->name.isNull() ? KtStr("") : entry.material->name;
        ktAddWarningStr(list,
                        "Two materials have name \"" + own + "\"; the second is written as \"" + entry.name + "\".");
    }

private:
    std::vector<Entry> entries_;
};

// What the per-body steps look up, gathered once per conversion.
class Lookups {
public:
    Lookups(const KaModelData& data, const BodyNames& bodyNames, const MaterialNames& materialNames)
        : bodies(bodyNames) {
        for (const MaterialNames::Entry& entry : materialNames.entries())
            materialsById.emplace(entry.material->id, &entry);
        groupsByName.reserve(static_cast<std::size_t>(data.sliderGroups.count));
        for (KaMDSliderGroup* group : data.sliderGroups)
            if (group) groupsByName.add(group, group->name);
    }

    // The first material of the model's list with that id, with the name it
    // is written under, or null.
    [[nodiscard]] const MaterialNames::Entry* material(int id) const {
        auto found = materialsById.find(id);
        return found == materialsById.end() ? nullptr : found->second;
    }
    // The first slider group of the text model with that name, or null; a
    // null name finds nothing.
    [[nodiscard]] const KaMDSliderGroup* sliderGroup(const KtStr& name) const { return groupsByName.find(name); }
    // The same groups for the writer of the VERTICES records.
    [[nodiscard]] const KaMDNameIndex<const KaMDSliderGroup>& sliderGroups() const { return groupsByName; }

    const BodyNames& bodies;

private:
    std::unordered_map<int, const MaterialNames::Entry*> materialsById;
    KaMDNameIndex<const KaMDSliderGroup> groupsByName;
};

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

KaMDBody makeBodyRecord(const KaBody& body, const KtStr& name, const KtStr& parentName) {
    KaMDBody record;
    record.name = name;
    record.id = body.id();
    record.idUnset = false;
    KtCoordSystem frame;
    body.getCoordSystem(&frame);
    record.coordinateSystem.fromMatrix(frame);
    record.parentName = parentName;
    return record;
}

// Appends a BODY record for every body below the root, in the order of
// BodyOrder, under the names the bodies are written under.
void addBodyRecords(KaModelData& data, const BodyNames& names) {
    for (const PlacedBody& placed : names.recordOrder())
        data.addBody(
            makeBodyRecord(names.body(placed.position), names.name(placed.position), names.parentName(placed)));
}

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

// The VERTICES record of one body, which is written under name; null, with
// the error pushed, when a blend effect names a slider that the data's
// slider groups do not hold.
std::unique_ptr<KaMDVertices> makeBodyVertices(const KaModel& model, const KaBody& body, const KtStr& name,
                                               const KaMDGeometryBuilder& builder, const Lookups& lookups) {
    auto set = std::make_unique<KaMDVertices>();
    set->name = kaMDVerticesName(ownText(name));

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
        flex->body = ownText(lookups.bodies.nameInSlot(bodyId));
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

// Builds the GEOMETRY record of one body, which is written under name; null,
// with the error pushed, when an element's material id names no material of
// the model. With a null
// builder only the bones are written. A mesh too short for the text model is
// left out with a warning when warnDegenerate is set: the conversion warns
// only while no error is pending, and a task cannot see its caller's list.
// builder gives the vertex numbers of the elements: a KaMDGeometryBuilder,
// or what was kept of one (RegisteredNumbers), asked element after element.
template <class Registry>
std::unique_ptr<KaMDGeometry> makeBodyGeometry(const KaBody& body, const KtStr& name, Registry* builder,
                                               const Lookups& lookups, bool warnDegenerate) {
    auto geometry = std::make_unique<KaMDGeometry>();
    geometry->body = ownText(name);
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
        const MaterialNames::Entry* material = lookups.material(materialId);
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

// Converts the body at a position of the table (TableBodies) into records;
// may run on any thread. Its messages go to records.messages.
void convertBody(const KaModel& model, std::size_t position, const Lookups& lookups, bool mergeDuplicates,
                 bool warnDegenerate, BodyRecords& records) {
    const KaBody& body = lookups.bodies.body(position);
    const KtStr& name = lookups.bodies.name(position);
    const bool hasGeometry = body.hasGeometry();
    if (!hasGeometry && body.boneCount == 0) return;
    const KtMessagesOfTask scope(records.messages);
    std::optional<KaMDGeometryBuilder> builder;
    if (hasGeometry) {
        builder.emplace(body, mergeDuplicates);
        records.vertices = makeBodyVertices(model, body, name, *builder, lookups);
        if (!records.vertices) {
            records.failed = true;
            return;
        }
    }
    records.geometry = makeBodyGeometry(body, name, builder ? &*builder : nullptr, lookups, warnDegenerate);
    records.failed = !records.geometry;
}

// What the writing of a body's VERTICES section keeps for its GEOMETRY
// section: the numbers of its elements. A body with bones and no geometry
// keeps nothing: its record is made from the body alone.
struct HeldGeometry {
    RegisteredNumbers numbers;
    bool hasGeometry = false;
};

// Converts the VERTICES record of the body at a position of the table and
// keeps what its GEOMETRY record is to be made from; may run on any thread.
// Its messages go to records.messages.
void convertBodyVertices(const KaModel& model, std::size_t position, const Lookups& lookups, BodyRecords& records,
                         HeldGeometry& held) {
    const KaBody& body = lookups.bodies.body(position);
    if (!body.hasGeometry()) return;
    const KtMessagesOfTask scope(records.messages);
    const KaMDGeometryBuilder builder(body, true);
    records.vertices = makeBodyVertices(model, body, lookups.bodies.name(position), builder, lookups);
    if (!records.vertices) {
        records.failed = true;
        return;
    }
    held.hasGeometry = true;
    held.numbers.keep(builder, body);
}

// Makes the GEOMETRY record of the body at a position of the table from
// what convertBodyVertices kept; may run on any thread. Its messages go to
// records.messages.
void convertBodyGeometry(std::size_t position, const Lookups& lookups, BodyRecords& records, HeldGeometry& held) {
    const KaBody& body = lookups.bodies.body(position);
    const KtStr& name = lookups.bodies.name(position);
    if (!held.hasGeometry && body.boneCount == 0) return;
    const KtMessagesOfTask scope(records.messages);
    if (held.hasGeometry) {
        held.numbers.begin(body);
        records.geometry = makeBodyGeometry(body, name, &held.numbers, lookups, true);
        // Numbers that do not fit the elements would make a wrong record;
        // the registry gives none such, but should it, the conversion fails
        // instead of writing one.
        if (records.geometry && !held.numbers.matched()) records.geometry.reset();
    } else {
        records.geometry =
            makeBodyGeometry(body, name, static_cast<const KaMDGeometryBuilder*>(nullptr), lookups, true);
    }
    held.numbers.release();
    records.failed = !records.geometry;
}

bool rootHoldsGeometry(const KaModel& model) {
    const KaBody* root = bodyInSlot(model, 0);
    return root && (root->hasGeometry() || root->boneCount > 0);
}

// Appends a MATERIAL record for every material of the model's list, in list
// order, under the names the materials are written under.
void addMaterialRecords(KaModelData& data, const MaterialNames& names) {
    for (const MaterialNames::Entry& entry : names.entries()) {
        KaMDMaterial record;
        record.setFromMaterial(*entry.material);
        record.name = entry.name;
        data.addMaterial(record);
    }
}

// The records that come before any body's VERTICES and GEOMETRY: the combine
// flag, the slider groups (replaced), the units, the BODY and the MATERIAL
// records; then a warning onto renamings (when not null) for each body and
// each material written under a name of its own, bodies first, as the
// records stand in the file.
void convertLeadingRecords(KaModelData& data, const KaModel& model, const BodyNames& bodyNames,
                           const MaterialNames& materialNames, KtMessageList* renamings) {
    data.combineVertexNormals = model.combineVertexNormals;
    data.sliderGroups.deleteAll();
    for (const KaMDSliderGroup* group : KtListRange(model.sliderGroups))
        if (group) data.addSliderGroup(*group);
    data.lengthUnits = model.lengthUnits;
    data.lengthScale = model.lengthScale;
    data.angleUnits = model.angleUnits;
    data.angleScale = model.angleScale;
    addBodyRecords(data, bodyNames);
    addMaterialRecords(data, materialNames);
    bodyNames.reportRenamings(renamings);
    materialNames.reportRenamings(renamings);
}

// --- A model written while it is converted ----------------------------------

// Whether the numbers the records take from a vertex, its effects and a
// bone are finite, as the readers of the text model file take numbers:
// positions, the weights and vectors of effects, texture coordinates and
// bones. A body with another number is left to the whole conversion, whose
// writer refuses it with a message that names the record.
bool pointFinite(const KtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool effectNumbersFinite(const Ka_VertexEffect& effect) {
    switch (effect.kind) {
    case Ka_VertexEffect::flexKind: return std::isfinite(static_cast<const KaVertexFlexEffect&>(effect).weight);
    case Ka_VertexEffect::flex2Kind: return std::isfinite(static_cast<const KaVertexFlex2Effect&>(effect).weight);
    case Ka_VertexEffect::blendKind: return pointFinite(static_cast<const KaVertexBlendEffect&>(effect).vector);
    default: return true;
    }
}

constexpr auto bonesFinite = [](const auto& list, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count; ++k)
        if (!pointFinite(list[k]->first) || !pointFinite(list[k]->second)) return false;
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
    // One walk of the vertices: their numbers and their effects' are
    // finite, and every blend effect names a slider that reads back.
    auto verticesWritable = [&sliders](const auto& list, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k) {
            const auto& element = *list[k];
            for (const KaVertex& vertex : element.vertices) {
                if (!pointFinite(vertex)) return false;
                for (const Ka_VertexEffect* effect : vertex.effects) {
                    if (!effect) continue;
                    if (!effectNumbersFinite(*effect)) return false;
                    if (effect->kind != Ka_VertexEffect::blendKind) continue;
                    const auto& blend = static_cast<const KaVertexBlendEffect&>(*effect);
                    // Names held where the last effect's were passed already.
                    if (sliders.sameNamesAsLast(blend)) continue;
                    const auto [group, sliderIndex] = sliders.find(blend);
                    if (!group || sliderIndex < 0) return false;
                    if (!kaMDIsWritableName(blend.sliderGroupName)) return false;
                }
            }
            if constexpr (requires { element.textureCoords; }) {
                for (const KaTextureCoords& uv : element.textureCoords)
                    if (!std::isfinite(uv.u) || !std::isfinite(uv.v)) return false;
            }
        }
        return true;
    };
    auto meshesKept = [](const auto& list, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k)
            if (list[k]->vertices.count < 3) return false;
        return true;
    };
    // The record kinds are the bones and the kinds whose vertices are
    // walked: the two walks below see every number a record takes.
    static_assert(std::tuple_size_v<decltype(recordKinds)> == 1 + std::tuple_size_v<decltype(kaModelVertexKinds)>);
    return everyList(body, recordKinds, materialsKnown) && everyList(body, meshKinds, meshesKept) &&
           everyList(body, kaModelVertexKinds, verticesWritable) && everyList(body, std::tuple{kaBoneKind}, bonesFinite);
}

// Whether the names that the bodies' VERTICES and GEOMETRY records take from
// the model all read back: each body's name as a GEOMETRY's BODY, as part of
// its vertex set's name and as a FLEX target, and each material's name as a
// MATERIAL_GROUP's MATERIAL. The root is named as a FLEX target by the
// reader's own name for it. The slider names of the BLEND records are those
// of the groups, which the leading sections check.
bool derivedNamesReadBack(const BodyNames& bodyNames, const MaterialNames& materialNames) {
    for (std::size_t position = 0; position < bodyNames.bodies().count(); ++position) {
        const KtStr& name = bodyNames.name(position);
        if (!kaMDIsWritableValue(name) || kaMDHoldsBlankOrTab(name)) return false;
        if (!kaMDIsWritableName(name) || !kaMDIsWritableName(kaMDVerticesName(name))) return false;
    }
    for (const MaterialNames::Entry& entry : materialNames.entries())
        if (!kaMDIsWritableName(entry.name)) return false;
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
    const BodyNames bodyNames(model);
    const MaterialNames materialNames(model);
    // A warning pushed over an error would hide it from the caller.
    convertLeadingRecords(*this, model, bodyNames, materialNames, ktErrorPending() ? nullptr : &ktGlobalMessages);

    const Lookups lookups(*this, bodyNames, materialNames);
    const bool warnDegenerate = !ktErrorPending();
    // The bodies below the root, side by side, each on its own message list;
    // they are taken in table order, up to the first body that failed, as
    // one body after the other would have added them.
    std::vector<BodyRecords> converted(bodyNames.bodies().count());
    KtDArray<KaMDGeometry*> bodyGeometries;
    ktParallelForInTurn(
        converted.size(),
        [&](std::size_t i) {
            convertBody(model, i, lookups, mergeDuplicates, warnDegenerate, converted[i]);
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
    const BodyNames bodyNames(model);
    const MaterialNames materialNames(model);
    const auto position = static_cast<std::size_t>(bodyNames.bodies().positionOf(bodyIndex));
    addBody(makeBodyRecord(*body, bodyNames.name(position), bodyNames.parentName(*body)));
    if (!ktErrorPending()) bodyNames.reportRenaming(position, &ktGlobalMessages);

    // The names this data holds, looked up through a set rather than by
    // walking the records for each material.
    std::unordered_set<std::string_view> held;
    held.reserve(static_cast<std::size_t>(materials.count));
    for (const KaMDMaterial* material : materials)
        if (material && !material->name.isNull()) held.insert(kaMDKeyOf(material->name));
    // The materials used come in list order, as the names are listed, so
    // the name of each is found by walking on from the last one's.
    KtList<KaMaterial*> used;
    model.materialsUsedByBody(used, bodyIndex);
    const std::vector<MaterialNames::Entry>& entries = materialNames.entries();
    std::size_t next = 0;
    for (const KaMaterial* material : KtListRange(used)) {
        while (next < entries.size() && entries[next].material != material) ++next;
        if (next == entries.size()) break;
        const MaterialNames::Entry& entry = entries[next++];
        // A null name is no name this data has (findMaterial finds nothing).
        if (!entry.name.isNull() && held.count(kaMDKeyOf(entry.name))) continue;
        KaMDMaterial record;
        record.setFromMaterial(*material);
        record.name = entry.name;
        const KaMDMaterial* added = addMaterial(record);
        if (!added->name.isNull()) held.insert(kaMDKeyOf(added->name));
        if (!ktErrorPending()) MaterialNames::reportRenaming(entry, &ktGlobalMessages);
    }

    kaMergeDuplicateVertices = mergeDuplicates ? 1 : 0;
    const Lookups lookups(*this, bodyNames, materialNames);
    BodyRecords records;
    convertBody(model, position, lookups, mergeDuplicates, !ktErrorPending(), records);
    ktAppendMessages(ktGlobalMessages, records.messages);
    if (records.vertices) vertexSets.append(records.vertices.release());
    if (records.geometry) geometries.append(records.geometry.release());
    kaMergeDuplicateVertices = 1;
}

void KaModelData::addModelBodies(const KaModel& model) {
    const BodyNames names(model);
    addBodyRecords(*this, names);
    if (!ktErrorPending()) names.reportRenamings(&ktGlobalMessages);
}

void KaModelData::addModelBodyTree(const KaBody& body) {
    kaWalkBodySubtree(&body, [this](const KaBody& next) { addModelBody(next); });
}

void KaModelData::addModelBody(const KaBody& body) {
    const KaBody* parent = body.parentId() == 0 ? nullptr : body.parent();
    addBody(makeBodyRecord(body, textName(body.name()), parent ? textName(parent->name()) : KtStr(globalName)));
}

void KaModelData::addModelMaterials(const KaModel& model) {
    const MaterialNames names(model);
    addMaterialRecords(*this, names);
    if (!ktErrorPending()) names.reportRenamings(&ktGlobalMessages);
}

void KaModelData::addModelMaterial(const KaMaterial& material) {
    KaMDMaterial record;
    record.setFromMaterial(material);
    addMaterial(record);
}

bool KaModelData::addBodyVertices(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder& builder) {
    const BodyNames bodyNames(model);
    const MaterialNames materialNames(model);
    std::unique_ptr<KaMDVertices> set =
        makeBodyVertices(model, body, bodyNames.nameOf(body), builder, Lookups(*this, bodyNames, materialNames));
    if (!set) return false;
    vertexSets.append(set.release());
    return true;
}

bool KaModelData::addBodyGeometry(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder* builder) {
    const BodyNames bodyNames(model);
    const MaterialNames materialNames(model);
    const Lookups lookups(*this, bodyNames, materialNames);
    std::unique_ptr<KaMDGeometry> geometry =
        makeBodyGeometry(body, bodyNames.nameOf(body), builder, lookups, !ktErrorPending());
    if (!geometry) return false;
    geometries.append(geometry.release());
    return true;
}

bool kaMDWriteModelWhileConverting(const KaModel& model, const char* path) {
    // Only a model that writeFile would write with no message but the
    // file's own can be written so: a conversion message, or a refused name,
    // would stand before the file is opened. The warnings of the records
    // written under names of their own are the one exception: they are
    // known before any body is converted, and are pushed, as the conversion
    // pushes them, once the model is sure to be written so.
    if (ktErrorPending() || rootHoldsGeometry(model)) return false;
    const BodyNames bodyNames(model);
    const MaterialNames materialNames(model);
    if (!derivedNamesReadBack(bodyNames, materialNames)) return false;
    KaModelData leading;
    KtMessageList renamings;
    convertLeadingRecords(leading, model, bodyNames, materialNames, &renamings);
    KtMessageList refused;
    if (!kaMDRecordsReadBack(leading, &refused)) return false;
    const Lookups lookups(leading, bodyNames, materialNames);
    const KaMDSliderGroupLookup sliderGroups(lookups.sliderGroups());
    const std::size_t bodies = bodyNames.bodies().count();
    std::atomic<bool> quiet{true};
    ktParallelFor(bodies, [&](std::size_t i) {
        if (quiet.load(std::memory_order_relaxed) && !convertsQuietly(bodyNames.body(i), lookups))
            quiet.store(false, std::memory_order_relaxed);
    });
    if (!quiet.load()) return false;
    ktAppendMessages(ktGlobalMessages, renamings);

    std::vector<BodyRecords> converted(bodies);
    std::vector<HeldGeometry> held(bodies);
    std::vector<std::size_t> numbers(bodies);
    for (std::size_t i = 0; i < bodies; ++i) numbers[i] = numbersOfBody(&bodyNames.body(i));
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
                BodyRecords& records = converted[i];
                convertBodyVertices(model, i, lookups, records, held[i]);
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
                BodyRecords& records = converted[i];
                convertBodyGeometry(i, lookups, records, held[i]);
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
