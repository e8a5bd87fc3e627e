// Frames: values, tags and timecodes, and the text, binary and prediction
// records of the motion files.
#include "animation/KaFrame.h"

#include "animation/KaTagIndexPrivate.h"
#include "animation/kaMotionFile.h"
#include "animation/kaTimecodeTextPrivate.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtByteBuffer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace {

const char* const kMaster = "master";
const char* const kColumnHeader = "    Value      #   Description";
// writeText writes exactly this many characters, and readRecordId skips as many without comparing
// them.
constexpr int kLabelLength = 19;  // " Results for frame "

// Values are read into a block of at most this many elements at first and
// appended beyond it, so a count announced by a damaged file costs memory
// only as values actually arrive.
constexpr int kPresizedValues = 4096;

// This one name selects the masterTimecode, noMasterTimecode and subframe fields; timecodes of
// other names live as text in the tags.
bool isMaster(const KtStr& name) {
    return name == kMaster;
}

KtStr timecodeTag(const KtStr& name) {
    return KtStr(kaTimecodeTagPrefix) + name;
}

// False, with the error reported, for an id the motion files do not accept.
bool acceptFrameId(int id) {
    if (id >= kaMinFrameId && id <= kaMaxFrameId) return true;
    ktReportError("Invalid frame id %d.", id);
    return false;
}

// Reads the label and the frame id that open a text or prediction record;
// false, with the error reported, when no id can be read (id keeps its
// value) or the id read is not accepted (id then holds it).
bool readRecordId(std::istream& in, int& id) {
    in.ignore(kLabelLength);
    int readId = 0;
    if (!kaExtractInt(in, readId)) {
        ktReportError("Error reading file.");
        return false;
    }
    // Stored before the check, and reset leaves the id alone, so after a rejected record the
    // caller can still see which id was read.
    id = readId;
    return acceptFrameId(id);
}

// Reports the value line that could not be read after valuesRead others.
void reportUnreadValue(int valuesRead) {
    if (valuesRead == 0) {
        ktReportError("Unable to read first system variable.");
    } else {
        ktReportError("Unable to the read system variable after system variable id %d.", valuesRead);
    }
}

// Stores value i of a record being read: in place while the values are
// presized that far, appended beyond.
void placeValue(KaFrame& frame, int i, const KaVar& var) {
    // Values must arrive in order, without gaps. For n = 5000 in readText, values 0 to 4095 go
    // into the presized block and 4096 onwards are appended.
    if (i < frame.count) {
        frame.data[i] = var;
    } else {
        frame.append(var);
    }
}

// Takes the zero-terminated text at p, whose zero byte must come before end,
// and moves p past that byte; false, p unchanged, when there is none.
bool takeText(const unsigned char*& p, const unsigned char* end, KtStr& text) {
    // The search never goes past end. When p has reached end the length is 0, nothing is found and
    // the call fails.
    const auto* zero = static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<std::size_t>(end - p)));
    if (!zero) return false;
    text = KtStr(reinterpret_cast<const char*>(p), static_cast<int>(zero - p));
    p = zero + 1;
    return true;
}

}  // namespace

bool kaParseTimecodeText(const KtStr& text, KtPackedTimecode& code, float& fraction) {
    if (text.isNull()) return false;
    // Parsed into locals so that code and fraction keep the caller's values when the text is not a
    // timecode.
    KtPackedTimecode parsed = 0;
    float parsedFraction = -1;
    bool dropFrame = false;
    if (!ktParseTimecode(text.c_str(), &parsed, &parsedFraction, &dropFrame, false)) return false;
    code = parsed;
    fraction = parsedFraction;
    return true;
}

bool kaIsRecordTimecode(const KtTimecode& timecode) {
    // Within these limits every field fits one unsigned byte, which is how writeBinary stores it.
    // Both writing and decoding a binary record apply this test.
    return timecode.hour >= 0 && timecode.hour <= 23 && timecode.minute >= 0 && timecode.minute <= 59 &&
           timecode.second >= 0 && timecode.second <= 59 && timecode.frame >= 0 && timecode.frame <= 156 &&
           timecode.rate >= 0 && timecode.rate <= 157;
}

// --- Construction ------------------------------------------------------------

