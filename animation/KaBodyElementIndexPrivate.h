// The geometry elements of a model grouped by body id, so that an operation
// over every body finds a body's elements without walking the model's
// vectors again: each body's vertex arrays, those of its polygons, textured
// polygons, triangle meshes and textured triangle meshes, in the order of
// the model's vectors. Built once per operation; it holds pointers into the
// elements and must not outlive them or a change of the model's vectors.
#pragma once

#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <span>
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
    // The arrays of body id b are entries starts[b] to starts[b + 1] - 1.
    std::vector<std::size_t> starts;
    std::vector<KtDArray<KaVertex>*> arrays;
};
