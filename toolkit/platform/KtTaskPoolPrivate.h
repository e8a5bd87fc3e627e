// What the task pool's own file shares with its tests: the choice that
// ktParallelForInTurn (KtTaskPool.h) makes between the pool and a run in
// turn on the calling thread.
#pragma once

#include <cstddef>

// Whether ktParallelForInTurn runs count tasks in turn on the calling
// thread: for fewer than two tasks, with a pool of one (so also while
// ktAbortOnError is set), and while an error is pending on the calling
// thread, which a task in turn would see as the newest message and a task on
// the pool would not.
[[nodiscard]] bool ktRunsInTurn(std::size_t count);