KaFrame::KaFrame(const KaFrame& other)
    : KtDArray<KaVar>(other),
      id(other.id),
      tags(other.tags ? new KaTagValueList(*other.tags, true) : nullptr),
      masterTimecode(other.noMasterTimecode ? 0 : other.masterTimecode),
      noMasterTimecode(other.noMasterTimecode),
      subframe(other.subframe) {}

KaFrame::KaFrame(int frameId, const KtArray<KaVar>& values) : KtDArray<KaVar>(values), id(frameId) {}

KaFrame::KaFrame(int frameId, const KtArray<float>& values) : id(frameId) {
    resize(values.count);
    for (int i = 0; i < values.count; ++i) data[i].value = values.data[i];
}

KaFrame::KaFrame(int frameId, int n) : id(frameId) {
    setValueCount(n);
}

KaFrame::~KaFrame() {
    freeAll();
    noMasterTimecode = true;
    id = -1;
    delete tags;
    tags = nullptr;
}

KaFrame& KaFrame::assign(const KaFrame& other) {
    if (this == &other) return *this;
    id = other.id;
    KtDArray<KaVar>::operator=(other);
    KaTagValueList::assign(tags, other.tags, true);
    // Absence is marked by the flag alone. The old masterTimecode stays behind it, so check the
    // flag before reading the field.
    if (other.noMasterTimecode) {
        noMasterTimecode = true;
    } else {
        masterTimecode = other.masterTimecode;
        noMasterTimecode = false;
    }
    subframe = other.subframe;
    return *this;
}

// --- Values ----------------------------------------------------------------------

void KaFrame::assignValues(const KtArray<KaVar>& values) {
    KtDArray<KaVar>::operator=(values);
}

void KaFrame::setAllValues(float v) {
    for (KaVar& var : *this) var.value = v;
}

void KaFrame::setValueCount(int n) {
    // A negative count is taken as 0.
    resize(std::max(n, 0));
}

// Takes over the values only: the frame's id, tags and timecode stay as they are. A record's
// position decides which value it sets, not its own id.
KaFrame& KaFrame::setValuesFrom(const KaAnalyzedFrame& analyzed) {
    setSize(0);
    resize(analyzed.variables.count);
    for (int i = 0; i < count; ++i) {
        const KaAnalyzedVar* record = analyzed.variables.data[i];
        data[i].value = record ? record->value : 0.0f;
    }
    return *this;
}

// Entries of order are variable numbers counted from 1, and the frame ends up with one value per
// entry. Values (10, 20, 30) with order (3, 1) become (30, 10); a number may be repeated.
void KaFrame::reorderValues(const KtArray<int>& order) {
    // Built aside because the old values must stay readable until the last entry has been looked
    // up.
    KtDArray<KaVar> reordered(order.count);
    for (int i = 0; i < order.count; ++i) {
        const int variable = order.data[i];
        // A number outside 1 to count copies nothing, leaving that element as the new array
        // created it.
        if (variable >= 1 && variable <= count) reordered.data[i] = data[variable - 1];
    }
    assignValues(reordered);
}

// Drops the values and the master timecode flag only. The id, the tags, masterTimecode and
// subframe stay, which matters to the readers, all of which start with this call.
void KaFrame::reset() {
    setSize(0);
    noMasterTimecode = true;
}

void KaFrame::clear() {
    reset();
}

bool KaFrame::isEmpty() const {
    // Looks at neither the id nor the tags, so a frame with nothing but tags counts as empty.
    return noMasterTimecode && count == 0;
}

bool KaFrame::equals(const KaFrame& other) const {
    if (id != other.id) return false;
    if (!KaTagValueList::equals(tags, other.tags)) return false;
    if (noMasterTimecode != other.noMasterTimecode) return false;
    // The packed code is compared only when both frames have a master timecode, since it can hold
    // a leftover value otherwise. The subframe takes no part in the comparison.
    if (!noMasterTimecode && masterTimecode != other.masterTimecode) return false;
    if (count != other.count) return false;
    for (int i = 0; i < count; ++i)
        if (!(data[i].value == other.data[i].value)) return false;
    return true;
}

// --- Timecodes -------------------------------------------------------------------

bool KaFrame::hasTimecode(const KtStr& name) const {
    if (isMaster(name)) return !noMasterTimecode;
    if (!tags) return false;
    KtPackedTimecode code = 0;
    float fraction = 0;
    // The tag's presence is not enough: its text must parse as a timecode.
    return kaParseTimecodeText(tags->value(timecodeTag(name)), code, fraction);
}

