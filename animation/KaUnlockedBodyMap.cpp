/*
 * Keeps the channels of one body as an owned list of transforms, each driven by a variable, a
 * linear combination or nothing. Channels arrive from code and id lists or from a text record, and
 * the record path ends by putting them into normal order, which the other edits can also ask for.
 * The body's named attributes live beside the channels; their values go into a frame variable
 * where the id names one, and otherwise into the frame's tags as text. Renumbering has to reach
 * transforms, attributes and scales together, since they all refer to variables by id.
 */
#include "animation/KaUnlockedBodyMap.h"

#include "animation/KaTagIndexPrivate.h"
#include "animation/KaTagValueList.h"
#include "animation/KaVar.h"
#include "animation/kaFrameTagsPrivate.h"
#include "animation/kaFrameValuesPrivate.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "model/KaBody.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/streams/ktNumberOutput.h"
#include "toolkit/strings/ktNumberScan.h"

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// A vector gives setChannels access by position, which it needs to look up an id by channel code.
std::vector<int> valuesOf(const KtList<int>& list) {
    std::vector<int> values;
    for (const int& value : KtListRange(list)) values.push_back(value);
    return values;
}

void reportPieces(const std::string& text) { ktReportErrorStr(KtStr(text.c_str())); }

// One entry of a record, for channel code j; null after an error.
std::unique_ptr<KaUnlockedTransform> readEntry(std::istream& in, int j, int bodyId) {
    int k = 0;
    if (!kaExtractInt(in, k)) {
        ktReportError("Unable to read system variable id for transform #%d, body %d.", j, bodyId);
        return nullptr;
    }
    // Just the upper bound is tested here, because a negative number is valid and announces a
    // combination.
    if (k > kaMaxVariableId) {
        ktReportError("Invalid system variable id %d for transform #%d, body %d.", k, j, bodyId);
        return nullptr;
    }
    // Zero makes an undriven transform and a positive k one driven by that variable. Below zero, k
    // encodes the term count as -(k + 1): -1 is a bare constant, -3 a constant followed by two id
    // and coefficient pairs.
    if (k >= 0) return std::unique_ptr<KaUnlockedTransform>(kaNewTransform(j, k));

    float constant = 0;
    if (!kaExtractFloat(in, constant)) {
        ktReportError("Unable to read constant for linear combination for transform #%d, body %d.", j, bodyId);
        return nullptr;
    }
    // -(k + 1) cannot overflow, also for the smallest int.
    const int terms = -(k + 1);
    KtDArray<int> ids;
    KtDArray<float> coefficients;
    // The arrays grow as pairs are read, so a count that the record does not
    // hold ends with a read error.
    for (int i = 0; i < terms; ++i) {
        int id = 0;
        float coefficient = 0;
        if (!kaExtractInt(in, id) || !kaExtractFloat(in, coefficient)) {
            reportPieces("Cannot read sysvar/coefficent pair for transform #" + std::to_string(j) + ", body id " +
                         std::to_string(bodyId) + ".");
            return nullptr;
        }
        // Unlike the single id above, a term may not use 0: a combination has no undriven terms.
        if (id < 1 || id > kaMaxVariableId) {
            reportPieces(std::string("Invalid system variable id in linear combination ") + "for transform #" +
                         std::to_string(j) + ", body id " + std::to_string(bodyId) + ".");
            return nullptr;
        }
        ids.append(id);
        coefficients.append(coefficient);
    }
    return std::unique_ptr<KaUnlockedTransform>(kaNewCombTransform(j, ids, coefficients, constant));
}

}  // namespace

// --- KaBodyMapAttribute ------------------------------------------------------------

KtStr KaBodyMapAttribute::tagName(int bodyId) const {
    // Body 7 with the name "mass" gives "body7.mass"; a null name gives "body7.". Storing and
    // reading both build the tag here, so a change to the form would orphan values already held in
    // frames.
    std::string tag = "body" + std::to_string(bodyId) + ".";
    if (!name.isNull()) tag += name.c_str();
    return KtStr(tag.c_str());
}

// Builds a tag index for this single store. Code that stores many attributes into one frame can
// keep one index and call kaStoreAttributeValue directly.
void KaBodyMapAttribute::storeValue(KaFrame& frame, int bodyId, double value) const {
    KaTagIndex tags(frame.tags);
    kaStoreAttributeValue(*this, frame, bodyId, value, tags);
}

bool KaBodyMapAttribute::valueFromFrame(double& out, int bodyId, const KaFrame& frame) const {
    return kaAttributeValueFromFrame(*this, out, bodyId, frame, KaTagIndex::reading(frame.tags));
}

