// KaModelData: life cycle, adding, finding, removing and renaming records,
// the visitors and the geometry merge.
#include "textmodel/KaModelData.h"

#include "textmodel/KaMDNameIndex.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Every geometry of every body of data, as the visitors hand them on:
// bodies in their order (null entries passed over), each body's geometries
// in array order, as findGeometries gives them. The geometries are indexed
// by body once, each of a name chained to the next of that name, and every
// pair is found before the first is handed on, so that nothing a visitor
// does can meet an index that it has changed.
std::vector<std::pair<KaMDBody*, KaMDGeometry*>> bodyGeometries(const KaModelData& data) {
    const int count = data.geometries.count;
    std::unordered_map<std::string_view, std::pair<int, int>> firstAndLast;  // by body name
    firstAndLast.reserve(static_cast<std::size_t>(count));
    std::vector<int> nextOfBody(static_cast<std::size_t>(count), -1);
    for (int i = 0; i < count; ++i) {
        const KaMDGeometry* geometry = data.geometries.data[i];
        if (!geometry || geometry->body.isNull()) continue;
        const auto [entry, isNew] = firstAndLast.try_emplace(kaMDNameKey(geometry->body), i, i);
        if (!isNew) {
            nextOfBody[static_cast<std::size_t>(entry->second.second)] = i;
            entry->second.second = i;
        }
    }
    std::vector<std::pair<KaMDBody*, KaMDGeometry*>> pairs;
    for (KaMDBody* body : data.bodies) {
        if (!body || body->name.isNull()) continue;
        const auto found = firstAndLast.find(kaMDNameKey(body->name));
        if (found == firstAndLast.end()) continue;
        for (int i = found->second.first; i >= 0; i = nextOfBody[static_cast<std::size_t>(i)])
            pairs.emplace_back(body, data.geometries.data[i]);
    }
    return pairs;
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
    KtList<KtStr> used;
    collectUsedMaterialNames(used);
    materials.deleteUnlisted(used);
}

void KaModelData::removeVertices(const KtStr& name) {
    if (!name.isNull()) vertexSets.deleteNamed(name);
}

void KaModelData::removeGeometries(const KtStr& bodyName) {
    if (!bodyName.isNull()) geometries.deleteNamed(bodyName);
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
    for (const auto& [body, geometry] : bodyGeometries(*this))
        for (KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) visitor.visit(body, group);
}

void KaModelData::visitBodyVertices(KaMDVerticesVisitor& visitor) {
    KaMDNameIndex<KaMDVertices> setsByName;
    setsByName.reserve(static_cast<std::size_t>(vertexSets.count));
    for (KaMDVertices* set : vertexSets)
        if (set) setsByName.add(set, set->name);
    std::vector<std::pair<KaMDBody*, KaMDVertices*>> pairs;
    for (const auto& [body, geometry] : bodyGeometries(*this))
        if (KaMDVertices* vertices = setsByName.find(geometry->vertices)) pairs.emplace_back(body, vertices);
    for (const auto& [body, vertices] : pairs) visitor.visit(body, vertices);
}

void KaModelData::visitBodyGeometries(KaMDGeometryVisitor& visitor) {
    for (const auto& [body, geometry] : bodyGeometries(*this)) visitor.visit(body, geometry);
}

void KaModelData::mergeGeometry(const KaModelData& other) {
    if (this == &other) {
        // Appending to the records being read would read the appended ones.
        const KaModelData copy(other);
        mergeGeometry(copy);
        return;
    }

    // The first record of each name, in other and in this data, as the finds
    // would give them; this data's indexes take every record the merge adds.
    KaMDNameIndex<const KaMDVertices> sourceSets;
    sourceSets.reserve(static_cast<std::size_t>(other.vertexSets.count));
    for (const KaMDVertices* set : other.vertexSets)
        if (set) sourceSets.add(set, set->name);
    KaMDNameIndex<KaMDVertices> targetSets;
    targetSets.reserve(static_cast<std::size_t>(vertexSets.count + other.vertexSets.count));
    for (KaMDVertices* set : vertexSets)
        if (set) targetSets.add(set, set->name);

    // Where each vertex set of other begins in this data's set of that name;
    // the first offset recorded for a name stays.
    // Keys are views of other's names, which stay while the merge runs.
    std::unordered_map<std::string_view, int> vertexOffsets;
    vertexOffsets.reserve(static_cast<std::size_t>(other.geometries.count));
    for (const KaMDGeometry* geometry : other.geometries) {
        if (!geometry || geometry->vertices.isNull()) continue;
        const KaMDVertices* source = sourceSets.find(geometry->vertices);
        if (!source) continue;  // names no vertex set of other: nothing to append
        int offset = 0;
        if (KaMDVertices* target = targetSets.find(geometry->vertices)) {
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
            KaMDVertices* added = addVertices(*source);
            targetSets.add(added, added->name);
        }
        vertexOffsets.try_emplace(kaMDNameKey(geometry->vertices), offset);
    }

    // The first geometry of each body, and for each geometry that takes
    // groups the first of its groups of each material, made when the
    // geometry is first a target.
    KaMDNameIndex<KaMDGeometry> firstOfBody;
    firstOfBody.reserve(static_cast<std::size_t>(geometries.count + other.geometries.count));
    for (KaMDGeometry* geometry : geometries)
        if (geometry) firstOfBody.add(geometry, geometry->body);
    std::unordered_map<const KaMDGeometry*, KaMDNameIndex<KaMDMaterialGroup>> groupsOfTarget;
    const auto groupsOf = [&groupsOfTarget](KaMDGeometry& target) -> KaMDNameIndex<KaMDMaterialGroup>& {
        const auto [entry, isNew] = groupsOfTarget.try_emplace(&target);
        if (isNew)
            for (KaMDMaterialGroup* group : KtListRange(target.materialGroups))
                if (group) entry->second.add(group, group->material);
        return entry->second;
    };

    for (const KaMDGeometry* geometry : other.geometries) {
        if (!geometry || geometry->vertices.isNull()) continue;
        KaMDGeometry* target = firstOfBody.find(geometry->body);
        if (!target) {
            KaMDGeometry fresh;
            fresh.body = geometry->body;
            fresh.vertices = geometry->vertices;
            target = addGeometry(fresh);
            firstOfBody.add(target, target->body);
        }
        KaMDNameIndex<KaMDMaterialGroup>& targetGroups = groupsOf(*target);

        const int textureOffset = target->textureCoordinates.count;
        appendAll(target->textureCoordinates, geometry->textureCoordinates);
        const int vertexOffset = vertexOffsets.try_emplace(kaMDNameKey(geometry->vertices), 0).first->second;

        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            if (!group) continue;
            KaMDMaterialGroup* targetGroup = targetGroups.find(group->material);
            if (!targetGroup) {
                KaMDMaterialGroup fresh;
                fresh.material = group->material;
                targetGroup = target->addMaterialGroup(fresh);
                targetGroups.add(targetGroup, targetGroup->material);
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
