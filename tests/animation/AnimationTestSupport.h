// Helpers for the animation tests: message lists as texts, and a fixture
// that starts and ends every test with an empty global message list (the
// program-wide helpers of support/MessageTestSupport.h).
#pragma once

#include "support/MessageTestSupport.h"
#include "toolkit/strings/KtStr.h"

#include <string>
#include <vector>

namespace animation_test {

using Messages = std::vector<std::string>;

// Its own class, so that a fixture built on it can name AnimationTest::SetUp.
class AnimationTest : public figmerge_test::GlobalMessagesTest {};

// The texts of a message list, and of ktGlobalMessages, newest first; a
// null text as "<null>".
inline Messages messagesOf(const KtMessageList& list) { return figmerge_test::textsOf(list); }
inline Messages globalMessages() { return figmerge_test::globalTexts(); }

inline std::string text(const KtStr& s) {
    return s.isNull() ? "<null>" : s.c_str();
}

}  // namespace animation_test
