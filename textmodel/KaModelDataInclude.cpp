// INCLUDE resolution: the files that a text model's INCLUDE sections name
// are read (their own includes first) and merged into it, their bodies
// renamed and renumbered, their materials reused or renamed.
#include "textmodel/KaMDIncludedModel.h"

#include "model/KaBody.h"
#include "textmodel/KaEqualMaterialIndex.h"
#include "textmodel/kaMDSliderGroupMerge.h"
#include "textmodel/kaMergeNames.h"
#include "textmodel/kaModelDataToModel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtFilesBeingRead.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

bool endsWith(const KtStr& text, const char* tail) {
    const long n = static_cast<long>(std::char_traits<char>::length(tail));
    return !text.isNull() && text.length() >= n &&
           std::char_traits<char>::compare(text.c_str() + text.length() - n, tail, static_cast<std::size_t>(n)) == 0;
}

// --- The chain of files being read ---------------------------------------------
// While an included file is resolved, its own includes are read and resolved
// first: the files on the way down form a chain, and a file that names one
// of them again would be read without end. Files are told apart by device
// and inode, so that two spellings of one path meet. Each thread has its own
// chain: two reads on two threads go down their own includes.

thread_local KtFilesBeingRead includeChain;

// The file that reading the path opens (ktFileOpenedForReading).
std::string openedPath(const KtStr& path) {
    const KtStr readPath = ktFileOpenedForReading(path.c_str());
    return readPath.isNull() ? std::string() : std::string(readPath.c_str());
}

bool errorOn(const KtMessageList* list) { return list && list->head() && list->head()->isError(); }

// --- Materials -----------------------------------------------------------------

// Model materials made of the including model's MATERIAL records, indexed for
// the equality test. The deque keeps every material at its address.
class MaterialTable {
public:
    explicit MaterialTable(const KaModelData& data) {
        for (const KaMDMaterial* record : data.materials)
            if (record) add(*record);
    }

    void add(const KaMDMaterial& record) {
        converted_.push_back(kaMDMakeMaterial(record));
        converted_.back().name = record.name;
        index_.add(&converted_.back());
        names_.insert(kaMergeNameKey(record.name));
    }

    [[nodiscard]] const KaMaterial* findEqual(const KaMaterial& material) const {
        return index_.findEqual(material, true);
    }
    [[nodiscard]] bool hasName(const KtStr& name) const { return names_.count(kaMergeNameKey(name)) != 0; }

private:
    std::deque<KaMaterial> converted_;
    KaEqualMaterialIndex index_;
    std::unordered_set<std::string> names_;
};

// Step one of a merge: every material of the included model is reused or
// added; the result maps each included name that changed to its new name.
std::unordered_map<std::string, KtStr> mergeMaterials(KaModelData& including, const KaModelData& included,
                                                      const char* suffix) {
    MaterialTable table(including);
    std::unordered_set<std::string> includedNames;
    for (const KaMDMaterial* record : included.materials)
        if (record) includedNames.insert(kaMergeNameKey(record->name));

    std::unordered_map<std::string, KtStr> renames;
    for (const KaMDMaterial* record : included.materials) {
        if (!record) continue;
        const KaMaterial material = kaMDMakeMaterial(*record);
        const KaMaterial* equal = table.findEqual(material);
        if (equal && equal->name == record->name) continue;

        KtStr newName = record->name.isNull() ? KtStr("") : record->name;
        if (suffix && table.hasName(newName)) newName = newName + suffix;
        if (table.hasName(newName) || (newName != record->name && includedNames.count(kaMergeNameKey(newName)) != 0)) {
            const KtStr base = newName;
            for (long long number = 2;; ++number) {
                newName = kaNumberedMergeName(base, number);
                if (!table.hasName(newName)) break;
            }
        }
        KaMDMaterial copy(*record);
        copy.name = newName;
        including.addMaterial(copy);
        table.add(copy);
        if (newName != record->name) renames.emplace(kaMergeNameKey(record->name), newName);
    }
    return renames;
}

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

