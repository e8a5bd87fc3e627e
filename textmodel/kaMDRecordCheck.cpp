// The records of a text model as its writer is about to write them, each held
// against the rules of the reader that takes it back: kaMDRecordsReadBack of
// textmodel/kaMDFileWritingPrivate.h and the geometry's part of it. Each test
// below names the reader rule it mirrors.
#include "model/KaBody.h"
#include "model/kaBodyNames.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The largest vertex index the block cursor parser reads in a plain element
// list or a VECTORS line: a digit 1 to 9 and at most eight more
// (kaMDParseVertexIndex).
constexpr int kMaxCursorVertexIndex = 999999999;

// The text of a value in a refusal: a number as the writer would write it,
// a name between double quotes.
std::string numberText(float value) {
    char text[kaMDNumberTextSize];
    return std::string(text, kaMDFormatFloat(text, value));
}

std::string quoted(const KtStr& name) { return "\"" + std::string(kaMDPrintable(name)) + "\""; }

// A record in a refusal: its kind with its name or its position among its
// kind (from 1), within the record that holds it. It is made into text only
// for a refusal, so that checking the bulk of a model costs no text.
struct Place {
    const char* kind;
    const KtStr* name = nullptr;
    int position = 0;
    const Place* within = nullptr;

    [[nodiscard]] std::string text() const {
        std::string place = kind;
        if (name) place += " " + quoted(*name);
        if (position > 0) place += " " + std::to_string(position);
        if (within) place += " of " + within->text();
        return place;
    }
};

// What of a record a refusal is about, perhaps with its position.
struct What {
    const char* text;
    int position = 0;

    [[nodiscard]] std::string str() const {
        return position > 0 ? std::string(text) + " " + std::to_string(position) : std::string(text);
    }
};

// The element lists of a material group, in the order the writer writes
// them, with their names in refusals.
struct ElementListOf {
    const KaMDIndexList* plain;
    const KaMDTexturedIndexList* textured;
    const char* kind;
};

// The test of the records the writer is about to write, in the order in
// which it writes them, each by the rules of the reader that takes it back:
// the first record that would not read back as it is gets reported, and the
// records that the writer leaves out are not looked at. A name is reported
// with the name message (textmodel/kaMDNamesPrivate.h); any other value as
// "The <what> of <record> (<value>) would not read back as it is.".
class RecordCheck {
public:
    RecordCheck(const KaModelData& data, KtMessageList* list)
        : data_(data), list_(list), sliderGroups_(data.sliderGroups) {}

    // Every section that writeSections writes.
    bool sections() {
        if (!units()) return false;
        if (!data_.bodiesExternal) {
            for (const KaMDBody* body : data_.bodies)
                if (body && !this->body(*body)) return false;
        }
        if (!data_.materialsExternal) {
            for (const KaMDMaterial* material : data_.materials)
                if (material && !this->material(*material)) return false;
        }
        for (const KaMDSliderGroup* group : data_.sliderGroups)
            if (group && !sliderGroup(*group)) return false;
        if (!geometry()) return false;
        for (const KaMDInclude* include : data_.includes)
            if (include && !this->include(*include)) return false;
        return true;
    }

    // Every VERTICES and GEOMETRY section, as the geometry writer writes them.
    bool geometry() {
        for (const KaMDVertices* vertices : data_.vertexSets)
            if (vertices && !vertexSet(*vertices)) return false;
        indexGeometryReferences();
        for (const KaMDGeometry* geometry : data_.geometries) {
            if (!geometry || (data_.bodiesExternal && !geometry->hasNonBoneElements())) continue;
            if (!this->geometry(*geometry)) return false;
        }
        return true;
    }

private:
    // --- Reporting ----------------------------------------------------------

    bool refuse(const What& what, const Place& place, const std::string& value) const {
        const std::string text =
            "The " + what.str() + " of " + place.text() + " (" + value + ") would not read back as it is.";
        ktAddErrorStr(list_, KtStr(text.data(), static_cast<int>(text.size())));
        return false;
    }
    bool refuse(const What& what, const Place& place, long long value) const {
        return refuse(what, place, std::to_string(value));
    }
    bool refuseName(const KtStr& name) const { return kaMDReportUnwritableName(name, list_); }

