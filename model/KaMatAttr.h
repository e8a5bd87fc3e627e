// The optical attributes of a material: four colours (emission, ambient,
// diffuse, specular) and two scalars (shininess, alpha). A material owns a
// list of them; each knows its internal kind (which every switch uses) and
// its type id (which legacy records and packed float buffers carry).
#pragma once

#include "model/KtFColor.h"

// Internal kinds of the material attributes.
enum KaMatAttrKind {
    kaMatEmission = 0,
    kaMatAmbient = 1,
    kaMatDiffuse = 2,
    kaMatSpecular = 3,
    kaMatShininess = 4,
    kaMatAlpha = 5,
};

class Ka_MatAttr {
public:
    int kind;

    explicit Ka_MatAttr(int attrKind) : kind(attrKind) {}
    Ka_MatAttr(const Ka_MatAttr&) = default;
    Ka_MatAttr& operator=(const Ka_MatAttr&) = default;
    virtual ~Ka_MatAttr() = default;

    // The type id of the legacy record: 1 to 5 for emission to shininess, 7
    // for alpha (no attribute has 6).
    [[nodiscard]] virtual int typeId() const = 0;
    // Stores the type id as a float, then the value (r, g, b or the scalar);
    // returns the position behind what was written. A colour needs room for
    // four floats, a scalar for two.
    virtual float* pack(float* out) const = 0;
    // A new heap copy of the same class, kind and value; the caller owns it.
    [[nodiscard]] virtual Ka_MatAttr* clone() const = 0;
    // Takes over the value of another attribute of the same value class
    // (colour or scalar); the kind stays. Nothing changes for an attribute of
    // the other value class.
    virtual void copyValues(const Ka_MatAttr& other) = 0;
};

// A colour attribute: the colour is the attribute's value.
class Ka_MatRGBAttr : public Ka_MatAttr, public KtFColor {
public:
    // Colour 0, 0, 0.
    explicit Ka_MatRGBAttr(int attrKind) : Ka_MatAttr(attrKind) {}
    Ka_MatRGBAttr(int attrKind, float red, float green, float blue)
        : Ka_MatAttr(attrKind), KtFColor(red, green, blue) {}
    Ka_MatRGBAttr(int attrKind, const KtFColor& color) : Ka_MatAttr(attrKind), KtFColor(color) {}

    float* pack(float* out) const override;
    void copyValues(const Ka_MatAttr& other) override;
};

// A scalar attribute.
class Ka_MatFAttr : public Ka_MatAttr {
public:
    float value;

    Ka_MatFAttr(int attrKind, float attrValue) : Ka_MatAttr(attrKind), value(attrValue) {}

    float* pack(float* out) const override;
    void copyValues(const Ka_MatAttr& other) override;
};

// The six concrete attributes; each fixes its own kind.
class KaMatEmissionAttr : public Ka_MatRGBAttr {
public:
    KaMatEmissionAttr() : Ka_MatRGBAttr(kaMatEmission) {}
    KaMatEmissionAttr(float red, float green, float blue) : Ka_MatRGBAttr(kaMatEmission, red, green, blue) {}
    explicit KaMatEmissionAttr(const KtFColor& color) : Ka_MatRGBAttr(kaMatEmission, color) {}
    [[nodiscard]] int typeId() const override { return 1; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatEmissionAttr(*this); }
};

class KaMatAmbientAttr : public Ka_MatRGBAttr {
public:
    KaMatAmbientAttr() : Ka_MatRGBAttr(kaMatAmbient) {}
    KaMatAmbientAttr(float red, float green, float blue) : Ka_MatRGBAttr(kaMatAmbient, red, green, blue) {}
    explicit KaMatAmbientAttr(const KtFColor& color) : Ka_MatRGBAttr(kaMatAmbient, color) {}
    [[nodiscard]] int typeId() const override { return 2; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatAmbientAttr(*this); }
};

class KaMatDiffuseAttr : public Ka_MatRGBAttr {
public:
    KaMatDiffuseAttr() : Ka_MatRGBAttr(kaMatDiffuse) {}
    KaMatDiffuseAttr(float red, float green, float blue) : Ka_MatRGBAttr(kaMatDiffuse, red, green, blue) {}
    explicit KaMatDiffuseAttr(const KtFColor& color) : Ka_MatRGBAttr(kaMatDiffuse, color) {}
    [[nodiscard]] int typeId() const override { return 3; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatDiffuseAttr(*this); }
};

class KaMatSpecularAttr : public Ka_MatRGBAttr {
public:
    KaMatSpecularAttr() : Ka_MatRGBAttr(kaMatSpecular) {}
    KaMatSpecularAttr(float red, float green, float blue) : Ka_MatRGBAttr(kaMatSpecular, red, green, blue) {}
    explicit KaMatSpecularAttr(const KtFColor& color) : Ka_MatRGBAttr(kaMatSpecular, color) {}
    [[nodiscard]] int typeId() const override { return 4; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatSpecularAttr(*this); }
};

class KaMatShininessAttr : public Ka_MatFAttr {
public:
    explicit KaMatShininessAttr(float shininess = 0) : Ka_MatFAttr(kaMatShininess, shininess) {}
    [[nodiscard]] int typeId() const override { return 5; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatShininessAttr(*this); }
};

class KaMatAlphaAttr : public Ka_MatFAttr {
public:
    explicit KaMatAlphaAttr(float alpha = 0) : Ka_MatFAttr(kaMatAlpha, alpha) {}
    [[nodiscard]] int typeId() const override { return 7; }
    [[nodiscard]] Ka_MatAttr* clone() const override { return new KaMatAlphaAttr(*this); }
};
