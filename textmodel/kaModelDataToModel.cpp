// Turning a text model into a model. The text model refers to bodies,
// materials, vertex sets and slider groups by name; the model by integer id.
// Every name is resolved once, in a fixed order: materials and bodies first,
// geometry last. The lookups go through indexes built once per step, so each
// step is linear in the text model's size (up to the logarithm of a lookup
// of the material names' sets).
#include "textmodel/kaModelDataToModel.h"

#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaModel.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "model/kaElementKinds.h"
#include "textmodel/KaMDNameIndex.h"
#include "textmodel/kaDefaultMaterials.h"
#include "textmodel/kaMergeNames.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The text of a name for a message; a null name shows as the empty text.
const char* messageText(const KtStr& name) { return name.isNull() ? "" : name.c_str(); }

// The model's material names and ids while materials are added, and the
// lowest-unused-id and unique-name rules over them.
class MaterialNames {
public:
    explicit MaterialNames(const KaModel& model) {
        for (const KaMaterial* material : KtListRange(model.materials)) {
            if (!material) continue;
            if (!material->name.isNull()) names.insert(material->name);
            ids.insert(material->id);
        }
    }

    [[nodiscard]] bool has(const KtStr& name) const { return !name.isNull() && names.count(name) > 0; }

    // The smallest id from 1 up that no material has. Ids are only ever
    // added, so the answer never goes down and the search resumes where it
    // stopped.
    int lowestUnusedId() {
        while (ids.count(lowestCandidate) > 0) ++lowestCandidate;
        return lowestCandidate;
    }

    // name + "_" + n for the smallest n from 2 up that is free; the caller
    // adds it at once.
    KtStr uniqueName(const KtStr& name) {
        return numbered.next(name, [this](const KtStr& candidate) { return has(candidate); });
    }

    void add(const KtStr& name, int id) {
        if (!name.isNull()) names.insert(name);
        ids.insert(id);
    }

private:
    std::set<KtStr> names;
    std::set<int> ids;
    int lowestCandidate = 1;
    KaNumberedMergeNames numbered;
};

bool makeModelMaterials(const KaModelData& data, KaModel& model, bool withBoneMaterial, bool skipExisting,
                        KaMDMaterialRenameMap& renames) {
    MaterialNames names(model);
    const KtStr boneMaterial = kaBoneMaterialName();
    for (const KaMDMaterial* record : data.materials) {
        if (!record) continue;
        const KtStr& name = record->name;
        const bool isBoneMaterial = name == boneMaterial;
        if (isBoneMaterial && !withBoneMaterial) continue;
        if (isBoneMaterial && names.has(boneMaterial)) continue;
        KtStr candidate = name;
        if (names.has(name)) {
            if (skipExisting) continue;
            candidate = names.uniqueName(name);
            renames.emplace(name, candidate);
        }
        KaMaterial material = kaMDMakeMaterial(*record);
        material.id = names.lowestUnusedId();
        material.name = candidate;
        if (!model.addMaterialCopy(material)) return false;
        names.add(candidate, material.id);
    }
    return true;
}

// Pushes text assembled from pieces as an error, never as a format.
void reportAssembled(std::initializer_list<const char*> pieces) {
    KtStr text("");
    for (const char* piece : pieces) text.append(piece);
    ktReportErrorStr(text);
}

bool makeBodies(const KaModelData& data, KaModel& model) {
    if (model.bodies.count == 0 || !model.bodies.data[0])
        if (!model.addRootBody()) return false;

    // Each name of the table with the lowest id that carries it; the table
    // is walked in id order, so the first entry of a name stays. The keys
    // are the texts of the bodies' own names, which stay while bodies are
    // added.
    std::unordered_map<std::string_view, int> idsByName;
    for (const KaBody* body : model.bodies)
        if (body && !body->bodyName.isNull()) idsByName.try_emplace(kaMDNameKey(body->bodyName), body->id());

    int runningId = 1;
    for (const KaMDBody* record : data.bodies) {
        if (!record) continue;
        const int id = record->idUnset ? runningId : record->id;
        if (id < 1 || id > kaMaxBodyId) {
            ktReportError("Body \"%s\" has an invalid id (%d).", messageText(record->name), id);
            return false;
        }
        if (id < model.bodies.count && model.bodies.data[id]) {
            ktReportError("Multiple bodies have id %d.", id);
            return false;
        }

        // Exactly "GLOBAL" is the root; otherwise a body placed before with
        // exactly that name; otherwise "GLOBAL" in any case is the root.
        const KtStr& parentName = record->parentName;
        int parentId = -1;
        if (parentName == "GLOBAL") {
            parentId = 0;
        } else if (auto found = parentName.isNull() ? idsByName.end() : idsByName.find(kaMDNameKey(parentName));
                   found != idsByName.end()) {
            parentId = found->second;
        } else if (!parentName.isNull() && parentName.compareNoCase("GLOBAL") == 0) {
            parentId = 0;
        }
        if (parentId < 0) {
            reportAssembled({"Body \"", messageText(record->name), "\" specifies a parent body, \"",
                             messageText(parentName), "\", that does not exist."});
            return false;
        }

        KaBody body;
        body.setId(id);
        body.parentBodyId = parentId;
        body.bodyName = record->name;
        body.coordSystem = record->frame();
        if (!model.addBodyCopy(body)) return false;
        if (!record->name.isNull()) idsByName.try_emplace(kaMDNameKey(record->name), id);
        runningId = id + 1;
    }
    return true;
}

