/*
 * Checks a string class whose handles can share one reference-counted buffer, each handle starting
 * at its own offset into it. The cases follow an operation with checks on the text, on which
 * representation the handle points to, on its count of sharers and on the offset, since the text
 * alone can't show whether bytes were copied. Reading and dropping characters at the front may
 * keep a buffer shared, while writes must first give the handle its own. A null handle and an
 * empty one are different values throughout, and the stream cases at the end rely on that to tell
 * the end of input from an empty line.
 */
#include "toolkit/strings/KtStr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Distance from the start of the buffer to the handle's first character: 0 for fresh text, 3 for
// the last three characters of "abcdef". The handle must not be null, as its representation is
// dereferenced.
long offsetOf(const KtStr& s) {
    return s.c_str() - s.rep()->buffer();
}

TEST(KtStr, NullIsDistinctFromEmpty) {
    KtStr byDefault;
    KtStr fromNullPointer(static_cast<const char*>(nullptr));
    // The null pointer decides here, not the count of 3.
    KtStr fromNullBuffer(nullptr, 3);
    KtStr empty("");
    EXPECT_TRUE(byDefault.isNull());
    EXPECT_TRUE(fromNullPointer.isNull());
    EXPECT_TRUE(fromNullBuffer.isNull());
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    // The size counts the terminating zero, so empty text has length 0 and size 1.
    EXPECT_EQ(empty.size(), 1);
    EXPECT_EQ(empty.rep()->size(), 1);
    EXPECT_EQ(empty.rep()->refCount(), 1);
}

TEST(KtStr, ConstructsFromCountedBuffer) {
    KtStr s("abcdef", 3);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.length(), 3);
    // Three characters and a terminator of their own; the rest of the source isn't kept.
    EXPECT_EQ(s.rep()->size(), 4);
}

TEST(KtStr, CopiesShareAndWritersUnshare) {
    KtStr a("text");
    KtStr b;
    b = a;
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_EQ(a.rep()->refCount(), 2);

    *b.charAt(0) = 'n';
    // charAt hands out a writable pointer, so it has to unshare before the caller can store
    // through it; otherwise a would read "next" too.
    EXPECT_NE(a.rep(), b.rep());
    EXPECT_STREQ(a.c_str(), "text");
    EXPECT_STREQ(b.c_str(), "next");
    EXPECT_EQ(a.rep()->refCount(), 1);
    EXPECT_EQ(b.rep()->refCount(), 1);
}

TEST(KtStr, UnshareCopiesOnlyTheHandlesOwnText) {
    KtStr a("abcdef");
    KtStr b = a.right(3);
    *b.charAt(0) = 'D';
    EXPECT_STREQ(b.c_str(), "Def");
    EXPECT_EQ(offsetOf(b), 0);
    // b saw "def" at offset 3 of a 7-byte buffer. The write copies just those 3 characters and the
    // zero, so the new buffer has size 4 and the offset returns to 0.
    EXPECT_EQ(b.rep()->size(), 4);
    EXPECT_STREQ(a.c_str(), "abcdef");
}

TEST(KtStr, ReleasingTheLastHandleLeavesNull) {
    KtStr a("x");
    KtStr b = a;
    a = KtStr();
    EXPECT_TRUE(a.isNull());
    // Assigning a null handle gave up a's share, taking the count from 2 to 1 while b keeps the
    // text alive.
    EXPECT_EQ(b.rep()->refCount(), 1);
    b = static_cast<const char*>(nullptr);
    EXPECT_TRUE(b.isNull());
}

TEST(KtStr, SelfAssignmentKeepsTheText) {
    KtStr a("same");
    KtStr& alias = a;
    // The only handle is both source and target, so dropping its share before taking the new one
    // would free the text being assigned.
    a = alias;
    EXPECT_STREQ(a.c_str(), "same");
    EXPECT_EQ(a.rep()->refCount(), 1);
}

TEST(KtStr, AssigningOwnTextAdvancedOnlyMovesTheOffset) {
    KtStr s("hello");
    // A raw pointer that holds no share, so it doesn't disturb the count and serves for comparing
    // only.
    KtStrRep* rep = s.rep();
    // The source lies inside the string's own buffer, so "llo" is reached by setting the offset to
    // 2 without copying.
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "llo");
    EXPECT_EQ(s.rep(), rep);
    EXPECT_EQ(offsetOf(s), 2);

    // A sharer's pointer into the same buffer also moves only the offset
    // and leaves the representation shared.
    KtStr a("abcdef");
    KtStr b = a.right(3);
    a = b.c_str();
    EXPECT_STREQ(a.c_str(), "def");
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_EQ(a.rep()->refCount(), 2);
}

