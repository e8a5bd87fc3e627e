// Helpers of the element record tests: record text written by a record
// writer and a stream over record text, with the message fixture and views of
// support/MessageTestSupport.h. Failing output streams come from
// RecordTestSupport.h.
#pragma once

#include "RecordTestSupport.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace element_test {

using RecordTest = figmerge_test::GlobalMessagesTest;
using figmerge_test::describe;
using figmerge_test::messages;
using figmerge_test::newest;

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
