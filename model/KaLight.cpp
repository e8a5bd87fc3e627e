/*
 * Keeps the attributes of lights and lighting models as owned lists of polymorphic objects, and
 * copies, looks up, writes and reads them. Both classes pass their fields to the same record
 * routines, together with a table of messages and a function that handles one attribute, so the
 * record's frame is coded once. An attribute's kind selects the case and a dynamic_cast then
 * confirms the class, so a mismatch is skipped. Additions and copies go through one cloning
 * helper, and the lists delete what they hold when cleared.
 */
#include "model/KaLight.h"

#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

namespace {

// The cast checks the object's real class before copying, so a kind that disagrees with the class
// gives null instead of a copy made from the wrong members. An object of a class derived from Attr
// would pass and be copied as a plain Attr.
template <class Attr>
Ka_LightAttr* copyAs(const Ka_LightAttr& attr) {
    const auto* concrete = dynamic_cast<const Attr*>(&attr);
    return concrete ? new Attr(*concrete) : nullptr;
}

// A new copy of an attribute, of the class its kind names; null for a kind
// outside 0 to 7 or an attribute whose class does not match its kind.
Ka_LightAttr* copyLightAttr(const Ka_LightAttr& attr) {
    // A new attribute kind needs a case here, or addAttribute and the copy constructors will drop
    // it without a message.
    switch (attr.kind) {
    case kaLightDiffuse: return copyAs<KaLightDiffuseAttr>(attr);
    case kaLightAmbient: return copyAs<KaLightAmbientAttr>(attr);
    case kaLightSpecular: return copyAs<KaLightSpecularAttr>(attr);
    case kaLightPosition: return copyAs<KaLightPosAttr>(attr);
    case kaLightLocalViewer: return copyAs<KaLightLocalViewerAttr>(attr);
    case kaLightAttenuation: return copyAs<KaLightAttenuationAttr>(attr);
    case kaLightSpotDirection: return copyAs<KaLightSpotDirectionAttr>(attr);
    case kaLightSpotLight: return copyAs<KaLightSpotLightAttr>(attr);
    default: return nullptr;
    }
}

// The list takes ownership of the copy and frees it in deleteAll. An attribute that cannot be
// copied is left out, so no null entry is added.
void appendCopy(KtList<Ka_LightAttr*>& attributes, const Ka_LightAttr& attr) {
    if (Ka_LightAttr* copy = copyLightAttr(attr)) attributes.append(copy);
}

// The first match wins: a second attribute of the same kind stays in the list but is hidden from
// the lookups. The result still belongs to the list, so callers must not delete it, and it dangles
// once the list is cleared.
Ka_LightAttr* firstOfKind(const KtList<Ka_LightAttr*>& attributes, int kind) {
    for (Ka_LightAttr* attr : KtListRange(attributes))
        if (attr && attr->kind == kind) return attr;
    return nullptr;
}

bool streamFailed(const std::ostream& out) { return out.fail() || out.bad(); }

// --- The records ----------------------------------------------------------
// A light and a lighting model share their record's frame: the letter, the
// id and the on/off status written as 0 or 1, one line per attribute that
// opens with its type id, and 0 at the end. Only the attributes and the
// messages differ.

struct RecordFrame {
    const char* head;  // the letter and the blanks before the id
    const char* headWriteFailure;
    const char* endWriteFailure;
    const char* idReadFailure;
    const char* statusReadFailure;
    const char* typeReadFailure;
};

// The strings fill RecordFrame by position. All its members have the same type, so two swapped
// lines would still compile and merely report the wrong message; a new member needs its string at
// the same place in both frames.
const RecordFrame lightingModelFrame = {
    "G   ",
    "Unable to write id and flag indicating whether the lighting model is on or off.",
    "Unable to write end of lighting model.",
    "Unable to read lighting model id.",
    "Unable to read lighting model on/off status.",
    "Unable to read lighting model attribute type.",
};

const RecordFrame lightFrame = {
    "I   ",
    "Unable to write id and flag indicating whether the light is on or off.",
    "Unable to write end of light.",
    "Unable to read light id.",
    "Unable to read light on/off status.",
    "Unable to read light attribute status.",
};

// Writes one attribute's line and returns the message for a failed write, or
// null when the attribute has no place in the record and nothing was written.
using AttributeWriter = const char* (*)(std::ostream& out, const Ka_LightAttr& attr);

// Reads the values after one type id (not 0) and appends the attribute. On
// failure the message is pushed and the result is false.
using AttributeReader = bool (*)(std::istream& in, int typeId, int recordId, KtList<Ka_LightAttr*>& attributes);

// Writes a line of the type id and the values, three blanks before each value.
void writeValues(std::ostream& out, int typeId, const float* values, int n) {
    out << typeId;
    // Together with the fixed notation set by writeRecord this gives six decimals: a white diffuse
    // colour becomes "101   1.000000   1.000000   1.000000". The precision stays on the stream
    // afterwards.
    out.precision(6);
    for (int i = 0; i < n; ++i) out << "   " << values[i];
    out << std::endl;
}

// The whole record; the stream stays in fixed notation. The writer stops at
// the first failure.
void writeRecord(std::ostream& out, const RecordFrame& frame, int id, bool on,
                 const KtList<Ka_LightAttr*>& attributes, AttributeWriter writeAttribute) {
    // A light with id 3 that is switched on starts with "I   3   1".
    out << frame.head << id << "   " << (on ? 1 : 0) << std::endl;
    if (streamFailed(out)) {
        ktReportError("%s", frame.headWriteFailure);
        return;
    }
    // Set after the head line, which holds integers and is not affected. The mask replaces a
    // scientific setting the stream may have had.
    out.setf(std::ios::fixed, std::ios::floatfield);
    for (const Ka_LightAttr* attr : KtListRange(attributes)) {
        if (!attr) continue;
        // The text comes back whether or not the write worked; it becomes an error only if the
        // stream has failed as well. Null means the attribute was skipped, and the loop goes on
        // with the next one.
        const char* failure = writeAttribute(out, *attr);
        if (failure && streamFailed(out)) {
            ktReportError("%s", failure);
            return;
        }
    }
    // The reader stops at this 0, so no attribute may use 0 as its type id.
    out << "0" << std::endl;
    if (streamFailed(out)) ktReportError("%s", frame.endWriteFailure);
}

// Reads n numbers as doubles narrowed to floats; pushes the failure message
// when one cannot be read.
bool readValues(std::istream& in, float* values, int n, const char* failure) {
    // A failure part way leaves the earlier values in the array, but the attribute readers then
    // return without appending, so no half-read attribute reaches the list.
    for (int i = 0; i < n; ++i) {
        if (!kaReadLegacyFloat(in, values[i])) {
            ktReportError("%s", failure);
            return false;
        }
    }
    return true;
}

// The record body after its letter; what was read before a failure stays.
void readRecord(std::istream& in, const RecordFrame& frame, int& id, bool& on, KtList<Ka_LightAttr*>& attributes,
                AttributeReader readAttribute) {
    if (!(in >> id)) {
        ktReportError("%s", frame.idReadFailure);
        return;
    }
    int status = 0;
    // A status such as 2 is refused like unreadable text. At that point id already has its new
    // value while on keeps its old one.
    if (!(in >> status) || (status != 0 && status != 1)) {
        ktReportError("%s", frame.statusReadFailure);
        return;
    }
    on = status == 1;
    // Ends at type id 0 or at the first failure. Input that runs out before the 0 counts as a
    // failed type read. The attribute readers report their own errors, so a false result needs no
    // message here.
    for (;;) {
        int typeId = 0;
        if (!(in >> typeId)) {
            ktReportError("%s", frame.typeReadFailure);
            return;
        }
        if (typeId == 0 || !readAttribute(in, typeId, id, attributes)) return;
    }
}

// --- Lighting model attributes ----------------------------------------------

const char* writeLightingModelAttribute(std::ostream& out, const Ka_LightAttr& attr) {
    switch (attr.kind) {
    case kaLightLocalViewer:
        if (const auto* localViewer = dynamic_cast<const KaLightLocalViewerAttr*>(&attr)) {
            writeValues(out, 201, &localViewer->value, 1);
            return "Unable to write local viewer attribute data.";
        }
        break;
    case kaLightAttenuation:
        // The record holds the first two factors only.
        if (const auto* attenuation = dynamic_cast<const KaLightAttenuationAttr*>(&attr)) {
            // Factors 1, 0.5 and 0.2 are written as "202   1.000000   0.500000" and come back as
            // 1, 0.5 and 0, since the reader fills in 0 for the third.
            const float values[] = {attenuation->factor1, attenuation->factor2};
            writeValues(out, 202, values, 2);
            return "Unable to write attenuation attribute data.";
        }
        break;
    case kaLightAmbient:
        if (const auto* ambient = dynamic_cast<const Ka_LightRGBAttr*>(&attr)) {
            const float values[] = {ambient->r, ambient->g, ambient->b};
            writeValues(out, 2, values, 3);
            return "Unable to write ambient attribute data.";
        }
        break;
    default:
        // Light attributes have no place in a lighting model's record.
        break;
    }
    return nullptr;
}

// The unnamed parameter is the record id. It is there to match AttributeReader, which the light's
// reader shares and uses for its warning.
bool readLightingModelAttribute(std::istream& in, int typeId, int, KtList<Ka_LightAttr*>& attributes) {
    float values[3] = {};
    switch (typeId) {
    case 201:
        if (!readValues(in, values, 1, "Unable to read lighting model local viewer attribute.")) return false;
        attributes.append(new KaLightLocalViewerAttr(values[0]));
        return true;
    case 202:
        if (!readValues(in, values, 2, "Unable to read lighting model attenuation attribute.")) return false;
        attributes.append(new KaLightAttenuationAttr(values[0], values[1], 0));
        return true;
    case 2:
        if (!readValues(in, values, 3, "Unable to read lighting model ambient attribute.")) return false;
        attributes.append(new KaLightAmbientAttr(values[0], values[1], values[2]));
        return true;
    default:
        // An unknown type ends the whole record: how many values follow it is not known, so they
        // cannot be skipped to find the next type id.
        ktReportError("Unknown lighting model attribute type %d.", typeId);
        return false;
    }
}

// --- Light attributes -------------------------------------------------------

const char* writeLightAttribute(std::ostream& out, const Ka_LightAttr& attr) {
    switch (attr.kind) {
    case kaLightDiffuse:
    case kaLightAmbient:
        if (const auto* color = dynamic_cast<const Ka_LightRGBAttr*>(&attr)) {
            const float values[] = {color->r, color->g, color->b};
            // Both kinds hold three colour values and differ only in type id and message. Type 2
            // for ambient is the same number as in a lighting model's record.
            writeValues(out, attr.kind == kaLightDiffuse ? 101 : 2, values, 3);
            return attr.kind == kaLightDiffuse ? "Unable to write color attribute data."
                                               : "Unable to write ambient attribute data.";
        }
        break;
    case kaLightPosition:
        if (const auto* position = dynamic_cast<const KaLightPosAttr*>(&attr)) {
            const float values[] = {position->x, position->y, position->z, position->w};
            writeValues(out, 102, values, 4);
            return "Unable to write position attribute data.";
        }
        break;
    case kaLightSpotDirection:
        if (const auto* direction = dynamic_cast<const Ka_LightVectorAttr*>(&attr)) {
            const float values[] = {direction->x, direction->y, direction->z};
            // The id comes from the attribute itself, here and for the spot light below. The
            // reader accepts these two as 103 and 104, so typeId has to return those numbers for
            // the line to be read back.
            writeValues(out, attr.typeId(), values, 3);
            return "Unable to write spot direction attribute data.";
        }
        break;
    case kaLightSpotLight:
        if (const auto* spot = dynamic_cast<const KaLightSpotLightAttr*>(&attr)) {
            const float values[] = {spot->exponent, spot->cutoff};
            writeValues(out, attr.typeId(), values, 2);
            return "Unable to write spot light attribute data.";
        }
        break;
    default:
        // Specular, local-viewer and attenuation attributes have no place in
        // the record.
        break;
    }
    return nullptr;
}

// A spot exponent outside 0 to 128 is clipped with a warning that names the
// light.
float clippedSpotExponent(float read, int lightId) {
    // A value of 200 becomes 128 and -3 becomes 0; both ends of the range are accepted as they
    // are. Reading continues after the warning, so the attribute is still added.
    float exponent = read;
    if (read < 0)
        exponent = 0;
    else if (read > 128)
        exponent = 128;
    // A NaN compares false both ways and stays.
    if (read < 0 || read > 128) {
        ktReportWarning("Spot light exponent (%f) should be between 0.0 and 128.0.  Value clipped to %f.",
                        static_cast<double>(read), static_cast<double>(exponent));
        ktGlobalMessages.prependLinef("Warning while reading light id %i.", lightId);
    }
    return exponent;
}

bool readLightAttribute(std::istream& in, int typeId, int lightId, KtList<Ka_LightAttr*>& attributes) {
    // Sized for the position, which has the most values; the other types use the front of the
    // array.
    float values[4] = {};
    switch (typeId) {
    case 2:
        if (!readValues(in, values, 3, "Unable to read light ambient attribute.")) return false;
        attributes.append(new KaLightAmbientAttr(values[0], values[1], values[2]));
        return true;
    case 101:
        if (!readValues(in, values, 3, "Unable to read light color attribute.")) return false;
        attributes.append(new KaLightDiffuseAttr(values[0], values[1], values[2]));
        return true;
    case 102:
        if (!readValues(in, values, 4, "Unable to read light position attribute.")) return false;
        attributes.append(new KaLightPosAttr(values[0], values[1], values[2], values[3]));
        return true;
    case 103:
        if (!readValues(in, values, 3, "Unable to read light spot direction attribute.")) return false;
        attributes.append(new KaLightSpotDirectionAttr(values[0], values[1], values[2]));
        return true;
    case 104:
        if (!readValues(in, values, 2, "Unable to read light spot light attribute.")) return false;
        // Only the exponent is clipped; the cutoff is stored as it was read.
        attributes.append(new KaLightSpotLightAttr(clippedSpotExponent(values[0], lightId), values[1]));
        return true;
    default:
        ktReportError("Invalid light attribute.");
        return false;
    }
}

}  // namespace

