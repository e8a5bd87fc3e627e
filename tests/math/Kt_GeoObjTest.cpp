/*
 * Checks that an object's transformedMeshes() returns copies with every point mapped through its
 * transform and the indices unchanged, while meshData() keeps the untransformed points. TwoMeshes
 * supplies small fixed meshes through the meshData() override, and the tests set the public
 * transform directly. The expected points come from ktMat4TransformPoint, applied to the original
 * points one at a time.
 */
#include "math/Kt_GeoObj.h"

#include "math/ktMat4.h"
#include "math/ktTransform.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Two meshes: a triangle and a quad of two triangles.
class TwoMeshes : public Kt_GeoObj {
public:
    TwoMeshes() : meshes_(2)
    {
        fill(meshes_.data[0], {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        // The quad's two triangles, 0-1-2 and 0-2-3, share the diagonal from point 0 to point 2.
        fill(meshes_.data[1], {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}}, {0, 1, 2, 0, 2, 3});
    }
    const KtArray<KtTMeshData>& meshData() const override { return meshes_; }

private:
    static void fill(KtTMeshData& mesh, std::initializer_list<KtPoint> points, std::initializer_list<int> indices)
    {
        // Both arrays are sized before the loops, since the values are written through data by
        // index.
        mesh.points.resize(static_cast<int>(points.size()));
        int i = 0;
        for (const KtPoint& p : points)
            mesh.points.data[i++] = p;
        mesh.indices.resize(static_cast<int>(indices.size()));
        i = 0;
        for (int index : indices)
            mesh.indices.data[i++] = index;
    }

    KtArray<KtTMeshData> meshes_;
};

TEST(Kt_GeoObjTest, PlacementStartsAsTheIdentity)
{
    const TwoMeshes object;
    EXPECT_TRUE(ktMat4Equal(ktMat4Identity, object.transform));
}

TEST(Kt_GeoObjTest, TransformedMeshesArePlacedCopies)
{
    TwoMeshes object;
    ktMat4RotateZ(object.transform, 0.7f);
    ktMat4Translate(object.transform, 1, -2, 3);
    object.transform.m[15] = 2;  // a projective part is divided out

    const KtArray<KtTMeshData> placed = object.transformedMeshes();
    const KtArray<KtTMeshData>& original = object.meshData();
    // Fatal, because the loop below indexes both arrays by placed.count; the nested count checks
    // guard their loops likewise.
    ASSERT_EQ(original.count, placed.count);
    for (int i = 0; i < placed.count; ++i) {
        SCOPED_TRACE(i);
        const KtTMeshData& mesh = placed.data[i];
        ASSERT_EQ(original.data[i].points.count, mesh.points.count);
        for (int j = 0; j < mesh.points.count; ++j) {
            const KtPoint& p = original.data[i].points.data[j];
            const float in[3] = {p.x, p.y, p.z};
            float expected[3];
            ktMat4TransformPoint(expected, in, object.transform);
            // Exact comparison: the mesh path has to give the same floats as the single-point
            // call, including the division by w.
            EXPECT_EQ(expected[0], mesh.points.data[j].x);
            EXPECT_EQ(expected[1], mesh.points.data[j].y);
            EXPECT_EQ(expected[2], mesh.points.data[j].z);
        }
        ASSERT_EQ(original.data[i].indices.count, mesh.indices.count);
        for (int j = 0; j < mesh.indices.count; ++j)
            EXPECT_EQ(original.data[i].indices.data[j], mesh.indices.data[j]);
    }
    // The object's own meshes stay in its frame.
    EXPECT_EQ(1, original.data[0].points.data[1].x);
    EXPECT_EQ(0, original.data[0].points.data[1].y);
}

}  // namespace
