// KaModel, one whole articulated character model in memory: the body table
// indexed by body id, the materials, lights and lighting models, one
// model-wide vector per kind of geometry element, the slider groups that
// drive blend effects, and the length and angle units. The model owns every
// body, list entry and element; a body lists pointers to its own elements.
// A model that is only constructed has no body at all; every reader and
// conversion puts the root "ReferenceSystemZero" into slot 0.
//
// The operations are spread over the files named after their topic:
// KaModel.cpp (building, copying, clearing, linking), KaModelMaterials.cpp
// (materials, lights, slider groups, body names).
#pragma once

#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaLight.h"
#include "model/KaLine.h"
#include "model/KaMaterial.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "textmodel/KaMDSliderGroup.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <set>
#include <vector>

class KaModel {
public:
    static constexpr std::int64_t aliveMarker = 9985563;

    std::int64_t tag = aliveMarker;  // 0 after destruction; nothing compares it
    // The version of the model file last read into this model; the legacy
    // reader's version gates test it.
    float dataFileVersion = 0;
    // Carried between the text model and the model by the conversions.
    bool combineVertexNormals = true;
    // Slot i holds the body whose id is i, or null; slot 0 holds the root.
    KtDArray<KaBody*> bodies;
    KtList<KaLightingModel*> lightingModels;
    KtList<KaLight*> lights;
    // In the order added; looked up by id or name in this order.
    KtList<KaMaterial*> materials;
    std::vector<KaPolygon*> polygons;
    std::vector<KaBone*> bones;
    std::vector<KaTexturedPolygon*> texturedPolygons;
    std::vector<KaFlexiblePolygon*> flexiblePolygons;
    std::vector<KaTriangleMesh*> triangleMeshes;
    std::vector<KaTexturedTriangleMesh*> texturedTriangleMeshes;
    std::vector<KaLine*> lines;
    std::vector<KaMuscle*> muscles;  // in no body's lists
    KtList<KaMDSliderGroup*> sliderGroups;
    KtStr lengthUnits = "INCHES";
    float lengthScale = 1.0f;
    KtStr angleUnits = "RADIANS";
    float angleScale = 1.0f;

    // No bodies, no materials, no elements; version 0, the combine flag set,
    // "INCHES" 1.0 and "RADIANS" 1.0.
    KaModel() = default;
    // The other's combine flag and units (sharing the unit names' text),
    // then everything else as assignment copies it.
    KaModel(const KaModel& other);
    // A deep copy of the other's version, combine flag, bodies, lists,
    // slider groups and elements; the units stay this model's own. Body
    // scales are not copied, and each copied body lists the copies of the
    // elements that carry its id in the order of the model-wide vectors.
    KaModel& operator=(const KaModel& other);
    ~KaModel();

    // Deletes every body, element, material, light, lighting model and
    // slider group; the version, the combine flag and the units stay.
    void clear();

    // True when the body table has no slots at all.
    [[nodiscard]] bool isEmpty() const { return bodies.count == 0; }
    // The bodies from slot 1 on (the root is not counted).
    [[nodiscard]] int bodyCount() const;
    // The vertices of every polygon, textured polygon, triangle mesh,
    // textured triangle mesh and line; flexible polygons, bones and muscles
    // are not counted.
    [[nodiscard]] int vertexCount() const;

    // Every body from slot 1 on gets the body its parent id names as parent
    // link, or none when the id names no body of the table or when the
    // parent ids run in a ring that never reaches the root.
    void linkParents();
    // Every body from slot 1 on, in slot order, is appended to the children
    // of the body its parent id names, under the same rule. Children already
    // present stay: meant for bodies whose children lists are empty.
    void linkChildren();
    // linkParents, linkChildren, then every body is trimmed.
    void relink();

