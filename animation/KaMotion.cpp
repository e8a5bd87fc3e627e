// The motion in memory: construction, id lookups, motion tags and the edits
// of the frame sequence.
#include "animation/KaMotion.h"

#include "animation/KaMotionSinkPrivate.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const kFrameRateTag = "FRAME_RATE";
const char* const kTimecodeRateTag = "TIMECODE_RATE";

// Sets the rate out of a tag's text; see KaMotion::frameRate.
bool rateFromTag(const KaMotionTags& tags, const char* name, float& rate) {
    const auto found = tags.find(KtStr(name));
    // With the tag missing or its text null, the caller's rate keeps the value it had.
    if (found == tags.end() || found->second.isNull()) return false;
    float value = 0;
    if (!found->second.toFloat(&value)) return false;
    // The rate is stored before the range is judged, so a tag reading "0" gives false and still
    // sets rate to 0.
    rate = value;
    // NaN fails the first comparison and infinity the second, so neither counts as a usable rate.
    return value >= 0.001f && value <= FLT_MAX;
}

// Brings an id worked out in 64 bits back to int by saturating instead of wrapping: INT_MAX + 1
// becomes INT_MAX. Two different results may therefore end up as the same id.
int clampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Whether every frame is there and no id is smaller than the one before it:
// the order the id lookups rely on.
bool idsAscend(const KtDArray<KaFrame*>& frames) {
    // Equal neighbours pass, so repeated ids still count as ascending, and so does an empty array.
    // The null test comes first because the comparison reads both frames.
    for (int i = 0; i < frames.count; ++i)
        if (!frames.data[i] || (i > 0 && frames.data[i]->id < frames.data[i - 1]->id)) return false;
    return true;
}

}  // namespace

// The ids a deletion walks: a caller's ascending list, or up to two runs of
// evenly spaced ids, which are never spelled out one by one.
struct KaMotion::IdSequence {
    // Stands for start, start + step and so on, count entries in all. Positions and ids are
    // 64-bit, so a run may reach past the int range without overflow.
    struct Run {
        long long start = 0;
        long long step = 1;
        long long count = 0;
    };

    // When set, the runs are ignored. The list is only pointed at, so it has to outlive the
    // sequence.
    const KtArray<int>* listed = nullptr;
    Run runs[2];
    int runCount = 0;

    // The step must be at least 1 and runs must be added in ascending order, since the walk moves
    // only forwards. There is room for two. From 2 to 9 in steps of 3 the count is (9 - 2) / 3 + 1
    // = 3, for the ids 2, 5 and 8.
    void addRun(long long start, long long last, long long step) {
        // An empty run takes no slot, so callers may pass bounds that cross without testing them
        // first.
        if (last < start) return;
        runs[runCount++] = Run{start, step, (last - start) / step + 1};
    }

    [[nodiscard]] long long size() const {
        if (listed) return listed->count;
        long long total = 0;
        for (int r = 0; r < runCount; ++r) total += runs[r].count;
        return total;
    }

    [[nodiscard]] long long at(long long index) const {
        if (listed) return listed->data[index];
        for (int r = 0; r < runCount; ++r) {
            if (index < runs[r].count) return runs[r].start + index * runs[r].step;
            // The index becomes relative to the next run. After a first run of 3 entries, index 4
            // is entry 1 of the second.
            index -= runs[r].count;
        }
        // Reached only with an index past the last entry; deleteSequence asks only while entries
        // are left.
        return 0;
    }

    // The index of the first entry from index on that is not below id (the
    // size when none is): the entries that a walk passes without a frame.
    // A listed sequence is stepped one entry at a time, as given.
    [[nodiscard]] long long passBelow(long long index, long long id) const {
        if (listed) return at(index) < id ? index + 1 : index;
        long long base = 0;
        for (int r = 0; r < runCount; ++r) {
            const Run& run = runs[r];
            if (index < base + run.count) {
                const long long within = index - base;
                if (run.start + within * run.step < id) {
                    // The first entry of the run at or above id.
                    const long long needed = (id - run.start + run.step - 1) / run.step;
                    // At least one entry is passed and the jump stops at the end of this run; a
                    // following run is dealt with by the next call. With the run 2, 5, 8 and id 6,
                    // needed is (6 - 2 + 2) / 3 = 2, which is the entry 8.
                    const long long target = std::min(std::max(needed, within + 1), run.count);
                    return base + target;
                }
                return index;
            }
            base += run.count;
        }
        return index;
    }
};

