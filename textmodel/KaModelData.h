// KaModelData, the in-memory form of one keyword text model file: a few
// header values and one array of records per kind of section. Records refer
// to one another by name (parent body, material, vertex set, slider group).
// The arrays own their records, and copies of a KaModelData are deep.
//
// Name lookups are exact and case-sensitive, and the first match in array
// order wins. A null name is an absent name: it matches nothing.
#pragma once

#include "math/KtPoint.h"
#include "model/KaMDSliderGroup.h"
#include "textmodel/KaMDBody.h"
#include "textmodel/KaMDGeometry.h"
#include "textmodel/KaMDInclude.h"
#include "textmodel/KaMDMaterial.h"
#include "textmodel/KaMDVertices.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <map>
#include <ostream>

class KaBody;
class KaMaterial;
class KaMDGeometryBuilder;
class KaModel;
class KtMessageList;

// The materials of a text model that entered a model under another name: the
// text model's name mapped to the model's.
using KaMDMaterialRenameMap = std::map<KtStr, KtStr>;

// A zero point.
inline constexpr KtPoint kaZeroPoint{};

// Visitors of a text model's records. Nothing is owned through them.
class KaMDMaterialGroupVisitor {
public:
    virtual void visit(KaMDBody* body, KaMDMaterialGroup* group) = 0;

protected:
    ~KaMDMaterialGroupVisitor() = default;
};

class KaMDVerticesVisitor {
public:
    virtual void visit(KaMDBody* body, KaMDVertices* vertices) = 0;

protected:
    ~KaMDVerticesVisitor() = default;
};

class KaMDGeometryVisitor {
public:
    virtual void visit(KaMDBody* body, KaMDGeometry* geometry) = 0;

protected:
    ~KaMDGeometryVisitor() = default;
};

class KaModelData {
public:
    bool bodiesExternal = false;     // the bodies live in another file
    bool materialsExternal = false;  // the materials live in another file
    KtStr lengthUnits = "INCHES";    // "INCHES" or "METERS", as written
    float lengthScale = 1.0f;
    KtStr angleUnits = "RADIANS";    // "DEGREES" or "RADIANS", as written
    float angleScale = 1.0f;
    bool combineVertexNormals = true;
    KtDArray<KaMDBody*> bodies;               // in file order; every array owns its records
    KtDArray<KaMDSliderGroup*> sliderGroups;
    KtDArray<KaMDMaterial*> materials;
    KtDArray<KaMDVertices*> vertexSets;
    KtDArray<KaMDGeometry*> geometries;
    KtDArray<KaMDInclude*> includes;

    // No records, both flags false, "INCHES" 1.0 and "RADIANS" 1.0, vertex
    // normals combined.
    KaModelData() = default;
    KaModelData(const KaModelData& other);
    // Clears this data, then copies the flags, the units and a new copy of
    // every record; a null entry stays null. Assigning data to itself keeps it.
    KaModelData& operator=(const KaModelData& other);
    ~KaModelData();

    // Deletes every record. The unit names return to "INCHES" and "RADIANS",
    // so cleared data can be written; the flags and both scales stay.
    void clear();
    // True when no array holds a record.
    [[nodiscard]] bool isEmpty() const;
    // The same, not counting INCLUDE records.
    [[nodiscard]] bool isEmptyIgnoringIncludes() const;

    // Each add appends a deep copy of its argument; the caller keeps the
    // argument. Where asked, *index receives the new record's index.
    KaMDBody* addBody(const KaMDBody& body, int* index = nullptr);
    void addSliderGroup(const KaMDSliderGroup& group);
    // Deletes every slider group, then appends a copy of each element.
    void setSliderGroups(const KtArray<KaMDSliderGroup>& groups);
    KaMDMaterial* addMaterial(const KaMDMaterial& material);
    KaMDVertices* addVertices(const KaMDVertices& vertices, int* index = nullptr);
    KaMDGeometry* addGeometry(const KaMDGeometry& geometry, int* index = nullptr);
    void addInclude(const KaMDInclude& include);

