// Serves kaMDIncludeMergePrivate.h: the merge of one included text model
// into the including one, with the tables kept from one merge to the next.
#include "textmodel/kaMDIncludeMergePrivate.h"

#include "model/KaBody.h"
#include "textmodel/KaEqualMaterialIndex.h"
#include "textmodel/KaMDIncludedModel.h"
#include "textmodel/kaMergeNames.h"
#include "textmodel/kaModelDataToModel.h"
#include "toolkit/messages/ktMessages.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// --- Materials -----------------------------------------------------------------

// The model material of a MATERIAL record, under the record's name.
std::unique_ptr<KaMaterial> convertedMaterial(const KaMDMaterial& record) {
    auto material = std::make_unique<KaMaterial>(kaMDMakeMaterial(record));
    material->name = record.name;
    return material;
}

// The model materials of a text model's MATERIAL records (null records left
// out), in record order: entry i stands for the i-th record. Each has an
// order number, rising along the records, so that materials can be put in
// front of the table (when the table of a larger included model takes the
// including model's materials) as well as behind it.
class MaterialTable {
public:
    [[nodiscard]] std::size_t size() const { return ordered_.size(); }

    void append(std::unique_ptr<KaMaterial> material) {
        index(*material, first_ + static_cast<long long>(ordered_.size()));
        ordered_.push_back(std::move(material));
    }

    // Puts every material of front before those of this table, in front's
    // order, and leaves front empty.
    void prepend(MaterialTable& front) {
        for (auto it = front.ordered_.rbegin(); it != front.ordered_.rend(); ++it) {
            --first_;
            index(**it, first_);
            ordered_.push_front(std::move(*it));
        }
        front = MaterialTable();
    }

    // The material in place i, taken out of the table; the table is only fit
    // to be deleted then.
    [[nodiscard]] std::unique_ptr<KaMaterial> take(std::size_t i) { return std::move(ordered_[i]); }

    // The first material in record order that kaFindEqualMaterial would find
    // equal to material, textures compared; null when none is.
    [[nodiscard]] const KaMaterial* findEqual(const KaMaterial& material) const {
        const auto bucket = buckets_.find(KaEqualMaterialIndex::keyOf(material));
        if (bucket == buckets_.end()) return nullptr;
        const Entry* first = nullptr;
        for (const Entry& entry : bucket->second)
            if ((!first || entry.order < first->order) && kaMaterialsEqual(material, *entry.material, true))
                first = &entry;
        return first ? first->material : nullptr;
    }

    [[nodiscard]] bool hasName(const KtStr& name) const { return names_.count(kaMergeNameKey(name)) != 0; }

    // base followed by "_" and the smallest number from 2 up that no
    // material of the table has. The table only grows, and the name found is
    // given to a material at once: the next search for the same base starts
    // after it.
    [[nodiscard]] KtStr numberedName(const KtStr& base) {
        auto next = nextNumber_.try_emplace(kaMergeNameKey(base), 2).first;
        for (long long number = next->second;; ++number) {
            KtStr candidate = kaNumberedMergeName(base, number);
            if (hasName(candidate)) continue;
            next->second = number + 1;
            return candidate;
        }
    }

    // Whether a material of this table has the name of one of other's, or is
    // equal to one of them as other's findEqual would find it.
    [[nodiscard]] bool meets(const MaterialTable& other) const {
        for (const std::unique_ptr<KaMaterial>& material : ordered_) {
            if (other.hasName(material->name)) return true;
            const auto bucket = other.buckets_.find(KaEqualMaterialIndex::keyOf(*material));
            if (bucket == other.buckets_.end()) continue;
            for (const Entry& entry : bucket->second)
                if (kaMaterialsEqual(*entry.material, *material, true)) return true;
        }
        return false;
    }

private:
    struct Entry {
        long long order;
        const KaMaterial* material;
    };

    void index(const KaMaterial& material, long long order) {
        buckets_[KaEqualMaterialIndex::keyOf(material)].push_back({order, &material});
        names_.insert(kaMergeNameKey(material.name));
    }

