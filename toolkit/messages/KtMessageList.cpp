/*
 * Keeps a chain by its newest node: a push makes a new head that takes over the former chain. The
 * formatting functions first turn their arguments into a KtStr and then share the push of the
 * plain texts, so ktAbortOnError acts on both alike. appendLinef and prependLinef instead rewrite
 * the newest message's text.
 */
#include "toolkit/messages/KtMessageList.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

thread_local constinit KtMessageList ktGlobalMessages;
bool ktAbortOnError = false;

namespace {

// Messages are formatted on the stack into this many bytes.
constexpr int kFormatBufferSize = 1024;

KtStr formatText(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

KtStr formatText(const char* fmt, va_list args) {
    char text[kFormatBufferSize];
    text[0] = '\0';
    // A long result is cut and still ends in a null: 1500 characters leave the first 1023. A
    // negative return means the formatting failed, and the message then gets an empty text.
    if (std::vsnprintf(text, sizeof text, fmt, args) < 0) text[0] = '\0';
    return KtStr(text);
}

}  // namespace

KtMessageList::KtMessageList(const KtMessageList& other)
    : head_(other.head_ ? new KtMessage(*other.head_) : nullptr) {}

KtMessageList& KtMessageList::operator=(const KtMessageList& other) {
    if (this == &other) return *this;
    // Copied before clear(), so that this list keeps its messages if an allocation throws.
    KtMessage* copy = other.head_ ? new KtMessage(*other.head_) : nullptr;
    clear();
    head_ = copy;
    return *this;
}

KtMessageList::~KtMessageList() {
    clear();
}

void KtMessageList::clear() {
    if (!head_) return;
    head_->deleteOlder();
    delete head_;
    head_ = nullptr;
}

void KtMessageList::dropNewerThan(const KtMessage* mark) {
    // Looks for the node just above mark. With C, B, A from newest to oldest and mark A, it stops
    // at B, detaches A, deletes C and B, and makes A the head. A null mark matches the next of the
    // oldest node, so everything goes; a mark that is already the head ends the loop at once.
    for (KtMessage* message = head_; message != mark; message = message->next()) {
        if (message == nullptr) return;  // mark is no message of the list
        if (message->next() != mark) continue;
        KtMessage* kept = message->takeOlder();
        clear();
        head_ = kept;
        return;
    }
}

void KtMessageList::push(bool isWarning, const KtStr& text) {
    head_ = new KtMessage(isWarning, text, head_);
    if (!isWarning && ktAbortOnError) std::abort();
}

void KtMessageList::addError(const KtStr& text) {
    push(false, text);
}

void KtMessageList::addWarning(const KtStr& text) {
    push(true, text);
}

void KtMessageList::addErrorv(const char* fmt, va_list args) {
    push(false, formatText(fmt, args));
}

void KtMessageList::addWarningv(const char* fmt, va_list args) {
    push(true, formatText(fmt, args));
}

void KtMessageList::addErrorf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    addErrorv(fmt, args);
    va_end(args);
}

void KtMessageList::addWarningf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    addWarningv(fmt, args);
    va_end(args);
}

void KtMessageList::appendLinef(const char* fmt, ...) {
    if (!head_) return;
    va_list args;
    va_start(args, fmt);
    const KtStr line = formatText(fmt, args);
    va_end(args);
    head_->appendLine(line);
}

void KtMessageList::prependLinef(const char* fmt, ...) {
    if (!head_) return;
    va_list args;
    va_start(args, fmt);
    const KtStr line = formatText(fmt, args);
    va_end(args);
    head_->prependLine(line);
}

void ktAppendMessages(KtMessageList& to, const KtMessageList& from) {
    // The links run only towards older messages, so the nodes are collected first and walked
    // backwards: C, B, A is pushed as A, B, C. Collecting before the first push also keeps the
    // walk finite when to and from are the same list.
    std::vector<const KtMessage*> newestFirst;
    for (const KtMessage* message = from.head(); message; message = message->next()) newestFirst.push_back(message);
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
        if ((*it)->isWarning()) {
            to.addWarning((*it)->text());
        } else {
            // This is a push like any other, so a copied error aborts the process when
            // ktAbortOnError is set.
            to.addError((*it)->text());
        }
    }
}
