#include "toolkit/platform/ktHeap.h"

#include <dlfcn.h>
#include <malloc.h>

bool ktTaskAllocatorReplacesMalloc() {
    static const bool replaced = dlsym(RTLD_DEFAULT, "__TBB_malloc_proxy") != nullptr;
    return replaced;
}

void ktGiveBackFreedMemory() {
#if !defined(FIGMERGE_ASAN) && !defined(FIGMERGE_TSAN)
    if (!ktTaskAllocatorReplacesMalloc()) malloc_trim(0);
#endif
}
