// Moving flexed polygons into the body they flex toward the most
// (animation/kaFlexVertices.h, KaModel::reassignFlexedPolygons of
// model/KaModel.h).
#include "animation/kaFlexVertices.h"

#include "math/ktInverse.h"
#include "math/ktMat4.h"
#include "model/KaElementIndexer.h"
#include "model/KaModel.h"
#include "model/kaBodyFrames.h"

#include <map>
#include <unordered_map>

namespace {

// Replaces the effect at position k of the vertex's list by another, keeping
// its place, and deletes the old one.
void replaceEffect(KaVertex& vertex, int k, Ka_VertexEffect* replacement) {
    delete vertex.effects.data[k];
    vertex.effects.data[k] = replacement;
}

// Flex effects mean "toward the parent of the vertex's body", so before a
// vertex changes bodies each becomes a flex2 effect toward that parent. A
// body without parent leaves them as they are.
void spellOutFlexTargets(KtDArray<KaVertex>& vertices, int parentId) {
    if (parentId < 0) return;
    for (KaVertex& vertex : vertices)
        for (int k = 0; k < vertex.effects.count; ++k)
            if (const Ka_VertexEffect* e = vertex.effects.data[k]; e && e->kind == Ka_VertexEffect::flexKind)
                replaceEffect(vertex, k,
                              new KaVertexFlex2Effect(static_cast<const KaVertexFlexEffect*>(e)->weight, parentId));
}

// In the new body: effects toward the body itself go, and flex2 effects
// toward its parent are flex effects again, so that no effect changes its
// target.
void settleFlexTargets(KtDArray<KaVertex>& vertices, int bodyId, int parentId) {
    for (KaVertex& vertex : vertices) {
        kaRemoveFlex2Effects(vertex, bodyId);
        for (int k = 0; k < vertex.effects.count; ++k) {
            const Ka_VertexEffect* e = vertex.effects.data[k];
            if (!e || e->kind != Ka_VertexEffect::flex2Kind) continue;
            const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(e);
            if (flex2->bodyId == parentId) replaceEffect(vertex, k, new KaVertexFlexEffect(flex2->weight));
        }
    }
}

// The polygon kinds differ in their vectors, lists and texture coordinates;
// the steps of a move are the same.
struct PolygonKind {
    static std::vector<KaPolygon*>& vector(KaModel& m) { return m.polygons; }
    static KaPolygon* entry(const KaBody& b, int i) { return b.polygonList[static_cast<std::size_t>(i)]; }
    static int count(const KaBody& b) { return static_cast<int>(b.polygonCount); }
    static KaPolygon* add(KaModel& m, int id, const KaPolygon& p) { return m.addPolygonCopy(id, p); }
    static void remove(KaModel& m, int id, int n, KaElementIndexer<KaPolygon>& index) { m.removePolygon(id, n, index); }
    static KtArray<KaTextureCoords>* coords(KaPolygon&) { return nullptr; }
};

struct TexturedPolygonKind {
    static std::vector<KaTexturedPolygon*>& vector(KaModel& m) { return m.texturedPolygons; }
    static KaTexturedPolygon* entry(const KaBody& b, int i) {
        return b.texturedPolygonList[static_cast<std::size_t>(i)];
    }
    static int count(const KaBody& b) { return static_cast<int>(b.texturedPolygonCount); }
    static KaTexturedPolygon* add(KaModel& m, int id, const KaTexturedPolygon& p) {
        return m.addTexturedPolygonCopy(id, p);
    }
    static void remove(KaModel& m, int id, int n, KaElementIndexer<KaTexturedPolygon>& index) {
        m.removeTexturedPolygon(id, n, index);
    }
    static KtArray<KaTextureCoords>* coords(KaTexturedPolygon& p) { return &p.textureCoords; }
};

template <class Kind, class Polygon>
class PolygonMover {
public:
    explicit PolygonMover(KaModel& model) : model_(model) {
        const std::vector<Polygon*>& elements = Kind::vector(model_);
        for (std::size_t i = 0; i < elements.size(); ++i) index_.setIndex(elements[i], static_cast<int>(i));
    }

