/*
 * Checks how two models are matched body by body, and the helpers that look for bodies driven by
 * variables. Most tests build two small rigs, each a model with its mapping, run the match from
 * the roots down and compare the result and the name pairs written. A slow recursive version of
 * the rule serves as a second opinion on random trees, where both must agree on the result and on
 * the pairs. Further tests cover tolerances, locked variables, missing roots, null children, very
 * deep chains and child lists that form rings.
 */
#include "animation/kaModelMatching.h"

#include "PoseTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaTransformWrapper.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/KaUnlockedTransform.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using pose_test::translated;

using Channels = std::vector<std::pair<int, int>>;

// A body map of simple transforms: (channel code, variable id) in list order.
KaUnlockedBodyMap* bodyMapOf(int bodyId, const Channels& channels) {
    auto* map = new KaUnlockedBodyMap;
    map->bodyId = bodyId;
    for (const auto& [code, id] : channels) map->appendTransform(code, id);
    return map;
}

// A model with its mapping. Each body is given with its id, parent id, name,
// rest translation and the channels (code, variable id) of its body map; a
// body without channels has no body map.
struct Rig {
    struct Body {
        int id;
        int parentId;
        const char* name;
        // Rest position and channels may be left out of a list. The body then rests at its
        // parent's origin and gets no body map, which makes it undriven.
        float x = 0;
        Channels channels = {};
    };

    KaModel model;
    KaMapping mapping;

    Rig() { model.addRootBody(); }
    Rig(std::initializer_list<Body> bodies) {
        // The root comes first because bodies with parent id 0 hang from it.
        model.addRootBody();
        for (const Body& body : bodies) {
            model.addBody(body.id, body.parentId, body.name, translated(body.x, 0, 0));
            if (!body.channels.empty()) mapping.addBodyMap(bodyMapOf(body.id, body.channels));
        }
        mapping.recountVariables();
    }

    // The id is used directly as an index without a check, so it must belong to a body of this
    // rig.
    KaBody* body(int id) const { return model.bodies.data[id]; }
};

using Names = std::vector<std::pair<std::string, std::string>>;

// The pairs come out in the order of the map's keys, so the expected lists have to be sorted by
// the first name, as in Hips, ReferenceSystemZero, Spine.
Names namesOf(const KaBodyNameMap& map) {
    Names names;
    for (const auto& [from, to] : map) names.emplace_back(from.c_str(), to.c_str());
    return names;
}

std::vector<int> idsOf(const KtList<KaBody*>& bodies) {
    std::vector<int> ids;
    for (KaBody* const& body : KtListRange(bodies)) ids.push_back(body->id());
    return ids;
}

const Channels rotatesZ = {{6, 1}};

TEST(kaModelMatching, RootsMatchWithinTheTolerance) {
    struct Case {
        float offset;
        bool matches;
    };
    // The offset goes into the y translation of b's root alone. The tolerance lies between the two
    // values, so the first counts as equal and the second does not.
    for (const Case& c : {Case{0.0005f, true}, Case{0.002f, false}}) {
        Rig a({{1, 0, "Spine", 1, rotatesZ}});
        Rig b({{1, 0, "Spine", 1, rotatesZ}});
        b.body(0)->coordSystem.m[13] = c.offset;
        // The earlier pair shows what happens to the caller's map: a successful match replaces its
        // contents, and a failed one leaves them as they were.
        KaBodyNameMap names{{"old", "pair"}};
        EXPECT_EQ(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false), c.matches) << c.offset;
        if (c.matches) {
            EXPECT_EQ(namesOf(names), (Names{{"ReferenceSystemZero", "ReferenceSystemZero"}, {"Spine", "Spine"}}));
        } else {
            EXPECT_EQ(namesOf(names), (Names{{"old", "pair"}}));
        }
    }
}

TEST(kaModelMatching, UndrivenSubtreesMatchWhateverTheirShapeAndGiveNoPairs) {
    // The hips are driven and must correspond, but nothing below them is. One leg with a foot
    // therefore matches three loose children at other positions, and no names below the hips are
    // paired.
    Rig a({{1, 0, "Hips", 0, rotatesZ}, {2, 1, "LeftLeg", 1}, {3, 2, "LeftFoot", 2}});
    Rig b({{1, 0, "Hips", 0, rotatesZ}, {5, 1, "Tail", 7}, {6, 1, "Fin", 3}, {7, 1, "Horn", 4}});
    KaBodyNameMap names;
    EXPECT_TRUE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    EXPECT_EQ(namesOf(names), (Names{{"Hips", "Hips"}, {"ReferenceSystemZero", "ReferenceSystemZero"}}));
}

