#include "textmodel/KaModelDataCache.h"

#include "TextModelTestSupport.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"

#include "toolkit/streams/ktAtomicWrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes text into a file compressed by its suffix.
bool writeCompressed(const std::string& path, const std::string& text) {
    return ktWriteFileAtomically(path.c_str(), nullptr, [&text](std::ostream& out) {
        out << text;
        return !out.fail();
    });
}

using textmodel_test::globalTexts;
using textmodel_test::kHeader;
using textmodel_test::Messages;
using textmodel_test::text;

// A default cache that counts the entries it stores.
class CountingCache : public KaDefaultModelDataCache {
public:
    void modelAdded(const char*) override { ++added; }
    int added = 0;
};

std::string modelWithMaterial(const char* name) {
    return kHeader + "MATERIAL {\n  NAME: " + name + "\n}\n";
}

std::string firstMaterial(const KaModelData& data) {
    return data.materials.count > 0 ? text(data.materials.data[0]->name) : "<none>";
}

// Sets the file's modification time to seconds and nanoseconds.
void setModTime(const std::string& path, time_t seconds, long nanoseconds) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class KaModelDataCacheTest : public textmodel_test::TextModelTest {
protected:
    void SetUp() override {
        textmodel_test::TextModelTest::SetUp();
        KaModelDataCache::setDefaultCache(&cache);
    }
    void TearDown() override {
        KaModelDataCache::setDefaultCache(nullptr);
        textmodel_test::TextModelTest::TearDown();
    }

    KaModelData read(const std::string& path) {
        KaModelData data;
        data.readFile(path.c_str(), false);
        return data;
    }

    CountingCache cache;
    figmerge_test::TempDir dir;
};

TEST_F(KaModelDataCacheTest, ReadingTheSameFileTwiceParsesItOnce) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(cache.added, 1);
    const KaModelData* cached = cache.lookup(path.c_str());
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(firstMaterial(*cached), "skin");
}

TEST_F(KaModelDataCacheTest, AFileRewrittenWithinTheSameSecondIsParsedAgain) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    setModTime(path, 1700000000, 100000000);
    EXPECT_EQ(firstMaterial(read(path)), "skin");

    const ino_t inode = inodeOf(path);
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("bone")));  // same size, in place
    ASSERT_EQ(inodeOf(path), inode);
    setModTime(path, 1700000000, 200000000);
    EXPECT_EQ(firstMaterial(read(path)), "bone");
    EXPECT_EQ(cache.added, 2);
    ASSERT_NE(cache.lookup(path.c_str()), nullptr);
    EXPECT_EQ(firstMaterial(*cache.lookup(path.c_str())), "bone");
}

TEST_F(KaModelDataCacheTest, AFileReplacedUnderTheSameTimeAndSizeIsParsedAgain) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    setModTime(path, 1700000000, 0);
    EXPECT_EQ(firstMaterial(read(path)), "skin");

    const std::string replacement = dir.file("new.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(replacement, modelWithMaterial("bone")));
    setModTime(replacement, 1700000000, 0);
    ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
    EXPECT_EQ(firstMaterial(read(path)), "bone");
}

TEST_F(KaModelDataCacheTest, DataParsedWhileTheFileChangedIsNotStored) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    const KaFileStampResult before = cache.fileStamp(path.c_str());
    ASSERT_FALSE(before.failed);
    KaModelData data;
    data.readFile(path.c_str(), false);
    ASSERT_NE(cache.lookup(path.c_str()), nullptr);

    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("bone-and-more")));
    cache.insert(path.c_str(), data, before, std::cerr);
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
    EXPECT_EQ(cache.added, 1);
}

TEST_F(KaModelDataCacheTest, ACompressedVariantIsNotOnDiskUnderTheName) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(writeCompressed(path + ".gz", modelWithMaterial("skin")));

    testing::internal::CaptureStderr();
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Model " + path + " is not on disk\n");
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);

    // Read by its own name, the compressed file is not cached either: what
    // came through the decompressor is known good only after it has ended.
    const std::string compressed = path + ".gz";
    testing::internal::CaptureStderr();
    EXPECT_EQ(firstMaterial(read(compressed)), "skin");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cache.lookup(compressed.c_str()), nullptr);
    EXPECT_EQ(cache.added, 0);
    EXPECT_EQ(globalTexts(), Messages{});
}

// Whether a name's data may be cached follows the file that opening the name
// reads, whatever stream a caller hands over with it.
TEST_F(KaModelDataCacheTest, ACompressedFileStaysOutOfTheCacheWhateverStreamBringsItsText) {
    const std::string compressed = dir.file("m.mdl.gz");
    ASSERT_TRUE(writeCompressed(compressed, modelWithMaterial("skin")));
    std::istringstream in("MATERIAL {\n  NAME: skin\n}\n");

    KaModelData data;
    data.read(in, KtStr(dir.path().c_str()), false, KtStr(compressed.c_str()));

    EXPECT_EQ(firstMaterial(data), "skin");
    EXPECT_EQ(cache.lookup(compressed.c_str()), nullptr);
    EXPECT_EQ(cache.added, 0);
    EXPECT_EQ(globalTexts(), Messages{});
}

