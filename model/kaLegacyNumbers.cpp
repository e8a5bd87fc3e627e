// The number input of the legacy model records (model/kaLegacyNumbersPrivate.h).
#include "model/kaLegacyNumbersPrivate.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktNumberScan.h"

#include <cmath>
#include <istream>

float kaNarrowToFloat(double value) {
    return ktNarrowToFloat(value);
}

namespace {

// Narrows a value read from in; a value beyond the float range fails the
// stream as an unreadable number would: a model holds finite numbers only,
// and an infinity that entered would be written as a text no reader takes.
bool narrowRead(std::istream& in, double read, float& narrowed) {
    narrowed = kaNarrowToFloat(read);
    if (std::isfinite(narrowed)) return true;
    in.setstate(std::ios::failbit);
    return false;
}

}  // namespace

bool kaReadLegacyFloat(std::istream& in, float& value) {
    double read = 0;
    float narrowed = 0;
    if (!(in >> read) || !narrowRead(in, read, narrowed)) return false;
    value = narrowed;
    return true;
}

bool kaReadLegacyFloat3(std::istream& in, float& a, float& b, float& c) {
    double readA = 0;
    double readB = 0;
    double readC = 0;
    float narrowedA = 0;
    float narrowedB = 0;
    float narrowedC = 0;
    if (!(in >> readA >> readB >> readC)) return false;
    if (!narrowRead(in, readA, narrowedA) || !narrowRead(in, readB, narrowedB) || !narrowRead(in, readC, narrowedC))
        return false;
    a = narrowedA;
    b = narrowedB;
    c = narrowedC;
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
