// The pieces of the conversion from a model (KaModel) to a text model
// (KaModelData::fromModel and its kin, declared with KaModelData): the
// rotation order of written frames, a body's material ids in first-use order,
// the texture coordinate table of one GEOMETRY record, and the writing of a
// model's file while its bodies are converted (behind KaModel::writeFile).
// The per-body vertex registry is KaMDGeometryBuilder.
#pragma once

#include "model/KaTexture.h"
#include "toolkit/containers/KtArray.h"

#include <map>
#include <memory>

class KaBody;
class KaModel;
template <int N>
class KaMDFloatKeyIndex;

// The rotation order of every frame the conversion writes: Z, then Y, then X.
inline constexpr int kaMDDefaultRotationOrder[3] = {3, 2, 1};

// The material ids of one body in first-use order, with each id's position.
struct KaMDMaterialIdList {
    KtDArray<int> ids;
    std::map<int, int> positions;
};

// The position of the id in the list, appended when new.
int kaMDAddUniqueId(int id, KaMDMaterialIdList& list);
// Appends to the list the material ids of the body's bones, polygons,
// textured polygons, triangle meshes, textured triangle meshes and lines, in
// that order, each id once. Flexible polygons and meshes of fewer than three
// vertices, which a text model does not hold, add nothing.
void kaMDBodyMaterialIds(const KaBody& body, KaMDMaterialIdList& list);

// The TEXTURE_COORDINATES of one GEOMETRY record: every distinct (u, v) pair
// once, in first-use order, pairs compared exactly.
struct KaMDTextureCoordsTable {
    KaMDTextureCoordsTable();
    ~KaMDTextureCoordsTable();
    KtDArray<KaTextureCoords> coords;
    // Each pair's position in coords; the table is the library's own
    // (KaMDFloatKeyIndexPrivate.h), so it is held by pointer.
    std::unique_ptr<KaMDFloatKeyIndex<2>> index;
};

// The 0-based position of the pair in the table, appended when new.
int kaMDTextureCoordsIndex(const KaTextureCoords& coords, KaMDTextureCoordsTable& table);

// Writes the model into the file at path as KaModel::writeFile does, the
// same bytes and messages, but converts the bodies on the task pool while
// the file is written, so that no text model of the whole output is held:
// each body's VERTICES record goes once its section is written, and its
// GEOMETRY record is made from the vertex numbers kept of its conversion
// just before its own section is written. False, without a message, for a
// model whose conversion would push a message other than the warnings of
// the records it writes under names of their own, or whose names would not
// all read back (writeFile reports those before it opens the file), and
// while an error is pending: the caller then converts the whole model first.
[[nodiscard]] bool kaMDWriteModelWhileConverting(const KaModel& model, const char* path);
