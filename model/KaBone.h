// KaBone: a segment between two points of a body's coordinate system, drawn
// with one material, with its legacy record "B" (the letter read by the
// caller) and the outline of two point rings that bounding computations use.
#pragma once

#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"

#include <iosfwd>

struct KaBone {
    int bodyId = 0;
    int materialId = 0;
    KtPoint first;
    KtPoint second;

    // Reads the record after its letter: body id, material id and the two
    // points; a point is stored only once its three values were read. Errors
    // are reported on ktGlobalMessages and give false. Safe on untrusted
    // input.
    bool read(std::istream& in);
    // Writes the whole record, letter included. The numbers take the
    // stream's current format: the bone sets none of its own.
    void write(std::ostream& out) const;

    // Replaces points by 2n points on two rings of the given radius around
    // the bone, ring i at the first end and ring n+i at the second, the angles
    // half a step off the axes. A bone of no length gets rings of 1.5 times
    // the radius, moved 1.5 times the radius apart along z. n below 1 gives
    // no points.
    void outline(KtDArray<KtPoint>& points, float radius, int n) const;
    // The per-axis extent of the outline; n below 1 gives the extent of the
    // two end points.
    void getBounds(float* minX, float* maxX, float* minY, float* maxY, float* minZ, float* maxZ, float radius,
                   int n) const;
};
