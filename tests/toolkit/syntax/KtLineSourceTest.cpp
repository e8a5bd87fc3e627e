/*
 * Drives a line source over streams with different buffers and checks which characters it gives,
 * how far its runs reach and where it leaves the stream. A test calls peek before it asks for a
 * run with span, and advance or skipLine then moves on. Much of the work is repeated over the
 * kinds in kBufferKinds, because the results may not depend on where the characters at hand end.
 * Tests that read on from the stream itself first let the source go out of scope.
 */
#include "toolkit/syntax/KtLineSource.h"

#include "StreamBufferTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using syntax_test::BufferKind;
using syntax_test::ChunkedBuf;
using syntax_test::kBufferKinds;

// Every character the source gives, taken in the runs that span() allows.
std::string drain(KtLineSource& source) {
    std::string result;
    for (int c = source.peek(); c != -1; c = source.peek()) {
        const std::size_t n = source.span("");
        // The loop moves on only by n, so a run of length zero would leave it at the same
        // character for good.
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
    // The text with zero bytes is built with its length, since a plain literal would be cut at the
    // first one; of its 8 bytes 4 come out. The byte 0xff has to come from peek as 255: as a
    // signed char it would be -1, and drain would take it for the end.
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
        // getline stops at the line feed after "second" and does not meet the end of the text, so
        // an end-of-file state here could only come from the source having looked too far.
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
        // Only the carriage return of a "\r\n" pair is consumed. The line feed stays, and a caller
        // that wants the pair to count as one line end has to move past it.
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
    // The expected number counts the characters before the stop, so "abc{d" gives 3 and a stop at
    // the read position gives 0. A zero byte ends a run although it is not listed in the stops.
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

// Collects what a recording source hands over.
class StringRecorder final : public KtLineSource::Recorder {
public:
    // Appending makes the result the same however the source splits the text over its calls.
    void take(const char* text, std::size_t n) override { recorded.append(text, n); }
    std::string recorded;
};

TEST(KtLineSourceTest, RecordsWhatItIsMovedPastWithoutZeroBytes) {
    const std::string text =
        std::string("head\nab\0c\r\n", 11) + std::string(50, 'x') + std::string("\n\0\0tail\nrest", 12);
    for (const BufferKind& kind : kBufferKinds) {
        SCOPED_TRACE(kind.name);
        auto buffer = kind.make(text);
        std::istream in(buffer.get());
        StringRecorder recorder;
        {
            KtLineSource source(in);
            EXPECT_EQ(source.skipLine(), '\n');  // before the recording
            source.startRecording(recorder);
            // The four lines after "head" are "ab", zero byte, "c\r"; then the lone "\n" of that
            // pair; then the 50 x's; then "tail" with its two leading zero bytes.
            for (int line = 0; line < 4; ++line) source.skipLine();
            source.stopRecording();
            EXPECT_EQ(source.peek(), 'r');  // looked at, not recorded
        }
        EXPECT_EQ(recorder.recorded, "abc\r\n" + std::string(50, 'x') + "\ntail\n");
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "rest");
    }
}

TEST(KtLineSourceTest, SkipsTheWholeLinesAtHandThatDecideNothing) {
    struct Case {
        const char* name;
        std::string text;
        char stopsAt;  // the first character of the line it stops at
    };
    // Number lines, colon entries and empty lines are passed over. A line with one of the listed
    // characters, or without its line feed, is left whole, so the next character is the first of
    // that line: in the first case the blank before "A", not the brace.
    const Case cases[] = {
        {"an opening brace", "1 2 3\n  4: 5\n\n  A {\n", ' '},
        {"a closing brace", "1 2 3\n}\n", '}'},
        {"a comment", "1 2\n# x\n", '#'},
        {"a backslash", "1 2\n3 \\\n4\n", '3'},
        {"a carriage return", "1 2\n3 4\r\n", '3'},
        {"a zero byte", std::string("1\n2\0 3\n", 8), '2'},
        {"a line without its end", "1 2\n3 4", '3'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        KtLineSource source(in);
        ASSERT_NE(source.peek(), -1);
        source.skipPlainLines();
        EXPECT_EQ(source.peek(), static_cast<unsigned char>(c.stopsAt));
    }
    // Only the lines at hand: a line that runs past them stays.
    ChunkedBuf chunked("1 2\n3 4\n5 6\n", 6);
    std::istream in(&chunked);
    KtLineSource source(in);
    ASSERT_EQ(source.peek(), '1');
    source.skipPlainLines();
    EXPECT_EQ(source.peek(), '3');
}

TEST(KtLineSourceTest, AStreamThatIsNotGoodReadsAsEmpty) {
    std::istringstream in("text");
    in.setstate(std::ios::failbit);
    // The buffer still holds "text", so the -1 has to come from the state of the stream.
    KtLineSource source(in);
    EXPECT_EQ(source.peek(), -1);
}

}  // namespace
