// The block and byte readers of the binary motion files (all integers
// big-endian) and the record-id readers that the motion file inspections use.
#include "animation/kaMotionFile.h"

#include "animation/kaStreamNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtByteBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

namespace {

// Bytes are read in pieces of at most this size, so a length announced by a
// damaged file costs memory only as bytes actually arrive.
constexpr int kReadPiece = 1 << 20;

}  // namespace

bool kaReadBytes(std::istream& in, KtByteBuffer& buffer, int n) {
    if (n < 0) {
        ktReportError("Error reading %d bytes.", n);
        return false;
    }
    // Each piece is added after the bytes before it; the block's reserved room
    // is kept, so reading record after record into one buffer allocates once.
    char* cursor = buffer.start;
    if (n == 0) buffer.makeRoom(cursor, 0);
    int done = 0;
    while (done < n) {
        const int piece = std::min(n - done, kReadPiece);
        buffer.makeRoom(cursor, static_cast<unsigned>(piece));
        in.read(cursor, piece);
        if (in.gcount() != piece) {
            ktReportError("Error reading %d bytes.", n);
            return false;
        }
        cursor += piece;
        done += piece;
    }
    return true;
}

bool kaReadBlock(std::istream& in, KtByteBuffer& buffer) {
    char lengthBytes[4];
    in.read(lengthBytes, 4);
    if (in.gcount() != 4) return false;
    const std::uint32_t length = kaGetBE32(lengthBytes);
    if (length > static_cast<std::uint32_t>(INT_MAX)) return false;
    return kaReadBytes(in, buffer, static_cast<int>(length));
}

void kaWriteBlockLength(std::ostream& out, const char* start, const char* end) {
    char bytes[4];
    kaPutBE32(bytes, static_cast<std::uint32_t>(end - start));
    out.write(bytes, 4);
}

int kaReadFrameIdBE(std::istream& in, int recordSize) {
    KtByteBuffer scratch;
    return kaReadFrameIdBE(in, recordSize, scratch);
}

int kaReadFrameIdBE(std::istream& in, int recordSize, KtByteBuffer& scratch) {
    if (!kaReadBytes(in, scratch, recordSize)) return 0;
    if (recordSize < 4) {
        ktReportError("Unable to read frame id.");
        return 0;
    }
    return static_cast<std::int32_t>(kaGetBE32(scratch.start));
}

int kaReadFrameNumberText(std::istream& in, int variables) {
    in.ignore(19);
    int id = 0;
    if (!kaExtractInt(in, id)) {
        ktReportError("Unable to read frame number.");
        return 0;
    }
    // The rest of the id line, the tag line and the value lines. Whole lines
    // are skipped: a tag line may be of any length.
    const long long lines = static_cast<long long>(variables) + 2;
    for (long long k = 0; k < lines; ++k) {
        if (!in.good()) {
            ktReportError("File read error.");
            return 0;
        }
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return id;
}
