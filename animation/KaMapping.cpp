/*
 * Keeps the body maps of a mapping, which tie bodies to numbered system variables, together with
 * blend effect maps, material texture indices and includes. The list bodyMaps owns the maps and
 * fixes their order, while bodyMapIndex finds a map by its body id; whatever adds, moves or
 * removes a map must change both. variableCount is a stored figure, not a live one: after edits
 * that change variable ids it is right again only once recountVariables has run. Combining and
 * compacting both build a table from old to new ids, apply it through remapVariableIds and then
 * recount.
 */
#include "animation/KaMapping.h"

#include "animation/KaVar.h"
#include "model/KaBody.h"
#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

namespace {

// Compares instead of subtracting, since a difference of two large ints of opposite sign would
// overflow.
int compareInts(const int* a, const int* b) { return *a < *b ? -1 : *a > *b ? 1 : 0; }

// The listed body maps, in list order.
std::vector<KaUnlockedBodyMap*> listedMaps(const KtList<KaUnlockedBodyMap*>& list) {
    // The vector is a snapshot of the pointers, without the list's null cells. The maps still
    // belong to the list, so a pointer is good only until its map is removed.
    std::vector<KaUnlockedBodyMap*> maps;
    maps.reserve(static_cast<std::size_t>(list.count));
    for (KaUnlockedBodyMap* const& map : KtListRange(list))
        if (map) maps.push_back(map);
    return maps;
}

// The positions in maps of the maps of each body id, in list order.
std::map<int, std::vector<std::size_t>> positionsById(const std::vector<KaUnlockedBodyMap*>& maps) {
    // Several positions can stand under one id, because a list handed in from elsewhere need not
    // keep the rule of one map per body.
    std::map<int, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < maps.size(); ++i) positions[maps[i]->bodyId].push_back(i);
    return positions;
}

// Whether the transform uses one of the ids (as usesVariable tells for each).
bool usesOneOf(const KaUnlockedTransform& t, const std::unordered_set<int>& ids) {
    // A simple transform names at most one variable, and an id of 0 or below means it has none.
    // Otherwise each term of a combination is tried; a transform that is neither uses no variable.
    if (t.isSimple()) return t.simpleVariableId() > 0 && ids.count(t.simpleVariableId()) != 0;
    if (const KaSysVarComb* sum = t.combination())
        for (int termId : sum->variableIds)
            if (ids.count(termId) != 0) return true;
    return false;
}

// Whether some transform of the mapping other than exclude uses one of its
// ids; with bodies, the body id of every map that holds one is appended, in
// list order.
bool usedByAnother(const std::vector<KaUnlockedBodyMap*>& maps, const KaUnlockedTransform& exclude,
                   KtDArray<int>* bodies) {
    // The ids go into a hash set once, so each transform is tested against all of them in one
    // pass. A transform without variables shares nothing and ends the search here.
    const KtDArray<int> excludedIds = exclude.variableIds();
    const std::unordered_set<int> ids(excludedIds.begin(), excludedIds.end());
    if (ids.empty()) return false;
    bool used = false;
    for (const KaUnlockedBodyMap* map : maps) {
        for (const KaUnlockedTransform* t : *map) {
            // exclude is recognised by its address, so an equal transform elsewhere, even in the
            // same body map, counts as another user.
            if (t && t != &exclude && usesOneOf(*t, ids)) {
                if (!bodies) return true;
                bodies->append(map->bodyId);
                used = true;
                // One hit settles this map, so each map adds its body id at most once.
                break;
            }
        }
    }
    return used;
}

// The largest variable id the map uses (transforms, attributes, scale
// variable ids); 0 when there is none above 0.
int highestIdOf(const KaUnlockedBodyMap& map) {
    // Starting from 0 keeps negative ids out of the result.
    int highest = 0;
    for (const KaUnlockedTransform* t : map)
        if (t)
            for (int id : t->variableIds()) highest = std::max(highest, id);
    for (const KaBodyMapAttribute& attribute : map.attributes) highest = std::max(highest, attribute.variableId);
    for (int id : map.scaleVariableIds) highest = std::max(highest, id);
    return highest;
}

