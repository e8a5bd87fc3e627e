#include "toolkit/platform/ktHeap.h"

#include "toolkit/platform/ktCleanup.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

namespace {

// Set by the first thread that ends the run on an exhausted heap.
std::atomic<bool> endingStarted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the end must take no lock");

// Whether this thread is on its way to the end already, and how many
// KtAllocationFailureThrows live on it.
thread_local bool endingOnThisThread = false;
thread_local int throwingScopes = 0;

// Whether the program's operator new is ktAllocateOrEnd (ktNewIsAllocateOrEnd).
std::atomic<bool> newIsAllocateOrEnd{false};

// write(2) to the end or to the first failure: standard error may be a
// pipe that takes the text piece by piece.
void writeTo(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t put = ::write(fd, text, length);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text += put;
        length -= static_cast<std::size_t>(put);
    }
}

}  // namespace

void ktEndWithExhaustedHeap(const char* text, std::size_t length) {
    if (endingOnThisThread) std::abort();
    endingOnThisThread = true;
    if (endingStarted.exchange(true)) {
        // Another thread writes its text and ends the process meanwhile.
        for (;;) pause();
    }
    // Nothing follows the text: standard error leads nowhere before the text
    // is written to where it led, so that what the other threads write until
    // the process ends is lost, not printed after it.
    const int standardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (standardError >= 0 && nowhere >= 0 && dup2(nowhere, STDERR_FILENO) >= 0) {
        writeTo(standardError, text, length);
    } else {
        writeTo(STDERR_FILENO, text, length);
    }
    ktCleanupNow();
    std::abort();
}

// The report is assembled in a fixed buffer, without allocating and without
// a stream's locale, and written in one piece.
void ktEndWithAllocationReport(int count, std::uint64_t bytes) {
    char report[160];
    char* out = report;
    char* const limit = report + sizeof report;
    auto put = [&](const char* text) {
        const std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        out += length;
    };
    put("\nUnable to allocate memory!\nAttempted to allocate ");
    out = std::to_chars(out, limit, count).ptr;
    put(" elements, total size: ");
    out = std::to_chars(out, limit, bytes).ptr;
    put(".\n\n");
    ktEndWithExhaustedHeap(report, static_cast<std::size_t>(out - report));
}

void ktAllocationFailed(std::size_t bytes) {
    if (throwingScopes > 0) throw std::bad_alloc();
    ktEndWithAllocationReport(1, bytes);
}

void ktNewIsAllocateOrEnd() {
    newIsAllocateOrEnd.store(true, std::memory_order_relaxed);
}

void ktNewFailed(std::size_t bytes) {
    if (!newIsAllocateOrEnd.load(std::memory_order_relaxed)) throw std::bad_alloc();
    ktAllocationFailed(bytes);
}

void* ktAllocateOrEnd(std::size_t bytes) {
    if (void* block = std::malloc(bytes > 0 ? bytes : 1)) return block;
    ktAllocationFailed(bytes);
}

void* ktAllocateAlignedOrEnd(std::size_t bytes, std::size_t alignment) {
    void* block = nullptr;
    if (posix_memalign(&block, alignment > sizeof(void*) ? alignment : sizeof(void*), bytes > 0 ? bytes : 1) == 0)
        return block;
    ktAllocationFailed(bytes);
}

KtAllocationFailureThrows::KtAllocationFailureThrows() {
    ++throwingScopes;
}

KtAllocationFailureThrows::~KtAllocationFailureThrows() {
    --throwingScopes;
}

// A sanitizer build, whose allocator is its own, gives nothing back.
#if !defined(FIGMERGE_ASAN) && !defined(FIGMERGE_TSAN)
namespace {

// Whether the task library's malloc replacement serves this process (a
// program links it, or a user preloads it); the C library's heap then stays
// unused and not set up. Found once; safe on any thread.
bool taskAllocatorReplacesMalloc() {
    static const bool replaced = dlsym(RTLD_DEFAULT, "__TBB_malloc_proxy") != nullptr;
    return replaced;
}

}  // namespace
#endif

void ktGiveBackFreedMemory() {
#if !defined(FIGMERGE_ASAN) && !defined(FIGMERGE_TSAN)
    if (!taskAllocatorReplacesMalloc()) malloc_trim(0);
#endif
}