    std::deque<std::unique_ptr<KaMaterial>> ordered_;
    long long first_ = 0;  // the order number of ordered_[0]
    std::unordered_map<std::size_t, std::vector<Entry>> buckets_;
    std::unordered_set<std::string> names_;
    // For each base name, the number its next numbered name is looked for from.
    std::unordered_map<std::string, long long> nextNumber_;
};

// --- Bodies ----------------------------------------------------------------------

// The given ids and the names of a text model's bodies. The ids are kept
// less a shift common to all, and so are the ids of the body records
// themselves while the table lives: the offset that the merge one level up
// gives every body of the model is then one addition to the shift, however
// many bodies the model has, and the records get their ids once, when the
// table is done with (applyShift).
class BodyTable {
public:
    [[nodiscard]] std::size_t size() const { return bodies_; }
    [[nodiscard]] long long shift() const { return shift_; }

    // Lists the body, whose id is as it stands, and keeps the record's id
    // less the shift.
    void add(KaMDBody& body) {
        if (!body.idUnset) {
            body.id = static_cast<int>(body.id - shift_);
            addId(body.id);
        }
        names_.insert(kaMergeNameKey(body.name));
        ++bodies_;
    }

    [[nodiscard]] bool hasId(long long id) const { return ids_.count(id - shift_) != 0; }
    [[nodiscard]] bool hasName(const std::string& key) const { return names_.count(key) != 0; }

    // Whether an id of this table, raised by offset, lies outside 1 to
    // kaMaxBodyId.
    [[nodiscard]] bool idsLeaveRange(long long offset) const {
        return !ids_.empty() && (lowest_ + shift_ + offset < 1 || highest_ + shift_ + offset > kaMaxBodyId);
    }
    // Whether a body id of this table, raised by idOffset, is one of other's.
    [[nodiscard]] bool meetsId(const BodyTable& other, long long idOffset) const {
        for (const long long stored : ids_)
            if (other.hasId(stored + shift_ + idOffset)) return true;
        return false;
    }
    // Whether a body name of this table is one of other's.
    [[nodiscard]] bool meetsName(const BodyTable& other) const {
        for (const std::string& key : names_)
            if (other.hasName(key)) return true;
        return false;
    }

    // Whether the shift may take offset as well, and this table then the
    // ids of other: every id of 1 to kaMaxBodyId and every id of other, less
    // the shift, must be an int.
    [[nodiscard]] bool canShiftAndTake(long long offset, const BodyTable& other) const {
        const long long shifted = shift_ + offset;
        if (shifted <= -(1LL << 30) || shifted >= (1LL << 30)) return false;
        return other.ids_.empty() || (other.lowest_ + other.shift_ - shifted >= INT_MIN &&
                                      other.highest_ + other.shift_ - shifted <= INT_MAX);
    }
    // Every id goes up by offset.
    void shift(long long offset) { shift_ += offset; }

    // Takes the bodies of other, whose records are those given, as well:
    // their ids and names, and their records' ids less this table's shift.
    void addAll(const BodyTable& other, const std::deque<KaMDBody*>& records) {
        for (KaMDBody* body : records)
            if (body && !body->idUnset) body->id = static_cast<int>(body->id + other.shift_ - shift_);
        for (const long long stored : other.ids_) addId(stored + other.shift_ - shift_);
        names_.insert(other.names_.begin(), other.names_.end());
        bodies_ += other.bodies_;
    }

    // Gives the body records of data, the model of this table, their ids.
    void applyShift(KaModelData& data) {
        if (shift_ == 0) return;
        for (KaMDBody* body : data.bodies)
            if (body && !body->idUnset) body->id = static_cast<int>(body->id + shift_);
        ids_.clear();
        shift_ = 0;
    }

private:
    void addId(long long stored) {
        if (ids_.empty() || stored < lowest_) lowest_ = stored;
        if (ids_.empty() || stored > highest_) highest_ = stored;
        ids_.insert(stored);
    }

    std::unordered_set<long long> ids_;
    long long lowest_ = 0, highest_ = 0;  // of ids_, when it holds any
    long long shift_ = 0;
    std::unordered_set<std::string> names_;
    std::size_t bodies_ = 0;
};

// --- Slider groups -------------------------------------------------------------