// Checks a 1-based index into n entries with the reader's own messages.
bool checkVertexIndex(int index, int n, const char* kind) {
    if (index < 1) {
        ktReportError("A %s references a vertex using an invalid index (%d).", kind, index);
        return false;
    }
    if (index > n) {
        ktReportError("A %s references a vertex (%d) that does not exist.", kind, index);
        return false;
    }
    return true;
}

// A string with text of its own: a string of the records shares its
// representation with every copy, and handles of one representation must
// not be copied on two threads at once (KtStr.h), so a task never copies
// one.
KtStr ownCopy(const KtStr& text) {
    return text.isNull() ? KtStr() : KtStr(text.c_str(), static_cast<int>(text.length()));
}

// The kinds a GEOMETRY record gives, in the order they are handed to the
// model.
constexpr std::tuple convertedKinds{kaBoneKind,         kaPolygonKind,              kaTexturedPolygonKind,
                                    kaTriangleMeshKind, kaTexturedTriangleMeshKind, kaLineKind};

// One Value<Element> for each kind of a tuple of kinds; [kind] is the one
// of that kind.
template <template <class> class Value, class Kinds>
struct PerKind;
template <template <class> class Value, class... Kinds>
struct PerKind<Value, std::tuple<Kinds...>> {
    std::tuple<Value<typename Kinds::Type>...> values;

    template <class Kind>
    Value<typename Kind::Type>& operator[](const Kind&) {
        return std::get<Value<typename Kind::Type>>(values);
    }
    template <class Kind>
    const Value<typename Kind::Type>& operator[](const Kind&) const {
        return std::get<Value<typename Kind::Type>>(values);
    }
};

// The elements of one kind that one record gave, in the order they were
// made.
template <class Element>
using MadeElements = std::vector<Element*>;

// A number of elements of one kind, or a place in its vector.
template <class Element>
struct ElementNumber {
    std::size_t value = 0;
};

// Where the elements of one record go in the model's vectors, which already
// hold a null entry for each: the place of each kind's first element.
using ElementPlaces = PerKind<ElementNumber, std::decay_t<decltype(convertedKinds)>>;

// The kinds whose records a material group holds apart from its bones: the
// model's kind and the group's records of it.
template <class Element, class Records>
struct RecordedKind {
    KaElementKind<Element> kind;
    Records KaMDMaterialGroup::*records;
};

constexpr std::tuple recordedKinds{
    RecordedKind<KaPolygon, KaMDIndexList>{kaPolygonKind, &KaMDMaterialGroup::polygons},
    RecordedKind<KaTexturedPolygon, KaMDTexturedIndexList>{kaTexturedPolygonKind, &KaMDMaterialGroup::texturedPolygons},
    RecordedKind<KaTriangleMesh, KaMDIndexList>{kaTriangleMeshKind, &KaMDMaterialGroup::triangleStrips},
    RecordedKind<KaTexturedTriangleMesh, KaMDTexturedIndexList>{kaTexturedTriangleMeshKind,
                                                                &KaMDMaterialGroup::texturedTriangleStrips},
    RecordedKind<KaLine, KaMDIndexList>{kaLineKind, &KaMDMaterialGroup::lines}};

// The number of elements of each kind that records hold.
using ElementCounts = PerKind<ElementNumber, std::decay_t<decltype(kaModelVertexKinds)>>;

// The elements of one record until they are handed to the model; whatever
// is still held when it goes was never handed over and is deleted.
struct ConvertedGeometry {
    KaBody* body = nullptr;
    PerKind<MadeElements, std::decay_t<decltype(convertedKinds)>> made;

