/*
 * Checks the default and bone materials in both forms: the model's material with its attribute
 * list, and the text model's material with one field per value. The list is compared through
 * attributeRows, which turns each attribute into a line of text, so kind, order and values are
 * checked together. The tests also pin what the setters leave in place and that the add functions
 * accept duplicates.
 */
#include "textmodel/kaDefaultMaterials.h"

#include "ConvertTestSupport.h"
#include "textmodel/KaModelData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace convert_test;

// "kind:values" for every attribute of a material, in list order.
std::vector<std::string> attributeRows(const KaMaterial& material) {
    std::vector<std::string> rows;
    for (const Ka_MatAttr* attribute : KtListRange(material.attributes)) {
        float packed[4] = {0, 0, 0, 0};
        // The returned end tells how many values there are: kinds 0 to 3 end at packed + 4 and
        // give three, kinds 4 and 5 end at packed + 2 and give one. Slot 0 is not listed as a
        // value.
        const float* end = attribute->pack(packed);
        std::string row = std::to_string(attribute->kind) + ":";
        for (const float* value = packed + 1; value < end; ++value) {
            row += " ";
            // Six decimals are printed, so 0.1402f reads 0.140200 in the expected rows.
            row += std::to_string(*value);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(DefaultMaterials, TheFixedMaterialsAppendTheirSixAttributesBehindTheMaterialsOwn) {
    struct Case {
        void (*set)(KaMaterial&, int);
        const char* name;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {kaSetDefaultMaterial,
         "default_material",
         {"0: 0.000000 0.000000 0.000000", "1: 0.140200 0.142900 0.142900", "2: 0.500000 0.500000 0.500000",
          "3: 0.195900 0.195900 0.195900", "4: 60.000000", "5: 1.000000"}},
        {kaSetBoneMaterial,
         "bone_material",
         {"0: 0.000000 0.000000 0.000000", "1: 0.700000 0.700000 0.700000", "2: 0.700000 0.700000 0.700000",
          "3: 0.000000 0.000000 0.000000", "4: 30.000000", "5: 1.000000"}},
    };
    for (const Case& c : cases) {
        KaMaterial material;
        material.name = "old";
        // Of the same kind as one the setter adds: it must stay in front, which leaves seven
        // entries, two of them of kind 4.
        material.addAttribute(KaMatShininessAttr(5));
        c.set(material, 12);

        EXPECT_EQ(material.id, 12);
        EXPECT_EQ(text(material.name), c.name);
        EXPECT_FALSE(material.transparent);
        std::vector<std::string> expected{"4: 5.000000"};
        expected.insert(expected.end(), c.rows.begin(), c.rows.end());
        EXPECT_EQ(attributeRows(material), expected) << c.name;
    }
    EXPECT_EQ(text(kaDefaultMaterialName()), "default_material");
    EXPECT_EQ(text(kaBoneMaterialName()), "bone_material");
}

TEST(DefaultMaterials, AddingChecksNeitherIdNorName) {
    KaModel model;
    kaAddDefaultMaterial(model, 3);
    kaAddDefaultMaterial(model, 3);
    kaAddBoneMaterial(model, 4);

    ASSERT_EQ(model.materials.count, 3);
    std::vector<std::string> rows;
    for (const KaMaterial* material : KtListRange(model.materials))
        rows.push_back(text(material->name) + "#" + std::to_string(material->id));
    EXPECT_EQ(rows, (std::vector<std::string>{"default_material#3", "default_material#3", "bone_material#4"}));
    // Looked up by 4 because two materials now share id 3.
    EXPECT_EQ(attributeRows(*model.findMaterialById(4)).size(), 6u);
}

TEST(DefaultMaterials, TheTextFormOfTheDefaultMaterialSetsEveryValueAndKeepsTextures) {
    KaMDMaterial material;
    material.name = "old";
    KaMDTexture texture;
    texture.name = "wood.rgb";
    // Appended before the setter runs, so the count of 1 below shows that the setter replaces name
    // and values only.
    material.textures.append(texture);
    kaSetDefaultMDMaterial(material);

    EXPECT_EQ(text(material.name), "default_material");
    EXPECT_FALSE(material.emissionUnset || material.ambientUnset || material.diffuseUnset || material.specularUnset ||
                 material.shininessUnset || material.alphaUnset);
    EXPECT_EQ(material.ambient.r, 0.1402f);
    EXPECT_EQ(material.ambient.g, 0.1429f);
    EXPECT_EQ(material.diffuse.b, 0.5f);
    EXPECT_EQ(material.specular.g, 0.1959f);
    EXPECT_EQ(material.shininess, 60.0f);
    EXPECT_EQ(material.alpha, 1.0f);
    ASSERT_EQ(material.textures.count, 1);

    KaModelData data;
    kaAddDefaultMDMaterial(data);
    kaAddDefaultMDMaterial(data);
    ASSERT_EQ(data.materials.count, 2);
    EXPECT_EQ(text(data.materials.data[1]->name), "default_material");
    EXPECT_EQ(data.materials.data[1]->emissionUnset, false);
    EXPECT_EQ(data.materials.data[1]->textures.count, 0);
}

}  // namespace
