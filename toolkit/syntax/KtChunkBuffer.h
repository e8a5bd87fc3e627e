// KtChunkBuffer, an append-only byte collector for block bodies: bytes go into
// 1024-byte heap chunks, so collecting a long body never moves what is already
// collected, and the whole is copied out once at the end.
#pragma once

#include <cstddef>

class KtChunkBuffer {
public:
    static constexpr std::size_t kChunkSize = 1024;

    // Allocates the first chunk; if that fails, the first append fails.
    KtChunkBuffer();
    ~KtChunkBuffer();
    KtChunkBuffer(const KtChunkBuffer&) = delete;
    KtChunkBuffer& operator=(const KtChunkBuffer&) = delete;

    // Append bytes; false when a chunk could not be allocated (the bytes
    // that fitted before it are kept).
    [[nodiscard]] bool append(char c);
    [[nodiscard]] bool append(const char* bytes, std::size_t n);

    // Links a new chunk after the last one and writes into it from now on;
    // false when it cannot be allocated.
    [[nodiscard]] bool addChunk();

    // The number of bytes collected.
    [[nodiscard]] std::size_t size() const;

    // Copies every collected byte, in order, to dst (which has room for
    // size() bytes).
    void copyTo(char* dst) const;

private:
    struct Chunk {
        char data[kChunkSize];
        Chunk* next;
    };

    char* cur_ = nullptr;  // write position in the last chunk
    char* end_ = nullptr;  // end of the last chunk's data
    Chunk* head_ = nullptr;
    Chunk* tail_ = nullptr;
};
