// The motion files: the text, binary and prediction forms around the frame
// records, their readers and writers on KaMotion, and the inspections that
// read only a file's header, counts or frame ids.
#include "animation/KaMotion.h"
#include "animation/kaMotionFile.h"

#include "animation/KaVar.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "animation/kaWritableTextPrivate.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/streams/KtByteBuffer.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/streams/ktAtomicWrite.h"
#include "toolkit/syntax/ktSyntax.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <string>

// The text identifier is also the beginning of the binary one, so readHeader compares the whole
// first line. A match on the leading characters alone would take a binary file for a text file.
const KtStr kaMotionTextFileId("Kel System Variable File");
const KtStr kaMotionBinaryFileId("Kel System Variable File Binary");
const KtStr kaMotionPredictionFileId("Kel System Variable Prediction File");

namespace {

// The first line of a file: at most 80 characters and its line end.
constexpr int kHeaderLineSize = 81;

// The explicit length of 4 matters: the word of a small number contains zero bytes, and an append
// that stopped at a zero would drop part of it.
void appendBE32(std::string& bytes, std::uint32_t v) {
    char word[4];
    kaPutBE32(word, v);
    bytes.append(word, 4);
}

// A buffer without a start counts as zero bytes, so callers can compare the size first and touch
// the start pointer only when bytes are there.
long long blockSize(const KtByteBuffer& buffer) {
    return buffer.start ? buffer.end - buffer.start : 0;
}

// Reads the first line of a file; false when there is none or it is longer
// than 80 characters.
bool readHeaderLine(std::istream& in, char (&line)[kHeaderLineSize + 1]) {
    // With a limit of 81, getline stores at most 80 characters and a terminating zero, and sets
    // the fail bit when the line goes on. A line of exactly 80 characters still passes, and so
    // does a last line without a line end.
    in.getline(line, kHeaderLineSize);
    return !in.fail();
}

// The version after the identifier line, and whether this system reads it.
bool readVersion(std::istream& in, float* version) {
    // One character is consumed whatever it is; the number must start right behind it.
    in.get();  // the 'v'
    float fileVersion = 0;
    if (!kaExtractFloat(in, fileVersion)) {
        ktReportError("Unable to read datafile version number.");
        return false;
    }
    // Only the whole part of the version has to agree. With an application version of 2.5, files
    // of 2.0 and 2.9 would be read, and one of 3.0 refused.
    if (std::floor(fileVersion) != std::floor(kaMotionFileVersion)) {
        ktReportError("Unsupported datafile version %s.  Application uses version %s.",
                      kaFixedText(fileVersion, 2).c_str(), kaFixedText(kaMotionFileVersion, 2).c_str());
        return false;
    }
    // The caller's variable is written only for an accepted version, and may be null when just the
    // check is wanted.
    if (version) *version = fileVersion;
    return true;
}

// Reads block 2 of the binary form: the has-timecode flag, the record size
// and, when tags is given, the motion tags.
bool readRecordLayout(std::istream& in, bool& hasTimecode, int& recordSize, KaMotionTags* tags) {
    // The block holds the flag in byte 0, the record size in bytes 1 to 4 and the tag text from
    // byte 5 on, which is the layout that writeBinaryRecords builds.
    KtByteBuffer block;
    if (!kaReadBlock(in, block)) {
        ktReportError("Unexpected end of file.");
        return false;
    }
    const long long size = blockSize(block);
    if (size == 0) {
        ktReportError("Unable to read existence of timecode.");
        return false;
    }
    // The size is tested before the word is fetched, since a block of 1 to 4 bytes would otherwise
    // be read past its end. The value stays unsigned until it is known to fit an int; a larger one
    // would turn negative in the cast below.
    const std::uint32_t storedSize = size < 5 ? 0 : kaGetBE32(block.start + 1);
    if (size < 5 || storedSize > static_cast<std::uint32_t>(INT_MAX)) {
        ktReportError("Unable to read frame size.");
        return false;
    }
    hasTimecode = block.start[0] != 0;
    recordSize = static_cast<int>(storedSize);
    // In a block of exactly 5 bytes the cursor equals the end, and readTagBlock then leaves the
    // tags as they are.
    if (tags) KaMotion::readTagBlock(block.start + 5, block.end, *tags);
    return true;
}

// Opens a motion file to be read whole; false, after the message of a
// failed decompressor or "Unable to open file", when it cannot.
bool openForReading(KtCompIFStream& in, const char* path) {
    in.open(path, &ktGlobalMessages);
    // A pending error ends the open before the stream is tested, so a decompressor's own message
    // is not followed by a second, more general one.
    if (ktErrorPending()) return false;
    if (in.fail()) {
        ktReportError("Unable to open file '%s'.", path);
        return false;
    }
    return true;
}

// Whether an inspection may look at the file that opening path reads; false
// with ktCheckPeekable's reason and "Unable to open file" for a named pipe,
// a terminal or a socket, which is not opened: the look would take the data
// that the motion's reader opens it for.
bool mayInspect(const char* path) {
    if (ktCheckPeekable(ktFileOpenedForReading(path).c_str(), &ktGlobalMessages)) return true;
    ktReportError("Unable to open file '%s'.", path);
    return false;
}

// Opens a motion file for an inspection; false with "Unable to open file"
// when it cannot, or when mayInspect refuses it.
bool openForInspection(KtCompIFStream& in, const char* path) {
    // mayInspect has already reported its reason and the path, so nothing is added here.
    if (!mayInspect(path)) return false;
    in.open(path, &ktGlobalMessages);
    if (!in.fail()) return true;
    ktReportError("Unable to open file '%s'.", path);
    return false;
}

// Lets a decompressor write all it has and end normally, then closes the
// stream; false when the close reports a failure.
bool finishInput(KtCompIFStream& in, bool drain) {
    if (drain) {
        // Reading may have stopped with the fail or end bit set. Without this clear, peek would
        // return the end mark at once and nothing would be drained.
        in.clear();
        while (in.peek() != std::char_traits<char>::eof()) in.ignore(1024);
    }
    // Draining ends with the end bit set, and a failed parse may have left the fail bit. Both are
    // dropped so that the test after close shows only whether the close itself failed.
    in.clear();
    in.close();
    return !in.fail();
}

// The writing check and both count readers share this wording; they differ only in the list that
// receives it.
void reportVariableCount(int variables, KtMessageList* list) {
    ktAddError(list, "Invalid number of system variables (%d) in the motion.", variables);
}

// Whether the frame's record reads back as this frame in the form; the
// reason is pushed onto list when not. previousId is the id of the frame
// before it (0 for the first).
bool frameWritable(const KaFrame& frame, int previousId, int variableCount, bool binary, KtMessageList* list) {
    if (frame.id < kaMinFrameId || frame.id > kaMaxFrameId) {
        ktAddError(list, "Invalid frame id %d.", frame.id);
        return false;
    }
    // Equality is tested before order so that a repeated id gets its own message. Together the two
    // tests demand strictly rising ids: 3 then 3 is a duplicate, 5 then 3 is out of order, while
    // the gap in 3 then 7 is accepted.
    if (frame.id == previousId) {
        ktAddError(list, "Duplicate frame #%d in file.", frame.id);
        return false;
    }
    if (frame.id < previousId) {
        ktAddError(list, "Frame %d comes after frame %d.", frame.id, previousId);
        return false;
    }
    // A record with another number of values could not be read back.
    if (frame.count != variableCount) {
        ktAddError(list, "Frame %d has %d values, but the motion has %d system variables.", frame.id, frame.count,
                   variableCount);
        return false;
    }
    // The packed timecode is looked at only when the frame is not marked as having none, so the
    // value left in the field of a marked frame cannot refuse it.
    if (!frame.noMasterTimecode) {
        KtTimecode timecode;
        ktUnpackTimecode(frame.masterTimecode, &timecode);
        if (!kaIsRecordTimecode(timecode)) {
            ktAddError(list, "Invalid timecode of frame %d.", frame.id);
            return false;
        }
    }
    if (binary) {
        // The binary record keeps the values' bit patterns, whatever they
        // are; its tag block holds at most 255 pairs in 65535 bytes, each
        // text up to a zero byte.
        if (!frame.tags) return true;
        // The sum starts at 1 and adds one terminating byte for each text. A single pair "ab" and
        // "xyz" comes to 1 + 3 + 4 = 8. It is kept in a long long so that long texts cannot
        // overflow it before the limit is tested.
        long long tagBlockLength = 1;
        for (const KaTagValue& pair : KtListRange(*frame.tags)) {
            if (!kaCheckBinaryFrameTag(pair.tag, pair.value, frame.id, list)) return false;
            tagBlockLength += pair.tag.length() + 1 + pair.value.length() + 1;
        }
        if (frame.tags->count > 255 || tagBlockLength > 65535) {
            ktAddError(list, "The tags of frame %d do not fit a binary record.", frame.id);
            return false;
        }
        return kaCheckFrameTagsOnce(*frame.tags, frame.id, list);
    }
    // Only the text form gets here, as the binary branch above returns on each of its paths. The
    // message numbers variables from 1, so data[0] is reported as variable 1.
    for (int i = 0; i < frame.count; ++i) {
        if (!std::isfinite(frame.data[i].value)) {
            ktAddError(list, "The value of system variable %d of frame %d is not a finite number.", i + 1, frame.id);
            return false;
        }
    }
    if (!frame.tags) return true;
    for (const KaTagValue& pair : KtListRange(*frame.tags))
        if (!kaCheckTextFrameTag(pair.tag, pair.value, frame.id, list)) return false;
    return kaCheckFrameTagsOnce(*frame.tags, frame.id, list);
}

// Whether the motion's tags and every frame read back as written in the
// form; the reasons and the form's frame-write message are pushed onto list
// when not. Run before the first byte goes out, so that a refused motion
// leaves nothing half-written.
bool motionWritable(const KaMotion& motion, bool binary, KtMessageList* list) {
    // The motion's own tags are checked first, so a motion without frames can still be refused
    // because of them.
    for (const auto& [name, value] : motion.tags)
        if (!kaCheckMotionTag(name, value, list)) return false;
    if (motion.variableCount < 0 || motion.variableCount > kaMaxVariableId) {
        reportVariableCount(motion.variableCount, list);
        return false;
    }
    int previousId = 0;
    for (const KaFrame* frame : motion.frames) {
        // The null test has to come first, since frameWritable takes a reference. A null slot is
        // how readFrame fills a gap in the list; the binary message reports it as frame 0.
        if (!frame || !frameWritable(*frame, previousId, motion.variableCount, binary, list)) {
            if (binary) {
                ktAddError(list, "Unable to write frame %d.", frame ? frame->id : 0);
            } else {
                ktAddError(list, "Unable to write frame.");
            }
            return false;
        }
        // The id is carried on only after the frame has passed, so each comparison is with an
        // accepted frame.
        previousId = frame->id;
    }
    // This comes after the loop because binaryRecordSize dereferences each frame, and the loop has
    // by now ruled out null ones. The limit lets writeBinaryRecords cast the size to int without
    // loss.
    if (binary && motion.binaryRecordSize() > INT_MAX) {
        // One record size serves the whole file, so no single frame is to blame; the message names
        // the first one, or 0 when there are none.
        ktAddError(list, "Unable to write frame %d.", motion.frames.count > 0 ? motion.frames.data[0]->id : 0);
        return false;
    }
    return true;
}

}  // namespace

