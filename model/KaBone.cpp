/*
 * Moves a bone's record between a text stream and its fields, and turns the segment into points
 * from which its extent is taken. Reading and writing go through the same order of ids, first
 * point and second point, and stop at the first part that fails. The bounds are built on the
 * outline, so both share its handling of very short bones.
 */
#include "model/KaBone.h"

#include "math/ktGeometry.h"
#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <istream>
#include <ostream>

// Stops at the first failure; ids and a first point read before it stay in the bone.
bool KaBone::read(std::istream& in) {
    if (!kaReadLegacyElementIds(in, bodyId, materialId)) return false;
    if (!kaReadLegacyFloat3(in, first.x, first.y, first.z)) {
        ktReportError("Unable to read first bone coordinate.");
        return false;
    }
    if (!kaReadLegacyFloat3(in, second.x, second.y, second.z)) {
        ktReportError("Unable to read second bone coordinate.");
        return false;
    }
    return true;
}

void KaBone::write(std::ostream& out) const {
    out << "B  " << bodyId;
    // The stream is tested after each part so that the message names the one that failed.
    if (!out) {
        ktReportError("Unable to write body id.");
        return;
    }
    out << "  " << materialId;
    if (!out) {
        ktReportError("Unable to write material id.");
        return;
    }
    out << std::endl;
    out << first.x << "  " << first.y << "  " << first.z << "  ";
    if (!out) {
        ktReportError("Unable to write first bone coordinate.");
        return;
    }
    out << second.x << "  " << second.y << "  " << second.z << std::endl;
    if (!out) ktReportError("Unable to write second bone coordinate.");
}

void KaBone::outline(KtDArray<KtPoint>& points, float radius, int n) const {
    if (n < 1) {
        points.setSize(0);
        return;
    }
    points.resize(2 * n);

    KtPoint d{second.x - first.x, second.y - first.y, second.z - first.z};
    float length = ktVec3Length(d);
    KtPoint a;
    KtPoint b;
    KtPoint firstCentre = first;
    KtPoint secondCentre = second;
    // Below this length the direction is too small to build a ring plane from, and the divisions
    // below could divide by zero.
    if (static_cast<double>(length) >= 1e-5) {
        ktPerpendicular(a, d);
        // The cross product is at right angles to both d and a, so a and b span the ring's plane.
        // Its length depends on d, which is why both are scaled to the radius separately.
        ktCross(b, d, a);
        float lengthA = ktVec3Length(a);
        float lengthB = ktVec3Length(b);
        a = KtPoint{a.x / lengthA * radius, a.y / lengthA * radius, a.z / lengthA * radius};
        b = KtPoint{b.x / lengthB * radius, b.y / lengthB * radius, b.z / lengthB * radius};
    } else {
        // With radius 2 the rings have radius 3 and lie 3 below the first point and 3 above the
        // second.
        float ringRadius = 1.5f * radius;
        a = KtPoint{ringRadius, 0, 0};
        b = KtPoint{0, ringRadius, 0};
        firstCentre.z -= ringRadius;
        secondCentre.z += ringRadius;
    }

    for (int i = 0; i < n; ++i) {
        // For n = 4 the angles are 45, 135, 225 and 315 degrees.
        float t = (static_cast<float>(i) + 0.5f) * 6.2831855f / static_cast<float>(n);
        float s = std::sin(t);
        float c = std::cos(t);
        KtPoint offset{c * a.x + s * b.x, c * a.y + s * b.y, c * a.z + s * b.z};
        points.data[i] = KtPoint{firstCentre.x + offset.x, firstCentre.y + offset.y, firstCentre.z + offset.z};
        points.data[n + i] = KtPoint{secondCentre.x + offset.x, secondCentre.y + offset.y, secondCentre.z + offset.z};
    }
}

// The box spans the sampled ring points, not the full circles: with n = 4 a ring reaches about
// 0.71 of its radius along a and b.
void KaBone::getBounds(float* minX, float* maxX, float* minY, float* maxY, float* minZ, float* maxZ, float radius,
                       int n) const {
    KtDArray<KtPoint> points;
    if (n < 1) {
        points.append(first);
        points.append(second);
    } else {
        outline(points, radius, n);
    }
    ktPointsBoundingBox(*minX, *maxX, *minY, *maxY, *minZ, *maxZ, points);
}
