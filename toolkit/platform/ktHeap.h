// The process's heap: the end of a run whose heap is exhausted, the
// allocation that ends the run instead of failing, and handing memory that a
// thread freed back to the system.
//
// What a failed allocation does depends on the program's operator new:
// - In the figmerge program, whose operator new is ktAllocateOrEnd
//   (tools/figmerge/programHeap.cpp), a failed allocation ends the run with
//   the allocation report, on whichever thread it comes: one fixed text on
//   standard error, then the run's temporary files, pipes and compressors
//   removed (ktCleanup.h), then abort. It throws std::bad_alloc only inside
//   a KtAllocationFailureThrows scope, and none throws out of its scope.
// - In a host, a program of its own that links the libraries, operator new
//   is the host's: a failed allocation through new throws std::bad_alloc,
//   also where the libraries allocate (the task pool stays in order for the
//   host that catches it, KtTaskPool.h). The toolkit's arrays (KtArray.h),
//   which take their blocks from malloc, and the string streams
//   (KtSStream.h) report and abort there as well; KtGrowArray, which
//   allocates with new, throws, also for a count past its largest.
// The arrays' report, the string streams' texts and figmerge's operator new
// all end through ktEndWithExhaustedHeap.
#pragma once

#include <cstddef>
#include <cstdint>

// Ends the process because the heap is exhausted: writes the text (length
// bytes) on standard error, removes what the cleanup table holds
// (ktCleanupNow) and aborts. Safe on any thread, and from several at once:
// the first thread to come writes its text and ends the process, and every
// other one waits for that end, so that one text appears, whole, and last:
// from then on standard error leads to /dev/null. It allocates nothing and
// takes no lock, so it serves where the heap has just failed; the same
// thread failing again on the way aborts at once.
[[noreturn]] void ktEndWithExhaustedHeap(const char* text, std::size_t length);

// The arrays' report for a block of count elements of bytes bytes in all,
// ended as ktEndWithExhaustedHeap ends: an empty line, "Unable to allocate
// memory!", "Attempted to allocate <count> elements, total size: <bytes>."
// and an empty line.
[[noreturn]] void ktEndWithAllocationReport(int count, std::uint64_t bytes);

// What a failed allocation of bytes bytes does in ktAllocateOrEnd: throws
// std::bad_alloc on a thread where a KtAllocationFailureThrows lives, and
// ends the run with the allocation report for one element of that size
// everywhere else. For a block too large to ask the heap for at all.
[[noreturn]] void ktAllocationFailed(std::size_t bytes);

// Notes that the program's operator new is ktAllocateOrEnd, as the figmerge
// program notes before main: from then on ktNewFailed ends the run as that
// operator new does. Not while threads other than the caller's run.
void ktNewIsAllocateOrEnd();

// What the program's operator new does with a block of bytes bytes that it
// cannot give, for a block the toolkit will not ask it for at all (more
// elements than a count can hold): what ktAllocationFailed does where
// ktNewIsAllocateOrEnd was called, and throw std::bad_alloc in a host.
[[noreturn]] void ktNewFailed(std::size_t bytes);

// A block of at least bytes bytes from malloc, aligned for any type (or to
// alignment, a power of two, for the aligned form); when the heap cannot
// give it, the allocation report for one element of that size ends the run,
// except on a thread where a KtAllocationFailureThrows lives: there
// std::bad_alloc is thrown. Freed with free. These are the figmerge
// program's operator new and operator new[].
[[nodiscard]] void* ktAllocateOrEnd(std::size_t bytes);
[[nodiscard]] void* ktAllocateAlignedOrEnd(std::size_t bytes, std::size_t alignment);

// While one lives on a thread, ktAllocateOrEnd and ktAllocateAlignedOrEnd
// throw std::bad_alloc on that thread instead of ending the run: for a step
// that reports "Insufficient memory." itself when a large block cannot be
// had, and that leaves all it holds in order when an allocation throws.
// Nested scopes are allowed.
class KtAllocationFailureThrows {
public:
    KtAllocationFailureThrows();
    ~KtAllocationFailureThrows();
    KtAllocationFailureThrows(const KtAllocationFailureThrows&) = delete;
    KtAllocationFailureThrows& operator=(const KtAllocationFailureThrows&) = delete;
};

// Gives the free memory of the C library's heap back to the system: memory
// that a thread freed in its own heap arena, where the other threads' later
// allocations cannot reuse it. Safe on any thread and at any time: under the
// task library's allocator nothing happens, since trimming the unused C heap
// from two threads at once would set it up twice and corrupt it (a thread's
// exit then aborts or crashes the program); a sanitizer build, whose
// allocator is its own, does nothing either. It walks the whole heap, so it
// is for the end of a large piece of work, not for a loop.
void ktGiveBackFreedMemory();