// Writes one line for each tag, in the order of the map: the pair "a" and "b" gives "a: b", and a
// null value leaves the line ending after the colon and space. Nothing is tested here; the caller
// looks at the stream's state afterwards.
void kaWriteMotionTags(std::ostream& out, const std::map<KtStr, KtStr>& tags) {
    for (const auto& [name, value] : tags) {
        name.print(out);
        out.write(": ", 2);
        if (!value.isNull()) value.print(out);
        out.put('\n');
    }
}

// --- Writing -------------------------------------------------------------------------

bool KaMotion::save(const char* path, KtMessageList* list) const {
    // A path that cannot be written is refused before any output is produced.
    if (!ktCheckWritable(path, list)) return false;
    const bool written =
        ktWriteFileAtomically(path, list, [&](std::ostream& out) { return write(out, list) && !out.fail(); });
    if (written) return true;
    // Reasons pushed by write are on the list already, so the message with the path comes after
    // them.
    ktAddError(list, "Unable to save file \"%s\".", path);
    return false;
}

// Writes the whole file in the motion's own format. The && chains fix the order: check, header,
// records. They call the record writers directly, because writeText and writeBinary would run the
// check over all the frames a second time.
bool KaMotion::write(std::ostream& out, KtMessageList* list) const {
    // The motion is checked before the header goes out.
    if (format == kaMotionTextFormat)
        return motionWritable(*this, false, list) && writeHeader(out, format, list) && writeTextRecords(out, list);
    if (format == kaMotionBinaryFormat)
        return motionWritable(*this, true, list) && writeHeader(out, format, list) && writeBinaryRecords(out, list);
    return writeHeader(out, format, list) && writeBody(out, format, list);
}