    ConvertedGeometry() = default;
    ConvertedGeometry(const ConvertedGeometry&) = delete;
    ConvertedGeometry& operator=(const ConvertedGeometry&) = delete;
    ~ConvertedGeometry() {
        kaForEachKind(convertedKinds, [this](const auto& kind) { kaDeleteAll(made[kind]); });
    }

    // Enters the elements into the model's vectors, at their places, and
    // the body's lists, as the conversion in turn would have entered them: as
    // addPolygonCopy and its kin would enter a copy, but without their trim
    // (the step trims each body once). Records of different bodies may be
    // handed over side by side.
    void handToPlaces(KaModel& model, const ElementPlaces& at) {
        kaForEachKind(convertedKinds, [&](const auto& kind) {
            putAt(made[kind], model.*kind.elements, at[kind].value, kind.addToBody);
        });
    }

private:
    template <class T>
    void putAt(std::vector<T*>& made, std::vector<T*>& elements, std::size_t place, void (KaBody::*addToBody)(T*)) {
        for (T* element : made) {
            elements[place++] = element;
            (body->*addToBody)(element);
        }
        made.clear();
    }
};

// The lookups of the geometry step, made once from the model and the
// records before any record is converted, and only read after: each name
// finds the first body (in id order), material, vertex set or slider group
// that carries it. Walking a list holds its nodes, which writes to them, so
// the FLEX records of each vertex set, which several geometries may share,
// are walked here once.
struct GeometryLookups {
    GeometryLookups(const KaModelData& data, const KaModel& model) {
        for (KaBody* body : model.bodies)
            if (body) bodiesByName.add(body, body->bodyName);
        for (KaMaterial* material : KtListRange(model.materials))
            if (material) materialsByName.add(material, material->name);
        flexesOfSet.resize(static_cast<std::size_t>(data.vertexSets.count));
        setsByName.reserve(static_cast<std::size_t>(data.vertexSets.count));
        for (int i = 0; i < data.vertexSets.count; ++i) {
            const KaMDVertices* set = data.vertexSets.data[i];
            if (!set) continue;
            if (!set->name.isNull()) setsByName.try_emplace(kaMDNameKey(set->name), i);
            for (KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects))
                if (flex) flexesOfSet[static_cast<std::size_t>(i)].push_back(flex);
        }
        for (const KaMDSliderGroup* group : data.sliderGroups)
            if (group) groupsByName.add(group, group->name);
    }

    // The index of the vertex set a geometry names; -1 when none.
    [[nodiscard]] int setIndexOf(const KaMDGeometry& geometry) const {
        if (geometry.vertices.isNull()) return -1;
        const auto found = setsByName.find(kaMDNameKey(geometry.vertices));
        return found == setsByName.end() ? -1 : found->second;
    }

    KaMDNameIndex<KaBody> bodiesByName;
    KaMDNameIndex<KaMaterial> materialsByName;
    std::unordered_map<std::string_view, int> setsByName;  // the first set of each name, by its index
    KaMDNameIndex<const KaMDSliderGroup> groupsByName;
    std::vector<std::vector<KaMDFlexVEffects*>> flexesOfSet;  // by set index, null records left out
};

// The conversion of one GEOMETRY record into the elements it gives. It only
// reads the records, the lookups and the bodies, and keeps what it makes to
// itself, so records can be converted side by side; its messages go to
// ktGlobalMessages of the running thread.
class GeometryConverter {
public:
    GeometryConverter(const GeometryLookups& lookups, bool bones, const KaMDMaterialRenameMap* map)
        : lookups(lookups), withBones(bones), renames(map) {}

    ~GeometryConverter() { deleteEffects(); }

    GeometryConverter(const GeometryConverter&) = delete;
    GeometryConverter& operator=(const GeometryConverter&) = delete;

    // Converts the record with the vertex set of that index (-1 when it
    // names none) into out; false after an error, with the elements made
    // before it in out.
    bool convert(const KaMDGeometry& geometry, const KaMDVertices* vertexSet, int setIndex, ConvertedGeometry& out) {
        converted = &out;
        body = lookups.bodiesByName.find(geometry.body);
        if (!body) {
            reportAssembled({"GEOMETRY section specifies a body, \"", messageText(geometry.body),
                             "\", that does not exist."});
            return false;
        }
        out.body = body;
        set = vertexSet;
        flexes = setIndex >= 0 ? &lookups.flexesOfSet[static_cast<std::size_t>(setIndex)] : nullptr;
        textureCoords = &geometry.textureCoordinates;
        if (!collectEffects(geometry)) return false;
        for (const KaMDMaterialGroup* group : KtListRange(geometry.materialGroups))
            if (group && !convertGroup(*group)) return false;
        deleteEffects();
        return true;
    }

private:
    [[nodiscard]] int vertexCount() const { return set ? set->coordinates.count : 0; }

