/*
 * Checks how a motion looks up, edits, merges, renumbers and restripes its frames. Small motions
 * come from motionWithIds, which stores each frame's id as its value too, so after an edit
 * frameIds shows the numbering and originsOf shows which frames survived and where they went. The
 * timecode tests set the master code or a named tag and read back the fractions written beside it.
 * The last part builds random motions from fixed seeds and compares the library's result, by the
 * text of stateOf, with a plain frame-by-frame reference written here.
 */
#include "animation/KaMotion.h"

#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using animation_test::frameIds;
using animation_test::globalMessages;
using animation_test::Messages;
using animation_test::messagesOf;
using animation_test::text;

using Ids = std::vector<int>;

class KaMotionTest : public animation_test::AnimationTest {};

// A motion of one variable whose value tells each frame's original id.
KaMotion motionWithIds(const Ids& ids) {
    // The frames are appended, not inserted, so they keep the order of the list. Callers pass
    // ascending ids, which the lookups by lower bound rely on.
    KaMotion motion;
    for (int id : ids) {
        KaFrame frame(id, 1);
        frame.data[0].value = static_cast<float>(id);
        motion.appendFrame(frame);
    }
    return motion;
}

// The original ids of the frames, in their order.
Ids originsOf(const KaMotion& motion) {
    // The value stays with a frame when its id is changed, so comparing this list with frameIds
    // tells a renumbered frame from a deleted one.
    Ids origins;
    for (const KaFrame* frame : motion.frames) origins.push_back(static_cast<int>(frame->data[0].value));
    return origins;
}

// An empty list gives an array of length 0, which the deletion tests use for a request that names
// no frame.
KtArray<int> intArray(const Ids& values) {
    KtArray<int> array(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) array.data[i] = values[i];
    return array;
}

// --- Lookups ------------------------------------------------------------------------

TEST_F(KaMotionTest, NextAndPreviousFrameIdsStepFromTheLowerBound) {
    const KaMotion motion = motionWithIds({1, 2, 4, 5});
    // Frame 2 is at index 1, so one step on is index 2, id 4. For the absent id 3 the lower bound
    // is already index 2, and reaching it counts as the first step, so the answer is 4 again and
    // not 5.
    EXPECT_EQ(motion.nextFrameId(2, 1), 4);
    EXPECT_EQ(motion.nextFrameId(3, 1), 4);
    EXPECT_EQ(motion.nextFrameId(1, 3), 5);
    EXPECT_EQ(motion.nextFrameId(5, 1), -1);
    // A step count of 0 gives back the id that was asked for, even though no frame 3 exists.
    EXPECT_EQ(motion.nextFrameId(3, 0), 3);
    EXPECT_EQ(motion.previousFrameId(4, 2), 1);
    EXPECT_EQ(motion.previousFrameId(1, 1), -1);
    EXPECT_EQ(motion.nextFreeFrameId(1), 3);
    // The search begins after the given id: 3 itself is free, but 4 and 5 are taken, so the answer
    // is 6.
    EXPECT_EQ(motion.nextFreeFrameId(3), 6);
    EXPECT_EQ(motion.lastConsecutiveFrameId(4), 5);
    EXPECT_EQ(motion.lastConsecutiveFrameId(1), 2);
    EXPECT_EQ(motion.countFramesInRange(2, 4), 2);
    // Reversed bounds are not swapped here; they count as an empty range, unlike in crop and
    // deleteFrameRange.
    EXPECT_EQ(motion.countFramesInRange(4, 2), 0);
    EXPECT_EQ(motion.lowerBoundIndex(3), 2);
    // A failed search still reports where the id would go: index 2, in front of frame 4.
    int insertAt = -1;
    EXPECT_EQ(motion.findFrame(3, &insertAt), nullptr);
    EXPECT_EQ(insertAt, 2);
    ASSERT_NE(motion.frame(4), nullptr);
    EXPECT_EQ(motion.frame(4)->id, 4);

    KtDArray<int> missing;
    motion.missingFrameIds(missing, 1, 5);
    EXPECT_EQ(Ids(missing.begin(), missing.end()), (Ids{3}));
    // Frame 2 exists, so nothing is missing, yet the count stays 1: the call does not clear the id
    // 3 left by the call before. A caller that reuses the array must empty it first.
    motion.missingFrameIds(missing, 2, 2);
    EXPECT_EQ(missing.count, 1);
}

