/*
 * Checks what copying a material carries over. Each optional value has its own Unset flag, and a
 * value whose flag is still set arrives as zero whatever was stored in it. Assignment follows the
 * same rule as the copy constructor, and textures are copied deeply.
 */
#include "textmodel/KaMDMaterial.h"

#include <gtest/gtest.h>

TEST(KaMDMaterial, CopyCarriesUnsetValuesAsZero) {
    KaMDMaterial material;
    material.name = "skin";
    material.emission = {0.1f, 0.2f, 0.3f};  // stored but not given
    material.diffuse = {0.5f, 0.6f, 0.7f};
    // Clearing the flag is what makes the stored colour count; emission and shininess keep theirs
    // set and so lose their values in the copy.
    material.diffuseUnset = false;
    material.shininess = 9;  // not given
    material.alpha = 0.25f;
    material.alphaUnset = false;
    KaMDTexture texture;
    texture.name = "/images/skin.jpg";
    texture.type = 2;
    texture.unit = 0;
    material.textures.append(texture);

    const KaMDMaterial copy(material);
    EXPECT_EQ(copy.name, "skin");
    EXPECT_TRUE(copy.emissionUnset);
    EXPECT_EQ(copy.emission.r, 0.0f);
    EXPECT_EQ(copy.emission.b, 0.0f);
    EXPECT_FALSE(copy.diffuseUnset);
    EXPECT_EQ(copy.diffuse.g, 0.6f);
    EXPECT_TRUE(copy.shininessUnset);
    EXPECT_EQ(copy.shininess, 0.0f);
    EXPECT_EQ(copy.alpha, 0.25f);
    ASSERT_EQ(copy.textures.count, 1);
    EXPECT_EQ(copy.textures.data[0].name, "/images/skin.jpg");
    EXPECT_TRUE(copy.textures.data[0].alphaOverrideImage.isNull());
    EXPECT_EQ(copy.textures.data[0].type, 2);
    EXPECT_EQ(copy.textures.data[0].unit, 0);
    EXPECT_EQ(&copy.recordName(), &copy.name);

    KaMDMaterial assigned;
    assigned = material;
    // Self-assignment has to keep the name, the given values and the texture.
    assigned = assigned;
    EXPECT_EQ(assigned.name, "skin");
    EXPECT_EQ(assigned.emission.r, 0.0f);
    EXPECT_EQ(assigned.alpha, 0.25f);
    ASSERT_EQ(assigned.textures.count, 1);
    assigned.textures.data[0].unit = 5;
    // The copy's unit is now 5, so a 0 here shows that the texture arrays are separate.
    EXPECT_EQ(material.textures.data[0].unit, 0);
}

TEST(KaMDMaterial, NewTextureHasTypeZeroAndNoUnit) {
    const KaMDTexture texture;
    EXPECT_TRUE(texture.name.isNull());
    EXPECT_TRUE(texture.alphaOverrideImage.isNull());
    EXPECT_EQ(texture.type, 0);
    // Unit 0 is a real unit, so -1 stands for none.
    EXPECT_EQ(texture.unit, -1);
}
