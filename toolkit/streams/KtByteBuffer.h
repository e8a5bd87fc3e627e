// KtByteBuffer: a heap block of bytes that a writer fills through a cursor of
// its own, and that can be loaded from or saved to a whole file. Before
// writing k bytes the writer makes room when fewer than k are left:
//     char* cursor = nullptr;                       // with an empty buffer
//     if (buffer.end - cursor < k) buffer.makeRoom(cursor, k);
//     std::memcpy(cursor, bytes, k);
//     cursor += k;
// The buffer's bytes are then start up to the cursor, which is also end.
#pragma once

class KtByteBuffer {
public:
    KtByteBuffer() = default;
    // The block has one owner.
    KtByteBuffer(const KtByteBuffer&) = delete;
    KtByteBuffer& operator=(const KtByteBuffer&) = delete;
    ~KtByteBuffer();

    // Afterwards the buffer spans exactly (cursor - start) + n bytes, the
    // bytes before the cursor kept, and the cursor lies at the same offset in
    // it. The cursor must lie in [start, end] (null for an empty buffer).
    // Room is reserved geometrically, so a writer's appends take linear time.
    void makeRoom(char*& cursor, unsigned n);

    // The buffer becomes exactly the file's bytes. On failure it keeps its
    // bytes and the reason is pushed onto ktGlobalMessages: the readable
    // check's causes, or "Unable to read file." for a file whose size
    // cannot be taken (a pipe, a device) or that yields fewer bytes. The
    // check's open is the one read, so that a named pipe's writer keeps its
    // reader until it is refused.
    void load(const char* path);
    // Writes the bytes from start to end into the file, replacing it. On
    // failure the reason is pushed onto ktGlobalMessages: the writable
    // check's causes, "Unable to create file." or "Unable to write file.".
    void save(const char* path);

    char* start = nullptr;  // first byte; null while the buffer is empty
    char* end = nullptr;    // one past the last byte

private:
    // Replaces the block by one of at least size bytes (capacity bytes are
    // reserved) holding the first keep bytes of the old one.
    void reallocate(unsigned long long size, unsigned long long capacity, unsigned long long keep);
    void release();

    char* reservedEnd_ = nullptr;  // one past the reserved room after end
};
