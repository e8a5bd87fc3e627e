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
// (materials, lights, slider groups, body names), KaModelElements.cpp
// (elements entering, leaving and moving between bodies and models),
// KaModelBodies.cpp (the body tree: adding, finding, renumbering, removing
// and moving bodies), KaModelLegacyRead.cpp and KaModelLegacyWrite.cpp (the
// legacy model file), KaModelTriangulate.cpp (triangulation and duplicate
// vertices).
#pragma once

#include "math/Kt_GeoObj.h"
#include "model/KaBody.h"
#include "model/KaBone.h"
#include "model/KaElementIndexer.h"
#include "model/KaLight.h"
#include "model/KaLine.h"
#include "model/KaMDSliderGroup.h"
#include "model/KaMaterial.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <set>
#include <vector>

class KaBodyList;
class KaConstVertexVisitor;
class KaFrame;
class KaMapping;
class KaVertexVisitor;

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

    // --- Skeleton --------------------------------------------------------------
    // Replaces the bones of every body below parentId, depth first, by
    // skeleton bones of the material: an inner body gets a bone from its
    // origin to the mean origin of its children and, with several children,
    // one from that mean to each child's origin that lies apart from it; a
    // leaf, when leafBones is set, gets one bone along its own offset from
    // its parent, or of no length with zeroLengthLeafBones. A leaf keeps its
    // bones when leafBones is not set. Each body is visited once, also where
    // parent ids run in a ring.
    void addSkeletonBones(int parentId, int materialId, bool leafBones, bool zeroLengthLeafBones);
    // The same for the whole tree below the root.
    void addSkeletonBones(int materialId, bool leafBones, bool zeroLengthLeafBones);

    // --- Body names ------------------------------------------------------------
    // Inserts the name of every body below the root, depth first from the
    // root's children, each body once; the root's own name and null names
    // are left out.
    void bodyNames(std::set<KtStr>& names) const;

    // --- Elements --------------------------------------------------------------
    // Elements enter the model's vectors and their bodies' lists together.
    // An operation that needs a body reports "Body id %d names no body of the
    // model." and changes nothing when bodyId names none; a failed copy
    // reports "Memory allocation error." and changes nothing.

    // One copy of the element (ids kept: the element's body id should already
    // name the body) appended to the model's vector and to the list of the
    // body in slot bodyId, whose lists are then trimmed; returns the copy, or
    // null. A run of copies into one body stays linear: a trim keeps the
    // storage.
    KaPolygon* addPolygonCopy(int bodyId, const KaPolygon& polygon);
    KaTexturedPolygon* addTexturedPolygonCopy(int bodyId, const KaTexturedPolygon& polygon);
    KaTriangleMesh* addTriangleMeshCopy(int bodyId, const KaTriangleMesh& mesh);
    KaTexturedTriangleMesh* addTexturedTriangleMeshCopy(int bodyId, const KaTexturedTriangleMesh& mesh);
    KaLine* addLineCopy(int bodyId, const KaLine& line);
    // The same for a bone, which goes to the body its own body id names.
    void addBoneCopy(const KaBone& bone);

    // Takes entry n of the body's polygon list out of the list and out of the
    // model's vector and deletes it. The indexer gives the polygon's position
    // in the vector; the vector's last entry moves into the hole, and the
    // indexer is told to forget the polygon and where the moved one went.
    // When the indexer has no right position, the vector is searched; a
    // polygon the vector does not hold leaves the list but is neither
    // deleted nor looked for further. A body id without body, or n beyond
    // the list, changes nothing.
    void removePolygon(int bodyId, int n, KaElementIndexer<KaPolygon>& indexer);
    void removeTexturedPolygon(int bodyId, int n, KaElementIndexer<KaTexturedPolygon>& indexer);
    // The two removals with a search indexer over the model's vector.
    void removePolygonBySearch(int bodyId, int n);
    void removeTexturedPolygonBySearch(int bodyId, int n);

    // Every body's lists of polygons, textured and flexible polygons and both
    // kinds of mesh are emptied, and the elements deleted; lines, bones and
    // muscles stay.
    void deletePolygonsAndMeshes();
    // Every body's bone list is emptied and every bone deleted.
    void deleteBones();

    // The take family: every element of the kind whose body id is bodyId
    // moves from the model's vector to the end of out, which then owns it.
    // The body's list keeps its pointers. Null entries leave the vector.
    void takeBodyPolygons(int bodyId, std::vector<KaPolygon*>& out);
    void takeBodyTexturedPolygons(int bodyId, std::vector<KaTexturedPolygon*>& out);
    void takeBodyFlexiblePolygons(int bodyId, std::vector<KaFlexiblePolygon*>& out);
    void takeBodyTriangleMeshes(int bodyId, std::vector<KaTriangleMesh*>& out);
    void takeBodyTexturedTriangleMeshes(int bodyId, std::vector<KaTexturedTriangleMesh*>& out);
    void takeBodyBones(int bodyId, std::vector<KaBone*>& out);

    // The remove family: the body's list of the kind is emptied and every
    // element of the model's vector with that body id deleted. Nothing
    // happens when bodyId names no body of the table.
    void removeBodyPolygons(int bodyId);
    void removeBodyTexturedPolygons(int bodyId);
    void removeBodyFlexiblePolygons(int bodyId);
    void removeBodyTriangleMeshes(int bodyId);
    void removeBodyTexturedTriangleMeshes(int bodyId);
    void removeBodyBones(int bodyId);

    // Copies into a body: a copy of every element, its body id set to bodyId
    // (meshes move their flex2 targets from their old body id along), is
    // appended to the model's vector and to the body's list; the body is
    // then trimmed. Null entries are passed over.
    void copyPolygonsIntoBody(int bodyId, const std::vector<KaPolygon*>& elements);
    void copyTexturedPolygonsIntoBody(int bodyId, const std::vector<KaTexturedPolygon*>& elements);
    void copyTriangleMeshesIntoBody(int bodyId, const std::vector<KaTriangleMesh*>& elements);
    void copyTexturedTriangleMeshesIntoBody(int bodyId, const std::vector<KaTexturedTriangleMesh*>& elements);
    // copyTriangleMeshesIntoBody with the vector that receives the copies
    // given: the model's triangle mesh vector, as a rule.
    void addTriangleMeshesToBody(int bodyId, std::vector<KaTriangleMesh*>& destination,
                                 const std::vector<KaTriangleMesh*>& elements);

    // The add family: copies of the elements (ids kept) are appended to the
    // model's vector and become the body's whole list of the kind; what the
    // list held before stays in the model's vector.
    void addPolygons(int bodyId, const std::vector<KaPolygon*>& elements);
    void addTexturedPolygons(int bodyId, const std::vector<KaTexturedPolygon*>& elements);
    void addFlexiblePolygons(int bodyId, const std::vector<KaFlexiblePolygon*>& elements);

    // One triangle mesh of the body and material per mesh of the object, its
    // vertices at the object's points placed by the object's transform and
    // its swap flags a copy of the mesh's index array.
    void addGeometryObject(int bodyId, int materialId, const Kt_GeoObj& object);

    // out becomes vertexCount() pointers to the vertices of the polygons,
    // textured polygons, triangle meshes, textured triangle meshes and lines,
    // in that order. The pointers stay valid while those elements keep their
    // vertices.
    void allVertices(KtDArray<KaVertex*>& out) const;

    // Hands every polygon, textured and flexible polygon, mesh of both kinds,
    // line and bone whose body id is in bodyIds over to destination (appended
    // to its vectors; nothing is copied). The bodies' lists are not touched:
    // the caller moves the bodies along with them. Muscles stay.
    void moveBodyElementsTo(KaModel& destination, const std::set<int>& bodyIds);

    // --- Body tree -----------------------------------------------------------
    // Bodies enter parent first: a body is linked under the body its parent
    // id names when that one is in the table already.

    // Stores a header copy of body (id, parent id, name, frame and scale; no
    // elements) in the slot of its id, the table grown to hold it, and links
    // a copy with an id other than 0 under its parent. Returns the stored
    // copy, or null with an error on ktGlobalMessages: "Body id %d is out of
    // range; ids run from 1 to %d." for an id below 0 or above kaMaxBodyId,
    // "Duplicate body id %d." when the slot holds a body already, "Memory
    // allocation error." when no copy could be made.
    KaBody* addBodyCopy(const KaBody& body);
    // addBodyCopy of a body with these values (a null name stays null).
    KaBody* addBody(int id, int parentId, const char* name, const KtCoordSystem& frame);
    // addBody (0, -1, "ReferenceSystemZero", the identity).
    KaBody* addRootBody();
    // addBody, then the object's meshes become triangle meshes of the new
    // body with materialId (a null object adds none). Null when addBody
    // failed.
    KaBody* addBodyWithGeometry(int id, int parentId, const char* name, const KtCoordSystem& frame, int materialId,
                                const Kt_GeoObj* geometry);

    // The first body in slot order whose name equals name (case-sensitive;
    // a null name matches only a null pointer); null when none does.
    [[nodiscard]] KaBody* findBodyByName(const char* name) const;
    // Appends the bodies without children, depth first from the root,
    // children in their order, each once; a root without children is itself
    // a leaf.
    void leafBodies(KtList<KaBody*>& out) const;

    // The bodies in slots a and b exchange ids and slots (each through
    // KaBody::setId, so their own elements and their children's parent ids
    // follow); nothing else is rewritten. Nothing happens unless both slots
    // hold a body.
    void swapBodyIds(int a, int b);
    // Gives the body the id newId and moves it to that slot: its own
    // elements, its children's parent ids, every element of the model whose
    // body id (or flexible polygon's other body id) is the old id, the flex2
    // targets of polygons and meshes, and the muscles' body lists follow.
    // Trailing empty slots are then cut off. False, with an error, for an id
    // out of range or taken by another body (the messages of addBodyCopy);
    // false without a message when the body is not in this model's table.
    bool changeBodyId(KaBody* body, int newId);
    // The same for the body in slot oldId; false when the slot is empty.
    bool changeBodyId(int oldId, int newId);
    // Deletes the body with everything that names it: its elements, the
    // flexible polygons that span it, the flex2 effects toward it; muscles
    // forget it. Its children move, in order, to the end of its parent's
    // children and take its parent id. Trailing empty slots are then cut
    // off. False when the body is not in this model's table, and for the
    // root, with the error "The root body cannot be removed.".
    bool removeBody(KaBody* body);
    // Moves the body in slot bodyId with its whole subtree, under the same
    // ids, into target as a child of target's root (made when target has
    // none), with their elements and the materials these use: a material
    // whose name target has already under an id other than 0 is that one;
    // otherwise a copy is added under its own id, or under target's lowest
    // unused id when that one is taken, and named "<name>_<n>" when target
    // holds its name under id 0. With keepWorldFrame the body keeps its
    // frame relative to the root. Flex2 effects toward bodies outside the
    // subtree are dropped with the warning "Removed invalid vertex effects
    // that were flexing to bodies that do not exist.". Nothing happens for an
    // empty slot, for the root and for target being this model; an id of
    // the subtree that target holds already gives "Body id %d is already
    // taken in the target model." and moves nothing.
    void moveBodyTo(KaModel& target, int bodyId, bool keepWorldFrame);
    // In body and all its descendants, each body once, the material id of
    // every element in use becomes the map's value for it; ids the map does
    // not hold stay.
    void remapBodyMaterials(KaBody* body, const std::map<int, int>& materialMap);
    // Replaces the contents of list by copies of the bodies' headers (id,
    // parent id, name and frame; scale 1), linked (KaBodyList::setBodies,
    // whose errors empty the list).
    void toBodyList(KaBodyList& list) const;

    // --- Model files (defined in the text model library) ------------------------
    // Replaces the contents by the model read from a stream at the first byte
    // of a model file: the legacy reader for versions 1.x, the text model
    // reader (INCLUDE sections resolved) and its conversion for 2.0. The
    // directory is where relative texture names are found; the file name is
    // the model-data cache's key (null: no cache). Failure is an error on
    // ktGlobalMessages; the model is then empty, unless the conversion failed,
    // which leaves what it converted. Safe on untrusted input.
    void read(std::istream& in, const KtStr& directory, const KtStr& fileName);
    void read(std::istream& in, const KtStr& directory);
    // Opens the file (or its ".gz" or ".Z" variant) and reads it; on failure
    // "Unable to read '<path>'." stands above the reader's messages. A text
    // model's sections are parsed, and its bodies converted, on the task pool
    // (toolkit/platform/KtTaskPool.h), with the model and the messages of a
    // read on one thread.
    void readFile(const char* path);
    // Writes the model as a keyword text model file, version 2.00. The bodies
    // are converted, and the sections formatted, on the task pool, with the
    // bytes and the messages of a writer on one thread.
    void writeFile(const char* path) const;

    // --- Combining models (defined in the combine tool's library) ---------------
    // Merges other into this model: its materials are reused when an equal
    // material of the same name exists, else added under a new id and a free
    // name; every body below its root is added with its id raised by
    // bodyIdOffset and its name extended by suffix (null: none), with copies
    // of its bones, polygons, textured polygons and meshes; its slider groups
    // join this model's, a group of a name already present merged into it.
    // The first error (a body id taken or out of range, a body name taken)
    // stops the merge and stays on ktGlobalMessages; what was added stays.
    // The elements are joined on the task pool (toolkit/platform/KtTaskPool.h),
    // with the model and the messages of a merge on one thread.
    void combine(const KaModel& other, int bodyIdOffset, const char* suffix);
    // The same merge for a model that is not used again: its polygons,
    // textured polygons and meshes move into this model instead of being
    // copied. The result is that of the copying form; other then holds only
    // what did not move, and the entries of its bodies' lists that named the
    // moved elements are null. An element that several of other's bodies
    // list is copied each time instead.
    void combine(KaModel&& other, int bodyIdOffset, const char* suffix);
    // The step of combine for one body of another model and everything below
    // it; materialRemap maps the other model's material ids to this model's.
    void combineBody(const KaBody* body, int bodyIdOffset, const char* suffix, KtArray<int>& materialRemap);

    // --- Vertex visits, body frames and flexing (defined in the animation library)
    // Calls the visitor on every vertex of the body's polygons, textured
    // polygons, triangle meshes and textured triangle meshes, element by
    // element in the order of the model's vectors; lines, bones and flexible
    // polygons are not visited. A null body visits nothing.
    void visitVertices(const KaBody* body, KaVertexVisitor& visitor);
    // The same walk without changing anything.
    void visitConstVertices(const KaBody* body, KaConstVertexVisitor& visitor) const;
    // The sphere around the body's vertices: centred on their bounding box,
    // with the largest distance of a vertex from that centre as radius.
    // Without vertices the centre is (0, 0, 0) and the radius 1.
    void bodyBoundingSphere(const KaBody* body, KtPoint& centre, float& radius) const;
    // Turns the vertices of every body below the root from global into
    // body-local coordinates; the root's vertices stay.
    void localizeVertices();
    // The same for the bodies below the body with parentId, whose global
    // frame is parentGlobal. Bodies are found by parent id; slot 0 is never
    // visited.
    void localizeChildren(int parentId, const KtCoordSystem& parentGlobal);
    // Turns the vertices of every body below the root from body-local into
    // global coordinates: at rest without a mapping, otherwise in the pose
    // of the frame, flex and flex2 effects blending between bodies.
    void moveToPose(const KaMapping* mapping, const KaFrame& frame);
    // The same for the bodies below the body with parentId, whose global
    // frame is parentGlobal; rest and posed are the bodies' global frames at
    // rest and in the pose, indexed by body id (read only with a mapping).
    void moveChildren(int parentId, const KtCoordSystem& parentGlobal, const KaMapping* mapping,
                      const KaFrame& frame, const KtDArray<KtCoordSystem>& rest,
                      const KtDArray<KtCoordSystem>& posed);
    // Gives the vertices without effects of the listed bodies (an empty list:
    // every body below the root) the averaged flex effects of the flexed
    // cells next to them along the mesh. A tolerance that is not a finite
    // number above 0, or a vertex too far out for it, is an error on
    // ktGlobalMessages.
    void unifyFlexEffects(const KtList<int>& bodyIds, float tolerance);
    // Moves every polygon and textured polygon into the body its vertices
    // flex toward the most, in that body's coordinates.
    void reassignFlexedPolygons();

    // --- Legacy model file -----------------------------------------------------
    // Reads every object of a legacy model file from a stream that stands
    // after the header (kaReadModelFileHeader, kaLegacyFile.h) into this
    // model, which is cleared first; dataFileVersion must hold the header's
    // version. The root "ReferenceSystemZero" is made here. Failure shows as
    // an error at the head of ktGlobalMessages (the first error ends the
    // read, and the caller clears the model); bodies whose parent ids do not
    // lead to the root are reported with a warning each. Safe on untrusted
    // input.
    void readLegacy(std::istream& in);
    // kaReadModelFileHeader and kaReadModelFileVersion.
    [[nodiscard]] static bool readHeader(std::istream& in, float* version);
    [[nodiscard]] static bool readFileVersion(const char* path, float* version);
    // Writes the whole model as a legacy model file of version 1.30: the
    // header, the bodies below the root, materials, lighting models, lights,
    // bones, triangle meshes, textured triangle meshes, polygons, textured
    // polygons, flexible polygons and muscles (lines have no legacy record).
    // Failure shows as an error at the head of ktGlobalMessages. A record
    // that the legacy reader would refuse or give back otherwise stops it
    // before the first byte (model/kaLegacyRecordCheckPrivate.h): a name
    // that it changes (a body's with a blank, a line break or white space at
    // an end; a material's empty or with a white-space character; a muscle's
    // of more than 79 characters, with a line break or white space at an
    // end; any with a zero byte, and an absent one) with "The name
    // \"<name>\" would not read back as it is."; a texture whose image is not
    // a file; and, with "The <what> of <record> (<value>) would not read back
    // as it is.", a number that is not finite, a body id outside 1 to
    // kaMaxBodyId or held by two bodies, a material id held by two
    // materials, an element whose body or material is not written, a flex2
    // effect of a polygon toward a body that is not written, a vertex with
    // two flex effects or two flex2 effects toward one body (the reader
    // merges them), and a parent name with a line break.
    void writeLegacy(std::ostream& out) const;
    // Writes the file through ktWriteFileAtomically: a path with a
    // compression suffix is written through its compressor, and a failed
    // write leaves the old file as it was ("Unable to open '%s'." or "Unable
    // to write '%s'." on top of the reasons). A name that would not read back
    // leaves it untouched, with "Unable to write '%s'." on top.
    void writeLegacyFile(const char* path) const;
    // Every body below the root, depth first, each after its parent; then
    // the bodies that the tree does not reach, in slot order.
    void writeBodyTree(std::ostream& out) const;
    // The body's record, then its subtree depth first.
    void writeBodySubtree(std::ostream& out, const KaBody* body) const;

    // --- Triangulation and duplicate vertices ----------------------------------
    // Replaces every polygon, textured polygon and flexible polygon of four
    // or more vertices of the body by a fan of triangles (degenerate ones
    // dropped by a rule of each kind). A kind whose new polygons cannot all
    // be added keeps its old ones, and the later kinds are left as they are;
    // the error stays on ktGlobalMessages.
    void triangulateBody(KaBody& body);
    // triangulateBody for every body, in slot order, root included.
    void triangulate();
    // For T = KaPolygon or KaTexturedPolygon: removes from every polygon of
    // that kind each vertex at the position of the vertex kept before it,
    // then a last vertex at the position of the first, and deletes the
    // polygons left with fewer than three vertices. True when any polygon
    // was deleted.
    template <class T>
    bool dropDuplicateVertices();
    // Both kinds, both always run; true when either deleted a polygon.
    bool dropDuplicateVerticesAll();
};

extern template bool KaModel::dropDuplicateVertices<KaPolygon>();
extern template bool KaModel::dropDuplicateVertices<KaTexturedPolygon>();

// Deletes the element behind every non-null entry and empties the vector.
template <class T>
void kaDeleteAll(std::vector<T*>& elements) {
    for (T* element : elements) delete element;
    elements.clear();
}

// Moves every element of from for which moves(element) holds to the end of
// to, keeping the order of both parts; null entries leave from.
template <class T, class Predicate>
void kaMoveIf(std::vector<T*>& from, std::vector<T*>& to, Predicate moves) {
    std::vector<T*> kept;
    std::vector<T*> moved;
    kept.reserve(from.size());
    for (T* element : from) {
        if (!element) continue;
        if (moves(*element)) {
            moved.push_back(element);
        } else {
            kept.push_back(element);
        }
    }
    from.swap(kept);
    to.insert(to.end(), moved.begin(), moved.end());
}

// Moves body and all its descendants (depth first, children in order, each
// once) from one body table to another under their own ids: slot id of from
// becomes null, slot id of to holds the body. Both tables must have slots for
// every id of the subtree, and the slots of to must be free: a body found
// there is overwritten without being deleted.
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
