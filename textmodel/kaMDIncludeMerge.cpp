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
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// --- Materials -----------------------------------------------------------------

using Name = KaMDMergeNames::Name;

// The model material of a MATERIAL record, under the record's name.
std::unique_ptr<KaMaterial> convertedMaterial(const KaMDMaterial& record) {
    auto material = std::make_unique<KaMaterial>(kaMDMakeMaterial(record));
    material->name = record.name;
    return material;
}

// The model materials of a text model's MATERIAL records, in record order,
// and what the merges look up among them: the first equal material, the
// names, the next free number of each numbered name, and the material groups
// that name each material. Names are those of the reading's KaMDMergeNames,
// so that renaming a material costs the same however long its name is; a
// record and a material group take the text of a new name once, when the
// table gives the names (giveNames). Each material has an order number,
// rising along the records, so that materials can be put in front of the
// table (when the table of a larger included model takes the including
// model's materials) as well as behind it. A material that a merge into the
// larger model finds reused stays in its slot, marked dropped, so that the
// slots keep standing for the records of the model's queue one by one.
class MaterialTable {
public:
    explicit MaterialTable(KaMDMergeNames& names) : names_(&names) {}

    [[nodiscard]] std::size_t size() const { return slots_.size(); }

    void append(std::unique_ptr<KaMaterial> material, Name name) {
        const long long order = first_ + static_cast<long long>(slots_.size());
        buckets_[keyOf(*material)].back.push_back({order, material.get()});
        orders_.try_emplace(name, order);
        slots_.push_back({std::move(material), name, false, false});
    }

    // Puts every material of front before those of this table, in front's
    // order, with its names, numbers and material groups, and leaves front
    // empty. No material of this table may have the name of one of front's.
    void prepend(MaterialTable& front) {
        for (auto slot = front.slots_.rbegin(); slot != front.slots_.rend(); ++slot) {
            --first_;
            if (!slot->dropped) {
                buckets_[keyOf(*slot->material)].front.push_back({first_, slot->material.get()});
                orders_[slot->name] = first_;
            }
            slots_.push_front(std::move(*slot));
        }
        // Every name below either table's next number is held in both
        // together, so the larger one stays true.
        numbers_.raiseTo(front.numbers_);
        for (auto& [name, uses] : front.uses_) {
            Uses& mine = uses_[name];
            mine.groups.insert(mine.groups.end(), uses.groups.begin(), uses.groups.end());
            if (uses.renamed) markRenamed(name, mine);
        }
        front = MaterialTable(*front.names_);
    }

    // The next material in slot order that is not dropped, and its name,
    // taken out of the table; once one is taken, the table is only fit to be
    // deleted.
    [[nodiscard]] std::pair<std::unique_ptr<KaMaterial>, Name> takeNext() {
        while (slots_[taken_].dropped) ++taken_;
        Slot& slot = slots_[taken_++];
        return {std::move(slot.material), slot.name};
    }

    // The order of the first material in record order before the one of
    // order before that kaFindEqualMaterial would find equal to material,
    // textures compared; none when none is.
    [[nodiscard]] std::optional<long long> findEqual(const KaMaterial& material, long long before = LLONG_MAX) const {
        const auto bucket = buckets_.find(keyOf(material));
        if (bucket == buckets_.end()) return std::nullopt;
        std::optional<long long> found;
        bucket->second.forEachInOrder([&](const Entry& entry) {
            if (entry.order >= before) return true;
            if (slotOf(entry.order).dropped || !kaMaterialsEqual(material, *entry.material, true)) return false;
            found = entry.order;
            return true;
        });
        return found;
    }

    [[nodiscard]] bool hasName(Name name) const { return orders_.count(name) != 0; }
    // The order number of the first material of that name; none when no
    // material has it.
    [[nodiscard]] std::optional<long long> orderOf(Name name) const {
        const auto found = orders_.find(name);
        if (found == orders_.end()) return std::nullopt;
        return found->second;
    }
    // Whether a material before the one of order before has that name.
    [[nodiscard]] bool heldBefore(Name name, long long before) const {
        const std::optional<long long> order = orderOf(name);
        return order && *order < before;
    }
    // Calls visit(name) for the name of every material that is not dropped.
    template <class Visit>
    void forEachName(Visit visit) const {
        for (const Slot& slot : slots_)
            if (!slot.dropped) visit(slot.name);
    }

    // base followed by "_" and the smallest number from 2 up that no
    // material of the table has and alsoTaken does not hold. The names only
    // grow, and the name found is given to a material at once: the next
    // search for the same base starts after it.
    template <class Taken>
    [[nodiscard]] Name numberedName(Name base, Taken alsoTaken) {
        // A numbered name that was never made is no material's.
        const auto [number, made] = numbers_.next(
            base, [&](long long n) { return std::make_pair(n, names_->findNumbered(base, n)); },
            [&](const std::pair<long long, std::optional<Name>>& candidate) {
                return candidate.second && (hasName(*candidate.second) || alsoTaken(*candidate.second));
            });
        return made ? *made : names_->numbered(base, number);
    }
    [[nodiscard]] Name numberedName(Name base) {
        return numberedName(base, [](Name) { return false; });
    }

