// The homogeneous coordinate: access, transform and printing.
#include "math/KtHomogenCoord.h"

#include <ostream>

// Holds four floats that are copied in and out in the order x, y, z, w and can be multiplied as a
// row vector by a matrix given as four coordinates.
KtHomogenCoord::KtHomogenCoord(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

void KtHomogenCoord::set(float newX, float newY, float newZ, float newW)
{
    x = newX;
    y = newY;
    z = newZ;
    w = newW;
}

void KtHomogenCoord::get(float* values) const
{
    values[0] = x;
    values[1] = y;
    values[2] = z;
    values[3] = w;
}

void KtHomogenCoord::setFromArray(const float* values)
{
    set(values[0], values[1], values[2], values[3]);
}

void KtHomogenCoord::transform(const KtHomogenCoord* rows)
{
    const KtHomogenCoord& r0 = rows[0];
    const KtHomogenCoord& r1 = rows[1];
    const KtHomogenCoord& r2 = rows[2];
    const KtHomogenCoord& r3 = rows[3];
    // The rows are references, so all four sums are formed before set writes anything; otherwise a
    // row that is this coordinate would change midway. With r3 = (5, 0, 0, 1) and the other rows
    // those of the identity, w = 1 moves x by 5 and w = 0 leaves it.
    const float newX = x * r0.x + y * r1.x + z * r2.x + w * r3.x;
    const float newY = x * r0.y + y * r1.y + z * r2.y + w * r3.y;
    const float newZ = x * r0.z + y * r1.z + z * r2.z + w * r3.z;
    const float newW = x * r0.w + y * r1.w + z * r2.w + w * r3.w;
    set(newX, newY, newZ, newW);
}

std::ostream& operator<<(std::ostream& out, const KtHomogenCoord& c)
{
    return out << "[ " << c.x << "  " << c.y << "  " << c.z << "  " << c.w << " ]";
}