// The including model's slider groups by name (the first of each name), with
// the position of each slider of a group that merges give sliders, so that
// adding a slider does not walk the group.
class SliderGroupTable {
public:
    struct Group {
        KaMDSliderGroup* group = nullptr;
        // Slider name to position, made when a merge first adds to the group.
        std::unordered_map<std::string, int> positions;
        bool positionsMade = false;
        bool changed = false;  // sliders added since the sorted index was made
    };

    // Adds the group unless one of its name is there already.
    void add(KaMDSliderGroup* group) {
        if (!group) return;
        auto [entry, added] = groups_.try_emplace(kaMergeNameKey(group->name));
        if (added) entry->second.group = group;
        else repeatedName_ = true;
    }

    // Whether two groups that were added had one name.
    [[nodiscard]] bool hasRepeatedName() const { return repeatedName_; }
    // Whether a group of this table has the name of one of other's.
    [[nodiscard]] bool meets(const SliderGroupTable& other) const {
        for (const auto& entry : groups_)
            if (other.groups_.count(entry.first) != 0) return true;
        return false;
    }
    // Takes the groups of other, none of whose names this table has, with
    // what other is still to rebuild.
    void addAll(SliderGroupTable& other) {
        groups_.merge(other.groups_);
        changed_.insert(changed_.end(), other.changed_.begin(), other.changed_.end());
        other.changed_.clear();
        repeatedName_ = repeatedName_ || other.repeatedName_;
    }

    [[nodiscard]] Group* find(const KtStr& name) {
        auto found = groups_.find(kaMergeNameKey(name));
        return found == groups_.end() ? nullptr : &found->second;
    }

    // Appends to the group, in incoming's order, every slider of incoming it
    // does not hold yet (null names passed over), as kaMDMergeSliderGroup
    // does; the sorted index is rebuilt once, by finish.
    void merge(Group& into, const KaMDSliderGroup& incoming) {
        KtDArray<KtStr>& sliders = into.group->sliders;
        if (!into.positionsMade) {
            for (int i = 0; i < sliders.count; ++i)
                if (!sliders.data[i].isNull()) into.positions.try_emplace(kaMergeNameKey(sliders.data[i]), i);
            into.positionsMade = true;
        }
        for (const KtStr& slider : incoming.sliders) {
            if (slider.isNull()) continue;
            if (!into.positions.try_emplace(kaMergeNameKey(slider), sliders.count).second) continue;
            sliders.append(slider);
            if (!into.changed) changed_.push_back(&into);
            into.changed = true;
        }
    }

    // The position of the slider in the group, as its findSlider gives it
    // once the sorted index is rebuilt (a group's sliders are free of
    // repeats: the reader and the merges keep them so); -1 when it has none.
    [[nodiscard]] static int position(const Group& group, const KtStr& slider) {
        if (!group.changed) return group.group->findSlider(slider);
        if (slider.isNull()) return -1;
        auto found = group.positions.find(kaMergeNameKey(slider));
        return found == group.positions.end() ? -1 : found->second;
    }

    // Rebuilds the sorted index of every group that was given sliders.
    void finish() {
        for (Group* group : changed_) {
            const KtDArray<KtStr> sliders(group->group->sliders);
            group->group->setSliders(sliders);
            group->changed = false;
        }
        changed_.clear();
    }

private:
    std::unordered_map<std::string, Group> groups_;  // nodes stay where they are
    std::vector<Group*> changed_;
    bool repeatedName_ = false;
};

// --- Records ---------------------------------------------------------------------

// The records of a text model while merges build it, kind by kind in their
// order, owned here. They are kept in queues rather than in the model's
// arrays, so that the few records of an including model can go in front of
// the many of a model it includes without moving those.
class RecordQueues {
public:
    RecordQueues() = default;
    RecordQueues(const RecordQueues&) = delete;
    RecordQueues& operator=(const RecordQueues&) = delete;
    RecordQueues(RecordQueues&&) = default;
    RecordQueues& operator=(RecordQueues&&) = default;
    ~RecordQueues() { forEachKind([](auto& queue, auto) { deleteAll(queue); }); }

    [[nodiscard]] std::size_t size() const {
        return bodies.size() + materials.size() + sliderGroups.size() + vertexSets.size() + geometries.size();
    }

