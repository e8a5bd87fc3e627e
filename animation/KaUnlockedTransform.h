// The one-axis transforms that move a body from the values of a frame: a
// translation along, or a rotation about, one axis of the body's coordinate
// system, driven by one system variable (KaTranslation, KaRotation) or by a
// linear combination of several (KaCombTranslation, KaCombRotation). Here
// are also the codes that name them (type codes, channel codes 1 "tx" to
// 6 "rz", standard slots) and the factories that build them from codes.
//
//     KaUnlockedTransform* rx = kaNewTransform(4, 7);   // rotation about X by variable 7
//     rx->applyToMatrix(frame, matrix);                 // matrix := Rx(value) x matrix
//     delete rx;
//
// Variable ids are 1-based: id k is the frame's value at index k - 1, and a
// simple transform with id 0 is not driven. Every test of a transform's kind
// decides by its type code, which always matches its class.
#pragma once

#include "animation/KaSysVarComb.h"
#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/streams/KtAxis.h"
#include "toolkit/strings/KtStr.h"

#include <iosfwd>

class KaFrame;

// Type codes.
inline constexpr int kaTranslationType = 0;
inline constexpr int kaCombTranslationType = 1;
inline constexpr int kaRotationType = 2;
inline constexpr int kaCombRotationType = 3;

// Kinds given by kaTransformChannel.
inline constexpr int kaTranslationKind = 1;
inline constexpr int kaRotationKind = 2;

class KaUnlockedTransform;

// A hook a concrete transform class may be given; callStaticHook forwards to
// it. Nothing in the system sets one.
using KaTransformHook = void* (*)(KaUnlockedTransform& transform, void* argument);

class KaUnlockedTransform {
public:
    // The type code (0 to 3), fixed by the concrete class.
    const int type;
    KtAxis axis;

    virtual ~KaUnlockedTransform() = default;

    // Forwards to the hook of the concrete class; null when it has none.
    virtual void* callStaticHook(void* argument) = 0;
    // Translates m along, or rotates it about, the axis by the transform's
    // value in the frame: m := T x m or m := R x m. An undriven simple
    // transform leaves m unchanged.
    virtual void applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const = 0;
    // The transform's value in the frame.
    [[nodiscard]] virtual float valueFromFrame(const KaFrame& frame) const = 0;
    // Stores value into the frame's variables so that the transform takes it.
    virtual void storeValueInFrame(KaFrame& frame, float value) const = 0;
    // One line (simple) or several (combination); see the subclasses.
    virtual void print(std::ostream& os) const = 0;
    // The same type and axis; the subclasses also compare what drives them.
    [[nodiscard]] virtual bool equals(const KaUnlockedTransform& other) const;

    [[nodiscard]] bool isTranslation() const { return type == kaTranslationType || type == kaCombTranslationType; }
    [[nodiscard]] bool isRotation() const { return type == kaRotationType || type == kaCombRotationType; }
    [[nodiscard]] bool isSimple() const { return type == kaTranslationType || type == kaRotationType; }
    [[nodiscard]] bool isCombination() const { return type == kaCombTranslationType || type == kaCombRotationType; }
    // A combination, or a simple transform whose variable id is not 0.
    [[nodiscard]] bool isDriven() const { return isCombination() || (isSimple() && simpleVariableId() != 0); }

    // Translations give axis + 1 (1 "tx" to 3 "tz"), rotations axis + 4
    // (4 "rx" to 6 "rz"); an axis outside 0 to 2 counts as X.
    [[nodiscard]] int channelCode() const;
    // The place in the standard order rx, ry, rz, tx, ty, tz: rotations 0 to
    // 2, translations 3 to 5; an axis outside 0 to 2 gives 3.
    [[nodiscard]] int standardSlot() const;
    // kaTransformTypeName of the type code.
    [[nodiscard]] KtStr typeName(bool abbreviated) const;
    // "X", "Y" or "Z", with "Axis" appended unless abbreviated; the null
    // string for another axis.
    [[nodiscard]] KtStr axisName(bool abbreviated) const;