bool KaMotion::writeHeader(std::ostream& out, int formatCode, KtMessageList* list) {
    (formatCode == kaMotionTextFormat ? kaMotionTextFileId : kaMotionBinaryFileId).print(out);
    out.put('\n');
    if (out.fail()) {
        ktAddError(list, "Unable to write data file id.");
        return false;
    }
    // The records that follow are written with left-adjusted fields.
    out.setf(std::ios::fixed, std::ios::floatfield);
    // With a mask, setf replaces just the bits of that group. Both settings stay on the caller's
    // stream after this method returns, which is what the record writers depend on.
    out.setf(std::ios::left, std::ios::adjustfield);
    out.put('v');
    // The number is turned into text first and sent as raw bytes, so the stream's precision and
    // width have no say in it. A version of 1.5 gives the line "v1.50".
    const std::string version = kaFixedText(kaMotionFileVersion, 2);
    out.write(version.data(), static_cast<std::streamsize>(version.size()));
    out.put('\n');
    if (out.fail()) {
        ktAddError(list, "Unable to write data file version.");
        return false;
    }
    return true;
}

// Writes what follows the header, in the form named by the argument and not by the format member.
// A caller using it for a complete file has to write the matching header first.
bool KaMotion::writeBody(std::ostream& out, int formatCode, KtMessageList* list) const {
    if (formatCode == kaMotionTextFormat) return writeText(out, list);
    if (formatCode == kaMotionBinaryFormat) return writeBinary(out, list);
    ktAddError(list, "Unsupported motion file format %d.", formatCode);
    return false;
}

