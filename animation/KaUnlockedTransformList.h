// KaUnlockedTransformList: a body's ordered list of one-axis transforms, in
// the order in which frame evaluation applies them, with the queries on
// channels, driven axes and variable ids, and the operations that insert
// transforms built from channel codes.
//
//     KaUnlockedTransformList list;          // a bare list owns nothing...
//     list.appendTransform(6, 3);            // rz driven by variable 3
//     if (const KaUnlockedTransform* rz = list.simpleRz()) ...
//     list.deleteAll();                      // ...so its holder deletes what it built
//
// The list itself never deletes a transform: a bare list is a view of
// borrowed pointers, or holds clones (copy construction, appendClones,
// assign, appendTransform and the other builders) that its holder deletes
// with deleteAll. KaUnlockedBodyMap is the list that owns its transforms.
#pragma once

#include "animation/KaUnlockedTransform.h"
#include "math/KtQuaternion.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

class KaUnlockedTransformList : public KtDArray<KaUnlockedTransform*> {
public:
    KaUnlockedTransformList() = default;
    // Holds clones of the other's transforms, in order.
    KaUnlockedTransformList(const KaUnlockedTransformList& other);
    // Assignment would have to choose between sharing and cloning; assign
    // clones.
    KaUnlockedTransformList& operator=(const KaUnlockedTransformList&) = delete;
    // Frees the array only.
    ~KaUnlockedTransformList() override = default;

    // --- Building and editing ----------------------------------------------------

    // Appends a clone of every transform of the other list, in order.
    void appendClones(const KaUnlockedTransformList& other);
    // Unless other is this list: drops every pointer (deleting nothing) and
    // appends clones of the other's transforms.
    void assign(const KaUnlockedTransformList& other);
    // Appends a clone of t.
    void appendClone(const KaUnlockedTransform& t);
    // Appends kaNewTransform (code, id); nothing for a code outside 1 to 6.
    void appendTransform(int code, int id);
    // Appends kaNewCombTransform (code, ids, coefficients, constant); nothing
    // for a code outside 1 to 6.
    void appendCombTransform(int code, const KtArray<int>& ids, const KtArray<float>& coefficients, float constant);
    // Builds the transform as the append forms do and inserts it before
    // index when 0 <= index < count, else appends it.
    void insertTransformAt(int index, int code, int id);
    void insertCombTransformAt(int index, int code, const KtArray<int>& ids, const KtArray<float>& coefficients,
                               float constant);
    // Inserts t right after the first transform whose standardSlot is slot.
    // Without such a transform (or for a null t) nothing is inserted and the
    // result is false; t then stays with the caller.
    bool insertAfterSlot(int slot, KaUnlockedTransform* t);
    // Stores a clone of t at index and deletes the transform that was there;
    // an index outside 0 .. count - 1 changes nothing. t may be the
    // transform at index.
    void replaceAt(int index, const KaUnlockedTransform& t);

    // --- Queries -----------------------------------------------------------------

