// The MATERIAL section of a text model file with its TEXTURE blocks: the
// readers over the block text that the keyword reader delivers, and the
// writers of the section's fixed layout.
#include "textmodel/KaMDMaterial.h"

#include "math/ktPointReaders.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

namespace {

// The value of a NAME entry: a value entry (not a block) that holds no blank
// or tab. Otherwise false, after blankMessage for a name with a blank or tab
// and then invalidMessage.
bool checkNameValue(const KtStr& value, bool isEntry, const char* blankMessage, const char* invalidMessage) {
    // The test for blanks runs only on entries, since the text of a block may well hold blanks and
    // would then draw the wrong message.
    const bool blank = isEntry && kaMDHoldsBlankOrTab(value);
    if (blank) ktReportError("%s", blankMessage);
    // A name such as "my skin" gives both messages, a block only the second. A null value is not
    // singled out here.
    if (!isEntry || blank) {
        ktReportError("%s", invalidMessage);
        return false;
    }
    return true;
}

// A colour entry: three floats.
bool readColor(KtStr& value, KaMDColor& color, bool& unset, const char* tag) {
    // The triple is parsed into a local point, so a failed read leaves both the colour and its
    // unset flag as they were.
    KtPoint point;
    if (!ktReadPoint(value, &point, &ktGlobalMessages)) {
        ktReportError("Unable to read value for %s.", tag);
        return false;
    }
    color = KaMDColor{point.x, point.y, point.z};
    // The flag, not the colour itself, decides whether the writer puts out the entry, so a colour
    // read as 0 0 0 is still written back.
    unset = false;
    return true;
}

// Same contract as readColor: target and flag change only once the number has parsed, and false
// tells the caller to stop reading the section.
bool readScalar(KtStr& value, float& target, bool& unset, const char* tag) {
    float parsed = 0;
    if (!ktReadFloat(value, &parsed)) {
        ktReportError("Unable to read value for %s.", tag);
        return false;
    }
    target = parsed;
    unset = false;
    return true;
}

// An image name with its variable references expanded; a relative result
// names a file beside the model file, so it is joined to the model file's
// directory made absolute, and keeps naming that image wherever the model
// is written later. Without a directory the name stays relative.
KtStr imagePath(const KtStr& value, const KtStr& directory) {
    // Variables are expanded before the test for an absolute path, because the root of the path
    // may itself come from a variable.
    KtStr path = ktExpandPathVars(value);
    // With directory /work/m, the value /img/a.png returns here unchanged, while tex/a.png goes on
    // to be joined to the directory.
    if (directory.isNull() || ktIsAbsolutePath(path)) return path;
    KtStr base = directory;
    if (!ktIsAbsolutePath(base)) {
        // Messages about the directory go to a local list that is dropped, not to
        // ktGlobalMessages. If no absolute form is found, the join below uses the directory as
        // given.
        KtMessageList unused;
        const KtStr absolute = ktAbsolutePath(base.c_str(), &unused);
        if (!absolute.isNull()) base = absolute;
    }
    return ktJoinPath(base, path);
}

// The prefix brings its own indentation, tag and colon. The components go out in the order r, g,
// b, the same order in which readColor takes them from x, y, z.
void writeColor(std::ostream& out, const char* prefix, const KaMDColor& color) {
    kaMDWriteText(out, prefix);
    const float values[3] = {color.r, color.g, color.b};
    kaMDWriteFloats(out, values, 3);
    out.put('\n');
}

void writeScalar(std::ostream& out, const char* prefix, float value) {
    kaMDWriteText(out, prefix);
    kaMDWriteFloat(out, value);
    out.put('\n');
}

}  // namespace

// Entries are applied one by one in file order, so a repeated tag replaces the earlier value.
// Errors are only reported, not returned: the caller must ask ktErrorPending, and after an early
// return the texture may be partly filled.
void KaMDTexture::read(std::istream& in, const KtStr& directory) {
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isEntry = false;
        if (!ktReadTag(in, tag, value, &isEntry, &ktGlobalMessages)) return;
        // A null tag marks the end of the block. This is the only way out of the loop that reaches
        // the check for a missing NAME.
        if (tag.isNull()) break;

        if (tag.compareNoCase("NAME") == 0) {
            // The text is checked as it stands in the file, before expansion, so a blank that
            // comes from a variable or from the model's directory is not refused.
            if (!checkNameValue(value, isEntry, "TEXTURE names cannot contain spaces.",
                                "Invalid value for NAME in TEXTURE section."))
                return;
            name = imagePath(value, directory);
        } else if (tag.compareNoCase("ALPHA_OVERRIDE_IMAGE") == 0) {
            if (!isEntry) {
                ktReportError("Invalid value for ALPHA_OVERRIDE_IMAGE in TEXTURE section.");
                return;
            }
            alphaOverrideImage = imagePath(value, directory);
        } else if (tag.compareNoCase("TYPE") == 0) {
            // The -1 stands for no match, so a block and an unknown word end in the same error
            // below, and type is assigned only a code from 0 to 2.
            int code = -1;
            if (isEntry) {
                if (value.compareNoCase("2D_DECAL") == 0) code = 0;
                else if (value.compareNoCase("2D_ENV") == 0) code = 1;
                else if (value.compareNoCase("CUBE_ENV") == 0) code = 2;
            }
            if (code < 0) {
                ktReportError("Invalid value for TYPE in TEXTURE section.");
                return;
            }
            type = code;
        } else if (tag.compareNoCase("UNIT") == 0) {
            if (!isEntry) {
                ktReportError("Invalid value for UNIT in TEXTURE section.");
                return;
            }
            int parsed = 0;
            if (!ktReadInt(value, &parsed)) {
                ktReportError("Unable to read value for UNIT in TEXTURE section.");
                return;
            }
            // The writer takes -1 as no unit, so an entry UNIT: -1 is accepted here but not
            // written back.
            unit = parsed;
        } else if (tag.compareNoCase("S_ATTRIBUTES") == 0 || tag.compareNoCase("T_ATTRIBUTES") == 0) {
            // The content of either tag is not looked at. The writer saves the outcome as TYPE:
            // 2D_ENV, not as the tag that was read.
            type = 1;
        } else {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
    }
    if (name.isNull()) ktReportError("No NAME specified in TEXTURE section.");
}

