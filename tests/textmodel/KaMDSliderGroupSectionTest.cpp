/*
 * Checks how slider groups are read, searched and written as text. Reading sorts the names, drops
 * repeats and leaves a matching sortedIndex, on which the tests of findSlider and of the list
 * order build. Failing bodies are compared by their messages and by the names that the group holds
 * afterwards. Writing is checked with names put in unsorted, so that the order of the output is
 * the writer's own work.
 */
#include "model/KaMDSliderGroup.h"

#include "TextModelTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using textmodel_test::globalTexts;
using textmodel_test::Messages;
using textmodel_test::text;

class KaMDSliderGroupSection : public textmodel_test::TextModelTest {};

std::vector<std::string> sliders(const KaMDSliderGroup& group) {
    std::vector<std::string> out;
    for (const KtStr& slider : group.sliders) out.push_back(text(slider));
    return out;
}

std::vector<int> index(const KaMDSliderGroup& group) {
    return {group.sortedIndex.begin(), group.sortedIndex.end()};
}

TEST_F(KaMDSliderGroupSection, ReadsSlidersSortedByteWiseWithoutRepeats) {
    // Names sort by byte value, so B comes before a, and a10 before a9 because 1 is less than 9.
    // Blank lines become a single empty name, spaces and tabs around a name are trimmed, and a
    // second SLIDERS block replaces the names of the first instead of adding to them.
    const struct {
        const char* body;
        std::vector<std::string> names;
    } cases[] = {
        {"SLIDERS {\nsmile\nblink\nsmile\nangry\n}\n", {"angry", "blink", "smile"}},
        {"SLIDERS {\na9\nB\na10\na\n}\n", {"B", "a", "a10", "a9"}},
        {"SLIDERS {\nsmile\n\nblink\n\n}\n", {"", "blink", "smile"}},
        {"SLIDERS {\nleft_brow   \n\t  right_brow\n}\n", {"left_brow", "right_brow"}},
        {"SLIDERS {\nold\n}\nSLIDERS   {  # the real list\nnew\n}\n", {"new"}},
        {"SLIDERS {\n}\n", {}},
    };
    for (const auto& c : cases) {
        KaMDSliderGroup group;
        group.parse(c.body, &ktGlobalMessages);
        EXPECT_EQ(globalTexts(), Messages{}) << c.body;
        EXPECT_EQ(sliders(group), c.names) << c.body;
        std::vector<int> identity;
        // The names are stored already sorted, so position i of the index has to refer to slider
        // i.
        for (int i = 0; i < static_cast<int>(c.names.size()); ++i) identity.push_back(i);
        EXPECT_EQ(index(group), identity) << c.body;
        EXPECT_TRUE(group.name.isNull()) << c.body;
    }
}

TEST_F(KaMDSliderGroupSection, ReadSlidersAreFoundByName) {
    KaMDSliderGroup group;
    group.parse("NAME: face\nSLIDERS {\nsmile\nblink\nangry\n}\n", &ktGlobalMessages);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(text(group.name), "face");
    // The result is the position in the sorted list angry, blink, smile, not the place in the
    // text, where smile came first.
    EXPECT_EQ(group.findSlider("smile"), 2);
    EXPECT_EQ(group.findSlider("Smile"), -1);
    EXPECT_EQ(group.findSlider("smiles"), -1);
}

TEST_F(KaMDSliderGroupSection, ForeignEntriesArePassedOverAndALaterNameWins) {
    KaMDSliderGroup group;
    // The value of COLOR runs on to the next line through the backslash, and LAYOUT is skipped
    // with its nested block, so the second NAME is still reached.
    const char* body = "NAME: first\nCOLOR: red \\\n  and blue\nLAYOUT {\nINNER {\nx y\n}\n}\nNAME: second\n";
    const char* stop = group.parse(body, &ktGlobalMessages);
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(text(group.name), "second");
    EXPECT_EQ(*stop, '\0');
}

TEST_F(KaMDSliderGroupSection, FailuresStopTheGroupWithTheirMessages) {
    // A bad name keeps the list the group had; a bad closing line comes after
    // the names were taken.
    const struct {
        const char* body;
        // The messages are expected from the outermost context inwards, with the cause last.
        Messages messages;
        std::vector<std::string> names;
    } cases[] = {
        {"SLIDERS {\nb\na\n}\nSLIDERS {\nsmile\nleft brow\n}\n",
         {"Unable to read SLIDERS section.", "Invalid slider name.", "Names cannot contain spaces."},
         {"a", "b"}},
        // A name ending in '{' would open a nested block when written.
        {"SLIDERS {\nb\na\n}\nSLIDERS {\nsmile\nblink{\nx\n}\n}\n",
         {"Unable to read SLIDERS section.", "Invalid slider name."},
         {"a", "b"}},
        {"SLIDERS {\nb\na\n}\nSLIDERS {\nsmile\n} x\n",
         {"Error at end of SLIDERS section.", "Invalid character ('x') trailing '}'."},
         {"smile"}},
        {"SLIDERS {\nb\na\n}\nSLIDERS {\nsmile\n",
         {"Error at end of SLIDERS section.", "Hit end of file without reading '}'."},
         {"smile"}},
        {"SLIDERS {\nb\na\n}\nNAME : face\n", {"No ':' or '{' following tag 'NAME'."}, {"a", "b"}},
    };
    for (const auto& c : cases) {
        // Empties the shared message store so that each case sees only its own messages.
        ktGlobalMessages.clear();
        KaMDSliderGroup group;
        group.parse(c.body, &ktGlobalMessages);
        EXPECT_EQ(globalTexts(), c.messages) << c.body;
        // Each body first reads b and a, so a result of a, b means that the failing entry changed
        // nothing, while smile alone means that the new names had already replaced them.
        EXPECT_EQ(sliders(group), c.names) << c.body;
    }
}

TEST_F(KaMDSliderGroupSection, ReadsFromAStream) {
    std::istringstream in("NAME: face\nSLIDERS {\nsmile\n}\n");
    KaMDSliderGroup group;
    group.read(in);
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(text(group.name), "face");
    EXPECT_EQ(sliders(group), std::vector<std::string>{"smile"});
}

// The names go in the order in which the reader keeps them, whatever the
// group's own order, and a name held twice goes once.
TEST_F(KaMDSliderGroupSection, WritesItsLayoutInTheReadersOrderAndLeavesOutANullName) {
    KaMDSliderGroup group;
    // The names are appended directly after setSliders, so they stay unsorted with blink held
    // twice, and the writer has to sort them and drop the repeat itself.
    group.setSliders(KtDArray<KtStr>());
    group.sliders.append("blink");
    group.sliders.append("angry");
    group.sliders.append("blink");
    std::ostringstream unnamed;
    group.write(unnamed);
    // With a null name the NAME line is left out altogether, not written with an empty value.
    EXPECT_EQ(unnamed.str(), "SLIDER_GROUP {\n  SLIDERS {\n    angry\n    blink\n  }\n}\n");

    group.name = "face";
    std::ostringstream named;
    group.write(named);
    EXPECT_EQ(named.str(), "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    angry\n    blink\n  }\n}\n");
}

}  // namespace