bool KaMotion::writeText(std::ostream& out, KtMessageList* list) const {
    return motionWritable(*this, false, list) && writeTextRecords(out, list);
}

// Expects motionWritable to have passed, as it dereferences each frame without a test. The order
// is frame count, variable count, records, tags, and readText depends on it: here the tags come
// last, whereas the binary form puts them before the records.
bool KaMotion::writeTextRecords(std::ostream& out, KtMessageList* list) const {
    kaWriteInt(out, frames.count, 0);
    out.put('\n');
    if (out.fail()) {
        ktAddError(list, "Unable to write number of frames.");
        return false;
    }
    kaWriteInt(out, variableCount, 0);
    out.put('\n');
    if (out.fail()) {
        ktAddError(list, "Unable to write number of system variables.");
        return false;
    }
    for (const KaFrame* frame : frames) {
        // The outcome is taken from the stream's state after each frame, so writing stops at the
        // first record that does not go out.
        frame->writeText(out, list);
        if (out.fail()) {
            ktAddError(list, "Unable to write frame.");
            return false;
        }
    }
    kaWriteMotionTags(out, tags);
    if (out.fail()) {
        ktAddError(list, "Unable to write motion tags.");
        return false;
    }
    return true;
}

// Gives the one size used for all records, so the frame with the longest tags decides it. With 10
// variables and a timecode the base is 40 + 11 = 51, and without tags the result is 53; without a
// timecode it is 47. If the longest tags are the pair "ab" and "xyz", their sum is 3 + 4 = 7 and
// the result 51 + 3 + 7 = 61.
long long KaMotion::binaryRecordSize() const {
    const bool hasTimecode = this->hasTimecode("master");
    // The arithmetic is done in long long so that an oversized result reaches the INT_MAX test in
    // motionWritable instead of overflowing.
    const long long base = 4LL * variableCount + 11 - (hasTimecode ? 0 : 6);
    long long largestTagSum = 0;
    for (const KaFrame* frame : frames) {
        if (!frame->tags) continue;
        long long sum = 0;
        for (const KaTagValue& pair : KtListRange(*frame->tags)) sum += pair.tag.length() + 1 + pair.value.length() + 1;
        largestTagSum = std::max(largestTagSum, sum);
    }
    return frames.count == 0 || largestTagSum == 0 ? base + 2 : base + 3 + largestTagSum;
}

bool KaMotion::writeBinary(std::ostream& out, KtMessageList* list) const {
    return motionWritable(*this, true, list) && writeBinaryRecords(out, list);
}

// Writes a block with the counts, a block with the record layout and tags, then the records. It
// relies on motionWritable having passed: frames are dereferenced untested and the record size is
// cast to int.
bool KaMotion::writeBinaryRecords(std::ostream& out, KtMessageList* list) const {
    // The flag is settled once for the motion. The same value goes into the layout block and to
    // each record, since the reader learns it from the layout alone.
    const bool hasTimecode = this->hasTimecode("master");
    const long long recordSize = binaryRecordSize();

    std::string counts;
    // The frame count fills bytes 0 to 3 and the variable count bytes 4 to 7, the offsets at which
    // readCountsBinary fetches them.
    appendBE32(counts, static_cast<std::uint32_t>(frames.count));
    appendBE32(counts, static_cast<std::uint32_t>(variableCount));
    kaWriteBlockLength(out, counts.data(), counts.data() + counts.size());
    out.write(counts.data(), static_cast<std::streamsize>(counts.size()));
    // Tested after each block, so that a motion without frames that fails
    // to go out is not reported as written.
    if (out.fail()) {
        ktAddError(list, "Unable to write number of frames.");
        return false;
    }

    // The tags are collected in memory because the block's length has to go out before its
    // content. Unlike the text form, no space follows the colon.
    KtOSStream tagText;
    for (const auto& [name, value] : tags) {
        name.print(tagText);
        tagText.put(':');
        if (!value.isNull()) value.print(tagText);
        tagText.put('\n');
    }
    std::string layout;
    layout += static_cast<char>(hasTimecode ? 1 : 0);
    appendBE32(layout, static_cast<std::uint32_t>(recordSize));
    layout += tagText.text();
    // readTagBlock ignores tag text that has no zero byte in the block, so the terminator is
    // written even without tags. The smallest layout block is therefore 1 + 4 + 1 = 6 bytes.
    layout += '\0';
    kaWriteBlockLength(out, layout.data(), layout.data() + layout.size());
    out.write(layout.data(), static_cast<std::streamsize>(layout.size()));
    if (out.fail()) {
        ktAddError(list, "Unable to write motion tags.");
        return false;
    }

    // One buffer is handed to each frame in turn, so that a record need not bring its own.
    KtByteBuffer scratch;
    for (const KaFrame* frame : frames) {
        frame->writeBinary(out, static_cast<int>(recordSize), hasTimecode, scratch);
        if (out.fail()) {
            ktAddError(list, "Unable to write frame %d.", frame->id);
            return false;
        }
    }
    return true;
}

