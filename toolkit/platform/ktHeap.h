// The process's heap: whether the task library's allocator has replaced the
// C library's malloc, and handing memory that a thread freed back to the
// system.
#pragma once

// Whether the task library's malloc replacement serves this process (a
// program links it, or a user preloads it); the C library's heap then stays
// unused and not set up. Found once; safe on any thread.
[[nodiscard]] bool ktTaskAllocatorReplacesMalloc();

// Gives the free memory of the C library's heap back to the system: memory
// that a thread freed in its own heap arena, where the other threads' later
// allocations cannot reuse it. Safe on any thread and at any time: under the
// task library's allocator nothing happens, since trimming the unused C heap
// from two threads at once would set it up twice and corrupt it (a thread's
// exit then aborts or crashes the program); a sanitizer build, whose
// allocator is its own, does nothing either. It walks the whole heap, so it
// is for the end of a large piece of work, not for a loop.
void ktGiveBackFreedMemory();
