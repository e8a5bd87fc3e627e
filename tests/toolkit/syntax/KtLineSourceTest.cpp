#include "toolkit/syntax/KtLineSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

// A stream buffer that reads its text a few characters at a time, so that
// the characters at hand end in the middle of lines.
class ChunkedBuf : public std::streambuf {
public:
    ChunkedBuf(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (next_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min(chunk_, text_.size() - next_);
        char* start = text_.data() + next_;
        setg(start, start, start + n);
        next_ += n;
        return traits_type::to_int_type(*start);
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t next_ = 0;
};

// A stream buffer without a block to read from: it hands out one character
// at a time through underflow and uflow.
class UnbufferedBuf : public std::streambuf {
public:
    explicit UnbufferedBuf(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) ++next_;
        return c;
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

// The kinds of stream buffer a source meets, each over a given text.
struct BufferKind {
    const char* name;
    std::function<std::unique_ptr<std::streambuf>(const std::string&)> make;
};

const BufferKind kBufferKinds[] = {
    {"whole text at hand", [](const std::string& text) { return std::make_unique<std::stringbuf>(text); }},
    {"three characters at a time", [](const std::string& text) { return std::make_unique<ChunkedBuf>(text, 3); }},
    {"no block at all", [](const std::string& text) { return std::make_unique<UnbufferedBuf>(text); }},
};

// Every character the source gives, taken in the runs that span() allows.
std::string drain(KtLineSource& source) {
    std::string result;
    for (int c = source.peek(); c != -1; c = source.peek()) {
        const std::size_t n = source.span("");
        EXPECT_GE(n, 1u);
        result.append(source.position(), n);
        source.advance(n);
    }
    return result;
}

TEST(KtLineSourceTest, GivesEveryCharacterButZeroBytesWhateverTheBuffer) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"line ends as they stand", "ab\r\ncd\ref\n", "ab\r\ncd\ref\n"},
        {"a long line", std::string(100, 'x') + "\n", std::string(100, 'x') + "\n"},
        {"zero bytes are passed over", std::string("a\0b\0\0c\n\0", 8), "abc\n"},
        {"high bytes are characters", "\xff\x80", "\xff\x80"},
        {"empty input", "", ""},
    };
    for (const BufferKind& kind : kBufferKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            auto buffer = kind.make(c.text);
            std::istream in(buffer.get());
            KtLineSource source(in);
            EXPECT_EQ(drain(source), c.expected);
            EXPECT_TRUE(in.eof());
        }
    }
}

TEST(KtLineSourceTest, ReadsNoFurtherThanTheCharactersMovedPast) {
    for (const BufferKind& kind : kBufferKinds) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make("first\nsecond\n");
        std::istream in(buffer.get());
        {
            KtLineSource source(in);
            EXPECT_EQ(source.peek(), 'f');
            EXPECT_EQ(source.skipLine(), '\n');
            // Looked at, not moved past: it stays in the stream.
            EXPECT_EQ(source.peek(), 's');
        }
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "second");
        EXPECT_FALSE(in.eof());
    }
}

TEST(KtLineSourceTest, SkipLineReturnsTheLineEndOrTheEnd) {
    for (const BufferKind& kind : kBufferKinds) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make("a b\rc\r\nd");
        std::istream in(buffer.get());
        KtLineSource source(in);
        EXPECT_EQ(source.skipLine(), '\r');
        EXPECT_EQ(source.peek(), 'c');
        EXPECT_EQ(source.skipLine(), '\r');
        EXPECT_EQ(source.peek(), '\n');
        source.advance();
        EXPECT_EQ(source.skipLine(), -1);
        EXPECT_EQ(source.peek(), -1);
    }
}

TEST(KtLineSourceTest, SpanStopsAtAStopAZeroByteOrTheCharactersAtHand) {
    struct Case {
        const char* name;
        std::string text;
        const char* stops;
        std::size_t expected;
    };
    const Case cases[] = {
        {"first stop", "abc{d\n", "\n\r{\\", 3},
        {"a stop far into a run", std::string(40, 'a') + "\\\n", "\n\r{\\", 40},
        {"zero byte", std::string("ab\0c", 4), "\n", 2},
        {"none of the stops", "abcdef", "\n\r", 6},
        {"stop at the read position", "\rab", "\n\r", 0},
        {"more stops than are compared at once", "abcde;f", "\n\r{\\;", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        KtLineSource source(in);
        ASSERT_NE(source.peek(), -1);
        EXPECT_EQ(source.span(c.stops), c.expected);
    }
    // In a buffer that holds three characters at a time, a run ends with them.
    ChunkedBuf chunked("abcdef", 3);
    std::istream in(&chunked);
    KtLineSource source(in);
    ASSERT_EQ(source.peek(), 'a');
    EXPECT_EQ(source.span("\n"), 3u);
}

TEST(KtLineSourceTest, AStreamThatIsNotGoodReadsAsEmpty) {
    std::istringstream in("text");
    in.setstate(std::ios::failbit);
    KtLineSource source(in);
    EXPECT_EQ(source.peek(), -1);
}

}  // namespace