// The model's name of a body, or null when the model has no such body.
const KtStr* bodyName(const KaModel* model, int bodyId) {
    // A body id is used directly as the position in the model's body array. Callers fall back to
    // printing the number when this gives null.
    if (!model || bodyId < 0 || bodyId >= model->bodies.count || !model->bodies.data[bodyId]) return nullptr;
    const KtStr* name = model->bodies.data[bodyId]->name();
    return name && !name->isNull() ? name : nullptr;
}

}  // namespace

// --- KaBlendEffectMap --------------------------------------------------------------

void KaBlendEffectMap::remapVariableIds(const KtArray<int>& table) {
    // Entry i - 1 of the table is the new id of variable i. With the table {3, 1}, a slider on 1
    // moves to 3 and one on 2 moves to 1, while one on 5 lies outside the table and stays.
    for (KaSliderEntry& slider : sliders)
        if (slider.variableId >= 1 && slider.variableId <= table.count)
            slider.variableId = table.data[slider.variableId - 1];
}

// --- Construction, copying, clearing -----------------------------------------------

KaMapping::KaMapping(const KtList<KaUnlockedBodyMap*>& list) {
    // addBodyMap refuses a body id that is already taken, so of two listed maps for one body the
    // first wins.
    for (const KaUnlockedBodyMap* map : listedMaps(list)) addBodyMapCopy(*map);
    // Ids need not be dense: maps on 2, 5 and 9 need nine variables, not three.
    recountVariables();
}

KaMapping::KaMapping(const KaMapping& other) { assign(other); }

KaMapping::~KaMapping() {
    clear();
    marker = 0;
}

KaMapping& KaMapping::assign(const KaMapping& other) {
    // Without this test clear would destroy the very maps that are about to be copied.
    if (&other == this) return *this;
    clear();
    // The count is taken over rather than recounted, so it may be larger than the highest id the
    // maps use.
    variableCount = other.variableCount;
    for (const KaUnlockedBodyMap* map : listedMaps(other.bodyMaps)) addBodyMapCopy(*map);
    blendEffectMaps = other.blendEffectMaps;
    materialTextureIndexMaps = other.materialTextureIndexMaps;
    includes.appendCopies(other.includes);
    return *this;
}

void KaMapping::assignCombined(const KaMapping& first, const KaMapping& second, int bodyIdOffset,
                               int variableIdOffset) {
    // assign would empty second before it is combined.
    if (&second == this) {
        const KaMapping secondCopy(second);
        assignCombined(first, secondCopy, bodyIdOffset, variableIdOffset);
        return;
    }
    // When first is this mapping, assign returns at once and the existing contents serve as the
    // first part.
    assign(first);
    // The result keeps no includes: those of first are dropped here, and combine does not bring
    // over those of second.
    clearIncludes();
    combine(second, bodyIdOffset, variableIdOffset);
}

void KaMapping::clear() {
    while (bodyMaps.count > 0) {
        // The pointer is read out before its node is removed, and the map is deleted only after
        // list and index have let go of it.
        KaUnlockedBodyMap* map = KtList<KaUnlockedBodyMap*>::cellOf(bodyMaps.lastNode());
        bodyMaps.removeLast();
        if (!map) continue;
        // The slot is emptied only if it really holds this map. The index keeps its length, so its
        // slots must be null for findBodyMap to report the bodies as absent.
        if (findBodyMap(map->bodyId) == map) bodyMapIndex.data[map->bodyId] = nullptr;
        delete map;
    }
    variableCount = 0;
    blendEffectMaps.clear();
    materialTextureIndexMaps.removeAll();
    includes.deleteAll();
}

void KaMapping::clearIncludes() { includes.deleteAll(); }

// --- Body maps ---------------------------------------------------------------------

KaUnlockedBodyMap* KaMapping::findBodyMap(int bodyId) const {
    // Null stands both for an id beyond the index and for a gap inside it, so callers need only
    // one test.
    if (bodyId < 0 || bodyId >= bodyMapIndex.count) return nullptr;
    return bodyMapIndex.data[bodyId];
}

