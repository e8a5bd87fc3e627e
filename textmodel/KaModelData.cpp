// KaModelData: life cycle, adding, finding, removing and renaming records,
// the visitors and the geometry merge.
#include "textmodel/KaModelData.h"

#include "textmodel/KaMDNameIndex.h"

#include <map>
#include <string_view>
#include <unordered_set>

namespace {

// Appends copies of every element of from to to; from may not be to.
template <class T>
void appendAll(KtDArray<T>& to, const KtArray<T>& from) {
    const int start = to.count;
    to.setSize(start + from.count);
    for (int i = 0; i < from.count; ++i) new (to.data + start + i) T(from.data[i]);
}

template <class T>
T* appendCopy(KtDArray<T*>& records, const T& record, int* index) {
    T* copy = new T(record);
    records.append(copy);
    if (index) *index = records.count - 1;
    return copy;
}

// The first record of the array with that name. A null name, given or held,
// matches nothing.
template <class T, class NameOf>
T* findNamed(const KtDArray<T*>& records, const KtStr& name, NameOf nameOf) {
    if (name.isNull()) return nullptr;
    for (T* record : records)
        if (record && nameOf(*record) == name) return record;
    return nullptr;
}

// Hands visit(body, geometry) every geometry of every body of data: bodies
// in their order, each body's geometries in the order findGeometries gives.
template <class Visit>
void forEachBodyGeometry(const KaModelData& data, Visit visit) {
    for (KaMDBody* body : data.bodies) {
        if (!body) continue;
        KtList<KaMDGeometry*> found;
        data.findGeometries(found, body->name);
        for (KaMDGeometry* geometry : KtListRange(found)) visit(body, geometry);
    }
}

}  // namespace

KaModelData::KaModelData(const KaModelData& other) { copyRecords(other); }

KaModelData& KaModelData::operator=(const KaModelData& other) {
    if (this == &other) return *this;
    clear();
    copyRecords(other);
    return *this;
}

KaModelData::~KaModelData() { clear(); }

void KaModelData::copyRecords(const KaModelData& other) {
    bodiesExternal = other.bodiesExternal;
    materialsExternal = other.materialsExternal;
    combineVertexNormals = other.combineVertexNormals;
    lengthUnits = other.lengthUnits;
    lengthScale = other.lengthScale;
    angleUnits = other.angleUnits;
    angleScale = other.angleScale;
    bodies.assignCopies(other.bodies);
    materials.assignCopies(other.materials);
    vertexSets.assignCopies(other.vertexSets);
    geometries.assignCopies(other.geometries);
    includes.assignCopies(other.includes);
    sliderGroups.assignCopies(other.sliderGroups);
}

void KaModelData::clear() {
    bodies.deleteAll();
    sliderGroups.deleteAll();
    materials.deleteAll();
    vertexSets.deleteAll();
    geometries.deleteAll();
    includes.deleteAll();
    // The writer prints both unit names, so cleared data keeps names it can
    // write: those of new data.
    lengthUnits = "INCHES";
    angleUnits = "RADIANS";
}

bool KaModelData::isEmpty() const { return isEmptyIgnoringIncludes() && includes.count == 0; }

bool KaModelData::isEmptyIgnoringIncludes() const {
    return bodies.count == 0 && sliderGroups.count == 0 && materials.count == 0 && vertexSets.count == 0 &&
           geometries.count == 0;
}

KaMDBody* KaModelData::addBody(const KaMDBody& body, int* index) { return appendCopy(bodies, body, index); }

void KaModelData::addSliderGroup(const KaMDSliderGroup& group) { appendCopy(sliderGroups, group, nullptr); }

void KaModelData::setSliderGroups(const KtArray<KaMDSliderGroup>& groups) {
    sliderGroups.deleteAll();
    for (const KaMDSliderGroup& group : groups) addSliderGroup(group);
}

KaMDMaterial* KaModelData::addMaterial(const KaMDMaterial& material) {
    return appendCopy(materials, material, nullptr);
}

KaMDVertices* KaModelData::addVertices(const KaMDVertices& vertices, int* index) {
    return appendCopy(vertexSets, vertices, index);
}

KaMDGeometry* KaModelData::addGeometry(const KaMDGeometry& geometry, int* index) {
    return appendCopy(geometries, geometry, index);
}

