/*
 * Exercises a group that pairs a list of slider names with an index of their positions in sorted
 * order. The tests fill it through setSortedSliders, given names already in order, or setSliders,
 * given them in any order, then check the stored names, the index and what findSlider returns.
 * Copying, assignment and the search for a group by name in a list of pointers are covered too.
 */
#include "model/KaMDSliderGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

KtDArray<KtStr> names(const std::vector<const char*>& texts) {
    KtDArray<KtStr> out;
    for (const char* text : texts) out.append(KtStr(text));
    return out;
}

std::vector<std::string> texts(const KtDArray<KtStr>& strings) {
    std::vector<std::string> out;
    for (const KtStr& s : strings) out.push_back(s.isNull() ? "<null>" : s.c_str());
    return out;
}

std::vector<int> ints(const KtDArray<int>& array) { return {array.begin(), array.end()}; }

}  // namespace

TEST(KaMDSliderGroup, StartsWithNullNameAndNoSliders) {
    KaMDSliderGroup group;
    EXPECT_TRUE(group.name.isNull());
    EXPECT_EQ(group.sliders.count, 0);
    EXPECT_EQ(group.sortedIndex.count, 0);
}

TEST(KaMDSliderGroup, CopySharesNamesAndOwnsItsArrays) {
    KaMDSliderGroup group;
    group.name = "face";
    group.setSortedSliders(names({"angry", "blink"}));

    KaMDSliderGroup copy(group);
    EXPECT_EQ(copy.name.rep(), group.name.rep()) << "the name's text is shared";
    EXPECT_EQ(texts(copy.sliders), (std::vector<std::string>{"angry", "blink"}));
    EXPECT_EQ(ints(copy.sortedIndex), (std::vector<int>{0, 1}));

    // These writes go straight into the copy's storage. If the two groups shared an array, the
    // checks on group below would see "smile" and 7.
    copy.sliders.data[0] = "smile";
    copy.sortedIndex.data[0] = 7;
    copy.name = "other";
    EXPECT_EQ(texts(group.sliders), (std::vector<std::string>{"angry", "blink"}));
    EXPECT_EQ(ints(group.sortedIndex), (std::vector<int>{0, 1}));
    EXPECT_EQ(group.name, "face");

    KaMDSliderGroup assigned;
    assigned = group;
    // Self-assignment must keep the contents; freeing the old arrays before copying would lose
    // them here.
    assigned = assigned;
    EXPECT_EQ(assigned.name, "face");
    EXPECT_EQ(texts(assigned.sliders), (std::vector<std::string>{"angry", "blink"}));
    EXPECT_EQ(ints(assigned.sortedIndex), (std::vector<int>{0, 1}));
}

TEST(KaMDSliderGroup, SetSlidersKeepsOrderAndIndexesTheSortedNames) {
    KaMDSliderGroup group;
    group.setSliders(names({"c", "a", "b"}));
    EXPECT_EQ(texts(group.sliders), (std::vector<std::string>{"c", "a", "b"}));
    // The index lists positions in name order: "a" sits at 1, "b" at 2 and "c" at 0. findSlider
    // returns the position in sliders, so "c" gives 0 although it sorts last.
    EXPECT_EQ(ints(group.sortedIndex), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(group.findSlider("c"), 0);
    EXPECT_EQ(group.findSlider("a"), 1);
    EXPECT_EQ(group.findSlider("b"), 2);

    // Setting a group's own list again leaves it as it was.
    group.setSliders(group.sliders);
    EXPECT_EQ(texts(group.sliders), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(ints(group.sortedIndex), (std::vector<int>{1, 2, 0}));

    group.setSliders(KtDArray<KtStr>());
    EXPECT_EQ(group.sliders.count, 0);
    EXPECT_EQ(group.sortedIndex.count, 0);
}

TEST(KaMDSliderGroup, FindSliderMatchesWholeNamesByteWise) {
    KaMDSliderGroup group;
    // setSortedSliders needs byte order: 'B' (66) precedes 'a' (97), and "a10" precedes "a9"
    // because '1' is less than '9'.
    group.setSortedSliders(names({"B", "a10", "a9", "angry", "blink", "smile"}));
    struct Case {
        KtStr name;
        int position;
    };
    const Case cases[] = {
        {"B", 0}, {"a10", 1}, {"a9", 2}, {"angry", 3}, {"blink", 4}, {"smile", 5},
        {"Smile", -1}, {"smiles", -1}, {"smil", -1}, {"", -1}, {"zzz", -1}, {KtStr(), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(group.findSlider(c.name), c.position) << (c.name.isNull() ? "<null>" : c.name.c_str());

    EXPECT_EQ(KaMDSliderGroup().findSlider("smile"), -1);
}

TEST(KaMDSliderGroup, FindGroupComparesNamesWithNullAsItsOwnValue) {
    KaMDSliderGroup unnamed;
    KaMDSliderGroup face;
    face.name = "face";
    KaMDSliderGroup face2;
    face2.name = "face";
    KtDArray<KaMDSliderGroup*> groups;
    // The search has to step over a null entry, and with two groups named "face" the earlier one
    // wins.
    groups.append(nullptr);
    groups.append(&face);
    groups.append(&unnamed);
    groups.append(&face2);

    EXPECT_EQ(kaMDFindSliderGroup(groups, "face"), &face);
    // A null name finds the unnamed group, while the empty string below finds none.
    EXPECT_EQ(kaMDFindSliderGroup(groups, KtStr()), &unnamed);
    EXPECT_EQ(kaMDFindSliderGroup(groups, "Face"), nullptr);
    EXPECT_EQ(kaMDFindSliderGroup(groups, ""), nullptr);
}
