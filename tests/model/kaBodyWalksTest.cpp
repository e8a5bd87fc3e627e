// The subtree walk over a model's bodies, and the model's own walks down the
// children that go through it, on children lists that a caller damaged.
#include "model/kaBodyWalks.h"

#include "ModelBuilderSupport.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using model_builder::putBody;
using model_builder::putPolygon;
using model_builder::vertex;

// Root (0) - one (1) - two (2) - three (3), each the only child of the one
// before. Body k holds a polygon of material 10 + k whose vertex flexes
// toward body 7, which does not exist.
void buildChain(KaModel& model) {
    putBody(model, 0, -1, "ReferenceSystemZero");
    const char* names[] = {"one", "two", "three"};
    for (int id = 1; id <= 3; ++id) {
        // Parents come before their children, because putBody links only to a parent that is
        // already in the table.
        putBody(model, id, id - 1, names[id - 1]);
        KaPolygon* polygon = putPolygon(model, id, 10 + id, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
        // No set of the ids 1 to 3 contains 7, so dropForeignFlex2Effects has one effect to drop
        // in each body.
        polygon->vertices.data[0].addEffect(new KaVertexFlex2Effect(0.5f, 7));
    }
}

// The two damages a caller can make through the public children arrays: a
// ring (three lists one among its children) and a body listed twice (one
// lists two a second time).
struct Damage {
    const char* name;
    // Works on a finished chain and changes only a children array; the parentBody links stay as
    // they were, so the two directions no longer agree.
    void (*apply)(KaModel&);
};
// The tests pick entries by index, and the last one takes the first entry for the ring, so the
// order matters.
const Damage damages[] = {
    {"ring", [](KaModel& model) { model.bodies.data[3]->children.append(model.bodies.data[1]); }},
    {"listed twice", [](KaModel& model) { model.bodies.data[1]->children.append(model.bodies.data[2]); }},
};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string idsOf(const std::set<int>& ids) {
    std::vector<std::string> words;
    for (int id : ids) words.push_back(std::to_string(id));
    return joined(words);
}

// The material of each body's polygon, bodies 1 to 3.
std::string polygonMaterials(const KaModel& model) {
    std::vector<std::string> words;
    for (int id = 1; id <= 3; ++id) words.push_back(std::to_string(model.bodies.data[id]->polygonList[0]->materialId));
    return joined(words);
}

// The ring leads from three back to one, and the double entry makes one's children two, four, two;
// neither may bring a second visit. The order 1 2 3 4 also shows that two's subtree is finished
// before its sibling four.
TEST(KaBodyWalksTest, BodySubtreeWalkVisitsEachBodyOnceDepthFirstAndMayChangeIt) {
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        KaModel model;
        buildChain(model);
        putBody(model, 4, 1, "four");  // one's second child
        damage.apply(model);

        std::vector<int> order;
        kaWalkBodySubtree(model.bodies.data[1], [&order](KaBody& body) {
            order.push_back(body.id());
            // Doubling counts the visits: a body visited once ends at 2, one visited twice would
            // end at 4.
            body.scaleFactor *= 2;
        });
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
        for (int id = 1; id <= 4; ++id) EXPECT_EQ(model.bodies.data[id]->scaleFactor, 2.0f) << id;

        std::vector<int> constOrder;
        // From a const top the visitor gets const bodies, and the top itself is visited first.
        const KaBody* top = model.bodies.data[0];
        kaWalkBodySubtree(top, [&constOrder](const KaBody& body) { constOrder.push_back(body.id()); });
        EXPECT_EQ(constOrder, (std::vector<int>{0, 1, 2, 3, 4}));
    }
}