    // The first transform with that type code and axis; null when none.
    [[nodiscard]] KaUnlockedTransform* findByTypeAndAxis(int type, int axis) const;
    // The first transform of the channel's kind and axis, simple or
    // combination; null when none or for a code outside 1 to 6.
    [[nodiscard]] KaUnlockedTransform* findByChannel(int code) const;
    // The first transform whose standardSlot is slot; null when none.
    [[nodiscard]] KaUnlockedTransform* findByStandardSlot(int slot) const;
    // The first simple transform of that kind and axis (never a
    // combination); null when none.
    [[nodiscard]] KaUnlockedTransform* simpleTx() const { return findByTypeAndAxis(kaTranslationType, ktXAxis); }
    [[nodiscard]] KaUnlockedTransform* simpleTy() const { return findByTypeAndAxis(kaTranslationType, ktYAxis); }
    [[nodiscard]] KaUnlockedTransform* simpleTz() const { return findByTypeAndAxis(kaTranslationType, ktZAxis); }
    [[nodiscard]] KaUnlockedTransform* simpleRx() const { return findByTypeAndAxis(kaRotationType, ktXAxis); }
    [[nodiscard]] KaUnlockedTransform* simpleRy() const { return findByTypeAndAxis(kaRotationType, ktYAxis); }
    [[nodiscard]] KaUnlockedTransform* simpleRz() const { return findByTypeAndAxis(kaRotationType, ktZAxis); }
    // The variable id of the matching simple transform; 0 when none.
    [[nodiscard]] int txVariable() const { return variableOf(simpleTx()); }
    [[nodiscard]] int tyVariable() const { return variableOf(simpleTy()); }
    [[nodiscard]] int tzVariable() const { return variableOf(simpleTz()); }
    [[nodiscard]] int rxVariable() const { return variableOf(simpleRx()); }
    [[nodiscard]] int ryVariable() const { return variableOf(simpleRy()); }
    [[nodiscard]] int rzVariable() const { return variableOf(simpleRz()); }
    // channelCode of the transform at index; -1 outside the list.
    [[nodiscard]] int channelCodeAt(int index) const;
    // Empties codes and appends channelCodeAt (i) for i = 0 to 5.
    void channelCodes(KtList<int>& codes) const;
    // Some rotation about that axis (about any axis for the last) is driven:
    // a combination, or a simple one with an id other than 0.
    [[nodiscard]] bool hasDrivenRotationX() const { return hasDriven(false, ktXAxis); }
    [[nodiscard]] bool hasDrivenRotationY() const { return hasDriven(false, ktYAxis); }
    [[nodiscard]] bool hasDrivenRotationZ() const { return hasDriven(false, ktZAxis); }
    [[nodiscard]] bool hasDrivenRotation() const { return hasDriven(false, -1); }
    [[nodiscard]] bool hasDrivenTranslationX() const { return hasDriven(true, ktXAxis); }
    [[nodiscard]] bool hasDrivenTranslationY() const { return hasDriven(true, ktYAxis); }
    [[nodiscard]] bool hasDrivenTranslationZ() const { return hasDriven(true, ktZAxis); }
    [[nodiscard]] bool hasDrivenTranslation() const { return hasDriven(true, -1); }
    // Append (out is not emptied) the variableIds of every transform, of
    // every translation, or of every rotation, in list order, duplicates kept.
    void variableIds(KtDArray<int>& out) const;
    void translationVariableIds(KtDArray<int>& out) const;
    void rotationVariableIds(KtDArray<int>& out) const;
    // Some transform uses id.
    [[nodiscard]] bool usesVariable(int id) const;
    // Appends every transform that uses id, in list order.
    void transformsUsingVariable(KtList<const KaUnlockedTransform*>& out, int id) const;
    // Writes the axis code (1 X, 2 Y, 3 Z) of every rotation whose axis is 0
    // to 2, in list order, into codes; at most room codes are written. The
    // result is the number of such rotations, which may exceed room.
    int rotationOrder(int* codes, int room) const;
    // The same from the channel codes of the first six positions (4, 5, 6
    // give 1, 2, 3).
    int channelRotationOrder(int* codes, int room) const;
    // Empties out, then appends, in the order of rotationOrder, the axis code
    // of every rotation whose axis has a driven rotation. Meant for lists
    // with one rotation per axis; only the first three rotations are seen.
    void drivenRotationOrder(KtDArray<int>& out) const;
    // The rotation part of the list's coordinate system at the frame (every
    // transform applied to the identity in list order) as a unit quaternion.
    // Defined with frame evaluation (kaFrameEvaluation.cpp).
    [[nodiscard]] KtQuaternion orientationAt(const KaFrame& frame) const;

private:
    [[nodiscard]] static int variableOf(const KaUnlockedTransform* t) { return t ? t->simpleVariableId() : 0; }
    // axis -1 stands for any axis.
    [[nodiscard]] bool hasDriven(bool translation, int axis) const;
    // Inserts t before index (0 <= index <= count).
    void insertAt(int index, KaUnlockedTransform* t);
};