// Prints just the text records with an empty line after each; there is no header, count or motion
// tag, so readText cannot take this output back. Errors go to the global list, and the frames must
// not be null.
std::ostream& operator<<(std::ostream& out, const KaMotion& motion) {
    for (const KaFrame* frame : motion.frames) {
        frame->writeText(out, &ktGlobalMessages);
        out.put('\n');
    }
    return out;
}

// --- Reading ---------------------------------------------------------------------------

bool KaMotion::readHeader(std::istream& in, float* version, int* formatCode) {
    // Checks the identifier line, then the version. The two outputs are set only after both are
    // accepted, so a failure leaves the caller's variables as they were; either pointer may be
    // null.
    char line[kHeaderLineSize + 1];
    if (!readHeaderLine(in, line)) {
        ktReportError("Error reading file.");
        return false;
    }
    int code = 0;
    if (kaMotionBinaryFileId == line) {
        code = kaMotionBinaryFormat;
    } else if (kaMotionTextFileId == line) {
        code = kaMotionTextFormat;
    } else {
        ktReportError("Invalid datafile header id.");
        return false;
    }
    float fileVersion = 0;
    if (!readVersion(in, &fileVersion)) return false;
    // The first block of the binary form starts right after the line end.
    if (code == kaMotionBinaryFormat) in.get();
    if (version) *version = fileVersion;
    if (formatCode) *formatCode = code;
    return true;
}

// A refused header empties the motion, and the general messages follow the specific one from
// readHeader.
void KaMotion::read(std::istream& in) {
    int code = format;
    if (!readHeader(in, nullptr, &code)) {
        clear();
        ktReportError("Unable to validate datafile header.");
        ktReportError("Not a valid Kel System Variable File.");
        return;
    }
    // The motion takes over the file's format only once the header has been accepted.
    format = code;
    readBody(in, code);
}

// Expects the stream just behind the header. After readHeader the code is one of the two handled
// here; with another code nothing is read.
void KaMotion::readBody(std::istream& in, int formatCode) {
    if (formatCode == kaMotionTextFormat) {
        readText(in);
    } else if (formatCode == kaMotionBinaryFormat) {
        readBinary(in);
    }
}

// There is no return value: failures show as a pending error, and the outputs may then be set in
// part. Callers initialise both variables and test ktErrorPending afterwards.
void KaMotion::readCounts(std::istream& in, int& frameCount, int& variables, int formatCode) {
    if (formatCode == kaMotionTextFormat) {
        readCountsText(in, frameCount, variables);
    } else if (formatCode == kaMotionBinaryFormat) {
        readCountsBinary(in, frameCount, variables);
    }
}

// A negative frame count is passed on without a message; readText and kaMotionFileFrameIds refuse
// it themselves. The variable count is stored only when it is in range.
void KaMotion::readCountsText(std::istream& in, int& frameCount, int& variables) {
    if (!kaExtractInt(in, frameCount)) {
        ktReportError("Unable to read number of frames.");
        return;
    }
    // Frame ids run up to kaMaxFrameId, so no file holds more frames.
    if (frameCount > kaMaxFrameId) {
        ktReportError("Invalid frame count");
        return;
    }
    int readVariables = 0;
    if (!kaExtractInt(in, readVariables) || readVariables < 0) {
        ktReportError("Unable to read number of variables.");
        return;
    }
    if (readVariables > kaMaxVariableId) {
        reportVariableCount(readVariables, &ktGlobalMessages);
        return;
    }
    variables = readVariables;
    // Skips the rest of the line so that the records start on a line of their own. At the end of
    // the input, ignore would set the fail bit on a stream that has merely run out, hence the
    // test.
    if (!in.eof()) in.ignore(80, '\n');
}

void KaMotion::readCountsBinary(std::istream& in, int& frameCount, int& variables) {
    KtByteBuffer block;
    if (!kaReadBlock(in, block)) {
        ktReportError("Unexpected end of file.");
        return;
    }
    const long long size = blockSize(block);
    if (size < 4) {
        ktReportError("Unable to read number of frames.");
        return;
    }
    // The stored word is taken as signed, so four bytes of 0xFF become -1. That passes the upper
    // limit and is left to the caller, as in the text form.
    const int readFrames = static_cast<std::int32_t>(kaGetBE32(block.start));
    if (readFrames > kaMaxFrameId) {
        ktReportError("Unable to read number of frames.");
        return;
    }
    frameCount = readFrames;
    // A block of 4 to 7 bytes has a frame count but no complete variable count. The -1 avoids
    // fetching the missing bytes and leads into the error below; frameCount is already set by
    // then.
    const int readVariables = size < 8 ? -1 : static_cast<std::int32_t>(kaGetBE32(block.start + 4));
    if (readVariables < 0) {
        ktReportError("Unable to read number of system variables.");
        return;
    }
    if (readVariables > kaMaxVariableId) {
        reportVariableCount(readVariables, &ktGlobalMessages);
        return;
    }
    variables = readVariables;
}