TEST(kaModelMatching, SecondClaimOnOneChildFails) {
    // Both children of a's hub match only b's "L", which the first claims.
    Rig a({{1, 0, "Hub", 0, rotatesZ}, {2, 1, "L", 1, {{4, 2}}}, {3, 1, "R", 1, {{4, 2}}}});
    // "Q" rests at 5 and fits neither child of a, which both rest at 1. "R" is left with "L" as
    // its only candidate and takes it whatever its name, but "L" is already claimed, so the match
    // fails.
    Rig b({{1, 0, "Hub", 0, rotatesZ}, {2, 1, "L", 1, {{4, 2}}}, {3, 1, "Q", 5, {{4, 2}}}});
    KaBodyNameMap names{{"kept", "kept"}};
    EXPECT_FALSE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    EXPECT_EQ(namesOf(names), (Names{{"kept", "kept"}}));
}

TEST(kaModelMatching, SeveralCandidatesAreToldApartByName) {
    // With two candidates the name has to decide. R and L are found in either order, X and Y give
    // no equal name, and two children called L leave the choice open, so the last two cases fail.
    struct Case {
        const char* firstName;
        const char* secondName;
        bool matches;
    };
    // Both children of b's hub match either child of a's hub.
    for (const Case& c : {Case{"R", "L", true}, Case{"X", "Y", false}, Case{"L", "L", false}}) {
        Rig a({{1, 0, "Hub", 0, rotatesZ}, {2, 1, "L", 1, {{4, 2}}}, {3, 1, "R", 1, {{4, 2}}}});
        Rig b({{1, 0, "Hub", 0, rotatesZ}, {2, 1, c.firstName, 1, {{4, 2}}}, {3, 1, c.secondName, 1, {{4, 2}}}});
        KaBodyNameMap names;
        EXPECT_EQ(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false), c.matches)
            << c.firstName << c.secondName;
        if (c.matches) {
            EXPECT_EQ(namesOf(names),
                      (Names{{"Hub", "Hub"}, {"L", "L"}, {"R", "R"}, {"ReferenceSystemZero", "ReferenceSystemZero"}}));
        }
    }
}

TEST(kaModelMatching, NamePairsAreWrittenForCandidatesNotChosen) {
    // Each child of a's hub has two candidates in b; matching each candidate's
    // subtree writes the pair of "Hand", so the pair written last stays.
    const Channels bends = {{4, 2}};
    Rig a({{1, 0, "Hub", 0, rotatesZ}, {2, 1, "L", 1, bends}, {3, 1, "R", 1, bends}, {4, 2, "Hand", 1, bends},
           {5, 3, "Hand", 1, bends}});
    Rig b({{1, 0, "Hub", 0, rotatesZ}, {2, 1, "L", 1, bends}, {3, 1, "R", 1, bends}, {4, 2, "Hand_l", 1, bends},
           {5, 3, "Hand_r", 1, bends}});
    KaBodyNameMap names;
    EXPECT_TRUE(kaMatchBodies(a.body(0), b.body(0), a.mapping, b.mapping, names, false));
    // Both "L" and "R" try b's children in list order, so "Hand" is paired with "Hand_l" and then
    // "Hand_r" each time. The root has no pair because kaMatchBodies names only bodies below the
    // two it is given, while kaMatchModels adds the roots.
    EXPECT_EQ(namesOf(names), (Names{{"Hand", "Hand_r"}, {"Hub", "Hub"}, {"L", "L"}, {"R", "R"}}));
}

// The matching rule read straight from its statement, by recursion (the
// generated trees are shallow): where either side has a driven body below,
// each child of a takes, among the children of b that may correspond to it
// and whose subtrees match, the only one or the one of its name.
bool isDriven(const KaBodyObj& body, const KaMapping& mapping) {
    // A body without a body map counts as undriven.
    const KaUnlockedBodyMap* map = mapping.findBodyMap(body.id());
    return map && (map->hasDrivenRotation() || map->hasDrivenTranslation());
}

