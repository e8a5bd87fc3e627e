/*
 * Table-driven tests for functions that take one value off the front of a KtStr and leave the
 * remainder for the next call. Small wrappers give every function under test the same signature,
 * so one loop can run each row of kCases and compare the result, the output, the remaining text
 * and the messages. Messages may land on the caller's list or on ktGlobalMessages, and a row
 * states both, so a message on the wrong list fails too. The global list is shared by all tests in
 * the process, so it is cleared around each fixture test and again before each row. Separate tests
 * cover chained reads, calls without a list, a comma locale and KtStr::identifierLength.
 */
#include "toolkit/syntax/ktValueReaders.h"

#include "support/TestSupport.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects the messages from the head onward, which is why expected lists are written newest
// first. A message that is not an error fails the test but is still collected, so the caller's
// comparison also runs.
std::vector<std::string> texts(const KtMessageList& list) {
    std::vector<std::string> result;
    for (const KtMessage* m = list.head(); m; m = m->next()) {
        EXPECT_TRUE(m->isError());
        result.push_back(m->text().c_str());
    }
    return result;
}

// Keeps a null string apart from an empty one, because the rows expect different remainders for
// them: a null input stays null, while "34" read to its end leaves "".
std::string show(const KtStr& s) {
    return s.isNull() ? "<null>" : s.c_str();
}

std::string showDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Runs one reader on the value and the case's list and returns its output as
// text; outputs start from a sentinel so that an untouched output shows.
using Reader = std::function<bool(KtStr& value, KtMessageList* list, std::string* out)>;