// --- KaLightingModel ---------------------------------------------------

KaLightingModel::KaLightingModel(const KaLightingModel& other) : id(other.id), on(other.on) {
    for (const Ka_LightAttr* attr : KtListRange(other.attributes)) {
        if (!attr) continue;
        if (attr->kind == kaLightLocalViewer || attr->kind == kaLightAttenuation || attr->kind == kaLightAmbient)
            appendCopy(attributes, *attr);
    }
}

KaLightingModel::~KaLightingModel() {
    clear();
}

void KaLightingModel::clear() {
    id = 0;
    on = false;
    attributes.deleteAll();
}

// The first ambient attribute decides. The cast gives null both when there is none and when that
// first one is of another class, so callers have to test the result.
KaLightAmbientAttr* KaLightingModel::ambientAttr() const {
    return dynamic_cast<KaLightAmbientAttr*>(firstOfKind(attributes, kaLightAmbient));
}

// Stores a copy, so the argument may be a temporary and stays the caller's. An earlier attribute
// of the same kind is not replaced.
void KaLightingModel::addAttribute(const Ka_LightAttr& attr) {
    appendCopy(attributes, attr);
}

void KaLightingModel::write(std::ostream& out) const {
    writeRecord(out, lightingModelFrame, id, on, attributes, writeLightingModelAttribute);
}