bool KaMapping::addBodyMap(KaUnlockedBodyMap* map) {
    // Takes ownership in every case: a refused map is deleted, so after false the caller must not
    // touch the pointer again. Id 0 is accepted here, although combineMaps demands at least 1.
    // variableCount is left alone.
    if (!map) return false;
    const int id = map->bodyId;
    // The id indexes the table, and one id has one body map.
    if (id < 0 || id > kaMaxBodyId || findBodyMap(id)) {
        delete map;
        return false;
    }
    bodyMaps.append(map);
    // The index grows just far enough for the id: a first map for body 7 makes it 8 slots long.
    // The skipped slots have to read as null, or findBodyMap would return them as maps.
    if (id >= bodyMapIndex.count) bodyMapIndex.resize(id + 1);
    bodyMapIndex.data[id] = map;
    return true;
}

// A refused copy does not leak, since addBodyMap deletes it.
bool KaMapping::addBodyMapCopy(const KaUnlockedBodyMap& map) { return addBodyMap(new KaUnlockedBodyMap(map)); }

bool KaMapping::addBodyMapCopyAndRecount(const KaUnlockedBodyMap& map) {
    const bool added = addBodyMapCopy(map);
    // Recounts even when the copy was refused, so the count is brought up to date either way.
    recountVariables();
    return added;
}

void KaMapping::removeBodyMap(int bodyId) {
    // Searches the list rather than the index. variableCount stays as it was, so the frames'
    // numbering is not disturbed.
    removeBodyMapsIf([bodyId](const KaUnlockedBodyMap& map) { return map.bodyId == bodyId; });
}

void KaMapping::removeUndrivenBodyMaps() {
    // Either a driven rotation or a driven translation is enough to keep a map; attributes or
    // scale variables alone are not.
    removeBodyMapsIf(
        [](const KaUnlockedBodyMap& map) { return !map.hasDrivenRotation() && !map.hasDrivenTranslation(); });
}

void KaMapping::removeBodyMapsIf(const std::function<bool(const KaUnlockedBodyMap&)>& matches) {
    KtDLListCursor cursor(bodyMaps);
    for (cursor.first(); !cursor.atEnd; cursor.next()) {
        auto* cell = static_cast<KaUnlockedBodyMap**>(cursor.data());
        // Copies the pointer out of the cell, because the cell is deleted before the map it points
        // to is used again.
        KaUnlockedBodyMap* map = *cell;
        if (!map || !matches(*map)) continue;
        cursor.remove();
        delete cell;
        // The index is cleared while the map is still alive, as its body id is needed to find the
        // slot.
        if (findBodyMap(map->bodyId) == map) bodyMapIndex.data[map->bodyId] = nullptr;
        delete map;
    }
}

void KaMapping::moveBodyMap(int fromId, int toId) {
    // Does nothing, without a report, when the target id is out of range or already has a map, so
    // a move never replaces another body's map.
    if (fromId == toId || toId < 0 || toId > kaMaxBodyId || findBodyMap(toId)) return;
    KaUnlockedBodyMap* map = findBodyMap(fromId);
    if (!map) return;
    // The map keeps its place in the list and its address. Its own bodyId and its index slot must
    // change together, because clear and removal find the slot through bodyId.
    bodyMapIndex.data[fromId] = nullptr;
    map->bodyId = toId;
    if (toId >= bodyMapIndex.count) bodyMapIndex.resize(toId + 1);
    bodyMapIndex.data[toId] = map;
}

// --- Variable ids ------------------------------------------------------------------

int KaMapping::highestVariableId() const {
    // Covers the body maps only. Sliders and texture indices are added by recountVariables, which
    // can therefore give more.
    int highest = 0;
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) highest = std::max(highest, highestIdOf(*map));
    return highest;
}

