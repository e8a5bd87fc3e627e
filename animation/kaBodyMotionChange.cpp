// Changing the motion of a body from another body's motion: pairing the
// variables of the two bodies, copying poses frame by frame, and adding
// relative motion on top of a base motion.
#include "animation/kaBodyMotionChange.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/kaFrameEvaluation.h"
#include "animation/kaFrameValuesPrivate.h"
#include "animation/kaMotionConversion.h"
#include "math/KtPoint.h"
#include "math/ktMat3.h"
#include "model/KaBody.h"
#include "model/kaBodyWalks.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

// The options of every solve made here.
constexpr KaSolveOptions kSolveOptions{false, true, 0.1f};
// Passed with kSolveOptions to all the solves below, so copied, added and extracted poses are
// solved under the same settings.
constexpr float kTranslationTolerance = 0.1f;

// The body's name for a message; "" for a body without one.
KtStr nameOf(const KaGenericBody& body) {
    // A body can return no name pointer or a null string; both become "" so that the %s arguments
    // have a string to print. The result is a copy, and where it is used as nameOf(x).c_str() that
    // temporary lives until the end of the whole reporting statement.
    const KtStr* name = body.name();
    return name && !name->isNull() ? *name : KtStr("");
}

// The result can be null, and callers must test it: the pose functions skip such a body, while the
// structural pairing reports it when the other side does have a map.
const KaUnlockedBodyMap* bodyMapOf(const KaMapping& mapping, const KaGenericBody& body) {
    return mapping.findBodyMap(body.id());
}

// A null selection means no restriction. Otherwise the wrapper's slot is looked up in the channel
// list, which numbers translations first, unlike the standard slots stored in KaVariableUse.
bool selects(const KtArray<int>* selection, const KaTransformWrapper& wrapper, bool asTranslation) {
    return !selection || kaIsSlotSelected(*selection, wrapper, asTranslation);
}

// A view without a body map gives false, so the relative-motion functions then take their
// angle-by-angle path instead of solving a relative rotation.
bool drivesAllRotations(const KaReadOnlyBodyMapWrapper& view) {
    return view.bodyMap && view.bodyMap->hasDrivenRotationX() && view.bodyMap->hasDrivenRotationY() &&
           view.bodyMap->hasDrivenRotationZ();
}

// A frame read while another is written is copied first when the two are
// the same object.
const KaFrame& readable(const KaFrame& read, const KaFrame& written, std::optional<KaFrame>& copy) {
    // The copy lives in the caller's optional, so that optional must outlive the returned
    // reference. With different objects nothing is copied and the original is returned.
    return &read == &written ? copy.emplace(read) : read;
}

// kaChangeBodyMotionStep with the locked set given.
void collectUses(KaVariableUseIndex& index, const KaGenericBody* top, const KaMapping& mapping,
                 const KaLockedVariableSet* locked, bool recurse, const KtArray<int>* selection) {
    // A negative count is treated as 0 so that the frame below gets a valid size.
    const int variableCount = mapping.variableCount > 0 ? mapping.variableCount : 0;
    const KaFrame zeros(1, variableCount);
    auto visit = [&](const KaGenericBody& body) {
        const KaUnlockedBodyMap* map = bodyMapOf(mapping, body);
        for (int i = 0; map && i < map->count; ++i) {
            const KaUnlockedTransform* t = map->data[i];
            // Null entries and types outside 0 to 3 contribute no use.
            if (!t || t->type < 0 || t->type > 3) continue;
            // A simple transform with id 0 or below is driven by no variable, so there is nothing
            // to index.
            if (t->isSimple() && t->simpleVariableId() <= 0) continue;
            const KaTransformWrapper wrapper(t, locked);
            if (!selects(selection, wrapper, t->isTranslation())) continue;
            const int slot = t->standardSlot();
            if (t->isSimple()) {
                int id = 0;
                // A locked variable gives no entry, because the wrapper then returns false. The
                // coefficient of 1 lets a simple transform match a combination term with
                // coefficient 1 in the same slot.
                if (wrapper.unlockedSimpleVariable(id)) index[id].append(KaVariableUse{id, slot, 1.0f, body.id()});
            } else if (const KaSysVarComb* combination = t->combination()) {
                // The locked terms are taken out first, so the loop below indexes the remaining
                // ids and coefficients. A variable with two terms in one combination gets two
                // uses.
                const KaSysVarComb unlocked = wrapper.unlockedCombination(*combination, zeros);
                for (int term = 0; term < unlocked.termCount(); ++term) {
                    const int id = unlocked.variableIds.data[term];
                    index[id].append(KaVariableUse{id, slot, unlocked.coefficients.data[term], body.id()});
                }
            }
        }
    };
    if (recurse)
        kaWalkSubtree(top, visit);
    else if (top)
        visit(*top);
}

