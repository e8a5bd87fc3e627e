/*
 * Checks the hook through which long work asks whether to stop: ktCheckCancel passes the stored
 * data pointer to the stored callback and returns its answer. A true answer also pushes the error
 * "Canceled." onto the program-wide message list, which the fixture therefore empties around each
 * test.
 */
#include "toolkit/messages/ktCancel.h"

#include "toolkit/messages/KtMessageList.h"

#include <gtest/gtest.h>

namespace {

class KtCancelTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override {
        // The tests register the address of a local variable, so the callback must be gone before
        // a later test calls ktCheckCancel.
        ktSetCancelCheck(nullptr, nullptr);
        ktGlobalMessages.clear();
    }
};

bool answerFromData(void* data) {
    return *static_cast<bool*>(data);
}

TEST_F(KtCancelTest, WithoutCallbackTheCheckNeverFires) {
    EXPECT_FALSE(ktCheckCancel());
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KtCancelTest, CallbackAnsweringFalseLetsTheWorkGoOn) {
    bool cancel = false;
    ktSetCancelCheck(answerFromData, &cancel);
    EXPECT_FALSE(ktCheckCancel());
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KtCancelTest, CallbackAnsweringTruePushesCanceled) {
    bool cancel = true;
    ktSetCancelCheck(answerFromData, &cancel);
    EXPECT_TRUE(ktCheckCancel());
    ASSERT_TRUE(ktGlobalMessages.hasMessages());
    EXPECT_TRUE(ktGlobalMessages.head()->isError());
    EXPECT_STREQ(ktGlobalMessages.head()->text().c_str(), "Canceled.");
}

TEST_F(KtCancelTest, RemovingTheCallbackStopsIt) {
    bool cancel = true;
    ktSetCancelCheck(answerFromData, &cancel);
    ktSetCancelCheck(nullptr, nullptr);
    EXPECT_FALSE(ktCheckCancel());
}

}  // namespace