void KaModelData::addInclude(const KaMDInclude& include) { appendCopy(includes, include, nullptr); }

KaMDBody* KaModelData::findBody(const KtStr& name) const {
    return findNamed(bodies, name, [](const KaMDBody& body) -> const KtStr& { return body.name; });
}

KaMDBody* KaModelData::findBodyById(int id, int* index) const {
    for (int i = 0; i < bodies.count; ++i) {
        KaMDBody* body = bodies.data[i];
        if (body && !body->idUnset && body->id == id) {
            if (index) *index = i;
            return body;
        }
    }
    return nullptr;
}

int KaModelData::maxBodyId() const {
    int highest = 0;
    for (const KaMDBody* body : bodies)
        if (body && !body->idUnset && body->id > highest) highest = body->id;
    return highest;
}

void KaModelData::findChildren(KtList<KaMDBody*>& children, const KtStr& parentName) const {
    if (parentName.isNull()) return;
    for (KaMDBody* body : bodies)
        if (body && body->parentName == parentName) children.append(body);
}

KaMDMaterial* KaModelData::findMaterial(const KtStr& name) const {
    return findNamed(materials, name, [](const KaMDMaterial& material) -> const KtStr& { return material.name; });
}

KaMDVertices* KaModelData::findVertices(const KtStr& name) const {
    return findNamed(vertexSets, name, [](const KaMDVertices& vertices) -> const KtStr& { return vertices.name; });
}

void KaModelData::findGeometries(KtList<KaMDGeometry*>& found, const KtStr& bodyName) const {
    if (bodyName.isNull()) return;
    for (KaMDGeometry* geometry : geometries)
        if (geometry && geometry->body == bodyName) found.append(geometry);
}

void KaModelData::collectUsedMaterialNames(KtList<KtStr>& names) const {
    // The names the list holds, the caller's among them, as indexOf finds
    // them: the texts stay in the list's cells and the groups.
    std::unordered_set<std::string_view> held;
    for (const KtStr& name : KtListRange(names))
        if (!name.isNull()) held.insert(kaMDNameKey(name));
    for (const KaMDGeometry* geometry : geometries) {
        if (!geometry) continue;
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            if (!group || group->material.isNull()) continue;
            if (held.insert(kaMDNameKey(group->material)).second) names.append(group->material);
        }
    }
}

void KaModelData::collectTextureNames(KtDArray<KtStr>& names) const {
    for (const KaMDMaterial* material : materials) {
        if (!material) continue;
        for (const KaMDTexture& texture : material->textures)
            if (texture.type >= 0 && texture.type <= 3 && !texture.name.isNull()) names.append(texture.name);
    }
}

void KaModelData::removeUnusedMaterials() {
    std::unordered_set<std::string_view> used;
    for (const KaMDGeometry* geometry : geometries) {
        if (!geometry) continue;
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups))
            if (group && !group->material.isNull()) used.insert(kaMDNameKey(group->material));
    }
    // A null entry is no material: it keeps its place among those that stay.
    int kept = 0;
    for (int i = 0; i < materials.count; ++i) {
        KaMDMaterial* material = materials.data[i];
        if (material && (material->name.isNull() || used.count(kaMDNameKey(material->name)) == 0)) {
            delete material;
            continue;
        }
        materials.data[kept++] = material;
    }
    materials.setSize(kept);
}

void KaModelData::removeVertices(const KtStr& name) {
    if (name.isNull()) return;
    const KtStr removed(name);  // the name may be one of the records' own
    vertexSets.deleteNamed(removed);
}

void KaModelData::removeGeometries(const KtStr& bodyName) {
    if (bodyName.isNull()) return;
    const KtStr removed(bodyName);
    geometries.deleteNamed(removed);
}

void KaModelData::clearGeometry() {
    geometries.deleteAll();
    vertexSets.deleteAll();
}

void KaModelData::clearIncludes() { includes.deleteAll(); }

void KaModelData::renameMaterial(const char* oldName, const char* newName) {
    if (!oldName) return;
    // Copies, so that names passed from one of the records stay as given.
    const KtStr from(oldName);
    const KtStr to(newName);
    for (KaMDMaterial* material : materials)
        if (material && material->name == from) material->name = to;
    for (KaMDGeometry* geometry : geometries)
        if (geometry) geometry->renameMaterial(from, to);
}

