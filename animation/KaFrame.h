// KaFrame: one frame of a motion: a value for every system variable (the
// array elements; variable i is element i - 1), a frame id, an optional
// master timecode with a fraction of a timecode frame, named timecodes and
// free-form tags. It reads and writes the three record forms of the motion
// files: the text record, the fixed-size binary record and the prediction
// record.
//
//     KaFrame frame(7, 3);                      // frame 7, three values 0
//     frame.data[0].value = 0.5f;               // variable 1
//     frame.setTimecode("master", code, 0.25f);
//     frame.writeText(out, &ktGlobalMessages);
//
// The readers report on ktGlobalMessages; the caller judges them by whether
// the newest message is then an error, so it must not leave an error as the
// newest message before reading.
#pragma once

#include "animation/KaAnalyzedFrame.h"
#include "animation/KaTagValueList.h"
#include "animation/KaVar.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"
#include "toolkit/timecode/KtTimecode.h"

#include <iosfwd>
#include <set>

class KaGenericBody;
class KaMapping;
class KaReadOnlyBodyMapWrapper;
class KtByteBuffer;
struct KtPoint;

// The ids that the motion files accept.
inline constexpr int kaMinFrameId = 1;
inline constexpr int kaMaxFrameId = 10000000;

// Whether the timecode's fields lie where the records keep them: hour 0 to
// 23, minute and second 0 to 59, frame 0 to 156 and rate 0 to 157. A packed
// code whose fields lie beyond would be read back as another time.
[[nodiscard]] bool kaIsRecordTimecode(const KtTimecode& timecode);

class KaFrame : public KtDArray<KaVar> {
public:
    int id = 0;
    // The frame's tags, null while it has none; the frame owns the list.
    KaTagValueList* tags = nullptr;
    // The master timecode; the code keeps its last value while it is absent.
    KtPackedTimecode masterTimecode = 0;
    bool noMasterTimecode = true;
    // The fraction of a timecode frame that goes with the master timecode.
    float subframe = 0;

    // No values, id 0, no tags, no master timecode.
    KaFrame() = default;
    // Values, id, tags (deeply, with the timecode tags), master timecode and
    // subframe; a source without master timecode gives code 0.
    KaFrame(const KaFrame& other);
    KaFrame(int frameId, const KtArray<KaVar>& values);
    KaFrame(int frameId, const KtArray<float>& values);
    // n values 0.
    KaFrame(int frameId, int n);
    KaFrame& operator=(const KaFrame& other) { return assign(other); }
    // Deletes the tags; the id becomes -1.
    ~KaFrame() override;

    // Copies id, values, tags, master timecode (a source without one leaves
    // this frame without one, its own code kept) and subframe; nothing for
    // the frame itself.
    KaFrame& assign(const KaFrame& other);
    // Replaces the values by a copy; nothing else changes.
    void assignValues(const KtArray<KaVar>& values);
    // Every existing value becomes v.
    void setAllValues(float v);
    // Resizes the values to n (a negative n counts as 0), keeping the first
    // ones; new values are 0.
    void setValueCount(int n);
    // The value count becomes the analysed frame's and value i its value i;
    // id, tags and timecodes stay.
    KaFrame& setValuesFrom(const KaAnalyzedFrame& analyzed);
    // New value i becomes the old value of variable order[i] (ids from 1);
    // the count becomes the order's length. An id outside 1 .. the old count
    // gives the value 0.
    void reorderValues(const KtArray<int>& order);
    // Empties the values and clears the master timecode; id, tags and
    // subframe stay.
    void clear();

    // No master timecode and no values; tags do not count.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool isValid() const { return true; }
    // Same id, equal tags, the same master timecode state (and code when
    // present) and exactly equal values; the subframe is not compared.
    [[nodiscard]] bool equals(const KaFrame& other) const;

    // --- Timecodes: "master" is the master timecode; any other name n is the
    // tag "$$tc_" + n, holding the timecode text with an optional fraction.

    // "master": whether the master timecode is present; other names: whether
    // the tag exists and its text parses as a timecode.
    [[nodiscard]] bool hasTimecode(const KtStr& name) const;
    // "master": the stored code, also while absent; other names: the parsed
    // code, 0 when the frame does not carry the timecode.
    [[nodiscard]] KtPackedTimecode timecode(const KtStr& name) const;
    // False, outputs untouched, without the timecode. "master": the code and
    // the subframe; other names: the parsed code and fraction (-1 when the
    // text has none).
    bool timecode(const KtStr& name, KtPackedTimecode& code, float& fraction) const;
    // The fraction of the previous form; 0 without the timecode.
    [[nodiscard]] float timecodeFraction(const KtStr& name) const;
    // "master": present with the code, the subframe becomes fraction. Other
    // names: the tag gets the timecode text ("hh:mm:ss:ff", and the fraction's
    // four decimals unless it is -1); the rate is not kept.
    void setTimecode(const KtStr& name, KtPackedTimecode code, float fraction);
    // "master": absent (code and subframe kept); other names: the tag goes.
    void clearTimecode(const KtStr& name);
    // Inserts "master" and the name of every timecode tag.
    void timecodeNames(std::set<KtStr>& names) const;
    // The fractional timecode at t between a's and b's master codes and
    // subframes (ktInterpolateFractionalTimecode); presence is not consulted.
    static void interpolateTimecode(KtPackedTimecode& code, float& fraction, const KaFrame& a, const KaFrame& b,
                                    float t);