// Id 4 is two away from both 2 and 6, so the second argument decides: 0 takes the higher id, 1 the
// lower. In the motion with 2 and 5 the distances are 2 and 1, and the direction no longer
// matters.
TEST_F(KaMotionTest, NearestFrameIdBreaksTiesByDirection) {
    const KaMotion apart = motionWithIds({2, 6});
    EXPECT_EQ(apart.nearestFrameId(4, 0), 6);
    EXPECT_EQ(apart.nearestFrameId(4, 1), 2);
    EXPECT_EQ(apart.nearestFrameId(6, 1), 6);
    EXPECT_EQ(apart.nearestFrameId(100, 0), 6);
    const KaMotion close = motionWithIds({2, 5});
    EXPECT_EQ(close.nearestFrameId(4, 0), 5);
    EXPECT_EQ(close.nearestFrameId(4, 1), 5);
    EXPECT_EQ(KaMotion().nearestFrameId(4, 0), -1);
}

TEST_F(KaMotionTest, TagsAndRates) {
    KaMotion motion;
    EXPECT_EQ(text(motion.tag("TAKE")), "");
    EXPECT_EQ(text(motion.setTag("TAKE", "4")), "4");
    motion.setFrameRate(30);
    EXPECT_EQ(text(motion.tag("FRAME_RATE")), "30.000000");
    motion.setFrameRate(0);
    // tag() gives an empty text for a missing tag, so the map itself is asked. A frame rate of 0
    // removes its tag, while a timecode rate of 0 is written out as a value.
    EXPECT_EQ(motion.tags.count(KtStr("FRAME_RATE")), 0u);
    motion.setTimecodeRate(0);
    EXPECT_EQ(text(motion.tag("TIMECODE_RATE")), "0.000000");

    // The result and the stored rate are checked apart. The text 0.0005 is a number too small to
    // be accepted, but it is still written to the output. The texts abc and 1e39, the latter
    // beyond the range of float, leave the output at -1.
    const std::tuple<const char*, bool, float> cases[] = {
        {"24", true, 24.0f}, {"0.0005", false, 0.0005f}, {"abc", false, -1.0f}, {"1e39", false, -1.0f}};
    for (const auto& [value, accepted, stored] : cases) {
        motion.setTag("FRAME_RATE", value);
        float rate = -1;
        EXPECT_EQ(motion.frameRate(rate), accepted) << value;
        EXPECT_EQ(rate, stored) << value;
    }
    float rate = -1;
    // The tag still holds the 0.000000 written above, and a rate of 0 is not accepted when read.
    EXPECT_FALSE(motion.timecodeRate(rate));
}

// --- Editing --------------------------------------------------------------------------

