// The BODY record of a text model (KaMDBody) with its COORDINATE_SYSTEM
// (KaMDCoordinateSystem): a body's name, optional id, frame relative to its
// parent and the parent's name. Bodies refer to their parent by name; the
// conversion to a model resolves names into ids.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <ostream>

// A body's frame as translation, rotation angles (radians, one per axis) and
// the order in which the three rotations apply.
struct KaMDCoordinateSystem {
    KtPoint translation;        // origin of the body in its parent's frame
    KtPoint rotation;           // angles about X, Y and Z
    KtArray<int> rotationOrder; // three axis codes (1 = X, 2 = Y, 3 = Z), first applied first

    // No translation, no rotation, the order 3, 2, 1.
    KaMDCoordinateSystem();
    KaMDCoordinateSystem(const KaMDCoordinateSystem& other) = default;
    KaMDCoordinateSystem& operator=(const KaMDCoordinateSystem& other) = default;
    ~KaMDCoordinateSystem() = default;

    // Reads the body text of a COORDINATE_SYSTEM block: TRANSLATION with
    // three numbers and ROTATION with three numbers and the axis letters X, Y
    // and Z in the order of the rotations, both required. False after an
    // error on ktGlobalMessages. Safe on untrusted text.
    bool read(std::istream& in);
    // Writes the block at the indentation of a BODY section's entries; false
    // after "Error writing file." on ktGlobalMessages.
    bool write(std::ostream& out) const;

    // Takes a body frame apart: the translation row, the order 3, 2, 1 and
    // the angles of the upper 3x3 rotation for that order. Defined with the
    // conversion from a model (kaModelToModelData.cpp).
    void fromMatrix(const KtCoordSystem& frame);
};

struct KaMDBody {
    KtStr name;                             // null until given
    int id = 0;
    bool idUnset = true;                    // true while no id was given
    KaMDCoordinateSystem coordinateSystem;
    KtStr parentName;                       // a body's name or "GLOBAL"; null until given

    // Null names, no id, the default coordinate system.
    KaMDBody() = default;
    // Copies every field; an unset id is copied as 0 (and stays unset).
    KaMDBody(const KaMDBody& other);
    KaMDBody& operator=(const KaMDBody& other);
    ~KaMDBody() = default;

    // The 4x4 frame: the rotation of the angles in the given order as the
    // upper 3x3, the translation as row 3, the last column 0 0 0 1. The
    // rotation order must hold three codes.
    [[nodiscard]] KtCoordSystem frame() const;

    // Pushes message + "." onto ktGlobalMessages when the body has no name
    // yet, else message + " for body \"" + name + "\".", as finished text.
    void reportError(const char* message) const;

    // Reads the body text of a BODY section into this record, which holds
    // the reader defaults: NAME and COORDINATE_SYSTEM required, ID (1 to the
    // largest body id) and PARENT_NAME optional here. A failure is an error
    // on ktGlobalMessages. Safe on untrusted text.
    void read(std::istream& in);
    // Writes the section; a failed stream is reported on ktGlobalMessages.
    void write(std::ostream& out) const;
};
