// Helpers for the animation tests: the global message chain as texts, and a
// fixture that starts and ends every test with an empty global message list.
#pragma once

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/KtStr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace animation_test {

using Messages = std::vector<std::string>;

// The texts of a message list, newest first.
inline Messages messagesOf(const KtMessageList& list) {
    Messages texts;
    for (const KtMessage* message = list.head(); message; message = message->next())
        texts.push_back(message->text().isNull() ? "<null>" : message->text().c_str());
    return texts;
}

inline Messages globalMessages() {
    return messagesOf(ktGlobalMessages);
}

inline std::string text(const KtStr& s) {
    return s.isNull() ? "<null>" : s.c_str();
}

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

}  // namespace animation_test
