// KaMotion: the frames of one take in ascending frame-id order, the number of
// system variables every frame carries, and named motion tags (two of them,
// FRAME_RATE and TIMECODE_RATE, give the frame and timecode rates). It
// answers id lookups by binary search, edits the frame sequence, spreads
// fractions of a timecode frame over frames that share a timecode, fits one
// continuous timecode to all frames, and reads and writes the motion files
// (text, binary and the read-only prediction file).
//
//     KaMotion motion;
//     motion.load("walk.mot");                    // failures on ktGlobalMessages
//     if (ktErrorPending()) ...
//     if (const KaFrame* frame = motion.frame(12)) ...
//     motion.format = 2;                          // save in binary form
//     if (!motion.save("walk.bmot", &ktGlobalMessages)) ...
//
// The readers and inspections report on ktGlobalMessages and are judged by
// whether its newest message is then an error: a caller must not leave an
// error as the newest message before reading. They are safe on untrusted
// files: every count, length and record is checked against what the file
// actually holds.
#pragma once

#include "animation/KaAnalyzedFrame.h"
#include "animation/KaFrame.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"
#include "toolkit/timecode/KtTimecode.h"

#include <iosfwd>
#include <map>
#include <set>

class KtByteBuffer;

// The motion tags: names to values, in strcmp order of the names.
using KaMotionTags = std::map<KtStr, KtStr>;

// The frame ids that a span of timecodes covers (KaMotion::frameRangeForTimecodes).
struct KaFrameIdRange {
    int firstFrameId = 0;
    int lastFrameId = 0;
    bool empty = true;
};

// The format codes of the motion files.
inline constexpr int kaMotionTextFormat = 1;
inline constexpr int kaMotionBinaryFormat = 2;

class KaMotion {
public:
    int marker = 0x987654;
    // The file format: kaMotionTextFormat or kaMotionBinaryFormat.
    int format = kaMotionTextFormat;
    // The frames in ascending id order; the motion owns them. The order is
    // what every lookup relies on; operations that say so leave it to the
    // caller.
    KtDArray<KaFrame*> frames;
    int variableCount = 0;
    KaMotionTags tags;

    KaMotion() = default;
    // n variables and the frames 1 to frameCount, every value 0.
    KaMotion(int n, int frameCount);
    // One frame with the analysed frame's id and values.
    explicit KaMotion(const KaAnalyzedFrame& analyzed);
    KaMotion(const KaMotion& other);
    KaMotion& operator=(const KaMotion& other) { return assign(other); }
    ~KaMotion();

    // --- Queries -----------------------------------------------------------

