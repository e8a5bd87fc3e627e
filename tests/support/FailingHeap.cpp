// The failing heap of the allocation-failure tests (FailingHeap.h). Linked
// into a test program, or into a build of the figmerge program (never into
// the program itself), it stands in front of the allocator for the whole
// process: every malloc, calloc, realloc, aligned_alloc, posix_memalign,
// memalign, valloc and pvalloc of any thread and any library is counted
// (in the figmerge program operator new's too, which takes its blocks from
// malloc), and chosen ones fail as an exhausted heap fails: null, or ENOMEM,
// with errno ENOMEM. A build of the figmerge program is steered by its
// environment:
//
//     FIGMERGE_TEST_FAILING_ALLOCATION=k      the k-th allocation fails, counted from 1
//     FIGMERGE_TEST_ALLOCATION_COUNT=<path>   a run that exits writes the count there
//
// The count starts with the program's own initialisation; what the shared
// libraries allocate before that is passed on without being counted.
// Everything is passed on to the allocator behind (the sanitizer's in a
// sanitizer build, else the C library's), found with dlsym(RTLD_NEXT). This
// file is built without the sanitizers' instrumentation, since the
// allocator behind may be called before the sanitizer has set itself up;
// for the same reason it calls no inline function of the standard library,
// whose one copy in the program may be an instrumented one, and keeps its
// counts with the compiler's atomic built-ins.
#include "support/FailingHeap.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);
using AlignedFunction = void* (*)(std::size_t, std::size_t);
using PosixMemalignFunction = int (*)(void**, std::size_t, std::size_t);

struct Behind {
    MallocFunction malloc;
    CallocFunction calloc;
    ReallocFunction realloc;
    FreeFunction free;
    AlignedFunction alignedAlloc;
    AlignedFunction memalign;
    PosixMemalignFunction posixMemalign;
    MallocFunction valloc;
    MallocFunction pvalloc;
};

Behind behind;
bool found = false;
bool finding = false;

// What dlsym itself may allocate while the functions behind are looked up
// comes from here, and is never given back.
alignas(16) char early[1 << 16];
std::size_t earlyUsed = 0;

bool isEarly(const void* block) {
    return block >= early && block < early + sizeof early;
}

