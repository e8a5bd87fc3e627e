/*
 * Checks that bytes put into a chunked buffer, one at a time or as a block, come back from copyTo
 * in the same order and number. Each test fills its own buffer and compares size() and the copied
 * text with what went in.
 */
#include "toolkit/syntax/KtChunkBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string contents(const KtChunkBuffer& chunks) {
    std::string result(chunks.size(), '\0');
    chunks.copyTo(result.data());
    return result;
}

TEST(KtChunkBufferTest, StartsEmpty) {
    KtChunkBuffer chunks;
    EXPECT_EQ(chunks.size(), 0u);
    EXPECT_EQ(contents(chunks), "");
}

TEST(KtChunkBufferTest, KeepsBytesInOrderAcrossChunks) {
    for (size_t length : {1u, 1023u, 1024u, 1025u, 3000u}) {
        SCOPED_TRACE(length);
        std::string expected;
        for (size_t i = 0; i < length; ++i) expected += static_cast<char>('0' + i % 10);
        KtChunkBuffer bytewise;
        for (char c : expected) ASSERT_TRUE(bytewise.append(c));
        EXPECT_EQ(bytewise.size(), length);
        EXPECT_EQ(contents(bytewise), expected);

        // The single byte ahead shifts the block by one, so a block of 1023 bytes ends at 1024 and
        // a block of 1024 ends at 1025.
        KtChunkBuffer blockwise;
        ASSERT_TRUE(blockwise.append("x", 1));
        ASSERT_TRUE(blockwise.append(expected.data(), expected.size()));
        EXPECT_EQ(contents(blockwise), "x" + expected);
    }
}

TEST(KtChunkBufferTest, AddedChunkStartsAfterTheBytesSoFar) {
    KtChunkBuffer chunks;
    ASSERT_TRUE(chunks.append("ab", 2));
    ASSERT_TRUE(chunks.addChunk());
    ASSERT_TRUE(chunks.append('c'));
    // The first chunk counts in full once another follows it.
    EXPECT_EQ(chunks.size(), KtChunkBuffer::kChunkSize + 1);
}

}  // namespace