// A failed ktReadInt must not write its output, so every failing row expects the 555 set here. An
// output of 0 in such a row would mean that the function wrote before it had checked the value.
Reader readInt = [](KtStr& v, KtMessageList* list, std::string* out) {
    int value = 555;
    bool ok = ktReadInt(v, &value, list);
    *out = std::to_string(value);
    return ok;
};
// Unlike ktReadInt, this function writes its output on failure as well: 0 when there are no digits
// and the nearest limit on overflow. The expected limits, such as 9223372036854775807, hold only
// where long has 64 bits.
Reader parseLong = [](KtStr& v, KtMessageList* list, std::string* out) {
    long value = 555;
    bool ok = ktParseLong(v, &value, list);
    *out = std::to_string(value);
    return ok;
};
// The call takes no list, so the list parameter stays unnamed and the failing rows expect their
// message on the global list. Failure still writes the output, as with ktParseLong: "x" gives 0
// and an overflow gives the largest value.
Reader parseULong = [](KtStr& v, KtMessageList*, std::string* out) {
    unsigned long value = 555;
    bool ok = ktParseULong(v, &value);
    *out = std::to_string(value);
    return ok;
};
// Differs from ktParseULong in leaving the output alone on failure: "-0" is refused for its minus
// sign and the row still expects 555.
Reader readULong = [](KtStr& v, KtMessageList*, std::string* out) {
    unsigned long value = 555;
    bool ok = ktReadULong(v, &value);
    *out = std::to_string(value);
    return ok;
};
// The range is that of unsigned int even where unsigned long is wider: 4294967295 is taken, while
// 4294967296 fails, stays in the input and leaves 555.
Reader readUInt = [](KtStr& v, KtMessageList*, std::string* out) {
    unsigned int value = 555;
    bool ok = ktReadUInt(v, &value);
    *out = std::to_string(value);
    return ok;
};
// The whole run of letters and digits has to be a known word. "1x" therefore fails as a unit
// instead of giving 1 and leaving "x", while the comma in "  Off," ends the run and remains.
Reader readBool = [](KtStr& v, KtMessageList* list, std::string* out) {
    int value = 555;
    bool ok = ktReadBool(v, &value, list);
    *out = std::to_string(value);
    return ok;
};
// This function returns the identifier itself, so success is derived from the result not being
// null. On failure the output text is "<null>" rather than a sentinel.
Reader readIdentifier = [](KtStr& v, KtMessageList* list, std::string* out) {
    KtStr identifier = ktReadIdentifier(v, list);
    *out = show(identifier);
    return !identifier.isNull();
};
// Passes true for the flag that turns messages on. The output is written even for a number that is
// then refused: "1e999" fails with "inf" as its output, while an empty input leaves 555.
Reader readDoubleReported = [](KtStr& v, KtMessageList* list, std::string* out) {
    double value = 555;
    bool ok = ktReadDouble(v, &value, true, list);
    *out = showDouble(value);
    return ok;
};
// The same call with messages turned off. Its rows expect the same results and outputs as the
// reporting form but nothing on either list, so a silent failure must not fall back to the global
// list.
Reader readDoubleQuiet = [](KtStr& v, KtMessageList* list, std::string* out) {
    double value = 555;
    bool ok = ktReadDouble(v, &value, false, list);
    *out = showDouble(value);
    return ok;
};
// The float widens to double without loss for printing, so the largest float shows as
// 3.40282347e+38. A value that fits a double but not a float, such as 1e39, must fail and leave
// 555.
Reader readFloat = [](KtStr& v, KtMessageList* list, std::string* out) {
    float value = 555;
    bool ok = ktReadFloat(v, &value, list);
    *out = showDouble(value);
    return ok;
};
// Space, tab and comma all separate tokens. Separators before the token are skipped and one after
// it is taken, so ",,a,b" gives "a" and leaves "b". When the text runs out the remainder becomes
// null, not empty, and a failure replaces "untouched" with an empty token.
Reader readToken = [](KtStr& v, KtMessageList* list, std::string* out) {
    KtStr token("untouched");
    bool ok = ktReadToken(v, " \t,", token, list);
    *out = show(token);
    return ok;
};
// The stop character itself stays in the input and leading blanks belong to the text: "
// key=value" gives "  key" and leaves "=value". Without an '=' neither the input nor the output
// changes.
Reader readUpToEquals = [](KtStr& v, KtMessageList*, std::string* out) {
    KtStr text("untouched");
    bool ok = ktReadUpTo(v, '=', text);
    *out = show(text);
    return ok;
};
// There is no output to show, so the text is set to "" and the rows check only the result, the
// remainder and the messages.
Reader expectEnd = [](KtStr& v, KtMessageList* list, std::string* out) {
    *out = "";
    return ktExpectLiteral(v, "END", list);
};
// The literal holds printf conversions on purpose. The expected message repeats "%s%n" unchanged,
// which works only if the literal reaches the formatter as an argument and never as part of the
// format string.
Reader expectPercent = [](KtStr& v, KtMessageList* list, std::string* out) {
    *out = "";
    return ktExpectLiteral(v, "%s%n", list);
};
// A backslash is dropped before a quote or another backslash but kept before other characters, so
// \n inside the quotes stays two characters. If the closing quote is absent the opening one has
// already been taken: "abc without an end leaves abc, and the output stays "untouched".
Reader readQuotedString = [](KtStr& v, KtMessageList* list, std::string* out) {
    KtStr text("untouched");
    bool ok = ktReadQuotedString(v, text, list);
    *out = show(text);
    return ok;
};
// The single-quoted form has no list parameter, so its message for an absent closing quote is
// expected on the global list.
Reader readSingleQuoted = [](KtStr& v, KtMessageList*, std::string* out) {
    KtStr text("untouched");
    bool ok = ktReadSingleQuotedString(v, text);
    *out = show(text);
    return ok;
};
// The colour comes back as one integer with red in the high byte: #ff0000 is 255 * 65536 =
// 16711680. A # form with four digits is refused and stays in the input.
Reader readColor = [](KtStr& v, KtMessageList*, std::string* out) {
    int color = 555;
    bool ok = ktReadColor(v, &color);
    *out = std::to_string(color);
    return ok;
};
// The output is the rate's enumerator as a number, for example 4 for "29.97df" and 9 for "60".
// Unknown text such as "31" overwrites the output with 11, while empty input leaves 555.
Reader readTimecodeRate = [](KtStr& v, KtMessageList* list, std::string* out) {
    int rate = 555;
    bool ok = ktReadTimecodeRate(v, &rate, list);
    *out = std::to_string(rate);
    return ok;
};