    // The frame with exactly this id; null when none.
    [[nodiscard]] KaFrame* frame(int id) const;
    // The same; without such a frame, *insertIndex (when given) receives the
    // index at which one would go.
    KaFrame* findFrame(int id, int* insertIndex) const;
    // The index of the first frame whose id is not below id; the frame count
    // when there is none.
    [[nodiscard]] int lowerBoundIndex(int id) const;
    // n = 0: id itself; n >= 1: the id of the n-th frame whose id is greater
    // than id; -1 when there are fewer, or for a negative n.
    [[nodiscard]] int nextFrameId(int id, int n) const;
    // The same downwards: the n-th frame whose id is smaller than id.
    [[nodiscard]] int previousFrameId(int id, int n) const;
    // The id itself when a frame has it; else the nearer of the previous and
    // the next frame, a tie going to the next for direction 0 and to the
    // previous for direction 1; -1 without frames. Any other direction is a
    // programming error that aborts the process.
    [[nodiscard]] int nearestFrameId(int id, int direction) const;
    // The number of frames with a <= id <= b.
    [[nodiscard]] int countFramesInRange(int a, int b) const;
    // The largest m such that every id from id to m is used by a frame; -1
    // when no frame has the id.
    [[nodiscard]] int lastConsecutiveFrameId(int id) const;
    // The smallest id above id that no frame uses.
    [[nodiscard]] int nextFreeFrameId(int id) const;
    // Appends, ascending, every id strictly between a and b that no frame uses.
    void missingFrameIds(KtDArray<int>& out, int a, int b) const;
    // Among the frames with a master timecode: the first whose code is not
    // earlier than from and the last whose code is not later than to.
    [[nodiscard]] KaFrameIdRange frameRangeForTimecodes(KtPackedTimecode from, KtPackedTimecode to) const;
    [[nodiscard]] bool isEmpty() const { return frames.count == 0; }
    [[nodiscard]] bool isValid() const { return true; }
    // The same frame count and variable count and pairwise equal frames
    // (KaFrame::equals); format and tags are not compared.
    [[nodiscard]] bool equals(const KaMotion& other) const;
    // "master": some frame has a master timecode; other names: some frame
    // carries the timecode's tag, whatever its text.
    [[nodiscard]] bool hasTimecode(const KtStr& name) const;
    // Adds every frame's timecode names ("master" whenever there is a frame).
    void timecodeNames(std::set<KtStr>& names) const;
    // The distinct tag names of all frames in strcmp order; with
    // withoutInternal the tags that begin with "$$" are left out.
    [[nodiscard]] KtDArray<KtStr> frameTagNames(bool withoutInternal) const;
    // 4 * variables + 28 bytes per frame.
    [[nodiscard]] long long frameByteSize() const;
    [[nodiscard]] long long byteSize() const;

    // --- Motion tags and variables ------------------------------------------

    // The value; "" when the tag is absent.
    [[nodiscard]] KtStr tag(const KtStr& name) const;
    // Sets the value, creating the tag; returns the stored value.
    KtStr setTag(const KtStr& name, const KtStr& value);
    void setTags(const KaMotionTags& newTags) { tags = newTags; }
    // True when FRAME_RATE holds a number from 0.001 to the largest float;
    // rate receives the number whenever the text reads as one.
    bool frameRate(float& rate) const;
    bool timecodeRate(float& rate) const;
    // A rate of 0 or less removes FRAME_RATE; otherwise it becomes the "%f"
    // text of the rate (30 gives 30.000000).
    void setFrameRate(float rate);
    // TIMECODE_RATE becomes the "%f" text of the rate, whatever the rate.
    void setTimecodeRate(float rate);
    void eraseFrameRate();
    void eraseTimecodeRate();
    // Removes the tag from every frame.
    void removeFrameTag(const KtStr& tagName);
    // Every frame gets n values (the first ones kept, new ones 0).
    void setVariableCount(int n);
    // KaFrame::reorderValues on every frame; the variable count becomes the
    // order's length.
    void reorderVariables(const KtArray<int>& order);

    // --- Editing ----------------------------------------------------------

