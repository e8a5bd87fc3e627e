// The block and byte readers of the binary motion files (all integers
// big-endian) and the record-id readers.
//
// Everything here reports on ktGlobalMessages and is safe on untrusted files:
// lengths and counts are checked against the bytes that actually arrive.
#pragma once

#include <iosfwd>

class KtByteBuffer;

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