    // Every number the float readers take is finite (kaMDParseFloat,
    // ktReadFloat and the stream extraction of kaMDExtractFloat refuse NaN,
    // the infinities and what lies beyond the float range).
    bool finite(const float* values, int count, const What& what, const Place& place) const {
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(values[i])) return refuse(what, place, numberText(values[i]));
        return true;
    }
    bool finite(const KtPoint& point, const What& what, const Place& place) const {
        const float values[3] = {point.x, point.y, point.z};
        return finite(values, 3, what, place);
    }

    // --- Names ------------------------------------------------------------------

    // A keyword value (kaMDIsWritableValue); with noBlanks, one whose reader
    // also refuses a blank or a tab. A null name is written as the empty
    // text, which the reader gives back as the empty name; with needed, the
    // name is one that the reader always gives, so a null one would not come
    // back as it was.
    bool value(const KtStr& name, bool noBlanks, bool needed) const {
        if (kaMDIsWritableValue(name) && !(noBlanks && kaMDHoldsBlankOrTab(name)) && !(needed && name.isNull()))
            return true;
        return refuseName(name);
    }
    // A line of the block cursor parser (kaMDIsWritableName); a null one is
    // left out, and comes back null.
    bool cursorName(const KtStr& name) const { return kaMDIsWritableName(name) || refuseName(name); }

    // --- UNITS ------------------------------------------------------------------

    // KaModelData::readUnits: a float scale, then a unit name that is one
    // of two, in any case.
    bool units() const {
        const Place place{"the UNITS section"};
        if (!finite(&data_.lengthScale, 1, {"length scale"}, place)) return false;
        if (!unitName(data_.lengthUnits, "INCHES", "METERS"))
            return refuse({"length units"}, place, quoted(data_.lengthUnits));
        if (!finite(&data_.angleScale, 1, {"angle scale"}, place)) return false;
        if (!unitName(data_.angleUnits, "DEGREES", "RADIANS"))
            return refuse({"angle units"}, place, quoted(data_.angleUnits));
        return true;
    }
    static bool unitName(const KtStr& name, const char* one, const char* other) {
        return !name.isNull() && (name.compareNoCase(one) == 0 || name.compareNoCase(other) == 0);
    }

    // --- BODY -------------------------------------------------------------------

    // KaMDBody::read, then the section loop's tests of what it read.
    bool body(const KaMDBody& body) {
        // NAME: a body name of letters, digits and punctuation alone
        // (kaCheckBodyName), which the reader always gives.
        if (!kaIsValidBodyName(body.name)) return refuseName(body.name);
        if (!value(body.name, false, true)) return false;
        const Place place{"body", &body.name};
        // ID: 1 to the largest body id.
        if (!body.idUnset && (body.id < 1 || body.id > kaMaxBodyId)) return refuse({"id"}, place, body.id);
        // COORDINATE_SYSTEM: three floats each, and the three axis letters
        // once each.
        const KaMDCoordinateSystem& system = body.coordinateSystem;
        if (!finite(system.translation, {"translation"}, place) || !finite(system.rotation, {"rotation"}, place))
            return false;
        if (!isRotationOrder(system.rotationOrder)) {
            std::string codes;
            for (const int code : system.rotationOrder) codes += (codes.empty() ? "" : " ") + std::to_string(code);
            return refuse({"rotation order"}, place, codes);
        }
        // PARENT_NAME: no blank or tab; "GLOBAL" in any case, or a body that
        // comes before.
        if (!value(body.parentName, true, false)) return false;
        if (body.parentName.isNull() ||
            (body.parentName.compareNoCase("GLOBAL") != 0 && earlierBodies_.count(kaMDKeyOf(body.parentName)) == 0))
            return refuse({"parent"}, place, quoted(body.parentName));
        // No two bodies of one name, no two of one id.
        if (!earlierBodies_.insert(kaMDKeyOf(body.name)).second) return refuseName(body.name);
        if (!body.idUnset && !bodyIds_.insert(body.id).second) return refuse({"id"}, place, body.id);
        return true;
    }
    static bool isRotationOrder(const KtArray<int>& order) {
        if (order.count != 3) return false;
        bool used[4] = {false, false, false, false};
        for (const int code : order) {
            if (code < 1 || code > 3 || used[code]) return false;
            used[code] = true;
        }
        return true;
    }

    // --- MATERIAL ---------------------------------------------------------------

    // KaMDMaterial::read with its TEXTURE blocks, then the section loop's
    // test of the name.
    bool material(const KaMDMaterial& material) {
        // NAME: no blank or tab, and always given.
        if (!value(material.name, true, true)) return false;
        const Place place{"material", &material.name};
        // The colours take three floats, shininess and alpha one.
        const struct {
            const char* what;
            const KaMDColor& color;
            bool unset;
        } colors[] = {{"emission", material.emission, material.emissionUnset},
                      {"ambient colour", material.ambient, material.ambientUnset},
                      {"diffuse colour", material.diffuse, material.diffuseUnset},
                      {"specular colour", material.specular, material.specularUnset}};
        for (const auto& color : colors) {
            const float values[3] = {color.color.r, color.color.g, color.color.b};
            if (!color.unset && !finite(values, 3, {color.what}, place)) return false;
        }
        if (!material.shininessUnset && !finite(&material.shininess, 1, {"shininess"}, place)) return false;
        if (!material.alphaUnset && !finite(&material.alpha, 1, {"alpha"}, place)) return false;
        for (const KaMDTexture& texture : material.textures) {
            // NAME without blanks, always given; ALPHA_OVERRIDE_IMAGE; a
            // TYPE among the three the reader knows (the writer writes no
            // line for type 0, which the reader takes when none is given).
            if (!value(kaMDStoredPath(texture.name), true, true) ||
                !value(kaMDStoredPath(texture.alphaOverrideImage), false, false))
                return false;
            if (texture.type < 0 || texture.type > 2)
                return refuse({"type"}, Place{"texture", &texture.name, 0, &place}, texture.type);
        }
        // No two materials of one name.
        if (!materialNames_.insert(kaMDKeyOf(material.name)).second) return refuseName(material.name);
        return true;
    }

    // --- SLIDER_GROUP -----------------------------------------------------------

    // KaMDSliderGroup::parse: the NAME, then one slider name a line, kept
    // sorted and free of repeats.
    bool sliderGroup(const KaMDSliderGroup& group) const {
        if (!cursorName(group.name)) return false;
        for (const KtStr& slider : group.sliders)
            if (!kaMDIsWritableSliderName(slider) || slider.isNull()) return refuseName(slider);
        int repeated = -1;
        (void)kaMDSliderReadOrder(group, &repeated);
        if (repeated >= 0) {
            const std::string slider = "slider " + quoted(group.sliders.data[repeated]);
            return refuse({slider.c_str()}, Place{"slider group", &group.name}, "twice");
        }
        return true;
    }

    // --- VERTICES ---------------------------------------------------------------

    // KaMDVertices::parse: the NAME, the coordinates of three floats each,
    // then the effects, whose vertex indices must name the set's vertices.
    bool vertexSet(const KaMDVertices& vertices) const {
        if (!cursorName(vertices.name)) return false;
        const Place place{"vertex set", &vertices.name};
        const int count = vertices.coordinates.count;
        for (int i = 0; i < count; ++i)
            if (!finite(vertices.coordinates.data[i], {"coordinates of vertex", i + 1}, place)) return false;
        int position = 0;
        for (const KaMDBlendVEffects* blend : vertices.effects.blendEffects) {
            ++position;
            if (blend && !this->blend(*blend, Place{"BLEND", nullptr, position, &place}, count)) return false;
        }
        position = 0;
        for (const KaMDFlexVEffects* flex : KtListRange(vertices.effects.flexEffects)) {
            ++position;
            if (flex && !this->flex(*flex, Place{"FLEX", nullptr, position, &place}, count)) return false;
        }
        return true;
    }

    // KaMDBlendVEffects::parse: a SLIDER_GROUP that names a group read
    // before, a SLIDER_NAME of one of its sliders, vectors of three floats
    // and a vertex index.
    bool blend(const KaMDBlendVEffects& blend, const Place& place, int vertexCount) const {
        if (!cursorName(blend.sliderGroup)) return false;
        const KaMDSliderGroup* group = blend.sliderGroup.isNull() ? nullptr : sliderGroups_.find(blend.sliderGroup);
        if (!group) return refuse({"slider group"}, place, quoted(blend.sliderGroup));
        if (blend.sliderIndex < 0 || blend.sliderIndex >= group->sliders.count)
            return refuse({"slider"}, place, blend.sliderIndex);
        for (int i = 0; i < blend.vectors.count; ++i) {
            const KaMDBlendVEffects::Vector& vector = blend.vectors.data[i];
            const float values[3] = {vector.x, vector.y, vector.z};
            if (!finite(values, 3, {"vector", i + 1}, place)) return false;
            if (vector.vertex < 1 || vector.vertex > vertexCount || vector.vertex > kMaxCursorVertexIndex)
                return refuse({"vertex of vector", i + 1}, place, vector.vertex);
        }
        return true;
    }

    // KaMDFlexVEffects::read: a BODY without blanks, weights of a float and
    // a vertex index above 0.
    bool flex(const KaMDFlexVEffects& flex, const Place& place, int vertexCount) const {
        if (!value(flex.body, true, false)) return false;
        for (int i = 0; i < flex.weights.count; ++i) {
            const KaMDFlexVEffects::Weight& weight = flex.weights.data[i];
            if (!finite(&weight.weight, 1, {"weight", i + 1}, place)) return false;
            if (weight.vertex < 1 || weight.vertex > vertexCount)
                return refuse({"vertex of weight", i + 1}, place, weight.vertex);
        }
        return true;
    }

    // --- GEOMETRY ---------------------------------------------------------------

    // What a geometry's references are looked up in: the names of the
    // materials, which the file holds before its geometry; and as the end
    // checks find them (KaModelData::checkReferences), every body's name and
    // the first vertex set of each name.
    void indexGeometryReferences() {
        if (data_.geometries.count == 0) return;
        if (!data_.materialsExternal) {
            for (const KaMDMaterial* material : data_.materials)
                if (material && !material->name.isNull()) geometryMaterials_.insert(kaMDKeyOf(material->name));
        }
        if (!data_.bodiesExternal) {
            for (const KaMDBody* body : data_.bodies)
                if (body && !body->name.isNull()) bodyNames_.insert(kaMDKeyOf(body->name));
        }
        for (const KaMDVertices* vertices : data_.vertexSets)
            if (vertices && !vertices->name.isNull()) vertexSets_.try_emplace(kaMDKeyOf(vertices->name), vertices);
    }

    // KaMDGeometry::parse with its MATERIAL_GROUP blocks, then the end
    // checks of the file.
    bool geometry(const KaMDGeometry& geometry) const {
        if (!cursorName(geometry.body) || !cursorName(geometry.vertices)) return false;
        const Place place{"geometry", &geometry.body};
        for (int i = 0; i < geometry.textureCoordinates.count; ++i) {
            const KaTextureCoords& pair = geometry.textureCoordinates.data[i];
            const float values[2] = {pair.u, pair.v};
            if (!finite(values, 2, {"texture coordinate", i + 1}, place)) return false;
        }
        // The vertex set the end checks hold the elements against: the first
        // of the name. The one pass over the elements notes the first vertex
        // outside it, which is reported after the rules the reader applies
        // before its end checks.
        const KaMDVertices* vertexSet = nullptr;
        if (!geometry.vertices.isNull()) {
            const auto found = vertexSets_.find(kaMDKeyOf(geometry.vertices));
            if (found != vertexSets_.end()) vertexSet = found->second;
        }
        ElementBounds bounds{vertexSet ? vertexSet->coordinates.count : std::numeric_limits<int>::max(),
                             geometry.textureCoordinates.count, 0, {}};
        // Without bodies of its own the file leaves out the bones and the
        // groups that hold nothing else.
        const bool withBones = !data_.bodiesExternal;
        bool hasGroup = false;
        bool hasNonBoneElements = false;
        int position = 0;
        for (const KaMDMaterialGroup* group : KtListRange(geometry.materialGroups)) {
            ++position;
            if (!group || (!withBones && !group->hasNonBoneElements())) continue;
            hasGroup = true;
            hasNonBoneElements = hasNonBoneElements || group->hasNonBoneElements();
            bounds.group = position;
            if (!materialGroup(*group, Place{"material group", nullptr, position, &place}, bounds, withBones))
                return false;
        }
        // Elements other than bones need a vertex set.
        if (hasNonBoneElements && geometry.vertices.isNull())
            return refuse({"vertex set"}, place, quoted(geometry.vertices));
        // The end checks: the body is one of the file's, unless the bodies
        // are external; a named vertex set exists once the geometry has a
        // group, and every element's vertex lies in it.
        if (!data_.bodiesExternal && (geometry.body.isNull() || bodyNames_.count(kaMDKeyOf(geometry.body)) == 0))
            return refuse({"body"}, place, quoted(geometry.body));
        if (hasGroup && !geometry.vertices.isNull() && !vertexSet)
            return refuse({"vertex set"}, place, quoted(geometry.vertices));
        if (vertexSet && bounds.outside.kind) {
            const ElementBounds::Outside& outside = bounds.outside;
            const Place group{"material group", nullptr, outside.group, &place};
            return refuse({"vertex"}, Place{outside.kind, nullptr, outside.element, &group}, outside.vertex);
        }
        return true;
    }

    // What the indices of a geometry's elements must not pass, its vertex
    // set's vertices and its texture coordinates, and the first vertex index
    // found outside the set, with its place: the material group's position
    // (that of the group being walked), the element's kind and position.
    struct ElementBounds {
        struct Outside {
            const char* kind = nullptr;  // none found while null
            int group = 0;
            int element = 0;
            int vertex = 0;
        };

        int vertices;
        int textureCoordinates;
        int group = 0;
        Outside outside;

        void noteOutside(const char* kind, int element, int vertex) {
            if (!outside.kind) outside = {kind, group, element, vertex};
        }
    };

    static ElementListOf elementListOf(const KaMDMaterialGroup& group, int k) {
        switch (k) {
        case 0: return {&group.polygons, nullptr, "polygon"};
        case 1: return {nullptr, &group.texturedPolygons, "textured polygon"};
        case 2: return {&group.triangleStrips, nullptr, "triangle strip"};
        case 3: return {nullptr, &group.texturedTriangleStrips, "textured triangle strip"};
        default: return {&group.lines, nullptr, "line"};
        }
    }
    static constexpr int kElementLists = 5;

    // KaMDMaterialGroup::parse: a MATERIAL that names a material read before
    // (unless the materials are external), bones of two points, elements of
    // one line each, whose plain vertex indices the cursor parser reads and
    // whose texture coordinate indices name the geometry's texture
    // coordinates; and, noted for the end checks, KaMDMaterialGroup::
    // checkVertices: every vertex index names a vertex of the set.
    bool materialGroup(const KaMDMaterialGroup& group, const Place& place, ElementBounds& bounds,
                       bool withBones) const {
        if (!cursorName(group.material)) return false;
        if (!group.material.isNull() && !data_.materialsExternal &&
            geometryMaterials_.count(kaMDKeyOf(group.material)) == 0)
            return refuse({"material"}, place, quoted(group.material));
        if (withBones) {
            for (int i = 0; i < group.bones.count; ++i) {
                const KaMDBone& bone = group.bones.data[i];
                if (!finite(bone.start, {"bone", i + 1}, place) || !finite(bone.end, {"bone", i + 1}, place))
                    return false;
            }
        }
        for (int k = 0; k < kElementLists; ++k) {
            const ElementListOf list = elementListOf(group, k);
            if (list.plain && !elements(*list.plain, list.kind, place, bounds)) return false;
            if (list.textured && !elements(*list.textured, list.kind, place, bounds)) return false;
        }
        return true;
    }

    // An element is one line of indices: the reader passes over an empty
    // line, so an element without indices would be lost.
    bool elements(const KaMDIndexList& list, const char* kind, const Place& place, ElementBounds& bounds) const {
        for (int e = 0; e < list.elementCount(); ++e) {
            const int size = list.elementSize(e);
            if (size == 0) return refuse({"indices"}, Place{kind, nullptr, e + 1, &place}, "none");
            const int* indices = list.element(e);
            for (int i = 0; i < size; ++i) {
                if (indices[i] < 1 || indices[i] > kMaxCursorVertexIndex)
                    return refuse({"vertex"}, Place{kind, nullptr, e + 1, &place}, indices[i]);
                if (indices[i] > bounds.vertices) bounds.noteOutside(kind, e + 1, indices[i]);
            }
        }
        return true;
    }
    bool elements(const KaMDTexturedIndexList& list, const char* kind, const Place& place,
                  ElementBounds& bounds) const {
        for (int e = 0; e < list.elementCount(); ++e) {
            const int size = list.elementSize(e);
            if (size == 0) return refuse({"indices"}, Place{kind, nullptr, e + 1, &place}, "none");
            const KaMDTVertexIndex* pairs = list.element(e);
            for (int i = 0; i < size; ++i) {
                if (pairs[i].textureCoordinate < 1 || pairs[i].textureCoordinate > bounds.textureCoordinates)
                    return refuse({"texture coordinate"}, Place{kind, nullptr, e + 1, &place},
                                  pairs[i].textureCoordinate);
                if (pairs[i].vertex < 1 || pairs[i].vertex > bounds.vertices)
                    bounds.noteOutside(kind, e + 1, pairs[i].vertex);
            }
        }
        return true;
    }

    // --- INCLUDE ----------------------------------------------------------------

    // KaMDInclude::read: FILE_NAME, always given; BODY_ID_OFFSET of at most
    // kaMDMaxBodyIdOffset either way; BODY_NAME_SUFFIX, which the reader
    // gives as "" when none is written.
    bool include(const KaMDInclude& include) const {
        const KtStr fileName = kaMDStoredPath(include.fileName);
        if (!value(fileName, false, true)) return false;
        if (include.bodyIdOffset < -kaMDMaxBodyIdOffset || include.bodyIdOffset > kaMDMaxBodyIdOffset)
            return refuse({"body id offset"}, Place{"INCLUDE", &include.fileName}, include.bodyIdOffset);
        return value(include.bodyNameSuffix, false, true);
    }

    const KaModelData& data_;
    KtMessageList* list_;
    const KaMDSliderGroupLookup sliderGroups_;
    // The names and ids of the bodies and materials checked so far.
    std::unordered_set<std::string_view> earlierBodies_;
    std::unordered_set<int> bodyIds_;
    std::unordered_set<std::string_view> materialNames_;
    // What the geometries refer to (indexGeometryReferences).
    std::unordered_set<std::string_view> geometryMaterials_;
    std::unordered_set<std::string_view> bodyNames_;
    std::unordered_map<std::string_view, const KaMDVertices*> vertexSets_;
};

}  // namespace

bool kaMDRecordsReadBack(const KaModelData& data, KtMessageList* list) {
    return RecordCheck(data, list).sections();
}

bool kaMDGeometryReadBack(const KaModelData& data, KtMessageList* list) {
    return RecordCheck(data, list).geometry();
}
