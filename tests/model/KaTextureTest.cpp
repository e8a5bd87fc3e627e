/*
 * Checks how a texture is compared, read from text and written back. Reading starts at the type
 * id, while writing puts the attribute id 100 in front of it, so a test that reads back written
 * text must first take that number off the stream. Failures show up as messages in the global
 * list, which the tests compare as whole lists. The ids in the text are one above the kinds in
 * memory: kind 0 is written as 1 and kind 1 as 2.
 */
#include "model/KaTexture.h"

#include "model/RecordTestSupport.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using model_test::globalTexts;

using KaTextureTest = figmerge_test::GlobalMessagesTest;

TEST_F(KaTextureTest, DefaultsAndCoordinates) {
    KaTexture texture;
    EXPECT_EQ(texture.kind, 0);
    EXPECT_EQ(texture.type, 0);
    EXPECT_EQ(texture.unit, -1);
    EXPECT_TRUE(texture.fileName.isNull());
    EXPECT_TRUE(texture.alphaOverrideImage.isNull());

    KaTextureCoords origin;
    EXPECT_EQ(origin.u, 0);
    EXPECT_EQ(origin.v, 0);
    KaTextureCoords coords(0.25f, 0.75f);
    EXPECT_EQ(coords.u, 0.25f);
    EXPECT_EQ(coords.v, 0.75f);
}

TEST_F(KaTextureTest, EqualityComparesEveryValueField) {
    KaTexture base;
    base.type = 1;
    base.fileName = "wood.rgb";
    base.alphaOverrideImage = "mask.rgb";
    KaTexture copy(base);
    EXPECT_TRUE(copy == base);

    // The copy is set back to base before each change, so exactly one field differs at a time and
    // a field left out of operator== makes its own check fail.
    KaTexture other = base;
    other.kind = 1;
    EXPECT_FALSE(other == base);
    other = base;
    other.type = 2;
    EXPECT_FALSE(other == base);
    other = base;
    // The default unit is -1, so 0 counts as a different value here.
    other.unit = 0;
    EXPECT_FALSE(other == base);
    other = base;
    other.fileName = "oak.rgb";
    EXPECT_FALSE(other == base);
    other = base;
    other.alphaOverrideImage = KtStr();
    EXPECT_FALSE(other == base);
}

struct ReadCase {
    const char* input;
    const char* fileName;  // null: the name stays null
    std::vector<std::string> messages;
    const char* rest;  // what the stream still holds afterwards
};

TEST_F(KaTextureTest, ReadFileNamesAndTheirErrors) {
    // Where two messages are listed, the outer one comes first and its cause second. In the second
    // case the name ends at the next single quote, 4 and 5 are read and dropped, -1 ends the
    // parameters, and " 0" stays for the next reader. A bare line break inside a name is an error
    // and is itself consumed, so the rest begins at the closing quote.
    const ReadCase cases[] = {
        {"1 \"wood.rgb\" -1\n0", "wood.rgb", {}, "\n0"},
        // Any first character delimits the name; the parameters are dropped.
        {"1 'wood.rgb' 4 5 -1 0", "wood.rgb", {}, " 0"},
        // A backslash takes the next character literally.
        {"1 \"a\\\"b\" -1", "a\"b", {}, ""},
        {"1 \"a\\\\b\\\nc\" -1", "a\\b\nc", {}, ""},
        {"1\n  \"\" -1", "", {}, ""},
        {"1 \"wood.rgb\n\" -1", nullptr, {"Unterminated texture file name."}, "\" -1"},
        {"1 \"wood", nullptr, {"Unable to read texture file name.", "Unable to read character."}, ""},
        {"1 \"wood\\", nullptr, {"Unable to read texture file name.", "Unable to read character."}, ""},
        {"1   ", nullptr, {"Unable to read texture file name.", "Unable to read character."}, ""},
        {"1 \"wood.rgb\" 4", "wood.rgb", {"Unable to read texture parameter type."}, ""},
        {"x", nullptr, {"Unable to read texture data type."}, "x"},
        {"2 [ ]", nullptr, {"Explicit texture images not implemented."}, " [ ]"},
        {"3 \"wood.rgb\" -1", nullptr, {"Unknown texture image specification."}, " \"wood.rgb\" -1"},
    };
    for (const ReadCase& c : cases) {
        // The list outlives a case, so messages from the case before would be compared again
        // without this.
        ktGlobalMessages.clear();
        std::istringstream in(c.input);
        KaTexture texture;
        texture.read(in);
        SCOPED_TRACE(c.input);
        // A null name and an empty one are different results: two quotes with nothing between them
        // give an empty name, a failed read leaves null.
        if (c.fileName) {
            ASSERT_FALSE(texture.fileName.isNull());
            EXPECT_STREQ(texture.fileName.c_str(), c.fileName);
        } else {
            EXPECT_TRUE(texture.fileName.isNull());
        }
        EXPECT_EQ(globalTexts(), c.messages);
        in.clear();
        // Stream buffer iterators don't skip white space, so the comparison also shows whether the
        // reader took a blank or line break too many.
        std::string rest(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(rest, c.rest);
    }
}

TEST_F(KaTextureTest, ReadSetsTheKind) {
    std::istringstream explicitImage("2");
    KaTexture texture;
    texture.read(explicitImage);
    EXPECT_EQ(texture.kind, 1);
    std::istringstream file("1 \"a\" -1");
    // The same object is read twice, so kind has to go from 1 back to 0 and can't just keep its
    // default.
    texture.read(file);
    EXPECT_EQ(texture.kind, 0);
}

TEST_F(KaTextureTest, WriteFileTexture) {
    KaTexture texture;
    texture.fileName = "wood.rgb";
    std::ostringstream out;
    texture.write(out);
    EXPECT_EQ(out.str(), "100 1 \"wood.rgb\"\n-1\n");
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
}

TEST_F(KaTextureTest, WriteOtherKinds) {
    KaTexture explicitImage;
    explicitImage.kind = 1;
    std::ostringstream out;
    explicitImage.write(out);
    EXPECT_EQ(out.str(), "100 2\n[\n  EXPLICIT IMAGE OUTPUT NOT IMPLEMENTED\n]\n-1\n");

    KaTexture unknown;
    unknown.kind = 5;
    std::ostringstream unknownOut;
    unknown.write(unknownOut);
    // A kind without a text form still gets the attribute id and the closing -1, with no type id
    // between them.
    EXPECT_EQ(unknownOut.str(), "100 -1\n");
}

TEST_F(KaTextureTest, FileNamesWithSpecialCharactersReadBackUnchanged) {
    const char* names[] = {"plain.rgb", "a\"b", "back\\slash\\", "two\nlines", "cr\r\nlf", "", "it's"};
    for (const char* name : names) {
        KaTexture texture;
        texture.fileName = name;
        std::stringstream record;
        texture.write(record);
        int attributeId = 0;
        // read() expects the type id next, so the attribute id has to be taken off first.
        record >> attributeId;
        ASSERT_EQ(attributeId, 100);
        KaTexture back;
        back.read(record);
        EXPECT_FALSE(ktGlobalMessages.hasMessages()) << name;
        EXPECT_TRUE(back == texture) << record.str();
    }
}

TEST_F(KaTextureTest, WriteReportsAFailedStream) {
    KaTexture texture;
    texture.fileName = "wood.rgb";
    std::ostringstream out;
    // The stream is bad before the first character, and a single message is expected, not one for
    // each part of the record.
    out.setstate(std::ios::badbit);
    texture.write(out);
    EXPECT_EQ(globalTexts(), (std::vector<std::string>{"Unable to write texture type id."}));
}

}  // namespace
