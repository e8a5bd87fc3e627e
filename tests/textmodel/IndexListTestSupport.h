// Readable views of the index lists of text model material groups: each
// element as its vertex indices, or as its (vertex, texture coordinate)
// index pairs.
#pragma once

#include "textmodel/KaMDGeometry.h"

#include <utility>
#include <vector>

namespace figmerge_test {

using Elements = std::vector<std::vector<int>>;
using TexturedElements = std::vector<std::vector<std::pair<int, int>>>;

inline Elements elementsOf(const KaMDIndexList& list) {
    Elements out;
    for (int k = 0; k < list.elementCount(); ++k)
        out.emplace_back(list.element(k), list.element(k) + list.elementSize(k));
    return out;
}

inline TexturedElements elementsOf(const KaMDTexturedIndexList& list) {
    TexturedElements out;
    for (int k = 0; k < list.elementCount(); ++k) {
        out.emplace_back();
        for (int i = 0; i < list.elementSize(k); ++i)
            out.back().emplace_back(list.element(k)[i].vertex, list.element(k)[i].textureCoordinate);
    }
    return out;
}

}  // namespace figmerge_test