    // The material of that order, its name and its place among the slots,
    // which is its record's place in the model's queue.
    [[nodiscard]] KaMaterial& material(long long order) { return *slotOf(order).material; }
    [[nodiscard]] Name nameOf(long long order) const { return slotOf(order).name; }
    [[nodiscard]] std::size_t place(long long order) const { return static_cast<std::size_t>(order - first_); }

    // The material of that order is reused: it leaves the table, and its
    // name stays with the material that takes its place.
    void drop(long long order) {
        Slot& slot = slotOf(order);
        releaseName(slot.name, order);
        slot.dropped = true;
    }
    // The material of that order takes a name no material before it has;
    // its record takes the name's text when the table gives the names.
    void rename(long long order, Name newName) {
        Slot& slot = slotOf(order);
        releaseName(slot.name, order);
        orders_[newName] = order;
        slot.name = newName;
        slot.renamed = true;
    }

    // Notes the material groups of the geometry by the material they name.
    void addUses(const KaMDGeometry& geometry) {
        for (KaMDMaterialGroup* group : KtListRange(geometry.materialGroups))
            if (group) uses_[names_->of(group->material)].groups.push_back(group);
    }
    // Every material group that names an old name of renames names its new
    // name instead, all at once, as applyMaterialRenames renames them; the
    // groups take the text when the table gives the names.
    void renameUses(const std::vector<std::pair<Name, Name>>& renames) {
        std::vector<std::pair<std::vector<KaMDMaterialGroup*>, Name>> moving;
        for (const auto& [oldName, newName] : renames) {
            auto node = uses_.extract(oldName);
            if (!node.empty()) moving.emplace_back(std::move(node.mapped().groups), newName);
        }
        for (auto& [groups, newName] : moving) {
            Uses& uses = uses_[newName];
            uses.groups.insert(uses.groups.end(), groups.begin(), groups.end());
            markRenamed(newName, uses);
        }
    }

    // Gives the records, which the slots stand for one by one (null where a
    // record left the model), and the material groups the names that
    // renames gave them since the last time.
    void giveNames(const std::deque<KaMDMaterial*>& records) {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            Slot& slot = slots_[i];
            if (!slot.renamed) continue;
            if (records[i]) records[i]->name = names_->text(slot.name);
            slot.renamed = false;
        }
        for (const Name name : renamedUses_) {
            const auto uses = uses_.find(name);
            if (uses == uses_.end() || !uses->second.renamed) continue;
            const KtStr text = names_->text(name);
            for (KaMDMaterialGroup* group : uses->second.groups) group->material = text;
            uses->second.renamed = false;
        }
        renamedUses_.clear();
    }

private:
    struct Slot {
        std::unique_ptr<KaMaterial> material;
        Name name;
        bool dropped;
        bool renamed;  // since the records last took their names
    };
    struct Entry {
        long long order;
        const KaMaterial* material;
    };
    // The material groups that name one name.
    struct Uses {
        std::vector<KaMDMaterialGroup*> groups;
        bool renamed = false;  // groups were renamed to it since the last time the table gave the names
    };
    // The materials of one key: those put in front, the latest first, and
    // those appended, in order.
    struct Bucket {
        std::vector<Entry> front;
        std::vector<Entry> back;

        // Calls visit with each entry in order until it returns true.
        template <class Visit>
        void forEachInOrder(Visit visit) const {
            for (auto entry = front.rbegin(); entry != front.rend(); ++entry)
                if (visit(*entry)) return;
            for (const Entry& entry : back)
                if (visit(entry)) return;
        }
    };

    static std::size_t keyOf(const KaMaterial& material) { return KaEqualMaterialIndex::keyOf(material, true); }
    [[nodiscard]] Slot& slotOf(long long order) { return slots_[place(order)]; }
    [[nodiscard]] const Slot& slotOf(long long order) const { return slots_[place(order)]; }

    void markRenamed(Name name, Uses& uses) {
        if (uses.renamed) return;
        uses.renamed = true;
        renamedUses_.push_back(name);
    }

    // A name the material of that order gives up; when it was the first to
    // hold it no other holds it (a later one would have been renamed first).
    void releaseName(Name name, long long order) {
        const auto found = orders_.find(name);
        if (found != orders_.end() && found->second == order) orders_.erase(found);
    }

    KaMDMergeNames* names_;
    std::deque<Slot> slots_;
    long long first_ = 0;  // the order number of slots_[0]
    std::size_t taken_ = 0;
    std::unordered_map<std::size_t, Bucket> buckets_;
    std::unordered_map<Name, long long> orders_;  // each name by its first holder's order
    // For each base name, the number its next numbered name is looked for from.
    KaNumberedNames<Name> numbers_;
    // The material groups of the model's geometries by the name they use,
    // and the names that groups were renamed to since the last time the
    // table gave the names.
    std::unordered_map<Name, Uses> uses_;
    std::vector<Name> renamedUses_;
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

