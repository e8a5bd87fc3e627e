// The BODY section of a text model file and its COORDINATE_SYSTEM block: the
// readers over the block text that the keyword reader delivers, and the
// writers of the section's fixed layout.
#include "textmodel/KaMDBody.h"

#include "math/ktPointReaders.h"
#include "model/KaBody.h"
#include "model/kaBodyNames.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

namespace {

// The axis code of an axis letter of a ROTATION entry, 0 for any other word.
int axisCode(const KtStr& word) {
    // Letters match in either case, so "x" and "X" both give 1.
    if (word.compareNoCase("X") == 0) return 1;
    if (word.compareNoCase("Y") == 0) return 2;
    if (word.compareNoCase("Z") == 0) return 3;
    return 0;
}

// The rotation angles, then the three axis letters that give the order.
bool readRotation(KtStr& value, KaMDCoordinateSystem& system) {
    // The point is read from the front of value, and the axis letters are then read from the same
    // string, so this order must stay.
    if (!ktReadPoint(value, &system.rotation, &ktGlobalMessages)) {
        ktReportError("Unable to read value for ROTATION.");
        return false;
    }
    // Every ROTATION entry gives the whole order anew.
    for (int& code : system.rotationOrder) code = -1;
    // Indexed directly by axis code 1 to 3; slot 0 stays unused.
    bool used[4] = {false, false, false, false};
    for (int k = 0; k < 3; ++k) {
        const KtStr word = ktReadIdentifier(value, &ktGlobalMessages);
        if (word.isNull()) return false;
        const int code = axisCode(word);
        // An unknown word is not reported here. Its slot keeps -1 and the check after the loop
        // refuses the entry: "X Q Z" leaves 1, -1, 3.
        if (code == 0) continue;
        // For "X Y X" the third word finds used[1] already set and the entry fails.
        if (used[code]) {
            static const char* const letters[4] = {"", "X", "Y", "Z"};
            ktReportError("The \"%s\" component of the rotation order is specified more than once in the "
                          "COORDINATE_SYSTEM section.",
                          letters[code]);
            return false;
        }
        used[code] = true;
        system.rotationOrder.data[k] = code;
    }
    for (const int code : system.rotationOrder) {
        if (code == -1) {
            ktReportError("The rotation order has not been fully specified.");
            return false;
        }
    }
    return true;
}

// A rotation angle of zero, negative zero included, is written as 0.
float writtenAngle(float angle) {
    return angle == 0.0f ? 0.0f : angle;
}

}  // namespace

bool KaMDCoordinateSystem::read(std::istream& in) {
    // Placeholder values, which do not survive a successful read because both entries are
    // required. After a failure they may still be in the record.
    translation = KtPoint{-1, -1, -1};
    rotation = KtPoint{-1, -1, -1};
    // readRotation stores through data[0] to data[2] without a check of its own, so exactly three
    // elements must exist before any entry is read.
    if (rotationOrder.count != 3) {
        rotationOrder.setSize(0);
        rotationOrder.resize(3);
    }
    for (int& code : rotationOrder) code = -1;

    bool haveTranslation = false;
    bool haveRotation = false;
    for (;;) {
        KtStr tag;
        KtStr value;
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages)) return false;
        // A null tag after a successful call marks the end of the block; the required entries are
        // checked after the loop.
        if (tag.isNull()) break;
        if (tag.compareNoCase("TRANSLATION") == 0) {
            if (!ktReadPoint(value, &translation, &ktGlobalMessages)) {
                ktReportError("Unable to read value for TRANSLATION.");
                return false;
            }
            // A repeated entry is accepted, and the later one replaces the values of the earlier.
            haveTranslation = true;
        } else if (tag.compareNoCase("ROTATION") == 0) {
            if (!readRotation(value, *this)) return false;
            haveRotation = true;
        } else {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\" in COORDINATE_SYSTEM section.");
            return false;
        }
    }
    if (!haveTranslation) {
        ktReportError("No TRANSLATION specified in COORDINATE_SYSTEM section.");
        return false;
    }
    if (!haveRotation) {
        ktReportError("No ROTATION specified in COORDINATE_SYSTEM section.");
        return false;
    }
    return true;
}

