// The attributes of lights and lighting models: colours, a position, a spot
// direction, spot parameters, an attenuation and a local-viewer value. A
// light or lighting model owns a list of them; each knows its internal kind
// (which every switch uses) and its type id (which legacy records and packed
// float buffers carry). The diffuse and the specular colour share type id 101.
#pragma once

#include "math/KtHomogenCoord.h"
#include "math/KtPoint.h"
#include "model/KtFColor.h"

// Internal kinds of the light attributes.
enum KaLightAttrKind {
    kaLightDiffuse = 0,
    kaLightAmbient = 1,
    kaLightSpecular = 2,
    kaLightPosition = 3,
    kaLightLocalViewer = 4,
    kaLightAttenuation = 5,
    kaLightSpotDirection = 6,
    kaLightSpotLight = 7,
};

class Ka_LightAttr {
public:
    int kind;

    explicit Ka_LightAttr(int attrKind) : kind(attrKind) {}
    Ka_LightAttr(const Ka_LightAttr&) = default;
    Ka_LightAttr& operator=(const Ka_LightAttr&) = default;
    virtual ~Ka_LightAttr() = default;

    [[nodiscard]] virtual int typeId() const = 0;
    // Stores the type id as a float, then the values; returns the position
    // behind what was written (colour and spot direction 4 floats, position
    // 5, local viewer 2, attenuation and spot light 3).
    virtual float* pack(float* out) const = 0;
};

class Ka_LightRGBAttr : public Ka_LightAttr, public KtFColor {
public:
    Ka_LightRGBAttr(int attrKind, float red, float green, float blue)
        : Ka_LightAttr(attrKind), KtFColor(red, green, blue) {}
    float* pack(float* out) const override;
};

class Ka_LightVectorAttr : public Ka_LightAttr, public KtPoint {
public:
    Ka_LightVectorAttr(int attrKind, float vx, float vy, float vz) : Ka_LightAttr(attrKind), KtPoint{vx, vy, vz} {}
    float* pack(float* out) const override;
};

class KaLightDiffuseAttr : public Ka_LightRGBAttr {
public:
    KaLightDiffuseAttr(float red, float green, float blue) : Ka_LightRGBAttr(kaLightDiffuse, red, green, blue) {}
    [[nodiscard]] int typeId() const override { return 101; }
};

class KaLightAmbientAttr : public Ka_LightRGBAttr {
public:
    KaLightAmbientAttr(float red, float green, float blue) : Ka_LightRGBAttr(kaLightAmbient, red, green, blue) {}
    [[nodiscard]] int typeId() const override { return 2; }
};

class KaLightSpecularAttr : public Ka_LightRGBAttr {
public:
    KaLightSpecularAttr(float red, float green, float blue) : Ka_LightRGBAttr(kaLightSpecular, red, green, blue) {}
    [[nodiscard]] int typeId() const override { return 101; }
};

class KaLightPosAttr : public Ka_LightAttr, public KtHomogenCoord {
public:
    KaLightPosAttr(float px, float py, float pz, float pw)
        : Ka_LightAttr(kaLightPosition), KtHomogenCoord(px, py, pz, pw) {}
    [[nodiscard]] int typeId() const override { return 102; }
    float* pack(float* out) const override;
};

class KaLightLocalViewerAttr : public Ka_LightAttr {
public:
    float value;

    explicit KaLightLocalViewerAttr(float localViewer) : Ka_LightAttr(kaLightLocalViewer), value(localViewer) {}
    [[nodiscard]] int typeId() const override { return 201; }
    float* pack(float* out) const override;
};

class KaLightAttenuationAttr : public Ka_LightAttr {
public:
    float factor1;
    float factor2;
    float factor3;

    KaLightAttenuationAttr(float f1, float f2, float f3)
        : Ka_LightAttr(kaLightAttenuation), factor1(f1), factor2(f2), factor3(f3) {}
    [[nodiscard]] int typeId() const override { return 202; }
    // Packs factor1 and factor2 only.
    float* pack(float* out) const override;
};

class KaLightSpotDirectionAttr : public Ka_LightVectorAttr {
public:
    KaLightSpotDirectionAttr(float dx, float dy, float dz) : Ka_LightVectorAttr(kaLightSpotDirection, dx, dy, dz) {}
    [[nodiscard]] int typeId() const override { return 103; }
};

class KaLightSpotLightAttr : public Ka_LightAttr {
public:
    float exponent;
    float cutoff;

    KaLightSpotLightAttr(float spotExponent, float spotCutoff)
        : Ka_LightAttr(kaLightSpotLight), exponent(spotExponent), cutoff(spotCutoff) {}
    [[nodiscard]] int typeId() const override { return 104; }
    float* pack(float* out) const override;
};
