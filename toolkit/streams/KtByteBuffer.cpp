// The byte buffer: growing its block for a writer, and whole-file load and save.
#include "toolkit/streams/KtByteBuffer.h"

#include "toolkit/containers/KtArray.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtScopedDescriptorPrivate.h"
#include "toolkit/platform/ktFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>

#include <unistd.h>

namespace {

char* allocateBytes(unsigned long long size) {
    char* block = size <= static_cast<unsigned long long>(PTRDIFF_MAX) ? new (std::nothrow) char[size] : nullptr;
    if (!block) ktArrayAllocationFailure(static_cast<int>(std::min<unsigned long long>(size, INT_MAX)), size);
    return block;
}

}  // namespace

KtByteBuffer::~KtByteBuffer() {
    release();
}

void KtByteBuffer::release() {
    delete[] start;
    start = end = reservedEnd_ = nullptr;
}

void KtByteBuffer::reallocate(unsigned long long size, unsigned long long capacity, unsigned long long keep) {
    char* block = allocateBytes(capacity);
    if (keep > 0) std::memcpy(block, start, keep);
    delete[] start;
    start = block;
    end = block + size;
    reservedEnd_ = block + capacity;
}

void KtByteBuffer::makeRoom(char*& cursor, unsigned n) {
    const unsigned long long kept = start && cursor ? static_cast<unsigned long long>(cursor - start) : 0;
    const unsigned long long size = kept + n;
    if (size == 0) {
        release();
        cursor = nullptr;
        return;
    }
    if (start && size <= static_cast<unsigned long long>(reservedEnd_ - start)) {
        end = start + size;
    } else {
        const unsigned long long reserved = start ? static_cast<unsigned long long>(reservedEnd_ - start) : 0;
        reallocate(size, std::max(size, 2 * reserved), kept);
    }
    cursor = start + kept;
}

void KtByteBuffer::load(const char* path) {
    // The test's open is the read's: a second open of a named pipe or a
    // descriptor's name would not find the same data, or would wait for a
    // writer that has gone.
    const KtScopedDescriptor in(ktOpenReadable(path, &ktGlobalMessages));
    const int fd = in.get();
    if (fd < 0) return;
    // A file whose size cannot be taken (a pipe, a device) or that yields
    // fewer bytes than its size is not read at all.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        ktReportError("Unable to read file.");
        return;
    }
    if (size == 0) {
        release();
        return;
    }
    char* block = allocateBytes(static_cast<unsigned long long>(size));
    off_t got = 0;
    while (got < size) {
        const ssize_t taken = ::read(fd, block + got, static_cast<size_t>(size - got));
        if (taken < 0 && errno == EINTR) continue;
        if (taken <= 0) break;
        got += taken;
    }
    if (got != size) {
        delete[] block;
        ktReportError("Unable to read file.");
        return;
    }
    delete[] start;
    start = block;
    end = reservedEnd_ = block + size;
}

void KtByteBuffer::save(const char* path) {
    if (!ktCheckWritable(path)) return;
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) {
        ktReportError("Unable to create file.");
        return;
    }
    if (start) out.write(start, end - start);
    out.close();
    if (!out) ktReportError("Unable to write file.");
}
