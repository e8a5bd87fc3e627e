/*
 * Keeps an ordered list of transform pointers and offers editing, lookup and order queries on it.
 * Copying goes through clone, so two lists never come to share a transform that way, while
 * insertAt and insertAfterSlot store the very pointer they are given. Lookups return borrowed
 * pointers to the first match, so list order decides between duplicates. Null entries are
 * tolerated by the queries and skipped when cloning.
 */
#include "animation/KaUnlockedTransformList.h"

#include <algorithm>

// The base starts empty on purpose: copying it would put the other list's pointers in here next to
// the clones.
KaUnlockedTransformList::KaUnlockedTransformList(const KaUnlockedTransformList& other)
    : KtDArray<KaUnlockedTransform*>() {
    appendClones(other);
}

// --- Building and editing ---------------------------------------------------------

void KaUnlockedTransformList::appendClones(const KaUnlockedTransformList& other) {
    // Counted first: other may be this list.
    const int n = other.count;
    // When other is this list, count grows with each append, and the fixed n ends the loop: two
    // entries become four. Null entries are dropped, so positions can shift.
    for (int i = 0; i < n; ++i)
        if (other.data[i]) appendClone(*other.data[i]);
}

void KaUnlockedTransformList::assign(const KaUnlockedTransformList& other) {
    // Without this test, assigning a list to itself would empty the source before it is cloned.
    if (&other == this) return;
    setSize(0);
    appendClones(other);
}

void KaUnlockedTransformList::appendClone(const KaUnlockedTransform& t) {
    if (KaUnlockedTransform* copy = t.clone()) append(copy);
}

void KaUnlockedTransformList::appendTransform(int code, int id) {
    // A code outside 1 to 6 yields null and adds nothing.
    if (KaUnlockedTransform* t = kaNewTransform(code, id)) append(t);
}

void KaUnlockedTransformList::appendCombTransform(int code, const KtArray<int>& ids,
                                                  const KtArray<float>& coefficients, float constant) {
    if (KaUnlockedTransform* t = kaNewCombTransform(code, ids, coefficients, constant)) append(t);
}

void KaUnlockedTransformList::insertAt(int index, KaUnlockedTransform* t) { insert(index, 1, t); }

void KaUnlockedTransformList::insertTransformAt(int index, int code, int id) {
    KaUnlockedTransform* t = kaNewTransform(code, id);
    if (!t) return;
    // An index outside the list means the end: with three entries, -1 and 7 both insert at 3.
    insertAt(index >= 0 && index < count ? index : count, t);
}

void KaUnlockedTransformList::insertCombTransformAt(int index, int code, const KtArray<int>& ids,
                                                    const KtArray<float>& coefficients, float constant) {
    KaUnlockedTransform* t = kaNewCombTransform(code, ids, coefficients, constant);
    if (!t) return;
    insertAt(index >= 0 && index < count ? index : count, t);
}

// Only the first transform in the slot counts. On false, t was not stored and stays with the
// caller.
bool KaUnlockedTransformList::insertAfterSlot(int slot, KaUnlockedTransform* t) {
    if (!t) return false;
    for (int i = 0; i < count; ++i) {
        if (data[i] && data[i]->standardSlot() == slot) {
            insertAt(i + 1, t);
            return true;
        }
    }
    return false;
}

void KaUnlockedTransformList::replaceAt(int index, const KaUnlockedTransform& t) {
    if (index < 0 || index >= count) return;
    // The clone is made first: t may be the transform being replaced.
    KaUnlockedTransform* copy = t.clone();
    // A failed clone leaves the old entry in place, as the delete comes only after this test.
    if (!copy) return;
    delete data[index];
    data[index] = copy;
}

// --- Queries ----------------------------------------------------------------------

KaUnlockedTransform* KaUnlockedTransformList::findByTypeAndAxis(int type, int axis) const {
    // Compares the exact type code, so a combination is not found under the simple type;
    // findByChannel accepts either.
    for (KaUnlockedTransform* t : *this)
        if (t && t->type == type && t->axis == axis) return t;
    return nullptr;
}

KaUnlockedTransform* KaUnlockedTransformList::findByChannel(int code) const {
    KtAxis axis = ktXAxis;
    int kind = 0;
    if (!kaTransformChannel(code, axis, kind)) return nullptr;
    for (KaUnlockedTransform* t : *this) {
        if (!t || t->axis != axis) continue;
        // Code 5 finds a KaRotation or a KaCombRotation about Y, whichever comes first.
        if (kind == kaTranslationKind ? t->isTranslation() : t->isRotation()) return t;
    }
    return nullptr;
}

