// KaVertex, a point of a body's geometry with the deformation effects it owns,
// and KaFlexibleVertex, a vertex with a mode (the vertex of flexible polygons).
// Each reads and writes its legacy record text, which every geometry record of
// the legacy model file embeds. Also the free functions on vertex arrays: the
// loop normal and the removal of repeated neighbours.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "model/KaTexture.h"
#include "model/KaVertexEffect.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

#include <iosfwd>

class KaVertex : public KtPoint {
public:
    KaVertexEffects effects;  // owned by the vertex

    // At the origin, without effects.
    KaVertex() = default;
    explicit KaVertex(const KtPoint& position) : KtPoint(position) {}
    // The position and a clone of every effect, in order.
    KaVertex(const KaVertex& other);
    // Deletes the own effects, then takes the position and clones of the
    // other's effects. Assigning a vertex to itself changes nothing.
    KaVertex& operator=(const KaVertex& other);
    // Deletes every effect.
    virtual ~KaVertex();

    // Copies x, y and z; the effects stay as they are.
    void setPosition(const KtPoint& p);
    // position := [x y z 1] · m (rows 0 to 2 rotate and scale, row 3
    // translates; nothing is divided). The effects are not changed.
    void transform(const KtCoordSystem& m);

    // Appends the effect, which the vertex owns from then on.
    void addEffect(Ka_VertexEffect* e);
    // Takes the effect out of the list without deleting it: the last entry
    // moves into its place. A pointer not in the list changes nothing.
    void removeEffect(const Ka_VertexEffect* e);
    // Merges e into the vertex's first flex effect (its weight is added) and
    // returns 0, the caller then deleting e; without a flex effect e is
    // appended and 1 returned.
    int addFlexEffect(KaVertexFlexEffect* e);
    // The same for the first flex2 effect toward e's body.
    int addFlex2Effect(KaVertexFlex2Effect* e);
    // Every flex2 effect toward body `from` points at `to` instead.
    void renumberFlex2Body(int from, int to);
    // Appends, in effect order, each flex2 body id that ids does not hold yet.
    void collectFlex2BodyIds(KtList<int>& ids) const;
    // When the flex2 weights add up to more than 1, scales them so that they
    // add up to 1.
    void normalizeFlex2Weights();
    // True when no two flex2 effects name the same body.
    [[nodiscard]] bool hasDistinctFlex2Bodies() const;
    // Back to the origin; every effect deleted.
    void clear();

    // Exchanges positions and effects with another vertex without copying
    // the effects.
    void swap(KaVertex& other);

    // Reads the legacy vertex text: x y z, then effects (each its legacy id
    // and values) up to the id -1. Flex effects, and flex2 effects toward the
    // same body, merge into one; each merge raises *mergedCount when
    // mergedCount is not null. Failure reports on ktGlobalMessages and gives
    // false; a failed position read leaves the position unchanged. Safe on
    // untrusted input.
    bool read(std::istream& in, int* mergedCount);
    // Writes the legacy vertex text with the stream's number format. A blend
    // effect has no legacy form: it is left out with a warning.
    void write(std::ostream& out) const;
};

class KaFlexibleVertex : public KaVertex {
public:
    int mode = 0;

    KaFlexibleVertex() = default;
    KaFlexibleVertex(const KaFlexibleVertex&) = default;
    KaFlexibleVertex& operator=(const KaFlexibleVertex&) = default;
    ~KaFlexibleVertex() override = default;

    using KaVertex::read;
    // Reads the mode, then the vertex text without a merge counter. Failure
    // reports on ktGlobalMessages and gives false. Safe on untrusted input.
    bool read(std::istream& in);
    // Writes one blank, the mode and a line end, then the vertex text.
    void write(std::ostream& out) const;
};

// True when the two positions are exactly equal (x, y and z; no tolerance).
[[nodiscard]] inline bool kaSamePosition(const KtPoint& a, const KtPoint& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The unit normal of the loop of vertex positions (Newell's method); the zero
// vector when the loop is degenerate.
[[nodiscard]] KtPoint kaVerticesNormal(const KtArray<KaVertex>& v);

// Walks the neighbour pairs (k, k+1) from the start and removes vertex k+1
// when it has exactly the position of vertex k; the walk then goes on with
// the next pair, so of three equal neighbours two stay. Then removes the last
// vertex when it equals the first (a single vertex equals itself). With
// coords, the texture coordinate of each removed vertex goes too (coords holds
// one entry per vertex). True when anything was removed; an empty array stays
// as it is.
bool kaRemoveDuplicateVertices(KtArray<KaVertex>& v, KtArray<KaTextureCoords>* coords);