// The destination variables not yet assigned, found by what a use of them
// is: the body, the slot and the coefficient. Coefficients match as floats
// compare, so 0 and -0 share a key and a NaN matches nothing.
class DestinationUses {
public:
    // Builds both tables from the destination index. A NaN coefficient is left out here as well as
    // in candidates(), because the keys compare bits and two identical NaNs would otherwise match.
    explicit DestinationUses(const KaVariableUseIndex& uses) {
        for (const auto& [variableId, list] : uses) {
            for (const KaVariableUse& use : KtListRange(list)) {
                if (std::isnan(use.coefficient)) continue;
                const Key key = Key::of(use.bodyId, use);
                // The key is noted for the variable on its first insertion only, so repeated uses
                // with the same body, slot and coefficient do not list the key twice.
                if (unassigned_[key].insert(variableId).second) keysOf_[variableId].push_back(key);
            }
        }
    }

    // The variables not yet assigned that have a use on the body in the
    // use's slot with its coefficient.
    [[nodiscard]] std::set<int> candidates(const KaVariableUse& use, int bodyId) const {
        // Returns the set by value, so a caller can keep it while assign() later changes the
        // table.
        if (std::isnan(use.coefficient)) return {};
        const auto found = unassigned_.find(Key::of(bodyId, use));
        return found == unassigned_.end() ? std::set<int>() : found->second;
    }

    // The variables are no longer candidates.
    void assign(const std::set<int>& variableIds) {
        // Removes the variable from the sets of all its keys, not just the one that matched, so a
        // later source variable cannot claim it through another use. Sets may become empty but
        // stay in the table, and unknown ids are ignored.
        for (const int variableId : variableIds) {
            const auto keys = keysOf_.find(variableId);
            if (keys == keysOf_.end()) continue;
            for (const Key& key : keys->second) unassigned_[key].erase(variableId);
        }
    }

private:
    struct Key {
        int bodyId;
        int slot;
        std::uint32_t coefficient;

        static Key of(int bodyId, const KaVariableUse& use) {
            // Equality and hash work on the bits of the float, where 0 and -0 differ although they
            // compare equal as numbers. Storing 0.0f for both makes them one key.
            const float coefficient = use.coefficient == 0 ? 0.0f : use.coefficient;
            return Key{bodyId, use.slot, std::bit_cast<std::uint32_t>(coefficient)};
        }
        bool operator==(const Key&) const = default;
    };
    // Hashes the same three fields that operator== compares, so equal keys have equal hashes. A
    // field added to Key must be considered here too.
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            std::size_t h = std::hash<int>{}(key.bodyId);
            h = h * 31 + std::hash<int>{}(key.slot);
            return h * 31 + std::hash<std::uint32_t>{}(key.coefficient);
        }
    };
    // unassigned_ leads from a use to the variables still free, keysOf_ from a variable to its
    // uses. The second exists so that assign() can find the entries to erase without searching the
    // whole table.
    std::unordered_map<Key, std::set<int>, KeyHash> unassigned_;
    std::unordered_map<int, std::vector<Key>> keysOf_;
};

