/*
 * Checks the in-memory text streams by writing through KtOSStream and reading back with text(),
 * and by extracting from a KtISStream laid over a caller's string. The output cases centre on the
 * buffer's block: it first holds 1024 characters, grows as needed, and needs one byte more than
 * the text when text() adds the terminator. The buffer's own calls, setText, capacity and dump,
 * are reached through rdbuf(). Each test makes its own streams, and only the locale test changes
 * state of the whole process, which it puts back.
 */
#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <locale>
#include <string>

namespace {

TEST(KtOSStreamTest, FormatsPiecesIntoZeroTerminatedText) {
    KtOSStream out;
    out << "Body " << 12 << ": " << 1.5 << '!';
    EXPECT_STREQ(out.text(), "Body 12: 1.5!");
}

TEST(KtOSStreamTest, EmptyStreamGivesEmptyText) {
    KtOSStream out;
    EXPECT_STREQ(out.text(), "");
}

TEST(KtOSStreamTest, KeepsEveryCharacterAcrossGrowth) {
    // Around the first block's end and over several growth steps.
    for (size_t length : {1023u, 1024u, 1025u, 2048u, 5000u, 70000u}) {
        SCOPED_TRACE(length);
        std::string expected;
        // The letters cycle with a period of 26, so a character lost or doubled at a growth step
        // shifts all that follow and breaks the comparison.
        for (size_t i = 0; i < length; ++i) expected += static_cast<char>('a' + i % 26);
        KtOSStream out;
        for (char c : expected) out << c;
        EXPECT_TRUE(out.good());
        EXPECT_EQ(std::string(out.text()), expected);
    }
}

TEST(KtOSStreamTest, BulkWriteAcrossGrowthKeepsText) {
    const std::string piece(3000, 'x');
    KtOSStream out;
    out << piece << "end";
    EXPECT_EQ(std::string(out.text()), piece + "end");
}

TEST(KtOSStreamTest, TextOfAFullBlockGrowsForTheTerminator) {
    KtOSStream out;
    const std::string full(1024, 'q');
    out << full;
    EXPECT_EQ(out.rdbuf()->capacity(), 1024);  // exactly filled, not yet grown
    // The 1024 characters leave no byte for the zero, so text() has to enlarge the block to at
    // least 1025 and carry the text over.
    EXPECT_EQ(std::string(out.text()), full);
    EXPECT_GT(out.rdbuf()->capacity(), 1024);
}

TEST(KtOSStreamTest, TakingTextTwiceAndWritingOnContinuesTheText) {
    KtOSStream out;
    out << "abc";
    EXPECT_STREQ(out.text(), "abc");
    EXPECT_STREQ(out.text(), "abc");
    // The terminator must not count as written text: if it did, this would give "abc", a zero and
    // "def", and the comparison would end at "abc".
    out << "def";
    EXPECT_STREQ(out.text(), "abcdef");
}

TEST(KtOSStreamTest, NumbersUseTheClassicLocaleWhateverTheGlobalOne) {
    // A locale whose numbers group digits and use a comma for the point.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // The string holds the character of value 3, meaning groups of three digits: under this
        // locale 1234567 would print as 1.234.567.
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale owns the facet and deletes it with its last copy. Both streams below must be
    // constructed while this locale is global, since a standard stream takes the global locale at
    // construction.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    KtOSStream out;
    out << 1234567 << ' ' << 2.5;
    KtISStream in("1234567 2.5");
    int whole = 0;
    double fraction = 0;
    in >> whole >> fraction;
    std::locale::global(previous);
    EXPECT_STREQ(out.text(), "1234567 2.5");
    EXPECT_EQ(whole, 1234567);
    EXPECT_EQ(fraction, 2.5);
}

TEST(KtSStreamBufTest, SetTextReplacesTheTextAndLaterWritesAppend) {
    KtOSStream out;
    out << "old text";
    out.rdbuf()->setText("new");
    out << "er";
    EXPECT_STREQ(out.text(), "newer");
}

TEST(KtSStreamBufTest, SetTextLongerThanTheBlockTakesExactlyItsLength) {
    KtOSStream out;
    const std::string longText(1500, 'L');
    out.rdbuf()->setText(longText.c_str());
    EXPECT_EQ(out.rdbuf()->capacity(), 1500);
    EXPECT_EQ(std::string(out.text()), longText);
    out << "tail";
    EXPECT_EQ(std::string(out.text()), longText + "tail");
}

TEST(KtSStreamBufTest, SetTextAcceptsTheStreamsOwnText) {
    KtOSStream out;
    out << "abcdef";
    const char* own = out.text();
    // The source lies inside the block being replaced, two characters in, so the copy has to cope
    // with overlap.
    out.rdbuf()->setText(own + 2);
    EXPECT_STREQ(out.text(), "cdef");
}

TEST(KtSStreamBufTest, DumpShowsThePutAreaOnStandardError) {
    KtOSStream out;
    out << "shown";
    testing::internal::CaptureStderr();
    out.rdbuf()->dump();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Buffer is 'shown'\n");
}

TEST(KtSStreamBufTest, SeekingIsRefused) {
    KtOSStream out;
    out << "abc";
    EXPECT_EQ(out.tellp(), std::streampos(-1));
    KtISStream in("abc");
    EXPECT_EQ(in.tellg(), std::streampos(-1));
}

TEST(KtISStreamTest, EmptyTextIsAtEndOfFileAtOnce) {
    KtISStream in("");
    EXPECT_EQ(in.peek(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.eof());
}

TEST(KtISStreamTest, ExtractsNumbersUntilTheTextDoesNotFit) {
    KtISStream in("12 x");
    int first = 0;
    int second = 99;
    in >> first;
    EXPECT_EQ(first, 12);
    // Extraction stopped at the space, before the end of the text, so not even the end-of-file bit
    // is set.
    EXPECT_TRUE(in.good());
    in >> second;
    EXPECT_TRUE(in.fail());
}

TEST(KtISStreamTest, ReadsTheCallersTextInPlaceToItsZeroByte) {
    const char text[] = "line one\nline two";
    KtISStream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "line one");
    std::getline(in, line);
    EXPECT_EQ(line, "line two");
    EXPECT_TRUE(in.eof());
    EXPECT_STREQ(text, "line one\nline two");
}

TEST(KtISStreamTest, KeepsBytesAboveSeven) {
    // The literal is split because a hex escape takes every hex digit after it, and the 'a' would
    // become part of \x80.
    const char text[] = "\xff\x80" "a";
    KtISStream in(text);
    // A byte of 0xff passed on as a signed char would be -1, the same as end of file.
    EXPECT_EQ(in.get(), 0xff);
    EXPECT_EQ(in.get(), 0x80);
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(KtISStreamTest, PutBackOfTheReadCharacterWorksAndNeverWritesTheText) {
    const char text[] = "ab";
    KtISStream in(text);
    EXPECT_EQ(in.get(), 'a');
    in.putback('a');
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.get(), 'a');
    // The character before the read position is 'a', so putting back 'z' would require changing
    // the text; the buffer refuses and the stream sets its bad bit.
    in.putback('z');
    EXPECT_TRUE(in.bad());
    EXPECT_STREQ(text, "ab");
}

}  // namespace