// --- Slider groups -------------------------------------------------------------

// Moves the included model's slider groups into the including model: a
// group whose name the including model has is merged into that group, any
// other is appended. Every BLEND effect of the included vertex sets is then
// renumbered by its slider's name to the group that now holds it.
void mergeSliderGroups(KaModelData& including, KaModelData& included) {
    // The slider each BLEND effect names, by the first included group of its
    // group's name, as the reader resolved it.
    std::unordered_map<std::string, const KaMDSliderGroup*> includedGroups;
    for (const KaMDSliderGroup* group : included.sliderGroups)
        if (group) includedGroups.emplace(kaMergeNameKey(group->name), group);
    std::vector<std::pair<KaMDBlendVEffects*, KtStr>> blendSliders;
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

    std::unordered_map<std::string, KaMDSliderGroup*> groups;
    for (KaMDSliderGroup* group : including.sliderGroups)
        if (group) groups.emplace(kaMergeNameKey(group->name), group);
    for (KaMDSliderGroup*& group : included.sliderGroups) {
        if (!group) continue;
        auto found = groups.find(kaMergeNameKey(group->name));
        if (found != groups.end()) {
            kaMDMergeSliderGroup(*found->second, *group);
            continue;
        }
        including.sliderGroups.append(group);
        groups.emplace(kaMergeNameKey(group->name), group);
        group = nullptr;  // now owned by including
    }

    for (auto& [blend, slider] : blendSliders) {
        auto group = groups.find(kaMergeNameKey(blend->sliderGroup));
        if (group == groups.end()) continue;
        const int index = group->second->findSlider(slider);
        if (index >= 0) blend->sliderIndex = index;
    }
}

// Moves every record of from to the end of to; from keeps null entries.
template <class Record>
void moveRecords(KtDArray<Record*>& to, KtDArray<Record*>& from) {
    for (Record*& record : from) {
        if (!record) continue;
        to.append(record);
        record = nullptr;
    }
}

// The new name of a vertex set: one named after its body follows the body,
// any other takes the suffix on its whole name.
KtStr renamedVertexSet(const KtStr& name, const KaMDBodyRenameMap& renames, const char* suffix) {
    if (name.isNull()) return name;
    if (endsWith(name, "_vertices")) {
        const KtStr body(name.c_str(), static_cast<int>(name.length() - kaVerticesSuffixLength));
        return kaMDRenamedBody(renames, body) + "_vertices";
    }
    return suffix ? name + suffix : name;
}

}  // namespace

// --- Renaming ------------------------------------------------------------------

KtStr kaMDRenamedBody(const KaMDBodyRenameMap& renames, const KtStr& name) {
    if (name.isNull()) return name;
    auto found = renames.find(name);
    return found != renames.end() ? found->second : name;
}

void kaMDRenameFlexTargets(KtList<KaMDFlexVEffects*>& flexEffects, const KaMDBodyRenameMap& renames) {
    for (KaMDFlexVEffects* flex : KtListRange(flexEffects))
        if (flex) flex->body = kaMDRenamedBody(renames, flex->body);
}

void KaModelData::renameBodies(const KaMDBodyRenameMap& renames, const char* otherVertexSetSuffix) {
    for (KaMDBody* body : bodies) {
        if (!body) continue;
        body->name = kaMDRenamedBody(renames, body->name);
        body->parentName = kaMDRenamedBody(renames, body->parentName);
    }

    // Each geometry follows the set it names to that set's new name.
    std::unordered_map<std::string, KtStr> setRenames;
    for (KaMDVertices* set : vertexSets) {
        if (!set) continue;
        const KtStr newName = renamedVertexSet(set->name, renames, otherVertexSetSuffix);
        setRenames.emplace(kaMergeNameKey(set->name), newName);
        set->name = newName;
        kaMDRenameFlexTargets(set->effects.flexEffects, renames);
    }
    for (KaMDGeometry* geometry : geometries) {
        if (!geometry) continue;
        geometry->body = kaMDRenamedBody(renames, geometry->body);
        if (geometry->vertices.isNull()) continue;
        auto found = setRenames.find(kaMergeNameKey(geometry->vertices));
        geometry->vertices = found != setRenames.end()
                                 ? found->second
                                 : renamedVertexSet(geometry->vertices, renames, otherVertexSetSuffix);
    }
}