// The result alone does not tell whether a timecode exists: a missing one gives 0, and the master
// is returned without a look at its flag. Use hasTimecode or the overload with a bool result to
// find out.
KtPackedTimecode KaFrame::timecode(const KtStr& name) const {
    if (isMaster(name)) return masterTimecode;
    KtPackedTimecode code = 0;
    float fraction = 0;
    if (!tags || !kaParseTimecodeText(tags->value(timecodeTag(name)), code, fraction)) return 0;
    return code;
}

// On false, code and fraction keep the values the caller gave them.
bool KaFrame::timecode(const KtStr& name, KtPackedTimecode& code, float& fraction) const {
    if (isMaster(name)) {
        if (noMasterTimecode) return false;
        code = masterTimecode;
        fraction = subframe;
        return true;
    }
    return tags && kaParseTimecodeText(tags->value(timecodeTag(name)), code, fraction);
}

float KaFrame::timecodeFraction(const KtStr& name) const {
    KtPackedTimecode code = 0;
    float fraction = 0;
    return timecode(name, code, fraction) ? fraction : 0.0f;
}

void KaFrame::setTimecode(const KtStr& name, KtPackedTimecode code, float fraction) {
    if (isMaster(name)) {
        masterTimecode = code;
        noMasterTimecode = false;
        subframe = fraction;
        return;
    }
    // A named timecode is stored as text with its fraction, so reading it back goes through
    // kaParseTimecodeText.
    KaTagValueList::set(tags, timecodeTag(name), ktFormatTimecode(code, false, false, fraction));
}

void KaFrame::clearTimecode(const KtStr& name) {
    if (isMaster(name)) {
        // masterTimecode and subframe keep their values; only the flag changes.
        noMasterTimecode = true;
        return;
    }
    KaTagValueList::set(tags, timecodeTag(name), KtStr());
}

void KaFrame::timecodeNames(std::set<KtStr>& names) const {
    // The master is listed even when the frame has no master timecode.
    names.insert(KtStr(kMaster));
    if (!tags) return;
    const int prefixLength = static_cast<int>(std::strlen(kaTimecodeTagPrefix));
    // The prefix is cut off so that a name can be passed straight to timecode or setTimecode. The
    // tag's text is not parsed here, so hasTimecode may still be false for a listed name.
    for (const KaTagValue& pair : KtListRange(*tags))
        if (kaIsTimecodeTag(pair.tag)) names.insert(pair.tag.dropFirst(prefixLength));
}

void KaFrame::interpolateTimecode(KtPackedTimecode& code, float& fraction, const KaFrame& a, const KaFrame& b,
                                  float t) {
    // Neither frame's noMasterTimecode flag is looked at, so the caller must make sure that both
    // have a master timecode.
    ktInterpolateFractionalTimecode(&code, &fraction, a.masterTimecode, b.masterTimecode, a.subframe, b.subframe, t);
}

// Existing tags are not overwritten: a copied tag whose name is taken gets the first free number
// from 2 on. If "note" and "note2" exist, a copied "note" becomes "note3".
void KaFrame::copyTagsFrom(const KaFrame& other, const std::set<KtStr>* excluded) {
    if (!other.tags) return;
    // Copying a frame's tags into itself walks a snapshot, so the copies
    // appended on the way are not copied again.
    KaTagValueList snapshot;
    const KaTagValueList* source = other.tags;
    if (&other == this) {
        snapshot.copyFrom(*other.tags, true);
        source = &snapshot;
    }
    // The names taken are looked up in one index for the whole copy.
    KaTagIndex taken(tags);
    for (const KaTagValue& pair : KtListRange(*source)) {
        // The exclusion is matched against the tag's name in the source, before a number is added.
        if (excluded && excluded->count(pair.tag) > 0) continue;
        KtStr name = pair.tag;
        // The name and the number are joined whole, however long the tag, so
        // every candidate is new and the search ends.
        for (long long number = 2; taken.find(name); ++number) {
            // A long long from 2 up has at most 19 digits. The conversion writes no end mark, so
            // one byte is held back for the zero.
            char digits[24];
            const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits - 1, number);
            *result.ptr = '\0';
            // Starts again from the source tag, so numbers replace one another: "note3" follows
            // "note2", not "note23".
            name = pair.tag + digits;
        }
        taken.set(name, pair.value);
    }
}

