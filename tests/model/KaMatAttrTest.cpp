/*
 * Checks the material attribute classes, which hold either a colour or a single number and share
 * the base Ka_MatAttr. The tests cover the kind and type id of six classes, packing into a float
 * array, cloning, copying values between attributes and the colour constructors. Packing returns
 * the position after the last float written, so calls can be chained through one buffer.
 */
#include "model/KaMatAttr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<float> packed(const Ka_MatAttr& attr) {
    float buffer[8] = {};
    // The returned end pointer sets the length of the result, so a wrong advance shows up as a
    // vector of the wrong size.
    float* end = attr.pack(buffer);
    return std::vector<float>(buffer, end);
}

TEST(KaMatAttrTest, EachClassHasItsKindAndTypeId) {
    struct Case {
        std::unique_ptr<Ka_MatAttr> attr;
        int kind;
        int typeId;
    };
    // The type id is not simply kind + 1: alpha has kind 5 but type id 7.
    Case cases[] = {
        {std::make_unique<KaMatEmissionAttr>(), 0, 1},  {std::make_unique<KaMatAmbientAttr>(), 1, 2},
        {std::make_unique<KaMatDiffuseAttr>(), 2, 3},   {std::make_unique<KaMatSpecularAttr>(), 3, 4},
        {std::make_unique<KaMatShininessAttr>(), 4, 5}, {std::make_unique<KaMatAlphaAttr>(), 5, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.attr->kind, c.kind);
        EXPECT_EQ(c.attr->typeId(), c.typeId) << "kind " << c.kind;
    }
}

TEST(KaMatAttrTest, PackWritesTypeIdThenValueAndAdvances) {
    EXPECT_EQ(packed(KaMatAlphaAttr(0.5f)), (std::vector<float>{7.0f, 0.5f}));
    EXPECT_EQ(packed(KaMatDiffuseAttr(0.1f, 0.2f, 0.3f)), (std::vector<float>{3.0f, 0.1f, 0.2f, 0.3f}));

    // Packing a list chains the returned positions.
    float buffer[6] = {};
    float* next = KaMatShininessAttr(20).pack(buffer);
    next = KaMatEmissionAttr(1, 2, 3).pack(next);
    // Shininess takes two floats (id, value) and emission four (id, r, g, b), which makes 6.
    EXPECT_EQ(next, buffer + 6);
    EXPECT_EQ(std::vector<float>(buffer, buffer + 6), (std::vector<float>{5, 20, 1, 1, 2, 3}));
}

TEST(KaMatAttrTest, CloneIsAnIndependentCopyOfTheSameClass) {
    KaMatSpecularAttr specular(0.1f, 0.2f, 0.3f);
    // clone() hands back a heap object that the caller must delete, hence the unique_ptr. The
    // dynamic_cast then proves that the derived class was kept.
    std::unique_ptr<Ka_MatAttr> copy(specular.clone());
    auto* clone = dynamic_cast<KaMatSpecularAttr*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->kind, 3);
    EXPECT_EQ(clone->r, 0.1f);
    EXPECT_EQ(clone->g, 0.2f);
    EXPECT_EQ(clone->b, 0.3f);
    clone->r = 0.9f;
    EXPECT_EQ(specular.r, 0.1f);

    KaMatAlphaAttr alpha(0.25f);
    std::unique_ptr<Ka_MatAttr> alphaCopy(alpha.clone());
    ASSERT_NE(dynamic_cast<KaMatAlphaAttr*>(alphaCopy.get()), nullptr);
    // The number is stored in the base Ka_MatFAttr, so it can be read without naming the alpha
    // class.
    EXPECT_EQ(static_cast<Ka_MatFAttr&>(*alphaCopy).value, 0.25f);
}

TEST(KaMatAttrTest, CopyValuesTakesTheValueAndKeepsTheKind) {
    KaMatEmissionAttr receiver;
    receiver.copyValues(KaMatEmissionAttr(0.4f, 0.5f, 0.6f));
    EXPECT_EQ(receiver.kind, 0);
    EXPECT_EQ(receiver.r, 0.4f);
    EXPECT_EQ(receiver.g, 0.5f);
    EXPECT_EQ(receiver.b, 0.6f);

    KaMatShininessAttr shininess(1);
    shininess.copyValues(KaMatShininessAttr(64));
    EXPECT_EQ(shininess.value, 64);
    EXPECT_EQ(shininess.kind, 4);

    // An attribute of the other value class changes nothing.
    shininess.copyValues(KaMatDiffuseAttr(1, 1, 1));
    EXPECT_EQ(shininess.value, 64);
}

TEST(KaMatAttrTest, ColourConstructors) {
    KaMatAmbientAttr black;
    EXPECT_EQ(black.r, 0);
    EXPECT_EQ(black.g, 0);
    EXPECT_EQ(black.b, 0);
    KaMatAmbientAttr fromColor(KtFColor(0.7f, 0.8f, 0.9f));
    EXPECT_EQ(fromColor.r, 0.7f);
    EXPECT_EQ(fromColor.g, 0.8f);
    EXPECT_EQ(fromColor.b, 0.9f);
}

}  // namespace