// Pairs variables by their uses; false when an ambiguity cannot be resolved
// (the pairs are then to be made structurally). A use's candidates are the
// destination variables not yet assigned that some destination use matches
// (same body, slot and coefficient).
bool pairByUses(KtDArray<int>& sourceIds, KtArray<KtDArray<int>>& destinationIds,
                const KaVariableUseIndex& sourceUses, const KaVariableUseIndex& destinationUses,
                const KaBodyIdMap& bodyIds) {
    // Source variables are taken in ascending id order, as the index is a std::map, and each
    // pairing removes its destinations from later searches. For example, source variable 7 turns
    // body 2 in slot 0 with coefficient 1, and body 2 maps to body 5. If variable 12 is the one
    // free variable with that use on body 5, the pair is 7 to [12].
    DestinationUses destinations(destinationUses);
    for (const auto& [sourceId, uses] : sourceUses) {
        std::set<int> unique;
        std::vector<std::set<int>> ambiguous;
        for (const KaVariableUse& use : KtListRange(uses)) {
            const auto mapped = bodyIds.find(use.bodyId);
            const int destinationBodyId = mapped != bodyIds.end() ? mapped->second : 0;
            std::set<int> candidates = destinations.candidates(use, destinationBodyId);
            // A single candidate is certain. Several are kept aside until all uses of this source
            // variable have been seen, since another use may settle the choice. A use without
            // candidates is passed over.
            if (candidates.size() == 1)
                unique.insert(*candidates.begin());
            else if (candidates.size() > 1)
                ambiguous.push_back(std::move(candidates));
        }
        // A set of choices is settled when exactly one of them is already certain. With certain
        // {12}, the choices {12, 15} share one id and pass. With certain {12, 15} they share two,
        // and with nothing certain none, and both cases give up. Pairs appended before that stay
        // in the arrays, so the caller has to clear them.
        for (const std::set<int>& choices : ambiguous) {
            int shared = 0;
            for (const int id : choices) shared += static_cast<int>(unique.count(id));
            if (shared != 1) return false;
        }
        // Reached with an empty set only when no use had a candidate, because ambiguous choices
        // without a certain one have already returned. The source variable then stays unpaired,
        // which is not an error.
        if (unique.empty()) continue;
        destinations.assign(unique);
        // The index is taken before the append, so it names the new entry. The first id creates
        // that entry and the others join its list: {12, 15} becomes one pair with two
        // destinations.
        const int pair = sourceIds.count;
        kaAppendVariablePair(sourceIds, destinationIds, sourceId, *unique.begin());
        for (auto it = std::next(unique.begin()); it != unique.end(); ++it) destinationIds.data[pair].append(*it);
    }
    return true;
}

// Order and duplicates in the selection do not matter; it must contain each of the channels 0 to 5
// at least once.
bool selectsAllChannels(const KtArray<int>& selection) {
    for (int channel = 0; channel < 6; ++channel) {
        bool found = false;
        for (int i = 0; i < selection.count && !found; ++i) found = selection.data[i] == channel;
        if (!found) return false;
    }
    return true;
}

// The position of the frame with exactly this id; the frame count when
// there is none.
int positionOf(const KaMotion& motion, int id) {
    // The lower bound may land on a later frame, so the id is checked again. Returning the frame
    // count for a missing id makes the merge loop in kaChangeBodyMotion end before its first step.
    const int index = motion.lowerBoundIndex(id);
    return index < motion.frames.count && motion.frames.data[index]->id == id ? index : motion.frames.count;
}

void reportOrderMismatch(bool translation, const KaGenericBody& source, const KaGenericBody& destination) {
    ktReportError(translation
                      ? "The transformation order for source body '%s' and destination body '%s' do not match."
                      : "The transformation order for the source body '%s' and the destination body '%s' do not match.",
                  nameOf(source).c_str(), nameOf(destination).c_str());
}

}  // namespace

// --- Structure and pairing ---------------------------------------------------------------

bool kaCheckChildCounts(const KaGenericBody* a, const KaGenericBody* b, bool recurse) {
    if (!recurse) return true;
    // The flag outlives the single callback: returning false ends the descent below one pair, and
    // the check at the top turns away pairs visited afterwards, so one mismatch gives one message.
    bool matching = true;
    kaWalkPairedTrees(a, b, true, [&](const KaGenericBody& first, const KaGenericBody& second) {
        if (!matching) return false;
        if (first.numChildren() == second.numChildren()) return true;
        KtOSStream text;
        text << "The number of children (" << first.numChildren() << ") " << "of body " << nameOf(first).c_str()
             << " does not match the number " << "of children (" << second.numChildren() << ") " << "of body "
             << nameOf(second).c_str() << ".";
        ktReportErrorStr(KtStr(text.text()));
        matching = false;
        return false;
    });
    return matching;
}