KtStr KaModelData::findEqualMaterial(const KaMDMaterial& material, bool compareTextures) const {
    const KaMaterial wanted = kaMDMakeMaterial(material);
    for (const KaMDMaterial* record : materials) {
        if (!record) continue;
        if (kaMaterialsEqual(wanted, kaMDMakeMaterial(*record), compareTextures)) return record->name;
    }
    return KtStr();
}

// --- Merging -------------------------------------------------------------------

void kaMergeModelData(KaModelData& including, const KaMDIncludedModel& include, int bodyIdOffset,
                      const char* suffix) {
    KaModelData copy(include.data);

    applyMaterialRenames(copy, mergeMaterials(including, include.data, suffix));

    KaMDBodyRenameMap renames;
    const KtStr suffixText = suffix ? KtStr(suffix) : KtStr("");
    for (const KaMDBody* body : include.data.bodies)
        if (body && !body->name.isNull()) renames.emplace(body->name, body->name + suffixText);
    copy.renameBodies(renames, suffixText.c_str());

    for (KaMDBody* body : copy.bodies) {
        if (!body || body->idUnset) continue;
        const std::int64_t newId = static_cast<std::int64_t>(body->id) + bodyIdOffset;
        if (newId < 1 || newId > kaMaxBodyId) {
            ktReportError("Body \"%s\" has an invalid id (%lld).", body->name.isNull() ? "" : body->name.c_str(),
                          static_cast<long long>(newId));
            return;
        }
        body->id = static_cast<int>(newId);
    }

    std::unordered_set<int> takenIds;
    std::unordered_set<std::string> takenNames;
    for (const KaMDBody* body : including.bodies) {
        if (!body) continue;
        if (!body->idUnset) takenIds.insert(body->id);
        takenNames.insert(kaMergeNameKey(body->name));
    }
    for (const KaMDBody* body : copy.bodies) {
        if (!body || body->idUnset || takenIds.count(body->id) == 0) continue;
        ktReportErrorStr(KtStr("Duplicate body id ") + std::to_string(body->id).c_str() + ".");
        return;
    }
    if (ktErrorPending()) return;
    for (const KaMDBody* body : copy.bodies) {
        if (!body || takenNames.count(kaMergeNameKey(body->name)) == 0) continue;
        ktReportErrorStr("Duplicate body name " + body->name + ".");
        return;
    }
    if (ktErrorPending()) return;

    moveRecords(including.bodies, copy.bodies);
    moveRecords(including.geometries, copy.geometries);
    mergeSliderGroups(including, copy);
    moveRecords(including.vertexSets, copy.vertexSets);
}

// --- Resolution ------------------------------------------------------------------

namespace {

// One file on the chain whose includes are being resolved: the text model of
// its records, the includes loaded so far and, for an included file, the
// loaded include it is. The resolution keeps these on a stack of its own, so
// that a chain of any depth costs no call stack; and each file is read whole
// and closed before its own includes are read, so that it costs no open file
// either.
struct PendingFile {
    PendingFile(KaModelData& data, const std::string& opened, const KaMDIncludedModel* loadedAs)
        : data(data), link(includeChain, opened.c_str()), loadedAs(loadedAs) {}

