// KtMessage, one error or warning of a message list: a node of a chain that
// runs from the newest message to the oldest. Each node owns the older nodes
// after it.
#pragma once

#include "toolkit/strings/KtStr.h"

class KtMessage {
public:
    // An error with a null text and no older message.
    KtMessage() = default;
    // A node with these fields; the text is shared, next becomes owned.
    KtMessage(bool isWarning, const KtStr& text, KtMessage* next);
    // Deep copies: kind, text and every older node, in the same order.
    KtMessage(const KtMessage& other);
    KtMessage& operator=(const KtMessage& other);
    // Deletes the older chain, then releases the text.
    ~KtMessage();

    [[nodiscard]] bool isError() const { return !isWarning_; }
    [[nodiscard]] bool isWarning() const { return isWarning_; }
    void setError() { isWarning_ = false; }
    void setWarning() { isWarning_ = true; }

    [[nodiscard]] KtStr text() const { return text_; }
    [[nodiscard]] KtMessage* next() const { return next_; }
    [[nodiscard]] bool hasNext() const { return next_ != nullptr; }

    // The text becomes text + "\n" + line; the text must not be null.
    void appendLine(const KtStr& line);
    // The text becomes line + "\n" + text; the text must not be null.
    void prependLine(const KtStr& line);

    // Deletes every older node; this one then has no next. The chain is
    // walked in a loop, so chains of any length are safe.
    void deleteOlder();
    // Hands the older chain over to the caller, who then owns it; this node
    // then has no next.
    [[nodiscard]] KtMessage* takeOlder();

private:
    // A copy of the older chain of other, or null; nothing leaks on failure.
    static KtMessage* copyOlder(const KtMessage& other);

    bool isWarning_ = false;
    KtStr text_;
    KtMessage* next_ = nullptr;
};