void* earlyBlock(std::size_t bytes) {
    const std::size_t rounded = (bytes + 15) & ~std::size_t(15);
    const std::size_t at = __atomic_fetch_add(&earlyUsed, rounded, __ATOMIC_RELAXED);
    if (at + rounded > sizeof early) return nullptr;
    return early + at;
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Looks the allocator behind up on the first allocation, single-threaded:
// the first ones come while the process starts.
void find() {
    if (__atomic_load_n(&found, __ATOMIC_ACQUIRE)) return;
    __atomic_store_n(&finding, true, __ATOMIC_RELAXED);
    behind.malloc = next<MallocFunction>("malloc");
    behind.calloc = next<CallocFunction>("calloc");
    behind.realloc = next<ReallocFunction>("realloc");
    behind.free = next<FreeFunction>("free");
    behind.alignedAlloc = next<AlignedFunction>("aligned_alloc");
    behind.memalign = next<AlignedFunction>("memalign");
    behind.posixMemalign = next<PosixMemalignFunction>("posix_memalign");
    behind.valloc = next<MallocFunction>("valloc");
    behind.pvalloc = next<MallocFunction>("pvalloc");
    __atomic_store_n(&finding, false, __ATOMIC_RELAXED);
    __atomic_store_n(&found, true, __ATOMIC_RELEASE);
}

bool lookingUp() {
    return __atomic_load_n(&finding, __ATOMIC_RELAXED) && !__atomic_load_n(&found, __ATOMIC_ACQUIRE);
}

// The allocations numbered from firstFailing up to, not including,
// endOfFailing fail; the first is number 1.
bool counting = false;
long allocations = 0;
long firstFailing = 0;
long endOfFailing = 0;

// Whether the running thread runs the program's code: the main thread from
// the program's initialisation on, another thread from its start function
// on. Before that, a new thread of a sanitizer build sets the sanitizer up
// for itself, asking the C library for its stack (pthread_getattr_np, which
// allocates), and the sanitizer stops the process when that fails; a run
// outside the sanitizer allocates nothing there. What a thread allocates
// before it runs the program's code is passed on without being counted.
__thread bool runsProgramCode = false;

// Whether every thread start fails (FailingThreadStarts).
bool threadStartsFail = false;

// Counts one allocation; true when it is to fail.
bool fails() {
    if (!__atomic_load_n(&counting, __ATOMIC_RELAXED) || !runsProgramCode) return false;
    const long number = __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
    return number >= __atomic_load_n(&firstFailing, __ATOMIC_RELAXED) &&
           number < __atomic_load_n(&endOfFailing, __ATOMIC_RELAXED);
}

// A thread's start function and its argument, until the thread runs it.
struct Start {
    void* (*function)(void*);
    void* argument;
};

void* runProgramCode(void* start) {
    const Start started = *static_cast<Start*>(start);
    behind.free(start);
    runsProgramCode = true;
    return started.function(started.argument);
}

void* failed() {
    errno = ENOMEM;
    return nullptr;
}

// The first of the program's own initialisers.
__attribute__((constructor(101))) void startCounting() {
    if (const char* text = std::getenv("FIGMERGE_TEST_FAILING_ALLOCATION")) {
        const long number = std::atol(text);
        __atomic_store_n(&firstFailing, number, __ATOMIC_RELAXED);
        __atomic_store_n(&endOfFailing, number > 0 ? number + 1 : 0, __ATOMIC_RELAXED);
    }
    runsProgramCode = true;
    __atomic_store_n(&counting, true, __ATOMIC_RELAXED);
}

// Writes the count with write(2), which allocates nothing.
__attribute__((destructor(101))) void writeCount() {
    const char* path = std::getenv("FIGMERGE_TEST_ALLOCATION_COUNT");
    if (!path) return;
    char text[32];
    char* end = text + sizeof text;
    char* start = end;
    *--start = '\n';
    long count = __atomic_load_n(&allocations, __ATOMIC_RELAXED);
    do {
        *--start = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!write(fd, start, static_cast<std::size_t>(end - start));
    close(fd);
}

}  // namespace

extern "C" {

void* malloc(std::size_t bytes) {
    if (lookingUp()) return earlyBlock(bytes);
    find();
    return fails() ? failed() : behind.malloc(bytes);
}

void* calloc(std::size_t count, std::size_t size) {
    if (lookingUp()) {
        // The early blocks are zero: nothing of them is ever given back.
        std::size_t bytes = 0;
        return __builtin_mul_overflow(count, size, &bytes) ? nullptr : earlyBlock(bytes);
    }
    find();
    return fails() ? failed() : behind.calloc(count, size);
}

void* realloc(void* block, std::size_t bytes) {
    find();
    if (isEarly(block)) {
        void* moved = malloc(bytes);
        const auto left = static_cast<std::size_t>(early + sizeof early - static_cast<char*>(block));
        if (moved) __builtin_memcpy(moved, block, bytes < left ? bytes : left);
        return moved;
    }
    return fails() ? failed() : behind.realloc(block, bytes);
}

void free(void* block) {
    if (block == nullptr || isEarly(block)) return;
    find();
    behind.free(block);
}

void* aligned_alloc(std::size_t alignment, std::size_t bytes) {
    find();
    return fails() ? failed() : behind.alignedAlloc(alignment, bytes);
}

void* memalign(std::size_t alignment, std::size_t bytes) {
    find();
    return fails() ? failed() : behind.memalign(alignment, bytes);
}

int posix_memalign(void** block, std::size_t alignment, std::size_t bytes) {
    find();
    return fails() ? ENOMEM : behind.posixMemalign(block, alignment, bytes);
}

void* valloc(std::size_t bytes) {
    find();
    return fails() ? failed() : behind.valloc(bytes);
}

void* pvalloc(std::size_t bytes) {
    find();
    return fails() ? failed() : behind.pvalloc(bytes);
}

// Every thread starts in runProgramCode, which marks it as running the
// program's code. Its record is allocated past the count: the program
// itself allocates nothing there. While FailingThreadStarts lives, no
// thread starts.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*function)(void*), void* argument) {
    using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = next<CreateFunction>("pthread_create");
    if (__atomic_load_n(&threadStartsFail, __ATOMIC_RELAXED)) return EAGAIN;
    find();
    auto* start = static_cast<Start*>(behind.malloc(sizeof(Start)));
    if (!start) return EAGAIN;
    *start = {function, argument};
    const int created = create(thread, attributes, runProgramCode, start);
    if (created != 0) behind.free(start);
    return created;
}

}  // extern "C"

namespace figmerge_test {

FailingAllocations::FailingAllocations(long after, long count) {
    const long next = __atomic_load_n(&allocations, __ATOMIC_RELAXED) + 1 + after;
    __atomic_store_n(&firstFailing, next, __ATOMIC_RELAXED);
    __atomic_store_n(&endOfFailing, count > 0 ? next + count : LONG_MAX, __ATOMIC_RELAXED);
}

FailingAllocations::~FailingAllocations() {
    __atomic_store_n(&endOfFailing, 0, __ATOMIC_RELAXED);
}

FailingThreadStarts::FailingThreadStarts() {
    __atomic_store_n(&threadStartsFail, true, __ATOMIC_RELAXED);
}

FailingThreadStarts::~FailingThreadStarts() {
    __atomic_store_n(&threadStartsFail, false, __ATOMIC_RELAXED);
}

}  // namespace figmerge_test
