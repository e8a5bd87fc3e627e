// The VERTICES record of a text model (KaMDVertices): a named set of vertex
// positions with their FLEX and BLEND effects (KaMDVEffects). Geometry refers
// to the vertices of a set by 1-based position, and so do the effects.
//
// The reader and writer of the VERTICES section are declared here too and
// defined with the text model file. BLEND effects name their slider by its
// group and its name; the reader resolves them against the slider groups
// read before (a group's `sliders` position), and the writer names them again.
#pragma once

#include "math/KtPoint.h"
#include "textmodel/KaMDNameIndex.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

#include <iosfwd>

struct KaMDSliderGroup;

// One FLEX block: the listed vertices also follow a second body, each with
// its weight.
struct KaMDFlexVEffects {
    struct Weight {
        float weight;
        int vertex;  // 1-based
    };

    KtStr body;  // the second body's name; null when not given
    KtDArray<Weight> weights;

    // True when no two weights name the same vertex.
    [[nodiscard]] bool hasUniqueVertices() const;

    // Reads a FLEX body from a stream, entry by entry with the keyword
    // reader (tags in any case): BODY, the second body's name, and WEIGHTS,
    // pairs of a weight and a vertex index above 0. A later entry replaces an
    // earlier one. The first failure is an error on the list.
    void read(std::istream& in, KtMessageList* list = &ktGlobalMessages);
    // Writes the FLEX block; a null body leaves the BODY line out. A failed
    // stream pushes "Unable to write file." onto ktGlobalMessages.
    void write(std::ostream& out) const;
};

// One BLEND block: the listed vertices move along their vectors as one slider
// of a slider group is pushed.
struct KaMDBlendVEffects {
    struct Vector {
        float x;
        float y;
        float z;
        int vertex;  // 1-based
    };

    KtStr sliderGroup;     // the slider group's name
    int sliderIndex = -1;  // the slider's position in the group; -1 until resolved
    KtDArray<Vector> vectors;

    // Reads a BLEND body in place: SLIDER_GROUP into sharedGroupName (the
    // group of every later BLEND of the same EFFECTS block that names none),
    // SLIDER_NAME, and VECTORS blocks, whose vectors are appended. Then the
    // slider is resolved among groups. Returns where reading stopped.
    const char* parse(const char* text, KtStr& sharedGroupName, const KaMDSliderGroupLookup& groups,
                      KtMessageList* list);
    // The rest of the stream as block text, parsed with a group name of its own.
    void read(std::istream& in, const KaMDSliderGroupLookup& groups, KtMessageList* list);
    // Writes the BLEND block with the name of its slider in its group. An
    // effect whose group is not among groups (or whose slider index lies
    // outside the group) is left out without a message. A failed stream
    // pushes "Unable to write file." onto ktGlobalMessages. The groups are
    // indexed by name for the call; the file writer indexes them once for
    // all its sections.
    void write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const;
};

// The EFFECTS block of a vertex set. It owns its FLEX and BLEND records.
struct KaMDVEffects {
    KtList<KaMDFlexVEffects*> flexEffects;      // in file order
    KtDArray<KaMDBlendVEffects*> blendEffects;  // in file order

    KaMDVEffects() = default;
    // New copies of every record; a null entry stays null.
    KaMDVEffects(const KaMDVEffects& other);
    // Deletes the records held, then copies the other's.
    KaMDVEffects& operator=(const KaMDVEffects& other);
    ~KaMDVEffects();

    // Appends a copy of every BLEND record of other, then of every FLEX
    // record, in order. other may be this set.
    void append(const KaMDVEffects& other);
    // Appends a copy of one BLEND or FLEX record.
    void addBlend(const KaMDBlendVEffects& blend);
    void addFlex(const KaMDFlexVEffects& flex);
    // Adds n to the vertex index of every FLEX weight and BLEND vector.
    void offsetVertexIndices(int n);
    // Deletes every FLEX record.
    void deleteFlexEffects();
    // Deletes every FLEX and BLEND record.
    void clear();

