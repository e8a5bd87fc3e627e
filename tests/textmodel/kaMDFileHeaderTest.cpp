/*
 * Checks how the header of a model file is recognised: an identifier line, then a v and a number
 * that must be 2. The stream tests feed kaCheckModelDataHeader from memory and pin what it
 * accepts, where it stops reading and the single message each refusal leaves. The file tests go
 * through kaCheckModelDataFileHeader with plain, compressed, missing and piped input. Each check
 * reports into a KtMessageList owned by the test, which texts turns into strings for comparison.
 */
#include "textmodel/kaMDFileHeader.h"

#include "support/TestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/KtMessageList.h"

#include "toolkit/streams/ktAtomicWrite.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

// Walks from head, the newest message, so an outer message such as "Unable to read" comes before
// the reason that was reported ahead of it. The expected lists follow that order.
std::vector<std::string> texts(const KtMessageList& list) {
    std::vector<std::string> out;
    for (const KtMessage* message = list.head(); message; message = message->next())
        out.push_back(message->text().c_str());
    return out;
}

TEST(KaMDFileHeader, AcceptsVersionTwoAfterTheIdentifierOrALeadingPartOfIt) {
    // The second and third entries shorten the identifier, down to an empty line. The fourth has
    // blanks on both sides of the v; the fifth has empty lines before it and spells the number
    // +2e0, which still counts as 2.
    const char* const headers[] = {
        "Kel Graphic Model File\nv2.00\n",
        "Kel Graphic\nv2.00\n",
        "\nv2\n",
        "Kel Graphic Model File\n  v 2.0 rest",
        "Kel Graphic Model File\n\n\nv+2e0\n",
    };
    for (const char* header : headers) {
        std::istringstream in(header);
        KtMessageList list;
        float version = 0;
        EXPECT_TRUE(kaCheckModelDataHeader(in, &version, &list)) << header;
        EXPECT_EQ(version, 2.0f) << header;
        EXPECT_FALSE(list.hasMessages()) << header;
    }
}

TEST(KaMDFileHeader, LeavesTheStreamRightAfterTheNumber) {
    std::istringstream in("Kel Graphic Model File\nv2.00 BODY\n");
    KtMessageList list;
    // The version pointer may be null when only the verdict matters. The number ends at the blank,
    // which stays unread, so a caller can go on parsing from there.
    ASSERT_TRUE(kaCheckModelDataHeader(in, nullptr, &list));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, " BODY");
}

TEST(KaMDFileHeader, RefusesEachMalformedHeaderWithItsMessage) {
    // A line this long is refused as unreadable, not as a wrong type, although it does not match
    // the identifier either.
    const std::string longLine(80, 'K');
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"", "Unable to read from file."},
        {longLine + "\nv2.00\n", "Unable to read from file."},
        {"Kel Graphic Model File extra\nv2.00\n", "Invalid datafile type."},
        {"kel graphic model file\nv2.00\n", "Invalid datafile type."},
        {"Kel Graphic Model File\r\nv2.00\n", "Invalid datafile type."},
        {"Kel Graphic Model File\n", "Unable to read version identifier."},
        {"Kel Graphic Model File\nV2.00\n", "Version identifier not found."},
        {"Kel Graphic Model File\nv\n", "Unable to read datafile version number."},
        {"Kel Graphic Model File\nvx\n", "Unable to read datafile version number."},
        {"Kel Graphic Model File\nv1.30\n", "Unsupported datafile version 1.30. Application supports version 2.00."},
        {"Kel Graphic Model File\nv2.5\n", "Unsupported datafile version 2.50. Application supports version 2.00."},
        {"Kel Graphic Model File\nv3\n", "Unsupported datafile version 3.00. Application supports version 2.00."},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        KtMessageList list;
        // Must still be -1 after each refusal, even where a number was parsed, as with v1.30: the
        // version is handed out only with an accepted header.
        float version = -1;
        EXPECT_FALSE(kaCheckModelDataHeader(in, &version, &list)) << c.text;
        EXPECT_EQ(texts(list), std::vector<std::string>{c.message}) << c.text;
        EXPECT_EQ(version, -1) << c.text;
    }
}

TEST(KaMDFileHeader, ChecksTheHeaderOfAFile) {
    figmerge_test::TempDir dir;
    const std::string good = dir.file("good.mdl");
    const std::string old = dir.file("old.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(good, "Kel Graphic Model File\nv2.00\nBODY {\n}\n"));
    ASSERT_TRUE(figmerge_test::writeFile(old, "Kel Graphic Model File\nv1.3\n"));

    KtMessageList list;
    float version = 0;
    EXPECT_TRUE(kaCheckModelDataFileHeader(good.c_str(), &version, &list));
    EXPECT_EQ(version, 2.0f);
    EXPECT_FALSE(list.hasMessages());

    EXPECT_FALSE(kaCheckModelDataFileHeader(old.c_str(), &version, &list));
    EXPECT_EQ(texts(list),
              std::vector<std::string>{"Unsupported datafile version 1.30. Application supports version 2.00."});

    // A compressed file is read through its decompressor, which is left to
    // finish the file.
    const std::string compressed = dir.file("packed.mdl");
    // Only the .gz file exists, while the check is given the name without that suffix and must
    // still find it. The 200000 characters behind the header are far more than the check needs,
    // and leaving them must not produce a message.
    ASSERT_TRUE(writeCompressed(compressed + ".gz", "Kel Graphic Model File\nv2.00\n" + std::string(200000, '#')));
    list.clear();
    EXPECT_TRUE(kaCheckModelDataFileHeader(compressed.c_str(), &version, &list));
    EXPECT_FALSE(list.hasMessages());

    list.clear();
    const std::string missing = dir.file("missing.mdl");
    EXPECT_FALSE(kaCheckModelDataFileHeader(missing.c_str(), &version, &list));
    ASSERT_TRUE(list.hasMessages());
    // Only the newest message is compared; what was reported before it is left open.
    EXPECT_EQ(texts(list).front(), "Unable to open \"" + missing + "\".");
}

// A look at the header of a named pipe or of a pipe by its descriptor's name
// would take the data that the model's reader opens it for: it is refused,
// and what the writer wrote is all still there for the reader.
TEST(KaMDFileHeader, RefusesToLookAtAPipeAndLeavesItsData) {
    figmerge_test::TempDir dir;
    const std::string text = "Kel Graphic Model File\nv2.00\nBODY {\n}\n";
    for (const bool namedPipe : {true, false}) {
        SCOPED_TRACE(namedPipe ? "named pipe" : "pipe by its descriptor's name");
        using Kind = stream_test::PipeSource::Kind;
        stream_test::PipeSource source(namedPipe ? Kind::namedPipe : Kind::descriptorsName, dir.file("pipe.mdl"), text);
        ASSERT_TRUE(source.ready());
        const std::string& path = source.path();
        KtMessageList list;
        float version = 0;
        EXPECT_FALSE(kaCheckModelDataFileHeader(path.c_str(), &version, &list));
        EXPECT_EQ(texts(list), (std::vector<std::string>{
                                   "Unable to read \"" + path + "\".",
                                   "File is not a regular file: a look at its start would take its data away."}));
        // Read after the refused look, so a byte taken by that look would be missing from this
        // comparison.
        EXPECT_EQ(figmerge_test::readFile(path), text);
        EXPECT_TRUE(source.wroteAll()) << "the look took the writer's reader";
    }
}

}  // namespace
