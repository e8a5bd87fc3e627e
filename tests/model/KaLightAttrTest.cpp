/*
 * Checks the flat float form of the light attributes and their destruction through a base pointer.
 * Each attribute has a kind, which tells the classes apart, and a type id, which pack writes in
 * front of the values. The two are not interchangeable, because diffuse and specular share the
 * type id 101 and differ only in kind.
 */
#include "model/KaLightAttr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<float> packed(const Ka_LightAttr& attr) {
    float buffer[8] = {};
    // pack returns the position just past the last float it wrote, which gives the length of the
    // result. The longest attribute here, the position, fills five of the eight places.
    float* end = attr.pack(buffer);
    return std::vector<float>(buffer, end);
}

TEST(KaLightAttrTest, EachClassPacksItsTypeIdAndValues) {
    struct Case {
        std::unique_ptr<Ka_LightAttr> attr;
        int kind;
        std::vector<float> packed;
    };
    Case cases[] = {
        {std::make_unique<KaLightDiffuseAttr>(1, 0.5f, 0), 0, {101, 1, 0.5f, 0}},
        {std::make_unique<KaLightAmbientAttr>(0.1f, 0.2f, 0.3f), 1, {2, 0.1f, 0.2f, 0.3f}},
        {std::make_unique<KaLightSpecularAttr>(0.4f, 0.5f, 0.6f), 2, {101, 0.4f, 0.5f, 0.6f}},
        {std::make_unique<KaLightPosAttr>(1, 2, 3, 1), 3, {102, 1, 2, 3, 1}},
        {std::make_unique<KaLightLocalViewerAttr>(1), 4, {201, 1}},
        // The third attenuation factor is not packed.
        {std::make_unique<KaLightAttenuationAttr>(1, 0.5f, 0.25f), 5, {202, 1, 0.5f}},
        {std::make_unique<KaLightSpotDirectionAttr>(0, 0, -1), 6, {103, 0, 0, -1}},
        {std::make_unique<KaLightSpotLightAttr>(0, 20), 7, {104, 0, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.attr->kind, c.kind);
        // The first expected float doubles as the expected type id.
        EXPECT_EQ(c.attr->typeId(), static_cast<int>(c.packed[0])) << "kind " << c.kind;
        EXPECT_EQ(packed(*c.attr), c.packed) << "kind " << c.kind;
    }
}

TEST(KaLightAttrTest, ColourComponentsKeepTheirOrder) {
    KaLightAmbientAttr ambient(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(ambient.r, 0.1f);
    EXPECT_EQ(ambient.g, 0.2f);
    EXPECT_EQ(ambient.b, 0.3f);
}

TEST(KaLightAttrTest, AttributesDeleteThroughEitherBase) {
    // The sanitizer build catches a mismatched delete here.
    Ka_LightAttr* position = new KaLightPosAttr(0, 0, 1, 1);
    delete position;
    // The position attribute derives from both Ka_LightAttr and KtHomogenCoord. Deleting through a
    // base pointer is defined only when that base has a virtual destructor, so both bases need
    // one.
    KtHomogenCoord* coord = new KaLightPosAttr(0, 0, 1, 1);
    delete coord;
    KtFColor* color = new KaLightDiffuseAttr(1, 1, 1);
    delete color;
}

}  // namespace