TEST(KtStr, AssigningOtherTextCopiesIntoAFreshRepresentation) {
    KtStr a("abc");
    KtStr b = a;
    b = "xyz";
    EXPECT_NE(a.rep(), b.rep());
    // b dropped its share when it took the new text, which leaves a as the only holder.
    EXPECT_EQ(a.rep()->refCount(), 1);
    EXPECT_STREQ(b.c_str(), "xyz");

    // A pointer into the buffer that is released by the assignment.
    KtStr c("abcdef");
    KtStr d = c;
    *d.charAt(0) = 'A';
    d = c.c_str() + 1;  // c's buffer, not d's: copied
    EXPECT_STREQ(d.c_str(), "bcdef");
    EXPECT_NE(d.rep(), c.rep());
}

TEST(KtStr, EraseAtFrontMovesOffsetUntilHalfTheBufferIsSkipped) {
    KtStr s("abcdefghij");
    s.erase(0, 4);
    EXPECT_STREQ(s.c_str(), "efghij");
    // Skipping 4 of 11 bytes is less than half, so the bytes stay where they are and the size
    // stays 11.
    EXPECT_EQ(offsetOf(s), 4);
    EXPECT_EQ(s.rep()->size(), 11);

    // The offset would become 6, more than half of 11. The remaining text moves down by 2 instead:
    // the offset stays 4 and the size falls to 4 + 4 + 1 = 9.
    s.erase(0, 2);
    EXPECT_STREQ(s.c_str(), "ghij");
    EXPECT_EQ(offsetOf(s), 4);
    EXPECT_EQ(s.rep()->size(), 9);
    EXPECT_EQ(s.length(), 4);
}

TEST(KtStr, EraseAtFrontOfSharedStringOnlyMovesOffset) {
    KtStr a("abcdefghij");
    KtStr b = a;
    // An offset of 8 is past half the buffer, but moving the bytes down would change a's text, so
    // a shared buffer is left as it is.
    b.erase(0, 8);
    EXPECT_STREQ(b.c_str(), "ij");
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_EQ(a.rep()->refCount(), 2);
    EXPECT_STREQ(a.c_str(), "abcdefghij");
}

TEST(KtStr, EraseInsideUnsharesAndClosesTheGap) {
    KtStr a("abcdef");
    KtStr b = a;
    // Closing the gap writes to the buffer, so b needs its own copy first, unlike an erase at the
    // front.
    b.erase(2, 2);
    EXPECT_STREQ(b.c_str(), "abef");
    EXPECT_STREQ(a.c_str(), "abcdef");
    EXPECT_NE(a.rep(), b.rep());
    b.erase(3, 1);
    EXPECT_STREQ(b.c_str(), "abe");
    // A count of 0 removes nothing.
    b.erase(1, 0);
    EXPECT_STREQ(b.c_str(), "abe");
}

TEST(KtStr, ConsumingFromTheFrontWhileAppendingKeepsTheText) {
    // A queue: the front is eaten through both erase branches while the
    // back grows, which moves the buffer; the text must stay exact.
    KtStr queue("");
    std::string expected;
    // Each round adds two characters and removes one, so the text is one longer after every round
    // and 2000 characters long after the last.
    for (int round = 0; round < 2000; ++round) {
        char piece[2] = {static_cast<char>('a' + round % 26), '\0'};
        queue.append(piece);
        queue.append(piece);
        expected += piece;
        expected += piece;
        queue.erase(0, 1);
        expected.erase(0, 1);
        ASSERT_EQ(std::string(queue.c_str()), expected) << "round " << round;
    }
    // With no more appends, the front is eaten one character at a time until the string is empty.
    while (queue.length() > 0) {
        queue.erase(0, 1);
        expected.erase(0, 1);
        ASSERT_EQ(std::string(queue.c_str()), expected);
    }
}