    [[nodiscard]] KaMDBody* findBody(const KtStr& name) const;
    // The first body whose id is set and equal; null when none. Bodies
    // without id never match, whatever their stored id.
    [[nodiscard]] KaMDBody* findBodyById(int id, int* index = nullptr) const;
    // The largest set body id; 0 when there is none or all are below 1.
    [[nodiscard]] int maxBodyId() const;
    // Appends every body whose parent is parentName.
    void findChildren(KtList<KaMDBody*>& children, const KtStr& parentName) const;
    [[nodiscard]] KaMDMaterial* findMaterial(const KtStr& name) const;
    [[nodiscard]] KaMDVertices* findVertices(const KtStr& name) const;
    // Appends every geometry of the body.
    void findGeometries(KtList<KaMDGeometry*>& found, const KtStr& bodyName) const;
    // Appends the material name of every material group of every geometry,
    // in order, unless the list already holds it. Groups without a material
    // name add nothing.
    void collectUsedMaterialNames(KtList<KtStr>& names) const;
    // Appends the image name of every texture of every material, in order,
    // for the texture types 0 to 3; the array is not emptied first. Textures
    // without a name add nothing.
    void collectTextureNames(KtDArray<KtStr>& names) const;

    // Deletes every material that no material group uses; the others, and
    // null entries, keep their order.
    void removeUnusedMaterials();
    // Deletes every vertex set of that name; the others, and null entries,
    // close up in order.
    void removeVertices(const KtStr& name);
    // Deletes every geometry of that body; the others, and null entries,
    // close up in order.
    void removeGeometries(const KtStr& bodyName);
    // Deletes all geometries, then all vertex sets.
    void clearGeometry();
    void clearIncludes();
    // Every material named oldName, and every material group that uses it,
    // is renamed newName.
    void renameMaterial(const char* oldName, const char* newName);

    // For each body (null entries skipped), each of its geometries, each of
    // their material groups. The visitors may change the records they are
    // handed: each visit finds every body's geometries (and vertex sets)
    // under the names the records hold when it begins.
    void visitMaterialGroups(KaMDMaterialGroupVisitor& visitor);
    // For each body, each of its geometries that names an existing vertex
    // set: that set.
    void visitBodyVertices(KaMDVerticesVisitor& visitor);
    // For each body, each of its geometries.
    void visitBodyGeometries(KaMDGeometryVisitor& visitor);

    // Appends the vertex sets and geometries of other; geometries without a
    // vertex set name are passed over. A vertex set whose name this data
    // already has is appended to that set, its effects' vertex indices raised
    // by the coordinates the set held. A geometry joins the first geometry of
    // its body (or a new one), a material group the first group of its
    // material there (or a new one with line width 1): vertex indices are
    // raised by where the vertex set's first appended copy begins, texture
    // coordinate indices by the texture coordinates the target geometry held.
    // Bodies, materials, slider groups, units and includes of other are not
    // touched. other may be this data.
    void mergeGeometry(const KaModelData& other);

    // --- The keyword text model file --------------------------------------
    // Every reader appends the sections it reads to what the data holds and
    // reports on ktGlobalMessages: it has failed when the newest message is
    // then an error, and what was read before the error stays. The readers
    // are safe on untrusted input. The VERTICES and GEOMETRY sections are
    // parsed on the task pool (toolkit/platform/KtTaskPool.h); the data, the
    // messages and the cancel checks are those of reading them in turn on
    // the calling thread.

    // Reads the file at path (a missing plain file is also looked for with
    // ".gz" and ".Z" appended): header, sections, end checks, then, when
    // asked, its includes, once the file is closed. Failures end with
    // "Unable to read '<path>'." on top of their causes.
    void readFile(const char* path, bool resolveIncludes);
    // The header check, then read. fileName, when not null, is the key of
    // the model-data cache.
    void readWithHeader(std::istream& in, const KtStr& directory, bool resolveIncludes, const KtStr& fileName);
    void readWithHeader(std::istream& in, const KtStr& directory, bool resolveIncludes);
    // The sections after the header. With a file name, an installed cache
    // and data as newly constructed, a valid cache entry replaces reading,
    // and data read from a plain file is offered to the cache.
    void read(std::istream& in, const KtStr& directory, bool resolveIncludes, const KtStr& fileName);
    void read(std::istream& in, const KtStr& directory, bool resolveIncludes);
    // The top-level loop over the sections and, at the end of the input or
    // at END, the end checks. directory is the model file's directory, which
    // relative texture names are joined to.
    void readSections(std::istream& in, const KtStr& directory);
    // Reads the body text of a UNITS section.
    void readUnits(std::istream& in);
    // The end checks: every geometry names a body of the data, unless the
    // bodies are external, and its elements index into its vertex set.
    void checkReferences(KtMessageList* list);

