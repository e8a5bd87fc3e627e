// Helpers of the element record tests: a fixture that empties the program-wide
// message list around every test, the list's messages with their kinds, record
// text written by a record writer, and a stream over record text. Failing
// output streams come from RecordTestSupport.h.
#pragma once

#include "RecordTestSupport.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace element_test {

class RecordTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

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

// A stream over record text in the classic locale.
class RecordInput : public std::istringstream {
public:
    explicit RecordInput(const std::string& text) : std::istringstream(text) { imbue(std::locale::classic()); }
};

// An output stream in the classic locale, in fixed notation when asked, as the
// legacy writer leaves it for the records.
class RecordOutput : public std::ostringstream {
public:
    explicit RecordOutput(bool fixedNotation = true) {
        imbue(std::locale::classic());
        if (fixedNotation) setf(std::ios::fixed, std::ios::floatfield);
    }
};

// Writes an element with its record writer and returns the text.
template <class Element>
std::string recordOf(const Element& element, bool fixedNotation = true) {
    RecordOutput out(fixedNotation);
    element.write(out);
    return out.str();
}

}  // namespace element_test
