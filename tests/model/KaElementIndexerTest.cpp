/*
 * Compares two ways of finding an element's position from its pointer. The search indexer looks
 * through the caller's vector at each lookup, so it follows changes to that vector, while the map
 * indexer knows only what setIndex and remove have told it. Both answer -1 for an element they do
 * not find, but they differ on repeats: the search gives the first position, the map the one set
 * last.
 */
#include "model/KaElementIndexer.h"

#include "model/KaPolygon.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(KaElementIndexerTest, SearchIndexerFindsTheFirstPositionInTheCurrentVector) {
    KaPolygon a, b, c, absent;
    std::vector<KaPolygon*> elements{&a, &b, &c, &b};
    KaElementSearchIndexer<KaPolygon> indexer(elements);

    // The element b stands at positions 1 and 3, and the search stops at the first.
    EXPECT_EQ(indexer.indexOf(&b), 1);
    EXPECT_EQ(indexer.indexOf(&absent), -1);
    EXPECT_EQ(indexer.indexOf(nullptr), -1);

    // remove and setIndex keep nothing: the next lookup reads the vector.
    indexer.remove(&a);
    indexer.setIndex(&c, 0);
    EXPECT_EQ(indexer.indexOf(&a), 0);
    EXPECT_EQ(indexer.indexOf(&c), 2);
    // Erasing a leaves b, c, b, so c moves from 2 to 1 without any call to the indexer.
    elements.erase(elements.begin());
    EXPECT_EQ(indexer.indexOf(&a), -1);
    EXPECT_EQ(indexer.indexOf(&c), 1);

    std::vector<KaPolygon*> empty;
    KaElementSearchIndexer<KaPolygon> onEmpty(empty);
    EXPECT_EQ(onEmpty.indexOf(&a), -1);
}

TEST(KaElementIndexerTest, MapIndexerKeepsOneLatestPositionPerElement) {
    KaTexturedPolygon p, q, never;
    KaElementMapIndexer<KaTexturedPolygon> indexer;
    EXPECT_EQ(indexer.indexOf(&p), -1);

    indexer.setIndex(&p, 4);
    // A second setIndex for the same element replaces 4 with 7 and adds no entry, so two elements
    // give a size of 2.
    indexer.setIndex(&p, 7);
    indexer.setIndex(&q, 2);
    EXPECT_EQ(indexer.indexOf(&p), 7);
    EXPECT_EQ(indexer.indexOf(&q), 2);
    EXPECT_EQ(indexer.indexOf(&never), -1);
    EXPECT_EQ(indexer.size(), 2);

    // Removing an element that was not entered changes nothing.
    indexer.remove(&never);
    EXPECT_EQ(indexer.size(), 2);
    indexer.remove(&p);
    EXPECT_EQ(indexer.indexOf(&p), -1);
    EXPECT_EQ(indexer.indexOf(&q), 2);
    EXPECT_EQ(indexer.size(), 1);
}

TEST(KaElementIndexerTest, MapIndexerFilledInVectorOrderKeepsTheLaterPositionOfARepeat) {
    KaPolygon a, b;
    std::vector<KaPolygon*> elements{&a, &b, &a};
    KaElementMapIndexer<KaPolygon> indexer;
    // The element a is entered at 0 and again at 2, and the later call wins.
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) indexer.setIndex(elements[i], i);
    EXPECT_EQ(indexer.indexOf(&a), 2);
    EXPECT_EQ(indexer.indexOf(&b), 1);
}

}  // namespace