bool drivenBelow(const KaBodyObj& body, const KaMapping& mapping) {
    // The body itself is not looked at, only what lies below it. Child pointers are followed
    // unchecked, which holds for the generated trees, as they have no null children.
    for (int c = 0; c < body.numChildren(); ++c)
        if (isDriven(*body.child(c), mapping) || drivenBelow(*body.child(c), mapping)) return true;
    return false;
}

// A null name is read as the empty string, so two unnamed bodies have equal names.
KtStr nameOf(const KaBodyObj& body) { return body.name()->isNull() ? KtStr("") : *body.name(); }

bool matchByTheRule(const KaBodyObj& a, const KaBodyObj& b, const KaMapping& mappingA, const KaMapping& mappingB,
                    KaBodyNameMap& names, bool freeTranslations) {
    // This has to come before the child counts are compared, since two undriven subtrees match
    // even when their shapes differ.
    if (!drivenBelow(a, mappingA) && !drivenBelow(b, mappingB)) return true;
    if (a.numChildren() != b.numChildren()) return false;
    std::vector<bool> claimed(static_cast<std::size_t>(b.numChildren()), false);
    for (int i = 0; i < a.numChildren(); ++i) {
        const KaBodyObj& p = *a.child(i);
        const KaUnlockedBodyMap* mapP = mappingA.findBodyMap(p.id());
        // The number of candidates decides later which index is used: the last one found if it is
        // the only one, or the one with the equal name if there are several.
        int candidates = 0;
        int last = -1;
        int named = -1;
        for (int j = 0; j < b.numChildren(); ++j) {
            const KaBodyObj& s = *b.child(j);
            const KaUnlockedBodyMap* mapS = mappingB.findBodyMap(s.id());
            // Two bodies without body maps may correspond, but a map on one side only, or two
            // unequal maps, rules the pair out.
            if ((mapP || mapS) && (!mapP || !mapS || !mapP->equals(*mapS))) continue;
            if (!kaSameRestRotation(&p, &s)) continue;
            // The rest position is ignored only if the body's translation is itself driven. Since
            // the maps are equal by now, asking a's side is enough.
            const bool free = freeTranslations && mapP && mapP->hasDrivenTranslation();
            if (!free && !kaSameRestTranslation(&p, &s)) continue;
            // The recursion writes name pairs even if this candidate fails or is not chosen later.
            // Skipping a candidate early would therefore change the names, which are compared too.
            if (!matchByTheRule(p, s, mappingA, mappingB, names, freeTranslations)) continue;
            ++candidates;
            last = j;
            if (nameOf(p) == nameOf(s)) {
                // A second candidate of the same name ends the whole match at once, as the name
                // can no longer tell them apart.
                if (named >= 0) return false;
                named = j;
            }
        }
        // Without candidates, last is still -1 and the match fails. A single candidate is taken
        // even under another name, and with several a missing equal name leaves -1.
        const int chosen = candidates <= 1 ? last : named;
        if (chosen < 0 || claimed[static_cast<std::size_t>(chosen)]) return false;
        claimed[static_cast<std::size_t>(chosen)] = true;
        names[nameOf(p)] = nameOf(*b.child(chosen));
    }
    for (const bool taken : claimed)
        if (!taken) return false;
    return true;
}