// Appends to the attributes already held, so clear has to come first if the record is to replace
// them. There is no result: a failure shows only in the messages, with what was read until then
// kept.
void KaLightingModel::read(std::istream& in) {
    readRecord(in, lightingModelFrame, id, on, attributes, readLightingModelAttribute);
}

// --- KaLight -----------------------------------------------------------

KaLight::KaLight(const KaLight& other) : id(other.id), on(other.on), spareFlag3(other.spareFlag3) {
    for (const Ka_LightAttr* attr : KtListRange(other.attributes)) {
        if (!attr || attr->kind == kaLightAttenuation || attr->kind == kaLightLocalViewer) continue;
        appendCopy(attributes, *attr);
    }
}

KaLight::~KaLight() {
    clear();
}

// Deletes the attribute objects too, so pointers obtained from findAttr or the typed getters
// become invalid.
void KaLight::clear() {
    id = 0;
    on = false;
    spareFlag3 = false;
    attributes.deleteAll();
}

// Returns the base class for any kind; the typed getters below add a cast and so give null for a
// missing attribute as well as for one of the wrong class.
Ka_LightAttr* KaLight::findAttr(int kind) const {
    return firstOfKind(attributes, kind);
}

KaLightPosAttr* KaLight::positionAttr() const {
    return dynamic_cast<KaLightPosAttr*>(findAttr(kaLightPosition));
}