    // Deletes every frame; variable count 0; tags and format stay.
    void clear();
    // A deep copy of the other's variable count, format, tags and frames;
    // nothing for the motion itself.
    KaMotion& assign(const KaMotion& other);
    // Appends a copy at the end, whatever its id (the order is the caller's
    // care); on an empty motion the variable count becomes its value count.
    KaFrame* appendFrame(const KaFrame& frame);
    // Inserts a copy before the first frame with a greater id (after frames
    // with the same id).
    KaFrame* insertFrame(const KaFrame& frame);
    // Assigns the frame to the motion's frame with its id and returns that
    // one; null, changing nothing, when there is none.
    KaFrame* replaceFrame(const KaFrame& frame);
    // Takes over the values of an analysed frame: into the frame with its
    // id, else into a new frame at its place. An analysed frame with another
    // variable count than a motion with frames is refused with an error on
    // ktGlobalMessages.
    void mergeAnalyzedFrame(const KaAnalyzedFrame& analyzed);
    // Deletes the frames with the listed ids (ascending). With renumber every
    // later frame loses one id per listed id below its own, so the listed
    // gaps close. Returns how many listed ids were passed.
    int deleteFrames(const KtArray<int>& ids, bool renumber);
    int deleteFrame(int id, bool renumber);
    // Deletes the ids a, a + step, ... up to b (a and b swapped when b < a);
    // a step below 1 deletes nothing.
    int deleteFrameRange(int a, int b, int step, bool renumber);
    // Keeps the frames first to last (swapped when last < first); with
    // renumber the kept frames start at their id minus (first - 1). Nothing
    // happens on a motion without frames.
    void crop(int first, int last, bool renumber);
    // Deletes the even (odd) ids from a to b.
    int deleteEvenFrames(int a, int b, bool renumber);
    int deleteOddFrames(int a, int b, bool renumber);
    // Appends copies of the other's frames, the first with the id firstId and
    // the others at the same distances; the order is the caller's care.
    void appendMotion(const KaMotion& other, int firstId);
    // The same after the last frame; returns the first new id.
    int appendMotion(const KaMotion& other);
    // Every frame with a <= id <= b is assigned to destination's frame with
    // its id, or inserted there as a copy.
    void copyFrameRange(int a, int b, KaMotion& destination) const;
    // Destination's frames become copies of the frames from a (or the next
    // frame after it) to b (or the frame before it), with this motion's
    // variable count; its tags and format stay. Nothing for an empty range.
    void copyFrameRangeTo(KaMotion& destination, int a, int b) const;
    // The frame with the id gets the new id and moves to its place; nothing
    // when no frame has the id.
    void moveFrame(int id, int newId);
    // Merges the other's frames into this motion by id (the other's first on
    // equal ids); the other is left without frames. Nothing for the motion
    // itself.
    void mergeFrom(KaMotion& other);
    // The frames from a to b swap places end for end and get the ids a + b - id.
    void reverseFrameRange(int a, int b);
    // Sequential: the frames from the frame first to the frame last get
    // newIds[0], newIds[1], ...; indexed: every frame between first and last
    // gets newIds[id - first]. Entries beyond newIds are not used (such
    // frames keep their ids). The order is the caller's care.
    void renumberFrames(int first, int last, const KtArray<int>& newIds, bool sequential);
    // When frames first and last both exist, every frame from the one to the
    // other gets its id plus delta. The order is the caller's care.
    void offsetFrameIds(int first, int last, int delta);

    // --- Timecodes ----------------------------------------------------------

    // Gives the frames that share one value of the timecode rising fractions
    // of a timecode frame (subframes for "master", the fraction part of a
    // named timecode's text), from the average length of those runs.
    void renormalizeTimecode(const KtStr& name);
    // renormalizeTimecode for every timecode name, in ascending order.
    void renormalizeAllTimecodes();
    // Fits one continuous timecode to the frames' master timecodes and sets
    // it on every frame; with closeness 0 or more only when every frame has a
    // master timecode within closeness timecode frames of it. A frameRate of
    // 0 takes FRAME_RATE. Messages go onto list; a failed restripe changes
    // nothing.
    void restripeTimecode(int closeness, KtMessageList* list, float timecodeRate, float frameRate);

    // --- Files ------------------------------------------------------------