// Reads tags until ktReadTag yields no name. An error gives an empty map, discarding tags read
// before it, and when a name occurs twice the later value replaces the earlier.
KaMotionTags KaMotion::readTagLines(std::istream& in) {
    KaMotionTags result;
    KtStr name;
    KtStr value;
    bool colonForm = false;
    for (;;) {
        // The name is emptied for each turn because a null name is the end mark; one left over
        // from the previous line would keep the loop going.
        name = KtStr();
        if (!ktReadTag(in, name, value, &colonForm, &ktGlobalMessages)) return KaMotionTags();
        if (name.isNull()) break;
        result[name] = value;
    }
    return result;
}

void KaMotion::readTagBlock(const char* cursor, const char* end, KaMotionTags& into) {
    // The stream below gets a pointer without a length, so a zero byte has to exist before the end
    // of the block. If there is none, or no bytes at all, the caller's tags stay as they are.
    if (cursor >= end || !std::memchr(cursor, '\0', static_cast<std::size_t>(end - cursor))) return;
    KtISStream in(cursor);
    into = readTagLines(in);
}

// Reads a single record in the motion's own format. The longer overload lets readFrames keep one
// buffer over many records.
void KaMotion::readFrame(std::istream& in, int index, bool hasTimecode, int recordSize, KtMessageList* list) {
    KtByteBuffer scratch;
    readFrame(in, index, format, hasTimecode, recordSize, list, scratch);
}

void KaMotion::readFrame(std::istream& in, int index, int formatCode, bool hasTimecode, int recordSize,
                         KtMessageList* list, KtByteBuffer& scratch) {
    if (index < 0) return;
    // The frame belongs to this method until it is put into the list, so each refusal below
    // deletes it.
    auto* frame = new KaFrame;
    if (formatCode == kaMotionBinaryFormat) {
        frame->readBinary(in, variableCount, hasTimecode, recordSize, scratch);
    } else {
        frame->readText(in, variableCount);
    }
    // There is no previous frame for index 0, for an index beyond the end of the list or behind a
    // null slot. With 3 frames and index 5, slot 4 does not exist, so the id is accepted without a
    // comparison.
    const KaFrame* previous = index > 0 && index - 1 < frames.count ? frames.data[index - 1] : nullptr;
    // A failed record shows only as an error at the head of the list. One that was there before
    // the call has the same effect, and with a null list no read error is noticed.
    if (list && list->head() && list->head()->isError()) {
        if (index == 0 || !previous) {
            ktAddError(list, "Unable to read first frame.");
        } else {
            ktAddError(list, "Unable to read frame.  Last successfully read frame was %d.", previous->id);
        }
        delete frame;
        return;
    }
    if (previous) {
        if (frame->id == previous->id) {
            ktAddError(list, "Duplicate frame #%d in file.", frame->id);
            delete frame;
            return;
        }
        if (frame->id < previous->id) {
            ktAddError(list, "Frame %d comes after frame %d.", frame->id, previous->id);
            delete frame;
            return;
        }
    }
    // An existing slot is replaced and its old frame deleted. Only the frame before the slot was
    // compared, not the one after it.
    if (index < frames.count) {
        delete frames.data[index];
        frames.data[index] = frame;
        return;
    }
    // Slots between the end and the index are filled with null: with 3 frames and index 5, slots 3
    // and 4 become null and the new frame lands in slot 5.
    if (index > frames.count) frames.resizeFill(index, nullptr);
    frames.append(frame);
}

bool KaMotion::readFrames(std::istream& in, int formatCode, int frameCount, bool hasTimecode, int recordSize) {
    // The frames are appended as they are read, never sized to the count
    // first, so a damaged count fails at the end of the input.
    KtByteBuffer scratch;
    for (int i = 0; i < frameCount; ++i) {
        readFrame(in, i, formatCode, hasTimecode, recordSize, &ktGlobalMessages, scratch);
        // readFrame returns nothing, so the pending error tells of a failure. The motion is then
        // emptied, and callers never keep part of a file.
        if (ktErrorPending()) {
            clear();
            return false;
        }
        // The user's cancel is polled after frames 20, 40, 60 and so on, not for each record. A
        // cancel empties the motion just as an error does.
        if ((i + 1) % 20 == 0 && ktCheckCancel()) {
            clear();
            return false;
        }
    }
    return true;
}

