// The default and bone materials, attribute by attribute.
#include "textmodel/kaDefaultMaterials.h"

#include "model/KaMaterial.h"
#include "model/KaModel.h"
#include "textmodel/KaMDMaterial.h"
#include "textmodel/KaModelData.h"

namespace {

// The values of one fixed material, in the order its attributes are added.
struct FixedMaterial {
    // Points at a string literal, which lives as long as the program, so nothing here owns or
    // frees it.
    const char* name;
    // The tables below fill these members by position, and the four colors share one type.
    // Swapping two of them would still compile but exchange their values in both materials.
    KaMDColor emission;
    KaMDColor ambient;
    KaMDColor diffuse;
    KaMDColor specular;
    float shininess;
    float alpha;
};

// The ambient red of the default material differs from its green and blue on
// purpose: the stored files carry exactly these values.
const FixedMaterial defaultMaterial = {
    "default_material",
    {0, 0, 0},
    {0.1402f, 0.1429f, 0.1429f},
    {0.5f, 0.5f, 0.5f},
    {0.1959f, 0.1959f, 0.1959f},
    60.0f,
    1.0f,
};

// Ambient and diffuse are the same grey, 0.7, and specular is black, so in the usual lighting
// model the shininess of 30 yields no highlight.
const FixedMaterial boneMaterial = {
    "bone_material",
    {0, 0, 0},
    {0.7f, 0.7f, 0.7f},
    {0.7f, 0.7f, 0.7f},
    {0, 0, 0},
    30.0f,
    1.0f,
};

// Attributes are added without looking for existing ones, while id and name are overwritten. A
// second call on the same material therefore adds six more attributes but leaves one id and one
// name.
void setFixedMaterial(KaMaterial& material, int id, const FixedMaterial& values) {
    material.addAttribute(KaMatEmissionAttr(values.emission.r, values.emission.g, values.emission.b));
    material.addAttribute(KaMatAmbientAttr(values.ambient.r, values.ambient.g, values.ambient.b));
    material.addAttribute(KaMatDiffuseAttr(values.diffuse.r, values.diffuse.g, values.diffuse.b));
    material.addAttribute(KaMatSpecularAttr(values.specular.r, values.specular.g, values.specular.b));
    material.addAttribute(KaMatShininessAttr(values.shininess));
    material.addAttribute(KaMatAlphaAttr(values.alpha));
    material.id = id;
    material.name = values.name;
}

// The material is a local that ends with this call, so the model has to receive a copy and not its
// address.
void addFixedMaterial(KaModel& model, int id, const FixedMaterial& values) {
    KaMaterial material;
    setFixedMaterial(material, id, values);
    model.addMaterialCopy(material);
}

}  // namespace

// Reads the same table entry that the setters name materials from, so a search by this name
// matches what they produce.
KtStr kaDefaultMaterialName() { return KtStr(defaultMaterial.name); }

KtStr kaBoneMaterialName() { return KtStr(boneMaterial.name); }

void kaSetDefaultMaterial(KaMaterial& material, int id) { setFixedMaterial(material, id, defaultMaterial); }

void kaAddDefaultMaterial(KaModel& model, int id) { addFixedMaterial(model, id, defaultMaterial); }

void kaSetBoneMaterial(KaMaterial& material, int id) { setFixedMaterial(material, id, boneMaterial); }

void kaAddBoneMaterial(KaModel& model, int id) { addFixedMaterial(model, id, boneMaterial); }

// Each value is paired with its flag: a value assigned while its flag stays true would still be
// marked as not given.
void kaSetDefaultMDMaterial(KaMDMaterial& material) {
    material.emission = defaultMaterial.emission;
    material.emissionUnset = false;
    material.ambient = defaultMaterial.ambient;
    material.ambientUnset = false;
    material.diffuse = defaultMaterial.diffuse;
    material.diffuseUnset = false;
    material.specular = defaultMaterial.specular;
    material.specularUnset = false;
    material.shininess = defaultMaterial.shininess;
    material.shininessUnset = false;
    material.alpha = defaultMaterial.alpha;
    material.alphaUnset = false;
    material.name = defaultMaterial.name;
}

void kaAddDefaultMDMaterial(KaModelData& data) {
    KaMDMaterial material;
    kaSetDefaultMDMaterial(material);
    data.addMaterial(material);
}
