// The scaling of a model's bodies: KaBodyScaling says how one body is scaled
// (the scaling axes as the rows of a rotation, a factor along each axis and
// an origin-to-origin correction vector), and KaScaling is the set of them
// that one scaling file holds ("Kel Graphic Scaling File", version 1.00),
// indexed by body id, with the file's INCLUDE entries. A set is read and
// written in the file's text form, has its includes resolved, and combines
// with another set under a body id offset.
//
//     KaScaling scaling;
//     if (!scaling.load(path, true)) ...   // the reasons are on ktGlobalMessages
//     if (const KaBodyScaling* body = scaling.bodyScaling(id)) body->scalingMatrix(frame);
//
// Every message goes to ktGlobalMessages unless a list is passed.
#pragma once

#include "math/KtCoordSystem.h"
#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <ostream>

// The first line of every scaling file, "Kel Graphic Scaling File".
extern const KtStr kaScalingFileId;

// One body's scaling. A point is scaled by expressing it along the rows of
// the rotation, multiplying each coordinate by its factor and turning it
// back (scalingMatrix).
class KaBodyScaling {
public:
    // The scaled body (1 or more in a file).
    int bodyId = 0;
    // A second body id that travels with the scaling; no operation changes
    // or offsets it.
    int weightedBodyId = 0;
    // The child body ids a file lists; copies start without any.
    KtArray<int> childBodyIds;
    // Row-major 3x3 whose rows are the scaling axes.
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The factor along each row of the rotation.
    KtPoint scalingVector;
    KtPoint otoCorrection;

    // Ids 0, the identity rotation, zero vectors, no child ids.
    KaBodyScaling() = default;
    // Copies everything but the child ids: the copy has none.
    KaBodyScaling(const KaBodyScaling& other);
    // Assignment would have to choose between the copy's rule and a full
    // copy; there is none, so neither can be taken by mistake.
    KaBodyScaling& operator=(const KaBodyScaling&) = delete;

    // Copies the nine elements of a row-major 3x3 into rotation.
    void setRotation(const float* matrix);
    // Splits a row-major 3x3 into rotation and factors. A matrix whose rows
    // are orthonormal (within 1e-4) is taken as the rotation with factors
    // (1, 1, 1); any other is decomposed by the singular value decomposition
    // M = U · diag(s) · Vᵀ into the rotation Vᵀ and the factors s, in the
    // decomposition's order (descending), so that scalingMatrix then gives
    // the symmetric stretch V · diag(s) · Vᵀ of the matrix.
    void setFromMatrix(const float* matrix);
    // out := R⁻¹ · S · R with R the rotation as a 4x4 (no translation) and
    // S = diag(scalingVector, 1); out's former contents play no part.
    void scalingMatrix(KtCoordSystem& out) const;
    // Same ids, the same child ids in order, and exactly equal rotations and
    // vectors.
    [[nodiscard]] bool equals(const KaBodyScaling& other) const;
};

// The scaling for reading: the ids, the rotation (as ktMat3Print writes it),
// both vectors, the child ids, between a ">---" line and a closing "<---"
// that ends no line. Numbers in the stream's format, in the "C" form.
std::ostream& operator<<(std::ostream& os, const KaBodyScaling& scaling);

// An INCLUDE entry of a scaling file: a further scaling file whose scalings
// join the including set with their body ids raised by the offset.
struct KaScalingInclude {
    KtStr fileName;
    int bodyIdOffset = 0;
};

// The scalings of one scaling file. The set owns its scalings and its
// include entries; sets are not copied implicitly (assign copies one).
class KaScaling {
public:
    // Indexed by body id; null where a body has no scaling.
    KtDArray<KaBodyScaling*> scalings;
    // The number of scalings as read, assign and combine count them; add
    // and clear leave it as it is.
    int scalingCount = 0;
    // The INCLUDE entries in file order.
    KtList<KaScalingInclude*> includes;
    // The offset with which a set loaded for an INCLUDE joins its includer.
    int bodyIdOffset = 0;

    KaScaling() = default;
    KaScaling(const KaScaling&) = delete;
    KaScaling& operator=(const KaScaling&) = delete;
    // clear, then the table and the list go.
    ~KaScaling();