    // Moves every record of data behind those held; data's arrays are left
    // empty.
    void takeFrom(KaModelData& data) {
        forEachKind([&data](auto& queue, auto member) {
            auto& records = data.*member;
            for (auto* record : records)
                if (record) queue.push_back(record);
            records.setSize(0);
        });
    }
    // Moves every record held behind those of data's arrays.
    void putInto(KaModelData& data) {
        forEachKind([&data](auto& queue, auto member) {
            auto& records = data.*member;
            for (auto* record : queue) records.append(record);
            queue.clear();
        });
    }
    // Moves every record of front before those held, in front's order.
    void prepend(RecordQueues& front) {
        forEachKind([&front](auto& queue, auto member) {
            auto& records = front.*queueOf(member);
            queue.insert(queue.begin(), records.begin(), records.end());
            records.clear();
        });
    }

    std::deque<KaMDBody*> bodies;
    std::deque<KaMDMaterial*> materials;
    std::deque<KaMDSliderGroup*> sliderGroups;
    std::deque<KaMDVertices*> vertexSets;
    std::deque<KaMDGeometry*> geometries;

private:
    template <class Record>
    static void deleteAll(std::deque<Record*>& queue) {
        for (Record* record : queue) delete record;
        queue.clear();
    }
    // The queue that holds the records of one of KaModelData's arrays.
    static auto queueOf(KtDArray<KaMDBody*> KaModelData::*) { return &RecordQueues::bodies; }
    static auto queueOf(KtDArray<KaMDMaterial*> KaModelData::*) { return &RecordQueues::materials; }
    static auto queueOf(KtDArray<KaMDSliderGroup*> KaModelData::*) { return &RecordQueues::sliderGroups; }
    static auto queueOf(KtDArray<KaMDVertices*> KaModelData::*) { return &RecordQueues::vertexSets; }
    static auto queueOf(KtDArray<KaMDGeometry*> KaModelData::*) { return &RecordQueues::geometries; }
    // Calls work(queue, the KaModelData array it stands for) for each kind.
    template <class Work>
    void forEachKind(Work work) {
        work(bodies, &KaModelData::bodies);
        work(materials, &KaModelData::materials);
        work(sliderGroups, &KaModelData::sliderGroups);
        work(vertexSets, &KaModelData::vertexSets);
        work(geometries, &KaModelData::geometries);
    }
};

// Moves every record of from to the end of to; from keeps null entries.
template <class Record>
void moveRecords(std::deque<Record*>& to, KtDArray<Record*>& from) {
    for (Record*& record : from) {
        if (!record) continue;
        to.push_back(record);
        record = nullptr;
    }
}

}  // namespace

class KaMDMergeTables {
public:
    RecordQueues records;  // the model's records while its tables are handed on
    MaterialTable materials;
    BodyTable bodies;
    SliderGroupTable sliderGroups;
};

void KaMDMergeTablesDelete::operator()(KaMDMergeTables* tables) const { delete tables; }