void kaAppendVariablePair(KtDArray<int>& sourceIds, KtArray<KtDArray<int>>& destinationIds, int sourceId,
                          int destinationId) {
    // Both arrays grow by one entry together. Entry k of destinationIds belongs to entry k of
    // sourceIds, and the copy loop in kaChangeBodyMotion relies on equal lengths.
    sourceIds.append(sourceId);
    destinationIds.resize(destinationIds.count + 1);
    destinationIds.data[destinationIds.count - 1].append(destinationId);
}

void kaCollectVariablePairs(KtDArray<int>& sourceIds, KtArray<KtDArray<int>>& destinationIds,
                            const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                            const KaGenericBody* sourceBody, const KaMapping& sourceMapping, bool recurse,
                            const KtArray<int>* selection) {
    // Locks are taken from the destination mapping alone, as that is the side whose variables will
    // be written.
    const KaLockedVariableSet* locked = destinationMapping.lockedVariables;
    kaWalkPairedTrees(destinationBody, sourceBody, recurse, [&](const KaGenericBody& d, const KaGenericBody& s) {
        // 1. Body maps on both sides or on neither.
        const KaUnlockedBodyMap* dm = bodyMapOf(destinationMapping, d);
        const KaUnlockedBodyMap* sm = bodyMapOf(sourceMapping, s);
        if (sm && !dm) {
            ktReportError("Destination body '%s' has no transformations, but the source body '%s' does.",
                          nameOf(d).c_str(), nameOf(s).c_str());
            return false;
        }
        if (dm && !sm) {
            ktReportError("Source body '%s' has no transformations, but the destination body '%s' does.",
                          nameOf(s).c_str(), nameOf(d).c_str());
            return false;
        }
        // 2. Position by position; a destination transform beyond the end
        // of the source map would have no counterpart.
        if (dm && sm->count < dm->count) {
            // Positions count from 0, so the source count is the first destination position
            // without a partner: with 3 source and 5 destination transforms it is position 3. That
            // entry's type chooses the wording of the message, and a null entry gets the rotation
            // wording.
            const KaUnlockedTransform* unmatched = dm->data[sm->count];
            reportOrderMismatch(unmatched && unmatched->type == kaTranslationType, s, d);
            return false;
        }
        for (int p = 0; dm && p < dm->count; ++p) {
            const KaUnlockedTransform* dt = dm->data[p];
            const KaUnlockedTransform* st = sm->data[p];
            // Source combinations and transforms without a variable give no pair, and the
            // destination transform at that position is not examined.
            if (!st || !st->isSimple() || st->simpleVariableId() <= 0) continue;
            const bool translation = st->type == kaTranslationType;
            // Kind, axis and lock are tested before the selection, so a mismatch at a position is
            // reported even when its channel is not selected.
            const bool matches = dt && dt->type == st->type && dt->axis == st->axis &&
                                 !kaIsVariableLocked(locked, dt->simpleVariableId());
            if (!matches) {
                reportOrderMismatch(translation, s, d);
                return false;
            }
            if (!selects(selection, KaTransformWrapper(dt, locked), translation)) continue;
            if (dt->simpleVariableId() == 0) {
                // The text completes "a%s", so x needs "n x" to read "an x rotation", while y and
                // z begin with a space.
                const char* axis = dt->axis == ktXAxis ? "n x" : dt->axis == ktYAxis ? " y" : " z";
                ktReportError(translation ? "The destination body '%s' does not have a%s translation."
                                          : "The destination body '%s' does not have a%s rotation.",
                              nameOf(d).c_str(), axis);
                return false;
            }
            kaAppendVariablePair(sourceIds, destinationIds, st->simpleVariableId(), dt->simpleVariableId());
        }
        // 3. The children, when both have as many.
        if (recurse && d.numChildren() != s.numChildren()) {
            // Ends the descent below this pair. The pairs already appended for these two bodies
            // remain, and it is the reported error that keeps kaChangeBodyMotion from using them.
            ktReportError("Source body '%s' and destination body '%s' have a different number of children.",
                          nameOf(s).c_str(), nameOf(d).c_str());
            return false;
        }
        return true;
    });
}

bool kaMapBodyIds(KaBodyIdMap& ids, const KaGenericBody* destinationBody, const KaGenericBody* sourceBody,
                  bool recurse) {
    bool sameShape = true;
    kaWalkPairedTrees(destinationBody, sourceBody, recurse, [&](const KaGenericBody& d, const KaGenericBody& s) {
        // emplace leaves an existing entry alone, so the first destination found for a source id
        // counts. The walk goes on after a mismatch, and the map still receives the children that
        // can be paired.
        ids.emplace(s.id(), d.id());
        if (recurse && d.numChildren() != s.numChildren()) sameShape = false;
        return true;
    });
    return sameShape;
}

