/*
 * Checks how a body list copies a table of bodies, links the copies into a tree by their parent
 * ids, and keeps its count of live bodies. Each test builds an owning source table in which a
 * body's id is its slot index, hands it to the list, and looks at the copies. A parent that cannot
 * be found leaves the list empty with one error, while bodies on a ring of parent ids stay in the
 * list without a parent and without a message.
 */
#include "ElementTestSupport.h"
#include "model/KaBodyList.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using element_test::messages;

class KaBodyListTest : public element_test::RecordTest {};

// A table of body nodes that owns them, built from (id, parent id) pairs;
// a parent id of -2 leaves the slot empty.
class Table {
public:
    KtDArray<KaBodyObj*> bodies;

    // The position in the vector becomes the id, so {-1, 0, 1, 0} makes body 0 the root, 1 and 3
    // its children, and 2 a child of 1. Name and scale also depend on the index, so mixed-up
    // copies would show.
    explicit Table(const std::vector<int>& parentIds) {
        bodies.resize(static_cast<int>(parentIds.size()));
        for (int i = 0; i < bodies.count; ++i) {
            if (parentIds[static_cast<std::size_t>(i)] == -2) continue;
            auto* body = new KaBodyObj;
            body->bodyId = i;
            body->parentBodyId = parentIds[static_cast<std::size_t>(i)];
            body->bodyName = KtStr("B").appendFormat("%d", i);
            body->scaleFactor = 1.0f + static_cast<float>(i);
            bodies.data[i] = body;
        }
    }
    ~Table() { bodies.deleteAll(); }
};

// Gives the ids in child order, so comparisons check the order as well as the membership.
std::vector<int> childIds(const KaBodyObj* body) {
    std::vector<int> ids;
    for (int i = 0; i < body->numChildren(); ++i) ids.push_back(body->child(i)->id());
    return ids;
}

TEST_F(KaBodyListTest, CopiesAndLinksTheBodiesUnderTheirParents) {
    Table table({-1, 0, 1, 0});
    KaBodyList list(table.bodies);

    ASSERT_EQ(list.bodies.count, 4);
    EXPECT_EQ(list.liveCount, 4);
    for (int i = 0; i < 4; ++i) {
        // Different addresses show that the list holds copies, which matters because the table
        // deletes its own bodies.
        EXPECT_NE(list.bodies.data[i], table.bodies.data[i]);
        EXPECT_TRUE(list.bodies.data[i]->bodyName == *table.bodies.data[i]->name());
        EXPECT_EQ(list.bodies.data[i]->scale(), table.bodies.data[i]->scale());
    }
    EXPECT_EQ(list.bodies.data[0]->parent(), nullptr);
    EXPECT_EQ(childIds(list.bodies.data[0]), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.bodies.data[2]->parent(), list.bodies.data[1]);
    EXPECT_EQ(childIds(list.bodies.data[1]), std::vector<int>{2});
    // The source table is not linked.
    EXPECT_EQ(table.bodies.data[1]->parent(), nullptr);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaBodyListTest, ABrokenParentEmptiesTheListWithAnError) {
    struct Case {
        std::vector<int> parentIds;
        const char* message;
    };
    // The parent id is beyond the table, then names an empty slot, then is -1 on a body other than
    // body 0.
    const Case cases[] = {
        {{-1, 0, 0, 7, 0}, "ERROR: Could not find parent body 7 for child body 3."},
        {{-1, 0, -2, 2}, "ERROR: Could not find parent body 2 for child body 3."},
        {{-1, 0, -1}, "ERROR: Body 2 has an invalid parent id."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Messages are global, so those of the previous case would otherwise be counted in this
        // one.
        ktGlobalMessages.clear();
        Table table(c.parentIds);
        KaBodyList list(table.bodies);
        // One bad parent discards the whole list, the bodies with good parents included.
        EXPECT_EQ(list.bodies.count, 0);
        EXPECT_EQ(list.liveCount, 0);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(KaBodyListTest, RingsOfParentIdsStayUnlinked) {
    // 2 and 3 name each other, 4 names itself, 5 hangs below the ring.
    Table table({-1, 0, 3, 2, 4, 2});
    KaBodyList list(table.bodies);

    EXPECT_EQ(list.liveCount, 6);
    EXPECT_EQ(list.bodies.data[1]->parent(), list.bodies.data[0]);
    for (int i : {2, 3, 4}) EXPECT_EQ(list.bodies.data[i]->parent(), nullptr) << i;
    // Body 5 is not on the ring itself, so it is still linked to 2, which has no parent.
    EXPECT_EQ(list.bodies.data[5]->parent(), list.bodies.data[2]);
    EXPECT_EQ(childIds(list.bodies.data[0]), std::vector<int>{1});
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaBodyListTest, LinkingAgainAndSettingItsOwnBodiesKeepTheTree) {
    Table table({-1, 0, 0});
    KaBodyList list(table.bodies);
    // Linking twice must not enter a child twice: body 0 keeps {1, 2} and does not get {1, 2, 1,
    // 2}.
    list.link();
    EXPECT_EQ(childIds(list.bodies.data[0]), (std::vector<int>{1, 2}));

    // The argument is the list's own array, so its contents have to survive being replaced by
    // themselves.
    list.setBodies(list.bodies);
    ASSERT_EQ(list.liveCount, 3);
    EXPECT_EQ(childIds(list.bodies.data[0]), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.bodies.data[2]->bodyName == "B2");
}

TEST_F(KaBodyListTest, CountsAndPrintsTheLiveBodies) {
    // The table has three slots but only two bodies; counting and printing pass over the empty
    // one.
    Table table({-1, -2, 0});
    KaBodyList list(table.bodies);
    EXPECT_EQ(list.liveCount, 2);

    std::ostringstream expected;
    list.bodies.data[0]->print(expected);
    list.bodies.data[2]->print(expected);
    std::ostringstream out;
    list.print(out);
    EXPECT_EQ(out.str(), expected.str());

    // Deleting directly bypasses the list. The slot must be set to null so that deleteAll does not
    // free the body again, and the count is brought up to date by countLive.
    delete list.bodies.data[2];
    list.bodies.data[2] = nullptr;
    list.countLive();
    EXPECT_EQ(list.liveCount, 1);
    list.deleteAll();
    EXPECT_EQ(list.bodies.count, 0);
    EXPECT_EQ(list.liveCount, 0);
}

}  // namespace
