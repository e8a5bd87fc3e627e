// Helpers for the animation tests: message lists as texts, a fixture that
// starts and ends every test with an empty global message list (the
// program-wide helpers of support/MessageTestSupport.h), the frame ids of a
// motion, the pairs of a tag/value list, and byte strings for binary records.
#pragma once

#include "animation/KaMotion.h"
#include "animation/KaTagValueList.h"
#include "support/MessageTestSupport.h"
#include "toolkit/strings/KtStr.h"

#include <initializer_list>
#include <string>
#include <utility>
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

// The tag/value pairs of a list, in their order; none for a null list.
using Pairs = std::vector<std::pair<std::string, std::string>>;
inline Pairs pairsOf(const KaTagValueList* holder) {
    Pairs pairs;
    if (!holder) return pairs;
    for (const KaTagValue& pair : KtListRange(*holder)) pairs.emplace_back(text(pair.tag), text(pair.value));
    return pairs;
}

// The ids of the motion's frames, in their order.
inline std::vector<int> frameIds(const KaMotion& motion) {
    std::vector<int> ids;
    for (const KaFrame* frame : motion.frames) ids.push_back(frame->id);
    return ids;
}

// The bytes with these values, one per int.
inline std::string bytes(std::initializer_list<int> values) {
    std::string result;
    for (int v : values) result += static_cast<char>(v);
    return result;
}

}  // namespace animation_test