void kaChangeBodyMotionStep(KaVariableUseIndex& index, const KaGenericBody* body, const KaMapping& mapping,
                            bool recurse, const KtArray<int>* selection) {
    collectUses(index, body, mapping, mapping.lockedVariables, recurse, selection);
}

// --- Poses -------------------------------------------------------------------------------

void kaCopyBodyMotion(const KaGenericBody* sourceBody, const KaMapping& sourceMapping, const KaFrame& sourceFrame,
                      const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                      KaFrame& destinationFrame, bool recurse) {
    std::optional<KaFrame> sourceCopy;
    const KaFrame& source = readable(sourceFrame, destinationFrame, sourceCopy);
    kaWalkPairedTrees(sourceBody, destinationBody, recurse, [&](const KaGenericBody& s, const KaGenericBody& d) {
        const KaUnlockedBodyMap* sm = bodyMapOf(sourceMapping, s);
        const KaUnlockedBodyMap* dm = bodyMapOf(destinationMapping, d);
        if (sm && dm) {
            KtCoordSystem pose;
            // The source pose is read with no locked set, so the source mapping's locks have no
            // say in it. Locks matter in the solve below, which writes destination variables.
            kaCoordSystemAtFrame(pose, source, KaReadOnlyBodyMapWrapper(sm, nullptr));
            (void)kaSolveTransformVariables(pose, destinationFrame,
                                            KaReadOnlyBodyMapWrapper(dm, destinationMapping.lockedVariables),
                                            nullptr, kSolveOptions, kTranslationTolerance);
        }
        return true;
    });
}

void kaApplyRelativeMotion(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* rotation,
                           const float* translation, const KaFrame& base, int mode) {
    float baseRotation[9], baseTranslation[3];
    // The base pose is held in local arrays before the solve writes, so frame and base may be the
    // same object here.
    kaRotationAndTranslationAtFrame(baseRotation, baseTranslation, base, view);
    float combined[9], moved[3];
    if (mode == 1) {
        ktMat3Multiply(combined, baseRotation, rotation);
        for (int i = 0; i < 3; ++i) moved[i] = baseTranslation[i] + translation[i];
    } else {
        // The translation is turned by the base rotation before it is added. With a base at (5, 0,
        // 0) turned half around z, a change of (1, 0, 0) becomes (-1, 0, 0) and gives (4, 0, 0),
        // where mode 1 gives (6, 0, 0).
        ktMat3Multiply(combined, rotation, baseRotation);
        float turned[3];
        ktVec3MulMat3(turned, translation, baseRotation);
        for (int i = 0; i < 3; ++i) moved[i] = baseTranslation[i] + turned[i];
    }
    (void)kaSolveTransformVariables(combined, moved, frame, view, nullptr, kSolveOptions, kTranslationTolerance);
}

void KaFrame::addRelativeMotion(const KaReadOnlyBodyMapWrapper& view, const KaFrame& deltaFrame,
                                const KaFrame& baseFrame, int mode) {
    // The copies matter most on the angle path, where delta and base are read again after the
    // first solve has already written to this frame.
    std::optional<KaFrame> deltaCopy, baseCopy;
    const KaFrame& delta = readable(deltaFrame, *this, deltaCopy);
    const KaFrame& base = readable(baseFrame, *this, baseCopy);
    float rotation[9], translation[3];
    kaRotationAndTranslationAtFrame(rotation, translation, delta, view);
    if (drivesAllRotations(view)) {
        kaApplyRelativeMotion(*this, view, rotation, translation, base, mode);
        return;
    }
    // Without all three rotations the angles themselves are added.
    kaApplyRelativeMotion(*this, view, ktMat3Identity, translation, base, mode);
    KtPoint baseAngles, deltaAngles;
    // The solve above added the translation with an identity change of rotation. The angles are
    // then summed axis by axis, so 0.5 in the base and 0.2 in the change give 0.7, and are stored
    // last to replace the rotation that the solve left.
    kaRotationAnglesAtFrame(baseAngles, base, view);
    kaRotationAnglesAtFrame(deltaAngles, delta, view);
    const float angles[3] = {baseAngles.x + deltaAngles.x, baseAngles.y + deltaAngles.y,
                             baseAngles.z + deltaAngles.z};
    kaSetRotationAngles(*this, view, angles);
}