TEST(KtStr, RightSharesTheRepresentation) {
    KtStr s("abcdef");
    KtStr last = s.right(3);
    EXPECT_STREQ(last.c_str(), "def");
    EXPECT_EQ(last.rep(), s.rep());
    EXPECT_EQ(offsetOf(last), 3);
    EXPECT_EQ(s.rep()->refCount(), 2);
    EXPECT_STREQ(s.right(6).c_str(), "abcdef");

    // A count of zero or less gives an empty string with a representation of its own, not a null
    // handle and not a share of s.
    for (int n : {0, -1}) {
        KtStr none = s.right(n);
        EXPECT_FALSE(none.isNull());
        EXPECT_EQ(none.length(), 0);
        EXPECT_NE(none.rep(), s.rep());
    }
    // Even a null source gives an empty string for a count of 0.
    EXPECT_FALSE(KtStr().right(0).isNull());
}

TEST(KtStr, StrictCStrChecksForInnerZeroBytes) {
    EXPECT_EQ(KtStr().strictCStr(), nullptr);
    KtStr s("abc");
    EXPECT_STREQ(s.strictCStr(), "abc");
    *s.charAt(1) = '\0';
    // The zero byte written at index 1 would make C code see just "a". The checked accessor ends
    // the process instead, which EXPECT_DEATH observes in a child process.
    EXPECT_DEATH((void)s.strictCStr(), "");
}

TEST(KtStr, NewCStringIsAPrivateCopy) {
    KtStr s("abcdef");
    KtStr tail = s.right(2);
    // The caller owns the array and frees it with delete[]. The copy starts at the handle's
    // offset, so it holds "ef" and not the whole buffer.
    char* copy = tail.newCString();
    EXPECT_STREQ(copy, "ef");
    EXPECT_NE(copy, tail.c_str());
    delete[] copy;
}

TEST(KtStr, ConcatenationMakesAFreshRepresentation) {
    KtStr cd("cd");
    KtStrRep* rep = cd.rep();
    KtStr joined = "ab" + cd;
    EXPECT_STREQ(joined.c_str(), "abcd");
    EXPECT_EQ(joined.rep()->refCount(), 1);
    EXPECT_EQ(offsetOf(joined), 0);
    EXPECT_EQ(cd.rep(), rep);
    // The result copies its operands and takes no share of them, so the count of cd is still 1.
    EXPECT_EQ(rep->refCount(), 1);

    KtStr shared = cd;
    KtStr both = shared + cd;
    EXPECT_STREQ(both.c_str(), "cdcd");
    EXPECT_NE(both.rep(), rep);
    // The two holders are shared and cd; the result adds none, even with both operands on one
    // buffer.
    EXPECT_EQ(rep->refCount(), 2);

    // The temporary is gone after this statement, but tail's share keeps the buffer alive with the
    // text at offset 1. Both sums below must start there and leave out the 'x'.
    KtStr tail = KtStr("xyz").right(2);
    EXPECT_STREQ((tail + "!").c_str(), "yz!");
    EXPECT_STREQ((tail + tail).c_str(), "yzyz");
}

TEST(KtStr, InsertPlacesTextBeforeThePosition) {
    struct Case {
        const char* text;
        int pos;
        const char* inserted;
        const char* expected;
    };
    // Positions run from 0 to the length, and inserting at the length appends.
    const Case cases[] = {
        {"abc", 0, "XY", "XYabc"},
        {"abc", 1, "XY", "aXYbc"},
        {"abc", 3, "XY", "abcXY"},
        {"", 0, "XY", "XY"},
        {"abc", 2, "", "abc"},
    };
    for (const Case& c : cases) {
        KtStr s(c.text);
        s.insert(c.pos, c.inserted);
        EXPECT_STREQ(s.c_str(), c.expected) << c.text << " at " << c.pos;
        // Checked apart from the text, because EXPECT_STREQ stops at the first zero byte and would
        // miss a wrong length.
        EXPECT_EQ(s.length(), static_cast<long>(std::strlen(c.expected)));
    }
}

TEST(KtStr, InsertUnsharesAndAcceptsItsOwnText) {
    KtStr a("abcdef");
    KtStr b = a;
    b.insert(3, "-", 1);
    EXPECT_STREQ(b.c_str(), "abc-def");
    EXPECT_STREQ(a.c_str(), "abcdef");

    KtStr s("abcd");
    s.insert(0, s.c_str() + 2);  // its own tail, copied before the move
    EXPECT_STREQ(s.c_str(), "cdabcd");
    // The source is the whole string itself, so its 6 characters must be taken before the buffer
    // grows or moves under them.
    s.append(s.c_str());
    EXPECT_STREQ(s.c_str(), "cdabcdcdabcd");

    KtStr tail = KtStr("0123456789").right(4);
    // The position counts from the handle's first character, not from the buffer: the text "6789"
    // starts at offset 6.
    tail.insert(2, "+");
    EXPECT_STREQ(tail.c_str(), "67+89");
}

