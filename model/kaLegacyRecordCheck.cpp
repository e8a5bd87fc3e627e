// The records of a legacy model file as its writer is about to write them,
// each held against the rule of the legacy reader that takes it back
// (model/kaLegacyRecordCheckPrivate.h). The records are looked at in the
// order the writer writes them, and each test names the reader rule it
// mirrors.
#include "model/kaLegacyRecordCheckPrivate.h"

#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

std::string_view viewOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

bool holdsSpace(std::string_view text) {
    for (const char c : text)
        if (ktIsSpace(c)) return true;
    return false;
}

bool spaceAtAnEnd(std::string_view text) {
    return !text.empty() && (ktIsSpace(text.front()) || ktIsSpace(text.back()));
}

// --- Names ------------------------------------------------------------------

// A body's name is its record's whole line, trimmed at both ends, with every
// blank made '_' once read (KaBodyObj::read, KaModel::readLegacy); the line
// is taken up to a zero byte.
bool bodyNameReadsBack(const KtStr& name) {
    const std::string_view text = viewOf(name);
    return !name.isNull() && text.find_first_of(std::string_view(" \n\0", 3)) == std::string_view::npos &&
           !spaceAtAnEnd(text);
}

// A material's name is the rest of its id's line with every white-space
// character and zero byte taken out, and "material_<id>" when nothing is
// left (KaMaterial::read).
bool materialNameReadsBack(const KtStr& name) {
    const std::string_view text = viewOf(name);
    return !text.empty() && !holdsSpace(text) && text.find('\0') == std::string_view::npos;
}

// A muscle's name is at most the first 79 characters of the rest of its
// line, up to a zero byte, trimmed at both ends (KaMuscle::read).
bool muscleNameReadsBack(const KtStr& name) {
    constexpr std::size_t kLongestName = 79;
    const std::string_view text = viewOf(name);
    return !name.isNull() && text.size() <= kLongestName &&
           text.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos && !spaceAtAnEnd(text);
}

// Pushes "The name \"<name>\" would not read back as it is." and gives false.
bool refuseName(const KtStr& name) {
    KtStr message("The name \"");
    message.append(name.isNull() ? "" : name.c_str());
    message.append("\" would not read back as it is.");
    ktReportErrorStr(message);
    return false;
}

// --- Records ------------------------------------------------------------------

// A number as the writer writes it: fixed, with six decimals.
std::string numberText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// A record in a refusal: its kind with its name, or with its position among
// its kind (from 1), and the record that holds it. It becomes text only for
// a refusal, so that checking the bulk of a model costs no text.
struct Place {
    const char* kind;
    const KtStr* name = nullptr;
    long long position = 0;
    const Place* within = nullptr;

    [[nodiscard]] std::string text() const {
        std::string place = kind;
        if (name) place += " \"" + std::string(name->isNull() ? "" : name->c_str()) + "\"";
        if (position > 0) place += " " + std::to_string(position);
        if (within) place += " of " + within->text();
        return place;
    }
};

class RecordCheck {
public:
    RecordCheck(const KaModel& model, const std::vector<const KaBodyObj*>& bodies) : model_(model), bodies_(bodies) {}

    // Every record that the writer writes, in its order.
    bool records() {
        // The bodies come first, so the ids that elements and effects name
        // are all known before they are.
        for (const KaBodyObj* body : bodies_)
            if (!this->body(*body)) return false;
        for (const KaMaterial* material : KtListRange(model_.materials))
            if (material && !this->material(*material)) return false;
        long long position = 0;
        for (const KaLightingModel* lightingModel : KtListRange(model_.lightingModels)) {
            ++position;
            const Place place{"lighting model", nullptr, position};
            if (lightingModel && !lightAttributes(lightingModel->attributes, true, place)) return false;
        }
        position = 0;
        for (const KaLight* light : KtListRange(model_.lights)) {
            ++position;
            if (light && !lightAttributes(light->attributes, false, {"light", nullptr, position})) return false;
        }
        return bones() && triangleMeshes() && polygons() && flexiblePolygons() && muscles();
    }

private:
    bool refuse(const char* what, const Place& place, const std::string& value) const {
        const std::string text =
            std::string("The ") + what + " of " + place.text() + " (" + value + ") would not read back as it is.";
        ktReportErrorStr(KtStr(text.c_str()));
        return false;
    }