// One call and everything it may change. A new row has to fill in both message lists, since an
// unexpected message on either one fails the case.
struct ReaderCase {
    // Used only in the failure label; the function that runs is chosen by the next field, so the
    // two have to be kept in step by hand.
    const char* reader;
    const Reader* read;
    const char* input;  // nullptr for the null string
    bool ok;
    // Compared as text, so it must match the wrapper's formatting exactly, for instance "1e+300"
    // for the input "1e300".
    std::string out;
    const char* rest;  // nullptr for the null string
    std::vector<std::string> onList;    // newest first
    std::vector<std::string> onGlobal;  // newest first
};

// These vectors are copied into kCases while it is being initialized. Objects at namespace scope
// in one file are constructed from top to bottom, so they have to stay above the table, or the
// rows would copy vectors that do not exist yet.
const std::vector<std::string> none;
const std::vector<std::string> invalidInteger = {"Invalid integer value."};
const std::vector<std::string> invalidFloat = {"Invalid floating point value."};

// Reading the first row: " 12 34" succeeds with output "12", leaves " 34" and reports nothing.
// Leading blanks are skipped even when the read then fails, so "  x" leaves "x". Numeric limits
// come in pairs, the last accepted value and the first refused one, such as 2147483647 and
// 2147483648 for int.
const ReaderCase kCases[] = {
    // Integers: the item and only the item is taken; it stays on failure.
    {"ktReadInt", &readInt, " 12 34", true, "12", " 34", none, none},
    {"ktReadInt", &readInt, "34", true, "34", "", none, none},
    {"ktReadInt", &readInt, "", false, "555", "", invalidInteger, none},
    {"ktReadInt", &readInt, "  x", false, "555", "x", invalidInteger, none},
    {"ktReadInt", &readInt, "-7x", true, "-7", "x", none, none},
    {"ktReadInt", &readInt, "+5", true, "5", "", none, none},
    {"ktReadInt", &readInt, "- 5", false, "555", "- 5", invalidInteger, none},
    {"ktReadInt", &readInt, "2147483647", true, "2147483647", "", none, none},
    {"ktReadInt", &readInt, "-2147483648", true, "-2147483648", "", none, none},
    {"ktReadInt", &readInt, "2147483648 x", false, "555", "2147483648 x", invalidInteger, none},
    {"ktReadInt", &readInt, "-2147483649", false, "555", "-2147483649", invalidInteger, none},
    {"ktReadInt", &readInt, "99999999999999999999", false, "555", "99999999999999999999", invalidInteger, none},
    {"ktReadInt", &readInt, nullptr, false, "555", nullptr, invalidInteger, none},
    {"ktParseLong", &parseLong, "2147483648", true, "2147483648", "", none, none},
    {"ktParseLong", &parseLong, "x", false, "0", "x", invalidInteger, none},
    {"ktParseLong", &parseLong, "9223372036854775808", false, "9223372036854775807", "9223372036854775808",
     invalidInteger, none},
    {"ktParseLong", &parseLong, "-9223372036854775809", false, "-9223372036854775808", "-9223372036854775809",
     invalidInteger, none},
    // Unsigned integers: decimal, hexadecimal, octal; no minus sign.
    {"ktParseULong", &parseULong, "0x1F rest", true, "31", " rest", none, none},
    {"ktParseULong", &parseULong, "017", true, "15", "", none, none},
    {"ktParseULong", &parseULong, "08", true, "0", "8", none, none},
    {"ktParseULong", &parseULong, "0x", true, "0", "x", none, none},
    {"ktParseULong", &parseULong, "+7", true, "7", "", none, none},
    {"ktParseULong", &parseULong, "-1", false, "0", "-1", none, invalidInteger},
    {"ktParseULong", &parseULong, "x", false, "0", "x", none, invalidInteger},
    {"ktParseULong", &parseULong, "18446744073709551615", true, "18446744073709551615", "", none, none},
    {"ktParseULong", &parseULong, "18446744073709551616", false, "18446744073709551615", "18446744073709551616", none,
     invalidInteger},
    {"ktReadULong", &readULong, " 42 ", true, "42", " ", none, none},
    {"ktReadULong", &readULong, "-0", false, "555", "-0", none, invalidInteger},
    {"ktReadUInt", &readUInt, "4294967295", true, "4294967295", "", none, none},
    {"ktReadUInt", &readUInt, "4294967296", false, "555", "4294967296", none, invalidInteger},
    {"ktReadUInt", &readUInt, "-1", false, "555", "-1", none, invalidInteger},
    // Booleans: the run of letters and digits.
    {"ktReadBool", &readBool, "yes 1", true, "1", " 1", none, none},
    {"ktReadBool", &readBool, "  Off,", true, "0", ",", none, none},
    {"ktReadBool", &readBool, "1x", false, "555", "1x", {"Invalid boolean value."}, none},
    {"ktReadBool", &readBool, "maybe", false, "555", "maybe", {"Invalid boolean value."}, none},
    {"ktReadBool", &readBool, "", false, "555", "", {"Invalid boolean value."}, none},
    // Identifiers.
    {"ktReadIdentifier", &readIdentifier, "  _a1 b", true, "_a1", " b", none, none},
    {"ktReadIdentifier", &readIdentifier, "Arm2.x", true, "Arm2", ".x", none, none},
    {"ktReadIdentifier", &readIdentifier, "1a", false, "<null>", "1a", {"Invalid identifier."}, none},
    {"ktReadIdentifier", &readIdentifier, "   ", false, "<null>", "", {"Expecting identifier."}, none},
    {"ktReadIdentifier", &readIdentifier, nullptr, false, "<null>", nullptr, {"Expecting identifier."}, none},
    // Floating point.
    {"ktReadDouble", &readDoubleReported, "2.5e1x", true, "25", "x", none, none},
    {"ktReadDouble", &readDoubleReported, " .5 1", true, "0.5", " 1", none, none},
    {"ktReadDouble", &readDoubleReported, "0x1p4 rest", true, "16", " rest", none, none},
    {"ktReadDouble", &readDoubleReported, "0x.8", true, "0.5", "", none, none},
    // After "0x" only hexadecimal digits make a hexadecimal number; otherwise
    // the number is the 0 before the x.
    {"ktReadDouble", &readDoubleReported, "0x-5", true, "0", "x-5", none, none},
    {"ktReadDouble", &readDoubleReported, "-0x-1", true, "-0", "x-1", none, none},
    {"ktReadDouble", &readDoubleReported, "0xnan", true, "0", "xnan", none, none},
    {"ktReadDouble", &readDoubleReported, "0Xinf", true, "0", "Xinf", none, none},
    {"ktReadDouble", &readDoubleReported, "-1e-400", true, "-0", "", none, none},
    {"ktReadDouble", &readDoubleReported, "", false, "555", "", {"No value given."}, none},
    {"ktReadDouble", &readDoubleReported, "abc", false, "0", "abc", invalidFloat, none},
    {"ktReadDouble", &readDoubleReported, "+-1", false, "0", "+-1", invalidFloat, none},
    {"ktReadDouble", &readDoubleReported, "1e999", false, "inf", "1e999", invalidFloat, none},
    {"ktReadDouble", &readDoubleReported, "-inf", false, "-inf", "-inf", invalidFloat, none},
    {"ktReadDouble", &readDoubleReported, "nan", false, "nan", "nan", invalidFloat, none},
    {"ktReadDouble", &readDoubleReported, "1e300", true, "1e+300", "", none, none},
    {"ktReadDouble", &readDoubleQuiet, "", false, "555", "", none, none},
    {"ktReadDouble", &readDoubleQuiet, "1e999", false, "inf", "1e999", none, none},
    {"ktReadFloat", &readFloat, "1.5 2", true, "1.5", " 2", none, none},
    {"ktReadFloat", &readFloat, "3.4028235e38", true, "3.40282347e+38", "", none, none},
    // Up to half a unit above the largest float a number rounds down to it.
    {"ktReadFloat", &readFloat, "3.40282356e38", true, "3.40282347e+38", "", none, none},
    {"ktReadFloat", &readFloat, "3.4028236e38", false, "555", "3.4028236e38", invalidFloat, none},
    {"ktReadFloat", &readFloat, "1e39", false, "555", "1e39", invalidFloat, none},
    {"ktReadFloat", &readFloat, "-1e300", false, "555", "-1e300", invalidFloat, none},
    {"ktReadFloat", &readFloat, "", false, "555", "", {"No value given."}, none},
    {"ktReadFloat", &readFloat, nullptr, false, "555", nullptr, {"No value given."}, none},
    // Tokens, texts up to a character, literals.
    {"ktReadToken", &readToken, "a b", true, "a", "b", none, none},
    {"ktReadToken", &readToken, "b", true, "b", nullptr, none, none},
    {"ktReadToken", &readToken, ",,a,b", true, "a", "b", none, none},
    {"ktReadToken", &readToken, nullptr, false, "", nullptr, {"Expecting token."}, none},
    {"ktReadToken", &readToken, "  , ", false, "", nullptr, {"Expecting token."}, none},
    {"ktReadUpTo", &readUpToEquals, "  key=value", true, "  key", "=value", none, none},
    {"ktReadUpTo", &readUpToEquals, "=x", true, "", "=x", none, none},
    {"ktReadUpTo", &readUpToEquals, "abc", false, "untouched", "abc", none, {"'=' expected."}},
    {"ktExpectLiteral", &expectEnd, "  END rest", true, "", " rest", none, none},
    {"ktExpectLiteral", &expectEnd, "end", false, "", "end", {"'END' expected."}, none},
    {"ktExpectLiteral", &expectPercent, "x", false, "", "x", {"'%s%n' expected."}, none},
    // Quoted text.
    {"ktReadQuotedString", &readQuotedString, "\"a\\\"b\" rest", true, "a\"b", " rest", none, none},
    {"ktReadQuotedString", &readQuotedString, " \"a\\\\\"x", true, "a\\", "x", none, none},
    {"ktReadQuotedString", &readQuotedString, "\"\"", true, "", "", none, none},
    {"ktReadQuotedString", &readQuotedString, "\"a\\nb\"", true, "a\\nb", "", none, none},
    {"ktReadQuotedString", &readQuotedString, "\"abc", false, "untouched", "abc", {"No closing '\"' found."}, none},
    // A backslash at the very end protects nothing: the scan stops there.
    {"ktReadQuotedString", &readQuotedString, "\"ab\\", false, "untouched", "ab\\", {"No closing '\"' found."},
     none},
    {"ktReadQuotedString", &readQuotedString, "abc", false, "untouched", "abc", none, {"'\"' expected."}},
    {"ktReadSingleQuotedString", &readSingleQuoted, "'it\\'s' x", true, "it's", " x", none, none},
    {"ktReadSingleQuotedString", &readSingleQuoted, "'abc", false, "untouched", "abc", none,
     {"No closing ''' found."}},
    // Colours and timecode rates.
    {"ktReadColor", &readColor, "  #ff0000 rest", true, "16711680", " rest", none, none},
    {"ktReadColor", &readColor, "0x10", true, "16", "", none, none},
    {"ktReadColor", &readColor, "#ff00 x", false, "555", "#ff00 x", none, {"Invalid color value."}},
    {"ktReadTimecodeRate", &readTimecodeRate, "29.97df rest", true, "4", " rest", none, none},
    {"ktReadTimecodeRate", &readTimecodeRate, "\t60\n", true, "9", "\n", none, none},
    {"ktReadTimecodeRate", &readTimecodeRate, "31", false, "11", "31", {"Unsupported timecode rate."}, none},
    {"ktReadTimecodeRate", &readTimecodeRate, "", false, "555", "", {"Unsupported timecode rate."}, none},
};

