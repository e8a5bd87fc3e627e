// Turning a text model into a model. The text model refers to bodies,
// materials, vertex sets and slider groups by name; the model by integer id.
// Every name is resolved once, in a fixed order: materials and bodies first,
// geometry last. The lookups go through maps built once per step, so each
// step is linear in the text model's size (up to the logarithm of a lookup).
#include "textmodel/kaModelDataToModel.h"

#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaModel.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "textmodel/kaDefaultMaterials.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace {

// The text of a name for a message; a null name shows as the empty text.
const char* messageText(const KtStr& name) { return name.isNull() ? "" : name.c_str(); }

// The value of a map keyed by name, or null; a null name finds nothing.
template <class T>
T* findByName(const std::map<KtStr, T*>& map, const KtStr& name) {
    if (name.isNull()) return nullptr;
    auto found = map.find(name);
    return found == map.end() ? nullptr : found->second;
}

// Enters the value unless the name is null or entered already, so the first
// entry of a name stays.
template <class T>
void enterFirst(std::map<KtStr, T*>& map, const KtStr& name, T* value) {
    if (!name.isNull()) map.emplace(name, value);
}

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

    // name + "_" + n for the smallest n from 2 up that is free. As names are
    // only ever added, the smallest free n of a name never goes down either,
    // and the search for that name resumes at the last one found.
    KtStr uniqueName(const KtStr& name) {
        int& counter = nextCounter.try_emplace(name, 2).first->second;
        KtStr candidate;
        for (;; ++counter) {
            candidate.format("%s_%d", name.c_str(), counter);
            if (!has(candidate)) return candidate;
        }
    }

    void add(const KtStr& name, int id) {
        if (!name.isNull()) names.insert(name);
        ids.insert(id);
    }

