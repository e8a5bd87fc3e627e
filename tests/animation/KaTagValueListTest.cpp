/*
 * Checks the tag/value list through its text form, its edits, its merges and its comparisons. Most
 * results are turned into Pairs by pairsOf and compared in order, so the place of a pair counts as
 * much as its value. Many tests use the static forms, which take a holder pointer that may be null
 * and may create or delete the list behind it. The lists made on the heap belong to the test,
 * which deletes them. Parsing reports into ktGlobalMessages, which the tests read back through
 * globalMessages.
 */
#include "animation/KaTagValueList.h"

#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using animation_test::globalMessages;
using animation_test::Messages;
using animation_test::Pairs;
using animation_test::pairsOf;
using animation_test::text;

// Starts from a null holder, so empty pairs give null rather than an empty list. As set stores the
// pairs, a repeated tag would end up as one pair with the last value. The caller owns the result.
KaTagValueList* listOf(const Pairs& pairs) {
    KaTagValueList* holder = nullptr;
    for (const auto& [tag, value] : pairs) KaTagValueList::set(holder, tag.c_str(), value.c_str());
    return holder;
}

class KaTagValueListTest : public animation_test::AnimationTest {};

TEST_F(KaTagValueListTest, FormatsPairsWithQuotedEscapedValues) {
    // The note value is a "b" c\d once the C++ literal is read. Format puts a backslash before
    // each quote and each backslash in it, and two blanks between pairs; the flag only decides
    // whether a colon precedes each tag.
    KaTagValueList* holder = listOf({{"take", "2"}, {"note", "a \"b\" c\\d"}, {"empty", ""}});
    EXPECT_EQ(text(KaTagValueList::format(holder, true)), ":take \"2\"  :note \"a \\\"b\\\" c\\\\d\"  :empty \"\"");
    EXPECT_EQ(text(KaTagValueList::format(holder, false)), "take \"2\"  note \"a \\\"b\\\" c\\\\d\"  empty \"\"");
    delete holder;

    KaTagValueList empty;
    EXPECT_EQ(text(empty.format(true)), "");
    EXPECT_EQ(text(KaTagValueList::format(nullptr, true)), "");
}

TEST_F(KaTagValueListTest, BackslashQuoteValueIsWrittenAsThreeBackslashesAndReadBack) {
    // The value has two characters, a backslash and a quote. Each gets its own backslash, which
    // gives three backslashes and a quote inside the enclosing quotes. Reading has to undo them in
    // twos, or the value would end at the wrong quote.
    KaTagValueList* holder = listOf({{"v", "\\\""}});
    const KtStr written = KaTagValueList::format(holder, true);
    EXPECT_EQ(text(written), ":v \"\\\\\\\"\"");
    KtStr input = written;
    KaTagValueList* read = nullptr;
    KaTagValueList::parse(input, read, true, &ktGlobalMessages);
    EXPECT_EQ(pairsOf(read), (Pairs{{"v", "\\\""}}));
    EXPECT_TRUE(globalMessages().empty());
    delete holder;
    delete read;
}

TEST_F(KaTagValueListTest, FormattedTextParsesBackInBothModes) {
    KaTagValueList* holder = listOf({{"a", "x y"}, {"b", "q\"uote"}, {"c", "back\\slash"}, {"d", ""}});
    for (bool colonTags : {true, false}) {
        // The same flag goes to format and parse, since the two modes mark tags differently. The
        // empty value of d must come back as a stored empty text, not as a missing pair.
        KtStr input = KaTagValueList::format(holder, colonTags);
        KaTagValueList* read = nullptr;
        KaTagValueList::parse(input, read, colonTags, &ktGlobalMessages);
        EXPECT_EQ(pairsOf(read), pairsOf(holder)) << colonTags;
        EXPECT_TRUE(globalMessages().empty()) << colonTags;
        delete read;
    }
    delete holder;
}

// One text to parse, with the pairs that must be stored and the messages that must be left. The
// outer message comes first and its cause after it. Pairs read before an error stay: "a 1 c" keeps
// a and reports c.
struct ParseCase {
    const char* name;
    const char* input;
    bool colonTags;
    Pairs pairs;
    Messages messages;
};

