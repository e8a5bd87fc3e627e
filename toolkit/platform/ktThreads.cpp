/*
 * Adds the ktEndingSignals set to the calling thread's signal mask.
 */
#include "toolkit/platform/ktThreads.h"

#include <csignal>

#include <pthread.h>

void ktBlockEndingSignals() {
    const sigset_t signals = ktEndingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}