    // The writers write only what the readers give back as the same
    // records: before the first byte they hold every record they would
    // write against each rule of its reader (names that read back as they
    // are and open no block for the block scanner, ktReadTag of
    // toolkit/syntax/ktSyntax.h; finite numbers; body ids from 1 to
    // kaMaxBodyId, each once; parents before their children; the unit
    // names; every reference and index; no element without indices; no
    // slider name twice in a group). At the first record that fails they
    // write nothing at all and push one message: "The name \"<name>\" would
    // not read back as it is." for a name, otherwise one that names the
    // record and the value, such as "The translation of body \"arm\" (nan)
    // would not read back as it is.". A slider group's sliders are written
    // in the order in which the reader keeps them (byte order), and a BLEND
    // names its slider by name, so it keeps its slider.

    // Writes the file at path, through a temporary file that replaces the
    // old one only when complete; a failure leaves the old file as it was
    // and ends with "Unable to open '<path>'." or "Unable to write '<path>'."
    // on ktGlobalMessages. The path's entry of the model-data cache goes.
    void writeFile(const char* path) const;
    // The header lines, then writeSections with ktGlobalMessages.
    void write(std::ostream& out) const;
    // Everything after the header, in the file's fixed layout; the first
    // failed section ends writing with its message on list.
    void writeSections(std::ostream& out, KtMessageList* list) const;
    // The UNITS section.
    void writeUnits(std::ostream& out) const;

    // --- INCLUDE resolution (KaModelDataInclude.cpp, KaMDIncludedModel.h) ----
    // Reads the file of every INCLUDE record, its own includes resolved, and
    // only when all are read deletes the records and merges the files in
    // order (kaMergeModelData). A file that cannot be read, or that is one of
    // the files being read above it ("INCLUDE loop: '<name>' includes
    // itself."), gives "Unable to include sub-model." and nothing is merged;
    // a merge that fails gives "Unable to include file <name>." and ends the
    // merging. An INCLUDE without file name ends the resolution at once, the
    // records kept. Messages go to list (ktGlobalMessages in every caller).
    // fileName, when it names a file, is the file these records were read
    // from: the first of the files being read. Includes nest to any depth at
    // no cost of call stack or open files: the files on the way down wait on
    // a stack of their own, each read whole and closed before its includes
    // are read; and the merges keep their look-up tables from one include to
    // the next, so the cost grows with what the files hold. Safe on
    // untrusted input.
    void resolveIncludes(KtMessageList* list, const KtStr& fileName);
    void resolveIncludes(KtMessageList* list);
    // The name of the first material record that, made into a model material,
    // equals material (textures compared when asked); null when none does.
    [[nodiscard]] KtStr findEqualMaterial(const KaMDMaterial& material, bool compareTextures) const;
    // Renames the bodies, their parents, the geometries' bodies and the FLEX
    // targets through the map (a name it lacks stays). A vertex set named
    // after its body ("<body>_vertices") follows the body; any other set gets
    // otherVertexSetSuffix (when not null) on its whole name. Every geometry
    // follows the set it names.
    void renameBodies(const std::map<KtStr, KtStr>& renames, const char* otherVertexSetSuffix = nullptr);
    // Every VERTICES section, then every GEOMETRY section, with messages on
    // ktGlobalMessages.
    void writeGeometrySections(std::ostream& out) const;

