// The geometric object's placement of its meshes.
#include "math/Kt_GeoObj.h"

#include "math/ktMat4.h"

Kt_GeoObj::Kt_GeoObj() : transform(ktMat4Identity) {}

KtArray<KtTMeshData> Kt_GeoObj::transformedMeshes() const
{
    // The points are transformed in this copy, because meshData() hands out a const reference and
    // the object's own meshes must stay untransformed.
    KtArray<KtTMeshData> meshes(meshData());
    for (int i = 0; i < meshes.count; ++i) {
        KtArray<KtPoint>& points = meshes.data[i].points;
        for (int j = 0; j < points.count; ++j)
            ktPointMulMat4(points.data[j], transform);
    }
    return meshes;
}