int KaMapping::recountVariables() {
    // The result is the highest id, not the number of different ids, because an id is a position
    // in the frame. Body maps reaching 9 and a slider on 12 give 12.
    int count = highestVariableId();
    for (const KaBlendEffectMap& blend : blendEffectMaps)
        for (const KaSliderEntry& slider : blend.sliders) count = std::max(count, slider.variableId);
    // A texture index takes its value from the frames as a transform does,
    // so the frames must hold its variable too.
    for (const KaMaterialTextureIndexMap& entry : KtListRange(materialTextureIndexMaps))
        count = std::max(count, entry.variableId);
    variableCount = count;
    return count;
}

void KaMapping::remapVariableIds(const KtArray<int>& table) {
    // The table is read as in KaBlendEffectMap::remapVariableIds. variableCount is not adjusted,
    // so callers follow up with recountVariables.
    for (KaUnlockedBodyMap* map : listedMaps(bodyMaps)) map->remapVariableIds(table);
    for (KaBlendEffectMap& blend : blendEffectMaps) blend.remapVariableIds(table);
    for (KaMaterialTextureIndexMap& entry : KtListRange(materialTextureIndexMaps))
        if (entry.variableId >= 1 && entry.variableId <= table.count) entry.variableId = table.data[entry.variableId - 1];
}

void KaMapping::usedVariableIds(KtDArray<int>& out) const {
    // The set removes duplicates and yields the ids in ascending order. Only what the maps'
    // variableIds reports is listed; compactVariableIds collects attributes, scales and texture
    // indices on top of that.
    std::set<int> used;
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) {
        KtDArray<int> ids;
        map->variableIds(ids);
        used.insert(ids.begin(), ids.end());
    }
    out.setSize(0);
    for (int id : used) out.append(id);
}

KtDArray<int> KaMapping::compactVariableIds() {
    // Attributes, scales and material texture indices take their values from
    // the frames as the transforms do, so their ids are in use as well.
    std::set<int> used;
    // Sliders are deliberately not collected: a slider alone does not keep a variable in use.
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) {
        KtDArray<int> transformIds;
        map->variableIds(transformIds);
        used.insert(transformIds.begin(), transformIds.end());
        for (const KaBodyMapAttribute& attribute : map->attributes) used.insert(attribute.variableId);
        for (int id : map->scaleVariableIds) used.insert(id);
    }
    for (const KaMaterialTextureIndexMap& entry : KtListRange(materialTextureIndexMaps)) used.insert(entry.variableId);
    // Ids below 1 name no variable and are dropped. The set is ascending, so the last entry of ids
    // is the largest one in use.
    KtDArray<int> ids;
    for (int id : used)
        if (id >= 1) ids.append(id);
    // Sized to cover every id in use, also where variableCount falls short.
    const int tableSize = std::max(variableCount, ids.count > 0 ? ids.data[ids.count - 1] : 0);
    KtArray<int> table(tableSize);
    // With 2, 5 and 9 in use, table entries 1, 4 and 8 receive 1, 2 and 3, so those variables
    // become 1, 2 and 3 in the same order. The returned list {2, 5, 9} is the order
    // KaFrame::reorderValues needs to bring frames into line.
    for (int i = 0; i < ids.count; ++i) table.data[ids.data[i] - 1] = i + 1;
    // Has to run before the sliders are checked against tableSize: new ids never exceed it, so a
    // slider still above it afterwards is one the table did not reach. Left as it was, such a
    // slider would push the recounted variableCount back up.
    remapVariableIds(table);
    // A slider beyond the table drives no variable in use either.
    for (KaBlendEffectMap& blend : blendEffectMaps)
        for (KaSliderEntry& slider : blend.sliders)
            if (slider.variableId > tableSize) slider.variableId = 0;
    recountVariables();
    return ids;
}

int KaMapping::countDistinctVariables(const KtList<KaUnlockedBodyMap*>& list) {
    // Counts different ids, unlike variableCount: maps using 3, 3 and 7 give 2 here, whereas a
    // count of variables would be 7.
    std::set<int> distinct;
    for (const KaUnlockedBodyMap* map : listedMaps(list)) {
        KtDArray<int> ids;
        map->variableIds(ids);
        distinct.insert(ids.begin(), ids.end());
    }
    return static_cast<int>(distinct.size());
}