void KaModelData::visitMaterialGroups(KaMDMaterialGroupVisitor& visitor) {
    forEachBodyGeometry(*this, [&visitor](KaMDBody* body, KaMDGeometry* geometry) {
        for (KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) visitor.visit(body, group);
    });
}

void KaModelData::visitBodyVertices(KaMDVerticesVisitor& visitor) {
    forEachBodyGeometry(*this, [this, &visitor](KaMDBody* body, KaMDGeometry* geometry) {
        if (KaMDVertices* vertices = findVertices(geometry->vertices)) visitor.visit(body, vertices);
    });
}

void KaModelData::visitBodyGeometries(KaMDGeometryVisitor& visitor) {
    for (KaMDBody* body : bodies) {
        if (!body) continue;
        KtList<KaMDGeometry*> found;
        findGeometries(found, body->name);
        for (KaMDGeometry* geometry : KtListRange(found)) visitor.visit(body, geometry);
    }
}

void KaModelData::mergeGeometry(const KaModelData& other) {
    if (this == &other) {
        // Appending to the records being read would read the appended ones.
        const KaModelData copy(other);
        mergeGeometry(copy);
        return;
    }

    // Where each vertex set of other begins in this data's set of that name;
    // the first offset recorded for a name stays.
    std::map<KtStr, int> vertexOffsets;
    for (const KaMDGeometry* geometry : other.geometries) {
        if (!geometry || geometry->vertices.isNull()) continue;
        const KaMDVertices* source = other.findVertices(geometry->vertices);
        if (!source) continue;  // names no vertex set of other: nothing to append
        int offset = 0;
        if (KaMDVertices* target = findVertices(geometry->vertices)) {
            offset = target->coordinates.count;
            appendAll(target->coordinates, source->coordinates);
            if (offset != 0) {
                KaMDVEffects shifted(source->effects);
                shifted.offsetVertexIndices(offset);
                target->appendEffects(shifted);
            } else {
                target->appendEffects(source->effects);
            }
        } else {
            addVertices(*source);
        }
        vertexOffsets.try_emplace(geometry->vertices, offset);
    }

    for (const KaMDGeometry* geometry : other.geometries) {
        if (!geometry || geometry->vertices.isNull()) continue;
        KtList<KaMDGeometry*> sameBody;
        findGeometries(sameBody, geometry->body);
        KaMDGeometry* target = sameBody.count > 0 ? KtList<KaMDGeometry*>::cellOf(sameBody.nodeAt(0)) : nullptr;
        if (!target) {
            KaMDGeometry fresh;
            fresh.body = geometry->body;
            fresh.vertices = geometry->vertices;
            target = addGeometry(fresh);
        }

        const int textureOffset = target->textureCoordinates.count;
        appendAll(target->textureCoordinates, geometry->textureCoordinates);
        const int vertexOffset = vertexOffsets.try_emplace(geometry->vertices, 0).first->second;

        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            if (!group) continue;
            KaMDMaterialGroup* targetGroup = target->findMaterialGroup(group->material);
            if (!targetGroup) {
                KaMDMaterialGroup fresh;
                fresh.material = group->material;
                targetGroup = target->addMaterialGroup(fresh);
            }
            appendAll(targetGroup->bones, group->bones);

            auto appendShifted = [vertexOffset](KaMDIndexList& to, const KaMDIndexList& from) {
                KaMDIndexList shifted(from);
                shifted.indices = kaMDOffsetIndices(from.indices, vertexOffset);
                to.appendElements(shifted);
            };
            auto appendShiftedTextured = [vertexOffset, textureOffset](KaMDTexturedIndexList& to,
                                                                       const KaMDTexturedIndexList& from) {
                KaMDTexturedIndexList shifted(from);
                shifted.indices = kaMDOffsetTexturedIndices(from.indices, vertexOffset, textureOffset);
                to.appendElements(shifted);
            };
            appendShifted(targetGroup->polygons, group->polygons);
            appendShifted(targetGroup->triangleStrips, group->triangleStrips);
            appendShiftedTextured(targetGroup->texturedPolygons, group->texturedPolygons);
            appendShiftedTextured(targetGroup->texturedTriangleStrips, group->texturedTriangleStrips);
            appendShifted(targetGroup->lines, group->lines);
        }
    }
}