    // Each polygon of the body, from the last to the first, that flexes
    // toward another existing body the most moves there.
    void moveFrom(KaBody& body) {
        for (int i = Kind::count(body) - 1; i >= 0; --i) {
            Polygon* polygon = Kind::entry(body, i);
            if (!polygon || polygon->vertices.count == 0) continue;
            float weight = 0;
            const int targetId = kaDominantFlexBody(polygon->vertices, &body, &weight);
            if (targetId < 0 || targetId == body.id() || targetId >= model_.bodies.count) continue;
            KaBody* target = model_.bodies.data[targetId];
            if (!target) continue;
            move(body, i, *polygon, *target);
        }
    }

private:
    void move(KaBody& body, int position, const Polygon& polygon, KaBody& target) {
        Polygon copy(polygon);
        copy.setBodyId(target.id());
        spellOutFlexTargets(copy.vertices, body.parentId());
        Polygon* moved = Kind::add(model_, target.id(), copy);
        if (!moved) return;
        index_.setIndex(moved, static_cast<int>(Kind::vector(model_).size()) - 1);
        Kind::remove(model_, body.id(), position, index_);

        const KtCoordSystem bodyGlobal = restGlobalOf(body);
        KtCoordSystem targetGlobal = restGlobalOf(target);
        ktMat4RigidInverseInPlace(targetGlobal);
        KtCoordSystem intoTarget;
        ktMat4Multiply(intoTarget, bodyGlobal, targetGlobal);
        for (KaVertex& vertex : moved->vertices) vertex.transform(intoTarget);
        kaRemoveDuplicateVertices(moved->vertices, Kind::coords(*moved));
        settleFlexTargets(moved->vertices, target.id(), target.parentId());
        // The new polygon is the last entry of the target's list.
        if (moved->vertices.count <= 2) Kind::remove(model_, target.id(), Kind::count(target) - 1, index_);
    }

    // The body's global rest frame, walked up to the root once per body:
    // moving polygons changes no body's frame.
    const KtCoordSystem& restGlobalOf(const KaBody& body) {
        const auto [entry, added] = restGlobals_.try_emplace(&body);
        if (added) kaGlobalCoordSystemAtRest(entry->second, &body);
        return entry->second;
    }

    KaModel& model_;
    KaElementMapIndexer<Polygon> index_;
    std::unordered_map<const KaBody*, KtCoordSystem> restGlobals_;
};

}  // namespace

int kaDominantFlexBody(const KtArray<KaVertex>& vertices, const KaBody* body, float* weight) {
    if (weight) *weight = 0;
    if (!body) return -1;
    const int bodyId = body->id();
    std::map<int, float> totals;
    for (const KaVertex& vertex : vertices) {
        float other = 0;
        for (const Ka_VertexEffect* effect : vertex.effects) {
            if (!effect) continue;
            int named = -1;
            float w = 0;
            if (effect->kind == Ka_VertexEffect::flex2Kind) {
                named = static_cast<const KaVertexFlex2Effect*>(effect)->bodyId;
                w = static_cast<const KaVertexFlex2Effect*>(effect)->weight;
            } else if (effect->kind == Ka_VertexEffect::flexKind) {
                named = body->parentId();
                w = static_cast<const KaVertexFlexEffect*>(effect)->weight;
            } else {
                continue;
            }
            if (named == -1 || named == bodyId) continue;
            other += w;
            totals[named] += w;
        }
        totals[bodyId] += 1 - other;
    }
    float best = 0;
    int result = -1;
    for (const auto& [id, total] : totals) {
        if (total > best) {
            best = total;
            result = id;
        }
    }
    if (weight) *weight = best;
    return result;
}

void KaModel::reassignFlexedPolygons() {
    PolygonMover<PolygonKind, KaPolygon> polygonMover(*this);
    PolygonMover<TexturedPolygonKind, KaTexturedPolygon> texturedMover(*this);
    for (int slot = 0; slot < bodies.count; ++slot) {
        KaBody* body = bodies.data[slot];
        if (!body) continue;
        polygonMover.moveFrom(*body);
        texturedMover.moveFrom(*body);
    }
}