class KaTagValueListParse : public KaTagValueListTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(KaTagValueListParse, ReadsPairsAndReportsWhereItStops) {
    const ParseCase& c = GetParam();
    KtStr input(c.input);
    KaTagValueList* holder = nullptr;
    KaTagValueList::parse(input, holder, c.colonTags, &ktGlobalMessages);
    EXPECT_EQ(pairsOf(holder), c.pairs);
    EXPECT_EQ(globalMessages(), c.messages);
    // With nothing stored, parse must leave no list at all, which the comparison of pairs does not
    // show by itself.
    if (c.pairs.empty()) {
        EXPECT_EQ(holder, nullptr);
    }
    delete holder;
}

// Without colons, a blank after the last value makes the parser start another pair, which then
// finds no token. The same blanks after a colon tag's value are no error.
const Messages kTrailingBlank = {"Unable to read tag value pair.", "Unable to read tag.", "Expecting token."};

// With colon tags, text that does not fit ends the reading without a message: ":a 1 rest" keeps a,
// and in ":a :b 1" the second tag is not taken as the value of the first, so nothing is stored.
// Without colons, a tag that lacks its value is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, KaTagValueListParse,
    ::testing::Values(
        ParseCase{"TwoPairs", "a 1 b 2", false, {{"a", "1"}, {"b", "2"}}, {}},
        ParseCase{"RepeatedTagKeepsTheLastValue", "a 1 a 2", false, {{"a", "2"}}, {}},
        ParseCase{"QuotedValueKeepsItsBlanks", "a \"x  y\" b 2", false, {{"a", "x  y"}, {"b", "2"}}, {}},
        ParseCase{"TagWithoutAValue", "a 1 c", false, {{"a", "1"}},
                  {"Unable to read tag value pair.", "No value exists for tag: \"c\""}},
        ParseCase{"TrailingBlanks", "a 1  ", false, {{"a", "1"}}, kTrailingBlank},
        ParseCase{"TrailingBlankAfterAQuotedValue", "a \"1\" ", false, {{"a", "1"}}, kTrailingBlank},
        ParseCase{"ColonTagWithTrailingBlanks", ":a 1  ", true, {{"a", "1"}}, {}},
        ParseCase{"ColonTagThenAWordWithoutColon", ":a 1 rest", true, {{"a", "1"}}, {}},
        ParseCase{"ColonTagThenAColonTag", ":a :b 1", true, {}, {}},
        ParseCase{"ColonTagAlone", ":a", true, {}, {}},
        ParseCase{"ColumnHeaderLine", "    Value      #   Description", true, {}, {}},
        ParseCase{"EmptyText", "", true, {}, {}},
        ParseCase{"TagStartingWithAQuote", "\"q 1", false, {},
                  {"Unable to read tag value pair.", "Invalid tag: \"\"q\""}},
        ParseCase{"UnclosedQuote", "a 1 b \"open", false, {{"a", "1"}},
                  {"Unable to read tag value pair.", "Unable to read value for tag \"b\".", "No closing '\"' found."}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST_F(KaTagValueListTest, ParseOfNullTextStoresNothing) {
    KtStr input;
    KaTagValueList* holder = nullptr;
    // This is the mode that reports trailing blanks, yet null text adds no message even here.
    KaTagValueList::parse(input, holder, false, &ktGlobalMessages);
    EXPECT_EQ(holder, nullptr);
    EXPECT_TRUE(globalMessages().empty());
}

TEST_F(KaTagValueListTest, SetAppendsReplacesAndRemoves) {
    KaTagValueList list;
    // A null value means removal, and removing an absent tag changes nothing. An empty text, as in
    // the next call, is a value and is stored.
    list.set("a", KtStr());
    EXPECT_EQ(list.count, 0);
    list.set("a", "");
    list.set("b", "2");
    // Replacing keeps the pair's place, so a still stands before b.
    list.set("a", "1");
    EXPECT_EQ(pairsOf(&list), (Pairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(text(list.value("b")), "2");
    EXPECT_TRUE(list.value("c").isNull());
    list.set("a", KtStr());
    EXPECT_EQ(pairsOf(&list), (Pairs{{"b", "2"}}));
}

TEST_F(KaTagValueListTest, HolderSetCreatesTheListAndDeletesItWhenEmptied) {
    KaTagValueList* holder = nullptr;
    KaTagValueList::set(holder, "a", KtStr());
    EXPECT_EQ(holder, nullptr);
    KaTagValueList::set(holder, "a", "1");
    ASSERT_NE(holder, nullptr);
    // Taking out the last pair deletes the list and sets the holder to null, so nothing is left
    // here for the test to delete.
    KaTagValueList::set(holder, "a", KtStr());
    EXPECT_EQ(holder, nullptr);
}

TEST_F(KaTagValueListTest, CopiesAndMergesLeaveTimecodeTagsOutOnlyWhenAsked) {
    KaTagValueList source;
    source.set("$$tc_edit", "01:00:00:00");
    source.set("take", "3");

    // The flag decides whether tags that start with $$tc_ come along; a plain copy, as below,
    // takes them.
    KaTagValueList withoutTimecodes(source, false);
    EXPECT_EQ(pairsOf(&withoutTimecodes), (Pairs{{"take", "3"}}));
    KaTagValueList withTimecodes(source);
    EXPECT_EQ(pairsOf(&withTimecodes), pairsOf(&source));

    KaTagValueList missing;
    missing.set("take", "1");
    missing.mergeMissing(source, false);
    EXPECT_EQ(pairsOf(&missing), (Pairs{{"take", "1"}}));
    missing.mergeMissing(source, true);
    EXPECT_EQ(pairsOf(&missing), (Pairs{{"take", "1"}, {"$$tc_edit", "01:00:00:00"}}));

    KaTagValueList all;
    all.set("take", "1");
    all.set("mine", "x");
    // Unlike mergeMissing, this overwrites: take becomes 3 in its old place, mine stays, and the
    // tag new to the list goes to the end.
    all.mergeAll(source);
    EXPECT_EQ(pairsOf(&all), (Pairs{{"take", "3"}, {"mine", "x"}, {"$$tc_edit", "01:00:00:00"}}));
}

TEST_F(KaTagValueListTest, HolderFormsHandleNullSidesAndSelf) {
    KaTagValueList* source = listOf({{"$$tc_a", "00:00:00:01"}, {"b", "2"}});
    KaTagValueList* target = nullptr;

    KaTagValueList::mergeMissing(target, nullptr, true);
    EXPECT_EQ(target, nullptr);
    // A null target gets a list of its own, which is deleted separately from the source.
    KaTagValueList::mergeAll(target, source);
    EXPECT_EQ(pairsOf(target), pairsOf(source));
    delete target;
    target = nullptr;

    KaTagValueList* timecodeOnly = listOf({{"$$tc_a", "00:00:00:01"}});
    KaTagValueList::assign(target, timecodeOnly, false);
    ASSERT_NE(target, nullptr);  // an empty list, not a null holder
    EXPECT_EQ(target->count, 0);
    KaTagValueList::assign(target, nullptr, true);
    EXPECT_EQ(target, nullptr);

    // The list is its own source in these three calls and must come out unchanged. Even the copy
    // that asks to leave out $$tc_ tags keeps $$tc_a, and clearing the target first would lose the
    // source.
    KaTagValueList::assign(source, source, true);
    source->copyFrom(*source, false);
    source->mergeAll(*source);
    EXPECT_EQ(pairsOf(source), (Pairs{{"$$tc_a", "00:00:00:01"}, {"b", "2"}}));
    delete source;
    delete timecodeOnly;
}

// A list of many pairs filled past set: pair i has the tag t1 for every
// seventh i, else t(first + i % span), so tags stand in it more than once.
KaTagValueList* longListWithRepeats(const char* prefix, int length, int first, int span) {
    auto* list = new KaTagValueList;
    for (int i = 0; i < length; ++i) {
        // With first 20 and span 20, i = 7 gives t1, i = 1 gives t21 and i = 41 gives t21 again.
        const std::string tag = "t" + std::to_string(i % 7 == 0 ? 1 : first + i % span);
        list->append(KaTagValue{KtStr(tag.c_str()), KtStr((prefix + std::to_string(i)).c_str())});
    }
    return list;
}

// The list after set of every source pair, one walk of the list each.
Pairs setPairByPair(const KaTagValueList& list, const KaTagValueList& source, bool onlyMissing) {
    // The lookup below runs on the growing result, so with onlyMissing the first source pair of a
    // new tag is stored and its later repeats are passed over.
    KaTagValueList result(list);
    for (const KaTagValue& pair : KtListRange(source))
        if (!onlyMissing || !result.find(pair.tag)) result.set(pair.tag, pair.value);
    return pairsOf(&result);
}

TEST_F(KaTagValueListTest, LongTagLinesAndMergesStoreEachPairAsSetDoes) {
    // The source repeats tags of the list and tags of its own.
    KaTagValueList* list = longListWithRepeats("l", 30, 0, 30);
    // Its tags are t1 and t20 to t39. For example, t22 stands at 2 and 22 and is also in the list,
    // while t30 stands at 10 and 30 and is new to it.
    KaTagValueList* source = longListWithRepeats("s", 45, 20, 20);
    // A removal in a source (a null value, which set takes as one) makes the
    // second pair of a repeated tag the first.
    source->append(KaTagValue{KtStr("t1"), KtStr()});

    KaTagValueList merged(*list);
    merged.mergeAll(*source);
    EXPECT_EQ(pairsOf(&merged), setPairByPair(*list, *source, false));
    KaTagValueList missing(*list);
    missing.mergeMissing(*source, true);
    EXPECT_EQ(pairsOf(&missing), setPairByPair(*list, *source, true));

    // The source's pairs as a tag line read into a copy of the list.
    KaTagValueList* read = new KaTagValueList(*list);
    // The pair with a null value stays out of the line, and the expected result is built from the
    // same reduced list.
    KaTagValueList readable;
    for (const KaTagValue& pair : KtListRange(*source))
        if (!pair.value.isNull()) readable.append(pair);
    KtStr line = readable.format(true);
    // The holder already has a list, so parse adds to it and replaces values in it instead of
    // starting a new one.
    KaTagValueList::parse(line, read, true, &ktGlobalMessages);
    EXPECT_EQ(pairsOf(read), setPairByPair(*list, readable, false));
    EXPECT_TRUE(globalMessages().empty());
    delete read;
    delete list;
    delete source;
}

TEST_F(KaTagValueListTest, EqualsComparesHoldersPairByPair) {
    KaTagValueList empty;
    KaTagValueList* ab = listOf({{"a", "1"}, {"b", "2"}});
    KaTagValueList* ba = listOf({{"b", "2"}, {"a", "1"}});
    KaTagValueList* abCopy = listOf({{"a", "1"}, {"b", "2"}});
    EXPECT_TRUE(KaTagValueList::equals(nullptr, nullptr));
    // A null holder and an empty list count as different here, and the same pairs in another order
    // are unequal too.
    EXPECT_FALSE(KaTagValueList::equals(nullptr, &empty));
    EXPECT_TRUE(KaTagValueList::equals(ab, abCopy));
    EXPECT_FALSE(KaTagValueList::equals(ab, ba));
    delete ab;
    delete ba;
    delete abCopy;
}

TEST_F(KaTagValueListTest, PlainTagsHaveNoBlanksNoInternalPrefixAndAreNotEmpty) {
    // Only the double $$ prefix rules a tag out, so $x is plain. A blank or a tab disqualifies a
    // tag wherever it stands.
    const std::pair<const char*, bool> cases[] = {
        {"take_2", true}, {"", false}, {"$$x", false}, {"a b", false}, {" a", false}, {"a\t", false}, {"$x", true},
    };
    for (const auto& [tag, plain] : cases) EXPECT_EQ(kaIsPlainTag(tag), plain) << '"' << tag << '"';
}

}  // namespace
