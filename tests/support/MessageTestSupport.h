// Helpers of the tests that look at the program-wide message list: a fixture
// that empties the list around every test, the list's texts, and its
// messages with their kinds.
#pragma once

#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace figmerge_test {

// Empties ktGlobalMessages before and after every test, so that no test sees
// what another left.
class GlobalMessagesTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

// The texts of a list, newest first; a null text as "<null>".
inline std::vector<std::string> textsOf(const KtMessageList& list) {
    std::vector<std::string> texts;
    for (const KtMessage* m = list.head(); m; m = m->next())
        texts.push_back(m->text().isNull() ? "<null>" : m->text().c_str());
    return texts;
}

// The texts of the program-wide list, newest first.
inline std::vector<std::string> globalTexts() { return textsOf(ktGlobalMessages); }

// One message as "ERROR: text" or "WARNING: text".
inline std::string describe(const KtMessage* m) {
    return std::string(m->isError() ? "ERROR: " : "WARNING: ") + m->text().c_str();
}

// Every message of the program-wide list, newest first.
inline std::vector<std::string> messages() {
    std::vector<std::string> result;
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) result.push_back(describe(m));
    return result;
}

// The newest message, or "" when the list is empty.
inline std::string newest() {
    const KtMessage* m = ktGlobalMessages.head();
    return m ? describe(m) : std::string();
}

}  // namespace figmerge_test