// --- Construction ------------------------------------------------------------

KaMotion::KaMotion(int n, int frameCount) : variableCount(n) {
    // The frame with id k lands at index k - 1. A frameCount of 0 or less leaves the motion
    // without frames.
    for (int id = 1; id <= frameCount; ++id) frames.append(new KaFrame(id, n));
}

KaMotion::KaMotion(const KaAnalyzedFrame& analyzed) {
    auto* frame = new KaFrame;
    frame->id = analyzed.id;
    frame->setValuesFrom(analyzed);
    frames.append(frame);
    variableCount = analyzed.variables.count;
}

KaMotion::KaMotion(const KaMotion& other) : format(other.format) {
    assign(other);
}

KaMotion::~KaMotion() {
    // The array holds plain pointers, so the frames have to be deleted explicitly.
    clear();
    marker = 0;
}

void KaMotion::clear() {
    frames.deleteAll();
    variableCount = 0;
}

KaMotion& KaMotion::assign(const KaMotion& other) {
    // Without this test, clear would delete the very frames that are about to be copied.
    if (this == &other) return *this;
    clear();
    variableCount = other.variableCount;
    format = other.format;
    tags = other.tags;
    // Null entries are skipped, so the copy may hold fewer entries than the source and its later
    // frames may sit at lower indexes.
    for (const KaFrame* frame : other.frames)
        if (frame) frames.append(new KaFrame(*frame));
    return *this;
}

// --- Lookups ----------------------------------------------------------------------