    // The effects of every vertex of the set: its FLEX effects, then its
    // BLEND effects, one run of effectStore per vertex. A first walk makes
    // every check, in the order the effects come, and counts each vertex's
    // effects; the second makes them into their places. So the store is one
    // block, and an element vertex takes clones of its run in one piece.
    bool collectEffects(const KaMDGeometry& geometry) {
        deleteEffects();
        if (!set) return true;
        const int n = vertexCount();
        effectStarts.assign(static_cast<std::size_t>(n) + 1, 0);
        for (const KaMDFlexVEffects* flex : *flexes) {
            if (!lookups.bodiesByName.find(flex->body)) {
                reportAssembled({"A flexible vertex effect on body \"", messageText(geometry.body),
                                 "\" flexes to a non-existing body \"", messageText(flex->body), "\"."});
                return false;
            }
            for (const KaMDFlexVEffects::Weight& weight : flex->weights) {
                if (!checkVertexIndex(weight.vertex, n, "FLEX")) return false;
                ++effectStarts[static_cast<std::size_t>(weight.vertex)];
            }
        }
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            if (!blend) continue;
            const KaMDSliderGroup* group = lookups.groupsByName.find(blend->sliderGroup);
            if (!group) {
                reportAssembled({"Invalid SLIDER_GROUP '", messageText(blend->sliderGroup), "' specified."});
                return false;
            }
            if (blend->sliderIndex < 0 || blend->sliderIndex >= group->sliders.count) {
                KtStr text;
                text.format("A BLEND references a slider (%d) that does not exist in group \"", blend->sliderIndex);
                text.append(messageText(group->name));
                text.append("\".");
                ktReportErrorStr(text);
                return false;
            }
            for (const KaMDBlendVEffects::Vector& v : blend->vectors) {
                if (!checkVertexIndex(v.vertex, n, "BLEND")) return false;
                ++effectStarts[static_cast<std::size_t>(v.vertex)];
            }
        }

