/*
 * Tests a growable byte block known by its start and end pointers, while the caller keeps the
 * write cursor. Most tests fill a buffer through write, which asks makeRoom for space, and then
 * compare the block, the file on disk or the texts on the global message list. Load and save
 * report their failures on that list, so the fixture empties it around each test. Some failure
 * cases rely on special system files and are skipped where these cannot serve.
 */
#include "toolkit/streams/KtByteBuffer.h"

#include "support/TestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/KtMessageList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) texts.push_back(m->text().c_str());
    return texts;
}

// Takes everything up to end, not up to a cursor, so the result equals the text written only when
// the block has no unused tail. A null start gives an empty string.
std::string bytes(const KtByteBuffer& buffer) {
    return buffer.start ? std::string(buffer.start, buffer.end) : std::string();
}

// Appends text the way a record writer does: room first, then copy.
void write(KtByteBuffer& buffer, char*& cursor, const std::string& text) {
    const auto k = static_cast<unsigned>(text.size());
    // The comparison is signed. With 3 bytes left and 5 to write, makeRoom runs and also moves the
    // cursor, which it takes by reference, into the resized block; the copy below depends on that
    // new position.
    if (buffer.end - cursor < static_cast<long>(k)) buffer.makeRoom(cursor, k);
    std::memcpy(cursor, text.data(), k);
    cursor += k;
}

class KtByteBufferTest : public testing::Test {
protected:
    // The list is global, so a message left by an earlier test would break the exact comparisons.
    void SetUp() override { ktGlobalMessages.clear(); }
    void TearDown() override { ktGlobalMessages.clear(); }
};

TEST_F(KtByteBufferTest, MakeRoomGrowsToExactlyTheRequestedSize) {
    KtByteBuffer buffer;
    char* cursor = nullptr;
    buffer.makeRoom(cursor, 12);
    ASSERT_NE(buffer.start, nullptr);
    EXPECT_EQ(buffer.end - buffer.start, 12);
    EXPECT_EQ(cursor, buffer.start);

    std::memcpy(cursor, "twelve bytes", 12);
    cursor += 12;
    // The new size is the bytes before the cursor plus the request, 12 + 5 = 17, with nothing to
    // spare.
    buffer.makeRoom(cursor, 5);
    EXPECT_EQ(buffer.end - buffer.start, 17);
    EXPECT_EQ(cursor, buffer.start + 12);
    EXPECT_EQ(std::string(buffer.start, 12), "twelve bytes");

    // A cursor inside the block keeps only the bytes before it.
    cursor = buffer.start + 4;
    // Here 4 bytes kept and 2 requested make 6, so the block shrinks from 17.
    buffer.makeRoom(cursor, 2);
    EXPECT_EQ(buffer.end - buffer.start, 6);
    EXPECT_EQ(cursor, buffer.start + 4);
    EXPECT_EQ(std::string(buffer.start, 4), "twel");
}

TEST_F(KtByteBufferTest, WriterDisciplineCollectsEveryRecord) {
    KtByteBuffer buffer;
    char* cursor = nullptr;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string record = "record " + std::to_string(i) + ";";
        write(buffer, cursor, record);
        expected += record;
    }
    // Growth is exact, so the cursor ends at the end of the block and bytes returns no unwritten
    // tail.
    EXPECT_EQ(cursor, buffer.end);
    EXPECT_EQ(bytes(buffer), expected);
}

TEST_F(KtByteBufferTest, SaveAndLoadKeepEveryByte) {
    figmerge_test::TempDir dir;
    const std::string path = dir.file("records.bin");
    // The explicit length carries the content past the zero after the a. The literal has 10
    // characters, so 11 also takes in its terminating zero.
    const std::string content("a\0b\xff\n\r end", 11);

    KtByteBuffer out;
    char* cursor = nullptr;
    write(out, cursor, content);
    out.save(path.c_str());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(figmerge_test::readFile(path), content);

    KtByteBuffer in;
    in.load(path.c_str());
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(bytes(in), content);

    // Saving again replaces the file; loading again replaces the bytes.
    ASSERT_TRUE(figmerge_test::writeFile(path, "short"));
    in.load(path.c_str());
    EXPECT_EQ(bytes(in), "short");
    ASSERT_TRUE(figmerge_test::writeFile(path, ""));
    in.load(path.c_str());
    // An empty file leaves null pointers rather than a block of length zero, and the earlier 5
    // bytes are gone.
    EXPECT_EQ(in.start, nullptr);
    EXPECT_EQ(in.end, nullptr);
}