void KaMapping::collectDistinctVariables(KtList<int>& ids, const KaUnlockedTransformList& transforms) {
    // Seeded with the ids already in the list, so calls for several transform lists can add to one
    // result. Starting from {4}, finding 2, 4, 2 leaves {4, 2}: new ids are appended in the order
    // found.
    std::set<int> held;
    for (const int& id : KtListRange(ids)) held.insert(id);
    KtDArray<int> found;
    transforms.variableIds(found);
    for (int id : found)
        if (held.insert(id).second) ids.append(id);
}

// --- Queries -----------------------------------------------------------------------

void KaMapping::bodyIds(KtDArray<int>& out) const {
    // Emptied first, so earlier contents do not survive; the ids then come in list order, not
    // sorted.
    out.setSize(0);
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) out.append(map->bodyId);
}

void KaMapping::bodiesUsingVariable(KtDArray<int>& out, int id) const {
    out.setSize(0);
    // Id 0 stands for no variable, so it has no users and the result stays empty.
    if (id == 0) return;
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps))
        if (map->usesVariable(id)) out.append(map->bodyId);
}

void KaMapping::bodiesUsingUnlockedVariable(KtDArray<int>& out, int id, const KaLockedVariableSet* locked) const {
    // Emptied before the lock test, so that a locked variable gives an empty list and not the
    // caller's old one.
    out.setSize(0);
    if (kaIsVariableLocked(locked, id)) return;
    bodiesUsingVariable(out, id);
}

void KaMapping::bodiesSharingVariables(KtDArray<int>& out, const KaUnlockedTransform& transform) const {
    out.setSize(0);
    // One walk over the maps for all of the transform's ids; a body is then
    // listed once for all of them, which the sort and unique would make of
    // it anyway.
    usedByAnother(listedMaps(bodyMaps), transform, &out);
    if (out.count < 2) return;
    // unique needs equal ids side by side, hence the sort. Fewer than two entries need neither,
    // and the result is ascending in both cases.
    out.quickSort(compareInts, 0, 0, out.count - 1);
    out.unique();
}

bool KaMapping::isVariableShared(const KaUnlockedTransform& transform) const {
    // Passing null for the bodies lets the walk stop at the first other user.
    return usedByAnother(listedMaps(bodyMaps), transform, nullptr);
}

void KaMapping::transformsUsingVariable(KtList<const KaUnlockedTransform*>& out, int id) const {
    // Appends to out without emptying it, unlike the queries that fill an array. The transforms
    // remain owned by their maps, so the pointers die with them.
    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) {
        if (!map->usesVariable(id)) continue;
        KtList<const KaUnlockedTransform*> found;
        map->transformsUsingVariable(found, id);
        out.appendAll(found);
    }
}

KtDArray<int> KaMapping::lockedVariableIdsOfBody(int bodyId, const KaLockedVariableSet* locked) const {
    KtDArray<int> lockedIds;
    const KaUnlockedBodyMap* map = findBodyMap(bodyId);
    // Without a set, with a disabled set or for a body without a map nothing counts as locked, and
    // the empty array is returned.
    if (!locked || !locked->enabled || !map) return lockedIds;
    KtDArray<int> ids;
    map->variableIds(ids);
    for (int id : ids)
        if (locked->isLocked(id)) lockedIds.append(id);
    return lockedIds;
}

KtDArray<int> KaMapping::lockedChannelsOfBody(int bodyId, const KaLockedVariableSet* locked) const {
    KtDArray<int> channels;
    const KaUnlockedBodyMap* map = findBodyMap(bodyId);
    if (!locked || !locked->enabled || !map) return channels;
    for (const KaUnlockedTransform* t : *map) {
        if (!t) continue;
        const KtDArray<int> ids = t->variableIds();
        // all_of is true for an empty range, so without this test a transform with no variables
        // would be listed as locked.
        if (ids.count == 0) continue;
        // A channel counts only when every variable it uses is locked. A combination of 4 and 6
        // with just 4 locked can still move through 6.
        if (std::all_of(ids.begin(), ids.end(), [&](int id) { return locked->isLocked(id); }))
            channels.append(t->channelCode());
    }
    return channels;
}

// --- Blend effect maps and includes ------------------------------------------------

KaBlendEffectMap* KaMapping::findBlendEffectMap(const KtStr& name) {
    // Returns the first map of that name. The pointer leads into the container itself, so it must
    // not be kept while maps are added or removed.
    for (KaBlendEffectMap& blend : blendEffectMaps)
        if (blend.sliderGroup == name) return &blend;
    return nullptr;
}

const KaBlendEffectMap* KaMapping::findBlendEffectMap(const KtStr& name) const {
    // The cast only reuses the search above, which changes nothing, and the result is const again.
    return const_cast<KaMapping*>(this)->findBlendEffectMap(name);
}

int KaMapping::sliderVariableId(const KtStr& sliderName, const KtStr& groupName) const {
    for (const KaBlendEffectMap& blend : blendEffectMaps) {
        // A group that lacks the slider does not end the search, since a later map may carry the
        // same group name. The result 0 means no variable was found.
        if (blend.sliderGroup != groupName) continue;
        for (const KaSliderEntry& slider : blend.sliders)
            if (slider.name == sliderName) return slider.variableId;
    }
    return 0;
}

void KaMapping::removeBlendEffectMaps(const KtStr& name) {
    // Removes every map of that name, not just the first, and leaves variableCount unchanged.
    std::erase_if(blendEffectMaps, [&](const KaBlendEffectMap& blend) { return blend.sliderGroup == name; });
}

void KaMapping::addInclude(const KtStr& fileName, int bodyIdOffset, int variableIdOffset) {
    // Only records the include with its offsets; nothing is read or combined here. The list owns
    // the new entry and clearIncludes deletes it.
    includes.append(new KaMappingInclude{fileName, bodyIdOffset, variableIdOffset});
}

// --- Combining and comparing -------------------------------------------------------

void KaMapping::combine(const KaMapping& other, int bodyIdOffset, int variableIdOffset) {
    // Adding to the list being walked would walk the new maps too.
    if (&other == this) {
        const KaMapping otherCopy(other);
        combine(otherCopy, bodyIdOffset, variableIdOffset);
        return;
    }
    int highest = 0;
    if (combineMaps(other, bodyIdOffset, variableIdOffset, highest)) recountVariables();
}

bool KaMapping::combineMaps(const KaMapping& other, int bodyIdOffset, int variableIdOffset, int& highest) {
    // A negative offset means "directly after this mapping's variables". With 5 variables here and
    // 3 in the other, base is 5 and the other's 1 to 3 become 6 to 8. The wider type keeps the
    // sums below from overflowing before they are checked.
    const long long base = variableIdOffset >= 0 ? variableIdOffset : variableCount;
    // Ids beyond the other's count (where it falls short of the ids in use)
    // are renumbered too, so that they cannot meet this mapping's own.
    const int otherCount = std::max(other.variableCount, other.highestVariableId());
    // The lowest new id is base + 1, so with 5 variables an offset of 4 is refused, 5 just fits,
    // and 7 leaves ids 6 and 7 free. A mapping that uses no variables skips the check, as nothing
    // can overlap.
    if (otherCount > 0 && base + 1 <= variableCount) {
        ktReportError("The resulting mapping would have overlapping system variable ids.");
        return false;
    }
    if (otherCount > 0 && base + otherCount > kaMaxVariableId) {
        ktReportError("The resulting system variable id %lld would be invalid.", base + otherCount);
        return false;
    }
    KtArray<int> table(otherCount);
    for (int i = 0; i < otherCount; ++i) table.data[i] = static_cast<int>(base + i + 1);

    for (const KaUnlockedBodyMap* map : listedMaps(other.bodyMaps)) {
        // Added in the wider type so that an extreme offset reaches the range check intact: offset
        // 10 turns body 3 into 13.
        const long long id = static_cast<long long>(bodyIdOffset) + map->bodyId;
        if (id < 1 || id > kaMaxBodyId) {
            ktReportError("The resulting body id %lld would be invalid.", id);
            return false;
        }
        if (findBodyMap(static_cast<int>(id))) {
            ktReportError("The resulting mapping would contain two mappings for body id %d.", static_cast<int>(id));
            return false;
        }
        auto* copy = new KaUnlockedBodyMap(*map);
        // Body id and variables are set before the map is added, because addBodyMap files it under
        // the id it carries. The checks above cover all of addBodyMap's reasons for refusing it.
        copy->bodyId = static_cast<int>(id);
        copy->remapVariableIds(table);
        highest = std::max(highest, highestIdOf(*copy));
        addBodyMap(copy);
    }
    return true;
}

bool KaMapping::checkSameTransforms(const KaMapping& source, const KaModel* model) const {
    // The test is one-sided: bodies that only this mapping has are accepted, while every source
    // map needs an equal partner here. The model serves only to put names into the messages.
    const std::vector<KaUnlockedBodyMap*> sourceMaps = listedMaps(source.bodyMaps);
    const std::map<int, std::vector<std::size_t>> sourceById = positionsById(sourceMaps);
    std::vector<bool> matched(sourceMaps.size(), false);

    for (const KaUnlockedBodyMap* map : listedMaps(bodyMaps)) {
        const auto found = sourceById.find(map->bodyId);
        if (found == sourceById.end()) continue;
        for (std::size_t position : found->second) {
            if (sourceMaps[position]->equalsWithBodyId(*map)) {
                // Marks the source map as accounted for; those still unmarked after this loop
                // belong to bodies this mapping does not have.
                matched[position] = true;
                continue;
            }
            if (const KtStr* name = bodyName(model, map->bodyId)) {
                ktReportError("The transformations do not match for body \"%s\".", name->c_str());
            } else {
                ktReportError("The transformations do not match for body with id of %d.", map->bodyId);
            }
            // Stops at the first mismatch, so a failed check reports exactly one message.
            return false;
        }
    }
    for (std::size_t i = 0; i < sourceMaps.size(); ++i) {
        if (matched[i]) continue;
        const int id = sourceMaps[i]->bodyId;
        if (const KtStr* name = bodyName(model, id)) {
            ktReportError("The source model has extra transformations for body \"%s\".", name->c_str());
        } else {
            ktReportError("The source model has extra transformations for body with id of %d.", id);
        }
        return false;
    }
    return true;
}

bool KaMapping::equals(const KaMapping& other) const {
    const std::vector<KaUnlockedBodyMap*> mine = listedMaps(bodyMaps);
    // Equal counts come first, because the walk below goes over this mapping's maps only and would
    // not notice extra ones in the other.
    if (mine.size() != listedMaps(other.bodyMaps).size()) return false;
    // Each listed map is the index entry of its own body id, so equally many
    // maps that each find their match by id pair the two lists completely.
    for (const KaUnlockedBodyMap* map : mine) {
        const KaUnlockedBodyMap* theirs = other.findBodyMap(map->bodyId);
        if (!theirs || !theirs->equalsWithBodyId(*map)) return false;
    }

    // Blend effect maps and their sliders are compared position by position, so a different order
    // makes the mappings unequal, whereas the order of body maps does not matter. variableCount is
    // not compared at all.
    if (blendEffectMaps.size() != other.blendEffectMaps.size()) return false;
    for (std::size_t i = 0; i < blendEffectMaps.size(); ++i) {
        const KaBlendEffectMap& a = blendEffectMaps[i];
        const KaBlendEffectMap& b = other.blendEffectMaps[i];
        if (a.sliderGroup != b.sliderGroup || a.sliders.size() != b.sliders.size()) return false;
        for (std::size_t j = 0; j < a.sliders.size(); ++j)
            if (a.sliders[j].name != b.sliders[j].name || a.sliders[j].variableId != b.sliders[j].variableId)
                return false;
    }

    if (!(materialTextureIndexMaps == other.materialTextureIndexMaps)) return false;

    return ktSameObjects(includes, other.includes, [](const KaMappingInclude& mine, const KaMappingInclude& theirs) {
        return mine.fileName == theirs.fileName && mine.bodyIdOffset == theirs.bodyIdOffset &&
               mine.variableIdOffset == theirs.variableIdOffset;
    });
}
