// The model's materials, lights, lighting models and slider groups, and the
// names of its bodies.
#include "model/KaModel.h"

#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <map>
#include <new>
#include <tuple>
#include <unordered_set>

namespace {

// Appends a copy of object to list and gives it back; null, with "Memory
// allocation error." reported, when the copy cannot be allocated.
template <class T>
T* appendCopy(KtList<T*>& list, const T& object) {
    T* copy = new (std::nothrow) T(object);
    if (!copy) {
        ktReportError("Memory allocation error.");
        return nullptr;
    }
    list.append(copy);
    return copy;
}

// Inserts the material id of every non-null element.
template <class T>
void collectMaterialIds(std::unordered_set<int>& ids, const std::vector<T*>& elements) {
    for (const T* element : elements)
        if (element) ids.insert(element->materialId);
}

// Sets the material id of every non-null element through the map; ids the
// map does not hold stay.
template <class T>
void remapMaterialIds(const std::vector<T*>& elements, const std::map<int, int>& newIds) {
    for (T* element : elements) {
        if (!element) continue;
        auto found = newIds.find(element->materialId);
        if (found != newIds.end()) element->materialId = found->second;
    }
}

// The first n entries of a body list, the ones in use.
template <class T>
std::vector<T*> entriesInUse(const std::vector<T*>& list, std::uint64_t count) {
    return std::vector<T*>(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// Copies of the non-null records, made before anything is deleted or
// appended, so the records may come from the model's own list.
template <class Records>
std::vector<KaMDSliderGroup*> copiesOf(Records&& records) {
    std::vector<KaMDSliderGroup*> copies;
    for (const KaMDSliderGroup* group : records)
        if (group) copies.push_back(new KaMDSliderGroup(*group));
    return copies;
}

}  // namespace

void kaSplitMaterialsByUse(KtList<KaMaterial*>& inUse, KtList<KaMaterial*>& notUsed,
                           const KtList<KaMaterial*>& materials, const std::vector<KaPolygon*>& polygons,
                           const std::vector<KaBone*>& bones, const std::vector<KaTexturedPolygon*>& texturedPolygons,
                           const std::vector<KaFlexiblePolygon*>& flexiblePolygons,
                           const std::vector<KaMuscle*>& muscles, const std::vector<KaTriangleMesh*>& triangleMeshes,
                           const std::vector<KaTexturedTriangleMesh*>& texturedTriangleMeshes,
                           const std::vector<KaLine*>& lines) {
    // One pass over the elements gathers the ids in use, so the split costs
    // the elements plus the materials rather than their product.
    std::unordered_set<int> usedIds;
    collectMaterialIds(usedIds, polygons);
    collectMaterialIds(usedIds, bones);
    collectMaterialIds(usedIds, texturedPolygons);
    collectMaterialIds(usedIds, flexiblePolygons);
    collectMaterialIds(usedIds, muscles);
    collectMaterialIds(usedIds, triangleMeshes);
    collectMaterialIds(usedIds, texturedTriangleMeshes);
    collectMaterialIds(usedIds, lines);
    for (KaMaterial* material : KtListRange(materials)) {
        if (!material) continue;
        if (usedIds.count(material->id)) {
            inUse.append(material);
        } else {
            notUsed.append(material);
        }
    }
}

// --- Materials ----------------------------------------------------------------

KaMaterial* KaModel::findMaterialById(int id) const {
    for (KaMaterial* material : KtListRange(materials))
        if (material && material->id == id) return material;
    return nullptr;
}

KaMaterial* KaModel::findMaterialByName(const char* name) const {
    for (KaMaterial* material : KtListRange(materials))
        if (material && material->name == name) return material;
    return nullptr;
}

int KaModel::findEqualMaterialId(const KaMaterial* material, bool compareTextures) const {
    if (!material) return 0;
    const KaMaterial* equal = kaFindEqualMaterial(materials, *material, compareTextures);
    return equal ? equal->id : 0;
}

int KaModel::highestMaterialId() const {
    int highest = 0;
    for (const KaMaterial* material : KtListRange(materials))
        if (material) highest = std::max(highest, material->id);
    return highest;
}

int KaModel::lowestUnusedMaterialId() const {
    // The ids taken from 1 on, sorted: the first gap is the answer, or the
    // highest id + 1 when there is none.
    std::vector<int> taken;
    for (const KaMaterial* material : KtListRange(materials))
        if (material && material->id > 0) taken.push_back(material->id);
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    int candidate = 1;
    for (int id : taken) {
        if (id != candidate) break;
        ++candidate;
    }
    return candidate;
}

KaMaterial* KaModel::addMaterialCopy(const KaMaterial& material) {
    return appendCopy(materials, material);
}

void KaModel::textureFileNames(KtList<KtStr>& out) const {
    for (const KaMaterial* material : KtListRange(materials)) {
        if (!material) continue;
        for (const KaTexture& texture : material->textures) out.append(texture.fileName);
    }
}

void KaModel::splitMaterialsByUse(KtList<KaMaterial*>& inUse, KtList<KaMaterial*>& notUsed) const {
    kaSplitMaterialsByUse(inUse, notUsed, materials, polygons, bones, texturedPolygons, flexiblePolygons, muscles,
                          triangleMeshes, texturedTriangleMeshes, lines);
}

void KaModel::materialsInUse(KtList<KaMaterial*>& out) const {
    KtList<KaMaterial*> notUsed;
    splitMaterialsByUse(out, notUsed);
}

void KaModel::materialsNotUsed(KtList<KaMaterial*>& out) const {
    KtList<KaMaterial*> inUse;
    splitMaterialsByUse(inUse, out);
}

void KaModel::materialsUsedByBody(KtList<KaMaterial*>& out, int bodyId) const {
    if (bodyId < 0 || bodyId >= bodies.count || !bodies.data[bodyId]) return;
    const KaBody& body = *bodies.data[bodyId];
    KtList<KaMaterial*> notUsed;
    kaSplitMaterialsByUse(out, notUsed, materials, entriesInUse(body.polygonList, body.polygonCount),
                          entriesInUse(body.boneList, body.boneCount),
                          entriesInUse(body.texturedPolygonList, body.texturedPolygonCount),
                          entriesInUse(body.flexiblePolygonList, body.flexiblePolygonCount), {},
                          entriesInUse(body.triangleMeshList, body.triangleMeshCount),
                          entriesInUse(body.texturedTriangleMeshList, body.texturedTriangleMeshCount),
                          entriesInUse(body.lineList, body.lineCount));
}

void KaModel::removeUnusedMaterials(bool renumber) {
    KtList<KaMaterial*> notUsed;
    materialsNotUsed(notUsed);
    if (notUsed.count == 0) return;

    std::unordered_set<const KaMaterial*> doomed;
    for (const KaMaterial* material : KtListRange(notUsed)) doomed.insert(material);
    KtDLListCursor cursor(materials);
    cursor.first();
    while (!cursor.atEnd) {
        auto* cell = static_cast<KaMaterial**>(cursor.data());
        KaMaterial* material = *cell;
        if (material && doomed.count(material)) {
            delete static_cast<KaMaterial**>(cursor.remove());
            delete material;
        }
        cursor.next();
    }

    if (!renumber) return;
    // Position i gets id i. An element follows the material it named, the
    // first one of the list with its old id, through one map of old ids to
    // new ones, so no element is moved twice whatever the list's order.
    std::map<int, int> newIds;
    int position = 1;
    for (KaMaterial* material : KtListRange(materials)) {
        if (!material) continue;
        newIds.emplace(material->id, position);  // the first material with an id keeps its elements
        material->id = position;
        ++position;
    }
    constexpr std::tuple materialKinds{kaPolygonKind,         kaBoneKind,   kaTexturedPolygonKind,
                                       kaFlexiblePolygonKind, kaMuscleKind, kaTriangleMeshKind,
                                       kaTexturedTriangleMeshKind, kaLineKind};
    kaForEachKind(materialKinds, [&](const auto& kind) { remapMaterialIds(this->*kind.elements, newIds); });
}

// --- Lights and lighting models ------------------------------------------------

void KaModel::addLightingModelCopy(const KaLightingModel& model) {
    appendCopy(lightingModels, model);
}

void KaModel::addLightCopy(const KaLight& light) {
    appendCopy(lights, light);
}

void KaModel::deleteLights() {
    lights.deleteAll();
}

// --- Slider groups ----------------------------------------------------------------

KaMDSliderGroup* KaModel::findSliderGroup(const KtStr& name) const {
    for (KaMDSliderGroup* group : KtListRange(sliderGroups))
        if (group && group->name == name) return group;
    return nullptr;
}

void KaModel::removeSliderGroup(const KtStr& name) {
    KtDLListCursor cursor(sliderGroups);
    for (cursor.first(); !cursor.atEnd; cursor.next()) {
        KaMDSliderGroup* group = *static_cast<KaMDSliderGroup**>(cursor.data());
        if (!group || !(group->name == name)) continue;
        delete static_cast<KaMDSliderGroup**>(cursor.remove());
        delete group;
        return;
    }
}

void KaModel::setSliderGroups(const KtDArray<KaMDSliderGroup*>& groups) {
    std::vector<KaMDSliderGroup*> copies = copiesOf(groups);
    sliderGroups.deleteAll();
    for (KaMDSliderGroup* copy : copies) sliderGroups.append(copy);
}

void KaModel::appendSliderGroups(const KtList<KaMDSliderGroup*>& groups) {
    for (KaMDSliderGroup* copy : copiesOf(KtListRange(groups))) sliderGroups.append(copy);
}

void KaModel::assignSliderGroups(const KtList<KaMDSliderGroup*>& groups) {
    std::vector<KaMDSliderGroup*> copies = copiesOf(KtListRange(groups));
    sliderGroups.deleteAll();
    for (KaMDSliderGroup* copy : copies) sliderGroups.append(copy);
}

// --- Body names -------------------------------------------------------------------

void KaModel::bodyNames(std::set<KtStr>& names) const {
    if (bodies.count == 0 || !bodies.data[0]) return;
    const KaBody* root = bodies.data[0];
    kaWalkBodySubtree(root, [&](const KaBody& body) {
        if (&body != root && !body.bodyName.isNull()) names.insert(body.bodyName);
    });
}
