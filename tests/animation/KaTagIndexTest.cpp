#include "animation/KaTagIndexPrivate.h"
#include "animation/KaTextKeyIndexPrivate.h"

#include "AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using animation_test::Pairs;
using animation_test::pairsOf;
using animation_test::text;

// The position of a pair among the list's pairs; -1 for none.
int positionOf(const KaTagValueList* holder, const KaTagValue* pair) {
    if (!holder || !pair) return -1;
    int position = 0;
    for (const KaTagValue& candidate : KtListRange(*holder)) {
        if (&candidate == pair) return position;
        ++position;
    }
    return -2;
}

// A list filled past set, so that some tags stand in it more than once.
KaTagValueList* listWithRepeats(int length) {
    auto* list = new KaTagValueList;
    for (int i = 0; i < length; ++i)
        list->append(KaTagValue{KtStr(("t" + std::to_string(i % 5 == 0 ? 0 : i)).c_str()),
                                KtStr(("v" + std::to_string(i)).c_str())});
    return list;
}

struct Lengths {
    const char* name;
    int length;  // of the list before the operations; 0 for none
};

class KaTagIndexAgainstTheList : public ::testing::TestWithParam<Lengths> {};

// Random look-ups and sets through the index, and the same through the
// list's own walking find and set on a twin list: the answers, the pairs and
// their order, and whether the holder still has a list, agree after each.
TEST_P(KaTagIndexAgainstTheList, AnswersAsTheListsOwnFindAndSet) {
    const int length = GetParam().length;
    for (const bool holderForm : {true, false}) {
        KaTagValueList* indexed = length > 0 || !holderForm ? listWithRepeats(length) : nullptr;
        KaTagValueList* walked = length > 0 || !holderForm ? listWithRepeats(length) : nullptr;
        std::mt19937 random(static_cast<unsigned>(length * 2 + (holderForm ? 1 : 0)));
        {
            KaTagIndex index = holderForm ? KaTagIndex(indexed) : KaTagIndex(*indexed);
            for (int step = 0; step < 600; ++step) {
                const KtStr tag(("t" + std::to_string(random() % (length + 8))).c_str());
                switch (random() % 4) {
                    case 0: {
                        const KaTagValue* found = index.find(tag);
                        const KaTagValue* expected = walked ? walked->find(tag) : nullptr;
                        ASSERT_EQ(positionOf(indexed, found), positionOf(walked, expected)) << step;
                        ASSERT_EQ(text(index.value(tag)), text(walked ? walked->value(tag) : KtStr())) << step;
                        break;
                    }
                    case 1: {
                        // A null value takes the first pair of the tag out.
                        index.set(tag, KtStr());
                        if (holderForm) {
                            KaTagValueList::set(walked, tag, KtStr());
                        } else {
                            walked->set(tag, KtStr());
                        }
                        break;
                    }
                    default: {
                        const KtStr value(("s" + std::to_string(step)).c_str());
                        index.set(tag, value);
                        if (holderForm) {
                            KaTagValueList::set(walked, tag, value);
                        } else {
                            walked->set(tag, value);
                        }
                    }
                }
                ASSERT_EQ(indexed == nullptr, walked == nullptr) << step;
                ASSERT_EQ(pairsOf(indexed), pairsOf(walked)) << step;
            }
        }
        delete indexed;
        delete walked;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KaTagIndexAgainstTheList,
                         ::testing::Values(Lengths{"NoList", 0}, Lengths{"ShortList", 6},
                                           Lengths{"LongListWithRepeatedTags", 40}),
                         [](const ::testing::TestParamInfo<Lengths>& info) { return std::string(info.param.name); });

TEST(KaTagIndex, AReadingIndexFindsTheFirstPairOfARepeatedTag) {
    KaTagValueList* list = listWithRepeats(30);
    const KaTagIndex index = KaTagIndex::reading(list);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the table
        EXPECT_EQ(positionOf(list, index.find("t0")), 0);
        EXPECT_EQ(text(index.value("t0")), "v0");
        EXPECT_EQ(text(index.value("t29")), "v29");
        EXPECT_EQ(index.find("t30"), nullptr);
    }
    const KaTagIndex none = KaTagIndex::reading(nullptr);
    EXPECT_EQ(none.find("t0"), nullptr);
    EXPECT_TRUE(none.value("t0").isNull());
    delete list;
}

// --- The text key table -----------------------------------------------------------------

struct Named {
    std::string name;
};

struct NameOf {
    std::string_view operator()(const Named& named) const { return named.name; }
};

// Random inserts and erases against a map of the same keys: every key is
// found exactly while the map holds it, also after the erases that move the
// entries of a crowded table back into the holes they leave.
TEST(KaTextKeyIndex, FindsExactlyTheKeysItHoldsThroughInsertsAndErases) {
    std::vector<Named> records(400);
    for (std::size_t i = 0; i < records.size(); ++i) records[i].name = "k" + std::to_string(i);
    records[0].name = "";  // the empty text is a key like any other
    KaTextKeyIndex<Named, NameOf> index;
    std::map<std::string, const Named*> held;
    std::mt19937 random(41);
    for (int step = 0; step < 20000; ++step) {
        Named& record = records[random() % records.size()];
        if (random() % 3 == 0) {
            index.erase(record.name);
            held.erase(record.name);
        } else {
            const bool added = held.emplace(record.name, &record).second;
            ASSERT_EQ(index.insert(&record), added) << step;
        }
        if (step % 97 != 0) continue;
        for (const Named& probe : records) {
            const auto found = held.find(probe.name);
            ASSERT_EQ(index.find(probe.name), found == held.end() ? nullptr : found->second) << step << probe.name;
        }
    }
    EXPECT_EQ(index.find("absent"), nullptr);
    index.clear();
    EXPECT_EQ(index.find("k1"), nullptr);
}

}  // namespace
