// The allocation functions of <new> as a host program has them, for a test
// program that links the failing heap (FailingHeap.h): every block comes
// from malloc, so the failing heap fails operator new too, and a block that
// malloc cannot give throws std::bad_alloc (after the new-handler, if one is
// set). A sanitizer's own operator new takes its blocks past malloc and ends
// the process where one fails; with these the tests of a host's failures
// see what a host sees, in every configuration. Built without the
// sanitizers' instrumentation, like the failing heap.
#include "toolkit/platform/ktReplacedNewPrivate.h"

#include <cstddef>
#include <new>

void* ktReplacedNewBlock(std::size_t bytes, std::size_t alignment) {
    for (;;) {
        if (void* block = ktReplacedNewBlockOrNull(bytes, alignment)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}