    // Writes the motion in its format to path (through the compressor for a
    // compressed suffix), replacing the file only once it is complete.
    // Failures go onto list, with "Unable to save file \"path\"." on top.
    [[nodiscard]] bool save(const char* path, KtMessageList* list) const;
    // Header and body by the format code; false after pushing a failure.
    // Before the first byte goes out, the motion is checked for what its
    // reader would not give back as it is, which is refused with the reason
    // and the form's frame-write message (for a frame) on list: frame ids
    // outside kaMinFrameId to kaMaxFrameId or not ascending, a frame with
    // another number of values than variableCount, a master timecode outside
    // the fields' ranges, motion tags that kaCheckMotionTag refuses, frame
    // tags that the form's check refuses (kaCheckTextFrameTag,
    // kaCheckBinaryFrameTag) or that one frame holds twice, and, in the text
    // form, values that are not finite (the binary form keeps the values'
    // bit patterns).
    bool write(std::ostream& out, KtMessageList* list) const;
    // The identifier line and the version line. Leaves the stream set to
    // fixed-point and left adjustment, so the records that follow are
    // written with left-adjusted fields.
    static bool writeHeader(std::ostream& out, int formatCode, KtMessageList* list);
    // writeText for the text code, writeBinary for the binary code; another
    // code is refused with "Unsupported motion file format %d.".
    bool writeBody(std::ostream& out, int formatCode, KtMessageList* list) const;
    bool writeText(std::ostream& out, KtMessageList* list) const;
    bool writeBinary(std::ostream& out, KtMessageList* list) const;
    // The record size of the binary form for this motion.
    [[nodiscard]] long long binaryRecordSize() const;

    // Reads a text or binary motion file. On failure the motion has no frames
    // and variable count 0.
    void load(const char* path);
    // The header (setting format) and the body.
    void read(std::istream& in);
    void readBody(std::istream& in, int formatCode);
    void readText(std::istream& in);
    void readBinary(std::istream& in);
    // True when the identifier and the version are acceptable; version and
    // formatCode (either may be null) receive them.
    static bool readHeader(std::istream& in, float* version, int* formatCode);
    // The frame and variable counts of the body; more frames than
    // kaMaxFrameId or more variables than kaMaxVariableId fail.
    static void readCounts(std::istream& in, int& frameCount, int& variables, int formatCode);
    static void readCountsText(std::istream& in, int& frameCount, int& variables);
    static void readCountsBinary(std::istream& in, int& frameCount, int& variables);
    // Reads one frame record in the motion's format and stores it at index
    // (the end of the frames, or a null entry); a frame that fails, or whose
    // id does not exceed the previous frame's, is discarded with an error on
    // list.
    void readFrame(std::istream& in, int index, bool hasTimecode, int recordSize, KtMessageList* list);
    // The keyword entries up to the end of the input, as tags; none after an
    // error.
    static KaMotionTags readTagLines(std::istream& in);
    // The zero-terminated tag text from cursor read as readTagLines reads;
    // without a zero byte before end the tags stay as they are.
    static void readTagBlock(const char* cursor, const char* end, KaMotionTags& into);

    // Reads a prediction file: one frame, whose value count becomes the
    // variable count.
    void loadPrediction(const char* path);
    void readPrediction(std::istream& in, bool checkHeader);
    static bool readPredictionHeader(std::istream& in, float* version);

private:
    // A list of ids to delete: the listed ones, or up to two arithmetic runs.
    struct IdSequence;
    int deleteSequence(const IdSequence& ids, bool renumber);
    int upperBoundIndex(int id) const;
    // The bodies of writeText and writeBinary once the motion is checked.
    bool writeTextRecords(std::ostream& out, KtMessageList* list) const;
    bool writeBinaryRecords(std::ostream& out, KtMessageList* list) const;
    // readFrame with the record form given and a buffer kept between records.
    void readFrame(std::istream& in, int index, int formatCode, bool hasTimecode, int recordSize,
                   KtMessageList* list, KtByteBuffer& scratch);
    // Reads frameCount records of the form; false, with the motion cleared,
    // after an error or a cancel.
    bool readFrames(std::istream& in, int formatCode, int frameCount, bool hasTimecode, int recordSize);
};

// The text record of every frame followed by an empty line; messages on
// ktGlobalMessages. No header, counts or tags.
std::ostream& operator<<(std::ostream& out, const KaMotion& motion);

// (4 * variables + 28) * frames.
[[nodiscard]] long long kaMotionByteSize(int variables, int frames);
