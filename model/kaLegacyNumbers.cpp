#include "model/kaLegacyNumbers.h"

#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <istream>
#include <limits>

float kaNarrowToFloat(double value) {
    // Converting a double beyond the float range is undefined behaviour, so
    // the rounding there is spelled out: up to half a step (2^103) above the
    // largest float a value still rounds to it, from there on to infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    if (std::fabs(value) > largest) {
        double halfStep = std::ldexp(1.0, 103);
        float magnitude = std::fabs(value) < largest + halfStep ? std::numeric_limits<float>::max()
                                                                : std::numeric_limits<float>::infinity();
        return value < 0 ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

bool kaReadLegacyFloat(std::istream& in, float& value) {
    double read = 0;
    if (!(in >> read)) return false;
    value = kaNarrowToFloat(read);
    return true;
}

bool kaReadLegacyFloat3(std::istream& in, float& a, float& b, float& c) {
    double readA = 0;
    double readB = 0;
    double readC = 0;
    if (!(in >> readA >> readB >> readC)) return false;
    a = kaNarrowToFloat(readA);
    b = kaNarrowToFloat(readB);
    c = kaNarrowToFloat(readC);
    return true;
}

bool kaReadLegacyElementIds(std::istream& in, int& bodyId, int& materialId) {
    if (!(in >> bodyId)) {
        ktReportError("Unable to read body id.");
        return false;
    }
    if (!(in >> materialId)) {
        ktReportError("Unable to read material id.");
        return false;
    }
    return true;
}