TEST_F(KtByteBufferTest, LoadOfAMissingFileKeepsTheBytes) {
    figmerge_test::TempDir dir;
    const std::string path = dir.file("missing.bin");
    KtByteBuffer buffer;
    char* cursor = nullptr;
    write(buffer, cursor, "kept");
    buffer.load(path.c_str());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to open \"" + path + "\".", "File does not exist."}));
    EXPECT_EQ(bytes(buffer), "kept");
}

// The readability test's open is the one read: the file is opened once for
// reading, a named pipe too, which is then refused (its size cannot be
// taken) without being opened again, which would wait for a writer that
// has gone.
TEST_F(KtByteBufferTest, LoadOpensItsFileForReadingOnce) {
    struct Case {
        const char* name;
        bool namedPipe;
        std::vector<std::string> messages;
        std::string bytes;
    };
    const Case cases[] = {
        {"file.bin", false, {}, "the bytes of a file"},
        {"pipe.bin", true, {"Unable to read file."}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktGlobalMessages.clear();
        figmerge_test::TempDir dir;
        const std::string path = dir.file(c.name);
        std::optional<stream_test::PipeWriter> writer;
        if (c.namedPipe) {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            // Opening a named pipe for reading normally waits for a writer, so one is set up
            // before the load.
            writer.emplace(path, "the bytes of a pipe");
        } else {
            ASSERT_TRUE(figmerge_test::writeFile(path, c.bytes));
        }
        // Watching starts after writeFile is done, so its own close is not counted below.
        stream_test::FileEventLog log(dir.path());
        ASSERT_TRUE(log.watching());
        KtByteBuffer buffer;
        buffer.load(path.c_str());
        const std::vector<std::string> events = log.take();
        EXPECT_EQ(std::count(events.begin(), events.end(), "close " + std::string(c.name)), 1);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(bytes(buffer), c.bytes);
    }
}

TEST_F(KtByteBufferTest, LoadWithoutASizeIsAReadError) {
    // Its size cannot be taken by seeking to its end.
    const char* path = "/proc/self/status";
    if (!std::ifstream(path)) GTEST_SKIP() << path << " is not available";
    KtByteBuffer buffer;
    buffer.load(path);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read file."}));
    EXPECT_EQ(buffer.start, nullptr);
}

TEST_F(KtByteBufferTest, LoadOfFewerBytesThanTheSizeIsAReadError) {
    // Such files report a size of a whole page and yield a few bytes.
    const char* path = "/sys/devices/system/cpu/online";
    std::ifstream probe(path, std::ios::binary);
    probe.seekg(0, std::ios::end);
    const std::streamoff size = probe.tellg();
    const std::string content = figmerge_test::readFile(path);
    // A reported size of 4096 with 4 bytes of content lets the test go on. Without such a gap the
    // load has nothing to fall short of.
    if (!probe || size <= static_cast<std::streamoff>(content.size())) GTEST_SKIP() << path << " reports its size";
    KtByteBuffer buffer;
    buffer.load(path);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to read file."}));
    // The bytes that did arrive are not kept as a partial result.
    EXPECT_EQ(buffer.start, nullptr);
}

TEST_F(KtByteBufferTest, SaveReportsAFailedWrite) {
    const char* path = "/dev/full";  // every write fails for lack of space
    if (!std::ofstream(path)) GTEST_SKIP() << path << " is not available";
    KtByteBuffer buffer;
    char* cursor = nullptr;
    write(buffer, cursor, "no room");
    buffer.save(path);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to write file."}));
}

TEST_F(KtByteBufferTest, SaveIntoAMissingDirectoryReportsTheWritableCheck) {
    figmerge_test::TempDir dir;
    const std::string path = dir.file("no/such/dir/out.bin");
    KtByteBuffer buffer;
    buffer.save(path.c_str());
    ASSERT_FALSE(messages().empty());
    // Just the first message is compared; others may follow it.
    EXPECT_EQ(messages().front(), "File \"" + path + "\" is unwritable.");
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace
