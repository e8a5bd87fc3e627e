// Threads that leave the ending signals to the main thread. Every thread the
// libraries and the tool start blocks the signals that end a run
// (ktEndingSignals) for its whole life, so that such a signal is only ever
// handled on the main thread: a handler running on another thread could end
// the process while the main thread holds them back between making a
// temporary file or pipe and listing it for cleanup.
//
//     std::thread worker = ktStartThread([&] { work(); });
//     ...
//     worker.join();
//
// A thread that something else starts (a pool's worker) calls
// ktBlockEndingSignals first thing on entry instead.
#pragma once

#include "toolkit/platform/ktCleanup.h"

#include <thread>
#include <utility>

// Blocks the ending signals in the calling thread for the rest of its life
// (or until it changes its mask itself). Signals already blocked stay so.
void ktBlockEndingSignals();

// Starts a thread running function(arguments...) as std::thread does, with
// the ending signals blocked from its first instruction on: the calling
// thread holds them back while the thread is made, since a new thread takes
// its mask from its maker, and then has its own mask back. Throws what the
// std::thread constructor throws (std::system_error when no thread can be
// had), the caller's mask restored.
template <class Function, class... Arguments>
[[nodiscard]] std::thread ktStartThread(Function&& function, Arguments&&... arguments) {
    const KtCleanupSignalsHeld held;
    return std::thread(std::forward<Function>(function), std::forward<Arguments>(arguments)...);
}