TEST_F(KaMotionTest, DeleteFramesClosesListedGapsWhenRenumbering) {
    KaMotion renumbered = motionWithIds({1, 2, 4, 5, 6});
    // Id 3 has no frame, but it is counted and closed like id 4. Both listed ids lie below 5 and
    // 6, so these frames move down by two, to 3 and 4.
    EXPECT_EQ(renumbered.deleteFrames(intArray({3, 4}), true), 2);
    EXPECT_EQ(frameIds(renumbered), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(originsOf(renumbered), (Ids{1, 2, 5, 6}));

    KaMotion kept = motionWithIds({1, 2, 4, 5, 6});
    EXPECT_EQ(kept.deleteFrames(intArray({3, 4}), false), 2);
    EXPECT_EQ(frameIds(kept), (Ids{1, 2, 5, 6}));

    EXPECT_EQ(kept.deleteFrames(intArray({}), true), 0);
    // In an empty motion the listed id is not counted, so the result is 0.
    EXPECT_EQ(KaMotion().deleteFrame(1, true), 0);
    // Only the deleted id is closed: 2, 5 and 6 each move down by one, and the older gap between 2
    // and 5 stays as wide as it was.
    EXPECT_EQ(kept.deleteFrame(1, true), 1);
    EXPECT_EQ(frameIds(kept), (Ids{1, 4, 5}));
}

TEST_F(KaMotionTest, RangeDeletions) {
    KaMotion cropped = motionWithIds({1, 2, 3, 4, 5, 6, 7, 8});
    // The bounds may come in either order. Frames 3 to 5 stay and are numbered from 1 because the
    // last argument asks for it.
    cropped.crop(5, 3, true);
    EXPECT_EQ(frameIds(cropped), (Ids{1, 2, 3}));
    EXPECT_EQ(originsOf(cropped), (Ids{3, 4, 5}));

    KaMotion even = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(even.deleteEvenFrames(1, 6, false), 3);
    EXPECT_EQ(frameIds(even), (Ids{1, 3, 5, 7}));

    KaMotion odd = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(odd.deleteOddFrames(2, 6, false), 2);
    EXPECT_EQ(frameIds(odd), (Ids{1, 2, 4, 6, 7}));

    KaMotion stepped = motionWithIds({1, 2, 3, 4, 5, 6, 7});
    // With the bounds swapped to 1 and 7, a step of 3 hits ids 1, 4 and 7. The remaining 2, 3, 5
    // and 6 close up to 1 to 4.
    EXPECT_EQ(stepped.deleteFrameRange(7, 1, 3, true), 3);
    EXPECT_EQ(frameIds(stepped), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(originsOf(stepped), (Ids{2, 3, 5, 6}));
    // A step of 0 would never move on through the range, so it deletes nothing.
    EXPECT_EQ(stepped.deleteFrameRange(1, 4, 0, true), 0);
    EXPECT_EQ(stepped.frames.count, 4);

    // A range of billions of ids is walked without spelling them out; the
    // walk ends with the last frame.
    KaMotion wide = motionWithIds({5, 2000000000});
    // The result counts the ids walked, not the two frames deleted: from 1 up to the last frame,
    // 2000000000.
    EXPECT_EQ(wide.deleteFrameRange(1, INT_MAX - 1, 1, true), 2000000000);
    EXPECT_TRUE(wide.isEmpty());

    KaMotion none;
    none.crop(1, 2, true);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(KaMotionTest, InsertAppendReplaceAndMove) {
    KaMotion motion = motionWithIds({2, 4, 6});
    KaFrame four(4, 1);
    four.data[0].value = 40;
    // A frame whose id is already present goes behind the one that has it, so the value 40 follows
    // the value 4.
    motion.insertFrame(four);
    EXPECT_EQ(frameIds(motion), (Ids{2, 4, 4, 6}));
    EXPECT_EQ(originsOf(motion), (Ids{2, 4, 40, 6}));

    KaMotion appended = motionWithIds({2, 3});
    // Appending does not sort: id 1 stays at the end behind 3. Code that needs ascending ids must
    // use insertFrame.
    appended.appendFrame(KaFrame(1, 1));
    EXPECT_EQ(frameIds(appended), (Ids{2, 3, 1}));

    KaFrame replacement(6, 1);
    replacement.data[0].value = 60;
    // Replacing returns the motion's own frame, or null when no frame has the id; it does not add
    // one.
    EXPECT_EQ(motion.replaceFrame(replacement), motion.frame(6));
    EXPECT_EQ(motion.frame(6)->data[0].value, 60.0f);
    EXPECT_EQ(motion.replaceFrame(KaFrame(9, 1)), nullptr);

    // Frame 2 gets the id 5 and also moves to its place between 4 and 6, which keeps the ids
    // ascending.
    motion.moveFrame(2, 5);
    EXPECT_EQ(frameIds(motion), (Ids{4, 4, 5, 6}));
    EXPECT_EQ(originsOf(motion), (Ids{4, 40, 2, 60}));
    // There is no frame 3, so nothing is moved.
    motion.moveFrame(3, 1);
    EXPECT_EQ(frameIds(motion), (Ids{4, 4, 5, 6}));

    KaMotion empty;
    // An empty motion takes its variable count from the first frame inserted.
    empty.insertFrame(KaFrame(3, 7));
    EXPECT_EQ(empty.variableCount, 7);
}

TEST_F(KaMotionTest, ReverseFrameRangeMirrorsIdsInsideTheRange) {
    KaMotion motion = motionWithIds({2, 5, 7});
    // Each id becomes first + last - id, here 11 - id: 7 becomes 4, 5 becomes 6 and 2 becomes 9.
    // The frames are reordered with their ids, so the origins come out reversed.
    motion.reverseFrameRange(1, 10);
    EXPECT_EQ(frameIds(motion), (Ids{4, 6, 9}));
    EXPECT_EQ(originsOf(motion), (Ids{7, 5, 2}));

    KaMotion lone = motionWithIds({3, 20});
    lone.reverseFrameRange(1, 10);
    EXPECT_EQ(frameIds(lone), (Ids{8, 20}));
    // The range lies between the two frames and holds neither, so both keep their ids.
    lone.reverseFrameRange(9, 19);
    EXPECT_EQ(frameIds(lone), (Ids{8, 20}));
}

TEST_F(KaMotionTest, MergeFromInterleavesByIdAndEmptiesTheOther) {
    KaMotion motion = motionWithIds({1, 3});
    KaMotion other = motionWithIds({2, 3});
    other.frames.data[1]->data[0].value = 33;
    // At an equal id the frame from the other motion goes first, so 33 comes before 3. This is the
    // reverse of insertFrame, which puts the newcomer last.
    motion.mergeFrom(other);
    EXPECT_EQ(frameIds(motion), (Ids{1, 2, 3, 3}));
    EXPECT_EQ(originsOf(motion), (Ids{1, 2, 33, 3}));
    EXPECT_TRUE(other.isEmpty());
    // Merging a motion into itself must change nothing. Emptying the other motion would here lose
    // the frames just merged.
    motion.mergeFrom(motion);
    EXPECT_EQ(motion.frames.count, 4);
}

TEST_F(KaMotionTest, RenumberAndOffset) {
    KaMotion sequential = motionWithIds({1, 2, 3, 4});
    // With true the list is dealt out to the frames in the range in turn: the first gets 20, the
    // second 30.
    sequential.renumberFrames(2, 3, intArray({20, 30}), true);
    EXPECT_EQ(frameIds(sequential), (Ids{1, 20, 30, 4}));
    KaMotion shortList = motionWithIds({1, 2, 3});
    shortList.renumberFrames(1, 3, intArray({7}), true);  // frames beyond the list keep their ids
    EXPECT_EQ(frameIds(shortList), (Ids{7, 2, 3}));

    KaMotion indexed = motionWithIds({2, 4, 7});
    // With false the id picks the entry, at id - first: frame 2 takes entry 1, which is 11, and
    // frame 4 takes entry 3, which is 13. Frame 7 lies outside the range.
    indexed.renumberFrames(1, 5, intArray({10, 11, 12, 13, 14}), false);
    EXPECT_EQ(frameIds(indexed), (Ids{11, 13, 7}));
    indexed.renumberFrames(8, 9, intArray({1, 2}), false);
    EXPECT_EQ(frameIds(indexed), (Ids{11, 13, 7}));

    KaMotion offset = motionWithIds({1, 2, 3, 4});
    offset.offsetFrameIds(2, 3, 10);
    EXPECT_EQ(frameIds(offset), (Ids{1, 12, 13, 4}));
    // No frame has the id 99, and the call leaves all ids as they were.
    offset.offsetFrameIds(1, 99, 10);
    EXPECT_EQ(frameIds(offset), (Ids{1, 12, 13, 4}));
}

TEST_F(KaMotionTest, AppendAndCopyMotions) {
    KaMotion motion = motionWithIds({1, 2});
    const KaMotion other = motionWithIds({5, 7});
    // The result is the id given to the first appended frame, one after the last. Ids 5 and 7 both
    // shift by -2, so the gap between them is kept as 3 and 5.
    EXPECT_EQ(motion.appendMotion(other), 3);
    EXPECT_EQ(frameIds(motion), (Ids{1, 2, 3, 5}));
    // Appending to itself must take in only the frames present at the start. These shift by 5,
    // from 1, 2, 3, 5 to 6, 7, 8, 10.
    motion.appendMotion(motion);
    EXPECT_EQ(frameIds(motion), (Ids{1, 2, 3, 5, 6, 7, 8, 10}));

    KaMotion destination = motionWithIds({3, 9});
    // Unlike appendMotion, this keeps the ids: frame 5 lands between 3 and 9, and frame 7 is
    // outside the range.
    other.copyFrameRange(1, 6, destination);
    EXPECT_EQ(frameIds(destination), (Ids{3, 5, 9}));

    KaMotion range;
    range.tags[KtStr("TAKE")] = KtStr("2");
    // Neither 4 nor 9 is a frame, so the copy holds what lies between them. The destination takes
    // over the variable count but keeps its own tag.
    motion.copyFrameRangeTo(range, 4, 9);
    EXPECT_EQ(frameIds(range), (Ids{5, 6, 7, 8}));
    EXPECT_EQ(range.variableCount, 1);
    EXPECT_EQ(text(range.tag("TAKE")), "2");
    KaMotion untouched;
    motion.copyFrameRangeTo(untouched, 11, 20);
    EXPECT_TRUE(untouched.isEmpty());

    const KaMotion copy(motion);
    EXPECT_TRUE(copy.equals(motion));
    // Equal content in different frame objects: the copy has frames of its own, so editing one
    // motion does not touch the other.
    EXPECT_NE(copy.frames.data[0], motion.frames.data[0]);
    KaMotion& self = motion;
    // Assignment through a reference to itself must not free the frames before they are copied.
    motion = self;
    EXPECT_TRUE(copy.equals(motion));
}

TEST_F(KaMotionTest, VariablesAndFrameTags) {
    KaMotion motion(2, 3);
    EXPECT_EQ(frameIds(motion), (Ids{1, 2, 3}));
    // A frame takes 28 bytes plus 4 for each value, so 36 for two values. The second figure is
    // 10000000 frames of 4028 bytes, which does not fit in 32 bits and needs the wider result
    // type.
    EXPECT_EQ(motion.byteSize(), 3 * 36);
    EXPECT_EQ(kaMotionByteSize(1000, 10000000), 40280000000LL);
    motion.frames.data[0]->data[1].value = 5;
    // The list gives, for each new place, the old variable counted from 1. A variable may be named
    // twice, so the old second value, 5, ends up first and third.
    motion.reorderVariables(intArray({2, 1, 2}));
    EXPECT_EQ(motion.variableCount, 3);
    EXPECT_EQ(motion.frames.data[0]->data[0].value, 5.0f);
    EXPECT_EQ(motion.frames.data[0]->data[2].value, 5.0f);
    motion.setVariableCount(1);
    EXPECT_EQ(motion.frames.data[2]->count, 1);

    KaTagValueList::set(motion.frames.data[0]->tags, "take", "1");
    KaTagValueList::set(motion.frames.data[1]->tags, "$$tc_edit", "00:00:00:01");
    KaTagValueList::set(motion.frames.data[1]->tags, "alpha", "1");
    const KtDArray<KtStr> all = motion.frameTagNames(false);
    ASSERT_EQ(all.count, 3);
    // The names come out sorted, and the dollar sign sorts before letters.
    EXPECT_EQ(text(all.data[0]), "$$tc_edit");
    EXPECT_EQ(motion.frameTagNames(true).count, 2);
    EXPECT_TRUE(motion.hasTimecode("edit"));
    EXPECT_FALSE(motion.hasTimecode("master"));
    std::set<KtStr> names;
    motion.timecodeNames(names);
    // The name master is listed even though no frame has a master timecode, as the check above
    // shows. A caller can't take a listed name as proof that some frame has that code.
    EXPECT_EQ(names, (std::set<KtStr>{"edit", "master"}));

    motion.removeFrameTag("take");
    // Removing the last tag of a frame leaves a null list, not an empty one, so code that reads
    // tags must allow for null.
    EXPECT_EQ(motion.frames.data[0]->tags, nullptr);
}

TEST_F(KaMotionTest, MergeAnalyzedFrames) {
    KaAnalyzedVar records[2] = {{1, 1.5f}, {2, 2.5f}};
    KaAnalyzedFrame analyzed;
    analyzed.id = 4;
    // The analyzed frame holds pointers to these records, so the change to records[0] further down
    // is seen by the next merge without appending it again.
    analyzed.variables.append(&records[0]);
    analyzed.variables.append(&records[1]);

    KaMotion motion;
    motion.mergeAnalyzedFrame(analyzed);
    EXPECT_EQ(frameIds(motion), (Ids{4}));
    EXPECT_EQ(motion.variableCount, 2);

    analyzed.id = 2;
    motion.mergeAnalyzedFrame(analyzed);
    KaTagValueList::set(motion.frames.data[0]->tags, "keep", "1");
    records[0].value = 9;
    // A frame with id 2 is already there, so its values are overwritten in place. Its tags are not
    // part of the analyzed frame and must survive.
    motion.mergeAnalyzedFrame(analyzed);
    EXPECT_EQ(frameIds(motion), (Ids{2, 4}));
    EXPECT_EQ(motion.frames.data[0]->data[0].value, 9.0f);
    EXPECT_EQ(text(motion.frames.data[0]->tags->value("keep")), "1");

    // A third variable no longer fits the motion's two. The merge reports this through the global
    // messages and leaves the motion as it is.
    analyzed.variables.append(&records[0]);
    motion.mergeAnalyzedFrame(analyzed);
    EXPECT_EQ(globalMessages(),
              (Messages{"The shipped analyzed frame's number of system variables (3) does not match the current "
                        "motion's number of system variables (2)."}));
    EXPECT_EQ(motion.frames.count, 2);

    // A motion built from the frame has no earlier count to match, so it takes all 3 variables.
    const KaMotion fromAnalyzed(analyzed);
    EXPECT_EQ(frameIds(fromAnalyzed), (Ids{2}));
    EXPECT_EQ(fromAnalyzed.variableCount, 3);
}

TEST_F(KaMotionTest, FrameRangeForTimecodes) {
    KaMotion motion = motionWithIds({1, 2, 3, 4});
    motion.frames.data[1]->setTimecode("master", ktPackTimecode(1, 0, 0, 0, 30), 0);
    motion.frames.data[2]->setTimecode("master", ktPackTimecode(1, 0, 0, 5, 24), 0);
    // Only frame 2, at 01:00:00:00, lies within the bounds. Frame 3 is at frame number 5, above
    // the upper bound of 3, and frames 1 and 4 have no timecode. The bounds carry a rate of 0 and
    // still compare with codes made at 30.
    const KaFrameIdRange range = motion.frameRangeForTimecodes(ktPackTimecode(0, 0, 0, 0, 0), ktPackTimecode(1, 0, 0, 3, 0));
    EXPECT_FALSE(range.empty);
    EXPECT_EQ(range.firstFrameId, 2);
    EXPECT_EQ(range.lastFrameId, 2);
    const KaFrameIdRange none = motion.frameRangeForTimecodes(ktPackTimecode(2, 0, 0, 0, 0), ktPackTimecode(3, 0, 0, 0, 0));
    EXPECT_TRUE(none.empty);
    EXPECT_EQ(none.firstFrameId, 0);
}

// --- Timecodes ---------------------------------------------------------------------------

KaMotion motionWithCodes(const std::vector<int>& frameNumbers) {
    // The frames get the ids 1 to n. A negative entry leaves its frame without a master timecode.
    KaMotion motion(1, static_cast<int>(frameNumbers.size()));
    for (int i = 0; i < motion.frames.count; ++i) {
        if (frameNumbers[i] >= 0)
            motion.frames.data[i]->setTimecode("master", ktPackTimecode(1, 0, 0, frameNumbers[i], 30), 0.0f);
    }
    return motion;
}

std::vector<float> subframesOf(const KaMotion& motion) {
    std::vector<float> subframes;
    for (const KaFrame* frame : motion.frames) subframes.push_back(frame->subframe);
    return subframes;
}

TEST_F(KaMotionTest, RenormalizingSpreadsFractionsOverSharedTimecodes) {
    struct Case {
        std::vector<int> codes;  // frame numbers of the master timecodes, -1 for none
        std::vector<float> subframes;
    };
    // In the first case the middle code spans two frames, so the step is 0.5 and each code starts
    // at 0.25. With one frame for each code the step is 1 and the fraction 0.5. The last three
    // cases have no run with both ends in view, so the subframes keep their 0.
    const Case cases[] = {
        {{0, 0, 1, 1, 2, 2}, {0.25f, 0.75f, 0.25f, 0.75f, 0.25f, 0.75f}},
        {{0, 1, 2}, {0.5f, 0.5f, 0.5f}},
        {{0, 1}, {0, 0}},
        {{3, 3, 3}, {0, 0, 0}},
        {{-1, -1}, {0, 0}},
    };
    for (const Case& c : cases) {
        KaMotion motion = motionWithCodes(c.codes);
        motion.renormalizeTimecode("master");
        EXPECT_EQ(subframesOf(motion), c.subframes);
    }
}

TEST_F(KaMotionTest, RenormalizingANamedTimecodeWritesTheFractionIntoItsText) {
    KaMotion motion(1, 6);
    const int frameNumbers[] = {0, 0, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i) motion.frames.data[i]->setTimecode("edit", ktPackTimecode(1, 0, 0, frameNumbers[i], 0), -1);
    motion.renormalizeAllTimecodes();
    // The codes are those of the first case above, so the fractions are the same, 0.25 and 0.75. A
    // named timecode is stored as text and shows them with four decimals.
    EXPECT_EQ(text(motion.frames.data[0]->tags->value("$$tc_edit")), "01:00:00:00.2500");
    EXPECT_EQ(text(motion.frames.data[5]->tags->value("$$tc_edit")), "01:00:00:02.7500");
}

TEST_F(KaMotionTest, RestripeFitsTheTimecodeThenRenormalizes) {
    KaMotion motion = motionWithCodes({0, 1, 2, 3});
    motion.setFrameRate(30);
    KtMessageList list;
    motion.frames.data[2]->masterTimecode = ktPackTimecode(1, 0, 0, 7, 30);  // one frame off the stripe
    // The closeness of -1 sets no limit, so the code 7 is replaced by the 2 that belongs there.
    // The final 0 leaves the frame rate to the motion's own tag, set to 30 above.
    motion.restripeTimecode(-1, &list, 30, 0);
    EXPECT_TRUE(messagesOf(list).empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(motion.frames.data[i]->masterTimecode, ktPackTimecode(1, 0, 0, i, 30)) << i;
    EXPECT_EQ(subframesOf(motion), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));

    // The codes now lie exactly on the stripe, so even a closeness of 0 is met.
    motion.restripeTimecode(0, &list, 30, 30);
    EXPECT_TRUE(messagesOf(list).empty());
}

TEST_F(KaMotionTest, FailedRestripesChangeNothing) {
    KaMotion missing = motionWithCodes({0, 1, -1, 3});
    const KaMotion before(missing);
    KtMessageList list;
    // The message names the frame by its id, 3, not by its index, 2. The motion must come out
    // equal to the copy taken before, with no code already rewritten.
    missing.restripeTimecode(0, &list, 30, 30);
    EXPECT_EQ(messagesOf(list), (Messages{"Restripe timecode failed closeness requirement of 0 timecode frame(s).",
                                          "Frame 3 must already have timecode."}));
    EXPECT_TRUE(missing.equals(before));

    KaMotion far = motionWithCodes({0, 1, 9, 3, 4});
    const KaMotion farBefore(far);
    list.clear();
    // The third frame has the code 9 where the stripe has 2, which is seven off and more than the
    // 2 allowed.
    far.restripeTimecode(2, &list, 30, 30);
    EXPECT_EQ(messagesOf(list), (Messages{"Restripe timecode failed closeness requirement of 2 timecode frame(s)."}));
    EXPECT_TRUE(far.equals(farBefore));

    list.clear();
    // Neither the argument, 0, nor a tag of the motion gives a frame rate.
    far.restripeTimecode(2, &list, 30, 0);
    EXPECT_EQ(messagesOf(list), (Messages{"Unable to determine the frame rate of the motion."}));
    list.clear();
    KaMotion(1, 2).restripeTimecode(0, &list, 30, 30);
    EXPECT_EQ(messagesOf(list), (Messages{"At least one frame of the motion must have timecode."}));
    // As each call was handed a list, none of the messages went to the global ones.
    EXPECT_TRUE(globalMessages().empty());
}

// --- Generated motions against the frames' own rules -----------------------------------

// Everything a frame holds, for comparing two motions exactly: ids, value
// counts and value bits, master timecode state and code, subframe bits and
// tags in order, then the variable count.
std::string stateOf(const KaMotion& motion) {
    std::string state;
    for (const KaFrame* frame : motion.frames) {
        state += std::to_string(frame->id) + " " + std::to_string(frame->count) + ":";
        // The values are written as bits because std::to_string keeps only six decimals and would
        // hide small differences.
        for (const KaVar& var : *frame) state += " " + std::to_string(std::bit_cast<std::uint32_t>(var.value));
        state += " | " + std::to_string(frame->noMasterTimecode) + " " + std::to_string(frame->masterTimecode) + " " +
                 std::to_string(std::bit_cast<std::uint32_t>(frame->subframe)) + " | " +
                 text(KaTagValueList::format(frame->tags, false)) + "\n";
    }
    return state + "variables " + std::to_string(motion.variableCount);
}

// The renormalization of one timecode as each frame tells its own timecode,
// frame by frame.
void renormalizeFrameByFrame(KaMotion& motion, const KtStr& name) {
    if (motion.frames.count == 0) return;
    // The first pass measures how many frames in a row share one code. A run counts only if its
    // end is seen, so the run still open at the last frame is left out.
    bool runOpen = false;
    bool changeSeen = false;
    int runStart = 0;
    KtPackedTimecode runValue = 0;
    long long lengthSum = 0;
    long long runCount = 0;
    for (int index = 0; index < motion.frames.count; ++index) {
        const KaFrame& frame = *motion.frames.data[index];
        if (!frame.hasTimecode(name)) {
            // A frame without the timecode ends the open run, and this run counts even if it is
            // the first.
            if (runOpen) {
                lengthSum += index - runStart;
                ++runCount;
                runOpen = false;
            }
            continue;
        }
        const KtPackedTimecode value = frame.timecode(name);
        if (!runOpen) {
            runOpen = true;
            runStart = index;
            runValue = value;
            continue;
        }
        if (value == runValue) continue;
        // The run before the first change of code is not counted, since its code may have begun
        // before the motion did.
        if (changeSeen) {
            lengthSum += index - runStart;
            ++runCount;
        }
        changeSeen = true;
        runStart = index;
        runValue = value;
    }
    // Without a counted run there is no mean length to divide by, and the frames stay as they are.
    if (runCount == 0) return;
    // Runs of 2 and 3 frames have a mean length of 2.5, which gives a step of 0.4 and a first
    // fraction of 0.2.
    float step = 1.0f / (static_cast<float>(lengthSum) / static_cast<float>(runCount));
    float fraction = 0.5f * step;
    KtPackedTimecode previous = 0;
    bool first = true;
    for (KaFrame* frame : motion.frames) {
        if (!frame->hasTimecode(name)) continue;
        const KtPackedTimecode value = frame->timecode(name);
        // A new code starts a new unit, so a whole 1 is taken off: 1.25 becomes 0.25.
        if (!first && value != previous) fraction = fraction - 1.0f;
        // The fraction must stay between 0 and 1, and half the error corrects the step. With a
        // step of 0.5, a code that changes too early gives -0.25, so the step grows to 0.625. One
        // that lasts too long gives 1.25, and the step shrinks to 0.375.
        if (fraction <= 0.0f) {
            step = step - 0.5f * fraction;
            fraction = 0.01f;
        } else if (fraction >= 1.0f) {
            step = step - 0.5f * (fraction - 1.0f);
            fraction = 0.99f;
        }
        frame->setTimecode(name, value, fraction);
        previous = value;
        first = false;
        fraction = fraction + step;
    }
}

// Frames with and without master timecodes and named timecodes, some as
// text that reads as no timecode, some tags twice (the first counts), some
// tag lists long, "$$tc_master" among them.
KaMotion motionWithTimecodes(std::mt19937& random) {
    KaMotion motion(0, 1 + static_cast<int>(random() % 12));
    const auto code = [&random] { return ktPackTimecode(1, 0, 0, static_cast<int>(random() % 4), 30); };
    for (KaFrame* frame : motion.frames) {
        if (random() % 3 != 0) frame->setTimecode("master", code(), 0.0f);
        const int fillers = static_cast<int>(random() % 12);
        for (int k = 0; k < fillers; ++k) KaTagValueList::set(frame->tags, ("take" + std::to_string(k)).c_str(), "1");
        for (const char* name : {"edit", "cam", "master", "z"}) {
            const KtStr tag = KtStr(kaTimecodeTagPrefix) + name;
            const KtStr written = ktFormatTimecode(code(), false, false, -1);
            switch (random() % 5) {
                case 0: break;
                case 1:
                case 2: KaTagValueList::set(frame->tags, tag, written); break;
                case 3: KaTagValueList::set(frame->tags, tag, "junk"); break;
                default:
                    KaTagValueList::set(frame->tags, tag, random() % 2 == 0 ? KtStr("junk") : written);
                    // Appending directly makes a second entry of the same name behind the first,
                    // which lets the test see that the first one decides.
                    frame->tags->append(KaTagValue{tag, ktFormatTimecode(code(), false, false, -1)});
            }
        }
    }
    return motion;
}

TEST_F(KaMotionTest, RenormalizingTimecodesGivesWhatTheFramesTellFrameByFrame) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        KaMotion motion = motionWithTimecodes(random);
        KaMotion expected(motion);
        std::set<KtStr> names;
        expected.timecodeNames(names);
        for (const KtStr& name : names) renormalizeFrameByFrame(expected, name);
        // Both copies are taken before the motion is renormalized, so the run for the single name
        // starts from the raw codes.
        KaMotion one(motion);
        KaMotion oneExpected(motion);
        motion.renormalizeAllTimecodes();
        ASSERT_EQ(stateOf(motion), stateOf(expected)) << round;
        one.renormalizeTimecode("edit");
        renormalizeFrameByFrame(oneExpected, "edit");
        ASSERT_EQ(stateOf(one), stateOf(oneExpected)) << round;
    }
}

// copyFrameRange as the id look-ups of the two motions place each frame,
// one by one.
void copyFrameByFrame(const KaMotion& source, int a, int b, KaMotion& destination) {
    // The walk stops at the first id above b. In a shuffled source this can leave out later frames
    // whose ids are within the range, and copyFrameRange has to agree.
    for (int index = source.lowerBoundIndex(a); index < source.frames.count && source.frames.data[index]->id <= b;
         ++index) {
        const KaFrame& frame = *source.frames.data[index];
        // The destination is searched anew for every frame. If the source has an id twice, the
        // second frame finds the first one just inserted and overwrites it.
        if (KaFrame* existing = destination.frame(frame.id)) {
            existing->assign(frame);
        } else {
            destination.insertFrame(frame);
        }
    }
}

// Ids from first on in steps of 0 to 2 (so some repeat), or shuffled; each
// frame with one to three values that tell where it comes from, and a tag.
KaMotion generatedMotion(std::mt19937& random, int count, int first, bool shuffled, float origin) {
    KaMotion motion;
    std::vector<int> ids;
    for (int i = 0, id = first; i < count; ++i, id += static_cast<int>(random() % 3)) ids.push_back(id);
    if (shuffled) std::shuffle(ids.begin(), ids.end(), random);
    for (int i = 0; i < count; ++i) {
        KaFrame frame(ids[static_cast<std::size_t>(i)], 1 + static_cast<int>(random() % 3));
        frame.data[0].value = origin + static_cast<float>(i);
        KaTagValueList::set(frame.tags, "from", std::to_string(i).c_str());
        // Appending to the array directly skips any ordering, so shuffled ids stay shuffled, and
        // the variable count has to be set by hand below.
        motion.frames.append(new KaFrame(frame));
    }
    motion.variableCount = 7;
    return motion;
}

TEST_F(KaMotionTest, CopyFrameRangePlacesEachFrameAsItsLookupsWouldOneByOne) {
    std::mt19937 random(11);
    for (int round = 0; round < 400; ++round) {
        const int kind = static_cast<int>(random() % 4);  // empty, ascending, shuffled destination; shuffled source
        const KaMotion source = generatedMotion(random, static_cast<int>(random() % 10), 1, kind == 3, 100);
        KaMotion destination =
            kind == 0 ? KaMotion() : generatedMotion(random, static_cast<int>(random() % 10), 1, kind == 2, 200);
        KaMotion expected(destination);
        // These are pointers to the destination's own frames, noted before the copy, so that the
        // check below can tell an overwritten frame from a new object.
        std::vector<const KaFrame*> kept(destination.frames.begin(), destination.frames.end());
        const int a = static_cast<int>(random() % 12);
        // The end can lie up to two below the start, so empty ranges are tried too.
        const int b = a + static_cast<int>(random() % 12) - 2;
        source.copyFrameRange(a, b, destination);
        copyFrameByFrame(source, a, b, expected);
        ASSERT_EQ(stateOf(destination), stateOf(expected)) << round;
        // The frames that were there stay the same objects, in their order.
        std::size_t next = 0;
        // The position moves on only when the awaited frame turns up, so it reaches the end only
        // if all old frames are there in their old order, with any number of new ones between
        // them.
        for (const KaFrame* frame : destination.frames)
            if (next < kept.size() && frame == kept[next]) ++next;
        ASSERT_EQ(next, kept.size()) << round;
    }
}

}  // namespace