        // Vertex i (1-based) has the run from effectStarts[i - 1] to
        // effectStarts[i]; effectNext is where its next effect goes.
        for (std::size_t i = 1; i < effectStarts.size(); ++i) effectStarts[i] += effectStarts[i - 1];
        effectNext.assign(effectStarts.begin(), effectStarts.end() - 1);
        effectStore.assign(static_cast<std::size_t>(effectStarts.back()), nullptr);
        auto place = [this](int vertex, Ka_VertexEffect* effect) {
            effectStore[static_cast<std::size_t>(effectNext[static_cast<std::size_t>(vertex - 1)]++)] = effect;
        };
        for (const KaMDFlexVEffects* flex : *flexes) {
            const KaBody* target = lookups.bodiesByName.find(flex->body);
            const bool towardParent = target->id() == body->parentId();
            for (const KaMDFlexVEffects::Weight& weight : flex->weights)
                place(weight.vertex, towardParent ? static_cast<Ka_VertexEffect*>(new KaVertexFlexEffect(weight.weight))
                                                  : new KaVertexFlex2Effect(weight.weight, target->id()));
        }
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            if (!blend) continue;
            const KaMDSliderGroup* group = lookups.groupsByName.find(blend->sliderGroup);
            // The effects of this record share these two names, and no
            // string of another record's elements.
            const KtStr groupName = ownCopy(group->name);
            const KtStr slider = ownCopy(group->sliders.data[blend->sliderIndex]);
            for (const KaMDBlendVEffects::Vector& v : blend->vectors)
                place(v.vertex, new KaVertexBlendEffect(KtPoint{v.x, v.y, v.z}, groupName, slider));
        }
        return true;
    }

    void deleteEffects() {
        for (Ka_VertexEffect* effect : effectStore) delete effect;
        effectStore.clear();
        effectStarts.clear();
        effectNext.clear();
    }

    // Vertex index of the set (1-based) as an element vertex: its position
    // and clones of its effects, built in the raw slot at.
    void constructVertex(KaVertex* at, int index) {
        auto* vertex = new (at) KaVertex(set->coordinates.data[index - 1]);
        const int begin = effectStarts[static_cast<std::size_t>(index - 1)];
        const int count = effectStarts[static_cast<std::size_t>(index)] - begin;
        if (count == 0) return;  // most vertices have none
        // The list is sized once; its entries stay null until their clones
        // are made, so that a failed clone leaves a list the vertex can free.
        vertex->effects.setSize(count);
        for (int j = 0; j < count; ++j) vertex->effects.data[j] = nullptr;
        for (int j = 0; j < count; ++j)
            vertex->effects.data[j] = effectStore[static_cast<std::size_t>(begin + j)]->clone();
    }

    // The vertices of one element into out, which starts empty. Every index
    // is checked before the block is made, so that it is made once, with
    // its final size.
    bool buildVertices(KtDArray<KaVertex>& out, const int* indices, int n, const char* kind) {
        for (int j = 0; j < n; ++j)
            if (!checkVertexIndex(indices[j], vertexCount(), kind)) return false;
        out.allocate(n);
        for (int j = 0; j < n; ++j) constructVertex(out.data + j, indices[j]);
        return true;
    }

    // The vertices and texture coordinates of one textured element into out
    // and coords (emptied first); each pair's vertex index is checked before
    // its texture coordinate index.
    bool buildTexturedVertices(KtDArray<KaVertex>& out, const KaMDTVertexIndex* pairs, int n, const char* kind) {
        coords.setSize(0);
        for (int j = 0; j < n; ++j) {
            if (!checkVertexIndex(pairs[j].vertex, vertexCount(), kind)) return false;
            const int uv = pairs[j].textureCoordinate;
            if (uv < 1 || uv > textureCoords->count) {
                ktReportError("Invalid texture coordinate index.");
                return false;
            }
        }
        out.allocate(n);
        coords.setSize(n);
        for (int j = 0; j < n; ++j) {
            constructVertex(out.data + j, pairs[j].vertex);
            const KaTextureCoords& uv = textureCoords->data[pairs[j].textureCoordinate - 1];
            new (coords.data + j) KaTextureCoords(uv.u, uv.v);
        }
        return true;
    }

    // A fresh mesh takes its body id before its vertices, so that setting
    // the id cannot turn a flex2 effect of a vertex into one toward its own
    // body.
    template <class Mesh>
    void startMesh(Mesh& mesh, int materialId) {
        mesh.materialId = materialId;
        mesh.setBodyId(body->id());
    }

    // A new element on the heap, or null with the allocation error reported.
    template <class T, class... Args>
    static T* newElement(Args... args) {
        T* element = new (std::nothrow) T(args...);
        if (!element) ktReportError("Memory allocation error.");
        return element;
    }

    bool convertGroup(const KaMDMaterialGroup& group) {
        const KtStr* name = &group.material;
        if (renames && !group.material.isNull()) {
            auto renamed = renames->find(group.material);
            if (renamed != renames->end()) name = &renamed->second;
        }
        const KaMaterial* material = lookups.materialsByName.find(*name);
        if (!material) {
            KtStr text("MATERIAL_GROUP specifies a material, \"");
            text.append(messageText(*name));
            text.append("\"");
            if (*name != group.material) {
                text.append(" (renamed from \"");
                text.append(messageText(group.material));
                text.append("\")");
            }
            text.append(", that does not exist.");
            ktReportErrorStr(text);
            return false;
        }
        const int bodyId = body->id();
        const int materialId = material->id;

        if (withBones) {
            for (const KaMDBone& record : group.bones) {
                std::unique_ptr<KaBone> bone(newElement<KaBone>(KaBone{bodyId, materialId, record.start, record.end}));
                if (!bone) return false;
                converted->made[kaBoneKind].push_back(bone.release());
            }
        }

        for (int k = 0; k < group.polygons.elementCount(); ++k) {
            std::unique_ptr<KaPolygon> polygon(newElement<KaPolygon>(bodyId, materialId));
            if (!polygon) return false;
            if (!buildVertices(polygon->vertices, group.polygons.element(k), group.polygons.elementSize(k), "POLYGON"))
                return false;
            kaMDRemoveDuplicateVertices(polygon->vertices, nullptr);
            if (polygon->vertices.count < 3) {
                ktReportWarning("Degenerate polygon removed");
                continue;
            }
            converted->made[kaPolygonKind].push_back(polygon.release());
        }
        for (int k = 0; k < group.texturedPolygons.elementCount(); ++k) {
            std::unique_ptr<KaTexturedPolygon> polygon(newElement<KaTexturedPolygon>(bodyId, materialId));
            if (!polygon) return false;
            if (!buildTexturedVertices(polygon->vertices, group.texturedPolygons.element(k),
                                       group.texturedPolygons.elementSize(k), "TEXTURED_POLYGON"))
                return false;
            kaMDRemoveDuplicateVertices(polygon->vertices, &coords);
            if (polygon->vertices.count < 3) {
                ktReportWarning("Degenerate polygon removed.");
                continue;
            }
            polygon->setTextureCoords(coords);
            converted->made[kaTexturedPolygonKind].push_back(polygon.release());
        }
        for (int k = 0; k < group.triangleStrips.elementCount(); ++k) {
            std::unique_ptr<KaTriangleMesh> mesh(newElement<KaTriangleMesh>());
            if (!mesh) return false;
            startMesh(*mesh, materialId);
            if (!buildVertices(mesh->vertices, group.triangleStrips.element(k), group.triangleStrips.elementSize(k),
                               "TRIANGLE_STRIP"))
                return false;
            mesh->swapFlags.resizeFill(mesh->vertices.count, 0);
            converted->made[kaTriangleMeshKind].push_back(mesh.release());
        }
        for (int k = 0; k < group.texturedTriangleStrips.elementCount(); ++k) {
            std::unique_ptr<KaTexturedTriangleMesh> mesh(newElement<KaTexturedTriangleMesh>());
            if (!mesh) return false;
            startMesh(*mesh, materialId);
            if (!buildTexturedVertices(mesh->vertices, group.texturedTriangleStrips.element(k),
                                       group.texturedTriangleStrips.elementSize(k), "TEXTURED_TRIANGLE_STRIP"))
                return false;
            mesh->swapFlags.resizeFill(mesh->vertices.count, 0);
            mesh->setTextureCoords(coords);
            converted->made[kaTexturedTriangleMeshKind].push_back(mesh.release());
        }
        for (int k = 0; k < group.lines.elementCount(); ++k) {
            std::unique_ptr<KaLine> line(newElement<KaLine>(bodyId, materialId));
            if (!line) return false;
            if (!buildVertices(line->vertices, group.lines.element(k), group.lines.elementSize(k), "LINE"))
                return false;
            kaMDRemoveDuplicateVertices(line->vertices, nullptr);
            if (line->vertices.count < 2) {
                ktReportWarning("Degenerate line removed.");
                continue;
            }
            converted->made[kaLineKind].push_back(line.release());
        }
        return true;
    }

    const GeometryLookups& lookups;
    const bool withBones;
    const KaMDMaterialRenameMap* renames;

    // The record being converted and where its elements go.
    ConvertedGeometry* converted = nullptr;
    KaBody* body = nullptr;
    const KaMDVertices* set = nullptr;
    const std::vector<KaMDFlexVEffects*>* flexes = nullptr;  // of the set
    const KtDArray<KaTextureCoords>* textureCoords = nullptr;
    std::vector<Ka_VertexEffect*> effectStore;  // the set's effects, by vertex; owned here
    std::vector<int> effectStarts;               // by vertex, and one past the last
    std::vector<int> effectNext;                 // while the store is filled

    // The texture coordinates of the element being built.
    KtDArray<KaTextureCoords> coords;
};

