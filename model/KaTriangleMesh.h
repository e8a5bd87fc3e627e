// Triangle meshes: vertices of one body and material, each with an integer
// swap flag that is stored and copied without interpretation. The textured
// mesh adds a texture coordinate per vertex. Each reads and writes its legacy
// record, "T" or "t", the letter read by the caller.
#pragma once

#include "model/KaTexture.h"
#include "model/KaVertex.h"
#include "toolkit/containers/KtArray.h"

#include <iosfwd>

struct KaTriangleMesh {
    int bodyId = -1;
    int materialId = -1;
    KtDArray<KaVertex> vertices;
    KtDArray<int> swapFlags;  // one per vertex

    // Sets the body id; flex2 effects toward the old body follow it to the
    // new one.
    void setBodyId(int id);
    void renumberFlex2Body(int from, int to);
    // The body id `from` becomes `to`, and so do flex2 effects toward it.
    void renumberBody(int from, int to);

    // Reads the record "T" after its letter: body id, material id, vertex
    // count, then a swap flag and a vertex text per vertex. Errors are
    // reported on ktGlobalMessages and give false. Safe on untrusted input:
    // the arrays grow only as values are actually read.
    bool read(std::istream& in);
    // Writes the whole record "T", letter included; the floats in fixed
    // notation with six digits. A vertex without a swap flag is written
    // with 0.
    void write(std::ostream& out) const;

protected:
    // The swap flag of vertex i, 0 when the flag array is shorter.
    [[nodiscard]] int swapFlagOf(int i) const { return i < swapFlags.count ? swapFlags.data[i] : 0; }
    // Writes the header line of the record with the given letter; false
    // (with an error reported) when the stream failed.
    bool writeHeader(std::ostream& out, char letter) const;
};

struct KaTexturedTriangleMesh : KaTriangleMesh {
    // One entry per vertex as they were when set; empty when none were set.
    KtDArray<KaTextureCoords> textureCoords;

    KaTexturedTriangleMesh() = default;
    // Ids, vertices and swap flags; when the source has coordinates, one
    // per source vertex (0 where the source has none).
    KaTexturedTriangleMesh(const KaTexturedTriangleMesh& other);
    KaTexturedTriangleMesh& operator=(const KaTexturedTriangleMesh& other);

    // One coordinate per vertex, entry i taking u and v of p[i]; p must hold
    // as many entries as the mesh has vertices. A null p removes the
    // coordinates.
    void setTextureCoords(const KaTextureCoords* p);
    // The same from c's entries; vertices beyond c's entries get (0, 0).
    void setTextureCoords(const KtArray<KaTextureCoords>& c);

    // Reads the record "t" after its letter: as "T", with u and v before
    // every swap flag. Safe on untrusted input.
    bool read(std::istream& in);
    // Writes the whole record "t"; a vertex without a coordinate is
    // written with u = v = 0.
    void write(std::ostream& out) const;
};
