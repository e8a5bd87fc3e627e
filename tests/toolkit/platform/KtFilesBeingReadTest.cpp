/*
 * Checks a list of files in which a file stays only as long as an Entry object for it lives.
 * Entries are built on a list and a path, and holds is asked before, during and after their
 * scopes. Real files and a symbolic link in a temporary directory are needed, because different
 * paths to one file must match.
 */
#include "toolkit/platform/KtFilesBeingRead.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

using figmerge_test::TempDir;
using figmerge_test::writeFile;

TEST(KtFilesBeingRead, HoldsAFileWhileItsEntryLivesUnderAnySpellingOfItsPath) {
    TempDir dir;
    const std::string outer = dir.file("outer.txt");
    const std::string inner = dir.file("inner.txt");
    ASSERT_TRUE(writeFile(outer, "o"));
    ASSERT_TRUE(writeFile(inner, "i"));
    ASSERT_EQ(symlink(outer.c_str(), dir.file("link.txt").c_str()), 0);

    KtFilesBeingRead reading;
    EXPECT_FALSE(reading.holds(outer.c_str()));
    {
        // The entry lists the file when constructed and takes it off at the closing brace, so the
        // scopes here set the times being tested.
        KtFilesBeingRead::Entry outerEntry(reading, outer.c_str());
        EXPECT_TRUE(reading.holds(outer.c_str()));
        EXPECT_TRUE(reading.holds((dir.path() + "/./outer.txt").c_str()));
        EXPECT_TRUE(reading.holds(dir.file("link.txt").c_str()));
        EXPECT_FALSE(reading.holds(inner.c_str()));
        {
            // Nested entries are independent: the end of the inner one removes inner.txt and
            // leaves outer.txt listed.
            KtFilesBeingRead::Entry innerEntry(reading, inner.c_str());
            EXPECT_TRUE(reading.holds(inner.c_str()));
            EXPECT_TRUE(reading.holds(outer.c_str()));
        }
        EXPECT_FALSE(reading.holds(inner.c_str()));
        EXPECT_TRUE(reading.holds(outer.c_str()));
    }
    EXPECT_FALSE(reading.holds(outer.c_str()));

    // Another list knows nothing of this one's files.
    KtFilesBeingRead::Entry entry(reading, outer.c_str());
    // The temporary list is asked while entry still keeps the file in reading.
    EXPECT_FALSE(KtFilesBeingRead().holds(outer.c_str()));
}

TEST(KtFilesBeingRead, APathThatNamesNoFileIsNeverListed) {
    TempDir dir;
    const std::string file = dir.file("present.txt");
    ASSERT_TRUE(writeFile(file, "p"));
    KtFilesBeingRead reading;
    // Listed before the entries that name no file, so that a wrong removal at their end has
    // something to remove.
    KtFilesBeingRead::Entry present(reading, file.c_str());
    {
        KtFilesBeingRead::Entry missing(reading, dir.file("missing.txt").c_str());
        KtFilesBeingRead::Entry null(reading, nullptr);
        KtFilesBeingRead::Entry empty(reading, "");
        EXPECT_FALSE(reading.holds(dir.file("missing.txt").c_str()));
        EXPECT_FALSE(reading.holds(nullptr));
        EXPECT_FALSE(reading.holds(""));
    }
    // The entries that listed nothing took nothing off when they ended.
    EXPECT_TRUE(reading.holds(file.c_str()));
}

}  // namespace
