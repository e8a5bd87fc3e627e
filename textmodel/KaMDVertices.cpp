// VERTICES records and their effects: deep copies, appends, index offsets.
#include "textmodel/KaMDVertices.h"

#include <algorithm>
#include <vector>

// The indices are sorted in a copy, so the weights keep their order. Weights on vertices 7, 3, 7
// become 3, 7, 7, and the neighbouring sevens give false. An empty list gives true.
bool KaMDFlexVEffects::hasUniqueVertices() const {
    // Sorted, two weights of one vertex stand side by side.
    std::vector<int> vertices;
    vertices.reserve(static_cast<std::size_t>(weights.count));
    for (const Weight& weight : weights) vertices.push_back(weight.vertex);
    std::sort(vertices.begin(), vertices.end());
    return std::adjacent_find(vertices.begin(), vertices.end()) == vertices.end();
}

// The lists hold owning pointers, so each record has to be duplicated. Copying the pointers would
// leave two sets deleting the same records.
KaMDVEffects::KaMDVEffects(const KaMDVEffects& other) {
    flexEffects.appendCopies(other.flexEffects);
    blendEffects.assignCopies(other.blendEffects);
}

KaMDVEffects& KaMDVEffects::operator=(const KaMDVEffects& other) {
    // Without this test, clear() would delete the very records that are about to be copied.
    if (this == &other) return *this;
    clear();
    flexEffects.appendCopies(other.flexEffects);
    blendEffects.assignCopies(other.blendEffects);
    return *this;
}

KaMDVEffects::~KaMDVEffects() { clear(); }

void KaMDVEffects::append(const KaMDVEffects& other) {
    if (this == &other) {
        // Walking a list while appending to it would never end.
        KaMDVEffects copy(other);
        append(copy);
        return;
    }
    for (const KaMDBlendVEffects* blend : other.blendEffects)
        blendEffects.append(blend ? new KaMDBlendVEffects(*blend) : nullptr);
    flexEffects.appendCopies(other.flexEffects);
}

void KaMDVEffects::addBlend(const KaMDBlendVEffects& blend) { blendEffects.append(new KaMDBlendVEffects(blend)); }

void KaMDVEffects::addFlex(const KaMDFlexVEffects& flex) { flexEffects.append(new KaMDFlexVEffects(flex)); }

// Used when the coordinates an effect refers to move by n places: with n = 100, vertex 1 becomes
// 101. The result is not checked against any coordinate count, so the caller must choose n to keep
// each index at 1 or above.
void KaMDVEffects::offsetVertexIndices(int n) {
    for (KaMDFlexVEffects* flex : KtListRange(flexEffects)) {
        if (!flex) continue;
        for (KaMDFlexVEffects::Weight& weight : flex->weights) weight.vertex += n;
    }
    for (KaMDBlendVEffects* blend : blendEffects) {
        if (!blend) continue;
        for (KaMDBlendVEffects::Vector& vector : blend->vectors) vector.vertex += n;
    }
}

void KaMDVEffects::deleteFlexEffects() { flexEffects.deleteAll(); }

void KaMDVEffects::clear() {
    deleteFlexEffects();
    blendEffects.deleteAll();
}

KaMDVertices& KaMDVertices::operator=(const KaMDVertices& other) {
    // Assigning a set to itself must stop here, since clear() would empty the source as well.
    if (this == &other) return *this;
    clear();
    name = other.name;
    coordinates = other.coordinates;
    effects = other.effects;
    return *this;
}

KaMDVertices::~KaMDVertices() { clear(); }

void KaMDVertices::clear() {
    name = KtStr();
    coordinates.setSize(0);
    effects.clear();
}

// A body "torso" gives "torso_vertices". The suffix must keep the length stated by
// kaVerticesSuffixLength.
KtStr kaMDVerticesName(const KtStr& bodyName) {
    KtStr result(bodyName.isNull() ? "" : bodyName.c_str());
    result.append("_vertices");
    return result;
}
