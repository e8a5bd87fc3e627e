// Body nodes, their element lists and the legacy body record 'X'.
#include "model/KaBody.h"

#include "math/ktMat4.h"
#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"
#include "model/KaVertex.h"
#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "model/kaFlex2BodyIdsPrivate.h"
#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <ios>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <unordered_set>

// --- KaBodyObj --------------------------------------------------------------

KaBodyObj::KaBodyObj(const KaBodyObj& other)
    : KaGenericBody(other),
      bodyId(other.bodyId),
      parentBodyId(other.parentBodyId),
      bodyName(other.bodyName),
      coordSystem(other.coordSystem),
      scaleFactor(other.scaleFactor) {}

KaBodyObj::~KaBodyObj() {
    reset();
    tag = 0;
}

KtCoordSystem* KaBodyObj::getCoordSystem(KtCoordSystem* out) const {
    *out = coordSystem;
    return out;
}

// The parent ids of the linked children are rewritten here so that they keep matching the parent
// links. The method is not virtual: called through a KaBodyObj, it leaves the element lists of a
// KaBody as they are.
void KaBodyObj::setId(int id) {
    bodyId = id;
    for (KaBodyObj* child : children)
        if (child) child->parentBodyId = id;
}

void KaBodyObj::removeChild(const KaBodyObj* child) {
    for (int i = 0; i < children.count; ++i) {
        if (children.data[i] != child) continue;
        // Copying towards the front is allowed for overlapping ranges. Removing B from A, B, C, D
        // moves C and D to places 1 and 2, and the size then drops to 3. Only the first match is
        // removed.
        std::copy(children.data + i + 1, children.data + children.count, children.data + i);
        children.setSize(children.count - 1);
        return;
    }
}

bool KaBodyObj::isDescendantOf(const KaGenericBody* other) const {
    if (!other || bodyId == 0 || other == this) return false;
    // The root is answered by its id alone, so a body whose parent link is not set yet still
    // counts as its descendant.
    if (other->id() == 0) return true;
    bool found = false;
    // The walk starts at the parent, not at this body. Finding other only sets the flag; the
    // visitor does not end the walk.
    kaWalkToRoot(parentBody, [&](const KaGenericBody& ancestor) {
        if (&ancestor == other) found = true;
    });
    return found;
}

// The id is written directly and not through setId, so the children keep the parent id they had.
void KaBodyObj::reset() {
    bodyId = -1;
    parentBodyId = -1;
    parentBody = nullptr;
    coordSystem = ktMat4Identity;
    scaleFactor = 1.0f;
}

