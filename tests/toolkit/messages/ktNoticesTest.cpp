/*
 * Tests where notices go: to std::cerr by default, or into the innermost KtNoticeCollector alive
 * on the calling thread. Collecting follows scope, so the end of a collector hands the stream back
 * to the enclosing one or to std::cerr.
 */
#include "toolkit/messages/ktNotices.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <thread>

namespace {

TEST(ktNotices, GoToStandardErrorWithoutACollector) {
    EXPECT_EQ(&ktNotices(), &std::cerr);
    EXPECT_FALSE(ktNoticesCollected());
}

TEST(ktNotices, CollectorsGatherInOrderAndNestedOnesHandBackToTheOuter) {
    std::string outerText;
    {
        const KtNoticeCollector outer;
        EXPECT_TRUE(ktNoticesCollected());
        ktNotices() << "first " << 1.5 << "\n";
        {
            const KtNoticeCollector inner;
            ktNotices() << "second\n";
            EXPECT_EQ(inner.text(), "second\n");
        }
        ktNotices() << "third\n" << std::flush;
        // Taken while the collector is alive, because the comparison comes after its end.
        outerText = outer.text();
    }
    EXPECT_EQ(outerText, "first 1.5\nthird\n");
    EXPECT_EQ(&ktNotices(), &std::cerr);
    EXPECT_FALSE(ktNoticesCollected());
}

TEST(ktNotices, ACollectorGathersOnlyTheNoticesOfItsOwnThread) {
    const KtNoticeCollector collector;
    bool otherCollects = true;
    std::ostream* otherStream = nullptr;
    std::thread other([&] {
        otherCollects = ktNoticesCollected();
        otherStream = &ktNotices();
    });
    // The thread writes the two locals through references, so they may be read only after the
    // join.
    other.join();
    EXPECT_FALSE(otherCollects);
    EXPECT_EQ(otherStream, &std::cerr);
    EXPECT_EQ(collector.text(), "");
}

}  // namespace
