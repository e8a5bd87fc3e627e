// The two fixed materials of the model library: the default material, for
// geometry that names no material of its own, and the bone material, for the
// bones that show a model's skeleton. Both exist as model materials; the
// default one also as a text model material. The skeleton itself is built by
// KaModel::addSkeletonBones (model/KaModelSkeletonBones.cpp).
//
// None of the adding functions checks whether the model or text model
// already has a material of that name or id.
#pragma once

#include "toolkit/strings/KtStr.h"

class KaMaterial;
class KaModel;
class KaModelData;
struct KaMDMaterial;

// "default_material".
[[nodiscard]] KtStr kaDefaultMaterialName();
// "bone_material".
[[nodiscard]] KtStr kaBoneMaterialName();

// Appends the six attributes of the default material (emission, ambient,
// diffuse, specular, shininess, alpha) behind the material's own, gives it
// the id and names it "default_material".
void kaSetDefaultMaterial(KaMaterial& material, int id);
// Adds a copy of a fresh default material with that id to the model.
void kaAddDefaultMaterial(KaModel& model, int id);

// Sets all six values of the text material to those of the default material,
// each marked as given, and names it "default_material"; its textures stay.
void kaSetDefaultMDMaterial(KaMDMaterial& material);
// Appends a copy of a fresh default text material to the text model.
void kaAddDefaultMDMaterial(KaModelData& data);

// The same as kaSetDefaultMaterial and kaAddDefaultMaterial for the bone
// material "bone_material".
void kaSetBoneMaterial(KaMaterial& material, int id);
void kaAddBoneMaterial(KaModel& model, int id);
