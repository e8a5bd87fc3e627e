// INCLUDE resolution: the files that a text model's INCLUDE sections name
// are read (their own includes first) and merged into it, their bodies
// renamed and renumbered, their materials reused or renamed.
#include "textmodel/KaMDIncludedModel.h"

#include "textmodel/kaMDIncludeMergePrivate.h"
#include "textmodel/KaEqualMaterialIndex.h"
#include "textmodel/kaMergeNames.h"
#include "textmodel/kaModelDataToModel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtFilesBeingRead.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"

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
    // Every body name of the copy maps to the name with the suffix appended;
    // an empty suffix maps every name to itself.
    if (suffix && *suffix) {
        KaMDBodyRenameMap renames;
        for (const KaMDBody* body : copy.bodies)
            if (body && !body->name.isNull()) renames.emplace(body->name, body->name + suffix);
        copy.renameBodies(renames, suffix);
    }
    KaMDMergeNames names;
    KaMDIncludeMerge merge(including, names);
    merge.merge(copy, nullptr, bodyIdOffset, suffix, KaMDIncludedNames::renamed);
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
    PendingFile(KaModelData& data, const std::string& opened, const KaMDIncludedModel* loadedAs,
                const KaMDUpwardSuffix& upward)
        : data(data), link(includeChain, opened.c_str()), loadedAs(loadedAs), upward(upward) {}

    KaModelData& data;
    KtFilesBeingRead::Entry link;            // on the chain while its includes are read
    const KaMDIncludedModel* loadedAs;       // null for the file the resolution began with
    KaMDUpwardSuffix upward;                 // what the merges above give its bodies
    std::vector<std::unique_ptr<KaMDIncludedModel>> loaded;
    // The merge tables of each loaded include whose own includes were
    // merged; null for the others.
    std::vector<KaMDMergeTablesPtr> loadedTables;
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
        file.loadedTables.emplace_back();
        if (hasIncludes) return LoadOutcome::goesDeeper;
    }
    return LoadOutcome::allLoaded;
}

// Deletes the file's INCLUDE records and merges its loaded includes in
// order, taking their records; false when a merge failed. The tables of the
// merges are left for the file above, which merges this one next.
bool mergeIncludes(PendingFile& file, KtMessageList* list, KaMDMergeNames& names, KaMDMergeTablesPtr* tables) {
    file.data.clearIncludes();
    if (errorOn(list)) return false;
    KaMDIncludeMerge merge(file.data, names, file.upward);
    for (std::size_t i = 0; i < file.loaded.size(); ++i) {
        KaMDIncludedModel& model = *file.loaded[i];
        merge.merge(model.data, std::move(file.loadedTables[i]), model.bodyIdOffset,
                    model.bodyNameSuffix.isNull() ? "" : model.bodyNameSuffix.c_str());
        if (errorOn(list)) {
            ktAddErrorStr(list, "Unable to include file " + model.fileName + ".");
            return false;
        }
    }
    // The first file's records are the caller's: its merge gives them their
    // final ids as it ends.
    if (file.loadedAs) *tables = merge.takeTables();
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
    // The material names of every merge of this reading, which meet in the
    // merges above.
    KaMDMergeNames names;
    std::vector<std::unique_ptr<PendingFile>> pending;
    pending.push_back(std::make_unique<PendingFile>(
        *this, fileName.isNull() ? std::string() : openedPath(fileName), nullptr, KaMDUpwardSuffix()));

    while (!pending.empty()) {
        PendingFile& file = *pending.back();
        const LoadOutcome outcome = loadIncludes(file, list);
        if (outcome == LoadOutcome::goesDeeper) {
            KaMDIncludedModel& deeper = *file.loaded.back();
            const KtStr suffix(deeper.bodyNameSuffix.isNull() ? "" : deeper.bodyNameSuffix.c_str());
            pending.push_back(std::make_unique<PendingFile>(deeper.data, openedPath(deeper.fileName), &deeper,
                                                            file.upward.below(suffix)));
            continue;
        }
        // The file is resolved, or has failed: it leaves the stack, and the
        // file above it loads its next include.
        KaMDMergeTablesPtr tables;
        const bool resolved = outcome == LoadOutcome::endedWithoutFile ||
                              (outcome == LoadOutcome::allLoaded && mergeIncludes(file, list, names, &tables));
        if (resolved) {
            pending.pop_back();
            if (!pending.empty()) pending.back()->loadedTables.back() = std::move(tables);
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