// --- Text record -----------------------------------------------------------------

void KaFrame::writeText(std::ostream& out, KtMessageList* list) const {
    // The record is a label line with the id and an optional master timecode, a line of tags or
    // column titles, then one line per value. The subframe is not written. A failure leaves the
    // lines already written in the stream.
    out.write(" Results for frame ", kLabelLength);
    kaWriteInt(out, id, 4);
    if (out.fail()) {
        ktAddError(list, "Unable to write frame number.");
        return;
    }
    if (!noMasterTimecode) {
        out.put(' ');
        ktFormatTimecode(masterTimecode, false).print(out);
        if (out.fail()) {
            ktAddError(list, "Unable to write timecode.");
            return;
        }
    }
    out.put('\n');
    // This line is written even without tags, because readText expects exactly one line between
    // the label line and the values.
    if (tags && tags->count > 0) {
        tags->format(true).print(out);
    } else {
        out << kColumnHeader;
    }
    out.put('\n');
    if (out.fail()) {
        ktAddError(list, "Unable to write system variable header.");
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Lines are numbered from 1; readText passes the same number when it reads the line back.
        data[i].write(out, i + 1, list);
        if (out.fail()) {
            ktAddError(list, "Unable to write system variable.");
            return;
        }
    }
}

void KaFrame::readText(std::istream& in, int n) {
    reset();
    if (!readRecordId(in, id)) {
        reset();
        return;
    }

    KtStr rest;
    // Takes what follows the id on the label line. It is empty for a frame without a master
    // timecode, and otherwise starts with the space that writeText puts before the timecode.
    rest.readLine(in);
    if (in.fail()) {
        ktReportError("Error reading file.");
        reset();
        return;
    }
    rest.trimLeft().trimRight();
    if (rest.length() > 0) {
        KtPackedTimecode code = 0;
        if (!ktParseTimecode(rest.c_str(), &code, false)) {
            ktReportError("Unable to convert \"%s\" to timecode.", rest.c_str());
            reset();
            return;
        }
        masterTimecode = code;
        noMasterTimecode = false;
    }

    KtStr tagLine;
    tagLine.readLine(in);
    if (in.fail()) {
        ktReportError("Unexpected end of file encountered.");
        reset();
        return;
    }
    // Errors go to the global messages, so the pending error below is what tells that parsing
    // failed.
    KaTagValueList::parse(tagLine, tags, true, &ktGlobalMessages);
    if (ktErrorPending()) {
        reset();
        return;
    }

    // A negative count reads no values.
    if (n < 0) n = 0;
    resize(std::min(n, kPresizedValues));
    for (int i = 0; i < n; ++i) {
        KaVar var;
        var.read(in, i + 1);
        if (ktErrorPending()) {
            reportUnreadValue(i);
            // A bad line drops the values read before it too, so a failed read does not leave a
            // partly filled frame.
            reset();
            return;
        }
        placeValue(*this, i, var);
    }
}

// --- Binary record ---------------------------------------------------------------

void KaFrame::writeBinary(std::ostream& out, int recordSize, bool motionHasTimecode) const {
    KtByteBuffer scratch;
    writeBinary(out, recordSize, motionHasTimecode, scratch);
}

