// The replaceable allocation functions of <new> over the C library's heap,
// for the one source file of a program that replaces them: the figmerge
// program's heap (tools/figmerge/programHeap.cpp) and the tests' host heap
// (tests/support/HostHeap.cpp). Every block comes from malloc, or from
// posix_memalign where an alignment above the standard one is asked for, and
// goes back with free, so a failing malloc fails operator new too. The
// nothrow forms return null where the heap cannot give the block; the other
// forms take their block from ktReplacedNewBlock, which the including file
// defines: what a failure does there is the program's own.
//
// The header defines the functions themselves, which a program may define
// once only: include it in one source file of the program and nowhere else.
// A library never includes it, so a host's heap stays the host's.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// A block of bytes bytes aligned to alignment (0: the standard alignment)
// for operator new and operator new[]; it returns a block or does not return.
// Defined by the program.
[[nodiscard]] void* ktReplacedNewBlock(std::size_t bytes, std::size_t alignment);

// A block of bytes bytes (at least one) from malloc, aligned to alignment
// or, for 0 or a smaller alignment, to the standard one; null when the heap
// cannot give it.
inline void* ktReplacedNewBlockOrNull(std::size_t bytes, std::size_t alignment) noexcept {
    if (bytes == 0) bytes = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(bytes);
    void* block = nullptr;
    return posix_memalign(&block, alignment, bytes) == 0 ? block : nullptr;
}

void* operator new(std::size_t bytes) {
    return ktReplacedNewBlock(bytes, 0);
}
void* operator new[](std::size_t bytes) {
    return ktReplacedNewBlock(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return ktReplacedNewBlock(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return ktReplacedNewBlock(bytes, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    return ktReplacedNewBlockOrNull(bytes, 0);
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    return ktReplacedNewBlockOrNull(bytes, 0);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return ktReplacedNewBlockOrNull(bytes, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return ktReplacedNewBlockOrNull(bytes, static_cast<std::size_t>(alignment));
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
