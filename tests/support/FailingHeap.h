// The failing heap of the allocation-failure tests, as a test program that
// links tests/support/FailingHeap.cpp steers it: the allocations of the
// malloc family on every thread of the process fail while a
// FailingAllocations lives, and every thread start fails while a
// FailingThreadStarts lives. Not in the thread sanitizer's build, whose
// allocator it cannot stand in front of; a test program that links it is
// built with FIGMERGE_FAILING_HEAP defined.
#pragma once

namespace figmerge_test {

// From the allocation after the next `after` ones on, `count` allocations
// fail (0: every one while this lives); the first failure is thus the next
// allocation for 0. Not to be nested.
class FailingAllocations {
public:
    FailingAllocations(long after, long count);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

// While one lives, every pthread_create of the process fails with EAGAIN,
// as when no thread is left to the process. Not to be nested.
class FailingThreadStarts {
public:
    FailingThreadStarts();
    ~FailingThreadStarts();
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;
};

}  // namespace figmerge_test