// The geometry step: the records in order, the first error ending the
// whole step. The elements of each record go to the model once every record
// before it has gone, so the model's vectors, the bodies' lists and the
// messages are those of converting the records one after the other, and
// after an error the model holds what that order had made. With owned, the
// bulk of each record is freed once it is converted, and of a vertex set
// once the last record that names it is; the records go at the end.
class GeometryStep {
public:
    GeometryStep(const KaModelData& source, KaModel& target, bool bones, const KaMDMaterialRenameMap* map,
                 KaModelData* owned)
        : data(source), model(target), withBones(bones), renames(map), owned(owned), lookups(source, target) {}

    void run() {
        reserveElements();
        countSetUsers();
        const auto count = static_cast<std::size_t>(data.geometries.count);
        std::vector<ConvertedGeometry> converted(count);
        // The records taken (up to the first that failed) are handed over
        // together once their messages are in; handing over makes no
        // message, so the messages are those of a run in turn.
        const std::size_t taken = ktParallelForInTurn(
            count, [&](std::size_t i) { return convert(static_cast<int>(i), converted[i]); }, [](std::size_t) {});
        handToPlaces(converted, taken);
        trimTouchedBodies();
        if (owned) owned->clearGeometry();
    }

private:
    // Hands the first count records over as handing them over one after the
    // other would: each element's place in the model's vectors follows from
    // the records before it, so the model's vectors are sized once and each
    // body's records are handed over in order, the bodies side by side.
    void handToPlaces(std::vector<ConvertedGeometry>& converted, std::size_t count) {
        std::vector<ElementPlaces> places(count);
        ElementPlaces end;
        kaForEachKind(convertedKinds, [&](const auto& kind) { end[kind].value = (model.*kind.elements).size(); });
        std::map<KaBody*, std::vector<std::size_t>> recordsOfBody;
        for (std::size_t i = 0; i < count; ++i) {
            const ConvertedGeometry& result = converted[i];
            places[i] = end;
            kaForEachKind(convertedKinds, [&](const auto& kind) { end[kind].value += result.made[kind].size(); });
            // A record without a body failed before it made any element.
            if (result.body) {
                touched.push_back(result.body);
                recordsOfBody[result.body].push_back(i);
            }
        }
        kaForEachKind(convertedKinds,
                      [&](const auto& kind) { (model.*kind.elements).resize(end[kind].value, nullptr); });
        std::vector<const std::vector<std::size_t>*> bodies;
        bodies.reserve(recordsOfBody.size());
        for (const auto& entry : recordsOfBody) bodies.push_back(&entry.second);
        ktParallelFor(bodies.size(), [&](std::size_t b) {
            for (std::size_t i : *bodies[b]) converted[i].handToPlaces(model, places[i]);
        });
    }