    KaModelData& data;
    KtFilesBeingRead::Entry link;            // on the chain while its includes are read
    const KaMDIncludedModel* loadedAs;       // null for the file the resolution began with
    std::vector<std::unique_ptr<KaMDIncludedModel>> loaded;
    int nextInclude = 0;                     // the INCLUDE record to load next
};

enum class LoadOutcome {
    allLoaded,       // every include is loaded: merging follows
    goesDeeper,      // the newest include has includes of its own, to be resolved first
    endedWithoutFile,// an include without a file ends the resolution, nothing merged
    failed           // the newest message is an error
};

// Loads the includes of the file in order, up to the first one that has
// includes of its own: that one is resolved before the next is loaded.
LoadOutcome loadIncludes(PendingFile& file, KtMessageList* list) {
    const KtDArray<KaMDInclude*>& includes = file.data.includes;
    while (file.nextInclude < includes.count) {
        const KaMDInclude* include = includes.data[file.nextInclude++];
        if (!include) continue;
        if (include->fileName.isNull()) return LoadOutcome::endedWithoutFile;
        auto model = std::make_unique<KaMDIncludedModel>();
        model->bodyIdOffset = include->bodyIdOffset;
        model->bodyNameSuffix = include->bodyNameSuffix;
        model->fileName = include->fileName;
        if (includeChain.holds(openedPath(model->fileName).c_str())) {
            ktAddError(list, "INCLUDE loop: '%s' includes itself.", model->fileName.c_str());
        } else {
            model->data.readFile(model->fileName.c_str(), false);
        }
        if (errorOn(list)) {
            ktAddError(list, "Unable to include sub-model.");
            return LoadOutcome::failed;
        }
        const bool hasIncludes = model->data.includes.count != 0;
        file.loaded.push_back(std::move(model));
        if (hasIncludes) return LoadOutcome::goesDeeper;
    }
    return LoadOutcome::allLoaded;
}

// Deletes the file's INCLUDE records and merges its loaded includes in order;
// false when a merge failed.
bool mergeIncludes(PendingFile& file, KtMessageList* list) {
    file.data.clearIncludes();
    if (errorOn(list)) return false;
    for (const auto& model : file.loaded) {
        kaMergeModelData(file.data, *model, model->bodyIdOffset,
                         model->bodyNameSuffix.isNull() ? "" : model->bodyNameSuffix.c_str());
        if (errorOn(list)) {
            ktAddErrorStr(list, "Unable to include file " + model->fileName + ".");
            return false;
        }
    }
    return true;
}

}  // namespace

void KaModelData::resolveIncludes(KtMessageList* list) { resolveIncludes(list, KtStr()); }

// Every include is read before the first is merged, and an included file's
// own includes are resolved before the file is merged into the one above:
// the files on the stack are resolved depth first, each in its turn. A file
// that fails makes every file above it fail as its reading would have:
// "Unable to read '<file>'." and, above that, "Unable to include sub-model.".
void KaModelData::resolveIncludes(KtMessageList* list, const KtStr& fileName) {
    if (includes.count == 0) return;
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.push_back(std::make_unique<PendingFile>(
        *this, fileName.isNull() ? std::string() : openedPath(fileName), nullptr));

    while (!pending.empty()) {
        PendingFile& file = *pending.back();
        const LoadOutcome outcome = loadIncludes(file, list);
        if (outcome == LoadOutcome::goesDeeper) {
            KaMDIncludedModel& deeper = *file.loaded.back();
            pending.push_back(std::make_unique<PendingFile>(deeper.data, openedPath(deeper.fileName), &deeper));
            continue;
        }
        // The file is resolved, or has failed: it leaves the stack, and the
        // file above it loads its next include.
        const bool resolved = outcome == LoadOutcome::endedWithoutFile ||
                              (outcome == LoadOutcome::allLoaded && mergeIncludes(file, list));
        if (resolved) {
            pending.pop_back();
            continue;
        }
        // A failure fails the reading of every file above it, up to the
        // first, whose reader reports it.
        for (;;) {
            const KaMDIncludedModel* failedInclude = pending.back()->loadedAs;
            pending.pop_back();
            if (!failedInclude) return;
            ktReportError("Unable to read '%s'.", failedInclude->fileName.c_str());
            ktAddError(list, "Unable to include sub-model.");
        }
    }
}