    // The variable id of a simple transform; 0 for a combination.
    [[nodiscard]] int simpleVariableId() const;
    // Sets the variable id of a simple transform; a combination is unchanged.
    void setVariableId(int id);
    // The combination of a combination transform; null for a simple one.
    [[nodiscard]] KaSysVarComb* combination();
    [[nodiscard]] const KaSysVarComb* combination() const;
    // The ids the transform reads: [id] for a simple transform with an id
    // above 0, none for one with 0 or below, a combination's ids in term
    // order (duplicates kept).
    [[nodiscard]] KtDArray<int> variableIds() const;
    // Whether variableIds holds id (never for an undriven simple transform).
    [[nodiscard]] bool usesVariable(int id) const;
    // A new deep copy of the same class; the caller owns it.
    [[nodiscard]] KaUnlockedTransform* clone() const;

protected:
    KaUnlockedTransform(int typeCode, KtAxis transformAxis) : type(typeCode), axis(transformAxis) {}
    KaUnlockedTransform(const KaUnlockedTransform&) = default;
    KaUnlockedTransform& operator=(const KaUnlockedTransform&) = delete;
};

// Moves along an axis by the frame value of one variable.
class KaTranslation : public KaUnlockedTransform {
public:
    // Not driven while 0.
    int variableId = 0;
    static KaTransformHook staticHook;

    explicit KaTranslation(KtAxis axis) : KaUnlockedTransform(kaTranslationType, axis) {}
    KaTranslation(KtAxis axis, int id) : KaUnlockedTransform(kaTranslationType, axis), variableId(id) {}
    KaTranslation(const KaTranslation& other) = default;

    void* callStaticHook(void* argument) override;
    void applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const override;
    // The frame's value of the variable; 0 when the id names no value of the
    // frame.
    [[nodiscard]] float valueFromFrame(const KaFrame& frame) const override;
    // Sets the variable's value; nothing when the id names no value of the
    // frame.
    void storeValueInFrame(KaFrame& frame, float value) const override;
    // "Translation  ", the axis ("XAxis"), "  " and the id; no line end.
    void print(std::ostream& os) const override;
    [[nodiscard]] bool equals(const KaUnlockedTransform& other) const override;
};

// Rotates about an axis by the frame value of one variable, in radians.
class KaRotation : public KaUnlockedTransform {
public:
    int variableId = 0;
    static KaTransformHook staticHook;

    KaRotation(KtAxis axis, int id) : KaUnlockedTransform(kaRotationType, axis), variableId(id) {}
    KaRotation(const KaRotation& other) = default;

    void* callStaticHook(void* argument) override;
    void applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const override;
    [[nodiscard]] float valueFromFrame(const KaFrame& frame) const override;
    void storeValueInFrame(KaFrame& frame, float value) const override;
    // "Rotation  ", the axis, "  " and the id; no line end.
    void print(std::ostream& os) const override;
    [[nodiscard]] bool equals(const KaUnlockedTransform& other) const override;
};

// Moves along an axis by the value of a combination.
class KaCombTranslation : public KaUnlockedTransform, public KaSysVarComb {
public:
    // The combination's ids; the id query variableIds() is reached through
    // KaUnlockedTransform.
    using KaSysVarComb::variableIds;
    static KaTransformHook staticHook;

    KaCombTranslation(KtAxis axis, const KtArray<float>& coefficients, const KtArray<int>& ids, float constant)
        : KaUnlockedTransform(kaCombTranslationType, axis), KaSysVarComb(coefficients, ids, constant) {}
    KaCombTranslation(KtAxis axis, const KaSysVarComb& combination)
        : KaUnlockedTransform(kaCombTranslationType, axis), KaSysVarComb(combination) {}
    KaCombTranslation(const KaCombTranslation& other) = default;