TEST(KaBodyWalksTest, PrunedWalkBelowLeavesOutTheChildrenOfPrunedBodiesOnly) {
    // Three also listed under four: pruning two leaves out two's links, not
    // the bodies they lead to.
    const Damage threeUnderFour{"three under four too",
                                [](KaModel& model) { model.bodies.data[4]->children.append(model.bodies.data[3]); }};
    struct Case {
        const Damage& damage;
        // The visitor returns false for this id, which keeps the walk from following that body's
        // children; the body itself is still visited.
        int pruned;  // -1: none
        std::vector<int> order;
    };
    // With three also under four and two pruned, the walk visits 1 and 2, skips two's link to
    // three, goes on to 4 and reaches 3 from there: 1 2 4 3. Pruning one cuts off everything else.
    // The top, body 0, is in none of the orders, as the walk starts below it.
    const Case cases[] = {
        {damages[0], -1, {1, 2, 3, 4}}, {damages[1], -1, {1, 2, 3, 4}}, {damages[0], 2, {1, 2, 4}},
        {damages[1], 2, {1, 2, 4}},     {threeUnderFour, 2, {1, 2, 4, 3}}, {threeUnderFour, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage.name) + ", pruned at " + std::to_string(c.pruned));
        KaModel model;
        buildChain(model);
        putBody(model, 4, 1, "four");
        c.damage.apply(model);

        std::vector<int> order;
        const KaBodyObj* top = model.bodies.data[0];
        kaWalkPrunedBelow(top, [&](KaBodyObj& body) {
            order.push_back(body.id());
            return body.id() != c.pruned;
        });
        EXPECT_EQ(order, c.order);
    }
}

// Each visit returns the value for the body's children, here the path of ids so far, or nullopt to
// end the walk. stopAfter is asked when a subtree below the top is finished, not after each visit.
TEST(KaBodyWalksTest, WalkInTurnHandsEachBodyItsParentsValueAndStopsWhereTold) {
    struct Case {
        const char* name;
        int failing;   // the visit of this body ends the walk at once; -1: none
        int stopping;  // the visit of this body makes stopAfter true from then on; -1: none
        const char* visits;
        int asks;  // how often stopAfter was asked
    };
    // In the whole walk the subtrees end in the order three, two, four, one, which makes 4 asks. A
    // stop set while visiting two is first noticed after three's subtree, so three is still
    // visited and 1 ask is enough. Set at four, it is noticed at the third ask, after those for
    // three and two. The counts hold for both damages, so a link to a body already visited adds no
    // ask.
    const Case cases[] = {
        {"whole walk, asked after each subtree below the top", -1, -1, "0: 1:0 2:0/1 3:0/1/2 4:0/1", 4},
        {"a failing visit ends it at once", 2, -1, "0: 1:0 2:0/1", 0},
        {"a failing top", 0, -1, "0:", 0},
        {"a stop waits for the end of the next subtree", -1, 2, "0: 1:0 2:0/1 3:0/1/2", 1},
        {"a stop at the last body", -1, 4, "0: 1:0 2:0/1 3:0/1/2 4:0/1", 3},
    };
    for (const Case& c : cases) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(c.name) + " on a " + damage.name);
            KaModel model;
            buildChain(model);
            putBody(model, 4, 1, "four");
            damage.apply(model);

            std::vector<std::string> visits;
            bool stop = false;
            int asks = 0;
            const KaBody* top = model.bodies.data[0];
            kaWalkSubtreeInTurn(
                top, std::string(),
                [&](const KaBody& body, const std::string& handed) -> std::optional<std::string> {
                    visits.push_back(std::to_string(body.id()) + ":" + handed);
                    if (body.id() == c.stopping) stop = true;
                    if (body.id() == c.failing) return std::nullopt;
                    // The top is handed an empty string and returns "0"; one then returns "0/1",
                    // which both two and four are handed.
                    return handed.empty() ? std::to_string(body.id()) : handed + "/" + std::to_string(body.id());
                },
                [&] {
                    ++asks;
                    return stop;
                });
            EXPECT_EQ(joined(visits), c.visits);
            EXPECT_EQ(asks, c.asks);
        }
    }
}

// The optional last callback gets a body that a link leads to a second time, in place of another
// visit, and its answer decides whether the walk ends there.
TEST(KaBodyWalksTest, WalkInTurnTellsOfABodyReachedAgainAndEndsWhenTold) {
    struct Case {
        const Damage& damage;
        bool ends;  // what reachedAgain answers
        const char* visits;
        const char* reachedAgain;
    };
    // On the ring, one comes up again below three, before four has had its turn, so ending there
    // leaves four out. In the double listing the second entry of two stands behind four, so all
    // bodies are visited by then and ending changes nothing.
    const Case cases[] = {
        {damages[0], false, "0 1 2 3 4", "1"},
        {damages[0], true, "0 1 2 3", "1"},
        {damages[1], false, "0 1 2 3 4", "2"},
        {damages[1], true, "0 1 2 3 4", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage.name) + (c.ends ? ", ending" : ""));
        KaModel model;
        buildChain(model);
        putBody(model, 4, 1, "four");
        c.damage.apply(model);

        std::vector<std::string> visits, again;
        kaWalkSubtreeInTurn(
            model.bodies.data[0], 0,
            [&](KaBody& body, int) -> std::optional<int> {
                visits.push_back(std::to_string(body.id()));
                // The value is of no use here, but an empty optional would end the walk.
                return 0;
            },
            [] { return false; },
            [&](KaBody& body) {
                again.push_back(std::to_string(body.id()));
                return c.ends;
            });
        EXPECT_EQ(joined(visits), c.visits);
        EXPECT_EQ(joined(again), c.reachedAgain);
    }
}