    // --- Materials ----------------------------------------------------------
    // The first material in list order with that id or name (names compare
    // case-sensitively; a null name matches only a null pointer); null when
    // there is none.
    [[nodiscard]] KaMaterial* findMaterialById(int id) const;
    [[nodiscard]] KaMaterial* findMaterialByName(const char* name) const;
    // The id of the first material of the list equal to material
    // (kaFindEqualMaterial, textures compared when asked); 0 when none is.
    [[nodiscard]] int findEqualMaterialId(const KaMaterial* material, bool compareTextures) const;
    // The largest material id, at least 0 (0 without materials).
    [[nodiscard]] int highestMaterialId() const;
    // The smallest id from 1 on that no material has.
    [[nodiscard]] int lowestUnusedMaterialId() const;
    // Appends a copy of the material (same id and name; the id is not tested
    // against the list) and returns it; null, with "Memory allocation error."
    // pushed onto ktGlobalMessages, when no copy could be made.
    KaMaterial* addMaterialCopy(const KaMaterial& material);
    // Appends the file name of every texture of every material, in order.
    void textureFileNames(KtList<KtStr>& out) const;
    // The materials that some element of the model uses, and the others.
    void splitMaterialsByUse(KtList<KaMaterial*>& inUse, KtList<KaMaterial*>& notUsed) const;
    void materialsInUse(KtList<KaMaterial*>& out) const;
    void materialsNotUsed(KtList<KaMaterial*>& out) const;
    // The materials, in list order, that the polygons, bones, textured and
    // flexible polygons, meshes and lines of the body in slot bodyId use;
    // nothing when the slot holds no body.
    void materialsUsedByBody(KtList<KaMaterial*>& out, int bodyId) const;
    // Deletes every material that no element uses. When any was deleted and
    // renumber is set, the material at list position i (from 1) gets id i,
    // and every element's material id follows its material.
    void removeUnusedMaterials(bool renumber);

    // --- Lights and lighting models ----------------------------------------
    // Append a copy (the copy constructors copy only part of the
    // attributes); "Memory allocation error." when no copy could be made.
    void addLightingModelCopy(const KaLightingModel& model);
    void addLightCopy(const KaLight& light);
    void deleteLights();

    // --- Slider groups -------------------------------------------------------
    // The first slider group with that name (two null names are equal); null
    // when there is none.
    [[nodiscard]] KaMDSliderGroup* findSliderGroup(const KtStr& name) const;
    // Deletes the first slider group with that name, if any.
    void removeSliderGroup(const KtStr& name);
    // The three below copy the records in order, pass over null entries, and
    // accept records of the model's own list.
    // Deletes all slider groups, then appends a copy of each record.
    void setSliderGroups(const KtDArray<KaMDSliderGroup*>& groups);
    // Appends a copy of each record after the present slider groups.
    void appendSliderGroups(const KtList<KaMDSliderGroup*>& groups);
    // Deletes all slider groups, then appends a copy of each record.
    void assignSliderGroups(const KtList<KaMDSliderGroup*>& groups);

    // --- Body names ------------------------------------------------------------
    // Inserts the name of every body below the root, depth first from the
    // root's children; the root's own name and null names are left out.
    void bodyNames(std::set<KtStr>& names) const;
};

// Deletes the element behind every non-null entry and empties the vector.
template <class T>
void kaDeleteAll(std::vector<T*>& elements) {
    for (T* element : elements) delete element;
    elements.clear();
}

// Moves body and all its descendants (depth first, children in order) from
// one body table to another under their own ids: slot id of from becomes
// null, slot id of to holds the body. Both tables must have slots for every
// id of the subtree, and the slots of to must be free: a body found there is
// overwritten without being deleted.
void kaTransferBodySubtree(KtDArray<KaBody*>& from, KtDArray<KaBody*>& to, KaBody* body);

// For every material of materials, in list order: appended to inUse when a
// non-null element of any of the vectors carries its id, else to notUsed.
void kaSplitMaterialsByUse(KtList<KaMaterial*>& inUse, KtList<KaMaterial*>& notUsed,
                           const KtList<KaMaterial*>& materials, const std::vector<KaPolygon*>& polygons,
                           const std::vector<KaBone*>& bones, const std::vector<KaTexturedPolygon*>& texturedPolygons,
                           const std::vector<KaFlexiblePolygon*>& flexiblePolygons,
                           const std::vector<KaMuscle*>& muscles, const std::vector<KaTriangleMesh*>& triangleMeshes,
                           const std::vector<KaTexturedTriangleMesh*>& texturedTriangleMeshes,
                           const std::vector<KaLine*>& lines);