void KaMotion::readText(std::istream& in) {
    clear();
    int frameCount = 0;
    int variables = 0;
    readCountsText(in, frameCount, variables);
    // This has to be set before the records are read, because readFrame passes it to the record
    // reader as the number of values to expect.
    variableCount = variables;
    if (!ktErrorPending() && frameCount < 0) ktReportError("Invalid frame count");
    if (ktErrorPending()) {
        clear();
        return;
    }
    // The text reader has no use for the timecode flag and the record size, so neutral values are
    // passed.
    if (!readFrames(in, kaMotionTextFormat, frameCount, false, 0)) return;
    renormalizeAllTimecodes();
    // The tag lines follow the last record, so they can be read only when the stream has moved
    // past all frames. An error in them discards the frames as well.
    tags = readTagLines(in);
    if (ktErrorPending()) clear();
}

void KaMotion::readBinary(std::istream& in) {
    clear();
    int frameCount = 0;
    int variables = 0;
    readCountsBinary(in, frameCount, variables);
    if (!ktErrorPending() && frameCount < 0) ktReportError("Unable to read number of frames.");
    if (ktErrorPending()) {
        ktReportError("Unable to read stats.");
        clear();
        return;
    }
    variableCount = variables;
    bool hasTimecode = false;
    int recordSize = 0;
    // The return value is not needed: each refusal reports an error, and a faulty tag line leaves
    // one pending even when the call returns true. The test below covers both.
    readRecordLayout(in, hasTimecode, recordSize, &tags);
    if (ktErrorPending()) {
        ktReportError("Unable to read extra stats.");
        clear();
        return;
    }
    if (!readFrames(in, kaMotionBinaryFormat, frameCount, hasTimecode, recordSize)) return;
    renormalizeAllTimecodes();
}

// A file that cannot be opened leaves the motion unchanged; once reading has started, a failure
// empties it.
void KaMotion::load(const char* path) {
    KtCompIFStream in;
    if (!openForReading(in, path)) return;
    read(in);
    // The stream is closed before the result is judged, whether or not reading succeeded. Only
    // compressed input is drained; a plain file has no decompressor waiting to finish.
    const bool closed = finishInput(in, in.isCompressed());
    // A failed close counts too: a decompressor may report damage only at its end, after records
    // that looked complete.
    if (ktErrorPending() || !closed) {
        clear();
        ktReportError("Unable to read file '%s'.", path);
    }
}

// --- Prediction files --------------------------------------------------------------------

bool KaMotion::readPredictionHeader(std::istream& in, float* version) {
    char line[kHeaderLineSize + 1];
    if (!readHeaderLine(in, line)) {
        ktReportError("Error reading file.");
        return false;
    }
    // Only the beginning of the line is compared, so text behind the identifier is accepted here,
    // unlike in readHeader.
    if (kaMotionPredictionFileId.compareN(line, kaMotionPredictionFileId.size() - 1) != 0) {
        ktReportError("Invalid datafile header id.");
        return false;
    }
    return readVersion(in, version);
}

// Reads a single frame into an emptied motion. Without checkHeader the stream must already be past
// the header; after a failure the motion has no frames.
void KaMotion::readPrediction(std::istream& in, bool checkHeader) {
    clear();
    if (checkHeader && !readPredictionHeader(in, nullptr)) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Not a valid Kel System Variable Prediction File.");
        return;
    }
    auto* frame = new KaFrame;
    frame->readPrediction(in);
    if (ktErrorPending()) {
        ktReportError("Unable to read frame.");
        delete frame;
        return;
    }
    frames.append(frame);
    // This form has no counts in front of the record, so the number of variables comes from the
    // frame itself. The list now owns the frame.
    variableCount = frame->count;
}

void KaMotion::loadPrediction(const char* path) {
    KtCompIFStream in;
    if (!openForReading(in, path)) return;
    readPrediction(in, true);
    const bool closed = finishInput(in, in.isCompressed());
    if (ktErrorPending() || !closed) {
        clear();
        // The path is reported only when no other error is pending, for instance when just the
        // close failed.
        if (!ktErrorPending()) ktReportError("Unable to read file '%s'.", path);
    }
}

// --- Inspections -------------------------------------------------------------------------

bool kaMotionFileInfo(const char* path, float* version, int* formatCode) {
    // The outputs are filled as soon as the header is accepted, before the close is checked. They
    // count only when the result is true.
    KtCompIFStream in;
    if (!openForInspection(in, path)) return false;
    const bool acceptable = KaMotion::readHeader(in, version, formatCode);
    const bool closed = finishInput(in, in.isCompressed());
    return acceptable && closed;
}

bool kaValidatePredictionFile(const char* path) {
    KtCompIFStream in;
    if (!openForInspection(in, path)) return false;
    const bool acceptable = KaMotion::readPredictionHeader(in, nullptr);
    const bool closed = finishInput(in, in.isCompressed());
    return acceptable && closed;
}