TEST(KaBodyWalksTest, ModelWalksDownTheChildrenEndOnDamagedListsAndVisitEachBodyOnce) {
    // Each run turns its outcome into text, so that walks with quite different results fit one
    // table.
    struct Walk {
        const char* name;
        std::string (*run)(KaModel&);
        const char* onRing;
        const char* onBodyListedTwice;
    };
    const Walk walks[] = {
        {"collectSubtreeIds",
         [](KaModel& model) {
             std::set<int> bodyIds, materialIds;
             int highestId = -1;
             model.bodies.data[1]->collectSubtreeIds(bodyIds, highestId, materialIds);
             return idsOf(bodyIds) + " / " + std::to_string(highestId) + " / " + idsOf(materialIds);
         },
         "1 2 3 / 3 / 11 12 13", "1 2 3 / 3 / 11 12 13"},
        {"dropForeignFlex2Effects",
         [](KaModel& model) {
             // The set names the bodies that effects may still point to.
             const bool dropped = model.bodies.data[1]->dropForeignFlex2Effects({1, 2, 3});
             int left = 0;
             for (int id = 1; id <= 3; ++id) left += model.bodies.data[id]->polygonList[0]->vertices.data[0].effects.count;
             return std::string(dropped ? "dropped" : "kept") + ", " + std::to_string(left) + " left";
         },
         "dropped, 0 left", "dropped, 0 left"},
        {"kaTransferBodySubtree",
         [](KaModel& model) {
             // One slot for each id from 0 to 3, since a moved body keeps its id as its slot; slot
             // 0 stays null because the root is not moved.
             KtDArray<KaBody*> target(4);
             kaTransferBodySubtree(model.bodies, target, model.bodies.data[1]);
             std::vector<std::string> words;
             for (int id = 0; id < 4; ++id)
                 words.push_back(std::string(model.bodies.data[id] ? "here" : "-") + "/" + (target.data[id] ? "there" : "-"));
             // The moved bodies belong to the target now; their polygons stay
             // with the model, which deletes them.
             for (KaBody* body : target) delete body;
             return joined(words);
         },
         "here/- -/there -/there -/there", "here/- -/there -/there -/there"},
        {"leafBodies",
         [](KaModel& model) {
             KtList<KaBody*> leaves;
             // On the ring three has a child, one, so no body is a leaf and the list stays empty.
             model.leafBodies(leaves);
             std::vector<std::string> words;
             for (KaBody* body : KtListRange(leaves)) words.push_back(std::to_string(body->id()));
             return joined(words);
         },
         "", "3"},
        {"remapBodyMaterials",
         [](KaModel& model) {
             // The pairs overlap on purpose: a body remapped twice would go from 11 to 12 and on
             // to 13, so 12 13 14 proves a single change for each body.
             model.remapBodyMaterials(model.bodies.data[1], {{11, 12}, {12, 13}, {13, 14}});
             return polygonMaterials(model);
         },
         "12 13 14", "12 13 14"},
        {"bodyNames",
         [](KaModel& model) {
             std::set<KtStr> names;
             // The set sorts the names, hence "one three two", and the root's name is not among
             // them.
             model.bodyNames(names);
             std::vector<std::string> words;
             for (const KtStr& name : names) words.push_back(name.c_str());
             return joined(words);
         },
         "one three two", "one three two"},
    };
    for (const Walk& walk : walks) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(walk.name) + " on a " + damage.name);
            // Some walks move bodies or change materials and effects, so each run gets a model of
            // its own.
            KaModel model;
            buildChain(model);
            damage.apply(model);
            // The address tells which damage is in use; this works only because the loop variable
            // is a reference to the array's element, not a copy.
            EXPECT_EQ(walk.run(model), &damage == &damages[0] ? walk.onRing : walk.onBodyListedTwice);
        }
    }
}

}  // namespace
