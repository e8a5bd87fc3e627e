/*
 * Copies, renumbers, reads and writes triangle meshes, held as vertices with a swap flag for each
 * and, in the textured kind, a coordinate pair. Both records share a header and a flag-and-vertex
 * part, so the two readers and the two writers use common helpers and add only what differs. The
 * arrays run parallel by index: reading empties them together and then appends to each in step.
 */
#include "model/KaTriangleMesh.h"

#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

namespace {

// Reads body id, material id and vertex count, reporting the first failure.
bool readMeshHeader(std::istream& in, int& bodyId, int& materialId, int& count) {
    if (!kaReadLegacyElementIds(in, bodyId, materialId)) return false;
    if (!(in >> count) || count < 0) {
        ktReportError("Unable to read the number of vertices.");
        return false;
    }
    return true;
}

// Reads swap flag and vertex text of the next vertex and appends both.
bool readFlagAndVertex(std::istream& in, KtDArray<int>& swapFlags, KtDArray<KaVertex>& vertices) {
    int flag = 0;
    if (!(in >> flag)) {
        ktReportError("Unable to read swap flag.");
        return false;
    }
    // Both appends come before the vertex is read, so flags and vertices stay equally long even
    // when reading the vertex fails.
    swapFlags.append(flag);
    vertices.append(KaVertex());
    if (!vertices.data[vertices.count - 1].read(in, nullptr) || !in) {
        ktReportError("Unable to read vertex.");
        return false;
    }
    return true;
}

// n coordinates taken from the first `available` entries of p, the rest 0.
KtDArray<KaTextureCoords> coordsFor(int n, const KaTextureCoords* p, int available) {
    KtDArray<KaTextureCoords> coords(n);
    // With n 4 and 2 available, entries 0 and 1 are copied and 2 and 3 stay 0; with n 2 and 4
    // available, the surplus is ignored. When nothing is available, p is not dereferenced and may
    // be null.
    for (int i = 0; i < n && i < available; ++i) {
        coords.data[i].u = p[i].u;
        coords.data[i].v = p[i].v;
    }
    return coords;
}

}  // namespace

void KaTriangleMesh::setBodyId(int id) {
    // The old id is saved because the effects are searched for it after bodyId has changed. On a
    // mesh of body 2, setBodyId(5) therefore does the same as renumberBody(2, 5).
    int oldId = bodyId;
    bodyId = id;
    renumberFlex2Body(oldId, id);
}

void KaTriangleMesh::renumberFlex2Body(int from, int to) {
    for (KaVertex& vertex : vertices) vertex.renumberFlex2Body(from, to);
}

void KaTriangleMesh::renumberBody(int from, int to) {
    if (bodyId == from) bodyId = to;
    renumberFlex2Body(from, to);
}

bool KaTriangleMesh::read(std::istream& in) {
    int count = 0;
    if (!readMeshHeader(in, bodyId, materialId, count)) return false;
    vertices.setSize(0);
    swapFlags.setSize(0);
    // The count only limits the loop and reserves no memory, so a count larger than the data fails
    // at the first missing entry.
    for (int i = 0; i < count; ++i)
        if (!readFlagAndVertex(in, swapFlags, vertices)) return false;
    return true;
}

bool KaTriangleMesh::writeHeader(std::ostream& out, char letter) const {
    out << letter << "  " << bodyId << "  " << materialId << "  " << vertices.count << std::endl;
    if (!out) {
        ktReportError("Unable to write body id material id and number of vertices.");
        return false;
    }
    // The header holds only integers, so the format can wait until it is written. It then applies
    // to the numbers that the callers write next and stays set on the stream.
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
    return true;
}

void KaTriangleMesh::write(std::ostream& out) const {
    if (!writeHeader(out, 'T')) return;
    for (int i = 0; i < vertices.count; ++i) {
        // The flag goes before the vertex because readFlagAndVertex takes them in that order.
        out << swapFlagOf(i) << "  ";
        vertices.data[i].write(out);
    }
}

KaTexturedTriangleMesh::KaTexturedTriangleMesh(const KaTexturedTriangleMesh& other) : KaTriangleMesh(other) {
    // A source without coordinates gives a copy without any, not one filled with zeros. Otherwise
    // the copy gets exactly one entry per vertex.
    if (other.textureCoords.count > 0)
        textureCoords = coordsFor(other.vertices.count, other.textureCoords.data, other.textureCoords.count);
}

KaTexturedTriangleMesh& KaTexturedTriangleMesh::operator=(const KaTexturedTriangleMesh& other) {
    if (this == &other) return *this;
    KaTriangleMesh::operator=(other);
    if (other.textureCoords.count > 0)
        textureCoords = coordsFor(other.vertices.count, other.textureCoords.data, other.textureCoords.count);
    else
        textureCoords.setSize(0);
    return *this;
}

void KaTexturedTriangleMesh::setTextureCoords(const KaTextureCoords* p) {
    if (!p) {
        textureCoords.setSize(0);
        return;
    }
    // The vertex count is also passed as the number available, so p must hold at least that many
    // entries.
    textureCoords = coordsFor(vertices.count, p, vertices.count);
}

void KaTexturedTriangleMesh::setTextureCoords(const KtArray<KaTextureCoords>& c) {
    // Here the array's own length limits the copying, so a short one is filled up with zeros. An
    // empty array gives zeros for every vertex, whereas a null pointer in the other overload
    // leaves no coordinates.
    textureCoords = coordsFor(vertices.count, c.data, c.count);
}

bool KaTexturedTriangleMesh::read(std::istream& in) {
    int count = 0;
    if (!readMeshHeader(in, bodyId, materialId, count)) return false;
    vertices.setSize(0);
    swapFlags.setSize(0);
    textureCoords.setSize(0);
    for (int i = 0; i < count; ++i) {
        float u = 0;
        float v = 0;
        // The pair is read into locals and appended only when both numbers were read, so a
        // half-read pair never enters the array.
        if (!kaReadLegacyFloat(in, u) || !kaReadLegacyFloat(in, v)) {
            ktReportError("Unable to read texture coordinates.");
            return false;
        }
        textureCoords.append(KaTextureCoords(u, v));
        if (!readFlagAndVertex(in, swapFlags, vertices)) return false;
    }
    return true;
}

void KaTexturedTriangleMesh::write(std::ostream& out) const {
    if (!writeHeader(out, 't')) return;
    for (int i = 0; i < vertices.count; ++i) {
        float u = 0;
        float v = 0;
        // A mesh without coordinates is written with 0 for u and v, since the reader of this
        // record expects both. Reading it back gives a mesh with zero coordinates instead of none.
        if (i < textureCoords.count) {
            u = textureCoords.data[i].u;
            v = textureCoords.data[i].v;
        }
        out << u << "  " << v << "  " << swapFlagOf(i) << "  ";
        vertices.data[i].write(out);
    }
}