namespace {

// Skips the rest of the current line, line end included, however long it is.
void skipLine(std::istream& in) {
    // The largest streamsize means no limit on the count, so only the line end or the end of the
    // stream stops the skipping.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

void writeText(std::ostream& out, const KtStr& text) {
    if (!text.isNull()) text.print(out);
}

}  // namespace

void KaBodyObj::read(std::istream& in) {
    std::string line;
    // The name is taken as a whole line because it may contain blanks; the trimming below also
    // removes the blank that write puts in front of it.
    if (!std::getline(in, line)) {
        ktReportError("Unable to read name.");
        return;
    }
    bodyName = KtStr(line.c_str());
    bodyName.trimLeft();
    bodyName.trimRight();

    if (!(in >> bodyId)) {
        ktReportError("Unable to read id.");
        return;
    }
    // Reading the number stops right behind its last digit, so the first skip only finishes the id
    // line. Without it the second would not reach past the parent's name, and reading the parent
    // id would fail on that text.
    skipLine(in);  // the rest of the id line
    skipLine(in);  // the parent's name
    if (!(in >> parentBodyId)) {
        ktReportError("Unable to read parent id.");
        return;
    }

    // The record has three numbers per row, so column 3 must come from the identity: 0, 0, 0 and
    // 1. After a failure the rows not yet reached are still those of the identity.
    coordSystem = ktMat4Identity;
    for (int row = 0; row < 4; ++row) {
        float* values = coordSystem.m + 4 * row;
        if (!kaReadLegacyFloat3(in, values[0], values[1], values[2])) {
            ktReportError("Unable to read matrix.");
            return;
        }
    }
}

void KaBodyObj::write(std::ostream& out) const {
    out << "   X" << std::endl;
    out << ' ';
    writeText(out, bodyName);
    out << std::endl;
    out << ' ' << bodyId << std::endl;
    // A stream stays failed once a write has failed, so this one test covers all the lines written
    // above.
    if (!out) {
        ktReportError("Unable to write name and id.");
        return;
    }
    // A linked body writes the name and the current id of its parent; an unlinked one writes the
    // stored parent id.
    if (parentBody) {
        out << ' ';
        writeText(out, parentBody->bodyName);
        out << std::endl;
        if (!out) {
            ktReportError("Unable to write parent name.");
            return;
        }
        out << ' ' << parentBody->id() << std::endl;
        if (!out) {
            ktReportError("Unable to write parent id.");
            return;
        }
    } else {
        // The placeholder keeps the record's line count: read skips this line whatever it says and
        // expects the parent id on the next.
        out << " <NOT_YET_ASSIGNED>" << std::endl;
        out << ' ' << parentBodyId << std::endl;
    }

    // The precision is changed only after the early returns above, so none of them leaves it
    // altered.
    std::streamsize oldPrecision = out.precision(6);
    out.setf(std::ios::fixed, std::ios::floatfield);
    for (int row = 0; row < 4; ++row) {
        const float* values = coordSystem.m + 4 * row;
        out << "  " << values[0] << "  " << values[1] << "  " << values[2] << std::endl;
        if (!out) {
            ktReportError("Unable to write transformation row %d.", row + 1);
            // Leaves the loop instead of the method, so that the former precision is put back
            // below.
            break;
        }
    }
    out.precision(oldPrecision);
}

void KaBodyObj::print(std::ostream& out) const {
    auto printName = [&out](const KtStr& text) {
        // A null name is shown as NULL, which tells it apart from an empty one.
        if (text.isNull()) {
            out << "NULL";
        } else {
            text.print(out);
        }
    };
    out << "---\nName:\t";
    printName(bodyName);
    out << "\nId:\t" << bodyId << "\nParent Id:\t" << parentBodyId << "\nParent Name:\t";
    if (!parentBody) {
        out << "[parent unassigned]";
    } else {
        printName(parentBody->bodyName);
    }
    out << "\nNum Children:\t" << children.count << "\n";
    for (int i = 0; i < children.count; ++i) {
        if (i > 0) out << ",";
        if (children.data[i]) {
            printName(children.data[i]->bodyName);
        } else {
            out << "NULL";
        }
    }
    out << "\n";
    ktMat4Print(coordSystem, out);
    out << "\n";
}

void kaCopyBodyHeader(const KaGenericBody& from, KaBodyObj& to) {
    to.parentBodyId = from.parentId();
    // This call changes the id and the children's parent ids only. If the target is a KaBody, its
    // elements keep their body ids.
    to.KaBodyObj::setId(from.id());
    const KtStr* name = from.name();
    // Building the string from the characters gives the target its own text, where copying the
    // KtStr would share it. A null name stays null.
    to.bodyName = (name && !name->isNull()) ? KtStr(name->c_str()) : KtStr();
    from.getCoordSystem(&to.coordSystem);
}

// --- KaBody -----------------------------------------------------------------

namespace {

// One element list: a vector whose first count entries are in use. A full
// vector grows by the step or, once it is longer than that, doubles, so that
// appending one element at a time stays linear however long the list gets.
// A full vector that still has room behind its end (a trim keeps the storage)
// takes the element there and grows by that one entry: lengthening it by a
// whole step would fill entries that the next trim drops again, and trimming
// after each append, as the single-element copies do, would cost the list's
// length every time.
template <class T>
void appendOne(std::vector<T*>& list, std::uint64_t& count, std::uint64_t step, T* element) {
    // The count never exceeds the vector's length, so equality means full. With a step of 100 the
    // length goes from 0 to 100, 200 and 400: the step is added until the length is greater than
    // it, and from then on the length doubles.
    if (count == list.size()) {
        // Storage is left over here, so push_back does not reallocate and the existing entries
        // stay where they are.
        if (list.size() < list.capacity()) {
            list.push_back(element);
            ++count;
            return;
        }
        list.resize(list.size() + std::max<std::uint64_t>(step, list.size()), nullptr);
    }
    list[count] = element;
    ++count;
}

template <class T>
void appendRange(std::vector<T*>& list, std::uint64_t& count, std::uint64_t step, const std::vector<T*>& range) {
    if (range.empty()) return;
    // Counted from the entries in use, not from the vector's length, so that spare null entries
    // are filled before the vector grows.
    std::uint64_t needed = count + range.size();
    if (needed > list.size()) {
        std::uint64_t missing = needed - list.size();
        // Division rounded up. With step 50, length 50, count 40 and 70 new elements, 110 entries
        // are needed and 60 are missing, which takes 2 steps and gives a length of 150.
        std::uint64_t steps = (missing + step - 1) / step;
        list.resize(list.size() + steps * step, nullptr);
    }
    std::copy(range.begin(), range.end(), list.begin() + static_cast<std::ptrdiff_t>(count));
    count = needed;
}

template <class T>
void replaceList(std::vector<T*>& list, std::uint64_t& count, const std::vector<T*>& elements) {
    // Every entry of the source becomes counted, null ones included. A source that still has spare
    // entries, such as another body's list before trim, would bring them in as elements in use.
    list = elements;
    count = elements.size();
}

template <class T>
void emptyList(std::vector<T*>& list, std::uint64_t& count) {
    // Clearing keeps the vector's storage, so appendOne afterwards refills it one entry at a time
    // before it lengthens by steps again.
    list.clear();
    count = 0;
}

template <class T>
void removeAt(std::vector<T*>& list, std::uint64_t& count, std::uint64_t i) {
    // This also covers an empty list, for which count - 1 would wrap round to a huge index.
    if (i >= count) return;
    // The order is not kept: removing entry 0 of A, B, C leaves C, B and a null. The null is
    // written after the move, which also makes removing the last entry come out right.
    list[i] = list[count - 1];
    list[count - 1] = nullptr;
    --count;
}

template <class T>
void removeElement(std::vector<T*>& list, std::uint64_t& count, const T* element) {
    // Elements are compared by address, and the search ends at the first match, so an element
    // listed twice stays in the list once.
    for (std::uint64_t i = 0; i < count; ++i) {
        if (list[i] == element) {
            removeAt(list, count, i);
            return;
        }
    }
}

template <class T>
void dropDegenerate(std::vector<T*>& list, std::uint64_t& count) {
    // The write position never passes the read position, so compacting in place overwrites no
    // entry that is still to be read.
    std::uint64_t kept = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        T* element = list[i];
        // Null entries in use are not degenerate; they are kept and stay counted.
        if (element && element->vertexCount() < 3) continue;
        list[kept++] = element;
    }
    // The places freed at the end must become null, as every entry beyond the count is. A, a
    // two-vertex polygon and B end up as A, B and null with a count of 2.
    std::fill(list.begin() + static_cast<std::ptrdiff_t>(kept), list.begin() + static_cast<std::ptrdiff_t>(count),
              nullptr);
    count = kept;
}

template <class T>
void trimList(std::vector<T*>& list, std::uint64_t count) {
    // Shrinking drops only the null entries beyond the count and keeps the storage, which
    // appendOne then uses for its single-entry growth.
    list.resize(count);
}

// Calls visit on every element in use (null entries skipped).
template <class T, class Visit>
void forEachInUse(const std::vector<T*>& list, std::uint64_t count, Visit visit) {
    // The count is the bound, not the vector's length, which may include spare entries.
    for (std::uint64_t i = 0; i < count; ++i)
        if (list[i]) visit(*list[i]);
}

// The same for the lists of the kinds whose vertices follow the body, kind
// by kind.
template <class Visit>
void forEachVertexElementInUse(const KaBody& body, Visit visit) {
    // Each kind supplies member pointers to a list and its count. The visitor is called with a
    // different element type per kind, so it must be generic.
    kaForEachKind(kaVertexElementKinds,
                  [&body, &visit](const auto& kind) { forEachInUse(body.*kind.list, body.*kind.count, visit); });
}

}  // namespace

