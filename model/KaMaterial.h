// KaMaterial, the surface of the polygons, meshes, lines and bones that refer
// to it by id: a name, a list of optical attributes (KaMatAttr.h), textures
// and a transparency flag; with the legacy record 'M' and material equality,
// which decides whether a material of one model can stand for one of another.
#pragma once

#include "model/KaMatAttr.h"
#include "model/KaTexture.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>

class KaMaterial {
public:
    std::int64_t tag = 16714098;
    // The version of the legacy file the material is read from; textures
    // need 1.10 or later.
    float dataFileVersion = 0;
    int id = 0;
    // Null by default; a material read from a file has a non-empty name
    // without white space.
    KtStr name;
    // Owned, in the order read or added.
    KtList<Ka_MatAttr*> attributes;
    KtDArray<KaTexture> textures;
    bool transparent = false;

    KaMaterial() = default;
    KaMaterial(const KaMaterial& other);
    // clear, then copyFrom; assigning a material to itself changes nothing.
    KaMaterial& operator=(const KaMaterial& other);
    ~KaMaterial();

    // Sets the id to 0 and the name to null and deletes every attribute, the
    // last first. The version, the flag and the textures stay.
    void clear();
    // Copies version, id, name and flag, appends copies of the other's
    // attributes in order, and replaces the textures by copies of the other's.
    // The other material must not be this one.
    void copyFrom(const KaMaterial& other);

    // Appends a copy of an attribute of kind 0 to 5 and returns it; any other
    // kind appends nothing and gives null.
    Ka_MatAttr* addAttribute(const Ka_MatAttr& attr);
    // Append a new colour attribute of colour 0, 0, 0 and return it.
    KaMatEmissionAttr* addEmissionAttr();
    KaMatAmbientAttr* addAmbientAttr();
    KaMatDiffuseAttr* addDiffuseAttr();
    KaMatSpecularAttr* addSpecularAttr();
    // Append a new scalar attribute of value 0 and return it; the caller sets
    // the value.
    KaMatShininessAttr* addShininessAttr();
    KaMatAlphaAttr* addAlphaAttr();

    // True when both have the same transparency flag and pairwise the same
    // kinds with exactly equal values, in the same order. Names, ids,
    // versions and textures are not compared.
    [[nodiscard]] bool attributesEqual(const KaMaterial& other) const;

    // Writes the whole legacy record 'M', letter included, in fixed notation
    // with six decimals (the stream stays in fixed notation). Failures are
    // pushed onto ktGlobalMessages; the writer stops at the first.
    void write(std::ostream& out) const;
    // Reads the record body after the letter 'M' (the id, the rest of its line
    // as the name, then the attributes up to 0). dataFileVersion must be set
    // first. A failure is pushed onto ktGlobalMessages, which the caller
    // tests; what was read so far stays. Safe on untrusted input.
    void read(std::istream& in);
};

// The first material of the candidates, from the head, whose attributes equal
// those of material and, when compareTextures is set, whose textures equal
// material's one by one; null when none does.
[[nodiscard]] KaMaterial* kaFindEqualMaterial(const KtList<KaMaterial*>& candidates, const KaMaterial& material,
                                              bool compareTextures);
