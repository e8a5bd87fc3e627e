/*
 * Copies, compares, writes and reads materials, each with an id, a name, owned optical attributes,
 * textures and a transparency flag. write emits a record that starts with the letter M, and read
 * takes the body behind that letter; both end at type id 0. read appends to the lists already
 * present, and it consults dataFileVersion, which does not come from the record. Failures go
 * through ktReportError, and ktErrorPending is how both notice that a nested texture failed.
 * kaFindEqualMaterial builds on attributesEqual to find a material with the same look.
 */
#include "model/KaMaterial.h"

#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

KaMaterial::KaMaterial(const KaMaterial& other) {
    copyFrom(other);
}

KaMaterial& KaMaterial::operator=(const KaMaterial& other) {
    // Without this test, clear would delete the very attributes that copyFrom is about to clone.
    if (this == &other) return *this;
    // Must come before copyFrom, which appends attributes to the list but overwrites the other
    // members it copies.
    clear();
    copyFrom(other);
    return *this;
}

KaMaterial::~KaMaterial() {
    clear();
    tag = 0;
}

void KaMaterial::clear() {
    id = 0;
    name = KtStr();
    attributes.deleteAll();
}

void KaMaterial::copyFrom(const KaMaterial& other) {
    dataFileVersion = other.dataFileVersion;
    id = other.id;
    name = other.name;
    transparent = other.transparent;
    for (const Ka_MatAttr* attr : KtListRange(other.attributes))
        if (attr) addAttribute(*attr);
    textures = other.textures;
}

// The clone keeps the concrete class of attr. The returned pointer still belongs to the list, so
// the caller must not delete it; a kind outside 0 to 5 gives null and adds nothing.
Ka_MatAttr* KaMaterial::addAttribute(const Ka_MatAttr& attr) {
    if (attr.kind < kaMatEmission || attr.kind > kaMatAlpha) return nullptr;
    Ka_MatAttr* copy = attr.clone();
    attributes.append(copy);
    return copy;
}

namespace {

// Relies on the default constructor of Attr, which fixes the kind and sets the value to zero; the
// caller fills in the value through the returned pointer, which the list owns.
template <class Attr>
Attr* appendNew(KtList<Ka_MatAttr*>& attributes) {
    Attr* attr = new Attr();
    attributes.append(attr);
    return attr;
}

}  // namespace

KaMatEmissionAttr* KaMaterial::addEmissionAttr() { return appendNew<KaMatEmissionAttr>(attributes); }
KaMatAmbientAttr* KaMaterial::addAmbientAttr() { return appendNew<KaMatAmbientAttr>(attributes); }
KaMatDiffuseAttr* KaMaterial::addDiffuseAttr() { return appendNew<KaMatDiffuseAttr>(attributes); }
KaMatSpecularAttr* KaMaterial::addSpecularAttr() { return appendNew<KaMatSpecularAttr>(attributes); }
KaMatShininessAttr* KaMaterial::addShininessAttr() { return appendNew<KaMatShininessAttr>(attributes); }
KaMatAlphaAttr* KaMaterial::addAlphaAttr() { return appendNew<KaMatAlphaAttr>(attributes); }

namespace {

// Whether two attributes of the same kind hold exactly the same value; a NaN
// equals nothing.
bool sameValue(const Ka_MatAttr& a, const Ka_MatAttr& b) {
    const auto* colorA = dynamic_cast<const Ka_MatRGBAttr*>(&a);
    const auto* colorB = dynamic_cast<const Ka_MatRGBAttr*>(&b);
    if (colorA && colorB) return colorA->r == colorB->r && colorA->g == colorB->g && colorA->b == colorB->b;
    const auto* scalarA = dynamic_cast<const Ka_MatFAttr*>(&a);
    const auto* scalarB = dynamic_cast<const Ka_MatFAttr*>(&b);
    // A colour paired with a scalar ends here too and counts as different, since one of the two
    // casts is null.
    return scalarA && scalarB && scalarA->value == scalarB->value;
}

}  // namespace

// Compares the lists position by position, so the same attributes in another order are unequal.
// Id, name and textures play no part.
bool KaMaterial::attributesEqual(const KaMaterial& other) const {
    if (transparent != other.transparent || attributes.count != other.attributes.count) return false;
    KtListRange mine(attributes);
    KtListRange theirs(other.attributes);
    for (; !mine.atEnd() && !theirs.atEnd(); mine.next(), theirs.next()) {
        const Ka_MatAttr* a = mine.element();
        const Ka_MatAttr* b = theirs.element();
        // Two null entries at the same position match; a null against an attribute does not.
        if (!a || !b) {
            if (a != b) return false;
            continue;
        }
        if (a->kind != b->kind || !sameValue(*a, *b)) return false;
    }
    return true;
}

namespace {

bool streamFailed(const std::ostream& out) { return out.fail() || out.bad(); }

// Attribute names of the record's messages, by kind.
const char* const attributeNames[] = {"emission", "ambient", "diffuse", "specular", "shininess", "alpha"};

}  // namespace

void KaMaterial::write(std::ostream& out) const {
    // In fixed notation the precision of 6 set below counts digits after the point, so 0.5 is
    // written as 0.500000.
    out.setf(std::ios::fixed, std::ios::floatfield);

    out << "M   " << id;
    if (streamFailed(out)) {
        ktReportError("Unable to write id.");
        return;
    }
    out << "  ";
    // A null name leaves only blanks behind the id, and read then makes up a name from the id.
    if (!name.isNull()) out.write(name.c_str(), name.length());
    out << std::endl;
    if (streamFailed(out)) {
        ktReportError("Unable to write material name.");
        return;
    }

    for (const Ka_MatAttr* attr : KtListRange(attributes)) {
        // The kind indexes attributeNames, so entries outside its range are skipped, as null ones
        // are.
        if (!attr || attr->kind < kaMatEmission || attr->kind > kaMatAlpha) continue;
        const char* attributeName = attributeNames[attr->kind];
        out << attr->typeId() << "   ";
        if (streamFailed(out)) {
            ktReportError("Unable to write %s attribute type.", attributeName);
            return;
        }
        out.precision(6);
        if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(attr))
            out << color->r << "   " << color->g << "   " << color->b;
        else if (const auto* scalar = dynamic_cast<const Ka_MatFAttr*>(attr))
            out << scalar->value;
        out << std::endl;
        if (streamFailed(out)) {
            ktReportError("Unable to write %s attribute data.", attributeName);
            return;
        }
    }

    for (int i = 0; i < textures.count; ++i) {
        textures.data[i].write(out);
        // A texture reports its own failure, so the message state is tested here instead of the
        // stream.
        if (ktErrorPending()) {
            ktReportError("Unable to write texture data.");
            return;
        }
    }

    // Only a set flag is written; read leaves transparent as it was when no 101 entry occurs.
    if (transparent) {
        out << "101 1" << std::endl;
        if (streamFailed(out)) {
            ktReportError("Unable to write transparency attribute.");
            return;
        }
    }
    out << "0" << std::endl;
    if (streamFailed(out)) ktReportError("Unable to write end of material.");
}

void KaMaterial::read(std::istream& in) {
    if (!(in >> id)) {
        ktReportError("Unable to read id.");
        return;
    }
    // Extracting the id stops right behind its digits, so this takes the rest of the same line as
    // the name.
    KtStr line;
    line.readLine(in);
    if (line.isNull()) {
        ktReportError("Unable to read material name.");
        return;
    }
    line.removeWhitespace();
    // A name line of blanks only becomes a generated name: id 7 gives material_7.
    if (line.length() == 0) line.format("material_%d", id);
    name = line;

    for (;;) {
        int typeId = 0;
        if (!(in >> typeId)) {
            ktReportError("Unable to read material attribute type.");
            return;
        }
        switch (typeId) {
        case 0:
            return;
        case 1:
        case 2:
        case 3:
        case 4: {
            // Type ids 1 to 4 lie one above their kinds: 3 becomes 2, the diffuse colour.
            const int kind = typeId - 1;
            KtFColor color;
            if (!kaReadLegacyFloat3(in, color.r, color.g, color.b)) {
                ktReportError("Unable to read material %s attribute.", attributeNames[kind]);
                return;
            }
            Ka_MatAttr* attr = nullptr;
            switch (kind) {
            case kaMatEmission: attr = new KaMatEmissionAttr(color); break;
            case kaMatAmbient: attr = new KaMatAmbientAttr(color); break;
            case kaMatDiffuse: attr = new KaMatDiffuseAttr(color); break;
            default: attr = new KaMatSpecularAttr(color); break;
            }
            attributes.append(attr);
            break;
        }
        case 5:
        case 7: {
            // Alpha has type id 7 but kind 5, so the subtraction used for colours would not fit
            // here.
            const int kind = typeId == 5 ? kaMatShininess : kaMatAlpha;
            float value = 0;
            if (!kaReadLegacyFloat(in, value)) {
                ktReportError("Unable to read material %s attribute.", attributeNames[kind]);
                return;
            }
            if (kind == kaMatShininess)
                attributes.append(new KaMatShininessAttr(value));
            else
                attributes.append(new KaMatAlphaAttr(value));
            break;
        }
        case 100:
            // The comparison is made in double: 1.1 held as a float widens to about 1.10000002 and
            // is accepted.
            if (static_cast<double>(dataFileVersion) < 1.1) {
                ktReportError(
                    "The data file version (%.2f) does not support textures. Support for textures began with "
                    "version 1.10.",
                    static_cast<double>(dataFileVersion));
                return;
            }
            // The texture joins the list before it is read in place, so one that fails to read
            // stays in the list.
            textures.append(KaTexture());
            textures.data[textures.count - 1].read(in);
            if (ktErrorPending()) ktReportError("Unable to read texture data.");
            break;
        case 101: {
            // A failed read shows as the next attribute type failing.
            int flag = 0;
            in >> flag;
            transparent = flag != 0;
            break;
        }
        default:
            ktReportError("Unknown material attribute %d.", typeId);
            return;
        }
        // A failed texture only breaks out of the switch; this test is what ends the loop for it.
        if (ktErrorPending()) return;
    }
}

// Returns the first match in list order, ignoring ids and names; null candidates are passed over.
// The result is the list's own pointer, not a copy.
KaMaterial* kaFindEqualMaterial(const KtList<KaMaterial*>& candidates, const KaMaterial& material,
                                bool compareTextures) {
    for (KaMaterial* candidate : KtListRange(candidates)) {
        if (!candidate || !candidate->attributesEqual(material)) continue;
        if (!compareTextures) return candidate;
        // Equal counts are needed before the loop below, which indexes both arrays with the same
        // i. Textures must match in order.
        if (candidate->textures.count != material.textures.count) continue;
        bool texturesEqual = true;
        for (int i = 0; i < material.textures.count && texturesEqual; ++i)
            texturesEqual = candidate->textures.data[i] == material.textures.data[i];
        if (texturesEqual) return candidate;
    }
    return nullptr;
}
