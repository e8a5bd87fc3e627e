// The names of a text model as its writer is about to write them, each held
// against the rules of the reader that takes it back: kaMDNamesReadBack of
// textmodel/kaMDFileWritingPrivate.h and the geometry's part of it.
#include "model/kaBodyNames.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"

namespace {

// The test of the names the writer is about to write, each by the rules of
// the reader that takes it back (textmodel/kaMDNamesPrivate.h) and the
// section's own rules for it: the first name that would not read back as it
// is gets reported. The records that the writer leaves out are not looked at.
class NameCheck {
public:
    explicit NameCheck(KtMessageList* list) : list_(list) {}

    // A keyword value; with noBlanks, one that must hold no blank or tab.
    bool value(const KtStr& name, bool noBlanks = false) const {
        if (kaMDIsWritableValue(name) && !(noBlanks && kaMDHoldsBlankOrTab(name))) return true;
        return kaMDReportUnwritableName(name, list_);
    }
    bool bodyName(const KtStr& name) const {
        return kaIsValidBodyName(name) ? value(name) : kaMDReportUnwritableName(name, list_);
    }
    bool cursorName(const KtStr& name) const {
        return kaMDIsWritableName(name) || kaMDReportUnwritableName(name, list_);
    }
    bool sliderName(const KtStr& name) const {
        return kaMDIsWritableSliderName(name) || kaMDReportUnwritableName(name, list_);
    }

    // Every section that writeSections writes.
    bool sections(const KaModelData& data) const {
        if (!data.bodiesExternal) {
            for (const KaMDBody* body : data.bodies)
                if (body && !(bodyName(body->name) && value(body->parentName, true))) return false;
        }
        if (!data.materialsExternal) {
            for (const KaMDMaterial* material : data.materials)
                if (material && !materialNames(*material)) return false;
        }
        for (const KaMDSliderGroup* group : data.sliderGroups) {
            if (!group) continue;
            if (!cursorName(group->name)) return false;
            for (const KtStr& slider : group->sliders)
                if (!sliderName(slider)) return false;
            // The reader keeps one slider of each name.
            int repeated = -1;
            (void)kaMDSliderReadOrder(*group, &repeated);
            if (repeated >= 0) {
                KtStr message("The slider \"");
                message.append(kaMDPrintable(group->sliders.data[repeated]));
                message.append("\" of slider group \"");
                message.append(kaMDPrintable(group->name));
                message.append("\" (twice) would not read back as it is.");
                ktAddErrorStr(list_, message);
                return false;
            }
        }
        if (!geometry(data)) return false;
        for (const KaMDInclude* include : data.includes)
            if (include && !(value(kaMDStoredPath(include->fileName)) && value(include->bodyNameSuffix))) return false;
        return true;
    }

    // Every VERTICES and GEOMETRY section, as writeGeometry writes them.
    bool geometry(const KaModelData& data) const {
        const KaMDSliderGroupIndex groups(data.sliderGroups);
        for (const KaMDVertices* vertices : data.vertexSets)
            if (vertices && !vertexSetNames(*vertices, groups)) return false;
        for (const KaMDGeometry* geometry : data.geometries) {
            if (!geometry || (data.bodiesExternal && !geometry->hasNonBoneElements())) continue;
            if (!cursorName(geometry->body) || !cursorName(geometry->vertices)) return false;
            for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
                if (!group || (data.bodiesExternal && !group->hasNonBoneElements())) continue;
                if (!cursorName(group->material)) return false;
            }
        }
        return true;
    }

private:
    bool materialNames(const KaMDMaterial& material) const {
        if (!value(material.name, true)) return false;
        for (const KaMDTexture& texture : material.textures)
            if (!value(kaMDStoredPath(texture.name), true) || !value(kaMDStoredPath(texture.alphaOverrideImage)))
                return false;
        return true;
    }

    bool vertexSetNames(const KaMDVertices& vertices, const KaMDSliderGroupIndex& groups) const {
        if (!cursorName(vertices.name)) return false;
        for (const KaMDBlendVEffects* blend : vertices.effects.blendEffects) {
            // A BLEND whose slider its groups lack is not written.
            if (!blend || blend->sliderGroup.isNull()) continue;
            const KaMDSliderGroup* group = groups.find(blend->sliderGroup);
            if (!group || blend->sliderIndex < 0 || blend->sliderIndex >= group->sliders.count) continue;
            if (!cursorName(blend->sliderGroup) || !cursorName(group->sliders.data[blend->sliderIndex])) return false;
        }
        for (const KaMDFlexVEffects* flex : KtListRange(vertices.effects.flexEffects))
            if (flex && !value(flex->body, true)) return false;
        return true;
    }

    KtMessageList* list_;
};

}  // namespace

bool kaMDNamesReadBack(const KaModelData& data, KtMessageList* list) {
    return NameCheck(list).sections(data);
}

bool kaMDGeometryNamesReadBack(const KaModelData& data, KtMessageList* list) {
    return NameCheck(list).geometry(data);
}
