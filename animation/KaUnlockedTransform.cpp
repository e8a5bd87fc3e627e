/*
 * Gives the four one-axis transforms their behaviour and builds them from channel codes. Reading
 * runs from a frame through valueFromFrame into applyToMatrix, which hands the value to one of the
 * axis helpers; storeValueInFrame takes the opposite way. The base class picks the concrete class
 * from the type code and then uses static_cast, so a new type needs an entry in each of those
 * selections. Codes, names, axes and kinds are tied together by one table, which the free
 * functions and both factories share.
 */
#include "animation/KaUnlockedTransform.h"

#include "animation/kaFrameValuesPrivate.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "math/ktTransform.h"

#include <ostream>

// One hook per concrete class, shared by its instances. While it is null, callStaticHook returns
// null.
KaTransformHook KaTranslation::staticHook = nullptr;
KaTransformHook KaRotation::staticHook = nullptr;
KaTransformHook KaCombTranslation::staticHook = nullptr;
KaTransformHook KaCombRotation::staticHook = nullptr;

namespace {

// One row of the channel table. The row's position fixes its code, so the order of the rows
// matters: code 5 reads row 4, which is "ry", the Y axis and a rotation.
struct ChannelInfo {
    const char* name;
    KtAxis axis;
    int kind;
};

// Indexed by channel code - 1.
constexpr ChannelInfo kChannels[6] = {
    {"tx", ktXAxis, kaTranslationKind}, {"ty", ktYAxis, kaTranslationKind}, {"tz", ktZAxis, kaTranslationKind},
    {"rx", ktXAxis, kaRotationKind},    {"ry", ktYAxis, kaRotationKind},    {"rz", ktZAxis, kaRotationKind},
};

// Must hold before kChannels is indexed with code - 1.
bool isChannelCode(int code) { return code >= 1 && code <= 6; }

bool isKnownAxis(int axis) { return axis >= 0 && axis <= 2; }

void printSimple(std::ostream& os, const char* label, KtAxis axis, int id) {
    os << label << axis << "  ";
    kaWriteInt(os, id, 0);
}

void printCombination(std::ostream& os, const char* label, KtAxis axis, const KaSysVarComb& combination) {
    // The line end puts the combination's own output on a fresh line below the label and axis.
    os << label << axis << "  " << std::endl;
    combination.print(os);
}

}  // namespace

// --- KaUnlockedTransform ---------------------------------------------------------

bool KaUnlockedTransform::equals(const KaUnlockedTransform& other) const {
    // The subclasses call this first and cast other only when it returns true; the equal type code
    // is what makes their static_cast valid.
    return type == other.type && axis == other.axis;
}

int KaUnlockedTransform::channelCode() const {
    // An unknown axis falls back to X, so the result is still a usable code. A rotation about Z
    // (axis 2) gives 2 + 4 = 6, a translation along Z gives 2 + 1 = 3.
    const int axisIndex = isKnownAxis(axis) ? axis : 0;
    if (isTranslation()) return axisIndex + 1;
    if (isRotation()) return axisIndex + 4;
    return -1;
}

int KaUnlockedTransform::standardSlot() const {
    // An unknown axis shares slot 3 with tx, even for a rotation. For known axes a rotation about
    // Y gives 1 and a translation along Y gives 1 + 3 = 4.
    if (!isKnownAxis(axis)) return 3;
    return isRotation() ? axis : axis + 3;
}

KtStr KaUnlockedTransform::typeName(bool abbreviated) const { return kaTransformTypeName(type, abbreviated); }

KtStr KaUnlockedTransform::axisName(bool abbreviated) const {
    static const char* const names[3] = {"X", "Y", "Z"};
    // Checked before axis is used as an index into the three names.
    if (!isKnownAxis(axis)) return KtStr();
    KtStr name(names[axis]);
    if (!abbreviated) name.append("Axis");
    return name;
}

int KaUnlockedTransform::simpleVariableId() const {
    // The cast is chosen by the type code alone. A combination falls through to 0, the same answer
    // as an undriven simple transform, so callers that must tell them apart ask isCombination.
    if (type == kaTranslationType) return static_cast<const KaTranslation*>(this)->variableId;
    if (type == kaRotationType) return static_cast<const KaRotation*>(this)->variableId;
    return 0;
}

void KaUnlockedTransform::setVariableId(int id) {
    if (type == kaTranslationType) static_cast<KaTranslation*>(this)->variableId = id;
    if (type == kaRotationType) static_cast<KaRotation*>(this)->variableId = id;
}

