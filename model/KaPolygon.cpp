/*
 * Copies, edits, reads and writes the vertex loops of plain, textured and flexible polygons. Plain
 * and textured ones share read and write in the base class, which calls virtual steps where the
 * two records differ. Texture coordinates are matched to vertices by index alone, so reversing and
 * dropping repeats treat both arrays alike. The flexible polygon stands apart, with its own loops
 * for reading and writing and no removal of repeats.
 */
#include "model/KaPolygon.h"

#include "model/kaDropMarkedPrivate.h"
#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <cmath>
#include <istream>
#include <ostream>

// aliveTag is not in the list, so the copy takes the marker from its default initialiser, whatever
// the source holds.
KaPolygon::KaPolygon(const KaPolygon& other)
    : bodyId(other.bodyId), materialId(other.materialId), sFlag(other.sFlag), vertices(other.vertices) {}

KaPolygon::~KaPolygon() {
    bodyId = 0;
    materialId = 0;
    vertices.freeAll();
    aliveTag = 0;
}

void KaPolygon::assign(const KaPolygon& other) {
    if (this == &other) return;
    bodyId = other.bodyId;
    materialId = other.materialId;
    setVertices(other.vertices);
    sFlag = other.sFlag;
}

void KaPolygon::setVertices(const KtArray<KaVertex>& v) { vertices = v; }

void KaPolygon::renumberFlex2Body(int from, int to) {
    for (KaVertex& vertex : vertices) vertex.renumberFlex2Body(from, to);
}

// The vertices are visited even when the polygon's own body does not match: renumberBody(3, 7) on
// a polygon of body 5 leaves the 5 but still turns flex2 effects from 3 to 7.
void KaPolygon::renumberBody(int from, int to) {
    if (bodyId == from) bodyId = to;
    renumberFlex2Body(from, to);
}

void KaPolygon::reverse() {
    // With 5 vertices, 0 and 4 change places, then 1 and 3, and 2 stays. An empty loop starts with
    // j at -1 and swaps nothing.
    for (int i = 0, j = vertices.count - 1; i < j; ++i, --j) vertices.data[i].swap(vertices.data[j]);
}

void KaPolygon::clear() {
    bodyId = 0;
    materialId = 0;
    vertices.setSize(0);
}

// A failure returns at once and keeps what was read so far, including the vertex that failed, so
// after false the polygon may be partly filled. The S flag is not set here.
bool KaPolygon::read(std::istream& in) {
    if (!kaReadLegacyElementIds(in, bodyId, materialId)) return false;
    int count = 0;
    if (!(in >> count) || count < 0) {
        ktReportError("Unable to read the number of vertices.");
        return false;
    }
    vertices.setSize(0);
    for (int i = 0; i < count; ++i) {
        // The vertex is appended first and filled in place, and its address is taken only
        // afterwards because growing the array may move it. Since the array was emptied, the new
        // entry has index i.
        vertices.append(KaVertex());
        if (!readVertex(&vertices.data[i], i, in) || !in) {
            ktReportError("Unable to read vertex.");
            return false;
        }
    }
    // This waits for the last vertex, because a closing repeat cannot be recognised earlier. The
    // count tested next is what remains, so a record of three vertices can still give the warning.
    removeRepeatedVertices();
    if (vertices.count < 3) ktReportWarning("Degnerate polygon in model.");
    return true;
}

void KaPolygon::removeRepeatedVertices() {
    int n = vertices.count;
    if (n == 0) return;
    // Each vertex is compared with the last one kept, so a run of equal
    // vertices shrinks to its first.
    KtArray<bool> dropped(n);
    // For positions A A B A, vertex 1 is dropped against 0, then 2 and 3 are kept. The check after
    // the loop finds 3 equal to 0 and drops it too, which leaves A B.
    int lastKept = 0;
    for (int j = 1; j < n; ++j) {
        if (kaSamePosition(vertices.data[j], vertices.data[lastKept])) {
            ktReportWarning("Duplicate vertex removed in polygon.");
            dropped.data[j] = true;
        } else {
            lastKept = j;
        }
    }
    // A lone vertex left is the first and the last, and so repeats itself.
    if (kaSamePosition(vertices.data[lastKept], vertices.data[0])) {
        ktReportWarning("Duplicate vertex removed in polygon.");
        dropped.data[lastKept] = true;
    }
    // Marks are collected first and applied to both arrays afterwards, so the indices still mean
    // the same vertices when the coordinates are compacted.
    kaDropMarked(vertices, dropped);
    if (KtDArray<KaTextureCoords>* coords = perVertexCoords()) kaDropMarked(*coords, dropped);
}

bool KaPolygon::readVertex(KaVertex* v, int, std::istream& in) { return v->read(in, nullptr); }

void KaPolygon::writeTag(std::ostream& out) const { out << (sFlag ? "SF" : "F"); }

void KaPolygon::writeVertex(const KaVertex* v, int, std::ostream& out) const { v->write(out); }

void KaPolygon::write(std::ostream& out) const {
    out.setf(std::ios::fixed, std::ios::floatfield);
    writeTag(out);
    out << "   " << bodyId << "   " << materialId << "   " << vertices.count << std::endl;
    if (!out) {
        ktReportError("Unable to write body id material id and number of vertices.");
        return;
    }
    for (int i = 0; i < vertices.count; ++i) {
        writeVertex(&vertices.data[i], i, out);
        // writeVertex returns nothing, so a failure is looked for in the global error state.
        if (ktErrorPending()) {
            ktReportError("Unable to write vertex.");
            return;
        }
    }
}

