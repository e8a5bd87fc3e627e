// The pool size of the tests that run work on one thread and on several:
// a guard that sets the size for its scope and returns to the default after,
// and the threads the machine gives a pool, which a test of threads asks
// for instead of assuming several cores.
#pragma once

#include "toolkit/platform/KtTaskPool.h"

#include <algorithm>

#include <sched.h>

namespace figmerge_test {

class PoolSize {
public:
    explicit PoolSize(int threads) { ktSetTaskPoolSize(threads); }
    ~PoolSize() { ktSetTaskPoolSize(0); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
};

// The cores this process may use: its affinity mask, which taskset narrows.
inline int coresThisProcessMayUse() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return std::max(CPU_COUNT(&cores), 1);
}

// The threads that the tasks of a pool of the given size can run on, the
// calling thread's included. The pool starts at most one thread
// per core the process may use, less the caller's, so a pool larger than
// the cores gets no more, and on one core its tasks all run on the caller.
inline int threadsOfAPoolOf(int size) {
    return std::max(1, std::min(size, coresThisProcessMayUse()));
}

}  // namespace figmerge_test