    // The elements enter the bodies' lists untrimmed, so that a body's list
    // is lengthened in steps rather than entry by entry; each body that got
    // any is trimmed once at the end, also after an error.
    void trimTouchedBodies() {
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (KaBody* touchedBody : touched) touchedBody->trim();
    }

    // Converts record i (passing over a null entry); false after an error.
    bool convert(int i, ConvertedGeometry& out) {
        const KaMDGeometry* geometry = data.geometries.data[i];
        if (!geometry) return true;
        const int setIndex = lookups.setIndexOf(*geometry);
        const KaMDVertices* set = setIndex >= 0 ? data.vertexSets.data[setIndex] : nullptr;
        const bool ok = GeometryConverter(lookups, withBones, renames).convert(*geometry, set, setIndex, out);
        if (ok && owned) release(i, setIndex);
        return ok;
    }

    // Frees the bulk of record i and, once no record is left to name it, of
    // its vertex set: their coordinates, index lists and effect arrays, which
    // hold no strings. The records themselves go at the end of the step, on
    // the calling thread: their names may share text with other records.
    void release(int i, int setIndex) {
        for (KaMDMaterialGroup* group : KtListRange(owned->geometries.data[i]->materialGroups))
            if (group) freeLists(*group);
        owned->geometries.data[i]->textureCoordinates.freeAll();
        if (setIndex < 0) return;
        if (setUsers[static_cast<std::size_t>(setIndex)].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        KaMDVertices& set = *owned->vertexSets.data[setIndex];
        set.coordinates.freeAll();
        for (KaMDFlexVEffects* flex : lookups.flexesOfSet[static_cast<std::size_t>(setIndex)]) flex->weights.freeAll();
        for (KaMDBlendVEffects* blend : set.effects.blendEffects)
            if (blend) blend->vectors.freeAll();
    }

    template <class Entry>
    static void freeList(KaMDElementList<Entry>& list) {
        list.indices.freeAll();
        list.offsets.freeAll();
    }

    static void freeLists(KaMDMaterialGroup& group) {
        group.bones.freeAll();
        freeList(group.polygons);
        freeList(group.texturedPolygons);
        freeList(group.triangleStrips);
        freeList(group.texturedTriangleStrips);
        freeList(group.lines);
    }

    // The number of records that name each vertex set, for release.
    void countSetUsers() {
        if (!owned) return;
        setUsers = std::vector<std::atomic<int>>(static_cast<std::size_t>(data.vertexSets.count));
        for (const KaMDGeometry* geometry : data.geometries) {
            if (!geometry) continue;
            const int setIndex = lookups.setIndexOf(*geometry);
            if (setIndex >= 0) setUsers[static_cast<std::size_t>(setIndex)].fetch_add(1, std::memory_order_relaxed);
        }
    }

    // The model's element vectors, and the element lists of every body that
    // records name, get room for every element the records hold, so that
    // they are sized once rather than doubled along the way. Room is all
    // that changes: the lists' lengths are those of their counts throughout.
    void reserveElements() {
        ElementCounts all;
        std::map<KaBody*, ElementCounts> byBody;
        for (const KaMDGeometry* geometry : data.geometries) {
            if (!geometry) continue;
            KaBody* named = lookups.bodiesByName.find(geometry->body);
            ElementCounts* ofBody = named ? &byBody[named] : nullptr;
            for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
                if (!group) continue;
                ElementCounts inGroup;
                kaForEachKind(recordedKinds, [&](const auto& kind) {
                    inGroup[kind.kind].value = static_cast<std::size_t>((group->*kind.records).elementCount());
                });
                add(all, inGroup);
                if (ofBody) add(*ofBody, inGroup);
            }
        }
        kaForEachKind(recordedKinds, [&](const auto& kind) {
            auto& elements = model.*kind.kind.elements;
            elements.reserve(elements.size() + all[kind.kind].value);
        });
        for (auto& entry : byBody) {
            kaForEachKind(recordedKinds, [&entry](const auto& kind) {
                auto& list = entry.first->*kind.kind.list;
                list.reserve(list.size() + entry.second[kind.kind].value);
            });
        }
    }