KaTexturedPolygon::KaTexturedPolygon(const KaPolygon& polygon, const KtArray<KaTextureCoords>& coords)
    : KaPolygon(polygon), textureCoords(coords) {}

KaTexturedPolygon::KaTexturedPolygon(const KaTexturedPolygon& other)
    : KaPolygon(other), textureCoords(other.textureCoords) {}

KaTexturedPolygon& KaTexturedPolygon::operator=(const KaTexturedPolygon& other) {
    if (this == &other) return *this;
    // assign covers only the polygon part, so the coordinates have to follow separately.
    assign(other);
    textureCoords = other.textureCoords;
    return *this;
}

KaTexturedPolygon::~KaTexturedPolygon() {
    texturedTag = 0;
    textureCoords.freeAll();
}

void KaTexturedPolygon::setTextureCoords(const KtArray<KaTextureCoords>& c) { textureCoords = c; }

void KaTexturedPolygon::setTextureCoords(const KaTextureCoords* p) {
    textureCoords.resize(vertices.count);
    for (int i = 0; i < vertices.count; ++i) {
        textureCoords.data[i].u = p[i].u;
        textureCoords.data[i].v = p[i].v;
    }
}

void KaTexturedPolygon::reverse() {
    KaPolygon::reverse();
    // The smaller count keeps the swaps inside both arrays. With 4 entries, 0 swaps with 3 and 1
    // with 2, just as the vertices did.
    int n = vertices.count < textureCoords.count ? vertices.count : textureCoords.count;
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        KaTextureCoords held = textureCoords.data[i];
        textureCoords.data[i] = textureCoords.data[j];
        textureCoords.data[j] = held;
    }
}

bool KaTexturedPolygon::readVertex(KaVertex* v, int index, std::istream& in) {
    // Growth is by one entry as vertices arrive, so a large count in the record reserves nothing
    // ahead. Entries left from an earlier read are overwritten.
    if (textureCoords.count <= index) textureCoords.resize(index + 1);
    KaTextureCoords& coords = textureCoords.data[index];
    // A failed u or v leaves the stream failed, which the vertex read then
    // reports.
    if (kaReadLegacyFloat(in, coords.u)) kaReadLegacyFloat(in, coords.v);
    return v->read(in, nullptr);
}

void KaTexturedPolygon::writeTag(std::ostream& out) const { out << (sFlag ? "SP" : "P"); }

void KaTexturedPolygon::writeVertex(const KaVertex* v, int index, std::ostream& out) const {
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
    float u = 0;
    float coordV = 0;
    // A vertex without a coordinate still gets two zeros, because readVertex expects u and v
    // before every vertex.
    if (index >= 0 && index < textureCoords.count) {
        u = textureCoords.data[index].u;
        coordV = textureCoords.data[index].v;
    }
    out << u << "   " << coordV << "   ";
    v->write(out);
}

bool KaFlexiblePolygon::read(std::istream& in) {
    if (!kaReadLegacyElementIds(in, bodyId, materialId)) return false;
    int count = 0;
    if (!(in >> count) || count < 0) {
        ktReportError("Unable to read number of vertices.");
        return false;
    }
    vertices.setSize(0);
    // The other body id stands between the count and the vertices, so it must be read before the
    // loop starts.
    if (!(in >> otherBodyId)) {
        ktReportError("Unable to read other body id.");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        vertices.append(KaFlexibleVertex());
        if (!vertices.data[i].read(in) || !in) {
            ktReportError("Unable to read flexible vertex.");
            return false;
        }
    }
    return true;
}

void KaFlexiblePolygon::write(std::ostream& out) const {
    out.setf(std::ios::fixed, std::ios::floatfield);
    out << "f   " << bodyId << "   " << materialId << "   " << vertices.count << "   " << otherBodyId << std::endl;
    if (!out) {
        ktReportError("Unable to write body id, material id, numberof vertices, and other body id.");
        return;
    }
    for (const KaFlexibleVertex& vertex : vertices) {
        vertex.write(out);
        if (ktErrorPending()) {
            ktReportError("Unable to write flexible vertex.");
            return;
        }
    }
}

// For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0) the two corners visited give (0,0,1) each. The
// sum (0,0,2) has length 2, so the result is (0,0,1): the normal points to the side from which the
// loop runs counterclockwise.
KtPoint kaFlexibleVerticesNormal(const KtArray<KaFlexibleVertex>& v) {
    KtPoint sum;
    for (int j = 2; j < v.count; ++j) {
        const KtPoint& a = v.data[j - 2];
        const KtPoint& b = v.data[j - 1];
        const KtPoint& c = v.data[j];
        KtPoint cb{c.x - b.x, c.y - b.y, c.z - b.z};
        KtPoint ab{a.x - b.x, a.y - b.y, a.z - b.z};
        KtPoint cross;
        ktCross(cross, cb, ab);
        sum.x += cross.x;
        sum.y += cross.y;
        sum.z += cross.z;
    }
    float length = ktVec3Length(sum);
    if (length == 0) return KtPoint{};
    return KtPoint{sum.x / length, sum.y / length, sum.z / length};
}
