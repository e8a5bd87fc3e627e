// The motion files around the frame records: the file-type identifiers, the
// quick inspections that read only a file's header, counts or frame ids, and
// the block and byte readers of the binary form (all integers big-endian).
// Reading and writing whole motions is KaMotion's (animation/KaMotion.h).
//
// Everything here reports on ktGlobalMessages and is safe on untrusted files:
// lengths and counts are checked against the bytes that actually arrive.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>
#include <map>

class KtByteBuffer;

// The first lines of the three files.
extern const KtStr kaMotionTextFileId;        // "Kel System Variable File"
extern const KtStr kaMotionBinaryFileId;      // "Kel System Variable File Binary"
extern const KtStr kaMotionPredictionFileId;  // "Kel System Variable Prediction File"

// The version the files are written with and read against (1.00).
inline constexpr float kaMotionFileVersion = 1.0f;

// The inspections below look at a file that a reader opens after them: a
// named pipe, a terminal or a socket (also by a descriptor's name such as
// /dev/stdin), whose data the look would take away from that reader, is not
// opened; ktCheckPeekable's reason and "Unable to open file '%s'." are
// pushed and the result is false.
//
// Whether the file opens and its header is acceptable, with its version and
// format code.
[[nodiscard]] bool kaMotionFileInfo(const char* path, float* version, int* formatCode);
// Whether the file opens and its prediction header is acceptable.
[[nodiscard]] bool kaValidatePredictionFile(const char* path);
// The frame and variable counts of a text or binary motion file; false after
// an error.
[[nodiscard]] bool kaMotionFileCounts(const char* path, int* frameCount, int* variables);
// Whether the file holds a frame with the id (frame ids ascend in a file).
[[nodiscard]] bool kaMotionFileHasFrame(const char* path, int id);
// The file's frame ids in file order; false, with the ids read before the
// failure, after an error.
bool kaMotionFileFrameIds(const char* path, KtDArray<int>& ids);

// The 32-bit word that the four bytes at bytes hold, most significant first.
[[nodiscard]] inline std::uint32_t kaGetBE32(const void* bytes) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}
// Stores the word into the four bytes at bytes, most significant first.
inline void kaPutBE32(void* bytes, std::uint32_t word) {
    auto* b = static_cast<unsigned char*>(bytes);
    b[0] = static_cast<unsigned char>(word >> 24);
    b[1] = static_cast<unsigned char>(word >> 16);
    b[2] = static_cast<unsigned char>(word >> 8);
    b[3] = static_cast<unsigned char>(word);
}

// Reads one block (a 4-byte length, then that many bytes) into buffer; false
// when the length or the bytes cannot be read.
[[nodiscard]] bool kaReadBlock(std::istream& in, KtByteBuffer& buffer);
// Reads n bytes into buffer, which then holds exactly them; false with
// "Error reading %d bytes." when they cannot be read. The buffer grows as
// bytes arrive, so a large n costs memory only for bytes the input has.
[[nodiscard]] bool kaReadBytes(std::istream& in, KtByteBuffer& buffer, int n);
// Writes the length of [start, end) as 4 bytes; the caller writes the bytes.
void kaWriteBlockLength(std::ostream& out, const char* start, const char* end);
// Reads one whole binary record of recordSize bytes and returns the frame id
// from its first 4 bytes; 0 with an error when it cannot. The form with
// scratch reads into it and keeps its room for the next record.
[[nodiscard]] int kaReadFrameIdBE(std::istream& in, int recordSize);
[[nodiscard]] int kaReadFrameIdBE(std::istream& in, int recordSize, KtByteBuffer& scratch);
// Reads the id of one text record and skips the rest of the record (its tag
// line and variables value lines); 0 with an error when it cannot.
[[nodiscard]] int kaReadFrameNumberText(std::istream& in, int variables);

// Writes one line per motion tag: the name, ": " and the value.
void kaWriteMotionTags(std::ostream& out, const std::map<KtStr, KtStr>& tags);