namespace {

// Every material record and material group follows the renames at once, so
// that a name given to one material is never taken again for another whose
// old name it happens to be.
void applyMaterialRenames(KaModelData& data, const std::unordered_map<std::string, KtStr>& renames) {
    if (renames.empty()) return;
    for (KaMDMaterial* record : data.materials) {
        if (!record) continue;
        auto found = renames.find(kaMergeNameKey(record->name));
        if (found != renames.end()) record->name = found->second;
    }
    for (KaMDGeometry* geometry : data.geometries) {
        if (!geometry) continue;
        for (KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            if (!group) continue;
            auto found = renames.find(kaMergeNameKey(group->material));
            if (found != renames.end()) group->material = found->second;
        }
    }
}

// Step one of a merge: every material of the included model is reused or
// added (the record moved to the including model's queue); the result maps
// each included name that changed to its new name.
std::unordered_map<std::string, KtStr> mergeMaterials(std::deque<KaMDMaterial*>& including, MaterialTable& table,
                                                      KaModelData& included, MaterialTable* includedTable,
                                                      const char* suffix) {
    std::unordered_map<std::string, KtStr> renames;
    std::unordered_set<std::string> includedNames;
    if (!includedTable)
        for (const KaMDMaterial* record : included.materials)
            if (record) includedNames.insert(kaMergeNameKey(record->name));
    auto isIncludedName = [&](const KtStr& name) {
        return includedTable ? includedTable->hasName(name) : includedNames.count(kaMergeNameKey(name)) != 0;
    };

    std::size_t place = 0;
    for (KaMDMaterial*& record : included.materials) {
        if (!record) continue;
        std::unique_ptr<KaMaterial> material =
            includedTable ? includedTable->take(place++) : convertedMaterial(*record);
        const KaMaterial* equal = table.findEqual(*material);
        if (equal && equal->name == record->name) continue;

        KtStr newName = record->name.isNull() ? KtStr("") : record->name;
        if (suffix && table.hasName(newName)) newName = newName + suffix;
        if (table.hasName(newName) || (newName != record->name && isIncludedName(newName)))
            newName = table.numberedName(newName);
        if (newName != record->name) renames.emplace(kaMergeNameKey(record->name), newName);
        record->name = newName;
        material->name = newName;
        including.push_back(record);
        record = nullptr;
        table.append(std::move(material));
    }
    return renames;
}

// Moves the included model's slider groups into the including model: a
// group whose name the including model has is merged into that group, any
// other is appended. Every BLEND effect of the included vertex sets is then
// renumbered by its slider's name to the group that now holds it; a BLEND
// can only move when its group joins another, so without that the effects
// are left as they are.
void mergeSliderGroups(std::deque<KaMDSliderGroup*>& including, SliderGroupTable& groups, KaModelData& included) {
    bool groupsJoin = false;
    {
        std::unordered_set<std::string> includedNames;
        for (const KaMDSliderGroup* group : included.sliderGroups)
            if (group && (groups.find(group->name) || !includedNames.insert(kaMergeNameKey(group->name)).second))
                groupsJoin = true;
    }

    // The slider each BLEND effect names, by the first included group of its
    // group's name, as the reader resolved it.
    std::vector<std::pair<KaMDBlendVEffects*, KtStr>> blendSliders;
    if (groupsJoin) {
        std::unordered_map<std::string, const KaMDSliderGroup*> includedGroups;
        for (const KaMDSliderGroup* group : included.sliderGroups)
            if (group) includedGroups.emplace(kaMergeNameKey(group->name), group);
        for (KaMDVertices* set : included.vertexSets) {
            if (!set) continue;
            for (KaMDBlendVEffects* blend : set->effects.blendEffects) {
                if (!blend) continue;
                auto group = includedGroups.find(kaMergeNameKey(blend->sliderGroup));
                if (group == includedGroups.end()) continue;
                const KtDArray<KtStr>& sliders = group->second->sliders;
                if (blend->sliderIndex < 0 || blend->sliderIndex >= sliders.count) continue;
                blendSliders.emplace_back(blend, sliders.data[blend->sliderIndex]);
            }
        }
    }

    for (KaMDSliderGroup*& group : included.sliderGroups) {
        if (!group) continue;
        if (SliderGroupTable::Group* found = groups.find(group->name)) {
            groups.merge(*found, *group);
            continue;
        }
        including.push_back(group);
        groups.add(group);
        group = nullptr;  // now owned by including
    }

    for (auto& [blend, slider] : blendSliders) {
        const SliderGroupTable::Group* group = groups.find(blend->sliderGroup);
        if (!group) continue;
        const int index = SliderGroupTable::position(*group, slider);
        if (index >= 0) blend->sliderIndex = index;
    }
}

}  // namespace

// --- The merge -----------------------------------------------------------------------

KaMDIncludeMerge::KaMDIncludeMerge(KaModelData& including) : including_(including), tables_(new KaMDMergeTables) {
    for (const KaMDMaterial* record : including.materials)
        if (record) tables_->materials.append(convertedMaterial(*record));
    for (KaMDBody* body : including.bodies)
        if (body) tables_->bodies.add(*body);
    for (KaMDSliderGroup* group : including.sliderGroups) tables_->sliderGroups.add(group);
    tables_->records.takeFrom(including);
}

KaMDIncludeMerge::~KaMDIncludeMerge() {
    if (!tables_) return;
    tables_->sliderGroups.finish();
    tables_->records.putInto(including_);
    tables_->bodies.applyShift(including_);
}

KaMDMergeTablesPtr KaMDIncludeMerge::takeTables() {
    tables_->sliderGroups.finish();
    return std::move(tables_);
}

