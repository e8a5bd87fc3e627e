// The merges of included text models into the including one, with the
// tables they look names, ids and equal materials up in. The tables are made
// once over the including text model and kept true by every merge, so that
// the n-th merge costs what the included model holds, not what the n merges
// before it brought. When the including model is itself included, its tables
// go with it: the merge one level up can then look the few records of the
// model above up in them, instead of the many of the model below, so that a
// chain of includes costs what it holds, however deep. That holds where the
// levels reuse, rename or add materials and add sliders to groups of the
// levels below as well; a merge that gives the model below a suffix, meets
// one of its body ids or names, or finds two groups of one name below walks
// the model below instead.
//
//     KaMDIncludeMerge merge(including);
//     for (...) merge.merge(loaded.data, std::move(loadedTables), offset, suffix);
//     KaMDMergeTablesPtr tables = merge.takeTables();  // for the merge above
#pragma once

#include "textmodel/KaModelData.h"

#include <memory>

// The tables of one text model: its materials made into model materials, in
// record order and indexed for the equality test, their names and the
// material groups that name them, the ids and names of its bodies, and its
// slider groups by name with the BLEND effects on their sliders.
class KaMDMergeTables;
struct KaMDMergeTablesDelete {
    void operator()(KaMDMergeTables* tables) const;
};
using KaMDMergeTablesPtr = std::unique_ptr<KaMDMergeTables, KaMDMergeTablesDelete>;

class KaMDIncludeMerge {
public:
    // Makes the tables of including, which the merges then add to.
    explicit KaMDIncludeMerge(KaModelData& including);
    // Puts the merged records into including, with what the tables held
    // back until then (once, instead of at every merge): the sliders of the
    // groups that merges added to and their sorted indexes, the BLEND
    // effects' sliders and the body ids.
    ~KaMDIncludeMerge();
    KaMDIncludeMerge(const KaMDIncludeMerge&) = delete;
    KaMDIncludeMerge& operator=(const KaMDIncludeMerge&) = delete;

    // Merges included into the including text model exactly as
    // kaMergeModelData does (KaMDIncludedModel.h), messages and all, but
    // takes the records it merges out of included instead of copying them:
    // what is left of included is only fit to be deleted. includedTables,
    // when given, are included's own, as takeTables left them when its
    // includes were merged and unchanged since.
    void merge(KaModelData& included, KaMDMergeTablesPtr includedTables, int bodyIdOffset, const char* suffix);

    // The tables of the including text model as the merges left them, with
    // its records and what is held back; the merge object is done with then.
    [[nodiscard]] KaMDMergeTablesPtr takeTables();

private:
    KaModelData& including_;
    KaMDMergeTablesPtr tables_;
};
