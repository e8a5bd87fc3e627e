// KtMessageList, a chain of errors and warnings with the newest first, and
// ktGlobalMessages, the list of the running thread. A function that can fail pushes its
// message and returns false; its caller tests whether the newest message is
// an error (head() && head()->isError()) and may push a general message on top.
#pragma once

#include "toolkit/messages/KtMessage.h"

#include <cstdarg>

class KtMessageList {
public:
    // An empty list; constant-initialized, so ktGlobalMessages is ready
    // before any start-up code runs.
    constexpr KtMessageList() noexcept = default;
    // Deep copies of the other's chain.
    KtMessageList(const KtMessageList& other);
    KtMessageList& operator=(const KtMessageList& other);
    ~KtMessageList();

    // Deletes every message.
    void clear();
    // Deletes the messages pushed since mark was the newest, so that it is
    // the newest again; mark is a message of the list, or null for the end
    // of the chain (every message goes). Nothing happens when mark is not in
    // the list.
    void dropNewerThan(const KtMessage* mark);
    // Exchanges the two chains.
    void swap(KtMessageList& other) noexcept {
        KtMessage* head = head_;
        head_ = other.head_;
        other.head_ = head;
    }

    // The newest message, null when the list is empty.
    [[nodiscard]] KtMessage* head() const { return head_; }
    [[nodiscard]] bool hasMessages() const { return head_ != nullptr; }
    // Whether the newest message is a warning; false for an empty list.
    [[nodiscard]] bool isWarning() const { return head_ && head_->isWarning(); }

    // Push the text unchanged as the newest message.
    void addError(const KtStr& text);
    void addWarning(const KtStr& text);

    // Format (at most 1023 characters, longer results are cut), then push.
    // The format is always a constant; outside text goes in as an argument.
    void addErrorf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void addWarningf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void addErrorv(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
    void addWarningv(const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));

    // Format one line and append it to (or put it before) the newest
    // message's text, on a line of its own. Nothing happens on an empty list.
    void appendLinef(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void prependLinef(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    void push(bool isWarning, const KtStr& text);

    KtMessage* head_ = nullptr;
};

// Pushes copies of the messages of from onto to, oldest first, so that they
// stand above what to held in the order they were pushed. from is unchanged.
void ktAppendMessages(KtMessageList& to, const KtMessageList& from);

// The message list of the running thread, empty when the thread starts;
// whatever it still holds is deleted when the thread (or the process) ends.
// Each thread has its own, so that work on several threads (reading models
// side by side) keeps each one's messages apart; a thread that hands its
// work on hands its messages on with it.
extern thread_local constinit KtMessageList ktGlobalMessages;

// When true, every push of an error (not of a warning) aborts the process
// right after the message is linked in; the task pool then runs every task
// in order on the calling thread (KtTaskPool.h), so that the error that
// aborts is the first of a run on one thread. False at start; only a host
// application sets it. A plain bool that every thread reads as it pushes an
// error, and the pool as it starts work: set it before the threads of a run
// start (KtTaskPool.h), and not while any of them runs.
extern bool ktAbortOnError;
