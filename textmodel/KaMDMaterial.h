// The MATERIAL record of a text model (KaMDMaterial) with its TEXTURE blocks
// (KaMDTexture, held by value): up to four colours, shininess, opacity and
// image files. Geometry refers to materials by name.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <ostream>

// A colour value of a material record.
struct KaMDColor {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct KaMDTexture {
    KtStr name;                // image file name; null until given
    KtStr alphaOverrideImage;  // image whose values replace the alpha; null when not given
    int type = 0;              // 0 2D_DECAL, 1 2D_ENV, 2 CUBE_ENV
    int unit = -1;             // texture unit; -1 when not given

    // Reads the body text of a TEXTURE block into this texture, which holds
    // the reader defaults. Image names have their variable references
    // expanded; a relative one is joined to directory, made absolute (a null
    // directory leaves it relative). A failure is an error on
    // ktGlobalMessages. Safe on untrusted text.
    void read(std::istream& in, const KtStr& directory);
    // Writes one TEXTURE block inside a MATERIAL section; names in the data
    // directory are written relative to its variable.
    void write(std::ostream& out) const;
};

class KaMaterial;

// Each value comes with a flag that is true while the value was not given.
struct KaMDMaterial {
    KtStr name;  // null until given
    KaMDColor emission;
    bool emissionUnset = true;
    KaMDColor ambient;
    bool ambientUnset = true;
    KaMDColor diffuse;
    bool diffuseUnset = true;
    KaMDColor specular;
    bool specularUnset = true;
    float shininess = 0;
    bool shininessUnset = true;
    float alpha = 0;
    bool alphaUnset = true;
    KtDArray<KaMDTexture> textures;  // in file order

    // No name, nothing set, no textures.
    KaMDMaterial() = default;
    // Copies every field; a value that is not set is copied as 0.
    KaMDMaterial(const KaMDMaterial& other);
    KaMDMaterial& operator=(const KaMDMaterial& other);
    ~KaMDMaterial() = default;

    // Takes the name, the colours, shininess and alpha (each marked as given;
    // of two attributes of one kind the later wins) and appends a TEXTURE per
    // texture of a model material. Defined with the conversion from a model
    // (kaModelToModelData.cpp).
    void setFromMaterial(const KaMaterial& material);

    // The name by which arrays of materials find and delete their records.
    [[nodiscard]] const KtStr& recordName() const { return name; }

    // Reads the body text of a MATERIAL section into this record, which
    // holds the reader defaults; TEXTURE blocks get the directory of the
    // model file (KaMDTexture::read). A failure is an error on
    // ktGlobalMessages. Safe on untrusted text.
    void read(std::istream& in, const KtStr& directory);
    // Writes the section; a failed stream is reported on ktGlobalMessages.
    void write(std::ostream& out) const;
};
