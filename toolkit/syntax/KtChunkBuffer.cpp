/*
 * Collects bytes in a linked list of fixed-size chunks. Both append forms write at cur_ and link a
 * new chunk only once cur_ reaches end_, so every chunk before tail_ is full. size and copyTo rely
 * on this and store no count per chunk.
 */
#include "toolkit/syntax/KtChunkBuffer.h"

#include <cstdlib>
#include <cstring>

KtChunkBuffer::KtChunkBuffer() {
    (void)addChunk();
}

KtChunkBuffer::~KtChunkBuffer() {
    for (Chunk* chunk = head_; chunk;) {
        Chunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
}

bool KtChunkBuffer::addChunk() {
    Chunk* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk)));
    // Returning before any member changes keeps the list and the write position intact.
    if (!chunk) return false;
    chunk->next = nullptr;
    if (tail_)
        tail_->next = chunk;
    else
        head_ = chunk;
    tail_ = chunk;
    cur_ = chunk->data;
    end_ = chunk->data + kChunkSize;
    return true;
}

bool KtChunkBuffer::append(char c) {
    // Without any chunk both pointers are null and equal, so this test covers that case too.
    if (cur_ == end_ && !addChunk()) return false;
    *cur_++ = c;
    return true;
}

bool KtChunkBuffer::append(const char* bytes, std::size_t n) {
    while (n > 0) {
        if (cur_ == end_ && !addChunk()) return false;
        const std::size_t room = static_cast<std::size_t>(end_ - cur_);
        // Fills the current chunk before taking another: 1500 bytes into an empty buffer go in as
        // 1024 and 476.
        const std::size_t part = n < room ? n : room;
        std::memcpy(cur_, bytes, part);
        cur_ += part;
        bytes += part;
        n -= part;
    }
    return true;
}

std::size_t KtChunkBuffer::size() const {
    std::size_t total = 0;
    // Counts earlier chunks as full, so addChunk must not be called while the last one has room.
    for (const Chunk* chunk = head_; chunk && chunk != tail_; chunk = chunk->next) total += kChunkSize;
    if (tail_) total += static_cast<std::size_t>(cur_ - tail_->data);
    return total;
}

void KtChunkBuffer::copyTo(char* dst) const {
    for (const Chunk* chunk = head_; chunk; chunk = chunk->next) {
        const std::size_t used = chunk == tail_ ? static_cast<std::size_t>(cur_ - chunk->data) : kChunkSize;
        std::memcpy(dst, chunk->data, used);
        dst += used;
    }
}