TEST_F(KaModelDataCacheTest, OnlyDataAsNewlyConstructedUsesTheCache) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    ASSERT_EQ(firstMaterial(read(path)), "skin");

    // A hit would replace what the data holds; reading appends instead.
    KaModelData holding;
    KaMDMaterial bone;
    bone.name = "bone";
    holding.addMaterial(bone);
    holding.readFile(path.c_str(), false);
    ASSERT_EQ(holding.materials.count, 2);
    EXPECT_EQ(text(holding.materials.data[1]->name), "skin");

    // Nor is the appended result stored.
    cache.clear();
    KaModelData changed;
    changed.lengthScale = 2;
    changed.readFile(path.c_str(), false);
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
    EXPECT_EQ(globalTexts(), Messages{});
}

TEST_F(KaModelDataCacheTest, WritingAFileRemovesItsEntry) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    ASSERT_EQ(firstMaterial(read(path)), "skin");
    ASSERT_NE(cache.lookup(path.c_str()), nullptr);

    KaModelData other;
    KaMDMaterial bone;
    bone.name = "bone";
    other.addMaterial(bone);
    other.writeFile(path.c_str());
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
    EXPECT_EQ(firstMaterial(read(path)), "bone");
}

// A write drops the entries of the file it writes under every name the file
// was read by. Were an entry left, a rewrite that keeps the file (a file of
// several names is copied over, a descriptor is written in place) within
// one tick of the file system's clock and at the same size would leave the
// entry's stamp as it was, and a read would give the old model.
TEST_F(KaModelDataCacheTest, WritingAFileUnderAnyOfItsNamesDropsItsEntry) {
    struct Case {
        const char* what;
        std::string name;  // %d: a descriptor open on the file
    };
    const Case cases[] = {
        {"the name with /./", dir.path() + "/./m.mdl"},
        {"the name with //", dir.path() + "//m.mdl"},
        {"a symbolic link", dir.file("link.mdl")},
        {"a second name", dir.file("second.mdl")},
        {"a descriptor's name", "/proc/self/fd/%d"},
    };
    const std::string path = dir.file("m.mdl");
    const auto withMaterial = [](const char* name) {
        KaModelData data;
        KaMDMaterial material;
        material.name = name;
        data.addMaterial(material);
        return data;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        std::remove(dir.file("link.mdl").c_str());
        std::remove(dir.file("second.mdl").c_str());
        withMaterial("skin").writeFile(path.c_str());
        ASSERT_EQ(globalTexts(), Messages{});
        // Every write of the file goes over the file itself.
        ASSERT_EQ(link(path.c_str(), dir.file("second.mdl").c_str()), 0);
        ASSERT_EQ(symlink("m.mdl", dir.file("link.mdl").c_str()), 0);
        setModTime(path, 1700000000, 0);
        ASSERT_EQ(firstMaterial(read(path)), "skin");
        const ino_t inode = inodeOf(path);

        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string name = c.name;
        if (const auto at = name.find("%d"); at != std::string::npos) name.replace(at, 2, std::to_string(fd));
        withMaterial("bone").writeFile(name.c_str());
        ::close(fd);
        ASSERT_EQ(globalTexts(), Messages{});
        // Written within the tick of the first write, the file keeps its stamp.
        setModTime(path, 1700000000, 0);
        ASSERT_EQ(inodeOf(path), inode);

        EXPECT_EQ(firstMaterial(read(path)), "bone");
    }
}

// A named pipe has no stamp, and so no entry: the stamp is not taken by
// opening it (the open and close would leave its writer without a reader),
// and the model it brings is read whole, once.
TEST_F(KaModelDataCacheTest, ANamedPipeIsNeitherStampedNorCachedAndReadsWhole) {
    const std::string path = dir.file("pipe.mdl");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    stream_test::PipeWriter writer(path, modelWithMaterial("skin"));

    EXPECT_TRUE(cache.fileStamp(path.c_str()).failed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Model " + path + " is not on disk\n");
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
    EXPECT_EQ(cache.added, 0);
    EXPECT_TRUE(writer.wroteAll()) << "the writer lost its reader";
}

TEST_F(KaModelDataCacheTest, KeysAreTheNamesAsWritten) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    ASSERT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(cache.lookup((dir.path() + "/./m.mdl").c_str()), nullptr);
    EXPECT_NE(cache.lookup(path.c_str()), nullptr);
    cache.clear();
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
}

TEST_F(KaModelDataCacheTest, AVanishedFileMissesAndItsEntryGoes) {
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("skin")));
    ASSERT_EQ(firstMaterial(read(path)), "skin");
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(cache.lookup(path.c_str()), nullptr);
    ASSERT_TRUE(figmerge_test::writeFile(path, modelWithMaterial("bone")));
    EXPECT_EQ(firstMaterial(read(path)), "bone");
}

TEST_F(KaModelDataCacheTest, WithoutAnInstalledCacheNothingIsStoredOrNoted) {
    KaModelDataCache::setDefaultCache(nullptr);
    const std::string path = dir.file("m.mdl");
    ASSERT_TRUE(writeCompressed(path + ".gz", modelWithMaterial("skin")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(firstMaterial(read(path)), "skin");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(cache.added, 0);
}

TEST(KaModelDataInitialState, OnlyNewlyConstructedDataCounts) {
    EXPECT_TRUE(kaIsInitialModelData(KaModelData()));
    KaModelData external;
    external.bodiesExternal = true;
    EXPECT_FALSE(kaIsInitialModelData(external));
    KaModelData units;
    units.angleUnits = "DEGREES";
    EXPECT_FALSE(kaIsInitialModelData(units));
    KaModelData included;
    included.addInclude(KaMDInclude());
    EXPECT_FALSE(kaIsInitialModelData(included));
    included.clear();
    EXPECT_TRUE(kaIsInitialModelData(included));
}

}  // namespace
