// BODY records: copies, the frame and the body's error text.
#include "textmodel/KaMDBody.h"

#include "math/ktEuler.h"
#include "math/ktMat4.h"
#include "toolkit/messages/ktMessages.h"

KaMDCoordinateSystem::KaMDCoordinateSystem() : rotationOrder(3) {
    // Axis codes for Z, Y, X, in the order of application. The entries are stored by index, so the
    // array is given its three elements first.
    rotationOrder.data[0] = 3;
    rotationOrder.data[1] = 2;
    rotationOrder.data[2] = 1;
}

KaMDBody::KaMDBody(const KaMDBody& other)
    : name(other.name),
      id(other.idUnset ? 0 : other.id),
      idUnset(other.idUnset),
      coordinateSystem(other.coordinateSystem),
      parentName(other.parentName) {}

KaMDBody& KaMDBody::operator=(const KaMDBody& other) {
    if (this == &other) return *this;
    name = other.name;
    id = other.idUnset ? 0 : other.id;
    idUnset = other.idUnset;
    coordinateSystem = other.coordinateSystem;
    parentName = other.parentName;
    return *this;
}

KtCoordSystem KaMDBody::frame() const {
    KtCoordSystem result = ktMat4Identity;
    float rotation[9];
    ktEulerToMat3Copy(rotation, coordinateSystem.rotation, coordinateSystem.rotationOrder);
    // Both matrices are stored row by row, nine floats against sixteen, hence the different
    // strides: row 1, column 2 goes from rotation[5] to m[6].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) result.m[4 * row + column] = rotation[3 * row + column];
    // Row 3 begins at index 12, so the translation takes 12 to 14.
    result.m[12] = coordinateSystem.translation.x;
    result.m[13] = coordinateSystem.translation.y;
    result.m[14] = coordinateSystem.translation.z;
    // Indices 3, 7, 11 and 15 form the last column, which neither the rotation nor the translation
    // has set.
    result.m[3] = 0;
    result.m[7] = 0;
    result.m[11] = 0;
    result.m[15] = 1;
    return result;
}

void KaMDBody::reportError(const char* message) const {
    KtStr text(message);
    if (name.isNull()) {
        text.append(".");
    } else {
        text.append(" for body \"");
        text.append(name.c_str());
        text.append("\".");
    }
    ktReportErrorStr(text);
}