int KaMotion::lowerBoundIndex(int id) const {
    int lo = 0;
    int hi = frames.count;
    // Frames before lo have smaller ids, and frames from hi on have ids not below id; the loop
    // ends when the two meet. For the ids 1, 3, 3, 7 and id 3 the result is 1, the first of the
    // equal frames.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (frames.data[mid]->id < id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The index of the first frame whose id is greater than id, or the frame count. It differs from
// lowerBoundIndex only in passing equal ids: for 1, 3, 3, 7 and id 3 it gives 3 instead of 1.
int KaMotion::upperBoundIndex(int id) const {
    int lo = 0;
    int hi = frames.count;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (frames.data[mid]->id <= id) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

KaFrame* KaMotion::findFrame(int id, int* insertIndex) const {
    const int index = lowerBoundIndex(id);
    if (index < frames.count && frames.data[index]->id == id) return frames.data[index];
    // Written only on a miss; when the frame is found, the caller's variable keeps its old value.
    if (insertIndex) *insertIndex = index;
    return nullptr;
}

KaFrame* KaMotion::frame(int id) const {
    return findFrame(id, nullptr);
}

int KaMotion::nextFrameId(int id, int n) const {
    if (n == 0) return id;
    if (n < 0) return -1;
    const int index = lowerBoundIndex(id);
    const bool exact = index < frames.count && frames.data[index]->id == id;
    // When a frame has the id, index points at it and n steps lead on from there. Otherwise index
    // is already the first following frame, so one step less is needed: with frames 1, 4, 6 both
    // id 4 and id 5 with n = 1 reach index 2, the frame 6. The sum is 64-bit because n may be as
    // large as INT_MAX.
    const long long target = static_cast<long long>(index) + n - (exact ? 0 : 1);
    return target < frames.count ? frames.data[target]->id : -1;
}

int KaMotion::previousFrameId(int id, int n) const {
    if (n == 0) return id;
    if (n < 0) return -1;
    // The lower bound is the number of frames with smaller ids, so counting back n from it works
    // whether or not a frame has the id itself.
    const long long target = static_cast<long long>(lowerBoundIndex(id)) - n;
    return target >= 0 ? frames.data[target]->id : -1;
}

int KaMotion::nearestFrameId(int id, int direction) const {
    if (direction != 0 && direction != 1) {
        std::fputs("Invalid search direction.\n", stderr);
        std::abort();
    }
    if (frame(id)) return id;
    const int previous = previousFrameId(id, 1);
    const int next = nextFrameId(id, 1);
    // This also covers a motion without frames: previous is then -1 as well, and -1 is returned.
    if (next == -1) return previous;
    if (previous == -1) return next;
    // Distances are taken in 64 bits because two int ids can lie further apart than an int holds.
    // For id 6 between the frames 4 and 8 both are 2, and the direction decides.
    const long long below = static_cast<long long>(id) - previous;
    const long long above = static_cast<long long>(next) - id;
    if (below != above) return below < above ? previous : next;
    return direction == 0 ? next : previous;
}

int KaMotion::countFramesInRange(int a, int b) const {
    // With crossed bounds the difference below could be negative.
    if (b < a) return 0;
    return upperBoundIndex(b) - lowerBoundIndex(a);
}

int KaMotion::lastConsecutiveFrameId(int id) const {
    int index = lowerBoundIndex(id);
    if (index >= frames.count || frames.data[index]->id != id) return -1;
    int last = id;
    for (++index; index < frames.count; ++index) {
        const int next = frames.data[index]->id;
        // Repeated ids neither extend nor end the run: from 5 in 5, 6, 6, 7, 9 the result is 7.
        if (next == last) continue;
        // INT_MAX is tested first so that last + 1 cannot overflow.
        if (last == INT_MAX || next != last + 1) break;
        last = next;
    }
    return last;
}

int KaMotion::nextFreeFrameId(int id) const {
    long long candidate = static_cast<long long>(id) + 1;
    // The candidate moves up each time a frame occupies it, and the walk stops at the first larger
    // id. With frames 3, 4, 5, 8 and id 3 it goes 4, 5, 6 and stays at 6, because 8 is beyond it.
    for (int index = upperBoundIndex(id); index < frames.count && frames.data[index]->id <= candidate; ++index)
        if (frames.data[index]->id == candidate) ++candidate;
    return clampToInt(candidate);
}

void KaMotion::missingFrameIds(KtDArray<int>& out, int a, int b) const {
    // The last id accounted for, starting at a so that a itself is not reported. With frames 2, 4,
    // 5, 8 and the bounds 2 and 8 the loop adds 3, and the closing loop after it adds 6 and 7.
    long long previous = a;
    for (int index = upperBoundIndex(a); index < frames.count && frames.data[index]->id < b; ++index) {
        const int id = frames.data[index]->id;
        for (long long missing = previous + 1; missing < id; ++missing) out.append(static_cast<int>(missing));
        previous = std::max<long long>(previous, id);
    }
    for (long long missing = previous + 1; missing < b; ++missing) out.append(static_cast<int>(missing));
}

KaFrameIdRange KaMotion::frameRangeForTimecodes(KtPackedTimecode from, KtPackedTimecode to) const {
    bool haveFirst = false;
    bool haveLast = false;
    KaFrameIdRange range;
    for (const KaFrame* frame : frames) {
        if (frame->noMasterTimecode) continue;
        if (!haveFirst && ktCompareTimecodes(frame->masterTimecode, from) >= 0) {
            range.firstFrameId = frame->id;
            haveFirst = true;
        }
        // Overwritten at each match, so the last matching frame in array order remains, while
        // firstFrameId is kept from the first match.
        if (ktCompareTimecodes(frame->masterTimecode, to) <= 0) {
            range.lastFrameId = frame->id;
            haveLast = true;
        }
    }
    if (haveFirst && haveLast) {
        range.empty = false;
    } else {
        // Drops the one end that may have been found, so an empty range has both ids 0.
        range = KaFrameIdRange{};
    }
    return range;
}

bool KaMotion::equals(const KaMotion& other) const {
    if (frames.count != other.frames.count || variableCount != other.variableCount) return false;
    for (int i = 0; i < frames.count; ++i)
        if (!frames.data[i]->equals(*other.frames.data[i])) return false;
    return true;
}

bool KaMotion::hasTimecode(const KtStr& name) const {
    // The master timecode sits in a field of the frame, not in its tag list, so it needs a test of
    // its own.
    if (name == "master") {
        for (const KaFrame* frame : frames)
            if (!frame->noMasterTimecode) return true;
        return false;
    }
    const KtStr tagName = KtStr(kaTimecodeTagPrefix) + name;
    for (const KaFrame* frame : frames)
        if (frame->tags && frame->tags->find(tagName)) return true;
    return false;
}

void KaMotion::timecodeNames(std::set<KtStr>& names) const {
    for (const KaFrame* frame : frames) frame->timecodeNames(names);
}

KtDArray<KtStr> KaMotion::frameTagNames(bool withoutInternal) const {
    // The set both removes the duplicates across frames and provides the sorted order of the
    // result.
    std::set<KtStr> names;
    for (const KaFrame* frame : frames) {
        if (!frame->tags) continue;
        for (const KaTagValue& pair : KtListRange(*frame->tags)) {
            if (withoutInternal && pair.tag.comparePrefix("$$") == 0) continue;
            names.insert(pair.tag);
        }
    }
    KtDArray<KtStr> sorted;
    for (const KtStr& name : names) sorted.append(name);
    return sorted;
}

long long kaMotionByteSize(int variables, int frames) {
    // The LL suffix makes the whole product 64-bit, so large motions do not overflow. 10 variables
    // and 100 frames give 68 * 100 = 6800.
    return (4LL * variables + 28) * frames;
}

long long KaMotion::frameByteSize() const {
    return 4LL * variableCount + 28;
}

long long KaMotion::byteSize() const {
    return kaMotionByteSize(variableCount, frames.count);
}

// --- Motion tags and variables ----------------------------------------------------

KtStr KaMotion::tag(const KtStr& name) const {
    const auto found = tags.find(name);
    return found == tags.end() ? KtStr("") : found->second;
}

KtStr KaMotion::setTag(const KtStr& name, const KtStr& value) {
    KtStr& stored = tags[name];
    stored = value;
    return stored;
}

bool KaMotion::frameRate(float& rate) const {
    return rateFromTag(tags, kFrameRateTag, rate);
}

bool KaMotion::timecodeRate(float& rate) const {
    return rateFromTag(tags, kTimecodeRateTag, rate);
}

void KaMotion::setFrameRate(float rate) {
    if (rate <= 0) {
        eraseFrameRate();
        return;
    }
    setTag(kFrameRateTag, kaFixedText(rate, 6).c_str());
}

void KaMotion::setTimecodeRate(float rate) {
    setTag(kTimecodeRateTag, kaFixedText(rate, 6).c_str());
}

void KaMotion::eraseFrameRate() {
    tags.erase(KtStr(kFrameRateTag));
}

void KaMotion::eraseTimecodeRate() {
    tags.erase(KtStr(kTimecodeRateTag));
}

void KaMotion::removeFrameTag(const KtStr& tagName) {
    for (KaFrame* frame : frames) KaTagValueList::set(frame->tags, tagName, KtStr());
}

void KaMotion::setVariableCount(int n) {
    // A negative count is treated as 0, for the frames and for variableCount alike.
    n = std::max(n, 0);
    for (KaFrame* frame : frames) frame->setValueCount(n);
    variableCount = n;
}

void KaMotion::reorderVariables(const KtArray<int>& order) {
    for (KaFrame* frame : frames) frame->reorderValues(order);
    // Records the new length in variableCount as well; reorderValues works on the single frames
    // and leaves the motion's count alone.
    setVariableCount(order.count);
}

// --- Adding and replacing frames --------------------------------------------------

KaFrame* KaMotion::appendFrame(const KaFrame& frame) {
    // Has to be tested before the append, after which the count is no longer 0. On a motion with
    // frames the value count is not compared with variableCount.
    if (frames.count == 0) variableCount = frame.count;
    auto* copy = new KaFrame(frame);
    frames.append(copy);
    return copy;
}

KaFrame* KaMotion::insertFrame(const KaFrame& frame) {
    const int index = upperBoundIndex(frame.id);
    // Placing at the end goes through appendFrame, which also gives an empty motion its variable
    // count.
    if (index >= frames.count) return appendFrame(frame);
    auto* copy = new KaFrame(frame);
    frames.insert(index, 1, copy);
    return copy;
}

KaFrame* KaMotion::replaceFrame(const KaFrame& frame) {
    // The parameter hides the method of the same name, hence this->.
    KaFrame* target = this->frame(frame.id);
    if (target) target->assign(frame);
    return target;
}

void KaMotion::mergeAnalyzedFrame(const KaAnalyzedFrame& analyzed) {
    const int analyzedCount = analyzed.variables.count;
    // The first frame defines the variable count, so this case comes before the comparison, which
    // would measure it against the count of an empty motion.
    if (frames.count == 0) {
        auto* frame = new KaFrame;
        frame->id = analyzed.id;
        frame->setValuesFrom(analyzed);
        frames.append(frame);
        variableCount = analyzedCount;
        return;
    }
    if (analyzedCount != variableCount) {
        ktReportError("The shipped analyzed frame's number of system variables (%d) does not match the current "
                      "motion's number of system variables (%d).",
                      analyzedCount, variableCount);
        return;
    }
    if (KaFrame* existing = frame(analyzed.id)) {
        existing->setValuesFrom(analyzed);
        return;
    }
    auto* frame = new KaFrame;
    frame->id = analyzed.id;
    frame->setValuesFrom(analyzed);
    // The new frame itself goes into the array and is owned by the motion from here on;
    // insertFrame would store a second copy.
    frames.insert(upperBoundIndex(analyzed.id), 1, frame);
}

// --- Deleting frames ----------------------------------------------------------------

int KaMotion::deleteSequence(const IdSequence& ids, bool renumber) {
    const long long entries = ids.size();
    if (entries == 0 || frames.count == 0) return 0;
    // The nearest frame may lie just below the first id to delete; the walk then simply keeps it,
    // with nothing passed yet.
    const int start = nearestFrameId(clampToInt(ids.at(0)), 0);
    int index = lowerBoundIndex(start);
    long long passed = 0;
    // Never exceeds index, so writing to kept overwrites only slots that have already been read.
    int kept = index;  // frames before the walk stay where they are
    for (; index < frames.count;) {
        KaFrame* current = frames.data[index];
        // No ids are left to delete, and ids.at may not be asked any more; the remaining frames
        // only move down and take the full shift.
        if (passed == entries) {
            if (renumber) current->id = clampToInt(current->id - passed);
            frames.data[kept++] = current;
            ++index;
            continue;
        }
        const long long entry = ids.at(passed);
        if (current->id < entry) {
            if (renumber) current->id = clampToInt(current->id - passed);
            frames.data[kept++] = current;
            ++index;
        } else if (current->id == entry) {
            delete current;
            ++passed;
            ++index;
        } else {
            // The frame stays current while the ids below it are passed, and is then compared with
            // the next id. The ids passed here add to the renumbering shift.
            passed = ids.passBelow(passed, current->id);
        }
    }
    // Cuts off the slots at the end, whose pointers were moved down or belong to deleted frames.
    frames.setSize(kept);
    return clampToInt(passed);
}

int KaMotion::deleteFrames(const KtArray<int>& ids, bool renumber) {
    IdSequence sequence;
    sequence.listed = &ids;
    return deleteSequence(sequence, renumber);
}

int KaMotion::deleteFrame(int id, bool renumber) {
    KtArray<int> ids(1, id);
    return deleteFrames(ids, renumber);
}

int KaMotion::deleteFrameRange(int a, int b, int step, bool renumber) {
    // Refused before addRun, which divides by the step.
    if (step < 1) return 0;
    if (b < a) std::swap(a, b);
    IdSequence sequence;
    sequence.addRun(a, b, step);
    return deleteSequence(sequence, renumber);
}

void KaMotion::crop(int first, int last, bool renumber) {
    if (frames.count == 0) return;
    if (last < first) std::swap(first, last);
    // What goes is described by two runs, one on either side of the kept range. Keeping 4 to 6 of
    // the frames 1 to 10 gives the runs 1 to 3 and 7 to 10; with renumber the three ids passed
    // first turn 4 into 1.
    IdSequence sequence;
    sequence.addRun(1, static_cast<long long>(first) - 1, 1);
    sequence.addRun(static_cast<long long>(last) + 1, frames.data[frames.count - 1]->id, 1);
    deleteSequence(sequence, renumber);
}

int KaMotion::deleteEvenFrames(int a, int b, bool renumber) {
    // The bounds are widened because INT_MAX is odd and would overflow when moved up to the next
    // even number.
    long long from = a;
    long long to = b;
    // Moves both bounds inwards to even ids: 3 to 9 becomes 4 to 8, deleting 4, 6 and 8. Testing
    // against 0 also works for negative odd ids, whose remainder is -1. Bounds that cross give an
    // empty run.
    if (from % 2 != 0) ++from;
    if (to % 2 != 0) --to;
    IdSequence sequence;
    sequence.addRun(from, to, 2);
    return deleteSequence(sequence, renumber);
}

int KaMotion::deleteOddFrames(int a, int b, bool renumber) {
    long long from = a;
    long long to = b;
    if (from % 2 == 0) ++from;
    // The 64-bit bound matters here for INT_MIN, which is even and would overflow when moved down.
    if (to % 2 == 0) --to;
    IdSequence sequence;
    sequence.addRun(from, to, 2);
    return deleteSequence(sequence, renumber);
}

// --- Combining motions ----------------------------------------------------------------

void KaMotion::appendMotion(const KaMotion& other, int firstId) {
    const int count = other.frames.count;  // the other may be this motion
    if (count == 0) return;
    if (frames.count == 0) variableCount = other.variableCount;
    const long long otherFirst = other.frames.data[0]->id;
    for (int i = 0; i < count; ++i) {
        // The array is read through other on each pass, because the append below may move its
        // storage when other is this motion.
        auto* copy = new KaFrame(*other.frames.data[i]);
        // The distances between the frames survive: ids 5, 7, 8 appended with firstId 11 become
        // 11, 13, 14. otherFirst is 64-bit, so the sum is clamped rather than wrapped.
        copy->id = clampToInt(firstId + (copy->id - otherFirst));
        frames.append(copy);
    }
}

int KaMotion::appendMotion(const KaMotion& other) {
    const int firstId = frames.count == 0 ? 1 : clampToInt(frames.data[frames.count - 1]->id + 1LL);
    appendMotion(other, firstId);
    return firstId;
}

void KaMotion::copyFrameRange(int a, int b, KaMotion& destination) const {
    if (&destination == this) return;  // every frame would be assigned to itself
    const int first = lowerBoundIndex(a);
    int end = first;
    bool ascending = true;
    for (; end < frames.count && frames.data[end]->id <= b; ++end)
        if (end > first && frames.data[end]->id < frames.data[end - 1]->id) ascending = false;
    if (!ascending || !idsAscend(destination.frames)) {
        // Out of order, each frame goes where the lookups of the two motions
        // send it, one by one.
        for (int index = first; index < end; ++index) {
            const KaFrame& source = *frames.data[index];
            if (KaFrame* existing = destination.frame(source.id)) {
                existing->assign(source);
            } else {
                destination.insertFrame(source);
            }
        }
        return;
    }
    // Both in ascending order: one merge. Each source frame is assigned to
    // the first destination frame of its id, which may be a copy that an
    // earlier source frame of that id put there; without one a copy goes in
    // after the frames of smaller ids.
    KtDArray<KaFrame*> merged;
    // Room for the largest possible result, since a source frame adds at most one entry; the
    // surplus is cut off after the merge.
    merged.setSize(destination.frames.count + (end - first));
    int placed = 0;
    int kept = 0;
    bool inserted = false;
    for (int index = first; index < end; ++index) {
        const KaFrame& source = *frames.data[index];
        while (kept < destination.frames.count && destination.frames.data[kept]->id < source.id)
            merged.data[placed++] = destination.frames.data[kept++];
        if (kept < destination.frames.count && destination.frames.data[kept]->id == source.id) {
            // kept does not advance, so a further source frame with this id is assigned to the
            // same destination frame and the last one wins.
            destination.frames.data[kept]->assign(source);
        } else if (placed > 0 && merged.data[placed - 1]->id == source.id) {
            merged.data[placed - 1]->assign(source);  // a copy made for this id
        } else {
            // The first copy into a motion without frames sets its variable
            // count, as appendFrame does.
            if (!inserted && destination.frames.count == 0) destination.variableCount = source.count;
            merged.data[placed++] = new KaFrame(source);
            inserted = true;
        }
    }
    while (kept < destination.frames.count) merged.data[placed++] = destination.frames.data[kept++];
    merged.setSize(placed);
    // The array takes over the pointers. Frames that were already in destination keep their
    // addresses, and none is deleted.
    destination.frames = merged;
}

// Takes ownership of the given frames, which must not be null, and leaves the vector empty. The
// caller must not use the pointers afterwards: they are either deleted after being copied or owned
// by the motion.
void kaInsertFramesInTurn(KaMotion& motion, std::vector<KaFrame*>& frames) {
    if (frames.empty()) return;
    if (!idsAscend(motion.frames)) {
        for (KaFrame*& frame : frames) {
            motion.insertFrame(*frame);
            delete frame;
            frame = nullptr;
        }
        frames.clear();
        return;
    }
    // Each frame would go after every frame whose id is not greater than its
    // own, those inserted before it included: the motion's frames come first
    // among equal ids, then the new ones in their order.
    if (motion.frames.count == 0) motion.variableCount = frames.front()->count;
    std::stable_sort(frames.begin(), frames.end(), [](const KaFrame* a, const KaFrame* b) { return a->id < b->id; });
    KtDArray<KaFrame*> merged;
    merged.setSize(motion.frames.count + static_cast<int>(frames.size()));
    int placed = 0;
    int kept = 0;
    for (KaFrame* frame : frames) {
        // Passing equal ids as well puts the motion's frames ahead of the new ones. A motion of 1,
        // 4, 4 and new frames 4, 2 give 1, 2, 4, 4 and then the new 4.
        while (kept < motion.frames.count && motion.frames.data[kept]->id <= frame->id)
            merged.data[placed++] = motion.frames.data[kept++];
        merged.data[placed++] = frame;
    }
    while (kept < motion.frames.count) merged.data[placed++] = motion.frames.data[kept++];
    motion.frames = merged;
    frames.clear();
}

void KaMotion::copyFrameRangeTo(KaMotion& destination, int a, int b) const {
    // Ends without a frame move inwards: with frames 2, 4, 8 the range 3 to 7 shrinks to the frame
    // 4 alone.
    if (!frame(a)) a = nextFrameId(a, 1);
    if (!frame(b)) b = previousFrameId(b, 1);
    if (a == -1 || b == -1 || b < a) return;
    // The copies are complete before destination's frames are deleted, so destination may be this
    // motion itself.
    KtDArray<KaFrame*> copies;
    for (int index = lowerBoundIndex(a); index < frames.count && frames.data[index]->id <= b; ++index)
        copies.append(new KaFrame(*frames.data[index]));
    const int variables = variableCount;
    destination.frames.deleteAll();
    destination.frames = copies;
    destination.variableCount = variables;
}

void KaMotion::moveFrame(int id, int newId) {
    const int index = lowerBoundIndex(id);
    if (index >= frames.count || frames.data[index]->id != id) return;
    KaFrame* moved = frames.data[index];
    // The frame leaves the array before its id changes; otherwise the binary search in insertFrame
    // would run over an array that is out of order.
    for (int i = index; i + 1 < frames.count; ++i) frames.data[i] = frames.data[i + 1];
    frames.setSize(frames.count - 1);
    moved->id = newId;
    insertFrame(*moved);
    // insertFrame stored a copy, so the original is freed here. A pointer to the frame obtained
    // before the move is no longer valid.
    delete moved;
}

void KaMotion::mergeFrom(KaMotion& other) {
    if (&other == this) return;  // both sides would own the same frames
    KtDArray<KaFrame*> merged;
    int mine = 0;
    int theirs = 0;
    while (mine < frames.count && theirs < other.frames.count) {
        if (other.frames.data[theirs]->id <= frames.data[mine]->id) {
            merged.append(other.frames.data[theirs++]);
        } else {
            merged.append(frames.data[mine++]);
        }
    }
    while (mine < frames.count) merged.append(frames.data[mine++]);
    while (theirs < other.frames.count) merged.append(other.frames.data[theirs++]);
    frames = merged;
    // Only the pointers are dropped. Deleting the frames here would destroy those that this motion
    // has just taken over.
    other.frames.setSize(0);
    // Follows the first merged frame, which may come from the other motion.
    if (frames.count > 0) variableCount = frames.data[0]->count;
}

void KaMotion::reverseFrameRange(int a, int b) {
    const int first = lowerBoundIndex(a);
    if (first >= frames.count) return;
    const int last = upperBoundIndex(b) - 1;
    if (last < first) return;
    for (int lo = first, hi = last; lo < hi; ++lo, --hi) std::swap(frames.data[lo], frames.data[hi]);
    // Mirroring the ids after swapping the places keeps the order ascending. For 3 to 7 the frames
    // 3, 4, 7 stand as 7, 4, 3 and, taken from 10, get the ids 3, 6, 7.
    const long long sum = static_cast<long long>(a) + b;
    for (int index = first; index <= last; ++index)
        frames.data[index]->id = clampToInt(sum - frames.data[index]->id);
}

void KaMotion::renumberFrames(int first, int last, const KtArray<int>& newIds, bool sequential) {
    if (sequential) {
        const int start = lowerBoundIndex(first);
        // The sequential form needs frames with exactly the ids first and last; without either,
        // nothing changes.
        if (start >= frames.count || frames.data[start]->id != first) return;
        const int end = lowerBoundIndex(last);
        if (end >= frames.count || frames.data[end]->id != last) return;
        // Here newIds is used by position, whatever gaps the old ids have: frames 10, 12, 15 take
        // entries 0, 1 and 2.
        for (int index = start, k = 0; index <= end && k < newIds.count; ++index, ++k)
            frames.data[index]->id = newIds.data[k];
        return;
    }
    const int start = lowerBoundIndex(first);
    if (start >= frames.count || frames.data[start]->id > last) return;
    const int end = upperBoundIndex(last) - 1;
    if (end < start) return;
    // Each frame's new id is looked up by its old id, so every index is taken
    // before any id changes.
    KtDArray<long long> slots(end - start + 1);
    for (int index = start; index <= end; ++index)
        slots.data[index - start] = static_cast<long long>(frames.data[index]->id) - first;
    for (int index = start; index <= end; ++index) {
        const long long slot = slots.data[index - start];
        // Here the distance from first selects the entry: with first 10, the frame 12 takes
        // newIds[2], and entries for ids without a frame go unused.
        if (slot >= 0 && slot < newIds.count) frames.data[index]->id = newIds.data[slot];
    }
}

void KaMotion::offsetFrameIds(int first, int last, int delta) {
    if (delta == 0) return;
    // Both ends are located before any id changes, since the lookups need the old order.
    const int from = lowerBoundIndex(first);
    const int to = lowerBoundIndex(last);
    if (from >= frames.count || frames.data[from]->id != first) return;
    if (to >= frames.count || frames.data[to]->id != last) return;
    // The ends may be given in either order; the same frames are shifted.
    const int lo = std::min(from, to);
    const int hi = std::max(from, to);
    for (int index = lo; index <= hi; ++index)
        frames.data[index]->id = clampToInt(static_cast<long long>(frames.data[index]->id) + delta);
}
