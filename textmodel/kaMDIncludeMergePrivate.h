// The merges of included text models into the including one, with the
// tables they look names, ids and equal materials up in. The tables are made
// once over the including text model and kept true by every merge, so that
// the n-th merge costs what the included model holds, not what the n merges
// before it brought. When the including model is itself included, its tables
// go with it: the merge one level up can then look the few records of the
// model above up in them, instead of the many of the model below, so that a
// chain of includes costs what it holds, however deep.
//
//     KaMDIncludeMerge merge(including);
//     for (...) merge.merge(loaded.data, std::move(loadedTables), offset, suffix);
//     KaMDMergeTablesPtr tables = merge.takeTables();  // for the merge above
#pragma once

#include "textmodel/KaModelData.h"

#include <memory>

// The tables of one text model: its materials made into model materials, in
// record order and indexed for the equality test, their names, and the ids
// and names of its bodies.
class KaMDMergeTables;
struct KaMDMergeTablesDelete {
    void operator()(KaMDMergeTables* tables) const;
};
using KaMDMergeTablesPtr = std::unique_ptr<KaMDMergeTables, KaMDMergeTablesDelete>;

class KaMDIncludeMerge {
public:
    // Makes the tables of including, which the merges then add to.
    explicit KaMDIncludeMerge(KaModelData& including);
    // Rebuilds the sorted index of every slider group that the merges gave
    // sliders (once, instead of at every merge).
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

    // The tables of the including text model as the merges left them; the
    // merge object is done with then.
    [[nodiscard]] KaMDMergeTablesPtr takeTables();

private:
    KaModelData& including_;
    KaMDMergeTablesPtr tables_;
};
