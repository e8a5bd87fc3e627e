// Changing the motion of a body: one body of a destination motion (and, on
// request, its descendants) takes the motion that a body has in a source
// motion, possibly of another model and mapping whose body tree has the same
// shape. The change can be limited to a range of frames and to some of the
// six channels, and can be added as a relative change on top of the frames
// of a base motion. Here are also the pieces it is built from: the index of
// variable uses, the two ways of pairing source with destination variables,
// the whole-pose copy, the structure checks and the relative-motion
// operations.
//
//     KtDArray<int> rotations;                      // rx, ry, rz
//     rotations.append(3); rotations.append(4); rotations.append(5);
//     kaChangeBodyMotion(rightArm, mapping, motion, leftArm, mapping, motion,
//                        1, 100, 1, true, nullptr, 1, &rotations);
//     if (ktErrorPending()) ...
//
// Messages are errors on ktGlobalMessages. The destination motion may be the
// source or the base motion: every frame is read before it is changed.
#pragma once

#include "animation/KaBodyMapWrapper.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

#include <map>

class KaFrame;
class KaGenericBody;
class KaMapping;
class KaMotion;

// One use of a variable by a transform of a body map.
struct KaVariableUse {
    int variableId = 0;
    // The transform's standard slot: rx 0, ry 1, rz 2, tx 3, ty 4, tz 5 (a
    // selection's channel indices count translations first instead).
    int slot = 0;
    // 1 for a simple transform, the term's coefficient for a combination.
    float coefficient = 1;
    int bodyId = 0;
};

// The uses of each variable id, in the order found.
using KaVariableUseIndex = std::map<int, KtList<KaVariableUse>>;
// Source body id to destination body id.
using KaBodyIdMap = std::map<int, int>;

// Gives the destination body (with withDescendants also its descendants) in
// the destination motion's frames from firstDestinationId to
// lastDestinationId the motion the source body has in the source frames
// from firstSourceId on, frame matched to frame by id plus the offset of the
// two first ids. selection (channel indices tx 0 to rz 5; null for the whole
// pose) limits the change to some channels; with a base motion the source
// pose is added to the base motion's frame of the same id (kaApplyRelative-
// Motion's modes). When the bodies cannot be paired the causes are followed
// by "Unable to change the motion of body '%s'%s." and nothing changes.
void kaChangeBodyMotion(const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                        KaMotion& destinationMotion, const KaGenericBody* sourceBody, const KaMapping& sourceMapping,
                        const KaMotion& sourceMotion, int firstDestinationId, int lastDestinationId,
                        int firstSourceId, bool withDescendants, const KaMotion* baseMotion, int mode,
                        const KtArray<int>* selection);

// Without recurse true. With it, whether the two trees have the same number
// of children everywhere (children paired by index); the first mismatch is
// reported with both counts and body names and gives false.
bool kaCheckChildCounts(const KaGenericBody* a, const KaGenericBody* b, bool recurse);

// Appends, position by position of the two body maps, a pair for every
// simple source translation or rotation that a selected destination
// transform of the same kind and axis can take (a null selection selects
// all). Mismatches are reported and end the pairing of that body; with
// recurse the children follow pair by pair, and an error in one subtree does
// not stop its siblings.
void kaCollectVariablePairs(KtDArray<int>& sourceIds, KtArray<KtDArray<int>>& destinationIds,
                            const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                            const KaGenericBody* sourceBody, const KaMapping& sourceMapping, bool recurse,
                            const KtArray<int>* selection);
// Appends the pair (sourceId, [destinationId]).
void kaAppendVariablePair(KtDArray<int>& sourceIds, KtArray<KtDArray<int>>& destinationIds, int sourceId,
                          int destinationId);
// Records source id to destination id for the two bodies (an id recorded
// before keeps its value) and, with recurse, for their children paired by
// index; false when the children counts differ anywhere.
bool kaMapBodyIds(KaBodyIdMap& ids, const KaGenericBody* destinationBody, const KaGenericBody* sourceBody,
                  bool recurse);
// Adds to index the uses of the body's (with recurse also its descendants')
// driven variables that are selected (a null selection selects all) and not
// locked in the mapping's locked set; a combination adds one use per
// unlocked term.
void kaChangeBodyMotionStep(KaVariableUseIndex& index, const KaGenericBody* body, const KaMapping& mapping,
                            bool recurse, const KtArray<int>* selection);
// Poses each destination body like its source body: the source body map's
// coordinate system at the source frame, solved into the destination frame
// through the destination body map's unlocked variables. Bodies without a
// body map on either side are skipped; with recurse the children follow,
// paired by index as far as both have children.
void kaCopyBodyMotion(const KaGenericBody* sourceBody, const KaMapping& sourceMapping, const KaFrame& sourceFrame,
                      const KaGenericBody* destinationBody, const KaMapping& destinationMapping,
                      KaFrame& destinationFrame, bool recurse);

// Stores into frame the base frame's pose with the change (rotation, nine
// floats; translation, three) added: mode 1 in the parent's axes (Rb · R,
// tb + t), any other mode in the base pose's own axes (R · Rb, tb + t · Rb).
void kaApplyRelativeMotion(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const float* rotation,
                           const float* translation, const KaFrame& base, int mode);
// Stores into frame the motion of a relative to b (kaRelativeMotion). A body
// map that does not drive all three rotations stores the angle differences
// instead of the relative rotation.
void kaExtractRelativeMotion(KaFrame& frame, const KaReadOnlyBodyMapWrapper& view, const KaFrame& a, const KaFrame& b,
                             int mode);
