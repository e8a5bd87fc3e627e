// The bodies of an articulated model: KaGenericBody, the read interface of a
// body; KaBodyObj, a node of the body hierarchy (id, name, parent id, frame
// relative to the parent, scale, parent and children links); and KaBody, a
// node that also lists the geometry elements it carries. The model's body
// table owns KaBody objects; a body never owns its children or its elements.
// KaBodyObj also reads and writes the body record 'X' of the legacy model file.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/ktMat4.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KaLine;
class KaPolygon;
class KaTexturedPolygon;
class KaVertex;
struct KaBone;
struct KaFlexiblePolygon;
struct KaTexturedTriangleMesh;
struct KaTriangleMesh;

class KaBodyObj;

// The largest body id a model accepts. Ids that come from a file or from an
// id offset must lie from 1 to this value (0 is the root's).
inline constexpr int kaMaxBodyId = 16777215;

class KaGenericBody {
public:
    virtual ~KaGenericBody() = default;

    [[nodiscard]] virtual const KtStr* name() const = 0;
    [[nodiscard]] virtual int parentId() const = 0;
    [[nodiscard]] virtual int id() const = 0;
    // Null while the body is not linked to a parent.
    [[nodiscard]] virtual KaBodyObj* parent() const = 0;
    [[nodiscard]] virtual int numChildren() const = 0;
    // Child i, 0-based; i must lie below numChildren.
    [[nodiscard]] virtual KaBodyObj* child(int i) const = 0;
    // Copies the frame relative to the parent into out and returns out.
    virtual KtCoordSystem* getCoordSystem(KtCoordSystem* out) const = 0;
    [[nodiscard]] virtual float scale() const = 0;

protected:
    KaGenericBody() = default;
    KaGenericBody(const KaGenericBody&) = default;
    KaGenericBody& operator=(const KaGenericBody&) = default;
};

class KaBodyObj : public KaGenericBody {
public:
    static constexpr std::int64_t aliveMarker = 10005266;

    std::int64_t tag = aliveMarker;  // 0 after destruction; nothing compares it
    int bodyId = -1;
    int parentBodyId = -1;  // -1 for the root
    KtStr bodyName;         // null until a name is given
    KtCoordSystem coordSystem = ktMat4Identity;  // frame relative to the parent (row vectors, translation in row 3)
    float scaleFactor = 1.0f;
    KaBodyObj* parentBody = nullptr;  // not owned
    KtDArray<KaBodyObj*> children;    // in the order added; not owned

    // Id and parent id -1, a null name, the identity frame, scale 1, no links.
    KaBodyObj() = default;
    // The id, parent id, name (sharing its text), frame and scale; no parent
    // link and no children.
    KaBodyObj(const KaBodyObj& other);
    // Links are not copyable: a body belongs to one hierarchy.
    KaBodyObj& operator=(const KaBodyObj&) = delete;
    ~KaBodyObj() override;

    [[nodiscard]] const KtStr* name() const override { return &bodyName; }
    [[nodiscard]] int parentId() const override { return parentBodyId; }
    [[nodiscard]] int id() const override { return bodyId; }
    [[nodiscard]] KaBodyObj* parent() const override { return parentBody; }
    [[nodiscard]] int numChildren() const override { return children.count; }
    [[nodiscard]] KaBodyObj* child(int i) const override { return children.data[i]; }
    KtCoordSystem* getCoordSystem(KtCoordSystem* out) const override;
    [[nodiscard]] float scale() const override { return scaleFactor; }

    // The body's id becomes id, and so does every child's parent id.
    void setId(int id);
    // Takes child out of the children; the later ones move down one place. A
    // body that is not a child changes nothing.
    void removeChild(const KaBodyObj* child);
    // Whether other stands above this body in the hierarchy. No body is its
    // own descendant and the root (id 0) descends from nothing; every other
    // body descends from the root. Otherwise the parent links are followed
    // up to the root: the walk ends at a missing link, and a ring of links
    // that never reaches the root ends it too.
    [[nodiscard]] bool isDescendantOf(const KaGenericBody* other) const;
    // Id and parent id -1, no parent link, the identity frame, scale 1; the
    // name and the children stay.
    void reset();

