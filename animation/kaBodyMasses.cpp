/*
 * Weighs each system variable by the mass it moves. A body's own mass is the volume of its
 * bounding box; kaAccumulateSubtreeMasses then adds the masses of its descendants, and
 * kaSysVarWeights spreads the sums over the variables that drive the body's transforms.
 * kaBodyMasses runs these steps in that order, and the spreading relies on it, because the subtree
 * sums overwrite the own masses in the shared records. Records are matched by body id, and the
 * first one with an id counts.
 */
#include "animation/kaBodyMasses.h"

#include "animation/KaBodyElementIndexPrivate.h"
#include "animation/KaBodySubtreePrivate.h"
#include "animation/KaMapping.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/KaVertexVisitors.h"
#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaModel.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace {

// An axis-aligned box that starts empty (every minimum above its maximum).
struct Box {
    float minX = FLT_MAX;
    float maxX = -FLT_MAX;
    float minY = FLT_MAX;
    float maxY = -FLT_MAX;
    float minZ = FLT_MAX;
    float maxZ = -FLT_MAX;

    // A box round a single point or a flat shape is not empty, since its minimum equals its
    // maximum; its volume is 0.
    [[nodiscard]] bool isEmpty() const { return minX > maxX || minY > maxY || minZ > maxZ; }
    // Length × width × height, in single precision.
    [[nodiscard]] float volume() const { return (maxZ - minZ) * ((maxY - minY) * (maxX - minX)); }
};

// The visitor writes through pointers straight into box, so the box widens as the loop runs and
// nothing is copied back.
void widenByVertices(Box& box, const KaBodyElementIndex& elements, int bodyId) {
    BoundingBoxVisitor visitor(&box.minX, &box.maxX, &box.minY, &box.maxY, &box.minZ, &box.maxZ);
    for (const KtDArray<KaVertex>* vertices : elements.vertexArrays(bodyId))
        for (const KaVertex& vertex : *vertices) visitor.visit(vertex);
}

void widenByBones(Box& box, const KaBody& body) {
    for (std::uint64_t i = 0; i < body.boneCount; ++i) {
        const KaBone* bone = body.boneList[i];
        if (!bone) continue;
        // getBounds overwrites its outputs, so the union is taken here.
        Box bounds;
        bone->getBounds(&bounds.minX, &bounds.maxX, &bounds.minY, &bounds.maxY, &bounds.minZ, &bounds.maxZ,
                        kaBoneMassRadius, kaBoneMassRingSize);
        // fmin and fmax return the other operand when one is NaN, so a NaN bound leaves the box as
        // it was.
        box.minX = std::fmin(box.minX, bounds.minX);
        box.maxX = std::fmax(box.maxX, bounds.maxX);
        box.minY = std::fmin(box.minY, bounds.minY);
        box.maxY = std::fmax(box.maxY, bounds.maxY);
        box.minZ = std::fmin(box.minZ, bounds.minZ);
        box.maxZ = std::fmax(box.maxZ, bounds.maxZ);
    }
}

// The vertices' box; without visited vertices (a body whose geometry is only
// lines or flexible polygons, or none at all) the bones' box; without
// either 1.0.
float ownMass(const KaBody& body, const KaBodyElementIndex& elements) {
    Box box;
    if (body.hasGeometry()) widenByVertices(box, elements, body.id());
    // The bones count only when no vertex widened the box. A flat 2 by 3 polygon already fills it,
    // so that body gets mass 0 rather than a mass from its bones.
    if (box.isEmpty()) widenByBones(box, body);
    return box.isEmpty() ? 1.0f : box.volume();
}

// The position of the first record of each body id.
std::unordered_map<int, std::size_t> firstRecordById(const KtDArray<KaBodyMass>& masses) {
    std::unordered_map<int, std::size_t> positions;
    positions.reserve(static_cast<std::size_t>(masses.count));
    // try_emplace keeps an existing entry: ids 4, 7, 4 map 4 to position 0 and 7 to position 1.
    for (int i = 0; i < masses.count; ++i) positions.try_emplace(masses.data[i].bodyId, static_cast<std::size_t>(i));
    return positions;
}

