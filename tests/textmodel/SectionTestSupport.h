// Helpers of the section reader tests: the program-wide message list as
// texts, oldest first, warnings marked, and a fixture that empties the list
// around every test.
#pragma once

#include "support/MessageTestSupport.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/syntax/ktSyntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace figmerge_test {

using Texts = std::vector<std::string>;

// The texts of ktGlobalMessages, oldest first; a warning's text starts with
// "warning: ".
inline Texts globalMessageTexts() {
    Texts texts;
    for (const KtMessage* message = ktGlobalMessages.head(); message; message = message->next()) {
        const KtStr text = message->text();
        texts.insert(texts.begin(), (message->isWarning() ? "warning: " : "") +
                                        std::string(text.isNull() ? "" : text.c_str()));
    }
    return texts;
}

// The texts with the list emptied.
inline Texts takeGlobalMessageTexts() {
    Texts texts = globalMessageTexts();
    ktGlobalMessages.clear();
    return texts;
}

// The value of the first entry of a keyword text, as the file reader hands a
// section's body to its reader; "" when the text holds no entry or fails.
inline std::string firstSectionBody(const std::string& text) {
    KtISStream in(text.c_str());
    KtStr tag;
    KtStr value;
    if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages) || value.isNull()) return "";
    return value.c_str();
}

using SectionTest = GlobalMessagesTest;

}  // namespace figmerge_test