void KaFrame::addRelativeMotionToTree(const KaGenericBody* body, const KaMapping& mapping, const KaFrame& deltaFrame,
                                      const KaFrame& baseFrame, int mode, bool recurse) {
    // Every body adds to the poses as they were before the first change.
    std::optional<KaFrame> deltaCopy, baseCopy;
    // Copying once here also spares a copy per body: the references handed on no longer name this
    // frame, so addRelativeMotion finds nothing to copy.
    const KaFrame& delta = readable(deltaFrame, *this, deltaCopy);
    const KaFrame& base = readable(baseFrame, *this, baseCopy);
    auto visit = [&](const KaGenericBody& step) {
        if (const KaUnlockedBodyMap* map = bodyMapOf(mapping, step))
            addRelativeMotion(KaReadOnlyBodyMapWrapper(map, mapping.lockedVariables), delta, base, mode);
    };
    if (recurse)
        kaWalkSubtree(body, visit);
    else if (body)
        visit(*body);
}

void kaExtractRelativeMotion(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const KaFrame& frameA,
                             const KaFrame& frameB, int mode) {
    // Either input may be the frame being written. On the angle path both are read again after the
    // translation has been stored, so they must be copied before anything is written.
    std::optional<KaFrame> copyA, copyB;
    const KaFrame& a = readable(frameA, frame, copyA);
    const KaFrame& b = readable(frameB, frame, copyB);
    float rotation[9], translation[3];
    // The mode is passed on to kaRelativeMotion, and a later addition of the extracted motion has
    // to use the same mode.
    kaRelativeMotion(rotation, translation, view, a, b, mode);
    if (drivesAllRotations(view)) {
        (void)kaSolveTransformVariables(rotation, translation, frame, view, nullptr, kSolveOptions,
                                        kTranslationTolerance);
        return;
    }
    (void)kaSolveTransformVariables(ktMat3Identity, translation, frame, view, nullptr, kSolveOptions,
                                    kTranslationTolerance);
    KtPoint anglesA, anglesB;
    kaRotationAnglesAtFrame(anglesA, a, view);
    kaRotationAnglesAtFrame(anglesB, b, view);
    // The difference is a minus b, the counterpart of the sum in addRelativeMotion: 0.7 in a and
    // 0.5 in b store 0.2, which added to b's 0.5 leads back to 0.7.
    const float angles[3] = {anglesA.x - anglesB.x, anglesA.y - anglesB.y, anglesA.z - anglesB.z};
    kaSetRotationAngles(frame, view, angles);
}

// --- Changing the motion ------------------------------------------------------------------

