// MATERIAL records: copies that carry unset values as 0.
#include "textmodel/KaMDMaterial.h"

namespace {

// Copies material records so that a value flagged as unset arrives as 0 whatever number the source
// held, while the flags, name and textures are taken over as they are. The copy constructor and
// the assignment apply the same setOrZero rule field by field, so a new member must be added to
// both or copies will lose it.
KaMDColor setOrZero(const KaMDColor& colour, bool unset) { return unset ? KaMDColor{} : colour; }
float setOrZero(float value, bool unset) { return unset ? 0.0f : value; }

}  // namespace

// A source with shininess 12 and shininessUnset true gives a copy with shininess 0 and the flag
// still true.
KaMDMaterial::KaMDMaterial(const KaMDMaterial& other)
    : name(other.name),
      emission(setOrZero(other.emission, other.emissionUnset)),
      emissionUnset(other.emissionUnset),
      ambient(setOrZero(other.ambient, other.ambientUnset)),
      ambientUnset(other.ambientUnset),
      diffuse(setOrZero(other.diffuse, other.diffuseUnset)),
      diffuseUnset(other.diffuseUnset),
      specular(setOrZero(other.specular, other.specularUnset)),
      specularUnset(other.specularUnset),
      shininess(setOrZero(other.shininess, other.shininessUnset)),
      shininessUnset(other.shininessUnset),
      alpha(setOrZero(other.alpha, other.alphaUnset)),
      alphaUnset(other.alphaUnset),
      textures(other.textures) {}

KaMDMaterial& KaMDMaterial::operator=(const KaMDMaterial& other) {
    // Self-assignment changes nothing, so numbers behind unset flags are not zeroed in that case.
    if (this == &other) return *this;
    name = other.name;
    emission = setOrZero(other.emission, other.emissionUnset);
    emissionUnset = other.emissionUnset;
    ambient = setOrZero(other.ambient, other.ambientUnset);
    ambientUnset = other.ambientUnset;
    diffuse = setOrZero(other.diffuse, other.diffuseUnset);
    diffuseUnset = other.diffuseUnset;
    specular = setOrZero(other.specular, other.specularUnset);
    specularUnset = other.specularUnset;
    shininess = setOrZero(other.shininess, other.shininessUnset);
    shininessUnset = other.shininessUnset;
    alpha = setOrZero(other.alpha, other.alphaUnset);
    alphaUnset = other.alphaUnset;
    textures = other.textures;
    return *this;
}
