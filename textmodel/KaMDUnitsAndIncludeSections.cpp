// The UNITS and INCLUDE sections of a text model file: the readers over the
// block text that the keyword reader delivers, and the writers of the
// sections' fixed layout.
#include "textmodel/KaMDInclude.h"
#include "textmodel/KaModelData.h"

#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

namespace {

// The number goes before the unit name because readUnits takes them from the value in that order.
// A scale of 0.0254 with "METERS" and the prefix "  LENGTH: " gives a line holding the prefix, the
// formatted number, one blank and METERS.
void writeUnitEntry(std::ostream& out, const char* prefix, float scale, const KtStr& unitName) {
    kaMDWriteText(out, prefix);
    kaMDWriteFloat(out, scale);
    out.put(' ');
    kaMDWriteText(out, unitName);
    out.put('\n');
}

}  // namespace

void KaModelData::readUnits(std::istream& in) {
    for (;;) {
        KtStr tag;
        KtStr value;
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages)) return;
        // A null tag is the normal end of the section. Neither LENGTH nor ANGLE is required, so a
        // unit that is not mentioned keeps the value the model had before the call.
        if (tag.isNull()) return;

        const bool isLength = tag.compareNoCase("LENGTH") == 0;
        const bool isAngle = tag.compareNoCase("ANGLE") == 0;
        if (!isLength && !isAngle) {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
        const char* const kind = isLength ? "LENGTH" : "ANGLE";
        float scale = 0;
        if (!ktReadFloat(value, &scale)) {
            ktReportError("Unable to read %s scale factor.", kind);
            return;
        }
        const KtStr unitName = ktReadIdentifier(value, &ktGlobalMessages);
        if (unitName.isNull()) {
            ktReportError("Unable to read %s units.", kind);
            return;
        }
        // The accepted names depend on the kind, so "LENGTH: 1 DEGREES" is refused although
        // DEGREES is a known angle unit. Case is ignored here, but the name is stored as it was
        // read, so later comparisons must ignore case too.
        const bool supported = isLength
                                   ? unitName.compareNoCase("INCHES") == 0 || unitName.compareNoCase("METERS") == 0
                                   : unitName.compareNoCase("DEGREES") == 0 || unitName.compareNoCase("RADIANS") == 0;
        if (!supported) {
            ktReportErrorStr(KtStr("Unsupported ") + kind + " units \"" + unitName + "\".");
            return;
        }
        // Name and scale are stored together, and only after every check has passed. A failing
        // entry therefore leaves its own pair untouched, while entries accepted before it stay in
        // effect.
        if (isLength) {
            lengthUnits = unitName;
            lengthScale = scale;
        } else {
            angleUnits = unitName;
            angleScale = scale;
        }
    }
}

void KaModelData::writeUnits(std::ostream& out) const {
    kaMDWriteText(out, "UNITS {\n");
    writeUnitEntry(out, "  LENGTH: ", lengthScale, lengthUnits);
    writeUnitEntry(out, "  ANGLE: ", angleScale, angleUnits);
    kaMDWriteText(out, "}\n");
}

void KaMDInclude::read(std::istream& in) {
    // Starting from the defaults keeps an earlier read from showing through when an entry is
    // absent. The null fileName also serves as the mark that no FILE_NAME has been seen, which the
    // check after the loop relies on.
    fileName = KtStr();
    bodyIdOffset = 0;
    bodyNameSuffix = "";
    for (;;) {
        KtStr tag;
        KtStr value;
        // A failed tag read returns at once, whereas a null tag only leaves the loop, so the
        // missing FILE_NAME message is given just for a section that was read to its end.
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages)) return;
        if (tag.isNull()) break;

        if (tag.compareNoCase("FILE_NAME") == 0) {
            fileName = ktExpandPathVars(value);
        } else if (tag.compareNoCase("BODY_ID_OFFSET") == 0) {
            int offset = 0;
            // Both limits are themselves accepted. The number goes into a local first, so a
            // refused value does not reach bodyIdOffset.
            if (!ktReadInt(value, &offset) || offset < -kaMDMaxBodyIdOffset || offset > kaMDMaxBodyIdOffset) {
                ktReportError("Invalid value for %s.", tag.c_str());
                return;
            }
            bodyIdOffset = offset;
        } else if (tag.compareNoCase("BODY_NAME_SUFFIX") == 0) {
            bodyNameSuffix = value;
        } else {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
    }
    if (fileName.isNull()) ktReportError("No FILE_NAME specified.");
}

// The indent is put before each of the five lines, so the block can stand at different depths.
// With two blanks, INCLUDE starts in column 3 and its entries in column 5.
void kaMDWriteInclude(std::ostream& out, const KaMDInclude& include, const char* indent) {
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "INCLUDE {\n");
    kaMDWriteText(out, indent);
    kaMDWriteEntry(out, "  FILE_NAME: ", kaMDStoredPath(include.fileName));
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "  BODY_ID_OFFSET: ");
    kaMDWriteInt(out, include.bodyIdOffset);
    out.put('\n');
    kaMDWriteText(out, indent);
    kaMDWriteEntry(out, "  BODY_NAME_SUFFIX: ", include.bodyNameSuffix);
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "}\n");
}

void KaMDInclude::write(std::ostream& out) const {
    kaMDWriteInclude(out, *this, "  ");
}