KaBody::KaBody(const KaBody& other) : KaBodyObj(other) {}

KaBody::~KaBody() {
    releaseLists();
}

// Hides the base method of the same name. The base call handles the header and the children, then
// each list passes the id on to its elements.
void KaBody::setId(int id) {
    KaBodyObj::setId(id);
    forEachInUse(boneList, boneCount, [id](KaBone& bone) { bone.bodyId = id; });
    forEachInUse(polygonList, polygonCount, [id](KaPolygon& polygon) { polygon.setBodyId(id); });
    forEachInUse(flexiblePolygonList, flexiblePolygonCount, [id](KaFlexiblePolygon& polygon) { polygon.bodyId = id; });
    forEachInUse(texturedPolygonList, texturedPolygonCount, [id](KaTexturedPolygon& polygon) { polygon.setBodyId(id); });
    forEachInUse(triangleMeshList, triangleMeshCount, [id](KaTriangleMesh& mesh) { mesh.setBodyId(id); });
    forEachInUse(texturedTriangleMeshList, texturedTriangleMeshCount,
                 [id](KaTexturedTriangleMesh& mesh) { mesh.setBodyId(id); });
    forEachInUse(lineList, lineCount, [id](KaLine& line) { line.setBodyId(id); });
}

bool KaBody::hasGeometry() const {
    // The kind arrives as a const reference, so its type has to be decayed before the element type
    // can be read from it. For bones the first operand is false at compile time, whatever their
    // count.
    return kaAnyKind(kaBodyListKinds, [this](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        return !std::is_same_v<Element, KaBone> && this->*kind.count > 0;
    });
}

