/*
 * Implements the links of a message chain, where one node owns all the older ones behind it.
 * Copying builds the older nodes in a loop through copyOlder, and destruction and assignment
 * remove them through deleteOlder, so neither recurses along a long chain. The line functions
 * change this node's text and leave the links alone.
 */
#include "toolkit/messages/KtMessage.h"

#include <utility>

KtMessage::KtMessage(bool isWarning, const KtStr& text, KtMessage* next)
    : isWarning_(isWarning), text_(text), next_(next) {}

KtMessage::KtMessage(const KtMessage& other)
    : isWarning_(other.isWarning_), text_(other.text_), next_(copyOlder(other)) {}

KtMessage& KtMessage::operator=(const KtMessage& other) {
    if (this == &other) return *this;
    // Copy before deleting: other may be one of this node's older messages.
    KtMessage* older = copyOlder(other);
    KtStr text = other.text_;
    const bool isWarning = other.isWarning_;
    // From here on other may be gone, as it can be one of the nodes this deletes; its fields are
    // read only above.
    deleteOlder();
    isWarning_ = isWarning;
    text_ = std::move(text);
    next_ = older;
    return *this;
}

KtMessage::~KtMessage() {
    deleteOlder();
}

void KtMessage::appendLine(const KtStr& line) {
    text_ = text_ + "\n" + line;
}

void KtMessage::prependLine(const KtStr& line) {
    text_ = line + "\n" + text_;
}

void KtMessage::deleteOlder() {
    KtMessage* node = next_;
    next_ = nullptr;
    while (node) {
        KtMessage* older = node->next_;
        node->next_ = nullptr;  // so its destructor deletes only itself
        delete node;
        node = older;
    }
}

KtMessage* KtMessage::takeOlder() {
    KtMessage* older = next_;
    next_ = nullptr;
    return older;
}

KtMessage* KtMessage::copyOlder(const KtMessage& other) {
    KtMessage first;  // owns the copies through its next while they are made
    KtMessage* tail = &first;
    for (const KtMessage* source = other.next_; source; source = source->next_) {
        tail->next_ = new KtMessage(source->isWarning_, source->text_, nullptr);
        tail = tail->next_;
    }
    KtMessage* copy = first.next_;
    // Detach the copies before first goes out of scope, or its destructor would delete the chain
    // about to be returned.
    first.next_ = nullptr;
    return copy;
}