    // Reads the body record 'X' after its letter line: the name line, the id
    // line, the parent-name line (skipped: parents are linked by id), the
    // parent id and four rows of three numbers. A failure is pushed onto
    // ktGlobalMessages and ends the read, leaving the body partly filled.
    // Safe on untrusted input: over-long lines are skipped, never stored
    // beyond the name.
    void read(std::istream& in);
    // Writes the whole record, letter line included, and reports the first
    // stream failure on ktGlobalMessages. The stream is left in fixed
    // notation with its former precision.
    void write(std::ostream& out) const;
    // The readable dump: name, id, parent id and name, children and frame.
    void print(std::ostream& out) const;
};

class KaBody : public KaBodyObj {
public:
    // How far each list's vector is lengthened at least when it is full (a
    // vector longer than its step doubles instead).
    static constexpr std::uint64_t polygonStep = 100;
    static constexpr std::uint64_t flexiblePolygonStep = 50;
    static constexpr std::uint64_t texturedPolygonStep = 50;
    static constexpr std::uint64_t triangleMeshStep = 100;
    static constexpr std::uint64_t texturedTriangleMeshStep = 100;
    static constexpr std::uint64_t lineStep = 100;
    static constexpr std::uint64_t boneStep = 1;

    // Each list: the first count entries of the vector are in use, the
    // entries beyond them are null. The elements belong to the model.
    std::vector<KaPolygon*> polygonList;
    std::uint64_t polygonCount = 0;
    std::vector<KaFlexiblePolygon*> flexiblePolygonList;
    std::uint64_t flexiblePolygonCount = 0;
    std::vector<KaTexturedPolygon*> texturedPolygonList;
    std::uint64_t texturedPolygonCount = 0;
    std::vector<KaTriangleMesh*> triangleMeshList;
    std::uint64_t triangleMeshCount = 0;
    std::vector<KaTexturedTriangleMesh*> texturedTriangleMeshList;
    std::uint64_t texturedTriangleMeshCount = 0;
    std::vector<KaLine*> lineList;
    std::uint64_t lineCount = 0;
    std::vector<KaBone*> boneList;
    std::uint64_t boneCount = 0;

    // The defaults of KaBodyObj and seven empty lists.
    KaBody() = default;
    // The header of the other body (as KaBodyObj copies it); empty lists.
    KaBody(const KaBody& other);
    KaBody& operator=(const KaBody&) = delete;
    ~KaBody() override;

    // The parent link typed as a model body: the model links its bodies only
    // to bodies of its own table.
    [[nodiscard]] KaBody* parent() const override { return static_cast<KaBody*>(parentBody); }

    // The body's id, its children's parent ids and the body id of every
    // element in use become id. Meshes move their vertices' flex2 targets
    // from the old id along with them; the other kinds keep their vertices.
    void setId(int id);

    // At least one polygon, flexible polygon, textured polygon, triangle
    // mesh, textured triangle mesh or line; bones do not count.
    [[nodiscard]] bool hasGeometry() const;

    // Append one element, lengthening a full vector by the list's step or,
    // when the vector is longer than the step, doubling it; a full vector
    // with storage to spare (after a trim) grows by the one entry instead.
    void addPolygon(KaPolygon* polygon);
    void addFlexiblePolygon(KaFlexiblePolygon* polygon);
    void addTexturedPolygon(KaTexturedPolygon* polygon);
    void addTriangleMesh(KaTriangleMesh* mesh);
    void addTexturedTriangleMesh(KaTexturedTriangleMesh* mesh);
    void addLine(KaLine* line);
    void addBone(KaBone* bone);

    // Append the elements in order; a vector that cannot hold them is
    // lengthened by the smallest multiple of the list's step that does.
    void addPolygons(const std::vector<KaPolygon*>& range);
    void addTexturedPolygons(const std::vector<KaTexturedPolygon*>& range);
    void addTriangleMeshes(const std::vector<KaTriangleMesh*>& range);
    void addTexturedTriangleMeshes(const std::vector<KaTexturedTriangleMesh*>& range);

    // The list becomes a copy of the vector, every entry in use.
    void setPolygons(const std::vector<KaPolygon*>& elements);
    void setTexturedPolygons(const std::vector<KaTexturedPolygon*>& elements);
    void setFlexiblePolygons(const std::vector<KaFlexiblePolygon*>& elements);
    void setTriangleMeshes(const std::vector<KaTriangleMesh*>& elements);
    void setTexturedTriangleMeshes(const std::vector<KaTexturedTriangleMesh*>& elements);

    // Empty a list; the elements are not deleted.
    void clearPolygons();
    void clearFlexiblePolygons();
    void clearTexturedPolygons();
    void clearTriangleMeshes();
    void clearTexturedTriangleMeshes();
    void clearBones();

