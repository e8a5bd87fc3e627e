// What the files of the keyword text model file's reader and writer share
// among themselves and nothing else uses: the library's own helpers, not
// installed with its headers.
#pragma once

#include <ostream>

class KaModelData;
class KtMessageList;

// Whether every name of the VERTICES and GEOMETRY sections, as
// KaModelData::writeGeometrySections writes them, reads back as it is; the
// first that does not is pushed onto list (kaMDNamesReadBack for them alone).
[[nodiscard]] bool kaMDGeometryNamesReadBack(const KaModelData& data, KtMessageList* list);
