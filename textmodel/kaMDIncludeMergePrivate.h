// The merges of included text models into the including one, with the
// tables they look names, ids and equal materials up in. The tables are made
// once over the including text model and kept true by every merge, so that
// the n-th merge costs what the included model holds, not what the n merges
// before it brought. When the including model is itself included, its tables
// go with it: the merge one level up can then look the few records of the
// model above up in them, instead of the many of the model below, so that a
// chain of includes costs what it holds, however deep. That holds where the
// levels reuse, rename or add materials, add sliders to groups of the levels
// below and give the model below a suffix as well; a merge that meets one of
// the body ids or names of the model below, or finds two groups of one name
// below, walks the model below instead.
//
// In a reading, every body takes its final name once, when its file is
// merged for the first time: its name followed by the suffixes of every
// INCLUDE on the way up (KaMDUpwardSuffix), so that no merge above renames
// it again. Two bodies that meet at a merge have names that end in the same
// suffix from there on, so they clash exactly when their names at that merge
// do, and the merges test the final names. What names a body (a parent, a
// geometry's body, a FLEX target, a vertex set named after its body) follows
// its body; a name that names no body of its file yet waits, as it stands,
// for a merge whose model has a body of that name, and follows that body
// from there on, as a merge that renamed every level would have it.
//
//     KaMDMergeNames names;  // one for the whole reading
//     KaMDIncludeMerge merge(including, names, upward);
//     for (...) merge.merge(loaded.data, std::move(loadedTables), offset, suffix);
//     KaMDMergeTablesPtr tables = merge.takeTables();  // for the merge above
#pragma once

#include "textmodel/KaModelData.h"
#include "textmodel/kaMDIncludeMergeNamesPrivate.h"

#include <memory>

// The tables of one text model: its materials made into model materials, in
// record order and indexed for the equality test, their names and the
// material groups that name them, the ids and names of its bodies, its
// slider groups by name with the BLEND effects on their sliders, and the
// references that wait for a body of their name.
class KaMDMergeTables;
struct KaMDMergeTablesDelete {
    void operator()(KaMDMergeTables* tables) const;
};
using KaMDMergeTablesPtr = std::unique_ptr<KaMDMergeTables, KaMDMergeTablesDelete>;

// The suffix that the merges above a text model give its bodies: the suffix
// of the INCLUDE that names its file, then that of the INCLUDE that names the
// file above, and so on up to the file being read, which has none. A value
// shares what it holds with the values it was made from; the values of one
// reading are for its thread alone.
class KaMDUpwardSuffix {
public:
    // The file being read: no suffix, depth 0.
    KaMDUpwardSuffix() = default;

    // The suffix of a model that this one's model includes under suffix,
    // one level deeper.
    [[nodiscard]] KaMDUpwardSuffix below(const KtStr& suffix) const;

    // How many includes lie between the model and the file being read.
    [[nodiscard]] int depth() const { return depth_; }
    // Whether every suffix on the way up is empty.
    [[nodiscard]] bool empty() const { return !node_; }
    // The whole suffix, the nearest first; made once.
    [[nodiscard]] KtStr text() const;
    // Calls visit(suffix, depth) for every suffix on the way up that is not
    // empty, the nearest first, with the depth of the model it is given to.
    template <class Visit>
    void forEachLevel(Visit visit) const {
        for (const Node* node = node_.get(); node; node = node->above.get()) visit(node->suffix, node->depth);
    }

private:
    struct Node {
        KtStr suffix;
        int depth;
        std::shared_ptr<const Node> above;
        mutable KtStr text;  // the whole suffix from here up, once made
    };
    std::shared_ptr<const Node> node_;  // null where every suffix is empty
    int depth_ = 0;
};

// How the bodies of an included model are named when its merge begins.
enum class KaMDIncludedNames {
    // As its file gave them: the merge gives them their final names.
    asRead,
    // Renamed already by the suffix of the merge (KaModelData::renameBodies).
    renamed,
};

class KaMDIncludeMerge {
public:
    // Makes the tables of including, which the merges then add to. including
    // holds its own records alone, which take their final names here: those
    // of bodies and what names them followed by upward's text.
    KaMDIncludeMerge(KaModelData& including, KaMDMergeNames& names, const KaMDUpwardSuffix& upward = {});
    // Puts the merged records into including, with what the tables held
    // back until then (once, instead of at every merge): the names of the
    // materials that merges renamed and of the material groups that name
    // them, the sliders of the groups that merges added to and their sorted
    // indexes, the BLEND effects' sliders and the body ids.
    ~KaMDIncludeMerge();
    KaMDIncludeMerge(const KaMDIncludeMerge&) = delete;
    KaMDIncludeMerge& operator=(const KaMDIncludeMerge&) = delete;

    // Merges included into the including text model exactly as
    // kaMergeModelData does (KaMDIncludedModel.h), messages and all, but
    // takes the records it merges out of included instead of copying them:
    // what is left of included is only fit to be deleted. includedTables,
    // when given, are included's own, as takeTables left them when its
    // includes were merged and unchanged since: its bodies have their final
    // names then. Without them, the bodies of included are named as names
    // says. Each message that names a body names it as it is after this
    // merge's suffix, without the suffix of the merges above.
    void merge(KaModelData& included, KaMDMergeTablesPtr includedTables, int bodyIdOffset, const char* suffix,
               KaMDIncludedNames names = KaMDIncludedNames::asRead);

    // The tables of the including text model as the merges left them, with
    // its records and what is held back; the merge object is done with then.
    [[nodiscard]] KaMDMergeTablesPtr takeTables();

private:
    KaModelData& including_;
    KaMDMergeNames& names_;
    KaMDUpwardSuffix upward_;
    KaMDMergeTablesPtr tables_;
};