    void* callStaticHook(void* argument) override;
    // Always moves, by the constant when there are no terms.
    void applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const override;
    [[nodiscard]] float valueFromFrame(const KaFrame& frame) const override;
    // KaSysVarComb::distribute.
    void storeValueInFrame(KaFrame& frame, float value) const override;
    // "CombTranslation  ", the axis, "  ", a line end, then the combination.
    void print(std::ostream& os) const override;
    [[nodiscard]] bool equals(const KaUnlockedTransform& other) const override;
};

// Rotates about an axis by the value of a combination.
class KaCombRotation : public KaUnlockedTransform, public KaSysVarComb {
public:
    // The combination's ids; the id query variableIds() is reached through
    // KaUnlockedTransform.
    using KaSysVarComb::variableIds;
    static KaTransformHook staticHook;

    KaCombRotation(KtAxis axis, const KtArray<float>& coefficients, const KtArray<int>& ids, float constant)
        : KaUnlockedTransform(kaCombRotationType, axis), KaSysVarComb(coefficients, ids, constant) {}
    KaCombRotation(KtAxis axis, const KaSysVarComb& combination)
        : KaUnlockedTransform(kaCombRotationType, axis), KaSysVarComb(combination) {}
    KaCombRotation(const KaCombRotation& other) = default;

    void* callStaticHook(void* argument) override;
    void applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const override;
    [[nodiscard]] float valueFromFrame(const KaFrame& frame) const override;
    void storeValueInFrame(KaFrame& frame, float value) const override;
    // "CombRotation  ", the axis, "  ", a line end, then the combination.
    void print(std::ostream& os) const override;
    [[nodiscard]] bool equals(const KaUnlockedTransform& other) const override;
};

// m := T x m for a distance along axis 0, 1 or 2 (ktMat4TranslateX and its
// kin); any other axis leaves m unchanged.
void kaTranslateAlongAxis(KtCoordSystem& m, int axis, float distance);
// m := R x m for an angle in radians about axis 0, 1 or 2 (ktMat4RotateX
// and its kin); any other axis leaves m unchanged.
void kaRotateAboutAxis(KtCoordSystem& m, int axis, float angle);
// The same for a 3x3 rotation (nine floats; ktMat3RotateX and its kin), as
// frame evaluation and the pose solver turn one.
void kaRotateMat3AboutAxis(float* rotation, int axis, float angle);

// "Translation", "Combination Translation", "Rotation", "Combination
// Rotation", or abbreviated "T", "CT", "R", "CR", for types 0 to 3; the null
// string for another code.
[[nodiscard]] KtStr kaTransformTypeName(int type, bool abbreviated);
// "tx", "ty", "tz", "rx", "ry", "rz" for codes 1 to 6; the null string for
// another code.
[[nodiscard]] KtStr kaChannelName(int code);
// The code of a channel name compared without regard to case; -1 for any
// other text (and for the null string).
[[nodiscard]] int kaChannelCode(const KtStr& name);
// For codes 1 to 6 sets the axis (X for 1 and 4, Y for 2 and 5, Z for 3 and
// 6) and the kind (kaTranslationKind for 1 to 3, kaRotationKind for 4 to 6)
// and returns true; another code leaves both untouched and returns false.
bool kaTransformChannel(int code, KtAxis& axis, int& kind);
// A new KaTranslation (codes 1 to 3) or KaRotation (codes 4 to 6) driven by
// id; null for another code. The caller owns it.
[[nodiscard]] KaUnlockedTransform* kaNewTransform(int code, int id);
// A new KaCombTranslation (codes 1 to 3) or KaCombRotation (codes 4 to 6)
// built from copies of the arrays; null for another code.
[[nodiscard]] KaUnlockedTransform* kaNewCombTransform(int code, const KtArray<int>& ids,
                                                      const KtArray<float>& coefficients, float constant);