void KaFrame::writeBinary(std::ostream& out, int recordSize, bool motionHasTimecode, KtByteBuffer& scratch) const {
    // There are three forms: no flag byte when the motion has no timecodes, a flag of 0 when only
    // this frame lacks one, and a flag of 1 followed by five bytes.
    const bool writesTimecode = motionHasTimecode && !noMasterTimecode;
    KtTimecode timecode;
    ktUnpackTimecode(masterTimecode, &timecode);
    if (writesTimecode && !kaIsRecordTimecode(timecode)) {
        // Failures are reported through the stream's state. All checks come before the first byte
        // is written, so a frame that does not fit leaves no partial record.
        out.setstate(std::ios::failbit);
        return;
    }
    // Starts at 1 for the byte holding the pair count. Each text adds its length and a zero byte:
    // one pair "a", "bc" gives 1 + 2 + 3 = 6.
    long long tagBlockLength = 1;
    int pairCount = 0;
    if (tags) {
        for (const KaTagValue& pair : KtListRange(*tags)) {
            tagBlockLength += pair.tag.length() + 1 + pair.value.length() + 1;
            ++pairCount;
        }
    }
    // The parts are the id, the flag, the timecode, the values, the tag block's length and the
    // block itself. With a timecode, 10 values and no tags that is 4 + 1 + 5 + 40 + 2 + 1 = 53
    // bytes.
    const long long needed = 4 + (motionHasTimecode ? 1 : 0) + (writesTimecode ? 5 : 0) + 4LL * count + 2 + tagBlockLength;
    // The pair count is stored in one byte and the block length in two, hence 255 and 65535. A
    // record may be larger than needed, but not smaller.
    if (pairCount > 255 || tagBlockLength > 65535 || recordSize < 0 || needed > recordSize) {
        out.setstate(std::ios::failbit);
        return;
    }

    char* cursor = scratch.start;
    scratch.makeRoom(cursor, static_cast<unsigned>(recordSize));
    // Read from scratch again after makeRoom, as making room may move the buffer.
    auto* record = reinterpret_cast<unsigned char*>(scratch.start);
    // The zeros serve twice: they pad the record to its full size, and they end the tag texts,
    // which are copied below without a zero byte.
    if (recordSize > 0) std::memset(record, 0, static_cast<std::size_t>(recordSize));

    unsigned char* p = record;
    kaPutBE32(p, static_cast<std::uint32_t>(id));
    p += 4;
    if (motionHasTimecode) {
        *p++ = writesTimecode ? 1 : 0;
        if (writesTimecode) {
            *p++ = static_cast<unsigned char>(timecode.hour);
            *p++ = static_cast<unsigned char>(timecode.minute);
            *p++ = static_cast<unsigned char>(timecode.second);
            *p++ = static_cast<unsigned char>(timecode.frame);
            *p++ = static_cast<unsigned char>(timecode.rate);
        }
    }
    for (int i = 0; i < count; ++i) {
        kaPutBE32(p, std::bit_cast<std::uint32_t>(data[i].value));
        p += 4;
    }
    *p++ = static_cast<unsigned char>(tagBlockLength >> 8);
    *p++ = static_cast<unsigned char>(tagBlockLength);
    *p++ = static_cast<unsigned char>(pairCount);
    if (tags) {
        for (const KaTagValue& pair : KtListRange(*tags)) {
            std::memcpy(p, pair.tag.c_str(), static_cast<std::size_t>(pair.tag.length()));
            // Steps over one byte more than was copied, which is the zero that ends the text.
            p += pair.tag.length() + 1;
            std::memcpy(p, pair.value.c_str(), static_cast<std::size_t>(pair.value.length()));
            p += pair.value.length() + 1;
        }
    }
    // Writes the full record size however little the frame fills, so that records keep a fixed
    // length.
    out.write(scratch.start, recordSize);
}

void KaFrame::readBinary(std::istream& in, int n, bool motionHasTimecode, int recordSize) {
    KtByteBuffer scratch;
    readBinary(in, n, motionHasTimecode, recordSize, scratch);
}

void KaFrame::readBinary(std::istream& in, int n, bool motionHasTimecode, int recordSize, KtByteBuffer& scratch) {
    reset();
    // When the bytes cannot be read the frame stays empty, with the id it had before.
    if (!kaReadBytes(in, scratch, recordSize)) return;
    decodeBinary(reinterpret_cast<const unsigned char*>(scratch.start), recordSize, n, motionHasTimecode);
}

