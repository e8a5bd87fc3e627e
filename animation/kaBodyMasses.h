// Body masses and the weights of system variables: every body of a model is
// given a mass from the size of its geometry, each body's mass is summed with
// its descendants', and every variable of a mapping weighs the masses that
// the transforms it drives move. A variable that turns the hips then weighs
// far more than one that bends a fingertip.
//
//     KtDArray<float> weights;
//     kaBodyMasses(weights, model, mapping);   // weights[k - 1] for variable k
//
// Nothing here reports a message.
#pragma once

#include "toolkit/containers/KtArray.h"

class KaBodyObj;
class KaMapping;
class KaModel;

// One body's mass: its own, or that of its whole subtree once accumulated.
struct KaBodyMass {
    int bodyId = 0;
    float mass = 0;
};

// The radius and the ring size with which a bone's box is taken.
inline constexpr float kaBoneMassRadius = 0.15f;
inline constexpr int kaBoneMassRingSize = 4;

// Computes the own mass of every body below the root, in body-table order:
// the volume of the box around the vertices of its polygons, textured
// polygons and triangle meshes of both kinds; without such vertices the
// union of its bones' boxes; without either 1.0. The root has no record.
// With a root the masses are then accumulated over the body tree. Last,
// kaSysVarWeights adds the masses into the weights.
void kaBodyMasses(KtDArray<float>& weights, const KaModel& model, const KaMapping& mapping);

// Sizes weights to the mapping's variable count (entries kept, new ones 0)
// and adds, for every transform of every body map, the mass of the body map's
// body (the first record of its id; none: nothing) to the weight of each
// variable the transform reads, times the absolute coefficient for a
// combination. The weights accumulate: nothing is reset. A variable id
// outside 1 to the variable count adds nothing.
void kaSysVarWeights(KtDArray<float>& weights, const KtDArray<KaBodyMass>& masses, const KaMapping& mapping);

// Turns the records of the body's subtree into subtree masses: each body's
// record (the first of its id) gains the subtree masses of its children, in
// child order. Returns the body's subtree mass; a body without record passes
// its children's sum on, and the root's total is stored nowhere. Each body is
// counted once, null children are skipped, and the walk keeps its own stack.
float kaAccumulateSubtreeMasses(KtDArray<KaBodyMass>& masses, const KaBodyObj* body);