void kaChangeBodyMotion(const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                        KaMotion& destinationMotion, const KaGenericBody* sourceBody, const KaMapping& sourceMapping,
                        const KaMotion& sourceMotion, int firstDestinationId, int lastDestinationId,
                        int firstSourceId, bool withDescendants, const KaMotion* baseMotion, int mode,
                        const KtArray<int>* selection) {
    // 1. Pairing with a selection.
    KtDArray<int> sourceIds;
    // Runs parallel to sourceIds: destinationIds.data[k] lists the variables that receive the
    // value of sourceIds.data[k].
    KtArray<KtDArray<int>> destinationIds;
    if (selection) {
        // No source variable counts as locked.
        KaLockedVariableSet noneLocked;
        noneLocked.enabled = true;
        KaVariableUseIndex sourceUses, destinationUses;
        collectUses(sourceUses, sourceBody, sourceMapping, &noneLocked, withDescendants, selection);
        collectUses(destinationUses, destinationBody, destinationMapping, destinationMapping.lockedVariables,
                    withDescendants, selection);
        KaBodyIdMap bodyIds;
        // The pairing by uses is tried only when the trees have the same shape, because it depends
        // on the complete body id map.
        bool paired = kaMapBodyIds(bodyIds, destinationBody, sourceBody, withDescendants) &&
                      pairByUses(sourceIds, destinationIds, sourceUses, destinationUses, bodyIds);
        // No pairs despite all six channels being selected means that no variables correspond one
        // to one, so the poses are solved instead. The child counts need no further check, since
        // kaMapBodyIds has already found them equal.
        if (paired && sourceIds.count == 0 && selectsAllChannels(*selection)) {
            selection = nullptr;  // the whole pose is copied
        } else if (!paired) {
            // pairByUses may have appended pairs before it gave up. They are dropped so that the
            // structural pairing starts from empty arrays and no variable is paired twice.
            sourceIds.setSize(0);
            destinationIds.setSize(0);
            kaCollectVariablePairs(sourceIds, destinationIds, destinationBody, destinationMapping, sourceBody,
                                   sourceMapping, withDescendants, selection);
        }
    } else {
        // 2. The whole pose needs trees of the same shape.
        (void)kaCheckChildCounts(sourceBody, destinationBody, withDescendants);
    }

    // 3.
    if (ktErrorPending()) {
        // The structure checks speak through messages, not return values, so a pending error is
        // the sign to stop. This must stay ahead of the frame loop, as no frame has been written
        // up to here.
        ktReportError("Unable to change the motion of body '%s'%s.",
                      destinationBody ? nameOf(*destinationBody).c_str() : "",
                      withDescendants ? " and descendants" : "");
        return;
    }

    // 4. Source and destination frames matched by id plus the offset. When
    // the destination is the source motion, frames written early would be
    // read again as sources later on, so the source is read from a copy.
    std::optional<KaMotion> sourceSnapshot;
    const KaMotion& sourceFrames = &sourceMotion == &destinationMotion ? sourceSnapshot.emplace(sourceMotion)
                                                                       : sourceMotion;
    // With a base motion the source pose goes here first and is then added to the base as a
    // change. It is sized by the destination motion because destination variable ids are stored in
    // it.
    KaFrame scratch(1, destinationMotion.variableCount > 0 ? destinationMotion.variableCount : 0);
    // Computed in long long, since the difference of two int ids can exceed the range of int. With
    // first ids 101 and 1 the offset is 100, and source frame 5 belongs to destination frame 105.
    const long long offset = static_cast<long long>(firstDestinationId) - firstSourceId;
    // Both first ids must exist exactly. If either is missing, the position equals the frame
    // count, the loop does not run and the motion stays unchanged without a message.
    int i = positionOf(sourceFrames, firstSourceId);
    int j = positionOf(destinationMotion, firstDestinationId);
    // Walks both frame lists once, side by side, which requires ascending ids. With offset 100,
    // source ids 1, 2, 4 and destination ids 101 to 104, frames 101, 102 and 104 are changed and
    // 103 is passed over.
    while (i < sourceFrames.frames.count && j < destinationMotion.frames.count) {
        KaFrame& destination = *destinationMotion.frames.data[j];
        // Ids ascend, so no later destination frame can be inside the range either.
        if (destination.id > lastDestinationId) break;
        const KaFrame& source = *sourceFrames.frames.data[i];
        const long long target = source.id + offset;
        if (target < destination.id) {
            ++i;
            continue;
        }
        if (target > destination.id) {
            ++j;
            continue;
        }

        // 5. One pair of frames.
        const KaFrame* base = baseMotion ? baseMotion->frame(destination.id) : nullptr;
        // Both positions move on before the test below, because its continue would otherwise meet
        // the same pair of frames again without end.
        ++i;
        ++j;
        if (baseMotion && !base) continue;  // nothing to add the change to
        KaFrame& written = baseMotion ? scratch : destination;
        if (!selection) {
            kaCopyBodyMotion(sourceBody, sourceMapping, source, destinationBody, destinationMapping, written,
                             withDescendants);
        } else {
            for (int k = 0; k < sourceIds.count; ++k) {
                // Raw variable values are copied without solving a pose. One source value can go
                // to several destination variables.
                const float value = kaFrameValue(source, sourceIds.data[k]);
                const KtDArray<int>& targets = destinationIds.data[k];
                for (int n = 0; n < targets.count; ++n) kaStoreFrameValue(written, targets.data[n], value);
            }
        }
        // The base may be the very frame being changed, when the base motion is the destination
        // motion; addRelativeMotionToTree then copies it before writing.
        if (base)
            destination.addRelativeMotionToTree(destinationBody, destinationMapping, scratch, *base, mode,
                                                withDescendants);
    }
}
