// The figmerge program's heap: the replaceable allocation functions of <new>
// and the registration of the destructors of thread_local objects, both of
// which would otherwise end a run whose heap is exhausted in a way of their
// own.
//
// An operator new whose block the heap cannot give ends the run with the
// allocation report, the run's temporary files removed (ktAllocateOrEnd,
// toolkit/platform/ktHeap.h), on whichever thread it fails: a
// std::bad_alloc would unwind through code that builds a model without
// expecting to be left half way, and across threads it ends the process
// with std::terminate, leaving the temporary files. Every block comes from
// malloc and goes back with free (toolkit/platform/ktReplacedNewPrivate.h).
// The nothrow forms return null, as callers with a fallback expect. The
// toolkit is told before main that operator new is ktAllocateOrEnd
// (ktNewIsAllocateOrEnd), so that a block it will not ask for at all ends
// the run the same way.
//
// A thread_local object with a destructor is registered, on its first use
// in each thread, with __cxa_thread_atexit, whose C library part takes a
// node from the heap and, when that fails, ends the process with a fatal
// error of its own. So the program keeps the registrations itself, in a
// table of each thread that takes no memory: a thread's objects are
// destroyed as it ends, newest first, by a thread-specific key's
// destructor. The main thread's objects are left to the end of the process,
// like the merged model (main.cpp): they only hold memory. A thread with
// more objects than the table holds registers the rest the usual way.
#include "toolkit/platform/ktHeap.h"
#include "toolkit/platform/ktReplacedNewPrivate.h"

#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void noteTheOperatorNew() {
    ktNewIsAllocateOrEnd();
}

}  // namespace

void* ktReplacedNewBlock(std::size_t bytes, std::size_t alignment) {
    return alignment == 0 ? ktAllocateOrEnd(bytes) : ktAllocateAlignedOrEnd(bytes, alignment);
}

namespace {

struct ThreadDestructor {
    void (*destroy)(void*);
    void* object;
};

// Enough for every thread_local of the libraries with a destructor.
constexpr int kThreadDestructors = 32;
thread_local ThreadDestructor threadDestructors[kThreadDestructors];
thread_local int threadDestructorCount = 0;

pthread_key_t threadEndKey;
bool threadEndKeyMade = false;

using ThreadAtExit = int (*)(void (*)(void*), void*, void*);

// The registration of the C++ runtime behind this one.
int registerTheUsualWay(void (*destroy)(void*), void* object, void* dsoHandle) {
    static const auto usual = reinterpret_cast<ThreadAtExit>(dlsym(RTLD_NEXT, "__cxa_thread_atexit"));
    return usual ? usual(destroy, object, dsoHandle) : -1;
}

// The key's destructor, as the thread ends: a destructor may register
// further objects, which are destroyed too.
void destroyThreadObjects(void*) {
    while (threadDestructorCount > 0) {
        const ThreadDestructor last = threadDestructors[--threadDestructorCount];
        last.destroy(last.object);
    }
}

__attribute__((constructor)) void makeThreadEndKey() {
    threadEndKeyMade = pthread_key_create(&threadEndKey, destroyThreadObjects) == 0;
}

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

}  // namespace

extern "C" int __cxa_thread_atexit(void (*destroy)(void*), void* object, void* dsoHandle) noexcept {
    if (threadDestructorCount == kThreadDestructors || !threadEndKeyMade)
        return registerTheUsualWay(destroy, object, dsoHandle);
    // The key's own slot needs no memory for the first keys of a process;
    // should it need some and find none, the usual way is taken.
    static char ending;
    if (threadDestructorCount == 0 && !onMainThread() && pthread_getspecific(threadEndKey) == nullptr &&
        pthread_setspecific(threadEndKey, &ending) != 0)
        return registerTheUsualWay(destroy, object, dsoHandle);
    threadDestructors[threadDestructorCount++] = {destroy, object};
    return 0;
}

#if defined(FIGMERGE_ASAN)
// In a sanitizer build the sanitizer's allocator serves malloc. Like the C
// library's, it is to return null when it cannot give a block, so that the
// run ends as above rather than with the sanitizer's own report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