private:
    std::set<KtStr> names;
    std::set<int> ids;
    int lowestCandidate = 1;
    std::map<KtStr, int> nextCounter;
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
    // is walked in id order, so the first entry of a name stays.
    std::map<KtStr, int> idsByName;
    for (const KaBody* body : model.bodies)
        if (body && !body->bodyName.isNull()) idsByName.emplace(body->bodyName, body->id());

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
        } else if (auto found = parentName.isNull() ? idsByName.end() : idsByName.find(parentName);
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
        if (!record->name.isNull()) idsByName.emplace(record->name, id);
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

// The geometry step: one GEOMETRY record after the other; the first error
// ends the whole step.
class GeometryConverter {
public:
    GeometryConverter(const KaModelData& source, KaModel& target, bool bones, const KaMDMaterialRenameMap* map)
        : data(source), model(target), withBones(bones), renames(map) {
        for (KaBody* body : model.bodies)
            if (body) enterFirst(bodiesByName, body->bodyName, body);
        for (KaMaterial* material : KtListRange(model.materials))
            if (material) enterFirst(materialsByName, material->name, material);
        for (const KaMDVertices* set : data.vertexSets)
            if (set) enterFirst(setsByName, set->name, set);
        for (const KaMDSliderGroup* group : data.sliderGroups)
            if (group) enterFirst(groupsByName, group->name, group);
    }

    ~GeometryConverter() { deleteEffects(); }

    GeometryConverter(const GeometryConverter&) = delete;
    GeometryConverter& operator=(const GeometryConverter&) = delete;

    void run() {
        reserveElements();
        for (const KaMDGeometry* geometry : data.geometries)
            if (geometry && !convert(*geometry)) break;
        trimTouchedBodies();
    }

private:
    // The model's element vectors get room for every element the records
    // hold, so that they are sized once rather than doubled along the way.
    void reserveElements() {
        std::size_t polygons = 0, texturedPolygons = 0, meshes = 0, texturedMeshes = 0, lines = 0;
        for (const KaMDGeometry* geometry : data.geometries) {
            if (!geometry) continue;
            for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
                if (!group) continue;
                polygons += static_cast<std::size_t>(group->polygons.elementCount());
                texturedPolygons += static_cast<std::size_t>(group->texturedPolygons.elementCount());
                meshes += static_cast<std::size_t>(group->triangleStrips.elementCount());
                texturedMeshes += static_cast<std::size_t>(group->texturedTriangleStrips.elementCount());
                lines += static_cast<std::size_t>(group->lines.elementCount());
            }
        }
        model.polygons.reserve(model.polygons.size() + polygons);
        model.texturedPolygons.reserve(model.texturedPolygons.size() + texturedPolygons);
        model.triangleMeshes.reserve(model.triangleMeshes.size() + meshes);
        model.texturedTriangleMeshes.reserve(model.texturedTriangleMeshes.size() + texturedMeshes);
        model.lines.reserve(model.lines.size() + lines);
    }

    // The elements enter the bodies' lists untrimmed, so that a body's list
    // is lengthened in steps rather than entry by entry; each body that got
    // any is trimmed once at the end, also after an error.
    void trimTouchedBodies() {
        std::sort(touched.begin(), touched.end());
        touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
        for (KaBody* touchedBody : touched) touchedBody->trim();
    }

    bool convert(const KaMDGeometry& geometry) {
        body = findByName(bodiesByName, geometry.body);
        if (!body) {
            reportAssembled({"GEOMETRY section specifies a body, \"", messageText(geometry.body),
                             "\", that does not exist."});
            return false;
        }
        touched.push_back(body);
        set = findByName(setsByName, geometry.vertices);
        textureCoords = &geometry.textureCoordinates;
        if (!collectEffects(geometry)) return false;
        for (const KaMDMaterialGroup* group : KtListRange(geometry.materialGroups))
            if (group && !convertGroup(*group)) return false;
        deleteEffects();
        return true;
    }

    [[nodiscard]] int vertexCount() const { return set ? set->coordinates.count : 0; }

    // One effect list per vertex of the set: its FLEX effects, then its
    // BLEND effects.
    bool collectEffects(const KaMDGeometry& geometry) {
        deleteEffects();
        if (!set) return true;
        const int n = vertexCount();
        effects.resize(n);
        for (const KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects)) {
            if (!flex) continue;
            const KaBody* target = findByName(bodiesByName, flex->body);
            if (!target) {
                reportAssembled({"A flexible vertex effect on body \"", messageText(geometry.body),
                                 "\" flexes to a non-existing body \"", messageText(flex->body), "\"."});
                return false;
            }
            const bool towardParent = target->id() == body->parentId();
            for (const KaMDFlexVEffects::Weight& weight : flex->weights) {
                if (!checkVertexIndex(weight.vertex, n, "FLEX")) return false;
                Ka_VertexEffect* effect = towardParent
                                              ? static_cast<Ka_VertexEffect*>(new KaVertexFlexEffect(weight.weight))
                                              : new KaVertexFlex2Effect(weight.weight, target->id());
                effects.data[weight.vertex - 1].append(effect);
            }
        }
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            if (!blend) continue;
            const KaMDSliderGroup* group = findByName(groupsByName, blend->sliderGroup);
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
            const KtStr& slider = group->sliders.data[blend->sliderIndex];
            for (const KaMDBlendVEffects::Vector& v : blend->vectors) {
                if (!checkVertexIndex(v.vertex, n, "BLEND")) return false;
                effects.data[v.vertex - 1].append(new KaVertexBlendEffect(KtPoint{v.x, v.y, v.z}, group->name, slider));
            }
        }
        return true;
    }

    void deleteEffects() {
        for (KtList<Ka_VertexEffect*>& list : effects) list.deleteAll();
        effects.freeAll();
    }

    // Vertex index of the set (1-based) as an element vertex: its position
    // and clones of its effects, built in the raw slot at.
    void constructVertex(KaVertex* at, int index) {
        auto* vertex = new (at) KaVertex(set->coordinates.data[index - 1]);
        kaMDCopyVertexEffects(*vertex, effects.data[index - 1]);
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

    // Hands a finished element to the model: into the model's vector and the
    // body's list, as addPolygonCopy and its kin would enter a copy of it,
    // but without their trim (run trims each body once).
    template <class T>
    void adopt(std::unique_ptr<T> element, std::vector<T*>& elements, void (KaBody::*addToBody)(T*)) {
        elements.push_back(element.get());
        (body->*addToBody)(element.release());
    }

    bool convertGroup(const KaMDMaterialGroup& group) {
        const KtStr* name = &group.material;
        if (renames && !group.material.isNull()) {
            auto renamed = renames->find(group.material);
            if (renamed != renames->end()) name = &renamed->second;
        }
        const KaMaterial* material = findByName(materialsByName, *name);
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
                adopt(std::move(bone), model.bones, &KaBody::addBone);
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
            adopt(std::move(polygon), model.polygons, &KaBody::addPolygon);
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
            adopt(std::move(polygon), model.texturedPolygons, &KaBody::addTexturedPolygon);
        }
        for (int k = 0; k < group.triangleStrips.elementCount(); ++k) {
            std::unique_ptr<KaTriangleMesh> mesh(newElement<KaTriangleMesh>());
            if (!mesh) return false;
            startMesh(*mesh, materialId);
            if (!buildVertices(mesh->vertices, group.triangleStrips.element(k), group.triangleStrips.elementSize(k),
                               "TRIANGLE_STRIP"))
                return false;
            mesh->swapFlags.resizeFill(mesh->vertices.count, 0);
            adopt(std::move(mesh), model.triangleMeshes, &KaBody::addTriangleMesh);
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
            adopt(std::move(mesh), model.texturedTriangleMeshes, &KaBody::addTexturedTriangleMesh);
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
            adopt(std::move(line), model.lines, &KaBody::addLine);
        }
        return true;
    }

    const KaModelData& data;
    KaModel& model;
    const bool withBones;
    const KaMDMaterialRenameMap* renames;
    std::map<KtStr, KaBody*> bodiesByName;
    std::map<KtStr, KaMaterial*> materialsByName;
    std::map<KtStr, const KaMDVertices*> setsByName;
    std::map<KtStr, const KaMDSliderGroup*> groupsByName;

    // The record being converted.
    KaBody* body = nullptr;
    std::vector<KaBody*> touched;  // the body of each GEOMETRY record so far, repeats included
    const KaMDVertices* set = nullptr;
    const KtDArray<KaTextureCoords>* textureCoords = nullptr;
    KtArray<KtList<Ka_VertexEffect*>> effects;  // one per vertex of the set; the effects are owned here

    // The texture coordinates of the element being built.
    KtDArray<KaTextureCoords> coords;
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
    GeometryConverter(*this, model, withBones, renames).run();
}
