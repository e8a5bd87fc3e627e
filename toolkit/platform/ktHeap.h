// The process's heap: handing memory that a thread freed back to the
// system.
#pragma once

// Gives the free memory of the C library's heap back to the system: memory
// that a thread freed in its own heap arena, where the other threads' later
// allocations cannot reuse it. Safe on any thread and at any time: under the
// task library's allocator nothing happens, since trimming the unused C heap
// from two threads at once would set it up twice and corrupt it (a thread's
// exit then aborts or crashes the program); a sanitizer build, whose
// allocator is its own, does nothing either. It walks the whole heap, so it
// is for the end of a large piece of work, not for a loop.
void ktGiveBackFreedMemory();