KaLightSpotDirectionAttr* KaLight::spotDirectionAttr() const {
    return dynamic_cast<KaLightSpotDirectionAttr*>(findAttr(kaLightSpotDirection));
}

KaLightSpotLightAttr* KaLight::spotLightAttr() const {
    return dynamic_cast<KaLightSpotLightAttr*>(findAttr(kaLightSpotLight));
}

KaLightDiffuseAttr* KaLight::diffuseAttr() const {
    return dynamic_cast<KaLightDiffuseAttr*>(findAttr(kaLightDiffuse));
}

KaLightSpecularAttr* KaLight::specularAttr() const {
    return dynamic_cast<KaLightSpecularAttr*>(findAttr(kaLightSpecular));
}

KaLightAttenuationAttr* KaLight::attenuationAttr() const {
    return dynamic_cast<KaLightAttenuationAttr*>(findAttr(kaLightAttenuation));
}

void KaLight::addAttribute(const Ka_LightAttr& attr) {
    // Local-viewer attributes belong to the lighting model and are ignored here without a message.
    if (attr.kind == kaLightLocalViewer) return;
    appendCopy(attributes, attr);
}

// Adds to the list without emptying it. Since lookups return the first of a kind, an ambient value
// that is already there would still win over this one, so the defaults take full effect only on a
// light without attributes.
void KaLight::setAmbientDefaults() {
    addAttribute(KaLightAmbientAttr(1, 1, 1));
    addAttribute(KaLightDiffuseAttr(0, 0, 0));
    addAttribute(KaLightSpecularAttr(0, 0, 0));
}