    // Reads the body of an EFFECTS block in place: FLEX and BLEND blocks,
    // appended in reading order. Returns where reading stopped.
    const char* parse(const char* text, const KaMDSliderGroupLookup& groups, KtMessageList* list);
    // The rest of the stream as block text, parsed.
    void read(std::istream& in, const KaMDSliderGroupLookup& groups, KtMessageList* list);
    // The FLEX block entry at the cursor: false (cursor unchanged) when it is
    // none; otherwise reads it and returns true, also when it failed.
    bool parseFlexBlock(const char*& cursor, KtMessageList* list);
    // Reads one FLEX body from a stream and appends it, unless that failed:
    // then "Unable to read FLEX effect." is pushed.
    void readFlex(std::istream& in, KtMessageList* list);
    // The BLEND block entry at the cursor, as parseFlexBlock.
    bool parseBlendBlock(const char*& cursor, KtMessageList* list, const KaMDSliderGroupLookup& groups,
                         KtStr& sharedGroupName);
    // Writes every BLEND block, then every FLEX block; the groups are
    // indexed by name for the call.
    void write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const;
};

struct KaMDVertices {
    KtStr name;                     // null until given
    KtDArray<KtPoint> coordinates;  // vertex i (1-based) is element i - 1
    KaMDVEffects effects;

    KaMDVertices() = default;
    KaMDVertices(const KaMDVertices& other) = default;
    // Clears this set, then copies the other.
    KaMDVertices& operator=(const KaMDVertices& other);
    // Clears the set (null name, no coordinates, every effect record deleted)
    // before its storage goes.
    ~KaMDVertices();

    // Null name, no coordinates, no effects.
    void clear();
    // Deletes every FLEX and BLEND record.
    void clearEffects() { effects.clear(); }
    // Appends copies of the other effects (KaMDVEffects::append).
    void appendEffects(const KaMDVEffects& other) { effects.append(other); }

    // The name by which arrays of vertex sets find and delete their records.
    [[nodiscard]] const KtStr& recordName() const { return name; }

    // --- The VERTICES section of a text model file. groups are the slider
    // groups read so far; an array of them is indexed once for the call. The
    // reading functions are safe on untrusted text; the first failure is an
    // error on the list.

    // Reads the block text of the section into this set, in place: NAME,
    // COORDINATES and EFFECTS, a later one replacing an earlier one. Every
    // vertex index of an effect must then name one of the coordinates.
    // Returns where reading stopped.
    const char* parse(const char* text, const KaMDSliderGroupLookup& groups, KtMessageList* list);
    // The rest of the stream as block text, parsed with ktGlobalMessages.
    void read(std::istream& in, const KaMDSliderGroupLookup& groups);
    // Replaces the coordinates by those of a COORDINATES body, one point of
    // three numbers a line, read in place; returns where it stopped.
    const char* parseCoordinates(const char* text, KtMessageList* list);
    // Replaces the coordinates by the points read from a stream.
    void readCoordinates(std::istream& in);
    // Deletes the set's effects, then reads an EFFECTS body in place.
    const char* parseEffects(const KaMDSliderGroupLookup& groups, const char* text, KtMessageList* list);
    // Writes the section; groups name the sliders of the BLEND effects, and
    // are indexed by name for the call. A null name leaves the NAME line
    // out. A failed stream pushes "Unable to write file." onto
    // ktGlobalMessages.
    void write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const;
};

// Reads one BLEND body in place into a new record, appended to blends unless
// the list then holds an error. Returns where reading stopped.
const char* kaMDParseBlendEffect(const char* text, KtMessageList* list, const KaMDSliderGroupLookup& groups,
                                 KtStr& sharedGroupName, KtDArray<KaMDBlendVEffects*>& blends);
// Appends the vectors of a VECTORS body, one a line: x y z and a vertex
// index. Returns where it stopped ('}' or the failure).
const char* kaMDParseVectors(KtDArray<KaMDBlendVEffects::Vector>& vectors, const char* text, KtMessageList* list);

// The length of the "_vertices" that ends the name of a body's vertex set.
inline constexpr int kaVerticesSuffixLength = 9;

// The name of a body's vertex set: the body's name followed by "_vertices"
// (a null body name counts as the empty text).
[[nodiscard]] KtStr kaMDVerticesName(const KtStr& bodyName);
