// Arrays of effect lists, one list per vertex, as the text model's conversion
// builds them: freeing the array frees the lists and their cells but leaves
// the effects, which belong to their vertices.
#include <gtest/gtest.h>

#include "model/KaVertexEffect.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

TEST(VertexEffectListArray, FreeAllEmptiesEveryListAndLeavesTheEffects) {
    KaVertexFlexEffect first;
    KaVertexFlexEffect second;
    KtArray<KtList<Ka_VertexEffect*>> perVertex(3);
    perVertex.data[0].append(&first);
    perVertex.data[0].append(&second);
    perVertex.data[2].append(&second);

    perVertex.freeAll();
    EXPECT_EQ(perVertex.count, 0);
    EXPECT_EQ(perVertex.data, nullptr);
    // The effects on the stack are still alive: deleting them through the
    // lists would have been caught by the address checker.
    EXPECT_EQ(first.aliveTag, Ka_VertexEffect::aliveMarker);
    EXPECT_EQ(second.aliveTag, Ka_VertexEffect::aliveMarker);

    KtArray<KtList<Ka_VertexEffect*>> destroyed(2);
    destroyed.data[1].append(&first);
}  // the destructor frees the remaining list the same way
