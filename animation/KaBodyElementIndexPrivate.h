// The geometry elements of a model grouped by body id, so that an operation
// over every body finds a body's elements without walking the model's
// vectors again: each body's vertex arrays, those of its polygons, textured
// polygons, triangle meshes and textured triangle meshes, in the order of
// the model's vectors. Built once per operation; it holds pointers into the
// elements and must not outlive them or a change of the model's vectors.
// It holds an entry for each body with elements, not for each id.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <span>
#include <unordered_map>
#include <vector>

class KaModel;

class KaBodyElementIndex {
public:
    // Null elements, and elements whose body id lies outside the body table,
    // are left out.
    explicit KaBodyElementIndex(const KaModel& model);

    // Empty for an id outside the body table.
    [[nodiscard]] std::span<KtDArray<KaVertex>* const> vertexArrays(int bodyId) const;

private:
    // The arrays of a body are count entries of arrays from first on.
    struct Run {
        std::size_t first = 0;
        std::size_t count = 0;
    };
    std::unordered_map<int, Run> runs_;  // by body id, for the bodies with elements
    std::vector<KtDArray<KaVertex>*> arrays;
};