void kaStoreAttributeValue(const KaBodyMapAttribute& attribute, KaFrame& frame, int bodyId, double value,
                           KaTagIndex& tags) {
    const int variableId = attribute.variableId;
    if (kaNamesFrameValue(frame, variableId)) {
        // Narrowing comes before rounding, so the rounding works on the value as a float would
        // hold it.
        const float narrowed = ktNarrowToFloat(value);
        float stored = narrowed;
        if (attribute.valueType == 3 || attribute.valueType == 4) {
            // Rounded in double precision and kept as a double, so that values
            // beyond the range of int are rounded too.
            double rounded = std::floor(static_cast<double>(narrowed) + 0.5);
            // Type 4 ends as 0 or 1: 2.6 rounds to 3 and becomes 1, -0.7 rounds to -1 and becomes
            // 0. A NaN fails both comparisons and becomes 0 as well. Type 3 keeps the rounded
            // number, with halves going up: 2.5 gives 3 and -2.5 gives -2.
            if (attribute.valueType == 4) rounded = rounded > 1 ? 1 : rounded >= 0 ? rounded : 0;
            stored = static_cast<float>(rounded);
        }
        kaStoreFrameValue(frame, variableId, stored);
        return;
    }
    // No frame value belongs to the id, so the value is kept as text under the body's tag, in
    // double precision and without the rounding above.
    KtOSStream text;
    ktWriteFullDouble(text, value);
    tags.set(attribute.tagName(bodyId), KtStr(text.text()));
}

bool kaAttributeValueFromFrame(const KaBodyMapAttribute& attribute, double& out, int bodyId, const KaFrame& frame,
                               const KaTagIndex& tags) {
    // The same test as in kaStoreAttributeValue picks the place, so a value is looked for where it
    // was stored. When the frame has no tags or lacks this tag, the result is false and out keeps
    // its old value.
    if (kaNamesFrameValue(frame, attribute.variableId)) {
        out = kaFrameValue(frame, attribute.variableId);
        return true;
    }
    if (!frame.tags) return false;
    const KtStr text = tags.value(attribute.tagName(bodyId));
    if (text.isNull()) return false;
    return text.toDouble(&out);
}

// --- KaUnlockedBodyMap ---------------------------------------------------------------

KaUnlockedBodyMap::KaUnlockedBodyMap(int id, const KtList<int>& codes, const KtList<int>& ids) : bodyId(id) {
    setChannels(codes, ids);
}

KaUnlockedBodyMap::KaUnlockedBodyMap(const KaUnlockedBodyMap& other)
    : KaUnlockedTransformList(other), bodyId(other.bodyId), attributes(other.attributes) {
    for (int axis = 0; axis < 3; ++axis) scaleVariableIds[axis] = other.scaleVariableIds[axis];
}

KaUnlockedBodyMap::~KaUnlockedBodyMap() { deleteTransforms(); }

// The map owns its transforms, so this is the way to empty the list for good. setSize(0) follows
// at once so that no deleted pointer stays reachable.
void KaUnlockedBodyMap::deleteTransforms() {
    for (int i = count - 1; i >= 0; --i) delete data[i];
    setSize(0);
}

void KaUnlockedBodyMap::setChannels(const KtList<int>& codes, const KtList<int>& ids) {
    clear();
    const std::vector<int> codeValues = valuesOf(codes);
    const std::vector<int> idValues = valuesOf(ids);
    for (std::size_t i = 0; i < codeValues.size() && i < 6; ++i) {
        const int code = codeValues[i];
        // The codes give the order of the channels, while the ids are looked up by code, not by
        // position. Codes 3, 1 with ids 10, 11, 12 append channel 3 with id 12, then channel 1
        // with id 10. A code outside 1 to 6, or one without an id, is skipped.
        if (code < 1 || code > 6 || static_cast<std::size_t>(code) > idValues.size()) continue;
        appendTransform(code, idValues[code - 1]);
    }
}

// Resets transforms and scale ids; bodyId and the attributes stay, so setChannels can replace the
// channels of an existing map.
void KaUnlockedBodyMap::clear() {
    deleteTransforms();
    for (int& id : scaleVariableIds) id = 0;
}

void KaUnlockedBodyMap::assign(const KaUnlockedBodyMap& other) {
    // Without this test, self-assignment would delete the transforms that are about to be cloned.
    if (&other == this) return;
    deleteTransforms();
    appendClones(other);
    bodyId = other.bodyId;
    attributes = other.attributes;
}