bool kaMotionFileCounts(const char* path, int* frameCount, int* variables) {
    if (!ktFileExists(path)) {
        ktReportError("Unable to open file '%s'.", path);
        return false;
    }
    KtCompIFStream in;
    if (!openForInspection(in, path)) return false;
    int code = 0;
    if (!KaMotion::readHeader(in, nullptr, &code)) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Not a valid Kel System Variable File.");
        ktReportError("Unable to read file '%s'.", path);
        // The header's messages are already out, so the result of closing is not needed.
        finishInput(in, in.isCompressed());
        return false;
    }
    int frames = 0;
    int counted = 0;
    KaMotion::readCounts(in, frames, counted, code);
    // Here the rest of the input is read even when it is not compressed, so the time taken grows
    // with the size of the file.
    const bool closed = finishInput(in, true);
    if (ktErrorPending() || !closed) return false;
    // The outputs are written only after the counts and the close have succeeded; either pointer
    // may be null.
    if (frameCount) *frameCount = frames;
    if (variables) *variables = counted;
    return true;
}

namespace {

// What the id inspections read before the records: the header, the counts
// and, in the binary form, the record layout.
struct RecordWalk {
    int code = 0;
    int frameCount = 0;
    int variables = 0;
    // This flag and the record size are filled for the binary form only; for text they keep their
    // initial values and are not used.
    bool hasTimecode = false;
    int recordSize = 0;
};

// On success the stream stands at the first record. On failure it may still be open, so callers
// close it after testing is_open.
bool startRecordWalk(KtCompIFStream& in, const char* path, RecordWalk& walk) {
    if (!mayInspect(path)) return false;
    in.open(path, &ktGlobalMessages);
    if (in.fail()) {
        ktReportErrorStr(KtStr("Unable to open file '") + path + "'.");
        return false;
    }
    if (!KaMotion::readHeader(in, nullptr, &walk.code)) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Invalid Kel System Variable File.");
        return false;
    }
    KaMotion::readCounts(in, walk.frameCount, walk.variables, walk.code);
    if (ktErrorPending()) return false;
    if (walk.code == kaMotionBinaryFormat) {
        // The tags are read only to be dropped, but passing a map makes a faulty tag line stop the
        // walk, as it would stop readBinary.
        KaMotionTags scratchTags;
        if (!readRecordLayout(in, walk.hasTimecode, walk.recordSize, &scratchTags) || ktErrorPending()) return false;
    }
    return true;
}

// Each call takes the next record from the stream, so it must be made in file order. The form
// decides how a record's extent is known: by its size in binary, by the number of variables in
// text.
int readRecordId(std::istream& in, const RecordWalk& walk, KtByteBuffer& scratch) {
    if (walk.code == kaMotionBinaryFormat) return kaReadFrameIdBE(in, walk.recordSize, scratch);
    return kaReadFrameNumberText(in, walk.variables);
}

}  // namespace

// The search relies on rising ids and stops at the first larger one: with ids 1, 4, 9 and a search
// for 5, it ends at 9 without reading on. False can also mean an error, which is then pending.
bool kaMotionFileHasFrame(const char* path, int id) {
    KtCompIFStream in;
    RecordWalk walk;
    bool found = false;
    if (startRecordWalk(in, path, walk)) {
        KtByteBuffer scratch;
        for (int i = 0; i < walk.frameCount; ++i) {
            const int recordId = readRecordId(in, walk, scratch);
            // The pending error is tested before the id is used, since a failed read gives no id
            // worth comparing.
            if (ktErrorPending() || recordId > id) break;
            if (recordId == id) {
                found = true;
                break;
            }
        }
    }
    // A file refused by mayInspect was never opened. The result of closing is ignored, so a frame
    // that was found stays found.
    if (in.is_open()) finishInput(in, in.isCompressed());
    return found;
}

bool kaMotionFileFrameIds(const char* path, KtDArray<int>& ids) {
    // Old ids are removed even if the file cannot be opened. After a failure among the records,
    // the array holds those read before it, and the return value tells the list is incomplete.
    ids.setSize(0);
    KtCompIFStream in;
    RecordWalk walk;
    bool complete = false;
    if (startRecordWalk(in, path, walk)) {
        // A negative count would skip the loop and pass for a file without frames, so it is
        // refused first. A count of 0 gives an empty but complete list.
        if (walk.frameCount < 0) {
            ktReportError("Invalid number of frames (%d) in the motion.", walk.frameCount);
        } else {
            // The ids are appended as they are read, so a damaged count costs
            // memory only for records the file holds.
            KtByteBuffer scratch;
            complete = true;
            for (int i = 0; i < walk.frameCount; ++i) {
                const int recordId = readRecordId(in, walk, scratch);
                if (ktErrorPending()) {
                    complete = false;
                    break;
                }
                ids.append(recordId);
            }
        }
    }
    if (in.is_open()) {
        // The close is a statement of its own because an && with complete in front would skip it
        // after an error.
        const bool closed = finishInput(in, in.isCompressed());
        complete = complete && closed;
    }
    return complete;
}
