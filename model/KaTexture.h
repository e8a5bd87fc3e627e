// Textures of a material (KaTexture, held by value in the material's texture
// array) and the texture coordinate pair of textured polygons and meshes
// (KaTextureCoords). A texture names an image file; explicit images are not
// supported, so no image data is ever held.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>

// A texture coordinate pair, copied by value.
struct KaTextureCoords {
    std::int64_t tag = 620569;
    float u = 0;
    float v = 0;

    KaTextureCoords() = default;
    KaTextureCoords(float texU, float texV) : u(texU), v(texV) {}
    KaTextureCoords(const KaTextureCoords&) = default;
    KaTextureCoords& operator=(const KaTextureCoords&) = default;
    ~KaTextureCoords() { tag = 0; }
};

class KaTexture {
public:
    // What the texture's image is.
    enum Kind {
        fileImage = 0,
        explicitImage = 1,  // never loaded; reading one is an error
    };

    std::int64_t tag = 623226;
    int kind = fileImage;
    // 0 "2D_DECAL", 1 "2D_ENV", 2 "CUBE_ENV" in the keyword model file.
    int type = 0;
    int unit = -1;
    KtStr fileName;
    KtStr alphaOverrideImage;

    // Kind 0, type 0, unit -1 and two null names.
    KaTexture() = default;
    // Copies kind, type, unit and both names; the marker is not copied.
    KaTexture(const KaTexture& other);
    KaTexture& operator=(const KaTexture& other);
    ~KaTexture();

    // Frees a loaded explicit image; there never is one.
    void releaseImage() {}

    // True when kind, type, unit, file name and alpha override image are all
    // equal.
    [[nodiscard]] bool operator==(const KaTexture& other) const;
    [[nodiscard]] bool operator!=(const KaTexture& other) const { return !(*this == other); }

    // Reads the texture of a legacy material record after its attribute id
    // 100: the kind of image (1 file, 2 explicit image), for a file the
    // delimited file name, then the parameter list up to -1. Failures are
    // pushed onto ktGlobalMessages. Safe on untrusted input: the name grows
    // only as characters are actually read.
    void read(std::istream& in);
    // Writes the attribute id 100 and the texture. The file name is written
    // between double quotes with '\', '"' and line breaks escaped by a
    // backslash, so that read gives it back unchanged. Failures are pushed
    // onto ktGlobalMessages.
    void write(std::ostream& out) const;
};