// --- Final body names ----------------------------------------------------------

bool endsWith(const KtStr& text, std::string_view tail) {
    return !text.isNull() && static_cast<std::size_t>(text.length()) >= tail.size() &&
           std::string_view(text.c_str() + text.length() - static_cast<long>(tail.size()), tail.size()) == tail;
}

const std::string_view verticesEnding = "_vertices";

// The references to bodies that named no body of their model when the
// model's own records took their final names: a PARENT_NAME of "GLOBAL", a
// name that a reader takes for the root; a FLEX target or a vertex set named
// after a body of another file; and a vertex set whose name a suffix on the
// way up makes end in "_vertices". Each keeps the name it has and waits,
// under the body name it would follow, for a merge whose model has a body of
// that name, from the depth at which the merges begin to look for one; it
// then takes that body's final name (a vertex set that name followed by
// "_vertices"), as a merge that renamed every level would give it.
class PendingReferences {
public:
    enum class Kind {
        body,       // the field names the body
        vertexSet,  // the field is the name of the body's vertex set
    };

    // The field waits for a body named key, from the merge of the model at
    // depth activeFrom up; key is the field's name, less "_vertices" for a
    // vertex set. The field must stay where it is while it waits.
    void add(const KtStr& key, KtStr& field, Kind kind, int activeFrom) {
        byKey_[kaMergeNameKey(key)].push_back({&field, kind, activeFrom});
    }

    // Takes every reference of other, which is left empty.
    void takeFrom(PendingReferences& other) {
        if (byKey_.empty()) {
            byKey_ = std::move(other.byKey_);
        } else {
            for (auto& [key, references] : other.byKey_) {
                std::vector<Reference>& mine = byKey_[key];
                mine.insert(mine.end(), references.begin(), references.end());
            }
        }
        other.byKey_.clear();
    }

    // At the merge of the model whose tables are bodies and whose suffix on
    // the way up is upward, under a suffix that is not empty: every
    // reference that the merges look at from this depth on and whose name
    // is that of a body of the model, as the body is named at this merge,
    // follows the body.
    void resolve(const BodyTable& bodies, const KaMDUpwardSuffix& upward) {
        if (byKey_.empty()) return;
        const KtStr tail = upward.text();
        const std::string_view tailText(tail.c_str(), static_cast<std::size_t>(tail.length()));
        for (auto entry = byKey_.begin(); entry != byKey_.end();) {
            std::string finalName = entry->first;
            finalName.append(tailText);
            if (!bodies.hasName(finalName)) {
                ++entry;
                continue;
            }
            const KtStr bodyName(finalName.c_str(), static_cast<int>(finalName.size()));
            const KtStr setName = bodyName + std::string(verticesEnding).c_str();
            std::vector<Reference>& references = entry->second;
            std::erase_if(references, [&](const Reference& reference) {
                if (reference.activeFrom < upward.depth()) return false;
                *reference.field = reference.kind == Kind::body ? bodyName : setName;
                return true;
            });
            entry = references.empty() ? byKey_.erase(entry) : std::next(entry);
        }
    }

private:
    struct Reference {
        KtStr* field;
        Kind kind;
        int activeFrom;
    };
    std::unordered_map<std::string, std::vector<Reference>> byKey_;
};