KaSysVarComb* KaUnlockedTransform::combination() {
    // The cast goes to the concrete class first, and the return then converts to its second base,
    // KaSysVarComb, which adjusts the address. The result points into this transform and lives
    // only as long as it does.
    if (type == kaCombTranslationType) return static_cast<KaCombTranslation*>(this);
    if (type == kaCombRotationType) return static_cast<KaCombRotation*>(this);
    return nullptr;
}

const KaSysVarComb* KaUnlockedTransform::combination() const {
    // Reuses the type selection above; dropping const is harmless because that overload only
    // reads.
    return const_cast<KaUnlockedTransform*>(this)->combination();
}

KtDArray<int> KaUnlockedTransform::variableIds() const {
    KtDArray<int> ids;
    if (isSimple()) {
        // An id of 0 or below is left out, so the result can be empty.
        if (simpleVariableId() > 0) ids.append(simpleVariableId());
    } else if (const KaSysVarComb* sum = combination()) {
        ids = sum->variableIds;
    }
    return ids;
}

bool KaUnlockedTransform::usesVariable(int id) const {
    // The test for an id above 0 keeps a query for 0 from matching an undriven transform.
    if (isSimple()) return simpleVariableId() > 0 && simpleVariableId() == id;
    if (const KaSysVarComb* sum = combination())
        for (int termId : sum->variableIds)
            if (termId == id) return true;
    return false;
}

KaUnlockedTransform* KaUnlockedTransform::clone() const {
    // Each case runs the copy constructor of the concrete class, so a combination's terms and
    // constant come along. A type code without a case gives null, which callers have to expect.
    switch (type) {
        case kaTranslationType: return new KaTranslation(*static_cast<const KaTranslation*>(this));
        case kaCombTranslationType: return new KaCombTranslation(*static_cast<const KaCombTranslation*>(this));
        case kaRotationType: return new KaRotation(*static_cast<const KaRotation*>(this));
        case kaCombRotationType: return new KaCombRotation(*static_cast<const KaCombRotation*>(this));
        default: return nullptr;
    }
}

// --- Simple transforms -----------------------------------------------------------

void* KaTranslation::callStaticHook(void* argument) { return staticHook ? staticHook(*this, argument) : nullptr; }

// The guard leaves m untouched for an undriven transform.
void KaTranslation::applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const {
    // Negative ids are never produced by the readers and count as undriven.
    if (variableId > 0) kaTranslateAlongAxis(m, axis, valueFromFrame(frame));
}

float KaTranslation::valueFromFrame(const KaFrame& frame) const { return kaFrameValue(frame, variableId); }

void KaTranslation::storeValueInFrame(KaFrame& frame, float value) const {
    kaStoreFrameValue(frame, variableId, value);
}

void KaTranslation::print(std::ostream& os) const {
    printSimple(os, "Translation  ", axis, variableId);
}

bool KaTranslation::equals(const KaUnlockedTransform& other) const {
    // The base comparison has to stay on the left: it stops the evaluation before the cast when
    // other is of another class.
    return KaUnlockedTransform::equals(other) && static_cast<const KaTranslation&>(other).variableId == variableId;
}

void* KaRotation::callStaticHook(void* argument) { return staticHook ? staticHook(*this, argument) : nullptr; }

void KaRotation::applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const {
    // Same guard as for translations; the value is taken as an angle in radians.
    if (variableId > 0) kaRotateAboutAxis(m, axis, valueFromFrame(frame));
}

float KaRotation::valueFromFrame(const KaFrame& frame) const { return kaFrameValue(frame, variableId); }

void KaRotation::storeValueInFrame(KaFrame& frame, float value) const { kaStoreFrameValue(frame, variableId, value); }

void KaRotation::print(std::ostream& os) const {
    printSimple(os, "Rotation  ", axis, variableId);
}

bool KaRotation::equals(const KaUnlockedTransform& other) const {
    return KaUnlockedTransform::equals(other) && static_cast<const KaRotation&>(other).variableId == variableId;
}

// --- Combination transforms ------------------------------------------------------

void* KaCombTranslation::callStaticHook(void* argument) { return staticHook ? staticHook(*this, argument) : nullptr; }

void KaCombTranslation::applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const {
    // There is no test for being driven here, because a combination's constant counts even when it
    // has no terms.
    kaTranslateAlongAxis(m, axis, valueFromFrame(frame));
}

float KaCombTranslation::valueFromFrame(const KaFrame& frame) const { return evaluate(frame); }

void KaCombTranslation::storeValueInFrame(KaFrame& frame, float value) const { distribute(frame, value); }

void KaCombTranslation::print(std::ostream& os) const { printCombination(os, "CombTranslation  ", axis, *this); }

