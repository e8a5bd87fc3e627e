// The pool size of the tests that run work on one thread and on several:
// a guard that sets the size for its scope and returns to the default after.
#pragma once

#include "toolkit/platform/KtTaskPool.h"

namespace figmerge_test {

class PoolSize {
public:
    explicit PoolSize(int threads) { ktSetTaskPoolSize(threads); }
    ~PoolSize() { ktSetTaskPoolSize(0); }
    PoolSize(const PoolSize&) = delete;
    PoolSize& operator=(const PoolSize&) = delete;
};

}  // namespace figmerge_test
