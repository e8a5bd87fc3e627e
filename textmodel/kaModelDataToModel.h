// The pieces of the conversion from a text model (KaModelData) to a model
// (KaModelData::toModel and its kin, declared with KaModelData): the
// materials with their unique names, one material from its record, the
// vertex helpers of the geometry step, and the form of the conversion that
// frees the records as it goes, for the model file reader. The merge of
// included models builds model materials from records with kaMDMakeMaterial
// as well.
#pragma once

#include "model/KaMaterial.h"
#include "model/KaTexture.h"
#include "model/KaVertex.h"
#include "textmodel/KaModelData.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

class KaModel;

// Adds a model material for every MATERIAL record, in order, with the lowest
// id from 1 up that no material of the model has. A record named
// "bone_material" is left out when withBoneMaterial is false or the model has
// that material already. With skipExisting, a record whose name the model
// has is left out; otherwise such a record enters as "<name>_<n>" with the
// smallest n from 2 up that is free, and the returned map holds the rename.
// Names are compared exactly with the model's materials, those added here
// included; a null name matches none. An error (no copy could be made) ends
// the adding, and *failed, when given, is set then.
KaMDMaterialRenameMap kaMDMakeModelMaterials(const KaModelData& data, KaModel& model, bool withBoneMaterial,
                                             bool skipExisting, bool* failed = nullptr);

// toModel for a reader that has no further use for the records: the same
// model and messages, but the bulk of each GEOMETRY record, and of each
// VERTICES record once every geometry naming it is converted, is freed as
// soon as its elements are made, so the records and the model do not both
// stand whole in memory. The data is left without geometries and vertex
// sets; the other records stay.
void kaMDMoveIntoModel(KaModelData& data, KaModel& model);

// The model material of one record: its name, id 0, the colours, shininess
// and alpha it sets (in that order), the transparency flag for an alpha below
// 1, and one file texture per TEXTURE (its type, no unit, its image names).
[[nodiscard]] KaMaterial kaMDMakeMaterial(const KaMDMaterial& record);

// Appends a clone of every effect of the list, in order, to the vertex, which
// owns the clones.
void kaMDCopyVertexEffects(KaVertex& vertex, const KtList<Ka_VertexEffect*>& effects);

// kaRemoveDuplicateVertices on the vertices (and the parallel coordinates
// when given); when anything was removed, pushes the warning "Duplicate
// vertex coordinates in polygon removed.".
void kaMDRemoveDuplicateVertices(KtArray<KaVertex>& vertices, KtArray<KaTextureCoords>* coords);