// Expects a frame that has just been reset, as readBinary passes it: a record without a master
// timecode does not clear an earlier one here. Errors after the id check keep what was decoded up
// to that point.
void KaFrame::decodeBinary(const unsigned char* record, int size, int n, bool motionHasTimecode) {
    if (size < 4) {
        ktReportError("Unable to read frame id.");
        return;
    }
    id = static_cast<std::int32_t>(kaGetBE32(record));
    if (!acceptFrameId(id)) {
        reset();
        return;
    }
    int pos = 4;
    // Must be the same setting the record was written with, since the flag byte shifts everything
    // after it.
    if (motionHasTimecode) {
        if (size < 5) {
            ktReportError("Unable to read existence of timecode.");
            return;
        }
        const bool hasMaster = record[4] != 0;
        pos = 5;
        if (hasMaster) {
            static const char* const kFieldMessages[5] = {
                "Unable to read timecode (hour).",  "Unable to read timecode (minute).",
                "Unable to read timecode (second).", "Unable to read timecode (frame).",
                "Unable to read timecode (frame_rate).",
            };
            for (int field = 0; field < 5; ++field) {
                // Reports the first field that is cut off: with a size of 7 the hour and minute
                // are there, and the message names the second.
                if (5 + field >= size) {
                    ktReportError("%s", kFieldMessages[field]);
                    return;
                }
            }
            const KtTimecode fields{record[5], record[6], record[7], record[8], record[9]};
            if (!kaIsRecordTimecode(fields)) {
                ktReportError("Invalid timecode of frame %d.", id);
                return;
            }
            masterTimecode = ktPackTimecode(fields.hour, fields.minute, fields.second, fields.frame, fields.rate);
            noMasterTimecode = false;
            // Four bytes of id, one of flag and five of timecode.
            pos = 10;
        }
    }

    // The values grow as they are decoded, so a count that the record cannot
    // hold fails at the record's end instead of taking its memory first.
    if (n < 0) n = 0;
    // Presizes for what the record can hold. With size 53, pos 10 and n = 20 that is 43 / 4 = 10
    // values; the eleventh finds only 3 bytes left and reports the error.
    resize(std::min(n, (size - pos) / 4));
    for (int i = 0; i < n; ++i) {
        if (size - pos < 4) {
            ktReportError("Unable to read sys var value.");
            return;
        }
        placeValue(*this, i, KaVar(std::bit_cast<float>(kaGetBE32(record + pos))));
        pos += 4;
    }

    // A record that ends after its values is accepted as one without tags. So is one whose stated
    // block length runs past its end, as tested below.
    if (size - pos < 2) return;
    // The high byte comes first, as writeBinary stores it.
    const int blockLength = (record[pos] << 8) | record[pos + 1];
    pos += 2;
    if (blockLength > size - pos) return;
    // Even a block without pairs holds its count byte, so a length of 0 is an error.
    if (blockLength == 0) {
        ktReportError("Unable to read the number of tag values.");
        return;
    }
    const unsigned char* block = record + pos;
    const unsigned char* blockEnd = block + blockLength;
    const int pairCount = block[0];
    const unsigned char* p = block + 1;
    // reset does not drop the tags, so the pairs are set into the list the frame already has.
    KaTagIndex pairs(tags);
    for (int k = 0; k < pairCount; ++k) {
        KtStr tag;
        // The search ends at the block's end, not the record's, so a text cannot run on into the
        // padding.
        if (!takeText(p, blockEnd, tag)) {
            ktReportError("Unable to read the tag.");
            return;
        }
        KtStr value;
        if (!takeText(p, blockEnd, value)) {
            ktReportError("Unable to read the tag value.");
            return;
        }
        pairs.set(tag, value);
    }
}

// --- Prediction record -------------------------------------------------------------

void KaFrame::readPrediction(std::istream& in) {
    reset();
    if (!readRecordId(in, id)) {
        reset();
        return;
    }
    // The first call skips the rest of the label line, the second the line of column titles. Each
    // stops after a line end or 80 characters, whichever comes first.
    in.ignore(80, '\n');
    in.ignore(80, '\n');
    if (in.fail()) {
        ktReportError("Unexpected end of file encountered.");
        reset();
        return;
    }

    // The value lines run to the end of the input. The end may come only
    // between two lines: a last line cut after its value is an error.
    KtDArray<KaVar> values;
    for (int expected = 1;; ++expected) {
        in >> std::ws;
        // Skipping blanks up to the end of the input sets the end state without an error, so
        // trailing blank lines are accepted. No value lines at all give a frame without values.
        if (in.eof()) {
            // The values are gathered aside and handed over only here, once every line has been
            // read.
            assignValues(values);
            return;
        }
        KaVar var;
        var.read(in, expected);
        if (ktErrorPending()) {
            // Lines count from 1, so the number of values read before the failing one is expected
            // - 1.
            reportUnreadValue(expected - 1);
            reset();
            return;
        }
        values.append(var);
    }
}
