// The VERTICES record of a text model (KaMDVertices): a named set of vertex
// positions with their FLEX and BLEND effects (KaMDVEffects). Geometry refers
// to the vertices of a set by 1-based position, and so do the effects.
#pragma once

#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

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
};

// The length of the "_vertices" that ends the name of a body's vertex set.
inline constexpr int kaVerticesSuffixLength = 9;

// The name of a body's vertex set: the body's name followed by "_vertices"
// (a null body name counts as the empty text).
[[nodiscard]] KtStr kaMDVerticesName(const KtStr& bodyName);