TEST(KtStr, InsertFromBytesSkippedAtTheFrontCopiesThemFirst) {
    KtStr s("abcdefghij");
    // Taken before the erases, so it points at "abcd", the four bytes that the offset will skip.
    const char* start = s.rep()->buffer();
    s.erase(0, 4);
    s.erase(0, 2);  // past half the buffer: the text moves down
    ASSERT_STREQ(s.c_str(), "ghij");
    s.insert(0, start, 2);  // the bytes before the offset stay readable
    EXPECT_STREQ(s.c_str(), "abghij");
    s.append(std::string(100, '+').c_str());
    EXPECT_EQ(std::string(s.c_str()), "abghij" + std::string(100, '+'));
}

TEST(KtStr, InsertCharThroughIterator) {
    KtStr s("ac");
    KtStr::iterator at{&s, 1};
    KtStr::iterator result = s.insert(at, 'b');
    EXPECT_STREQ(s.c_str(), "abc");
    // The returned iterator names the same string and the index of the inserted character.
    EXPECT_EQ(result.str, &s);
    EXPECT_EQ(result.index, 1);
}

TEST(KtStr, AppendingOneCharacterAtATimeBuildsLongText) {
    KtStr s("");
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        char c[2] = {static_cast<char>('0' + i % 10), '\0'};
        s.append(c);
        expected += c;
    }
    EXPECT_EQ(s.length(), 5000);
    // The size is exactly the text and its zero, however the buffer was grown on the way.
    EXPECT_EQ(s.rep()->size(), 5001);
    EXPECT_EQ(std::string(s.c_str()), expected);
}

TEST(KtStr, EqualityTreatsNullAsAbsentValue) {
    const KtStr null;
    const KtStr empty("");
    const KtStr abc("abc");
    const char* nothing = nullptr;

    EXPECT_TRUE(null == nothing);
    EXPECT_TRUE(nothing == null);
    // Null equals a null pointer or another null handle, but not empty text.
    EXPECT_FALSE(null == "");
    EXPECT_FALSE(empty == nothing);
    EXPECT_FALSE(nothing == empty);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE("abc" == abc);
    EXPECT_FALSE(abc == "abd");
    EXPECT_TRUE(abc != "ab");
    EXPECT_TRUE("ab" != abc);
    EXPECT_FALSE(null != nothing);

    EXPECT_TRUE(null == KtStr());
    EXPECT_FALSE(null == empty);
    EXPECT_FALSE(empty == null);
    // Equality goes by the text: the right side is at offset 1 of a different buffer.
    EXPECT_TRUE(abc == KtStr("xabc").right(3));
    EXPECT_TRUE(abc != empty);
    EXPECT_TRUE(null != empty);
}

TEST(KtStr, PrintWritesTheTextOnly) {
    std::ostringstream out;
    // The result of print is the stream itself, so output can be chained on it.
    KtStr("abcdef").right(4).print(out) << '|';
    EXPECT_EQ(out.str(), "cdef|");
}

// Every line readLine gives until it returns null.
std::vector<std::string> readAllLines(const std::string& input) {
    std::istringstream in(input);
    std::vector<std::string> lines;
    // Starts with text, so that a call which fails to replace the old value shows up in the
    // result.
    KtStr line("previous");
    // Bounds the loop, so a reader that never gives null fails the test instead of hanging it.
    for (int guard = 0; guard < 100; ++guard) {
        line.readLine(in);
        if (line.isNull()) return lines;
        // Taking the length from the string lets a stray zero byte appear in the comparison.
        lines.emplace_back(line.c_str(), line.length());
    }
    ADD_FAILURE() << "readLine never returned null";
    return lines;
}