bool KaCombTranslation::equals(const KaUnlockedTransform& other) const {
    // Two casts are needed because KaUnlockedTransform and KaSysVarComb are unrelated bases: down
    // to the concrete class, then up to the combination. The qualified call picks the comparison
    // of terms instead of this override.
    return KaUnlockedTransform::equals(other) &&
           KaSysVarComb::equals(static_cast<const KaSysVarComb&>(static_cast<const KaCombTranslation&>(other)));
}

void* KaCombRotation::callStaticHook(void* argument) { return staticHook ? staticHook(*this, argument) : nullptr; }

void KaCombRotation::applyToMatrix(const KaFrame& frame, KtCoordSystem& m) const {
    // As for KaCombTranslation, applied without a guard, so a constant alone still turns m.
    kaRotateAboutAxis(m, axis, valueFromFrame(frame));
}

float KaCombRotation::valueFromFrame(const KaFrame& frame) const { return evaluate(frame); }

void KaCombRotation::storeValueInFrame(KaFrame& frame, float value) const { distribute(frame, value); }

void KaCombRotation::print(std::ostream& os) const { printCombination(os, "CombRotation  ", axis, *this); }

bool KaCombRotation::equals(const KaUnlockedTransform& other) const {
    return KaUnlockedTransform::equals(other) &&
           KaSysVarComb::equals(static_cast<const KaSysVarComb&>(static_cast<const KaCombRotation&>(other)));
}

// --- Free functions --------------------------------------------------------------

void kaTranslateAlongAxis(KtCoordSystem& m, int axis, float distance) {
    // Another axis value falls to the default and leaves m as it is; the two rotation helpers
    // below do the same.
    switch (axis) {
        case 0: ktMat4TranslateX(m, distance); break;
        case 1: ktMat4TranslateY(m, distance); break;
        case 2: ktMat4TranslateZ(m, distance); break;
        default: break;
    }
}

void kaRotateAboutAxis(KtCoordSystem& m, int axis, float angle) {
    switch (axis) {
        case 0: ktMat4RotateX(m, angle); break;
        case 1: ktMat4RotateY(m, angle); break;
        case 2: ktMat4RotateZ(m, angle); break;
        default: break;
    }
}

void kaRotateMat3AboutAxis(float* rotation, int axis, float angle) {
    switch (axis) {
        case 0: ktMat3RotateX(rotation, angle); break;
        case 1: ktMat3RotateY(rotation, angle); break;
        case 2: ktMat3RotateZ(rotation, angle); break;
        default: break;
    }
}

KtStr kaTransformTypeName(int type, bool abbreviated) {
    static const char* const longNames[4] = {"Translation", "Combination Translation", "Rotation",
                                             "Combination Rotation"};
    static const char* const shortNames[4] = {"T", "CT", "R", "CR"};
    // Keeps the index inside the two four-entry tables.
    if (type < 0 || type > 3) return KtStr();
    return KtStr(abbreviated ? shortNames[type] : longNames[type]);
}

KtStr kaChannelName(int code) { return isChannelCode(code) ? KtStr(kChannels[code - 1].name) : KtStr(); }

int kaChannelCode(const KtStr& name) {
    // The null string is turned away before any comparison.
    if (name.isNull()) return -1;
    // Tries the codes in table order, so "RY" matches row 4 and gives 5.
    for (int code = 1; code <= 6; ++code)
        if (name.compareNoCase(kChannels[code - 1].name) == 0) return code;
    return -1;
}

bool kaTransformChannel(int code, KtAxis& axis, int& kind) {
    // Returns before either output is written, so a caller's initial values survive a bad code.
    if (!isChannelCode(code)) return false;
    axis = kChannels[code - 1].axis;
    kind = kChannels[code - 1].kind;
    return true;
}

// The id is stored without a check, and 0 builds an undriven transform. Code 6 with id 9 takes row
// 5 and gives a rotation about Z driven by variable 9.
KaUnlockedTransform* kaNewTransform(int code, int id) {
    if (!isChannelCode(code)) return nullptr;
    const ChannelInfo& channel = kChannels[code - 1];
    if (channel.kind == kaTranslationKind) return new KaTranslation(channel.axis, id);
    return new KaRotation(channel.axis, id);
}

KaUnlockedTransform* kaNewCombTransform(int code, const KtArray<int>& ids, const KtArray<float>& coefficients,
                                        float constant) {
    if (!isChannelCode(code)) return nullptr;
    const ChannelInfo& channel = kChannels[code - 1];
    // The constructors take the coefficients before the ids, the reverse of this function's
    // parameter order.
    if (channel.kind == kaTranslationKind) return new KaCombTranslation(channel.axis, coefficients, ids, constant);
    return new KaCombRotation(channel.axis, coefficients, ids, constant);
}