// A random tree of a few bodies below the root, names, rest positions and
// body maps drawn from small pools so that equal maps, equal frames and
// equal names meet; b is a copy of a, in some rounds with a few of them
// changed.
void randomRigs(std::mt19937& random, Rig& a, Rig& b) {
    // An empty entry gives a body without a body map, so undriven bodies turn up among the driven
    // ones.
    const Channels maps[] = {{}, rotatesZ, {{4, 2}}, {{5, 3}, {6, 1}}, {{1, 4}}};
    const char* names[] = {"A", "B", "C", nullptr};
    const int count = 1 + static_cast<int>(random() % 10);
    // Both rigs restart their own generator from this seed and draw four values per body from it.
    // Unchanged bodies of b therefore equal those of a, even after a changed one.
    const unsigned seed = static_cast<unsigned>(random());
    const bool changes = random() % 2 == 0;
    for (Rig* rig : {&a, &b}) {
        std::mt19937 shape(seed);
        for (int id = 1; id <= count; ++id) {
            // The shared generator is drawn from only for b and only in rounds with changes, where
            // about one body in eight is altered.
            const bool changed = rig == &b && changes && random() % 8 == 0;
            // The remainder is below id, so the parent is the root or a body already added. No
            // change is mixed in here, so both trees keep the same shape.
            const int parent = static_cast<int>(shape() % static_cast<unsigned>(id));
            const char* name = names[(shape() + (changed ? random() : 0)) % 4];
            // Rest positions are 0 or 1, which makes equal frames among siblings common and brings
            // the choice by name into play.
            const float x = static_cast<float>((shape() + (changed ? random() : 0)) % 2);
            const Channels& channels = maps[(shape() + (changed ? random() : 0)) % 5];
            rig->model.addBody(id, parent, name, translated(x, 0, 0));
            if (!channels.empty()) rig->mapping.addBodyMap(bodyMapOf(id, channels));
        }
        rig->mapping.recountVariables();
    }
}

TEST(kaModelMatching, GeneratedTreesMatchAsTheRuleSays) {
    // The fixed seed makes each run draw the same trees, so a round number printed by a failure
    // can be reached again.
    std::mt19937 random(17);
    for (int round = 0; round < 2000; ++round) {
        Rig a;
        Rig b;
        randomRigs(random, a, b);
        const bool freeTranslations = random() % 2 == 0;
        KaBodyNameMap names{{"old", "pair"}};
        // The reference starts from the same old pair and never clears the map, so equal names at
        // the end also mean that kaMatchBodies keeps earlier entries.
        KaBodyNameMap expectedNames = names;
        const bool expected =
            matchByTheRule(*a.body(0), *b.body(0), a.mapping, b.mapping, expectedNames, freeTranslations);
        ASSERT_EQ(kaMatchBodies(a.body(0), b.body(0), a.mapping, b.mapping, names, freeTranslations), expected)
            << round;
        // The names are compared for failed matches as well, so the pairs written before the
        // failure have to agree too.
        ASSERT_EQ(namesOf(names), namesOf(expectedNames)) << round;
    }
}

TEST(kaModelMatching, FreeTranslationsIgnoreTheRestPositionOfTranslatedBodies) {
    struct Case {
        Channels channels;
        bool freeTranslations;
        bool matches;
    };
    const Channels slides = {{1, 1}, {6, 2}};
    // The hips rest at 0 and 3. They match only when free translations are asked for and the
    // translation is driven. With rotatesZ the flag changes nothing, because no translation is
    // driven and the positions still count.
    for (const Case& c : {Case{slides, true, true}, Case{slides, false, false}, Case{rotatesZ, true, false}}) {
        Rig a({{1, 0, "Hips", 0, c.channels}});
        Rig b({{1, 0, "Hips", 3, c.channels}});
        EXPECT_EQ(kaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, c.freeTranslations), c.matches)
            << c.freeTranslations << " " << c.channels.size();
    }
}

TEST(kaModelMatching, BodyMapsMustAgreeWithTheirLockedSets) {
    KaLockedVariableSet locked;
    locked.enabled = true;
    // Variable 1 is the one that drives the hips. Locking it on one side makes the equal maps
    // differ, locking it on both sides makes them agree again, and an empty set counts like none.
    locked.ids.insert(1);
    KaLockedVariableSet empty;
    struct Case {
        const KaLockedVariableSet* lockedA;
        const KaLockedVariableSet* lockedB;
        bool matches;
    };
    for (const Case& c : {Case{&locked, nullptr, false}, Case{&locked, &empty, false}, Case{&empty, nullptr, true},
                          Case{&locked, &locked, true}}) {
        Rig a({{1, 0, "Hips", 0, rotatesZ}});
        Rig b({{1, 0, "Hips", 0, rotatesZ}});
        a.mapping.lockedVariables = c.lockedA;
        b.mapping.lockedVariables = c.lockedB;
        EXPECT_EQ(kaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false), c.matches);
    }
    // Different transforms, and a body map on one side only.
    Rig a({{1, 0, "Hips", 0, rotatesZ}});
    Rig b({{1, 0, "Hips", 0, {{5, 1}}}});
    // The hips of c have no body map and those of d have one, so they cannot correspond although
    // the legs below are alike. Matching c with itself shows that two missing maps are no
    // obstacle.
    Rig c({{1, 0, "Hips", 0}, {2, 1, "Leg", 0, rotatesZ}});
    Rig d({{1, 0, "Hips", 0, {{4, 2}}}, {2, 1, "Leg", 0, rotatesZ}});
    EXPECT_FALSE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    EXPECT_FALSE(kaMatchModels(c.model, c.mapping, d.model, d.mapping, nullptr, false));
    EXPECT_TRUE(kaMatchModels(c.model, c.mapping, c.model, c.mapping, nullptr, false));
}