    // Every number the legacy reader reads as a float is read as a double
    // and narrowed; one that is not finite, or beyond the float range, it
    // refuses (kaReadLegacyFloat).
    bool finite(std::initializer_list<float> values, const char* what, const Place& place) const {
        for (const float value : values)
            if (!std::isfinite(value)) return refuse(what, place, numberText(value));
        return true;
    }
    bool finite(const KtPoint& point, const char* what, const Place& place) const {
        return finite({point.x, point.y, point.z}, what, place);
    }

    // --- Bodies ---------------------------------------------------------------

    // KaBodyObj::read and KaModel::readLegacy: the name line, an id from 1
    // to kaMaxBodyId that no body read before holds, the parent's name line
    // (skipped up to its line end), the parent id and the first three
    // columns of the four matrix rows.
    bool body(const KaBodyObj& body) {
        if (!bodyNameReadsBack(body.bodyName)) return refuseName(body.bodyName);
        const Place place{"body", &body.bodyName};
        if (body.bodyId < 1 || body.bodyId > kaMaxBodyId || !bodyIds_.insert(body.bodyId).second)
            return refuse("id", place, std::to_string(body.bodyId));
        if (body.parentBody) {
            const KtStr& parentName = body.parentBody->bodyName;
            if (viewOf(parentName).find('\n') != std::string_view::npos)
                return refuse("parent", place, "\"" + std::string(parentName.c_str()) + "\"");
        }
        const float* m = body.coordSystem.m;
        return finite({m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]},
                      "coordinate system", place);
    }

    // The root is the reader's own, in slot 0; every other body is one the
    // writer wrote (LegacyReader::bodyAt).
    bool bodyRead(int id) const { return id == 0 || bodyIds_.count(id) > 0; }

    // --- Materials ----------------------------------------------------------

    // KaMaterial::read, then LegacyReader::readMaterial, which refuses a
    // second material of an id.
    bool material(const KaMaterial& material) {
        if (!materialNameReadsBack(material.name)) return refuseName(material.name);
        const Place place{"material", &material.name};
        if (!materialIds_.insert(material.id).second) return refuse("id", place, std::to_string(material.id));
        static const char* const attributeNames[] = {"emission attribute",  "ambient attribute",
                                                     "diffuse attribute",   "specular attribute",
                                                     "shininess attribute", "alpha attribute"};
        for (const Ka_MatAttr* attr : KtListRange(material.attributes)) {
            if (!attr || attr->kind < kaMatEmission || attr->kind > kaMatAlpha) continue;
            const char* what = attributeNames[attr->kind];
            if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(attr)) {
                if (!finite({color->r, color->g, color->b}, what, place)) return false;
            } else if (const auto* scalar = dynamic_cast<const Ka_MatFAttr*>(attr)) {
                if (!finite({scalar->value}, what, place)) return false;
            }
        }
        // A texture is read back only from a file: its name comes back as
        // written (KaTexture::write escapes what would end it), but an absent
        // one as the empty name, and the reader refuses every other kind of
        // image.
        for (int t = 0; t < material.textures.count; ++t) {
            const KaTexture& texture = material.textures.data[t];
            if (texture.kind != KaTexture::fileImage) {
                ktReportError("The kind of texture %d of material \"%s\" (%d) would not read back as it is.", t + 1,
                              material.name.c_str(), texture.kind);
                return false;
            }
            if (texture.fileName.isNull()) return refuseName(texture.fileName);
        }
        return true;
    }

    // --- Lights ---------------------------------------------------------------

    // The values that the record of a lighting model (ambient, local viewer,
    // the first two attenuation factors) or of a light (colour, ambient,
    // position, spot direction, spot light) holds, each a float.
    bool lightAttributes(const KtList<Ka_LightAttr*>& attributes, bool lightingModel, const Place& place) const {
        for (const Ka_LightAttr* attr : KtListRange(attributes)) {
            if (!attr) continue;
            switch (attr->kind) {
            case kaLightAmbient:
            case kaLightDiffuse:
                if (!lightingModel || attr->kind == kaLightAmbient)
                    if (const auto* color = dynamic_cast<const Ka_LightRGBAttr*>(attr))
                        if (!finite({color->r, color->g, color->b},
                                    attr->kind == kaLightAmbient ? "ambient attribute" : "colour attribute", place))
                            return false;
                break;
            case kaLightLocalViewer:
                if (lightingModel)
                    if (const auto* viewer = dynamic_cast<const KaLightLocalViewerAttr*>(attr))
                        if (!finite({viewer->value}, "local viewer attribute", place)) return false;
                break;
            case kaLightAttenuation:
                if (lightingModel)
                    if (const auto* attenuation = dynamic_cast<const KaLightAttenuationAttr*>(attr))
                        if (!finite({attenuation->factor1, attenuation->factor2}, "attenuation attribute", place))
                            return false;
                break;
            case kaLightPosition:
                if (!lightingModel)
                    if (const auto* position = dynamic_cast<const KaLightPosAttr*>(attr))
                        if (!finite({position->x, position->y, position->z, position->w}, "position attribute", place))
                            return false;
                break;
            case kaLightSpotDirection:
                if (!lightingModel)
                    if (const auto* direction = dynamic_cast<const Ka_LightVectorAttr*>(attr))
                        if (!finite(*direction, "spot direction attribute", place)) return false;
                break;
            case kaLightSpotLight:
                if (!lightingModel)
                    if (const auto* spot = dynamic_cast<const KaLightSpotLightAttr*>(attr))
                        if (!finite({spot->exponent, spot->cutoff}, "spot light attribute", place)) return false;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // --- Elements -------------------------------------------------------------

    // LegacyReader::readElement: the body id names a body read before and
    // the material id a material read before.
    bool owners(int bodyId, int materialId, const Place& place) const {
        if (!bodyRead(bodyId)) return refuse("body", place, std::to_string(bodyId));
        if (materialIds_.count(materialId) == 0) return refuse("material", place, std::to_string(materialId));
        return true;
    }

    // KaVertex::read: three floats, then the effects, whose values are
    // floats but vn; a second flex effect, or a second flex2 effect toward
    // one body, is merged into the first (EffectMerger). With flex2Targets
    // every flex2 effect names a body read before
    // (LegacyReader::checkFlex2Targets, which tests plain polygons only). A
    // blend effect is not written.
    bool vertex(const KaVertex& vertex, long long index, const Place& element, bool flex2Targets) {
        const Place place{"vertex", nullptr, index, &element};
        if (!finite(vertex, "position", place)) return false;
        bool flexSeen = false;
        flex2Bodies_.clear();
        for (const Ka_VertexEffect* effect : vertex.effects) {
            if (!effect) continue;
            if (const auto* bulge = dynamic_cast<const KaVertexBulgeEffect*>(effect)) {
                if (!finite({bulge->bo.x, bulge->bo.y, bulge->bo.z, bulge->bc.x, bulge->bc.y, bulge->bc.z, bulge->br,
                             bulge->fv},
                            "bulge effect", place))
                    return false;
            } else if (const auto* morph = dynamic_cast<const KaVertexMorphL1V2Effect*>(effect)) {
                if (!finite({morph->op.x, morph->op.y, morph->op.z, morph->lv, morph->uv}, "morph effect", place))
                    return false;
            } else if (const auto* flex = dynamic_cast<const KaVertexFlexEffect*>(effect)) {
                if (!finite({flex->weight}, "flex effect", place)) return false;
            } else if (const auto* flex2 = dynamic_cast<const KaVertexFlex2Effect*>(effect)) {
                if (!finite({flex2->weight}, "flex2 effect", place)) return false;
                if (flex2Targets && !bodyRead(flex2->bodyId))
                    return refuse("flex2 effect", place, "body " + std::to_string(flex2->bodyId));
            }
            if (effect->kind == Ka_VertexEffect::flexKind) {
                if (flexSeen) return refuse("flex effect", place, "twice");
                flexSeen = true;
            } else if (effect->kind == Ka_VertexEffect::flex2Kind) {
                flex2Bodies_.push_back(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId);
            }
        }
        return flex2Once(place);
    }

    // Whether the flex2 effects of the vertex name each body once. Most
    // vertices have a few, which are compared with one another; beyond that
    // the bodies go into a set.
    bool flex2Once(const Place& place) const {
        constexpr std::size_t kComparedEffects = 16;
        const auto refuseTwice = [&](int target) {
            return refuse("flex2 effect", place, "body " + std::to_string(target) + " twice");
        };
        if (flex2Bodies_.size() <= kComparedEffects) {
            for (std::size_t i = 1; i < flex2Bodies_.size(); ++i)
                for (std::size_t k = 0; k < i; ++k)
                    if (flex2Bodies_[k] == flex2Bodies_[i]) return refuseTwice(flex2Bodies_[i]);
            return true;
        }
        std::unordered_set<int> seen;
        seen.reserve(flex2Bodies_.size());
        for (const int target : flex2Bodies_)
            if (!seen.insert(target).second) return refuseTwice(target);
        return true;
    }

    bool bones() const {
        long long position = 0;
        for (const KaBone* bone : model_.bones) {
            ++position;
            if (!bone) continue;
            const Place place{"bone", nullptr, position};
            if (!owners(bone->bodyId, bone->materialId, place) || !finite(bone->first, "first point", place) ||
                !finite(bone->second, "second point", place))
                return false;
        }
        return true;
    }

    // The records of one kind of mesh or polygon: the owners, then each
    // vertex. A textured mesh's or polygon's record holds u and v before each
    // vertex, 0 for a vertex without coordinates. Only a plain polygon's
    // vertices name flex2 targets.
    template <class Element>
    bool elementList(const std::vector<Element*>& elements, const char* kind, bool flex2Targets) {
        long long position = 0;
        for (const Element* element : elements) {
            ++position;
            if (!element) continue;
            const Place place{kind, nullptr, position};
            if (!owners(element->bodyId, element->materialId, place)) return false;
            for (int i = 0; i < element->vertices.count; ++i) {
                if constexpr (requires { element->textureCoords; }) {
                    const auto& coords = element->textureCoords;
                    if (i < coords.count &&
                        !finite({coords.data[i].u, coords.data[i].v}, "texture coordinates",
                                Place{"vertex", nullptr, i + 1, &place}))
                        return false;
                }
                if (!vertex(element->vertices.data[i], i + 1, place, flex2Targets)) return false;
            }
        }
        return true;
    }
    bool triangleMeshes() {
        return elementList(model_.triangleMeshes, "triangle mesh", false) &&
               elementList(model_.texturedTriangleMeshes, "textured triangle mesh", false);
    }

    bool polygons() {
        return elementList(model_.polygons, "polygon", true) &&
               elementList(model_.texturedPolygons, "textured polygon", false);
    }

    bool flexiblePolygons() { return elementList(model_.flexiblePolygons, "flexible polygon", false); }

    bool muscles() const {
        for (const KaMuscle* muscle : model_.muscles)
            if (muscle && !muscleNameReadsBack(muscle->name)) return refuseName(muscle->name);
        return true;
    }

    const KaModel& model_;
    const std::vector<const KaBodyObj*>& bodies_;
    std::unordered_set<int> bodyIds_;
    std::unordered_set<int> materialIds_;
    // The flex2 targets of the vertex being looked at, kept for its room.
    std::vector<int> flex2Bodies_;
};

}  // namespace

bool kaLegacyRecordsReadBack(const KaModel& model, const std::vector<const KaBodyObj*>& bodies) {
    return RecordCheck(model, bodies).records();
}