    // --- Conversion into a model (kaModelDataToModel.cpp) -------------------
    // Both steps add to what the model holds and never clear it; errors and
    // warnings go to ktGlobalMessages, and what was added before an error
    // stays in the model. The GEOMETRY records are converted on the task
    // pool; the model and the messages are those of converting them in turn.
    // toModelBase, then, when it pushed no error, toModelGeometry with bones
    // and without rename map.
    void toModel(KaModel& model) const;
    // The combine flag, the slider groups (replaced), the materials (names
    // made unique in the model, the bone material added once) and the bodies.
    void toModelBase(KaModel& model) const;
    // The root body (unless the model has one) and one body per BODY record,
    // in record order. A record without ID takes the id after the previous
    // body's. The first body whose id lies outside 1 to kaMaxBodyId, whose
    // id is taken already or whose parent is not found ends the step with
    // an error.
    void toModelBodies(KaModel& model) const;
    // The elements of every GEOMETRY record with their vertices and effects,
    // bones only when withBones is set. Material names are looked up through
    // renames when given, else as they stand.
    void toModelGeometry(KaModel& model, bool withBones, const KaMDMaterialRenameMap* renames) const;

    // --- Conversion from a model (kaModelToModelData.cpp) -------------------
    // Errors go to ktGlobalMessages; after one the conversion stops, and the
    // records added before it stay.
    // The functions that take the model write each record of it under a
    // name that reads back as that record: a body's name with every blank
    // made '_', a material's name, except where a reader would take the name
    // for another record. A material named as an earlier one of the list, a
    // body named (blanks made '_') as one whose BODY record comes earlier,
    // and a body named exactly "GLOBAL" or "ReferenceSystemZero" (the
    // reader's names of the root) is written under the first free name made
    // by appending '_' and a number from 2 ("skin_2"), and every reference to
    // it names it so; each such record pushes one warning ("Two materials
    // have name \"skin\"; the second is written as \"skin_2\".", "Two bodies
    // have name ...", "A body has the reserved name \"GLOBAL\"; it is written
    // as \"GLOBAL_2\"."), unless an error is pending. A FLEX toward the root
    // names it "ReferenceSystemZero". The names are those of the model alone:
    // records that this data held before are not looked at.
    // The whole model: the combine flag, the slider groups (replaced), the
    // units, a BODY record for every body below the root, every material, and
    // per body a VERTICES and a GEOMETRY record. With mergeDuplicates, the
    // vertices of one body at exactly equal positions become one vertex.
    // The warnings of the bodies come first, in the order of their records,
    // then those of the materials.
    void fromModel(const KaModel& model, bool mergeDuplicates);
    // The same for the body in one slot of the model's table (nothing for an
    // empty slot or the root): its BODY record, the materials it uses that
    // this data has no material of that name for (the name fromModel writes
    // the material under), its VERTICES and GEOMETRY. The warnings are those
    // of the records it adds.
    void fromModelBody(const KaModel& model, int bodyIndex, bool mergeDuplicates);
    // A BODY record for every body below the root, parents before children.
    void addModelBodies(const KaModel& model);
    // BODY records for the body and every descendant along the children
    // links, depth first, each under its own name with blanks made '_'.
    void addModelBodyTree(const KaBody& body);
    // The BODY record of one body, under its own name with blanks made '_';
    // its parent is named through the parent link, "GLOBAL" for a child of
    // the root or an unlinked body.
    void addModelBody(const KaBody& body);
    // A MATERIAL record for every material of the model, in list order.
    void addModelMaterials(const KaModel& model);
    // The MATERIAL record of one material, under its own name.
    void addModelMaterial(const KaMaterial& material);
    // The VERTICES record of a body with geometry, from its builder; false,
    // with an error pushed, when a blend effect names a slider group or a
    // slider that this data lacks (no record is added then).
    bool addBodyVertices(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder& builder);
    // The GEOMETRY record of a body with geometry or bones; with a null
    // builder only the bones are written. False, with an error pushed, when
    // an element's material id names no material of the model (no record is
    // added then).
    bool addBodyGeometry(const KaModel& model, const KaBody& body, const KaMDGeometryBuilder* builder);

private:
    void copyRecords(const KaModelData& other);
};