// The light stands at z = 1 and points down the z axis. Exponent 0 is the lower end of the range
// accepted on reading, so these defaults read back without a warning.
void KaLight::setSpotDefaults() {
    addAttribute(KaLightPosAttr(0, 0, 1, 1));
    addAttribute(KaLightSpotDirectionAttr(0, 0, -1));
    addAttribute(KaLightSpotLightAttr(0, 20));
    addAttribute(KaLightAmbientAttr(0, 0, 0));
    addAttribute(KaLightDiffuseAttr(1, 1, 1));
    addAttribute(KaLightSpecularAttr(0, 0, 0));
    addAttribute(KaLightAttenuationAttr(1, 0, 0));
}

// The position's fourth value is 0 here and 1 for spot and point lights. In homogeneous
// coordinates 0 marks a direction, so the first three values give a direction along z and not a
// place.
void KaLight::setDirectionalDefaults() {
    addAttribute(KaLightAmbientAttr(0, 0, 0));
    addAttribute(KaLightDiffuseAttr(1, 1, 1));
    addAttribute(KaLightSpecularAttr(1, 1, 1));
    addAttribute(KaLightAttenuationAttr(1, 0, 0));
    addAttribute(KaLightPosAttr(0, 0, 1, 0));
}

// The same values as the spot defaults, without the direction and the exponent and cutoff pair.
void KaLight::setPointDefaults() {
    addAttribute(KaLightPosAttr(0, 0, 1, 1));
    addAttribute(KaLightAmbientAttr(0, 0, 0));
    addAttribute(KaLightDiffuseAttr(1, 1, 1));
    addAttribute(KaLightSpecularAttr(0, 0, 0));
    addAttribute(KaLightAttenuationAttr(1, 0, 0));
}

// Specular and attenuation values do not survive a write and a read: of the seven attributes of a
// default spot light, five are in the record. The stream keeps the number format set on the way.
void KaLight::write(std::ostream& out) const {
    writeRecord(out, lightFrame, id, on, attributes, writeLightAttribute);
}

// The letter "I" must already have been consumed, since reading starts at the id, whereas write
// puts the letter out itself. As with the lighting model, new attributes go behind those already
// in the list.
void KaLight::read(std::istream& in) {
    readRecord(in, lightFrame, id, on, attributes, readLightAttribute);
}
