// The INCLUDE record of a text model: a further model file whose bodies join
// this model with their ids raised by an offset and their names extended by
// a suffix.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <istream>
#include <ostream>

struct KaMDInclude {
    KtStr fileName;             // path of the included file; null until given
    int bodyIdOffset = 0;       // added to every body id of the included model
    KtStr bodyNameSuffix = "";  // appended to every body name of the included model

    // Reads the body text of an INCLUDE section into this record, reset
    // first: FILE_NAME (required, variable references expanded),
    // BODY_ID_OFFSET (an integer of at most 16,777,215 either way) and
    // BODY_NAME_SUFFIX. A failure is an error on ktGlobalMessages. Safe on
    // untrusted text.
    void read(std::istream& in);
    // Writes the record as an INCLUDE block nested one level deep.
    void write(std::ostream& out) const;
};