// Gives the records of data, a model's own records of one file that no merge
// has renamed yet, their final names: each body's name followed by the
// suffix upward, and each reference that names one of these bodies the
// body's final name. The rest wait in pending, where a merge above can give
// them a body (none for a model that the first file includes). A vertex set
// named after a body ("<body>_vertices") follows the body; any other takes
// each suffix on the way up on its whole name, until a suffix makes it end
// in "_vertices": from there on it is named after a body.
void giveFinalNames(KaModelData& data, const KaMDUpwardSuffix& upward, PendingReferences* pending) {
    if (upward.empty()) return;
    const KtStr tail = upward.text();
    const int depth = upward.depth();
    const auto view = [](const KtStr& name) {
        return std::string_view(name.c_str(), static_cast<std::size_t>(name.length()));
    };
    // Each body's final name by its name; the references share its text.
    // The names as read stay alive while they are keys.
    std::vector<KtStr> namesAsRead;
    std::unordered_map<std::string_view, KtStr> finalNames;
    for (const KaMDBody* body : data.bodies) {
        if (!body || body->name.isNull()) continue;
        namesAsRead.push_back(body->name);
        finalNames.try_emplace(view(body->name), body->name + tail);
    }
    const auto finalNameOf = [&](const KtStr& name) -> const KtStr* {
        const auto found = finalNames.find(view(name));
        return found == finalNames.end() ? nullptr : &found->second;
    };
    const auto wait = [&](const KtStr& key, KtStr& field, PendingReferences::Kind kind, int activeFrom) {
        if (pending) pending->add(key, field, kind, activeFrom);
    };

    const auto followBody = [&](KtStr& field) {
        if (field.isNull()) return;
        if (const KtStr* name = finalNameOf(field)) {
            field = *name;
        } else {
            wait(field, field, PendingReferences::Kind::body, depth);
        }
    };
    // True when the field has its final name.
    const auto followSet = [&](KtStr& field) {
        if (field.isNull()) return false;
        if (endsWith(field, verticesEnding)) {
            const KtStr key(field.c_str(), static_cast<int>(field.length() - static_cast<long>(verticesEnding.size())));
            if (const KtStr* name = finalNameOf(key)) {
                field = *name + std::string(verticesEnding).c_str();
                return true;
            }
            wait(key, field, PendingReferences::Kind::vertexSet, depth);
            return false;
        }
        // The suffixes one after the other: the name that a suffix makes end
        // in "_vertices" waits from the next merge up as a set named after
        // a body.
        const KtStr whole = field + tail;
        const std::string_view wholeText = view(whole);
        std::size_t end = static_cast<std::size_t>(field.length());
        bool first = true;
        bool waits = false;
        upward.forEachLevel([&](const KtStr& suffix, int levelDepth) {
            if (waits) return;
            if (!first && end >= verticesEnding.size() &&
                wholeText.substr(end - verticesEnding.size(), verticesEnding.size()) == verticesEnding) {
                field = KtStr(whole.c_str(), static_cast<int>(end));
                const KtStr key(whole.c_str(), static_cast<int>(end - verticesEnding.size()));
                wait(key, field, PendingReferences::Kind::vertexSet, levelDepth);
                waits = true;
                return;
            }
            first = false;
            end += static_cast<std::size_t>(suffix.length());
        });
        if (waits) return false;
        field = whole;
        return true;
    };

    // Each geometry follows the set it names to that set's final name.
    std::unordered_map<std::string, KtStr> setNames;
    for (KaMDVertices* set : data.vertexSets) {
        if (!set) continue;
        const std::string asRead = kaMergeNameKey(set->name);
        if (followSet(set->name)) setNames.try_emplace(asRead, set->name);
        for (KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects))
            if (flex) followBody(flex->body);
    }
    for (KaMDGeometry* geometry : data.geometries) {
        if (!geometry) continue;
        followBody(geometry->body);
        if (geometry->vertices.isNull()) continue;
        const auto set = setNames.find(kaMergeNameKey(geometry->vertices));
        if (set != setNames.end()) {
            geometry->vertices = set->second;
        } else {
            followSet(geometry->vertices);
        }
    }
    for (KaMDBody* body : data.bodies) {
        if (!body) continue;
        followBody(body->parentName);
        if (const KtStr* name = body->name.isNull() ? nullptr : finalNameOf(body->name)) body->name = *name;
    }
}

// --- Slider groups -------------------------------------------------------------

// The including model's slider groups by name (the first of each name). A
// group that merges give sliders is opened: its sliders are then held here
// until the table is flushed, so that adding a slider at either end does not
// walk the group, and a slider that sliders put in front hold as well
// leaves its place empty. A BLEND effect on a group's slider is noted with
// its slider's name, and given that slider's place once, when the table is
// flushed: every merge that moves a slider gives the effects on it its new
// place by name, so the last place is the one they end with.
class SliderGroupTable {
public:
    struct Slider {
        KtStr name;
        bool left;  // the place of a slider that the sliders in front hold
    };
    struct Group {
        KaMDSliderGroup* group = nullptr;  // the record that holds the group
        bool open = false;
        std::deque<Slider> sliders;  // while open; the record's are stale then
        // While open, the place of each slider among sliders, less the shift.
        std::unordered_map<std::string, long long> places;
        long long shift = 0;   // places put in front so far
        bool changed = false;  // sliders added, or another record holds it, since it was opened
        std::vector<std::pair<KaMDBlendVEffects*, KtStr>> blends;  // each with its slider's name
    };

    // Adds the group unless one of its name is there already.
    void add(KaMDSliderGroup* group) {
        if (!group) return;
        auto [entry, added] = groups_.try_emplace(kaMergeNameKey(group->name));
        if (added) entry->second.group = group;
        else repeatedName_ = true;
    }

    // Notes a BLEND effect on the slider of the given name of the group of
    // its group's name, if there is one.
    void addBlend(KaMDBlendVEffects* blend, const KtStr& slider) {
        if (Group* group = find(blend->sliderGroup)) group->blends.emplace_back(blend, slider);
    }

