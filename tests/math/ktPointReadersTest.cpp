/*
 * Tests reading points from text that is consumed from the front as it is parsed. A failure
 * produces two messages, the cause and the name of the component, and the cause goes to the
 * caller's list if one is given. The list reader repeats the point reader until the text is used
 * up or a point fails. Because the global message list is shared state, the fixture empties it
 * around each test.
 */
#include "math/ktPointReaders.h"

#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the texts from head to tail so that one comparison checks their number, wording and
// order.
std::vector<std::string> texts(const KtMessageList& list) {
    std::vector<std::string> result;
    for (const KtMessage* m = list.head(); m; m = m->next()) result.push_back(m->text().c_str());
    return result;
}

class KtPointReadersTest : public testing::Test {
protected:
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

TEST_F(KtPointReadersTest, ReadsThreeComponents) {
    KtStr value(" 1 -2.5 3e2 rest");
    KtPoint point;
    KtMessageList list;
    ASSERT_TRUE(ktReadPoint(value, &point, &list));
    EXPECT_EQ(point.x, 1.0f);
    EXPECT_EQ(point.y, -2.5f);
    EXPECT_EQ(point.z, 300.0f);
    // Blanks are skipped before a number but not after it, so the space in front of the remaining
    // text is still there.
    EXPECT_STREQ(value.c_str(), " rest");
    EXPECT_FALSE(list.hasMessages());
}

TEST_F(KtPointReadersTest, NamesTheComponentThatFails) {
    struct Case {
        const char* text;
        std::string cause;      // on the given list
        std::string component;  // on the global list
        const char* rest;
    };
    // Numbers read before the failure are gone from the text, while the offending one remains
    // without its leading blanks: "1 nan 3" leaves "nan 3".
    const Case cases[] = {
        {"x 2 3", "Invalid floating point value.", "Invalid X component", "x 2 3"},
        {"1 nan 3", "Invalid floating point value.", "Invalid Y component", "nan 3"},
        {"1 2 x", "Invalid floating point value.", "Invalid Z component", "x"},
        {"1 2", "No value given.", "Invalid Z component", ""},
        // A component beyond the float range is refused, not made infinite.
        {"1 2 1e39", "Invalid floating point value.", "Invalid Z component", "1e39"},
    };
    for (const Case& c : cases) {
        // The fixture clears the list once per test, not per case, so messages would otherwise
        // pile up over the loop.
        ktGlobalMessages.clear();
        KtStr value(c.text);
        // The sevens reveal a partial write: even when X and Y are valid, the point may change
        // only after Z has been read.
        KtPoint point{7, 7, 7};
        KtMessageList list;
        EXPECT_FALSE(ktReadPoint(value, &point, &list)) << c.text;
        EXPECT_EQ(texts(list), std::vector<std::string>{c.cause}) << c.text;
        EXPECT_EQ(texts(ktGlobalMessages), std::vector<std::string>{c.component}) << c.text;
        EXPECT_STREQ(value.c_str(), c.rest) << c.text;
        EXPECT_EQ(point.x, 7.0f) << c.text;  // untouched
        EXPECT_EQ(point.z, 7.0f) << c.text;
    }
}

TEST_F(KtPointReadersTest, ReadsAListUntilTheValueIsEmpty) {
    // Any mix of blanks and newlines separates numbers, and the trailing blanks must not start a
    // fourth point.
    KtStr value("0 0 0  1 2 3\n4 5 6  ");
    KtList<KtPoint> points;
    ASSERT_TRUE(ktReadPointList(value, points));
    ASSERT_EQ(points.count, 3);
    std::vector<float> coordinates;
    for (const KtPoint& p : KtListRange(points)) coordinates.insert(coordinates.end(), {p.x, p.y, p.z});
    EXPECT_EQ(coordinates, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(ktGlobalMessages.hasMessages());

    // Empty text counts as success. The list keeps its three points, so reading does not clear
    // what is already there.
    KtStr empty("");
    EXPECT_TRUE(ktReadPointList(empty, points));
    EXPECT_EQ(points.count, 3);
}

TEST_F(KtPointReadersTest, ListStopsAtTheFirstBadPointKeepingTheEarlierOnes) {
    KtStr value("1 2 3 4 5");
    KtList<KtPoint> points;
    EXPECT_FALSE(ktReadPointList(value, points));
    EXPECT_EQ(points.count, 1);
    // Without a list of its own the call reports both messages globally, the component before the
    // cause.
    EXPECT_EQ(texts(ktGlobalMessages), (std::vector<std::string>{"Invalid Z component", "No value given."}));
}

}  // namespace
