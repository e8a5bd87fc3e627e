/*
 * Builds vertex sets and effect records in memory, without parsing, and checks who owns what when
 * they are copied, assigned, appended, renumbered or deleted. The helpers flex and blend make
 * records by value, the containers take them in, and describe turns the result into strings that
 * are compared whole. Most cases change one object and then look at the other, since a shared
 * record would show the change in both. Self-assignment and self-append are covered because source
 * and target are then the same storage.
 */
#include "textmodel/KaMDVertices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The weight is fixed at 0.5, since describe shows only bodies and vertex numbers.
KaMDFlexVEffects flex(const char* body, std::vector<int> vertices) {
    KaMDFlexVEffects record;
    record.body = body;
    for (int vertex : vertices) record.weights.append({0.5f, vertex});
    return record;
}

// Each vector is 1 0 0. Neither the vectors' directions nor the slider index appears in describe,
// so a mistake in those goes unnoticed by tests that compare its output.
KaMDBlendVEffects blend(const char* group, int slider, std::vector<int> vertices) {
    KaMDBlendVEffects record;
    record.sliderGroup = group;
    record.sliderIndex = slider;
    for (int vertex : vertices) record.vectors.append({1, 0, 0, vertex});
    return record;
}

// "F:body:v,v" and "B:group:v,v" for every record, BLEND records first.
std::vector<std::string> describe(const KaMDVEffects& effects) {
    // Each vertex is followed by a comma, the last one too, so vertices 1 and 2 give
    // "B:face:1,2,".
    std::vector<std::string> out;
    for (const KaMDBlendVEffects* b : effects.blendEffects) {
        std::string s = "B:" + std::string(b->sliderGroup.c_str()) + ":";
        for (const auto& v : b->vectors) s += std::to_string(v.vertex) + ",";
        out.push_back(s);
    }
    for (const KaMDFlexVEffects* f : KtListRange(effects.flexEffects)) {
        std::string s = "F:" + std::string(f->body.c_str()) + ":";
        for (const auto& w : f->weights) s += std::to_string(w.vertex) + ",";
        out.push_back(s);
    }
    return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(KaMDVEffects, CopiesAreDeepAndAssignmentReplaces) {
    KaMDVEffects effects;
    effects.addFlex(flex("arm", {3}));
    effects.addBlend(blend("face", 1, {1, 2}));

    KaMDVEffects copy(effects);
    EXPECT_EQ(describe(copy), (Lines{"B:face:1,2,", "F:arm:3,"}));
    // One record of each kind is changed in the copy. The source must still describe itself as
    // before, which fails if the copy took over pointers.
    copy.blendEffects.data[0]->vectors.data[0].vertex = 9;
    KtList<KaMDFlexVEffects*>::cellOf(copy.flexEffects.head)->body = "leg";
    EXPECT_EQ(describe(effects), (Lines{"B:face:1,2,", "F:arm:3,"}));

    KaMDVEffects assigned;
    assigned.addFlex(flex("old", {1}));
    assigned = effects;
    // Assigning to itself must keep the records; deleting the old ones before copying would leave
    // nothing to copy.
    assigned = assigned;
    EXPECT_EQ(describe(assigned), (Lines{"B:face:1,2,", "F:arm:3,"}));

    assigned.clear();
    EXPECT_EQ(assigned.flexEffects.count, 0);
    EXPECT_EQ(assigned.blendEffects.count, 0);
}

TEST(KaMDVEffects, AppendCopiesBlendThenFlexAndMayAppendItself) {
    KaMDVEffects target;
    target.addFlex(flex("a", {1}));
    KaMDVEffects other;
    other.addFlex(flex("b", {2}));
    other.addBlend(blend("g", 0, {3}));
    target.append(other);
    EXPECT_EQ(describe(target), (Lines{"B:g:3,", "F:a:1,", "F:b:2,"}));
    EXPECT_EQ(describe(other), (Lines{"B:g:3,", "F:b:2,"}));

    // Source and target are the same here, so each record must be doubled once. A loop that
    // followed the growing list to its end would go on copying its own additions.
    other.append(other);
    EXPECT_EQ(describe(other), (Lines{"B:g:3,", "B:g:3,", "F:b:2,", "F:b:2,"}));
}

TEST(KaMDVEffects, OffsetVertexIndicesRaisesEveryWeightAndVector) {
    KaMDVEffects effects;
    effects.addFlex(flex("arm", {3, 4}));
    effects.addBlend(blend("face", 0, {1}));
    // Adding 10 turns vertices 3 and 4 into 13 and 14, and 1 into 11.
    effects.offsetVertexIndices(10);
    EXPECT_EQ(describe(effects), (Lines{"B:face:11,", "F:arm:13,14,"}));
    effects.deleteFlexEffects();
    EXPECT_EQ(describe(effects), (Lines{"B:face:11,"}));
}

TEST(KaMDFlexVEffects, HasUniqueVerticesFindsAnyRepeatedVertex) {
    // A record without weights has no repeats and counts as unique. The repeated 1 in the third
    // case is not adjacent to the first, so comparing neighbours alone would miss it.
    EXPECT_TRUE(flex("a", {}).hasUniqueVertices());
    EXPECT_TRUE(flex("a", {3, 1, 2}).hasUniqueVertices());
    EXPECT_FALSE(flex("a", {3, 1, 2, 1}).hasUniqueVertices());
    EXPECT_FALSE(flex("a", {5, 5}).hasUniqueVertices());
}

TEST(KaMDVertices, CopyAssignAndClear) {
    KaMDVertices set;
    set.name = "arm_vertices";
    set.coordinates.append({1, 2, 3});
    set.effects.addFlex(flex("hand", {1}));
    // Compares addresses: recordName must give the name member itself, not a copy.
    EXPECT_EQ(&set.recordName(), &set.name);

    KaMDVertices copy(set);
    copy.coordinates.data[0].x = 7;
    copy.effects.offsetVertexIndices(1);
    EXPECT_EQ(set.coordinates.data[0].x, 1.0f);
    EXPECT_EQ(describe(set.effects), (Lines{"F:hand:1,"}));

    KaMDVertices assigned;
    // The target starts with more points than the source and with a BLEND, so anything left over
    // from before the assignment would show.
    assigned.coordinates.append({0, 0, 0});
    assigned.coordinates.append({0, 0, 0});
    assigned.effects.addBlend(blend("g", 0, {2}));
    assigned = set;
    assigned = assigned;
    EXPECT_EQ(assigned.name, "arm_vertices");
    EXPECT_EQ(assigned.coordinates.count, 1);
    EXPECT_EQ(describe(assigned.effects), (Lines{"F:hand:1,"}));

    KaMDVEffects extra;
    extra.addBlend(blend("face", 2, {1}));
    assigned.appendEffects(extra);
    EXPECT_EQ(describe(assigned.effects), (Lines{"B:face:1,", "F:hand:1,"}));
    assigned.clearEffects();
    EXPECT_EQ(describe(assigned.effects), Lines{});

    set.clear();
    EXPECT_TRUE(set.name.isNull());
    EXPECT_EQ(set.coordinates.count, 0);
    EXPECT_EQ(set.effects.flexEffects.count, 0);
}

TEST(KaMDVertices, SetsOwnedThroughArraysAreDeletedByName) {
    KtDArray<KaMDVertices*> sets;
    for (const char* name : {"a", "b", "a", "c"}) {
        auto* set = new KaMDVertices;
        set->name = name;
        set->effects.addFlex(flex("x", {1}));
        set->effects.addBlend(blend("g", 0, {1}));
        sets.append(set);
    }
    // Both sets named "a" go, and the others keep their order.
    sets.deleteNamed("a");
    ASSERT_EQ(sets.count, 2);
    EXPECT_EQ(sets.data[0]->name, "b");
    EXPECT_EQ(sets.data[1]->name, "c");
    sets.deleteAll();  // the destructor deletes the effect records (the leak check would tell)
    EXPECT_EQ(sets.count, 0);
}

TEST(KaMDVertices, VertexSetNameOfABody) {
    EXPECT_EQ(kaMDVerticesName("left_arm"), "left_arm_vertices");
    // A null body name leaves just the suffix.
    EXPECT_EQ(kaMDVerticesName(KtStr()), "_vertices");
    // The suffix length leaves out the terminating null: "x_vertices" has 1 + 9 = 10 characters.
    EXPECT_EQ(kaMDVerticesName("x").length(), 1 + kaVerticesSuffixLength);
}