KaUnlockedTransform* KaUnlockedTransformList::findByStandardSlot(int slot) const {
    for (KaUnlockedTransform* t : *this)
        if (t && t->standardSlot() == slot) return t;
    return nullptr;
}

int KaUnlockedTransformList::channelCodeAt(int index) const {
    // Gives -1 for a missing position as well as a null entry, which lets the callers below probe
    // six positions without checking count.
    if (index < 0 || index >= count || !data[index]) return -1;
    return data[index]->channelCode();
}

void KaUnlockedTransformList::channelCodes(KtList<int>& codes) const {
    codes.removeAll();
    // The result has six codes whatever the list's length: tx, rz gives 1, 6, -1, -1, -1, -1.
    // Entries past the sixth are not reported.
    for (int i = 0; i < 6; ++i) codes.append(channelCodeAt(i));
}

bool KaUnlockedTransformList::hasDriven(bool translation, int axis) const {
    for (const KaUnlockedTransform* t : *this) {
        if (!t || (translation ? !t->isTranslation() : !t->isRotation())) continue;
        // A negative axis matches every axis. Combinations count as driven even without terms.
        if ((axis < 0 || t->axis == axis) && t->isDriven()) return true;
    }
    return false;
}

// Appends to out without clearing it and keeps duplicates, as do the translation and rotation
// variants.
void KaUnlockedTransformList::variableIds(KtDArray<int>& out) const {
    for (const KaUnlockedTransform* t : *this)
        if (t)
            for (int id : t->variableIds()) out.append(id);
}

void KaUnlockedTransformList::translationVariableIds(KtDArray<int>& out) const {
    for (const KaUnlockedTransform* t : *this)
        if (t && t->isTranslation())
            for (int id : t->variableIds()) out.append(id);
}

void KaUnlockedTransformList::rotationVariableIds(KtDArray<int>& out) const {
    for (const KaUnlockedTransform* t : *this)
        if (t && t->isRotation())
            for (int id : t->variableIds()) out.append(id);
}

bool KaUnlockedTransformList::usesVariable(int id) const {
    for (const KaUnlockedTransform* t : *this)
        if (t && t->usesVariable(id)) return true;
    return false;
}

void KaUnlockedTransformList::transformsUsingVariable(KtList<const KaUnlockedTransform*>& out, int id) const {
    // The pointers are borrowed, and a transform appears once even when several of its terms use
    // id.
    for (const KaUnlockedTransform* t : *this)
        if (t && t->usesVariable(id)) out.append(t);
}

int KaUnlockedTransformList::rotationOrder(int* codes, int room) const {
    int found = 0;
    for (const KaUnlockedTransform* t : *this) {
        if (!t || !t->isRotation() || t->axis < 0 || t->axis > 2) continue;
        // Writing stops at room but counting goes on, so the result may exceed room. Rotations
        // about Z, X, Y with room 2 store 3, 1 and return 3.
        if (found < room) codes[found] = t->axis + 1;
        ++found;
    }
    return found;
}

int KaUnlockedTransformList::channelRotationOrder(int* codes, int room) const {
    int found = 0;
    for (int i = 0; i < 6; ++i) {
        const int code = channelCodeAt(i);
        // Codes 4 to 6 become 1 to 3. Because channelCode treats an unknown axis as X, such a
        // rotation is reported here as 1, whereas rotationOrder skips it.
        if (code < 4 || code > 6) continue;
        if (found < room) codes[found] = code - 3;
        ++found;
    }
    return found;
}

void KaUnlockedTransformList::drivenRotationOrder(KtDArray<int>& out) const {
    out.setSize(0);
    int codes[3] = {0, 0, 0};
    // rotationOrder may count more than the three codes that fit, so the loop bound is capped to
    // the array.
    const int found = std::min(rotationOrder(codes, 3), 3);
    for (int i = 0; i < found; ++i) {
        // The question is put per axis, not per entry. If Z is undriven and Y and X are driven,
        // the order 3, 2, 1 leaves 2, 1 in out.
        const bool driven = codes[i] == 1 ? hasDrivenRotationX() : codes[i] == 2 ? hasDrivenRotationY()
                                                                                   : hasDrivenRotationZ();
        if (driven) out.append(codes[i]);
    }
}