void KaMDTexture::write(std::ostream& out) const {
    kaMDWriteText(out, "  TEXTURE {\n");
    // Image names pass through kaMDStoredPath on the way out, as the counterpart of imagePath on
    // the way in.
    kaMDWriteEntry(out, "    NAME: ", kaMDStoredPath(name));
    if (!alphaOverrideImage.isNull()) kaMDWriteEntry(out, "    ALPHA_OVERRIDE_IMAGE: ", kaMDStoredPath(alphaOverrideImage));
    if (unit != -1) {
        kaMDWriteText(out, "    UNIT: ");
        kaMDWriteInt(out, unit);
        out.put('\n');
    }
    // Type 0, the code of 2D_DECAL, gets no TYPE line.
    if (type == 1) kaMDWriteText(out, "    TYPE: 2D_ENV\n");
    else if (type == 2) kaMDWriteText(out, "    TYPE: CUBE_ENV\n");
    kaMDWriteText(out, "  }\n");
}

// Works like KaMDTexture::read one level up: failures show only through the reported messages, and
// entries read before a failure stay in the material.
void KaMDMaterial::read(std::istream& in, const KtStr& directory) {
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isEntry = false;
        if (!ktReadTag(in, tag, value, &isEntry, &ktGlobalMessages)) return;
        if (tag.isNull()) break;

        if (tag.compareNoCase("NAME") == 0) {
            if (!checkNameValue(value, isEntry, "Material names cannot contain spaces.",
                                "Invalid value for NAME in MATERIAL section."))
                return;
            name = value;
        } else if (tag.compareNoCase("EMISSION") == 0) {
            if (!readColor(value, emission, emissionUnset, "EMISSION")) return;
        } else if (tag.compareNoCase("AMBIENT") == 0) {
            if (!readColor(value, ambient, ambientUnset, "AMBIENT")) return;
        } else if (tag.compareNoCase("DIFFUSE") == 0) {
            if (!readColor(value, diffuse, diffuseUnset, "DIFFUSE")) return;
        } else if (tag.compareNoCase("SPECULAR") == 0) {
            if (!readColor(value, specular, specularUnset, "SPECULAR")) return;
        } else if (tag.compareNoCase("SHININESS") == 0) {
            if (!readScalar(value, shininess, shininessUnset, "SHININESS")) return;
        } else if (tag.compareNoCase("ALPHA") == 0) {
            if (!readScalar(value, alpha, alphaUnset, "ALPHA")) return;
        } else if (tag.compareNoCase("TEXTURE") == 0) {
            KaMDTexture texture;
            // The block's text becomes a stream of its own, so the texture reader ends with the
            // block and cannot run on into the material's later entries.
            KtISStream block(value.isNull() ? "" : value.c_str());
            texture.read(block, directory);
            // The texture reader returns nothing, so the pending error is the only sign of
            // failure. The message added here names the enclosing section, and the unfinished
            // texture is not appended.
            if (ktErrorPending()) {
                ktReportError("Unable to read TEXTURE section.");
                return;
            }
            textures.append(texture);
        } else if (tag.compareNoCase("VERTEX_SHADER") == 0 || tag.compareNoCase("FRAGMENT_SHADER") == 0) {
            // Shaders are accepted and ignored.
        } else {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
    }
    if (name.isNull()) ktReportError("No NAME specified in MATERIAL section.");
}

// The order of entries is fixed, whatever order they were read in, while textures keep their order
// in the array.
void KaMDMaterial::write(std::ostream& out) const {
    kaMDWriteText(out, "MATERIAL {\n");
    kaMDWriteEntry(out, "  NAME: ", name);
    if (!emissionUnset) writeColor(out, "  EMISSION: ", emission);
    if (!ambientUnset) writeColor(out, "  AMBIENT: ", ambient);
    if (!diffuseUnset) writeColor(out, "  DIFFUSE: ", diffuse);
    if (!specularUnset) writeColor(out, "  SPECULAR: ", specular);
    if (!shininessUnset) writeScalar(out, "  SHININESS: ", shininess);
    if (!alphaUnset) writeScalar(out, "  ALPHA: ", alpha);
    for (const KaMDTexture& texture : textures) texture.write(out);
    kaMDWriteText(out, "}\n");
    // A stream's failure state stays set until it is cleared, so one test at the end also covers
    // the writes made by the textures, which do no check of their own.
    if (out.fail()) ktReportError("Unable to write file.");
}