class KtValueReadersTest : public testing::Test {
protected:
    // Other tests in the same process may have left messages on the global list, and they would
    // show up in the comparisons here.
    void SetUp() override { ktGlobalMessages.clear(); }
    // Clearing afterwards keeps messages that were provoked here from reaching tests that run
    // later.
    void TearDown() override { ktGlobalMessages.clear(); }
};

// EXPECT is used throughout, so one wrong column hides neither the other columns of its row nor
// the rows after it.
TEST_F(KtValueReadersTest, EachReaderTakesItsItemOrReportsItsMessage) {
    for (const ReaderCase& c : kCases) {
        // Without this, the messages of earlier failing rows would pile up and every later
        // onGlobal comparison would fail.
        ktGlobalMessages.clear();
        KtMessageList list;
        // A null input needs the default constructor, as the rows tell a null string from an empty
        // one. The reader then shortens this same object, which is compared with c.rest below.
        KtStr value = c.input ? KtStr(c.input) : KtStr();
        std::string out;
        const bool ok = (*c.read)(value, &list, &out);
        // The label uses c.input rather than value, which by now holds only the remainder.
        const std::string label = std::string(c.reader) + " on '" + (c.input ? c.input : "<null>") + "'";
        EXPECT_EQ(ok, c.ok) << label;
        EXPECT_EQ(out, c.out) << label;
        EXPECT_EQ(show(value), c.rest ? c.rest : "<null>") << label;
        EXPECT_EQ(texts(list), c.onList) << label;
        EXPECT_EQ(texts(ktGlobalMessages), c.onGlobal) << label;
    }
}