    static void add(ElementCounts& sum, const ElementCounts& more) {
        kaForEachKind(kaModelVertexKinds, [&](const auto& kind) { sum[kind].value += more[kind].value; });
    }

    const KaModelData& data;
    KaModel& model;
    const bool withBones;
    const KaMDMaterialRenameMap* renames;
    KaModelData* owned;
    const GeometryLookups lookups;
    std::vector<std::atomic<int>> setUsers;  // with owned: the records left that name each set
    std::vector<KaBody*> touched;  // the body of each GEOMETRY record so far, repeats included
};

// The combine flag, the slider groups, the materials and the bodies; false
// after an error.
bool makeBase(const KaModelData& data, KaModel& model) {
    model.combineVertexNormals = data.combineVertexNormals;
    model.setSliderGroups(data.sliderGroups);
    bool failed = false;
    kaMDMakeModelMaterials(data, model, true, false, &failed);
    return !failed && makeBodies(data, model);
}

}  // namespace

KaMDMaterialRenameMap kaMDMakeModelMaterials(const KaModelData& data, KaModel& model, bool withBoneMaterial,
                                             bool skipExisting, bool* failed) {
    KaMDMaterialRenameMap renames;
    const bool ok = makeModelMaterials(data, model, withBoneMaterial, skipExisting, renames);
    if (failed) *failed = !ok;
    return renames;
}

KaMaterial kaMDMakeMaterial(const KaMDMaterial& record) {
    KaMaterial material;
    material.name = record.name;
    if (!record.emissionUnset)
        material.addAttribute(KaMatEmissionAttr(record.emission.r, record.emission.g, record.emission.b));
    if (!record.ambientUnset)
        material.addAttribute(KaMatAmbientAttr(record.ambient.r, record.ambient.g, record.ambient.b));
    if (!record.diffuseUnset)
        material.addAttribute(KaMatDiffuseAttr(record.diffuse.r, record.diffuse.g, record.diffuse.b));
    if (!record.specularUnset)
        material.addAttribute(KaMatSpecularAttr(record.specular.r, record.specular.g, record.specular.b));
    if (!record.shininessUnset) material.addAttribute(KaMatShininessAttr(record.shininess));
    if (!record.alphaUnset) {
        material.addAttribute(KaMatAlphaAttr(record.alpha));
        if (record.alpha < 1.0f) material.transparent = true;
    }
    for (const KaMDTexture& source : record.textures) {
        KaTexture texture;
        texture.kind = KaTexture::fileImage;
        texture.type = source.type;
        texture.unit = -1;
        texture.fileName = source.name;
        texture.alphaOverrideImage = source.alphaOverrideImage;
        material.textures.append(texture);
    }
    return material;
}

void kaMDCopyVertexEffects(KaVertex& vertex, const KtList<Ka_VertexEffect*>& effects) {
    if (effects.count == 0) return;  // most vertices have none: no walk to set up
    for (Ka_VertexEffect* const& effect : KtListRange(effects))
        if (effect) vertex.addEffect(effect->clone());
}

void kaMDRemoveDuplicateVertices(KtArray<KaVertex>& vertices, KtArray<KaTextureCoords>* coords) {
    if (vertices.count == 0) return;
    if (kaRemoveDuplicateVertices(vertices, coords)) ktReportWarning("Duplicate vertex coordinates in polygon removed.");
}

void KaModelData::toModel(KaModel& model) const {
    if (!makeBase(*this, model)) return;
    toModelGeometry(model, true, nullptr);
}

void KaModelData::toModelBase(KaModel& model) const { makeBase(*this, model); }

void KaModelData::toModelBodies(KaModel& model) const { makeBodies(*this, model); }

void KaModelData::toModelGeometry(KaModel& model, bool withBones, const KaMDMaterialRenameMap* renames) const {
    GeometryStep(*this, model, withBones, renames, nullptr).run();
}

void kaMDMoveIntoModel(KaModelData& data, KaModel& model) {
    if (makeBase(data, model)) GeometryStep(data, model, true, nullptr, &data).run();
    data.clearGeometry();
}