TEST(kaModelMatching, RestRotationsCompareTheUpperThreeByThree) {
    Rig a({{1, 0, "Hips", 0, rotatesZ}});
    Rig b({{1, 0, "Hips", 0, rotatesZ}});
    // This element belongs to the rotation part, so the rotation test fails while the translation
    // test still passes. The smaller value below lies within the tolerance.
    b.body(1)->coordSystem.m[1] = 0.0015f;
    EXPECT_FALSE(kaSameRestRotation(a.body(1), b.body(1)));
    EXPECT_TRUE(kaSameRestTranslation(a.body(1), b.body(1)));
    EXPECT_FALSE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    b.body(1)->coordSystem.m[1] = 0.0009f;
    EXPECT_TRUE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, nullptr, false));
    // A null body on either side compares as different and is not followed.
    EXPECT_FALSE(kaSameRestRotation(a.body(1), nullptr));
    EXPECT_FALSE(kaSameRestTranslation(nullptr, b.body(1)));
}

TEST(kaModelMatching, ModelsWithoutRootDoNotMatch) {
    Rig a({{1, 0, "Hips", 0, rotatesZ}});
    KaModel empty;
    KaMapping none;
    KaBodyNameMap names{{"kept", "kept"}};
    // No root was added to the empty model. Even two such models do not match, and the caller's
    // names stay untouched.
    EXPECT_FALSE(kaMatchModels(a.model, a.mapping, empty, none, &names, false));
    EXPECT_FALSE(kaMatchModels(empty, none, empty, none, &names, false));
    EXPECT_EQ(namesOf(names), (Names{{"kept", "kept"}}));
    KtList<KaBody*> driven;
    kaCollectDrivenBodies(driven, empty, none);
    EXPECT_EQ(driven.count, 0);
}

TEST(kaModelMatching, NullChildrenAreNeitherCountedNorClaimedAndNullNamesKeyAsEmpty) {
    Rig a({{1, 0, "Hips", 0, rotatesZ}});
    Rig b({{1, 0, "Hips", 0, rotatesZ}});
    // The roots' child lists now have one and two entries, yet the match must succeed, so the null
    // one may not enter the comparison of counts.
    b.body(0)->children.append(nullptr);
    a.body(1)->bodyName = KtStr();
    b.body(1)->bodyName = KtStr();
    KaBodyNameMap names;
    EXPECT_TRUE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    EXPECT_EQ(namesOf(names), (Names{{"", ""}, {"ReferenceSystemZero", "ReferenceSystemZero"}}));
    EXPECT_TRUE(kaHasDrivenDescendant(b.body(0), b.mapping));
    KtList<KaBody*> driven;
    kaCollectDrivenBodies(driven, b.model, b.mapping);
    EXPECT_EQ(idsOf(driven), (std::vector<int>{1}));
    EXPECT_FALSE(kaHasDrivenDescendant(nullptr, b.mapping));
}

TEST(kaModelMatching, DrivenChannelsAreTheDrivenTransformOfEachChannel) {
    // Channel code n belongs in entry n - 1, so code 1 lands in out[0] and code 6 in out[5],
    // whatever the order of the list. Code 5 has variable 0, which drives nothing, so out[4] is
    // null.
    KaUnlockedTransformList list;
    list.appendTransform(5, 0);
    list.appendCombTransform(1, transform_test::ints({2}), transform_test::floats({0.5f}), 0);
    list.appendTransform(6, 3);
    KaUnlockedTransform* out[6];
    kaDrivenChannels(out, &list);
    EXPECT_EQ(out[0], list.data[1]);
    EXPECT_EQ(out[5], list.data[2]);
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(out[i], nullptr) << i;
    // Without a list all six entries are still written, which clears the two pointers left from
    // the call before.
    kaDrivenChannels(out, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], nullptr) << i;
    list.deleteAll();
}