    // Copies the other frame's tags, each under its own name or, when this
    // frame has that name already, under the name followed by 2, 3, ...;
    // tags named in excluded (may be null) are skipped.
    void copyTagsFrom(const KaFrame& other, const std::set<KtStr>* excluded);

    // --- Body maps (KaFrameInterpolation.cpp, kaBodyMotionChange.cpp) -----
    // A scale s is held in its variable as s - 1, so that 0 means scale 1.
    // Ids that name no value of the frame store nothing and read as scale 1.

    // The value of variable id becomes scale - 1.
    void setScaleVariable(int id, float scale);
    // out := 1 + the value of variable id.
    void scaleVariable(int id, float& out) const;
    // The body map's scale variables for X, Y and Z (those with an id above
    // 0) take the components of scale.
    void setScaleValues(const KaReadOnlyBodyMapWrapper& view, const KtPoint& scale);
    // out := the scales the body map's scale variables hold, 1 for an axis
    // without one.
    void scaleValues(const KaReadOnlyBodyMapWrapper& view, KtPoint& out) const;
    // Makes this frame the blend of a and b at t (0 gives a, 1 gives b) for
    // the frame's own number of values: every value linearly, then each body
    // map of the mapping through kaBlendFrameTransforms. Without keepAllTags
    // the tags, master timecode and subframe come from a (t below 0.5) or b;
    // with it the tags of a and then b are added (names already taken get a
    // number), the attribute tags of the body maps left out. When both have a
    // master timecode it is interpolated. The id stays. a and b may be this
    // frame; a value a or b lacks counts as 0.
    void interpolate(const KaFrame& a, const KaFrame& b, const KaMapping& mapping, bool keepAllTags, float t);
    // Stores into this frame, through the body map's unlocked variables, the
    // base frame's pose with the delta frame's pose added: in the parent's
    // axes for mode 1, in the base pose's own axes otherwise.
    void addRelativeMotion(const KaReadOnlyBodyMapWrapper& view, const KaFrame& delta, const KaFrame& base, int mode);
    // addRelativeMotion for the body's body map in the mapping (with its
    // locked set) and, with recurse, for every descendant.
    void addRelativeMotionToTree(const KaGenericBody* body, const KaMapping& mapping, const KaFrame& delta,
                                 const KaFrame& base, int mode, bool recurse);

    // --- Records ---------------------------------------------------------

    // Writes the text record: " Results for frame " and the id in a field of
    // 4, the master timecode when present, the tag line (or the column
    // header), one value line per value. Failures go onto list.
    void writeText(std::ostream& out, KtMessageList* list) const;
    // Reads a text record with n values. Safe on untrusted input.
    void readText(std::istream& in, int n);

    // Writes one binary record of exactly recordSize bytes in one write. A
    // frame that does not fit (more than 255 tag pairs, a tag block above
    // 65535 bytes, more bytes than recordSize, or a master timecode that
    // kaIsRecordTimecode refuses) writes nothing and sets the stream's
    // failbit.
    void writeBinary(std::ostream& out, int recordSize, bool motionHasTimecode) const;
    // The same, building the record in scratch, which keeps its room for the
    // next record.
    void writeBinary(std::ostream& out, int recordSize, bool motionHasTimecode, KtByteBuffer& scratch) const;
    // Reads one binary record of recordSize bytes with n values. Safe on
    // untrusted input: the record is read before it is decoded and every
    // field is checked against its end. Timecode bytes beyond the ranges of
    // kaIsRecordTimecode fail with "Invalid timecode of frame %d.".
    void readBinary(std::istream& in, int n, bool motionHasTimecode, int recordSize);
    void readBinary(std::istream& in, int n, bool motionHasTimecode, int recordSize, KtByteBuffer& scratch);

    // Reads the record of a prediction file: the text record whose value
    // lines run to the end of the input, which may come only between two
    // lines (a last line cut after its value is an error). Safe on untrusted
    // input.
    void readPrediction(std::istream& in);

private:
    // Empties the values and clears the master timecode.
    void reset();
    // Decodes a binary record held in memory.
    void decodeBinary(const unsigned char* record, int size, int n, bool motionHasTimecode);
};
