#include "toolkit/platform/ktHeap.h"

#include <dlfcn.h>
#include <malloc.h>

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
