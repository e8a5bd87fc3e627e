// Merging included text models: KaMDIncludedModel is one INCLUDE's file as
// it was loaded, and kaMergeModelData joins it to the including text model
// with its bodies renamed by the include's suffix and renumbered by its
// offset, its materials reused or renamed. KaModelData::resolveIncludes
// (KaModelData.h) loads every include of a text model and merges them.
#pragma once

#include "textmodel/KaModelData.h"
#include "toolkit/strings/KtStr.h"

#include <map>

// A body rename map: a body name of an included model mapped to the name it
// takes in the including model.
using KaMDBodyRenameMap = std::map<KtStr, KtStr>;

struct KaMDIncludedModel {
    KaModelData data;      // the included file, its own includes merged
    int bodyIdOffset = 0;  // from the INCLUDE record
    KtStr bodyNameSuffix = "";
    KtStr fileName;        // the path it was read from
};

// Merges a copy of include.data into including; include.data is not changed.
// Materials: an equal material of the same name in including is reused;
// any other is added under its name, the suffix appended when including
// has that name, and then "_2", "_3" ... until the name is free; the
// geometry that used it follows the new name. Bodies: every name gets the
// suffix, every given id the offset (a result outside 1 to kaMaxBodyId
// fails with "Body \"<name>\" has an invalid id (<id>)."), a vertex set
// named after its body follows the body, any other set gets the suffix,
// FLEX targets follow their bodies. An id or name that including already
// has fails with "Duplicate body id <id>." or "Duplicate body name
// <name>.", and a name that the suffix makes one a reader takes for the root
// (kaReservedBodyNames) with "Reserved body name <name>." in place of the
// latter. Without error every body, geometry and vertex set is appended;
// a slider group whose name including has is merged into that group (the
// BLEND effects of the included vertex sets renumbered to it), any other is
// appended. Materials added before a failed check stay. Messages go to
// ktGlobalMessages.
void kaMergeModelData(KaModelData& including, const KaMDIncludedModel& include, int bodyIdOffset,
                      const char* suffix);

// The map's value for the name, or the name itself when the map lacks it.
[[nodiscard]] KtStr kaMDRenamedBody(const KaMDBodyRenameMap& renames, const KtStr& name);

// The BODY of every FLEX effect follows the map.
void kaMDRenameFlexTargets(KtList<KaMDFlexVEffects*>& flexEffects, const KaMDBodyRenameMap& renames);