// Adding stores the pointer only: the element's body id is not changed, and an element already in
// the list is added a second time.
void KaBody::addPolygon(KaPolygon* polygon) {
    appendOne(polygonList, polygonCount, polygonStep, polygon);
}
void KaBody::addFlexiblePolygon(KaFlexiblePolygon* polygon) {
    appendOne(flexiblePolygonList, flexiblePolygonCount, flexiblePolygonStep, polygon);
}
void KaBody::addTexturedPolygon(KaTexturedPolygon* polygon) {
    appendOne(texturedPolygonList, texturedPolygonCount, texturedPolygonStep, polygon);
}
void KaBody::addTriangleMesh(KaTriangleMesh* mesh) {
    appendOne(triangleMeshList, triangleMeshCount, triangleMeshStep, mesh);
}
void KaBody::addTexturedTriangleMesh(KaTexturedTriangleMesh* mesh) {
    appendOne(texturedTriangleMeshList, texturedTriangleMeshCount, texturedTriangleMeshStep, mesh);
}
void KaBody::addLine(KaLine* line) {
    appendOne(lineList, lineCount, lineStep, line);
}
void KaBody::addBone(KaBone* bone) {
    appendOne(boneList, boneCount, boneStep, bone);
}

// An empty range returns early and leaves the vector's length as it was.
void KaBody::addPolygons(const std::vector<KaPolygon*>& range) {
    appendRange(polygonList, polygonCount, polygonStep, range);
}
void KaBody::addTexturedPolygons(const std::vector<KaTexturedPolygon*>& range) {
    appendRange(texturedPolygonList, texturedPolygonCount, texturedPolygonStep, range);
}
void KaBody::addTriangleMeshes(const std::vector<KaTriangleMesh*>& range) {
    appendRange(triangleMeshList, triangleMeshCount, triangleMeshStep, range);
}
void KaBody::addTexturedTriangleMeshes(const std::vector<KaTexturedTriangleMesh*>& range) {
    appendRange(texturedTriangleMeshList, texturedTriangleMeshCount, texturedTriangleMeshStep, range);
}

