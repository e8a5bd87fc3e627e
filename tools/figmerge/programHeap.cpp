// The figmerge program's heap: the replaceable allocation functions of <new>.
//
// An operator new whose block the heap cannot give ends the run with the
// allocation report, the run's temporary files removed (ktAllocateOrEnd,
// toolkit/platform/ktHeap.h), on whichever thread it fails: a
// std::bad_alloc would unwind through code that builds a model without
// expecting to be left half way, and across threads it ends the process
// with std::terminate, leaving the temporary files. Every block comes from
// malloc and goes back with free. The nothrow forms return null, as callers
// with a fallback expect.
#include "toolkit/platform/ktHeap.h"

#include <cstdlib>
#include <new>

namespace {

void* alignedOrNull(std::size_t bytes, std::align_val_t alignment) noexcept {
    const auto wanted = static_cast<std::size_t>(alignment);
    void* block = nullptr;
    return posix_memalign(&block, wanted > sizeof(void*) ? wanted : sizeof(void*), bytes > 0 ? bytes : 1) == 0
               ? block
               : nullptr;
}

}  // namespace

void* operator new(std::size_t bytes) {
    return ktAllocateOrEnd(bytes);
}
void* operator new[](std::size_t bytes) {
    return ktAllocateOrEnd(bytes);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return ktAllocateAlignedOrEnd(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return ktAllocateAlignedOrEnd(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return std::malloc(bytes > 0 ? bytes : 1);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return std::malloc(bytes > 0 ? bytes : 1);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedOrNull(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return alignedOrNull(bytes, alignment);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}

#if defined(FIGMERGE_ASAN)
// In a sanitizer build the sanitizer's allocator serves malloc. Like the C
// library's, it is to return null when it cannot give a block, so that the
// run ends as above rather than with the sanitizer's own report.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