    [[nodiscard]] Group* find(const KtStr& name) {
        auto found = groups_.find(kaMergeNameKey(name));
        return found == groups_.end() ? nullptr : &found->second;
    }

    // Appends to the group, in incoming's order, every slider of incoming it
    // does not hold yet (null names passed over), as KaMDSliderGroupMerge
    // does; the sorted index is rebuilt once, by flush.
    void merge(Group& into, const KaMDSliderGroup& incoming) {
        open(into);
        for (const KtStr& slider : incoming.sliders) {
            if (slider.isNull()) continue;
            const long long place = static_cast<long long>(into.sliders.size());
            if (!into.places.try_emplace(kaMergeNameKey(slider), place - into.shift).second) continue;
            into.sliders.push_back({slider, false});
            into.changed = true;
        }
    }

    // Whether the groups of front may go in front of these: no two of these
    // have one name. Each group of these is then what the merge of the
    // model below into the model of front would make of it: front's group
    // of that name, followed by the sliders of its own that front's lacks.
    [[nodiscard]] bool canTakeInFront() const { return !repeatedName_; }

    // Takes the groups of front in front of these: a group of a name both
    // have gets front's sliders before its own, those of its own that
    // front's holds leaving their places, and is held by front's record,
    // whose own record then leaves the model.
    void takeInFront(SliderGroupTable& front) {
        for (auto& [name, frontGroup] : front.groups_) {
            const auto mine = groups_.find(name);
            if (mine == groups_.end()) continue;
            Group& group = mine->second;
            open(group);
            std::vector<KtStr> incoming;
            forEachSlider(frontGroup, [&](const KtStr& slider) { incoming.push_back(slider); });
            // The places of this group's own sliders, less the shift, are
            // from ownFrom on; front's go before them, last first.
            const long long ownFrom = -group.shift;
            for (auto slider = incoming.rbegin(); slider != incoming.rend(); ++slider) {
                group.sliders.push_front({*slider, false});
                ++group.shift;
                if (slider->isNull()) continue;
                auto [place, added] = group.places.try_emplace(kaMergeNameKey(*slider), -group.shift);
                if (added) continue;
                // A slider of this group's own that front's holds leaves its
                // place; the name's place is the first of front's.
                if (place->second >= ownFrom)
                    group.sliders[static_cast<std::size_t>(place->second + group.shift)].left = true;
                place->second = -group.shift;
            }
            group.blends.insert(group.blends.end(), frontGroup.blends.begin(), frontGroup.blends.end());
            absorbed_.push_back(group.group);
            group.group = frontGroup.group;
            group.changed = true;
        }
        // The groups of front's other names join these as they are.
        groups_.merge(front.groups_);
        absorbed_.insert(absorbed_.end(), front.absorbed_.begin(), front.absorbed_.end());
        repeatedName_ = repeatedName_ || front.repeatedName_;
        front = SliderGroupTable();
    }

    // Writes the sliders of every group that changed into its record and
    // rebuilds its sorted index, gives every BLEND effect its slider's place
    // and returns the records that the groups in front took the place of;
    // the table is done with then.
    [[nodiscard]] std::vector<KaMDSliderGroup*> flush() {
        for (auto& [name, group] : groups_) {
            if (group.changed) {
                KtDArray<KtStr> sliders;
                for (const Slider& slider : group.sliders)
                    if (!slider.left) sliders.append(slider.name);
                group.group->setSliders(sliders);
            }
            // A group no merge opened is its record as it was, and so are
            // the places its effects have.
            if (!group.open || group.blends.empty()) continue;
            // The place of each slider as the merges give it: the first of
            // its name in a group they added to, else the group's look-up.
            std::unordered_map<std::string, int> places;
            if (group.changed) {
                const KtDArray<KtStr>& sliders = group.group->sliders;
                for (int i = 0; i < sliders.count; ++i)
                    if (!sliders.data[i].isNull()) places.try_emplace(kaMergeNameKey(sliders.data[i]), i);
            }
            for (const auto& [blend, slider] : group.blends) {
                int place = -1;
                if (!group.changed) {
                    place = group.group->findSlider(slider);
                } else if (const auto found = places.find(kaMergeNameKey(slider)); found != places.end()) {
                    place = found->second;
                }
                if (place >= 0) blend->sliderIndex = place;
            }
        }
        groups_.clear();
        return std::move(absorbed_);
    }

private:
    template <class Visit>
    static void forEachSlider(const Group& group, Visit visit) {
        if (!group.open) {
            for (const KtStr& slider : group.group->sliders) visit(slider);
            return;
        }
        for (const Slider& slider : group.sliders)
            if (!slider.left) visit(slider.name);
    }

