#include "toolkit/syntax/KtLineSource.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The pieces a line source cuts the input into.
std::vector<std::string> pieces(const std::string& text) {
    std::istringstream in(text);
    KtLineSource source(in);
    std::vector<std::string> result;
    while (source.next() != -1) result.emplace_back(source.position());
    return result;
}

TEST(KtLineSourceTest, CutsLinesIntoPiecesWithTheirLineEnds) {
    const std::string long79(79, 'a');
    const std::string long80(80, 'b');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"line feeds", "ab\n\ncd", {"ab\n", "\n", "cd"}},
        {"crlf stays together", "ab\r\ncd\r\n", {"ab\r\n", "cd\r\n"}},
        {"lone carriage return ends a line", "ab\rcd", {"ab\r", "cd"}},
        {"a line of exactly the piece length", long79 + "\nx", {long79 + "\n", "x"}},
        {"a longer line continues in the next piece", long80 + "\n", {std::string(79, 'b'), "b\n"}},
        {"carriage return as the last character of a full piece", std::string(78, 'c') + "\r\nx",
         {std::string(78, 'c') + "\r\n", "x"}},
        {"zero bytes are not taken", std::string("a\0b\n", 4), {"ab\n"}},
        {"empty input", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pieces(c.text), c.expected);
    }
}

TEST(KtLineSourceTest, ReadsNoFurtherThanTheLinesLookedAt) {
    std::istringstream in("first\nsecond\n");
    KtLineSource source(in);
    EXPECT_EQ(source.peek(), 'f');
    EXPECT_EQ(source.skipLine(), '\n');
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "second");
}

TEST(KtLineSourceTest, SkipLineReturnsTheLineEndOrTheEnd) {
    std::istringstream in("a b\rc\r\nd");
    KtLineSource source(in);
    EXPECT_EQ(source.skipLine(), '\r');
    EXPECT_EQ(source.peek(), 'c');
    EXPECT_EQ(source.skipLine(), '\r');
    EXPECT_EQ(source.peek(), '\n');
    source.advance();
    EXPECT_EQ(source.skipLine(), -1);
    EXPECT_EQ(source.peek(), -1);
}

TEST(KtLineSourceTest, HighBytesAreNotTheEnd) {
    std::istringstream in("\xff");
    KtLineSource source(in);
    EXPECT_EQ(source.peek(), 0xff);
    source.advance();
    EXPECT_EQ(source.peek(), -1);
}

}  // namespace
