// Vertex visitors: objects that KaModel::visitVertices and visitConstVertices
// call on every vertex of one body's polygons, textured polygons and triangle
// meshes of both kinds. The concrete visitors here measure a body (bounding
// box, furthest distance from a centre) and move vertices from body-local to
// global coordinates, at rest or in a pose.
//
//     float minX, maxX, minY, maxY, minZ, maxZ;   // start at +-FLT_MAX
//     BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
//     model.visitConstVertices(body, box);
//
// A visitor holds pointers into its caller's data and owns none of it; it
// must not outlive what they point to.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

#include <vector>

class KaVertex;

class KaVertexVisitor {
public:
    virtual ~KaVertexVisitor() = default;
    // Called once per vertex; may change the vertex.
    virtual void visit(KaVertex& vertex) = 0;

protected:
    KaVertexVisitor() = default;
    KaVertexVisitor(const KaVertexVisitor&) = default;
    KaVertexVisitor& operator=(const KaVertexVisitor&) = default;
};

class KaConstVertexVisitor {
public:
    virtual ~KaConstVertexVisitor() = default;
    // Called once per vertex.
    virtual void visit(const KaVertex& vertex) = 0;

protected:
    KaConstVertexVisitor() = default;
    KaConstVertexVisitor(const KaConstVertexVisitor&) = default;
    KaConstVertexVisitor& operator=(const KaConstVertexVisitor&) = default;
};

// Hands each vertex on to a constant visitor, so that a walk made for
// changing visitors can serve one that only reads.
class ToConstVertexVisitor : public KaVertexVisitor {
public:
    KaConstVertexVisitor* wrapped;

    explicit ToConstVertexVisitor(KaConstVertexVisitor* visitor) : wrapped(visitor) {}
    void visit(KaVertex& vertex) override { wrapped->visit(vertex); }
};

// Moves a body-local vertex into global coordinates by the body's transform
// T (its rest frame times its parent's global frame, with its pose P in
// front when posed). With effects, a flex effect of weight w blends in the
// position that ignores the body's own pose, and a flex2 effect toward body
// t the position that follows t from rest into the pose:
//   flex:  q += (p·P⁻¹ - p)·w
//   flex2: q += (((p·rest[a]) into rest[t])·posed[t] into posed[a] - p)·w
// every term taken from the entering position p; then position := q·T
// (divided by w). A flex2 effect is passed over when its target, or the
// body itself, lies outside the frame arrays or was not reached from the
// root as they were filled.
class MoveVisitor : public KaVertexVisitor {
public:
    int bodyId;
    const KtCoordSystem* transform;  // T
    const KtCoordSystem* pose;       // P
    const KtDArray<KtCoordSystem>* restFrames;
    const KtDArray<KtCoordSystem>* posedFrames;
    bool useEffects;
    // Entry i is true when body i was reached from the root as the frames
    // were filled. Read only with useEffects.
    const std::vector<bool>* reachedBodies;

    // P⁻¹ is computed here, once per body, when effects are used.
    MoveVisitor(int body, const KtCoordSystem* bodyTransform, const KtCoordSystem* bodyPose,
                const KtDArray<KtCoordSystem>* rest, const KtDArray<KtCoordSystem>* posed, bool withEffects,
                const std::vector<bool>* reached);
    void visit(KaVertex& vertex) override;

private:
    KtCoordSystem poseInverse;
};

// Widens the six extremes to take in each vertex visited.
class BoundingBoxVisitor : public KaConstVertexVisitor {
public:
    float* minX;
    float* maxX;
    float* minY;
    float* maxY;
    float* minZ;
    float* maxZ;

    BoundingBoxVisitor(float* minimumX, float* maximumX, float* minimumY, float* maximumY, float* minimumZ,
                       float* maximumZ)
        : minX(minimumX), maxX(maximumX), minY(minimumY), maxY(maximumY), minZ(minimumZ), maxZ(maximumZ) {}
    void visit(const KaVertex& vertex) override;
};

// Raises the stored distance to the Euclidean distance (single precision) of
// each vertex from the centre that lies further out.
class FurthestDistanceVisitor : public KaConstVertexVisitor {
public:
    float* distance;
    KtPoint centre;

    FurthestDistanceVisitor(float* furthest, const KtPoint& from) : distance(furthest), centre(from) {}
    void visit(const KaVertex& vertex) override;
};