    // --- The table (KaScaling.cpp) --------------------------------------
    // Whether id lies inside the table and has a scaling.
    [[nodiscard]] bool hasBodyScaling(int id) const;
    // The scaling of id; null when it has none or lies outside the table.
    [[nodiscard]] KaBodyScaling* bodyScaling(int id) const;
    // The highest body id with a scaling; 0 when there is none above 0.
    [[nodiscard]] int highestBodyId() const;
    // Stores a copy of the scaling (without child ids) under its body id,
    // the table growing with null entries as needed, and returns true. An
    // occupied entry gives "There is already a body scaling for body %d.",
    // and an id outside 0 to kaMaxBodyId "Invalid body id %d.", on messages;
    // the set is then unchanged.
    bool add(const KaBodyScaling& scaling, KtMessageList* messages = &ktGlobalMessages);
    // Deletes the scaling of the scaling's body id, if any, then add.
    bool replace(const KaBodyScaling& scaling);
    // Moves the scaling of from to the id to (the table growing as needed)
    // and sets its body id; a scaling at to is deleted first. Nothing
    // happens when from equals to, when from has no scaling or when to lies
    // outside 0 to kaMaxBodyId.
    void moveBodyScaling(int from, int to);
    // Deletes the scaling of id, leaving a null entry; an id without one
    // changes nothing.
    void deleteAt(int id);
    // Deletes every scaling and every include entry and empties the table;
    // scalingCount and bodyIdOffset stay. It cannot fail.
    void clear();
    void addInclude(const KtStr& fileName, int offset);
    void clearIncludes();
    // This set becomes a copy of the other (scalings without their child
    // ids, include entries, scalingCount); bodyIdOffset stays. Assigning a
    // set to itself changes nothing.
    void assign(const KaScaling& other);
    // This set becomes a with the scalings of b added, each under its body
    // id plus offset (a negative offset means a's highest body id), and
    // scalingCount becomes a's count plus the number added. A new id that a
    // already has gives "Combining would result in two scalings for body
    // %d"; one outside 0 to kaMaxBodyId "Combining would result in the
    // invalid body id %lld for body %d."; either stops the adding and leaves
    // scalingCount at a's count. a and b may be this set. True on success.
    bool combine(const KaScaling& a, const KaScaling& b, int offset);
    // Same scalingCount, same table size, equal scalings at every index, and
    // the same include entries in order.
    [[nodiscard]] bool equals(const KaScaling& other) const;

    // --- The file (KaScalingFile.cpp) -----------------------------------
    // Replaces the set by the file text read from in: header, scalings,
    // origin-to-origin vectors, INCLUDE sections; then, when asked, resolves
    // the includes. True when everything was read; otherwise the messages
    // say why and the set holds what was read (or nothing, where the error
    // clears it). Numbers are read in the "C" form. Safe on untrusted input.
    bool read(std::istream& in, bool resolveIncludes);
    // Writes the file text; include file names under the data directory are
    // written with the data-directory variable in their place. Numbers in
    // the "C" form; the stream's format is kept. A set that the reader would
    // refuse as written writes nothing: the reader's own text for the first
    // such value goes onto ktGlobalMessages and the stream's failbit is set.
    // Such values are a body id outside 1 to kaMaxBodyId, a rotation row, a
    // scaling vector or an origin-to-origin vector that is not finite, a
    // rotation row that is zero or whose length overflows once written with
    // its six decimals, and an include file name that the reader would not
    // give back (kaCheckIncludeFileName). The writer's own text goes out
    // for what the reader would give back otherwise: body ids that do not
    // ascend in table order (the reader puts each scaling in the slot of its
    // id, a second of one id in place of the first), a rotation row whose
    // length, as its six decimals give it, is off 1 by 0.0001 or more (the
    // reader makes it unit length) and a scaling factor whose six decimals
    // lie below 0.001 in size (the reader makes it 0.001).
    void write(std::ostream& os) const;
    // Reads the file at path (a path with a compression suffix through its
    // decompressor), with its includes when asked; the readability test's
    // open is the one read, so that a named pipe or a descriptor's name
    // gives its data. On failure the cause and "Unable to open \"%s\"." or
    // "Unable to read \"%s\"." are on ktGlobalMessages and the result is
    // false.
    bool load(const char* path, bool resolveIncludes);
    // Writes the file at path (a path with a compression suffix through its
    // compressor) by way of a temporary file that replaces the old one only
    // once it is complete. On failure the old file is as it was, the cause
    // and "Unable to open \"%s\"." or "Unable to save \"%s\"." are on
    // ktGlobalMessages (nothing more when the path cannot be written at all)
    // and the result is false.
    bool save(const char* path) const;
    // Loads the file of every include entry (its own includes resolved),
    // then combines them into this set in order, each with its offset; the
    // entries go. A file that cannot be loaded, or that is one of the files
    // being read above it, gives "Unable to include sub-scaling."; a combine
    // that fails "Unable to include sub-limits."; either leaves the set as it
    // was and gives false. Without include entries, true at once.
    bool resolveIncludes();

private:
    // combine (this set, other, offset) without the copies: the other's
    // scalings are added to this set in place. highest is this set's
    // highestBodyId, and is kept up to date. The other must not be this set.
    bool addScalings(const KaScaling& other, int offset, int& highest);
};

// Checks the two header lines at the front of in and stores the version
// when asked: the first line (at most 79 characters) must begin with the
// identifier, the second be 'v' and the version 1.0. The rest of the
// version line is passed over. Messages on ktGlobalMessages.
bool kaReadScalingHeader(std::istream& in, float* version);
// Opens the file at path and checks its header; "Unable to open file
// \"%s\"." when it cannot be opened, and after ktCheckPeekable's reason for
// a named pipe, a terminal or a socket, which is not opened (the look would
// take the data its reader opens it for).
bool kaValidateScalingFile(const char* path, float* version);
// Writes the three components, each as a double in a field of width 15,
// with no separator, in the stream's format and the "C" form; a value whose
// text fills the field goes out after a blank instead, so that it cannot run
// into the value before it.
void kaWriteScalingPoint(std::ostream& os, const KtPoint& point);