// The former entries are dropped without being deleted, like those of the clear methods.
void KaBody::setPolygons(const std::vector<KaPolygon*>& elements) {
    replaceList(polygonList, polygonCount, elements);
}
void KaBody::setTexturedPolygons(const std::vector<KaTexturedPolygon*>& elements) {
    replaceList(texturedPolygonList, texturedPolygonCount, elements);
}
void KaBody::setFlexiblePolygons(const std::vector<KaFlexiblePolygon*>& elements) {
    replaceList(flexiblePolygonList, flexiblePolygonCount, elements);
}
void KaBody::setTriangleMeshes(const std::vector<KaTriangleMesh*>& elements) {
    replaceList(triangleMeshList, triangleMeshCount, elements);
}
void KaBody::setTexturedTriangleMeshes(const std::vector<KaTexturedTriangleMesh*>& elements) {
    replaceList(texturedTriangleMeshList, texturedTriangleMeshCount, elements);
}

void KaBody::clearPolygons() {
    emptyList(polygonList, polygonCount);
}
void KaBody::clearFlexiblePolygons() {
    emptyList(flexiblePolygonList, flexiblePolygonCount);
}
void KaBody::clearTexturedPolygons() {
    emptyList(texturedPolygonList, texturedPolygonCount);
}
void KaBody::clearTriangleMeshes() {
    emptyList(triangleMeshList, triangleMeshCount);
}
void KaBody::clearTexturedTriangleMeshes() {
    emptyList(texturedTriangleMeshList, texturedTriangleMeshCount);
}
void KaBody::clearBones() {
    emptyList(boneList, boneCount);
}

void KaBody::removePolygonAt(int i) {
    // A negative index changes nothing, like one at or past the count. As the last entry moves
    // into place i, a loop that removes while counting upwards has to look at i again.
    if (i >= 0) removeAt(polygonList, polygonCount, static_cast<std::uint64_t>(i));
}
void KaBody::removeTexturedPolygonAt(int i) {
    if (i >= 0) removeAt(texturedPolygonList, texturedPolygonCount, static_cast<std::uint64_t>(i));
}
void KaBody::removePolygon(const KaPolygon* polygon) {
    removeElement(polygonList, polygonCount, polygon);
}
void KaBody::removeTexturedPolygon(const KaTexturedPolygon* polygon) {
    removeElement(texturedPolygonList, texturedPolygonCount, polygon);
}

void KaBody::dropDegeneratePolygons() {
    dropDegenerate(polygonList, polygonCount);
}
void KaBody::dropDegenerateTexturedPolygons() {
    dropDegenerate(texturedPolygonList, texturedPolygonCount);
}

void KaBody::trim() {
    // The dot binds tighter than the member-pointer operator, so kind.list is evaluated first and
    // then applied to this body.
    kaForEachKind(kaBodyListKinds, [this](const auto& kind) { trimList(this->*kind.list, this->*kind.count); });
}

void KaBody::collectFlex2BodyIds(KtList<int>& ids) const {
    // The set starts with the ids already in the list, so calls for several bodies can share one
    // list without repeating an id. It is passed on together with the list because the two must
    // keep matching.
    std::unordered_set<int> held = kaHeldIds(ids);
    forEachVertexElementInUse(*this, [&](const auto& element) {
        for (const KaVertex& vertex : element.vertices) kaAppendNewFlex2BodyIds(vertex, held, ids);
    });
}

void KaBody::renumberFlex2BodyIds(int from, int to) {
    forEachVertexElementInUse(*this, [from, to](auto& element) { element.renumberFlex2Body(from, to); });
}

void KaBody::allVertices(std::vector<KaVertex*>& out) const {
    // The element is reached through a stored pointer, so its vertices can be changed even though
    // this method is const. The addresses are those of the elements' own vertices, and out is not
    // emptied first.
    forEachVertexElementInUse(*this, [&out](auto& element) {
        for (KaVertex& vertex : element.vertices) out.push_back(&vertex);
    });
}

void KaBody::releaseLists() {
    // Only the array of child pointers goes; the child bodies are not deleted.
    children.freeAll();
    kaForEachKind(kaBodyListKinds, [this](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        // Swapping with an empty temporary gives the storage back, which clear would not do.
        std::vector<Element*>().swap(this->*kind.list);
        // The count has to fall to 0 with its list, or the loops over the entries in use would
        // index an empty vector.
        this->*kind.count = 0;
    });
}