TEST(KtStr, ReadLineSplitsAtEveryKindOfLineEnd) {
    // 300 characters need a second piece after the first 255, while 255 fill one exactly and leave
    // the line end to be found afterwards.
    const std::string long300(300, 'x');
    const std::string long255(255, 'y');
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    // A line end closes a line but opens no new one: "\n" gives one empty line and "" gives none.
    // Inputs with zero bytes carry an explicit length, as std::string would otherwise stop at the
    // first one.
    const Case cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"\n", {""}},
        {"", {}},
        {"one\ntwo\n", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {long300 + "\nz", {long300, "z"}},
        // A lone '\r' ends a line like '\n'; "\r\n" is one line end.
        {"a\rb", {"a", "b"}},
        {"a\r", {"a"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        // Line ends right after a full 255-character piece.
        {long255 + "\r\nz", {long255, "z"}},
        {long255 + "\nz", {long255, "z"}},
        {long255 + "\r", {long255}},
        // Zero bytes are dropped, as a string cannot hold them.
        {std::string("a\0b\n\0\nc\0", 8), {"ab", "", "c"}},
        {std::string("\0", 1), {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readAllLines(c.input), c.lines) << "input: " << c.input.substr(0, 20);
    }
}

TEST(KtStr, ReadLineGivesEmptyNotNullForEmptyLine) {
    std::istringstream in("\nx");
    KtStr line;
    line.readLine(in);
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(line.length(), 0);
    // The 'x' is still unread, so the end of the stream wasn't touched.
    EXPECT_TRUE(in.good());
}

TEST(KtStr, ReadLineLeavesSharersAlone) {
    std::istringstream in("new\n");
    KtStr line("old");
    KtStr keeper = line;
    line.readLine(in);
    EXPECT_STREQ(line.c_str(), "new");
    EXPECT_STREQ(keeper.c_str(), "old");
    line.readLine(in);
    // The input is used up, so the handle turns null and the stream fails, which is how callers
    // detect the end.
    EXPECT_TRUE(line.isNull());
    EXPECT_TRUE(in.fail());
    EXPECT_STREQ(keeper.c_str(), "old");
}

TEST(KtStr, ReadWordSkipsWhiteSpaceAndStopsBeforeIt) {
    std::istringstream in("  foo bar");
    KtStr word;
    in >> word;
    EXPECT_STREQ(word.c_str(), "foo");
    EXPECT_TRUE(in.good());
    // The space that ended the word is still in the stream; sgetc looks at it without taking it.
    EXPECT_EQ(in.rdbuf()->sgetc(), ' ');
    in >> word;
    EXPECT_STREQ(word.c_str(), "bar");
    EXPECT_TRUE(in.good());  // the word ran to the end: flags cleared
    in >> word;
    // With no word left the string becomes empty, not null, and the failed stream is what reports
    // it.
    ASSERT_FALSE(word.isNull());
    EXPECT_EQ(word.length(), 0);
    EXPECT_TRUE(in.fail());
}

TEST(KtStr, ReadWordOfAnyLength) {
    const std::string longWord(700, 'w');
    std::istringstream in(" " + longWord + "\tnext");
    KtStr word;
    word.read(in);
    EXPECT_EQ(std::string(word.c_str()), longWord);
    in >> word;
    // The tab ended the long word without being consumed, and this read skips it as leading white
    // space.
    EXPECT_STREQ(word.c_str(), "next");
}

TEST(KtStr, ReadWordOnFailedStreamKeepsOldValue) {
    std::istringstream in("word");
    in.setstate(std::ios::failbit);
    KtStr word("old");
    in >> word;
    // The stream had failed before the read, so nothing is extracted and the old text survives,
    // unlike a read that runs out of input.
    EXPECT_STREQ(word.c_str(), "old");
}

TEST(KtStr, GetStopsBeforeDelimiterOrCount) {
    std::istringstream in("abcdef\nrest");
    KtStr piece;
    // The count includes the terminator, as in istream::get, so 4 allows three characters.
    piece.get(in, 4, '\n');
    EXPECT_STREQ(piece.c_str(), "abc");
    piece.get(in, 80, '\n');
    EXPECT_STREQ(piece.c_str(), "def");
    // The delimiter is never taken, so repeating the call can't get past it.
    EXPECT_EQ(in.peek(), '\n');

    // Nothing before the delimiter: "" and the stream failed, as get does.
    piece.get(in, 80, '\n');
    ASSERT_FALSE(piece.isNull());
    EXPECT_EQ(piece.length(), 0);
    EXPECT_TRUE(in.fail());
}

}  // namespace