    // The group's sliders come to be held here.
    static void open(Group& group) {
        if (group.open) return;
        const KtDArray<KtStr>& sliders = group.group->sliders;
        for (int i = 0; i < sliders.count; ++i) {
            group.sliders.push_back({sliders.data[i], false});
            if (!sliders.data[i].isNull()) group.places.try_emplace(kaMergeNameKey(sliders.data[i]), i - group.shift);
        }
        group.open = true;
    }

    std::unordered_map<std::string, Group> groups_;  // nodes stay where they are
    std::vector<KaMDSliderGroup*> absorbed_;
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
    // Moves every record held behind those of data's arrays; the places of
    // records that left the model are passed over.
    void putInto(KaModelData& data) {
        forEachKind([&data](auto& queue, auto member) {
            auto& records = data.*member;
            for (auto* record : queue)
                if (record) records.append(record);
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
    explicit KaMDMergeTables(KaMDMergeNames& names) : materials(names) {}

    // Puts the records back into data (whose arrays must be empty) with
    // every change that waits in the tables: the material names, the slider
    // groups' sliders and BLEND effects, and the body ids. The material
    // table and the waiting references stay.
    void flushInto(KaModelData& data) {
        materials.giveNames(records.materials);
        const std::vector<KaMDSliderGroup*> absorbed = sliderGroups.flush();
        if (!absorbed.empty()) {
            const std::unordered_set<const KaMDSliderGroup*> leaving(absorbed.begin(), absorbed.end());
            for (KaMDSliderGroup*& record : records.sliderGroups) {
                if (!leaving.count(record)) continue;
                delete record;
                record = nullptr;
            }
        }
        records.putInto(data);
        bodies.applyShift(data);
    }

    // The records of the model while its tables are handed on. The material
    // queue and the material table's slots stand for each other one by one;
    // the place of a record that left the model holds null.
    RecordQueues records;
    MaterialTable materials;
    BodyTable bodies;
    SliderGroupTable sliderGroups;
    PendingReferences pending;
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

// The name that suffix makes of name.
Name suffixed(KaMDMergeNames& names, Name name, const char* suffix) {
    if (!*suffix) return name;
    return names.of(names.text(name) + suffix);
}

// Step one of a merge: every material of the included model is reused or
// added (the record moved to the including model's queue); the result maps
// each included name that changed to its new name.
std::unordered_map<std::string, KtStr> mergeMaterials(std::deque<KaMDMaterial*>& including, MaterialTable& table,
                                                      KaModelData& included, MaterialTable* includedTable,
                                                      const char* suffix, KaMDMergeNames& names) {
    std::unordered_map<std::string, KtStr> renames;
    std::unordered_set<Name> includedNames;
    if (!includedTable)
        for (const KaMDMaterial* record : included.materials)
            if (record) includedNames.insert(names.of(record->name));
    auto isIncludedName = [&](Name name) {
        return includedTable ? includedTable->hasName(name) : includedNames.count(name) != 0;
    };

    for (KaMDMaterial*& record : included.materials) {
        if (!record) continue;
        auto [material, name] = includedTable ? includedTable->takeNext()
                                              : std::make_pair(convertedMaterial(*record), names.of(record->name));
        const std::optional<long long> equal = table.findEqual(*material);
        if (equal && table.nameOf(*equal) == name) continue;

        Name newName = record->name.isNull() ? names.of(KtStr("")) : name;
        if (suffix && table.hasName(newName)) newName = suffixed(names, newName, suffix);
        if (table.hasName(newName) || (newName != name && isIncludedName(newName)))
            newName = table.numberedName(newName);
        if (newName != name) {
            const KtStr text = names.text(newName);
            renames.emplace(kaMergeNameKey(record->name), text);
            record->name = text;
        }
        including.push_back(record);
        record = nullptr;
        table.append(std::move(material), newName);
    }
    return renames;
}

// Step one of a merge into the larger included model: the included
// materials that the walk over them would change are those whose name an
// including material has, and those whose name one of these takes; they are
// looked at in their order, and the rest keep their names and places. Each
// is reused (and leaves the model) or renamed as that walk would have it,
// the material groups that name it follow, and the including materials go
// in front.
void mergeMaterialsInFront(KaMDMergeTables& including, KaMDMergeTables& included, const char* suffix,
                           KaMDMergeNames& names) {
    MaterialTable& front = including.materials;
    MaterialTable& table = included.materials;
    std::set<long long> touched;
    front.forEachName([&](Name name) {
        if (const std::optional<long long> order = table.orderOf(name)) touched.insert(*order);
    });

    // The names that included materials give up and take, so that the walk's
    // test of a name the included model had holds while they change.
    std::unordered_set<Name> givenUp;
    std::unordered_set<Name> given;
    const auto includedHad = [&](Name name) {
        return givenUp.count(name) != 0 || (table.hasName(name) && given.count(name) == 0);
    };

    std::vector<std::pair<Name, Name>> renames;
    while (!touched.empty()) {
        const long long order = *touched.begin();
        touched.erase(touched.begin());
        const KaMaterial& material = table.material(order);
        const Name name = table.nameOf(order);
        KaMDMaterial*& record = included.records.materials[table.place(order)];
        // The including materials come first, then the included ones before
        // this one.
        std::optional<Name> equalName;
        if (const std::optional<long long> equal = front.findEqual(material)) {
            equalName = front.nameOf(*equal);
        } else if (const std::optional<long long> before = table.findEqual(material, order)) {
            equalName = table.nameOf(*before);
        }
        if (equalName == name) {
            table.drop(order);
            delete record;
            record = nullptr;
            continue;
        }
        const auto takenBefore = [&](Name candidate) { return table.heldBefore(candidate, order); };
        const auto taken = [&](Name candidate) { return front.hasName(candidate) || takenBefore(candidate); };
        if (!taken(name)) continue;
        Name newName = suffixed(names, name, suffix);
        if (taken(newName) || (newName != name && includedHad(newName)))
            newName = front.numberedName(newName, takenBefore);
        // A later material of that name is to be renamed in its turn.
        if (const std::optional<long long> later = table.orderOf(newName)) touched.insert(*later);
        table.rename(order, newName);
        givenUp.insert(name);
        given.insert(newName);
        renames.emplace_back(name, newName);
    }
    table.renameUses(renames);
    table.prepend(front);
}

// Moves the included model's slider groups into the including model: a
// group whose name the including model has is merged into that group, any
// other is appended. Every BLEND effect of the included vertex sets is
// noted with the name of its slider in the first included group of its
// group's name, as the reader resolved it; the flush of the tables gives it
// that slider's place in the group that holds it then.
void mergeSliderGroups(std::deque<KaMDSliderGroup*>& including, SliderGroupTable& groups, KaModelData& included) {
    std::vector<std::pair<KaMDBlendVEffects*, KtStr>> blendSliders;
    {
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

    for (const auto& [blend, slider] : blendSliders) groups.addBlend(blend, slider);
}

// Notes the BLEND effects of the including model's vertex sets with their
// sliders; the groups are its records as read.
void addBlends(SliderGroupTable& groups, const KtDArray<KaMDVertices*>& vertexSets) {
    for (const KaMDVertices* set : vertexSets) {
        if (!set) continue;
        for (KaMDBlendVEffects* blend : set->effects.blendEffects) {
            if (!blend) continue;
            const SliderGroupTable::Group* group = groups.find(blend->sliderGroup);
            if (!group || blend->sliderIndex < 0 || blend->sliderIndex >= group->group->sliders.count) continue;
            groups.addBlend(blend, group->group->sliders.data[blend->sliderIndex]);
        }
    }
}

}  // namespace

// --- The merge -----------------------------------------------------------------------

KaMDUpwardSuffix KaMDUpwardSuffix::below(const KtStr& suffix) const {
    KaMDUpwardSuffix deeper;
    deeper.depth_ = depth_ + 1;
    deeper.node_ = suffix.isNull() || suffix.length() == 0
                       ? node_
                       : std::make_shared<const Node>(Node{suffix, deeper.depth_, node_, KtStr()});
    return deeper;
}

KtStr KaMDUpwardSuffix::text() const {
    if (!node_) return KtStr("");
    if (node_->text.isNull()) {
        std::string whole;
        forEachLevel([&whole](const KtStr& suffix, int) {
            whole.append(suffix.c_str(), static_cast<std::size_t>(suffix.length()));
        });
        node_->text = KtStr(whole.c_str(), static_cast<int>(whole.size()));
    }
    return node_->text;
}

KaMDIncludeMerge::KaMDIncludeMerge(KaModelData& including, KaMDMergeNames& names, const KaMDUpwardSuffix& upward)
    : including_(including), names_(names), upward_(upward), tables_(new KaMDMergeTables(names)) {
    giveFinalNames(including, upward, &tables_->pending);
    for (const KaMDMaterial* record : including.materials)
        if (record) tables_->materials.append(convertedMaterial(*record), names.of(record->name));
    for (const KaMDGeometry* geometry : including.geometries)
        if (geometry) tables_->materials.addUses(*geometry);
    for (KaMDBody* body : including.bodies)
        if (body) tables_->bodies.add(*body);
    for (KaMDSliderGroup* group : including.sliderGroups) tables_->sliderGroups.add(group);
    addBlends(tables_->sliderGroups, including.vertexSets);
    tables_->records.takeFrom(including);
}

KaMDIncludeMerge::~KaMDIncludeMerge() {
    if (tables_) tables_->flushInto(including_);
}

KaMDMergeTablesPtr KaMDIncludeMerge::takeTables() { return std::move(tables_); }

namespace {

// Whether a body of the included model whose tables are given has a
// reserved name (kaReservedBodyNames) as it is named after the merge's
// suffix; its final names end in upward.
bool holdsReservedName(const KaMDMergeTables& included, const KtStr& upward) {
    for (const char* reserved : kaReservedBodyNames)
        if (included.bodies.hasName(kaMergeNameKey(reserved + upward))) return true;
    return false;
}

// Whether the merge of included may look the including model's records up
// in the included model's tables and put them in front of its records: the
// included model is the larger, and nothing of the merge fails or moves a
// slider of the included model's groups other than by the sliders put in
// front. Its result is then what the walk over the included records gives,
// at the cost of the including model's records and of what the merge
// changes.
bool mergesIntoIncluded(const KaMDMergeTables& including, const KaMDMergeTables& included, int bodyIdOffset,
                        bool reservedName) {
    return included.records.size() > including.records.size() &&
           // An unnamed included material would take the empty name.
           !included.materials.hasName(KaMDMergeNames::nullName) &&
           // Every id stays in range and no id or name is taken.
           included.bodies.canShiftAndTake(bodyIdOffset, including.bodies) &&
           !included.bodies.idsLeaveRange(bodyIdOffset) &&
           !including.bodies.meetsId(included.bodies, -static_cast<long long>(bodyIdOffset)) &&
           !including.bodies.meetsName(included.bodies) && !reservedName &&
           // A second group of one name would join the including model's too.
           included.sliderGroups.canTakeInFront() && !ktErrorPending();
}

}  // namespace

void KaMDIncludeMerge::merge(KaModelData& included, KaMDMergeTablesPtr includedTables, int bodyIdOffset,
                             const char* suffix, KaMDIncludedNames names) {
    KaMDMergeTables& tables = *tables_;
    const KtStr suffixText = suffix ? KtStr(suffix) : KtStr("");
    // An empty suffix renames nothing: every name stays as it is.
    const bool renames = suffixText.length() != 0;
    const KaMDUpwardSuffix includedUpward = upward_.below(suffixText);
    // The final names of the bodies end in upward: a message names a body
    // as it is after this merge's suffix.
    const KtStr upward = upward_.text();
    const auto named = [&upward](const KtStr& name) {
        if (name.isNull()) return KtStr("");
        if (name.length() < upward.length()) return name;
        return KtStr(name.c_str(), static_cast<int>(name.length() - upward.length()));
    };

    PendingReferences includedPending;
    if (includedTables) {
        if (renames) includedTables->pending.resolve(includedTables->bodies, includedUpward);
        includedPending.takeFrom(includedTables->pending);
    } else if (names == KaMDIncludedNames::asRead) {
        // The first file is merged into nothing above, so no body there can
        // take up what waits.
        giveFinalNames(included, includedUpward, upward_.depth() > 0 ? &includedPending : nullptr);
    }

    if (includedTables && mergesIntoIncluded(tables, *includedTables, bodyIdOffset,
                                             renames && holdsReservedName(*includedTables, upward))) {
        KaMDMergeTables& into = *includedTables;
        mergeMaterialsInFront(tables, into, suffixText.c_str(), names_);
        into.bodies.shift(bodyIdOffset);
        into.bodies.addAll(tables.bodies, tables.records.bodies);
        into.sliderGroups.takeInFront(tables.sliderGroups);
        into.records.prepend(tables.records);
        into.pending.takeFrom(includedPending);
        into.pending.takeFrom(tables.pending);
        std::swap(tables, into);
        return;
    }
    // Any other merge walks the included records, in the included model.
    if (includedTables) includedTables->flushInto(included);

    applyMaterialRenames(included, mergeMaterials(tables.records.materials, tables.materials, included,
                                                  includedTables ? &includedTables->materials : nullptr, suffix,
                                                  names_));

    for (KaMDBody* body : included.bodies) {
        if (!body || body->idUnset) continue;
        const std::int64_t newId = static_cast<std::int64_t>(body->id) + bodyIdOffset;
        if (newId < 1 || newId > kaMaxBodyId) {
            ktReportError("Body \"%s\" has an invalid id (%lld).", named(body->name).c_str(),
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
        if (!body) continue;
        const KtStr name = named(body->name);
        if (renames && kaIsReservedBodyName(name)) {
            ktReportErrorStr("Reserved body name " + name + ".");
            return;
        }
        if (!tables.bodies.hasName(kaMergeNameKey(body->name))) continue;
        ktReportErrorStr("Duplicate body name " + name + ".");
        return;
    }
    if (ktErrorPending()) return;

    for (KaMDBody* body : included.bodies)
        if (body) tables.bodies.add(*body);
    moveRecords(tables.records.bodies, included.bodies);
    for (const KaMDGeometry* geometry : included.geometries)
        if (geometry) tables.materials.addUses(*geometry);
    moveRecords(tables.records.geometries, included.geometries);
    mergeSliderGroups(tables.records.sliderGroups, tables.sliderGroups, included);
    moveRecords(tables.records.vertexSets, included.vertexSets);
    tables.pending.takeFrom(includedPending);
}