bool KaUnlockedBodyMap::equals(const KaUnlockedBodyMap& other) const {
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i) {
        // A null entry matches only another null entry. The comparison goes position by position,
        // so the same channels in a different order are unequal.
        if (!data[i] || !other.data[i]) {
            if (data[i] != other.data[i]) return false;
        } else if (!data[i]->equals(*other.data[i])) {
            return false;
        }
    }
    if (attributes.count != other.attributes.count) return false;
    for (int i = 0; i < attributes.count; ++i) {
        const KaBodyMapAttribute& mine = attributes.data[i];
        const KaBodyMapAttribute& theirs = other.attributes.data[i];
        if (mine.name != theirs.name || mine.variableId != theirs.variableId) return false;
    }
    return true;
}

KaBodyMapAttribute* KaUnlockedBodyMap::findAttribute(const KtStr& name, int* index) {
    // Shares the search with the const form; the cast takes off just the const that was added for
    // the call.
    return const_cast<KaBodyMapAttribute*>(static_cast<const KaUnlockedBodyMap*>(this)->findAttribute(name, index));
}

const KaBodyMapAttribute* KaUnlockedBodyMap::findAttribute(const KtStr& name, int* index) const {
    // Set before any return, so a caller that passes index reads -1 whenever nothing is found. The
    // search ignores case and the first match wins.
    if (index) *index = -1;
    if (name.isNull()) return nullptr;
    for (int i = 0; i < attributes.count; ++i) {
        const KaBodyMapAttribute& attribute = attributes.data[i];
        if (!attribute.name.isNull() && attribute.name.compareNoCase(name.c_str()) == 0) {
            if (index) *index = i;
            return &attribute;
        }
    }
    return nullptr;
}

bool KaUnlockedBodyMap::hasTypedAttribute() const {
    for (const KaBodyMapAttribute& attribute : attributes)
        if (attribute.isTyped()) return true;
    return false;
}

void KaUnlockedBodyMap::remapVariableIds(const KtArray<int>& table) {
    // The table holds the new id of variable id at position id - 1. With the table 4, 2, id 1
    // becomes 4 and 2 stays 2, while 0 and 7 lie outside it and are kept, so undriven channels
    // stay undriven. Calling this twice with one table would renumber twice.
    const auto remapped = [&](int id) { return id >= 1 && id <= table.count ? table.data[id - 1] : id; };
    for (KaUnlockedTransform* t : *this) {
        if (!t) continue;
        if (t->isSimple()) {
            t->setVariableId(remapped(t->simpleVariableId()));
        } else if (KaSysVarComb* sum = t->combination()) {
            for (int& id : sum->variableIds) id = remapped(id);
        }
    }
    // The attributes and scales travel in the same frames as the transforms,
    // so they follow the same renumbering.
    for (KaBodyMapAttribute& attribute : attributes) attribute.variableId = remapped(attribute.variableId);
    for (int& id : scaleVariableIds) id = remapped(id);
}

void KaUnlockedBodyMap::normalizedChannelOrder(KaUnlockedTransformList& ordered) const {
    // Borrowed pointers: the list deletes nothing. placed holds what ordered
    // holds, so that telling whether a transform is placed walks nothing.
    std::unordered_set<const KaUnlockedTransform*> placed;
    // Driven transforms keep their relative order, because the order in which rotations and
    // translations are applied affects the pose. The undriven ones are then fitted in around them.
    for (KaUnlockedTransform* t : *this) {
        if (t && t->isDriven()) {
            ordered.append(t);
            placed.insert(t);
        }
    }

    // The undriven transform of a slot, unless it is placed already.
    const auto undriven = [&](int slot) -> KaUnlockedTransform* {
        KaUnlockedTransform* t = findByStandardSlot(slot);
        return t && placed.count(t) == 0 ? t : nullptr;
    };
    // Places the undriven transform of a slot after the first transform of
    // the anchor slot, when both are there.
    const auto placeAfter = [&](int anchor, int slot) {
        KaUnlockedTransform* t = undriven(slot);
        if (ordered.insertAfterSlot(anchor, t)) placed.insert(t);
    };

    // Translation X has no anchor and goes to the front; it is the start of the chain below.
    if (!ordered.hasDrivenTranslationX()) {
        if (KaUnlockedTransform* tx = undriven(3)) {
            ordered.insert(0, 1, tx);
            placed.insert(tx);
        }
    }
    // The order of these calls matters, since each one anchors on the slot handled just before it.
    // With all six undriven the result is the slots 3, 4, 5, 2, 1, 0: translations X, Y, Z, then
    // rotations Z, Y, X.
    if (!ordered.hasDrivenTranslationY()) placeAfter(3, 4);
    if (!ordered.hasDrivenTranslationZ()) placeAfter(4, 5);
    if (!ordered.hasDrivenRotationZ()) placeAfter(5, 2);
    if (!ordered.hasDrivenRotationY()) placeAfter(2, 1);
    if (!ordered.hasDrivenRotationX()) placeAfter(1, 0);

    // A list that lacks a channel may leave an anchor missing; whatever could
    // not be placed follows at the end, so that no transform is lost.
    for (KaUnlockedTransform* t : *this)
        if (t && placed.insert(t).second) ordered.append(t);
}