TEST(kaModelMatching, TopmostDrivenBodiesAreCollectedInChildOrder) {
    Rig rig({{1, 0, "Pelvis", 0, rotatesZ},
             {2, 1, "Spine", 0, {{4, 2}}},
             {3, 0, "Prop", 0},
             {4, 3, "Lid", 0, {{5, 3}}},
             {5, 0, "Camera", 0, {{1, 4}}}});
    KtList<KaBody*> driven;
    kaCollectDrivenBodies(driven, rig.model, rig.mapping);
    // Body 2 is driven but lies below the driven body 1, so it is left out. Body 3 is undriven, so
    // the search goes on below it and finds body 4 before body 5.
    EXPECT_EQ(idsOf(driven), (std::vector<int>{1, 4, 5}));
    EXPECT_TRUE(kaHasDrivenDescendant(rig.body(0), rig.mapping));
    EXPECT_TRUE(kaHasDrivenDescendant(rig.body(1), rig.mapping));
    // The spine is driven itself but has nothing below it, and a body does not count as its own
    // descendant.
    EXPECT_FALSE(kaHasDrivenDescendant(rig.body(2), rig.mapping));
    EXPECT_TRUE(kaHasDrivenDescendant(rig.body(3), rig.mapping));
}

TEST(kaModelMatching, DeepChainsAreWalkedWithoutTheCallStack) {
    constexpr int depth = 20000;
    const auto chain = [](Rig& rig, const char* suffix) {
        for (int id = 1; id <= depth; ++id)
            rig.model.addBody(id, id - 1, (std::string("B") + std::to_string(id) + suffix).c_str(), translated(1, 0, 0));
        // Only the lowest body is driven, so each walk has to go down the whole chain before it
        // finds anything.
        rig.mapping.addBodyMap(bodyMapOf(depth, rotatesZ));
    };
    Rig a;
    Rig b;
    chain(a, "");
    chain(b, "_b");
    EXPECT_TRUE(kaHasDrivenDescendant(a.body(0), a.mapping));
    KtList<KaBody*> driven;
    kaCollectDrivenBodies(driven, a.model, a.mapping);
    EXPECT_EQ(idsOf(driven), (std::vector<int>{depth}));
    KaBodyNameMap names;
    EXPECT_TRUE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    // Each body is the only candidate at its level and is paired in spite of the suffix. That
    // gives 20000 pairs, and the roots add one more.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(depth + 1));
    EXPECT_EQ(names[KtStr("B20000")], KtStr("B20000_b"));
}

TEST(kaModelMatching, ChildRingsEndEveryWalk) {
    Rig a({{1, 0, "Hips", 0}, {2, 1, "Leg", 0}, {3, 2, "Foot", 0, rotatesZ}});
    Rig b({{1, 0, "Hips", 0}, {2, 1, "Leg", 0}, {3, 2, "Foot", 0, rotatesZ}});
    // The foot lists the hips, and the leg lists itself, as children.
    a.body(3)->children.append(a.body(1));
    // The leg of a now has two entries in its child list and that of b one. The models still have
    // to match, so an entry that leads back to a body already on the way down does not count as a
    // child.
    a.body(2)->children.append(a.body(2));
    b.body(3)->children.append(b.body(1));
    // The ring does not make the foot its own descendant.
    EXPECT_FALSE(kaHasDrivenDescendant(a.body(3), a.mapping));
    EXPECT_TRUE(kaHasDrivenDescendant(a.body(1), a.mapping));
    KtList<KaBody*> driven;
    // The walk comes back to the hips through the foot, yet it must end and list the foot once.
    kaCollectDrivenBodiesBelow(driven, a.body(1), a.mapping);
    EXPECT_EQ(idsOf(driven), (std::vector<int>{3}));
    KaBodyNameMap names;
    EXPECT_TRUE(kaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    EXPECT_EQ(namesOf(names), (Names{{"Foot", "Foot"}, {"Hips", "Hips"}, {"Leg", "Leg"},
                                     {"ReferenceSystemZero", "ReferenceSystemZero"}}));
}

}  // namespace
