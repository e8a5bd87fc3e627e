// The vertex visitors and the visits of KaModel (model/KaModel.h): every
// vertex of a body's polygons, textured polygons and meshes of both kinds,
// and the bounding sphere built on them.
#include "animation/KaVertexVisitors.h"

#include "animation/kaGlobalFrames.h"
#include "math/ktInverse.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "model/kaElementKinds.h"

#include <cfloat>
#include <cmath>

namespace {

// Calls visit(vertices) for the vertex array of each element of the body,
// in the order of the model's vectors.
template <class Model, class Visit>
void forEachBodyVertexArray(Model& model, int bodyId, Visit visit) {
    // One walk serves both the changing and the constant visit, since Model may be const. Null
    // elements and those of other bodies are passed over.
    kaForEachKind(kaVertexElementKinds, [&](const auto& kind) {
        for (auto* element : model.*kind.elements)
            if (element && element->bodyId == bodyId) visit(element->vertices);
    });
}

// p - q scaled by w, added to sum.
void addWeightedDifference(KtPoint& sum, const KtPoint& p, const KtPoint& q, float w) {
    sum.x += (p.x - q.x) * w;
    sum.y += (p.y - q.y) * w;
    sum.z += (p.z - q.z) * w;
}

}  // namespace

// Without effects only transform is read later, so poseInverse can stay the identity and pose is
// not dereferenced here.
MoveVisitor::MoveVisitor(int body, const KtCoordSystem* bodyTransform, const KtCoordSystem* bodyPose,
                         const KtDArray<KtCoordSystem>* rest, const KtDArray<KtCoordSystem>* posed,
                         bool withEffects, const std::vector<bool>* reached)
    : bodyId(body),
      transform(bodyTransform),
      pose(bodyPose),
      restFrames(rest),
      posedFrames(posed),
      useEffects(withEffects),
      reachedBodies(reached),
      poseInverse(ktMat4Identity) {
    if (useEffects) ktMat4Inverse(poseInverse, *pose);
}

// Effects add up in q while their terms all start from p, so one effect never feeds on the result
// of another.
void MoveVisitor::visit(KaVertex& vertex) {
    const KtPoint p = vertex;
    KtPoint q = p;
    if (useEffects) {
        // The range tests must come before the lookup in reachedBodies, which is indexed only once
        // target is known to lie inside it.
        const auto usable = [this](int target) {
            return target >= 0 && target < restFrames->count && target < posedFrames->count &&
                   static_cast<std::size_t>(target) < reachedBodies->size() && (*reachedBodies)[target];
        };
        const bool ownFramesUsable = usable(bodyId);
        for (const Ka_VertexEffect* effect : vertex.effects) {
            if (!effect) continue;
            if (effect->kind == Ka_VertexEffect::flexKind) {
                // The transform has the pose in front when posed, so applying it after the inverse
                // cancels the pose. A weight of 1 gives the unposed position, 0.5 the point
                // halfway.
                KtPoint unposed = p;
                ktPointMulMat4(unposed, poseInverse);
                addWeightedDifference(q, unposed, p, static_cast<const KaVertexFlexEffect*>(effect)->weight);
            } else if (effect->kind == Ka_VertexEffect::flex2Kind) {
                const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(effect);
                if (!ownFramesUsable || !usable(flex2->bodyId)) continue;
                // The point goes from this body's rest frame into the target's, out through the
                // target's posed frame and back into this body's posed frame. It ends body-local
                // again, as the final transform expects. If the two bodies have not moved relative
                // to each other, it returns to p and adds nothing beyond rounding.
                KtPoint followed = p;
                ktPointMulMat4(followed, restFrames->data[bodyId]);
                kaPointIntoFrame(followed, restFrames->data[flex2->bodyId]);
                ktPointMulMat4(followed, posedFrames->data[flex2->bodyId]);
                kaPointIntoFrame(followed, posedFrames->data[bodyId]);
                addWeightedDifference(q, followed, p, flex2->weight);
            }
        }
    }
    ktPointMulMat4(q, *transform);
    vertex.setPosition(q);
}

// Minimum and maximum are tested separately, not as alternatives: from extremes starting at
// +-FLT_MAX, the first vertex has to set both.
void BoundingBoxVisitor::visit(const KaVertex& vertex) {
    if (vertex.x < *minX) *minX = vertex.x;
    if (vertex.x > *maxX) *maxX = vertex.x;
    if (vertex.y < *minY) *minY = vertex.y;
    if (vertex.y > *maxY) *maxY = vertex.y;
    if (vertex.z < *minZ) *minZ = vertex.z;
    if (vertex.z > *maxZ) *maxZ = vertex.z;
}

void FurthestDistanceVisitor::visit(const KaVertex& vertex) {
    const float dx = vertex.x - centre.x;
    const float dy = vertex.y - centre.y;
    const float dz = vertex.z - centre.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d > *distance) *distance = d;
}

// The vertices are visited where they stand: a visit through a copy that
// then replaces them gives the same vertices.
void KaModel::visitVertices(const KaBody* body, KaVertexVisitor& visitor) {
    if (!body) return;
    forEachBodyVertexArray(*this, body->id(), [&visitor](KtDArray<KaVertex>& vertices) {
        for (KaVertex& vertex : vertices) visitor.visit(vertex);
    });
}

void KaModel::visitConstVertices(const KaBody* body, KaConstVertexVisitor& visitor) const {
    if (!body) return;
    forEachBodyVertexArray(*this, body->id(), [&visitor](const KtDArray<KaVertex>& vertices) {
        for (const KaVertex& vertex : vertices) visitor.visit(vertex);
    });
}

// Two passes are needed, because the centre is known only once the box is complete. The radius
// reaches the furthest vertex, not the box corner: vertices at (1,0,0), (-1,0,0), (0,1,0) and
// (0,-1,0) give radius 1, not 1.41.
void KaModel::bodyBoundingSphere(const KaBody* body, KtPoint& centre, float& radius) const {
    float minX = FLT_MAX, minY = FLT_MAX, minZ = FLT_MAX;
    float maxX = -FLT_MAX, maxY = -FLT_MAX, maxZ = -FLT_MAX;
    BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
    visitConstVertices(body, box);
    // An untouched minimum means that no vertex was taken in, as for a null body; the result is
    // then a unit sphere at the origin.
    if (minX == FLT_MAX) {
        centre = KtPoint{0, 0, 0};
        radius = 1.0f;
        return;
    }
    centre = KtPoint{(minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f};
    // The visitor only raises the value it points to, so the radius must start at 0 here.
    radius = 0;
    FurthestDistanceVisitor furthest(&radius, centre);
    visitConstVertices(body, furthest);
}
