#include "model/kaLegacyNumbers.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktNumberScan.h"

#include <istream>

float kaNarrowToFloat(double value) {
    return ktNarrowToFloat(value);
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
