// The INCLUDE record of a text model: a further model file whose bodies join
// this model with their ids raised by an offset and their names extended by
// a suffix.
#pragma once

#include "toolkit/strings/KtStr.h"

struct KaMDInclude {
    KtStr fileName;             // path of the included file; null until given
    int bodyIdOffset = 0;       // added to every body id of the included model
    KtStr bodyNameSuffix = "";  // appended to every body name of the included model
};
