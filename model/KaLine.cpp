/*
 * Copies, renumbers, reverses and empties a line through its vertex array.
 */
#include "model/KaLine.h"

KaLine::KaLine(const KaLine& other) : bodyId(other.bodyId), materialId(other.materialId), vertices(other.vertices) {}

KaLine::~KaLine() {
    bodyId = 0;
    materialId = 0;
    vertices.freeAll();
    aliveTag = 0;
}

void KaLine::assign(const KaLine& other) {
    if (this == &other) return;
    bodyId = other.bodyId;
    materialId = other.materialId;
    setVertices(other.vertices);
}

void KaLine::renumberFlex2Body(int from, int to) {
    for (KaVertex& vertex : vertices) vertex.renumberFlex2Body(from, to);
}

void KaLine::renumberBody(int from, int to) {
    if (bodyId == from) bodyId = to;
    renumberFlex2Body(from, to);
}

void KaLine::reverse() {
    // Swaps inward from both ends: of 5 vertices, 0 and 4 change places, then 1 and 3, and 2
    // stays. With no vertices j starts at -1 and the loop does not run.
    for (int i = 0, j = vertices.count - 1; i < j; ++i, --j) vertices.data[i].swap(vertices.data[j]);
}

void KaLine::clear() {
    bodyId = 0;
    materialId = 0;
    vertices.setSize(0);
}
