// Geometric objects that produce triangle meshes: the mesh record KtTMeshData
// and the abstract object Kt_GeoObj, which users derive from to supply meshes
// in the object's own frame; the model adds an object's meshes to a body
// through transformedMeshes.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

// One triangle mesh: points and three indices into them per triangle.
struct KtTMeshData {
    KtArray<KtPoint> points;
    KtArray<int> indices;
};

class Kt_GeoObj {
public:
    // The object's placement in its parent frame; the identity unless set.
    KtCoordSystem transform;

    Kt_GeoObj();
    Kt_GeoObj(const Kt_GeoObj&) = default;
    Kt_GeoObj& operator=(const Kt_GeoObj&) = default;
    virtual ~Kt_GeoObj() = default;

    // The object's meshes, with points in its own frame.
    [[nodiscard]] virtual const KtArray<KtTMeshData>& meshData() const = 0;

    // A copy of meshData() with every point transformed by transform (as a
    // row vector, divided by w); the indices are copied unchanged.
    [[nodiscard]] KtArray<KtTMeshData> transformedMeshes() const;
};