    // Take entry i (below the count) out of the list: the last entry in use
    // moves into its place. The element is not deleted.
    void removePolygonAt(int i);
    void removeTexturedPolygonAt(int i);
    // The same for the entry that holds the element; nothing when the list
    // does not hold it.
    void removePolygon(const KaPolygon* polygon);
    void removeTexturedPolygon(const KaTexturedPolygon* polygon);

    // Take every entry whose polygon has fewer than three vertices out of
    // the list, keeping the order of the others; nothing is deleted.
    void dropDegeneratePolygons();
    void dropDegenerateTexturedPolygons();

    // Every list's vector gets the length of its count.
    void trim();

    [[nodiscard]] const std::vector<KaPolygon*>& polygons() const { return polygonList; }
    [[nodiscard]] const std::vector<KaTexturedPolygon*>& texturedPolygons() const { return texturedPolygonList; }

    // Appends each flex2 target body id of the vertices of the polygons,
    // textured polygons, triangle meshes and textured triangle meshes in use
    // that ids does not hold yet, in order of first appearance.
    void collectFlex2BodyIds(KtList<int>& ids) const;
    // In the same vertices, every flex2 target from becomes to.
    void renumberFlex2BodyIds(int from, int to);
    // Appends the address of every vertex of the same elements, in order.
    void allVertices(std::vector<KaVertex*>& out) const;

    // Frees the children array and empties all seven lists.
    void releaseLists();

    // Inserts the ids of this body and all its descendants into bodyIds,
    // raises highestId to the largest of them, and inserts the material ids
    // of the elements in use of every kind but muscles into materialIds.
    void collectSubtreeIds(std::set<int>& bodyIds, int& highestId, std::set<int>& materialIds) const;
    // In the vertices of the polygons, textured polygons, triangle meshes and
    // textured triangle meshes of this body and all its descendants, deletes
    // every flex2 effect toward a body id that keep does not hold; true when
    // any was deleted.
    bool dropForeignFlex2Effects(const std::set<int>& keep);
};

// to's parent id, id (through KaBodyObj::setId), name (a text of its own)
// and frame become from's; the scale and the links are not copied.
void kaCopyBodyHeader(const KaGenericBody& from, KaBodyObj& to);

// For a body table whose slot i holds the body with id i (or null): the slots
// of the bodies whose parent ids, followed from the body, run in a ring that
// never reaches slot 0 (a body that is its own parent, or bodies that name
// each other). Linking those bodies would make the parent walks loop, so they
// are left unlinked. Slot 0 and parent ids that name no body of the table
// end a chain. The walk keeps its marks by body, not by slot, so a table with
// few bodies under high ids costs the bodies it holds.
template <class Body>
[[nodiscard]] std::unordered_set<int> kaBodiesOnParentRings(const KtArray<Body*>& table) {
    const int n = table.count;
    // Going round a ring of slots takes at least one step that does not go
    // down: without a body whose parent id names a body in its own slot or a
    // higher one, as when parents come before their children, there is none.
    bool stepsUp = false;
    for (int slot = 1; slot < n && !stepsUp; ++slot) {
        if (!table.data[slot]) continue;
        const int parentSlot = table.data[slot]->parentId();
        stepsUp = parentSlot >= slot && parentSlot < n && table.data[parentSlot];
    }
    if (!stepsUp) return {};

    enum Mark : unsigned char { onTheWalk, done };
    std::unordered_map<int, Mark> marks;  // the bodies met so far
    std::unordered_set<int> onRing;
    struct Step {
        int slot;
        Mark* mark;
    };
    std::vector<Step> walk;
    for (int start = 1; start < n; ++start) {
        if (!table.data[start]) continue;
        walk.clear();
        int slot = start;
        bool backOnTheWalk = false;
        while (slot > 0 && slot < n && table.data[slot]) {
            auto [entry, firstMet] = marks.try_emplace(slot, onTheWalk);
            if (!firstMet) {
                backOnTheWalk = entry->second == onTheWalk;
                break;
            }
            walk.push_back(Step{slot, &entry->second});
            slot = table.data[slot]->parentId();
        }
        if (backOnTheWalk) {
            // The walk came back to one of its own bodies: from there on it
            // went round the ring.
            for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
                onRing.insert(it->slot);
                if (it->slot == slot) break;
            }
        }
        for (const Step& step : walk) *step.mark = done;
    }
    return onRing;
}