namespace {

// Whether the merge of included may look the including model's records up
// in the included model's tables and put them in front of its records: the
// included model is the larger, keeps its names, and nothing of the merge
// fails or renames. Its result is then what the walk over the included
// records gives, at the cost of the including model's records alone.
bool mergesIntoIncluded(const KaMDMergeTables& including, const KaMDMergeTables& included, int bodyIdOffset,
                        bool namesKept) {
    return namesKept && included.records.size() > including.records.size() &&
           // No included material is reused or renamed: none is unnamed, and
           // no including material has the name of one or is equal to one.
           !included.materials.hasName(KtStr()) && !including.materials.meets(included.materials) &&
           // Every id stays in range and no id or name is taken.
           included.bodies.canShiftAndTake(bodyIdOffset, including.bodies) &&
           !included.bodies.idsLeaveRange(bodyIdOffset) &&
           !including.bodies.meetsId(included.bodies, -static_cast<long long>(bodyIdOffset)) &&
           !including.bodies.meetsName(included.bodies) &&
           // No slider group joins another, so no BLEND effect moves.
           !included.sliderGroups.hasRepeatedName() && !including.sliderGroups.meets(included.sliderGroups) &&
           !ktErrorPending();
}

}  // namespace

void KaMDIncludeMerge::merge(KaModelData& included, KaMDMergeTablesPtr includedTables, int bodyIdOffset,
                             const char* suffix) {
    KaMDMergeTables& tables = *tables_;
    // An empty suffix renames nothing: every name maps to itself.
    const KtStr suffixText = suffix ? KtStr(suffix) : KtStr("");
    const bool namesKept = suffixText.length() == 0;

    if (includedTables && mergesIntoIncluded(tables, *includedTables, bodyIdOffset, namesKept)) {
        KaMDMergeTables& into = *includedTables;
        into.materials.prepend(tables.materials);
        into.bodies.shift(bodyIdOffset);
        into.bodies.addAll(tables.bodies, tables.records.bodies);
        into.sliderGroups.addAll(tables.sliderGroups);
        into.records.prepend(tables.records);
        std::swap(tables, into);
        return;
    }
    // Any other merge walks the included records, in the included model.
    if (includedTables) {
        includedTables->records.putInto(included);
        includedTables->bodies.applyShift(included);
    }

    applyMaterialRenames(included, mergeMaterials(tables.records.materials, tables.materials, included,
                                                  includedTables ? &includedTables->materials : nullptr, suffix));

    if (!namesKept) {
        KaMDBodyRenameMap renames;
        for (const KaMDBody* body : included.bodies)
            if (body && !body->name.isNull()) renames.emplace(body->name, body->name + suffixText);
        included.renameBodies(renames, suffixText.c_str());
    }

    for (KaMDBody* body : included.bodies) {
        if (!body || body->idUnset) continue;
        const std::int64_t newId = static_cast<std::int64_t>(body->id) + bodyIdOffset;
        if (newId < 1 || newId > kaMaxBodyId) {
            ktReportError("Body \"%s\" has an invalid id (%lld).", body->name.isNull() ? "" : body->name.c_str(),
                          static_cast<long long>(newId));
            return;
        }
        body->id = static_cast<int>(newId);
    }
    for (const KaMDBody* body : included.bodies) {
        if (!body || body->idUnset || !tables.bodies.hasId(body->id)) continue;
        ktReportErrorStr(KtStr("Duplicate body id ") + std::to_string(body->id).c_str() + ".");
        return;
    }
    if (ktErrorPending()) return;
    for (const KaMDBody* body : included.bodies) {
        if (!body || !tables.bodies.hasName(kaMergeNameKey(body->name))) continue;
        ktReportErrorStr("Duplicate body name " + body->name + ".");
        return;
    }
    if (ktErrorPending()) return;

    for (KaMDBody* body : included.bodies)
        if (body) tables.bodies.add(*body);
    moveRecords(tables.records.bodies, included.bodies);
    moveRecords(tables.records.geometries, included.geometries);
    mergeSliderGroups(tables.records.sliderGroups, tables.sliderGroups, included);
    moveRecords(tables.records.vertexSets, included.vertexSets);
}
