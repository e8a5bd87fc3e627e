// The signals that a failing write raises in the writing thread, held back
// so that the failure shows as the write's error alone: the toolkit's own
// helper for its file writers (the descriptor stream buffer of the
// compressed streams, the copy of the atomic writer), not installed with
// its headers.
#pragma once

#include <csignal>

// Holds back, in the calling thread while it lives, SIGPIPE whatever its
// action and SIGXFSZ while its action is the default one, which would end
// the process: a write into a pipe whose reader has gone then fails with
// EPIPE, and one past the file size limit ("ulimit -f") with EFBIG, as a
// write on a full disk fails. A signal that the writes raise meanwhile is
// taken back before the thread's mask is restored, unless one was waiting
// already as the holder came. A handler of SIGXFSZ that the process has
// installed is called as the signal comes, as without the holder.
class KtWriteSignalsHeld {
public:
    KtWriteSignalsHeld();
    ~KtWriteSignalsHeld();
    KtWriteSignalsHeld(const KtWriteSignalsHeld&) = delete;
    KtWriteSignalsHeld& operator=(const KtWriteSignalsHeld&) = delete;

private:
    sigset_t held_;
    sigset_t waitingBefore_;
    sigset_t oldMask_;
};
