// Lights (KaLight) and lighting models (KaLightingModel) of a model: an id,
// an on/off status and a list of owned light attributes (KaLightAttr.h), with
// the light presets and the legacy records 'I' (light) and 'G' (lighting
// model). A lighting model keeps local-viewer, attenuation and ambient
// attributes; a light the others, and its attenuation reaches neither its
// record nor its copies.
#pragma once

#include "model/KaLightAttr.h"
#include "toolkit/containers/KtList.h"

#include <iosfwd>

class KaLightingModel {
public:
    int id = 0;
    bool on = false;
    // Owned, in the order read or added.
    KtList<Ka_LightAttr*> attributes;

    KaLightingModel() = default;
    // Copies id and status and the local-viewer, attenuation and ambient
    // attributes, in order; other attributes are not copied.
    KaLightingModel(const KaLightingModel& other);
    KaLightingModel& operator=(const KaLightingModel&) = delete;
    virtual ~KaLightingModel();

    // Id 0, off, every attribute deleted (the last first).
    void clear();
    // The first ambient attribute; null when there is none.
    [[nodiscard]] KaLightAmbientAttr* ambientAttr() const;
    // Appends a copy of an attribute of any kind 0 to 7; other kinds are
    // ignored.
    void addAttribute(const Ka_LightAttr& attr);

    // Writes the whole record 'G', letter included: local-viewer (201),
    // attenuation (202, two factors) and ambient (2) attributes, then 0.
    // The stream stays in fixed notation. Failures are pushed onto
    // ktGlobalMessages; the writer stops at the first.
    void write(std::ostream& out) const;
    // Reads the record body after the letter 'G'. A failure is pushed onto
    // ktGlobalMessages, which the caller tests; what was read so far stays.
    // Safe on untrusted input.
    void read(std::istream& in);
};

class KaLight {
public:
    int id = 0;
    bool on = false;
    // Spare flags that nothing reads; the third is cleared by clear and
    // copied by the copy constructor.
    bool spareFlag1 = false;
    bool spareFlag2 = false;
    bool spareFlag3 = false;
    // Owned, in the order read or added.
    KtList<Ka_LightAttr*> attributes;

    KaLight() = default;
    // Copies id, status and the third spare flag, and the diffuse, ambient,
    // specular, position, spot direction and spot light attributes, in order;
    // attenuation and local-viewer attributes are not copied.
    KaLight(const KaLight& other);
    KaLight& operator=(const KaLight&) = delete;
    virtual ~KaLight();

    // Id 0, off, third spare flag false, every attribute deleted (the last
    // first).
    void clear();

    // The first attribute of the kind; null when there is none.
    [[nodiscard]] Ka_LightAttr* findAttr(int kind) const;
    [[nodiscard]] KaLightPosAttr* positionAttr() const;
    [[nodiscard]] KaLightSpotDirectionAttr* spotDirectionAttr() const;
    [[nodiscard]] KaLightSpotLightAttr* spotLightAttr() const;
    [[nodiscard]] KaLightDiffuseAttr* diffuseAttr() const;
    [[nodiscard]] KaLightSpecularAttr* specularAttr() const;
    [[nodiscard]] KaLightAttenuationAttr* attenuationAttr() const;

    // Appends a copy of an attribute of kind 0, 1, 2, 3, 5, 6 or 7;
    // local-viewer attributes and other kinds are ignored.
    void addAttribute(const Ka_LightAttr& attr);

    // The presets append their attributes after those already present.
    // Ambient (1, 1, 1), diffuse (0, 0, 0), specular (0, 0, 0).
    void setAmbientDefaults();
    // Position (0, 0, 1, 1), spot direction (0, 0, -1), spot light (exponent
    // 0, cutoff 20), ambient (0, 0, 0), diffuse (1, 1, 1), specular (0, 0, 0),
    // attenuation (1, 0, 0).
    void setSpotDefaults();
    // Ambient (0, 0, 0), diffuse (1, 1, 1), specular (1, 1, 1), attenuation
    // (1, 0, 0), position (0, 0, 1, 0).
    void setDirectionalDefaults();
    // Position (0, 0, 1, 1), ambient (0, 0, 0), diffuse (1, 1, 1), specular
    // (0, 0, 0), attenuation (1, 0, 0).
    void setPointDefaults();

    // Writes the whole record 'I', letter included: diffuse (101), ambient
    // (2), position (102), spot direction (103) and spot light (104)
    // attributes, then 0; specular, local-viewer and attenuation attributes
    // are not written. The stream stays in fixed notation. Failures are
    // pushed onto ktGlobalMessages; the writer stops at the first.
    void write(std::ostream& out) const;
    // Reads the record body after the letter 'I'; 101 always reads as a
    // diffuse colour. A spot exponent outside 0 to 128 is clipped with a
    // warning. A failure is pushed onto ktGlobalMessages, which the caller
    // tests; what was read so far stays. Safe on untrusted input.
    void read(std::istream& in);
};