bool KaMDCoordinateSystem::write(std::ostream& out) const {
    out << "  COORDINATE_SYSTEM {\n    TRANSLATION: ";
    const float position[3] = {translation.x, translation.y, translation.z};
    kaMDWriteFloats(out, position, 3);
    out << "\n    ROTATION: ";
    const float angles[3] = {writtenAngle(rotation.x), writtenAngle(rotation.y), writtenAngle(rotation.z)};
    kaMDWriteFloats(out, angles, 3);
    // The numbers are checked before the axis letters go out, so a stream that has already failed
    // ends the block here.
    if (out.fail()) {
        ktReportError("Error writing file.");
        return false;
    }
    // The letters follow the angles on the same line, in stored order: 3, 2, 1 gives " Z Y X". A
    // code outside 1 to 3 writes nothing.
    for (const int code : rotationOrder) {
        if (code == 1) out << " X";
        else if (code == 2) out << " Y";
        else if (code == 3) out << " Z";
    }
    out << "\n  }\n";
    if (out.fail()) {
        ktReportError("Error writing file.");
        return false;
    }
    return true;
}

// Entries may come in any order, and the first bad one ends the reading. Nothing is returned, so a
// caller learns of a failure from ktGlobalMessages; fields read before the failure keep their new
// values.
void KaMDBody::read(std::istream& in) {
    bool haveCoordinateSystem = false;
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isEntry = false;
        if (!ktReadTag(in, tag, value, &isEntry, &ktGlobalMessages)) return;
        if (tag.isNull()) break;

        if (tag.compareNoCase("NAME") == 0) {
            if (!isEntry) {
                ktReportError("Invalid value for NAME in BODY section.");
                return;
            }
            if (!kaCheckBodyName(value, &ktGlobalMessages)) return;
            // From here on reportError can name the body, so the wording of later messages depends
            // on whether NAME came before the faulty entry.
            name = value;
        } else if (tag.compareNoCase("ID") == 0) {
            // Body ids run from 1 to the largest id the model accepts.
            int parsed = 0;
            // The range is tested after a successful parse, and id is assigned only once both
            // pass, so a refused value such as 0 leaves id and idUnset as they were.
            if (!ktReadInt(value, &parsed) || parsed < 1 || parsed > kaMaxBodyId) {
                reportError("Unable to read ID");
                return;
            }
            id = parsed;
            idUnset = false;
        } else if (tag.compareNoCase("COORDINATE_SYSTEM") == 0) {
            KtISStream block(value.isNull() ? "" : value.c_str());
            // The nested reader has pushed the precise cause by now; the message added here tells
            // which body it belongs to.
            if (!coordinateSystem.read(block)) {
                reportError("Unable to read COORDINATE_SYSTEM section");
                return;
            }
            haveCoordinateSystem = true;
        } else if (tag.compareNoCase("PARENT_NAME") == 0) {
            if (!isEntry) {
                reportError("Invalid value for PARENT_NAME");
                return;
            }
            // The parent is not looked up here, and its name is checked just for blanks and tabs,
            // not with kaCheckBodyName as NAME is.
            if (kaMDHoldsBlankOrTab(value)) {
                ktReportError("Body names cannot contain spaces.");
                reportError("Invalid value for PARENT_NAME");
                return;
            }
            parentName = value;
        } else {
            const KtStr message = "Unrecognized key word \"" + tag + "\" in BODY section";
            reportError(message.c_str());
            return;
        }
    }
    // At most one missing entry is reported, the name first.
    if (name.isNull()) {
        ktReportError("No NAME specified in BODY section.");
    } else if (!haveCoordinateSystem) {
        ktReportError("No COORDINATE_SYSTEM specified in BODY section.");
    }
}

void KaMDBody::write(std::ostream& out) const {
    kaMDWriteText(out, "BODY {\n");
    kaMDWriteEntry(out, "  NAME: ", name);
    // An unset id gets no line at all, so reading the section back leaves it unset again.
    if (!idUnset) {
        kaMDWriteText(out, "  ID: ");
        kaMDWriteInt(out, id);
        out.put('\n');
    }
    if (out.fail()) {
        ktReportError("Unable to write file.");
        return;
    }
    coordinateSystem.write(out);
    // The result of the nested write is not used; its failure is noticed through the error it left
    // on the message list.
    if (ktErrorPending()) {
        ktReportError("Unable to write COORDINATE_SYSTEM section.");
        return;
    }
    kaMDWriteEntry(out, "  PARENT_NAME: ", parentName);
    kaMDWriteText(out, "}\n");
    if (out.fail()) ktReportError("Unable to write file.");
}