TEST_F(KtValueReadersTest, FormsWithoutAListReportOnTheGlobalList) {
    // One string serves both calls, because a failed read leaves its item in place and the second
    // reader meets the same "x".
    KtStr value("x");
    int number = 0;
    float real = 0;
    EXPECT_FALSE(ktReadInt(value, &number));
    EXPECT_FALSE(ktReadFloat(value, &real));
    // The float message comes first because the later report stands at the head of the list.
    EXPECT_EQ(texts(ktGlobalMessages),
              (std::vector<std::string>{"Invalid floating point value.", "Invalid integer value."}));
}

// Checks that the remainder of one reader is valid input for the next, with each reader skipping
// the blank left in front of its item. ASSERT stops at the first failure, since every later reader
// would start at the wrong item.
TEST_F(KtValueReadersTest, ReadersContinueWhereThePreviousStopped) {
    KtStr value("  7 \"Left Arm\" yes 2.5 #00ff80 Hand_2 30");
    int id = 0;
    KtStr name;
    int flag = 0;
    float weight = 0;
    int color = 0;
    int rate = 0;
    ASSERT_TRUE(ktReadInt(value, &id));
    ASSERT_TRUE(ktReadQuotedString(value, name, &ktGlobalMessages));
    ASSERT_TRUE(ktReadBool(value, &flag, &ktGlobalMessages));
    ASSERT_TRUE(ktReadFloat(value, &weight));
    ASSERT_TRUE(ktReadColor(value, &color));
    // There is no bool to assert here; a failed read shows up in the string comparison below.
    const KtStr identifier = ktReadIdentifier(value, &ktGlobalMessages);
    ASSERT_TRUE(ktReadTimecodeRate(value, &rate));
    EXPECT_EQ(id, 7);
    EXPECT_STREQ(name.c_str(), "Left Arm");
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(weight, 2.5f);
    EXPECT_EQ(color, 0x00ff80);
    EXPECT_STREQ(identifier.c_str(), "Hand_2");
    EXPECT_EQ(rate, 5);
    // An empty but non-null remainder means that the seven readers together took the whole line.
    EXPECT_STREQ(value.c_str(), "");
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

// In a comma locale a plain strtod would stop at the point, giving 1 and leaving ".25 2,5". The
// expected 1.25 with " 2,5" left shows that the reader does not follow the locale.
TEST_F(KtValueReadersTest, NumbersUseAPointInAnyLocale) {
    // With a null pointer setlocale only reports the current locale and changes nothing.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name has to be copied, because a later setlocale call may overwrite the storage behind
    // the returned pointer.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping at this point needs no restore.
    if (!std::setlocale(LC_NUMERIC, figmerge_test::commaLocale)) GTEST_SKIP() << figmerge_test::commaLocaleMissing;
    KtStr value("1.25 2,5");
    double number = 0;
    const bool ok = ktReadDouble(value, &number, true);
    // Restored before the checks, so that nothing after the one call under test runs with the
    // comma locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(ok);
    EXPECT_EQ(number, 1.25);
    EXPECT_STREQ(value.c_str(), " 2,5");
}

TEST(KtStrIdentifierLengthTest, CountsTheIdentifierAtTheFront) {
    struct Case {
        const char* text;
        int length;
    };
    // The count stops at the first character that cannot belong to an identifier, so "a-b" gives
    // 1, and it is 0 when the first character cannot start one. The last text begins with a byte
    // above 127, which must not count as a letter whatever the character set.
    const Case cases[] = {{"abc def", 3}, {"_x9_y", 5}, {"9abc", 0}, {"", 0}, {" a", 0}, {"a-b", 1}, {"\xe9t\xe9", 0}};
    for (const Case& c : cases) EXPECT_EQ(KtStr(c.text).identifierLength(), c.length) << c.text;
}

}  // namespace