// Variable ids start at 1, so id 1 goes to element 0; ids outside the array are ignored. The sum
// is formed in double and rounded once when stored.
void addWeight(KtDArray<float>& weights, int variableId, double amount) {
    if (variableId < 1 || variableId > weights.count) return;
    float& weight = weights.data[variableId - 1];
    weight = static_cast<float>(static_cast<double>(weight) + amount);
}

}  // namespace

void kaBodyMasses(KtDArray<float>& weights, const KaModel& model, const KaMapping& mapping) {
    KtDArray<KaBodyMass> masses;
    const KaBodyElementIndex elements(model);
    for (const KaBody* body : model.bodies) {
        // A body with id 0 gets no record, but the subtree sums still pass through it to its
        // ancestors.
        if (!body || body->id() == 0) continue;
        masses.append(KaBodyMass{body->id(), ownMass(*body, elements)});
    }
    if (!model.isEmpty() && model.bodies.data[0]) kaAccumulateSubtreeMasses(masses, model.bodies.data[0]);
    kaSysVarWeights(weights, masses, mapping);
}

void kaSysVarWeights(KtDArray<float>& weights, const KtDArray<KaBodyMass>& masses, const KaMapping& mapping) {
    const int variableCount = mapping.variableCount > 0 ? mapping.variableCount : 0;
    // An array that already has this length keeps its values, and the masses are added on top of
    // them.
    if (weights.count != variableCount) weights.resizeFill(variableCount, 0.0f);
    const std::unordered_map<int, std::size_t> records = firstRecordById(masses);
    for (const KaUnlockedBodyMap* map : KtListRange(mapping.bodyMaps)) {
        if (!map) continue;
        const auto record = records.find(map->bodyId);
        // A body without a record counts as mass 0, so its transforms leave the weights unchanged.
        const float mass = record == records.end() ? 0.0f : masses.data[record->second].mass;
        for (const KaUnlockedTransform* transform : *map) {
            if (!transform) continue;
            if (transform->isSimple()) {
                // In single precision, as a simple transform adds the mass itself.
                const int id = transform->simpleVariableId();
                // Id 0 marks a simple transform that no variable drives.
                if (id < 1 || id > weights.count) continue;
                weights.data[id - 1] += mass;
            } else if (const KaSysVarComb* combination = transform->combination()) {
                // The absolute coefficient keeps opposite signs from cancelling: with mass 10,
                // coefficients 0.5 and -0.25 add 5 and 2.5 to their variables.
                for (int term = 0; term < combination->termCount(); ++term)
                    addWeight(weights, combination->variableIds.data[term],
                              std::fabs(static_cast<double>(combination->coefficients.data[term])) *
                                  static_cast<double>(mass));
            }
        }
    }
}

// Adds to the records in place, so a second run over the same records would count descendants
// again: a parent of 2 with a child of 3 becomes 5, then 8.
float kaAccumulateSubtreeMasses(KtDArray<KaBodyMass>& masses, const KaBodyObj* body) {
    const KaBodySubtree tree(body);
    if (!body) return 0;
    const std::unordered_map<int, std::size_t> records = firstRecordById(masses);
    // Every body after its descendants: their sums are ready when it is reached.
    std::vector<float> totals(tree.nodes.size(), 0.0f);
    // The test compares before it decrements, so the unsigned index stops after 0 without
    // wrapping. With root 2, children 3 and 4, and a child of 1 below the 4, the totals are 1, 5,
    // 3 and 10.
    for (std::size_t i = tree.nodes.size(); i-- > 0;) {
        float sum = 0;
        for (const int child : tree.nodes[i].children) sum += totals[static_cast<std::size_t>(child)];
        const int id = tree.nodes[i].body->id();
        // A body with id 0 or without a record has no mass of its own and hands its children's sum
        // up unchanged.
        if (id != 0) {
            const auto record = records.find(id);
            if (record != records.end()) {
                KaBodyMass& own = masses.data[record->second];
                own.mass += sum;
                sum = own.mass;
            }
        }
        totals[i] = sum;
    }
    return totals[0];
}