void KaUnlockedBodyMap::normalizeChannelOrder() {
    KaUnlockedTransformList ordered;
    normalizedChannelOrder(ordered);
    // Empties the list without deleting: ordered holds the same pointers, which are appended again
    // below. deleteTransforms here would leave them dangling.
    setSize(0);
    for (KaUnlockedTransform* t : ordered) append(t);
}

bool KaUnlockedBodyMap::hasNormalChannelOrder() const {
    KaUnlockedTransformList ordered;
    normalizedChannelOrder(ordered);
    // The counts differ when the list holds a null entry, because the normal order leaves those
    // out. Otherwise the pointers are compared, and this list is not changed.
    if (ordered.count != count) return false;
    for (int i = 0; i < count; ++i)
        if (ordered.data[i] != data[i]) return false;
    return true;
}

void KaUnlockedBodyMap::completeChannels() {
    // Indexed directly by channel code, so element 0 is unused.
    bool present[7] = {false, false, false, false, false, false, false};
    for (const KaUnlockedTransform* t : *this) {
        if (!t) continue;
        const int code = t->channelCode();
        if (code >= 1 && code <= 6) present[code] = true;
    }
    for (int code = 1; code <= 6; ++code)
        if (!present[code]) appendTransform(code, 0);
    normalizeChannelOrder();
}

// A record holds the body id, six channel codes, then six entries. The codes state the list order,
// but the entries follow in the order of codes 1 to 6. On failure the transform list is as it was
// before the call, though bodyId may already have changed.
bool KaUnlockedBodyMap::read(std::istream& in) {
    if (!kaExtractInt(in, bodyId)) {
        ktReportError("Error reading body id\n");
        return false;
    }
    // The id indexes the mapping's body-map table.
    if (bodyId < 0 || bodyId > kaMaxBodyId) {
        ktReportError("Invalid body id %d.", bodyId);
        return false;
    }

    int codes[6] = {0, 0, 0, 0, 0, 0};
    bool seen[7] = {false, false, false, false, false, false, false};
    for (int& code : codes) {
        if (!kaExtractInt(in, code)) {
            reportPieces("Cannot read transformation type for body id " + std::to_string(bodyId) + ".");
            return false;
        }
        if (code < 1 || code > 6) {
            ktReportError("Invalid transformation type (%d) for body id %d.", code, bodyId);
            return false;
        }
        // Each entry goes into the list once: a repeated code would put one
        // transform in two places.
        if (seen[code]) {
            ktReportError("Duplicate transformation type (%d) for body id %d.", code, bodyId);
            return false;
        }
        seen[code] = true;
    }

    // The entries are owned here until all six are read, so an early return frees those already
    // made.
    std::unique_ptr<KaUnlockedTransform> entries[7];
    for (int j = 1; j <= 6; ++j) {
        entries[j] = readEntry(in, j, bodyId);
        if (!entries[j]) return false;
    }
    // With codes 4 5 6 3 2 1 the fourth entry is appended first. Six distinct codes from 1 to 6
    // name every entry once, so each release hands over a real transform.
    for (int code : codes) append(entries[code].release());
    normalizeChannelOrder();
    return true;
}

KaUnlockedBodyMap* KaUnlockedBodyMap::readNew(std::istream& in) {
    // The map is freed if reading fails; on success the caller receives it and must delete it.
    auto map = std::make_unique<KaUnlockedBodyMap>();
    if (!map->read(in)) return nullptr;
    return map.release();
}

void KaUnlockedBodyMap::print(std::ostream& os) const {
    kaWriteInt(os, bodyId, 0);
    os << "  ";
    for (int i = 0; i < count; ++i) {
        // The line end goes between transforms, so the first shares its line with the body id and
        // none follows the last.
        if (i > 0) os << std::endl;
        if (data[i]) data[i]->print(os);
    }
}

std::ostream& operator<<(std::ostream& os, const KaUnlockedBodyMap& map) {
    map.print(os);
    return os;
}
