// KaUnlockedBodyMap: how the frames of a motion move one body: the body's
// id, its transform list (which the body map owns), three scale variable
// ids and named attributes whose values travel in the frames too. Here are
// also the channel-order normalisation and the reader of the body-map text
// record (KaMapping::writeBodyMap writes it):
//     <body id>
//     <the six channel codes in list order>
//     one entry per channel tx, ty, tz, rx, ry, rz: a variable id (0: not
//     driven), or -(n+1), a constant and n pairs of variable id and
//     coefficient for a combination of n terms
//
//     KaUnlockedBodyMap* map = KaUnlockedBodyMap::readNew(in);   // null after an error
//     if (map && map->hasDrivenRotation()) ...
//     delete map;                                                // deletes its transforms
#pragma once

#include "animation/KaUnlockedTransformList.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <iosfwd>

class KaFrame;

// A named value of a body that a frame carries: in the variable variableId
// when the frame has it, otherwise as text under the tag "body<id>.<name>"
// in the frame's tag list.
class KaBodyMapAttribute {
public:
    static constexpr int aliveMarker = 0xaaff123;

    int marker = aliveMarker;  // nothing compares it
    KtStr name;
    // 1-based.
    int variableId = 0;
    // 1 to 4 count as typed; type 3 values are stored rounded to the nearest
    // integer, type 4 values rounded and clamped to 0 .. 1.
    int valueType = 0;

    KaBodyMapAttribute() = default;
    KaBodyMapAttribute(const KtStr& attributeName, int id, int type)
        : name(attributeName), variableId(id), valueType(type) {}

    [[nodiscard]] bool isTyped() const { return valueType >= 1 && valueType <= 4; }
    // "body" + bodyId + "." + name.
    [[nodiscard]] KtStr tagName(int bodyId) const;
    // Stores value in the frame: as the value of variableId when the frame
    // has it (rounded or clamped by the value type), otherwise as its text
    // with 16 significant digits under tagName in the frame's tags.
    void storeValue(KaFrame& frame, int bodyId, double value) const;
    // Reads the value back from where storeValue puts it; false when the
    // frame has none there or its text is not a finite number.
    bool valueFromFrame(double& out, int bodyId, const KaFrame& frame) const;
};

class KaUnlockedBodyMap : public KaUnlockedTransformList {
public:
    // -1 until read.
    int bodyId = -1;
    // The scale variable ids for X, Y and Z; 0 where the body has none. The
    // text record does not carry them.
    int scaleVariableIds[3] = {0, 0, 0};
    KtDArray<KaBodyMapAttribute> attributes;

    KaUnlockedBodyMap() = default;
    // The body id, then setChannels (codes, ids).
    KaUnlockedBodyMap(int id, const KtList<int>& codes, const KtList<int>& ids);
    // Clones of the transforms, the body id, the scale variable ids and the
    // attributes.
    KaUnlockedBodyMap(const KaUnlockedBodyMap& other);
    // Use assign, whose rule for the scale variable ids differs from a copy's.
    KaUnlockedBodyMap& operator=(const KaUnlockedBodyMap&) = delete;
    // Deletes the transforms.
    ~KaUnlockedBodyMap() override;

    // clear, then for each of the first six codes c (1 to 6) appends the
    // simple transform of channel c driven by ids[c - 1]. ids is indexed by
    // channel code - 1; a code outside 1 to 6, or one without an id, adds
    // nothing.
    void setChannels(const KtList<int>& codes, const KtList<int>& ids);
    // Deletes the transforms from the last to the first and sets the scale
    // variable ids to 0; the attributes and the body id stay.
    void clear();
    // Deletes the own transforms and takes clones of the other's, its body
    // id and copies of its attributes; the scale variable ids stay.
    // Assigning a body map to itself changes nothing.
    void assign(const KaUnlockedBodyMap& other);
    // Pairwise equal transforms, and attributes with equal names and ids in
    // the same positions; body ids and value types are not compared.
    [[nodiscard]] bool equals(const KaUnlockedBodyMap& other) const;
    [[nodiscard]] bool equalsWithBodyId(const KaUnlockedBodyMap& other) const {
        return bodyId == other.bodyId && equals(other);
    }
    // The first attribute whose name equals name without regard to case, its
    // position stored through index when given (-1 when none); null when none.
    [[nodiscard]] KaBodyMapAttribute* findAttribute(const KtStr& name, int* index = nullptr);
    [[nodiscard]] const KaBodyMapAttribute* findAttribute(const KtStr& name, int* index = nullptr) const;
    // Some attribute has a value type from 1 to 4.
    [[nodiscard]] bool hasTypedAttribute() const;
    // table[k - 1] is the new id of old id k: every transform, attribute and
    // scale variable id k with 1 <= k <= table size takes it; other ids stay.
    void remapVariableIds(const KtArray<int>& table);
    // Reorders the transforms: the driven ones keep their relative order,
    // each undriven channel goes to a fixed place (tx first, then ty after
    // tx, tz after ty, rz after tz, ry after rz, rx after ry). A map with
    // nothing driven becomes tx, ty, tz, rz, ry, rx. Meant for maps with one
    // transform per channel; no transform is ever lost or doubled.
    void normalizeChannelOrder();
    // Whether normalizeChannelOrder would leave the transforms as they are,
    // as a map read from a file always has them.
    [[nodiscard]] bool hasNormalChannelOrder() const;
    // Appends an undriven simple transform for every channel that has none
    // (in the order tx, ty, tz, rx, ry, rz), then normalizeChannelOrder.
    void completeChannels();

    // Reads one body-map record from in and appends its transforms,
    // normalised; true on success. Errors go to ktGlobalMessages; after one
    // the transforms are unchanged (the body id may hold the id read). Body
    // ids must lie from 0 to kaMaxBodyId and the six codes must name six
    // different channels. Numbers are read in the "C" form. Safe on
    // untrusted input.
    bool read(std::istream& in);
    // A new body map (body id -1) read from in; null after an error.
    [[nodiscard]] static KaUnlockedBodyMap* readNew(std::istream& in);
    // The body id, two blanks, then each transform's print, with a line end
    // between two transforms and none after the last.
    void print(std::ostream& os) const;

private:
    void deleteTransforms();
    // Appends to ordered (borrowed pointers) the transforms in the order
    // that normalizeChannelOrder gives them.
    void normalizedChannelOrder(KaUnlockedTransformList& ordered) const;
};

std::ostream& operator<<(std::ostream& os, const KaUnlockedBodyMap& map);

// A body map that the conversion of a motion to standard body maps builds.
class KaExtBodyMap : public KaUnlockedBodyMap {
public:
    using KaUnlockedBodyMap::KaUnlockedBodyMap;
    KaExtBodyMap() = default;
    KaExtBodyMap(const KaExtBodyMap& other) = default;
};
