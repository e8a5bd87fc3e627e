// Reading, testing and writing GEOMETRY sections.
#include "textmodel/KaMDGeometry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/textmodel/SectionTestSupport.h"
#include "textmodel/KaMDMaterial.h"
#include "textmodel/KaMDVertices.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

using figmerge_test::takeGlobalMessageTexts;
using figmerge_test::Texts;

namespace {

// Gives the section as one string, so that the tests compare indentation, order of entries and
// line breaks exactly.
std::string written(const KaMDGeometry& geometry, bool withBones) {
    std::ostringstream out;
    geometry.write(out, withBones);
    return out.str();
}

class GeometrySection : public figmerge_test::SectionTest {
protected:
    // The result points into the characters of body and is valid only as long as that string
    // lives; a temporary passed as body lasts to the end of the full expression. Without a
    // material list the names in MATERIAL entries are not looked up, so any name is accepted.
    const char* parse(KaMDGeometry& geometry, const std::string& body,
                      const KtArray<KaMDMaterial*>* materials = nullptr) {
        return geometry.parse(body.c_str(), materials, &ktGlobalMessages);
    }
};

// Laid out exactly as write() prints a section, with two spaces for each level and the entries in
// its order, so the same text serves as input and as expected output. The texture indices run from
// 1 to 3 because there are three coordinates.
const char* const kArmSection =
    "GEOMETRY {\n"
    "  BODY: arm\n"
    "  VERTICES: arm_vertices\n"
    "  TEXTURE_COORDINATES {\n"
    "    0 0\n"
    "    1 0\n"
    "    1 1\n"
    "  }\n"
    "  MATERIAL_GROUP {\n"
    "    MATERIAL: skin\n"
    "    BONES {\n"
    "      0 0 0 0 1 0\n"
    "    }\n"
    "    POLYGONS {\n"
    "      1 2 3\n"
    "    }\n"
    "    TEXTURED_POLYGONS {\n"
    "      1/1 2/2 3/3\n"
    "    }\n"
    "  }\n"
    "}\n";

}  // namespace

TEST_F(GeometrySection, ReadsItsEntriesAndWritesTheSameLines) {
    KaMDMaterial skin;
    skin.name = "skin";
    KtDArray<KaMDMaterial*> materials;
    materials.append(&skin);

    KaMDGeometry geometry;
    // Standing at the terminator shows that the parser went through the whole body and did not
    // stop at an entry.
    EXPECT_EQ(*parse(geometry, figmerge_test::firstSectionBody(kArmSection), &materials), '\0');
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_STREQ(geometry.body.c_str(), "arm");
    EXPECT_STREQ(geometry.vertices.c_str(), "arm_vertices");
    ASSERT_EQ(geometry.textureCoordinates.count, 3);
    EXPECT_EQ(geometry.textureCoordinates.data[1].u, 1.0f);
    EXPECT_EQ(geometry.textureCoordinates.data[2].v, 1.0f);
    ASSERT_EQ(geometry.materialGroups.count, 1);
    EXPECT_EQ(written(geometry, true), kArmSection);
}

TEST_F(GeometrySection, LaterEntriesReplaceEarlierOnesAndEveryGroupAdds) {
    KaMDGeometry geometry;
    // The second coordinate block leaves two pairs, not five, so it replaces the first instead of
    // adding to it. Its second pair is split over two lines, 0.75 and 1, which is allowed. COLOR
    // is unknown here and is skipped without a message.
    parse(geometry,
          "BODY: leg\nBODY: arm\nVERTICES: a\nVERTICES: b\nTEXTURE_COORDINATES {\n0 0\n1 0\n1 1\n}\n"
          "TEXTURE_COORDINATES {\n0.5 0.25\n0.75\n1\n}\nMATERIAL_GROUP {\nMATERIAL: skin\n}\n"
          "COLOR: red\nMATERIAL_GROUP{\nMATERIAL: skin\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_STREQ(geometry.body.c_str(), "arm");
    EXPECT_STREQ(geometry.vertices.c_str(), "b");
    ASSERT_EQ(geometry.textureCoordinates.count, 2);
    EXPECT_EQ(geometry.textureCoordinates.data[0].v, 0.25f);
    EXPECT_EQ(geometry.textureCoordinates.data[1].u, 0.75f);
    EXPECT_EQ(geometry.textureCoordinates.data[1].v, 1.0f);
    EXPECT_EQ(geometry.materialGroups.count, 2) << "two groups may name the same material";
}

// A bone line carries its own six numbers and refers to no vertex, so VERTICES is required only
// once a group holds another kind of element.
TEST_F(GeometrySection, BonesAloneNeedNoVertexSet) {
    KaMDGeometry bones;
    parse(bones, "BODY: arm\nMATERIAL_GROUP {\nBONES {\n0 0 0 1 1 1\n}\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_EQ(bones.materialGroups.count, 1);
}

// The innermost cause is reported first and each enclosing section adds its own line after it: a
// bad index, then POLYGONS, then MATERIAL_GROUP.
TEST_F(GeometrySection, FailuresGiveTheirMessageChains) {
    struct Case {
        std::string body;
        Texts messages;
    };
    // Texture coordinate indices are tested while reading, against the coordinates of the same
    // section: with three of them 3/4 is too high and 2/0 too low, and with none even 1/1 fails.
    // Vertex indices cannot be tested yet, since the section only names its vertex set.
    const Case cases[] = {
        {"BODY: arm\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 3\n}\n}\n",
         {"GEOMETRY contains non-bone elements but has no VERTICES specification."}},
        {"VERTICES: v\nTEXTURE_COORDINATES {\n0 0\n1 0\n1 1\n}\nMATERIAL_GROUP {\nTEXTURED_POLYGONS {\n"
         "1/1 2/2 3/4\n}\n}\n",
         {"Invalid texture coordinate index."}},
        {"VERTICES: v\nTEXTURE_COORDINATES {\n0 0\n1 0\n1 1\n}\nMATERIAL_GROUP {\nTEXTURED_TRIANGLE_STRIPS {\n"
         "1/1 2/0 3/3\n}\n}\n",
         {"Invalid texture coordinate index."}},
        {"VERTICES: v\nMATERIAL_GROUP {\nTEXTURED_POLYGONS {\n1/1 2/1 3/1\n}\n}\n", {"Invalid texture coordinate index."}},
        {"TEXTURE_COORDINATES {\n0.5\n}\n", {"Error reading texture coordinate."}},
        {"TEXTURE_COORDINATES {\n0 nan\n}\n", {"Error reading texture coordinate."}},
        {"TEXTURE_COORDINATES {\n0 1e39\n}\n", {"Error reading texture coordinate."}},
        {"TEXTURE_COORDINATES {\n0 0\n", {"Hit end of file without reading '}' for tag TEXTURE_COORDINATES"}},
        {"MATERIAL_GROUP {\nPOLYGONS {\n1 x\n}\n}\n",
         {"Invalid vertex index value.", "Unable to read POLYGONS section.", "Unable to read MATERIAL_GROUP section."}},
        {"MATERIAL_GROUP {\nMATERIAL: bone\n}\n",
         {"Non-existant material 'bone' specified in MATERIAL_GROUP section.",
          "Unable to read MATERIAL_GROUP section."}},
        {"MATERIAL_GROUP {\n} trailing\n",
         {"Invalid character ('t') trailing '}'.", "Error at end of MATERIAL_GROUP section."}},
        {"MATERIAL_GROUP {\nMATERIAL: skin\n", {"Hit end of file without reading '}'.",
                                                "Error at end of MATERIAL_GROUP section."}},
        {"BODY: left arm\n", {"Names cannot contain spaces.", "Invalid value for BODY."}},
        {"VERTICES\n", {"No ':' or '{' following tag 'VERTICES'."}},
    };
    // With a list given, a material has to be in it: "skin" is accepted and "bone" is reported as
    // missing.
    KaMDMaterial skin;
    skin.name = "skin";
    KtDArray<KaMDMaterial*> materials;
    materials.append(&skin);
    for (const Case& c : cases) {
        KaMDGeometry geometry;
        parse(geometry, c.body, &materials);
        // Each case expects its own messages alone, so taking the texts has to leave the global
        // list empty for the next one.
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.body;
    }
}

TEST_F(GeometrySection, AFailedGroupIsNotKept) {
    KaMDGeometry geometry;
    // The first group is complete and stays; the second breaks off at its line width and must not
    // be added. The messages are dropped because only the count matters here.
    parse(geometry, "VERTICES: v\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 3\n}\n}\nMATERIAL_GROUP {\nLINE_WIDTH: x\n}\n");
    ktGlobalMessages.clear();
    EXPECT_EQ(geometry.materialGroups.count, 1);
}

TEST_F(GeometrySection, VertexIndicesAreTestedAgainstTheNamedSet) {
    KaMDVertices eight;
    eight.name = "arm_vertices";
    for (int i = 0; i < 8; ++i) eight.coordinates.append(KtPoint{});
    KaMDVertices nine;
    nine.name = "arm_vertices";
    for (int i = 0; i < 9; ++i) nine.coordinates.append(KtPoint{});
    KaMDVertices unnamed;
    for (int i = 0; i < 20; ++i) unnamed.coordinates.append(KtPoint{});
    // The order matters. The unnamed set comes first and its 20 vertices would let index 9 pass if
    // it were ever chosen. Of the two sets with the same name the first, with eight vertices, has
    // to win, since the second would accept 9 as well.
    KtDArray<KaMDVertices*> sets;
    sets.append(&unnamed);
    sets.append(&eight);
    sets.append(&nine);

    struct Case {
        std::string body;
        Texts messages;
    };
    // Index 8 is the last valid one and 9 the first to fail. The case with an empty group before
    // the lines shows that later groups are tested too. A vertex set that does not exist matters
    // only when elements refer to it, so a section without groups passes, as does one with bones
    // alone.
    const Case cases[] = {
        {"BODY: arm\nVERTICES: arm_vertices\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 8\n}\n}\n", {}},
        {"BODY: arm\nVERTICES: arm_vertices\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 9\n}\n}\n",
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body arm."}},
        {"BODY: arm\nVERTICES: arm_vertices\nMATERIAL_GROUP {\n}\nMATERIAL_GROUP {\nLINES {\n1 12\n}\n}\n",
         {"A LINE references a vertex (12) that does not exist.", "Invlalid vertex in GEOMETRY for body arm."}},
        {"VERTICES: arm_vertices\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 9\n}\n}\n",
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body ."}},
        {"BODY: arm\nVERTICES: hand_vertices\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 3\n}\n}\n",
         {"GEOMETRY for body \"arm\" specifies a VERTICES set (hand_vertices) that does not exist."}},
        {"BODY: arm\nVERTICES: hand_vertices\n", {}},
        {"BODY: arm\nMATERIAL_GROUP {\nBONES {\n0 0 0 1 1 1\n}\n}\n", {}},
    };
    for (const Case& c : cases) {
        KaMDGeometry geometry;
        parse(geometry, c.body);
        // Reading has to succeed even for the bad indices, so that the messages compared below
        // come from checkVertices alone.
        ASSERT_EQ(takeGlobalMessageTexts(), Texts{}) << c.body;
        EXPECT_EQ(geometry.checkVertices(sets, &ktGlobalMessages), c.messages.empty()) << c.body;
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.body;
    }
}

TEST_F(GeometrySection, WithoutBonesGroupsOfBonesAloneAreLeftOut) {
    KaMDGeometry geometry;
    parse(geometry,
          "BODY: arm\nVERTICES: v\nMATERIAL_GROUP {\nMATERIAL: bone\nBONES {\n0 0 0 1 1 1\n}\n}\n"
          "MATERIAL_GROUP {\nMATERIAL: skin\nBONES {\n0 0 0 1 1 1\n}\nLINES {\n1 2\n}\n}\n"
          "MATERIAL_GROUP {\nMATERIAL: empty\n}\n");
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    // Without bones, a group is written only if something else remains in it: the bone group and
    // the empty one disappear, and the mixed group keeps its lines but loses its BONES block.
    EXPECT_EQ(written(geometry, false),
              "GEOMETRY {\n  BODY: arm\n  VERTICES: v\n"
              "  MATERIAL_GROUP {\n    MATERIAL: skin\n    LINES {\n      1 2\n    }\n  }\n"
              "}\n");
    // With bones every group is written, even the one that holds nothing but its material name.
    EXPECT_EQ(written(geometry, true),
              "GEOMETRY {\n  BODY: arm\n  VERTICES: v\n"
              "  MATERIAL_GROUP {\n    MATERIAL: bone\n    BONES {\n      0 0 0 1 1 1\n    }\n  }\n"
              "  MATERIAL_GROUP {\n    MATERIAL: skin\n    BONES {\n      0 0 0 1 1 1\n    }\n"
              "    LINES {\n      1 2\n    }\n  }\n"
              "  MATERIAL_GROUP {\n    MATERIAL: empty\n  }\n"
              "}\n");
    // Names that were never set give no BODY or VERTICES line.
    KaMDGeometry nothing;
    EXPECT_EQ(written(nothing, true), "GEOMETRY {\n}\n");
}

TEST_F(GeometrySection, ReadsFromAStream) {
    KaMDGeometry geometry;
    KtISStream in("BODY: arm\nVERTICES: v\nMATERIAL_GROUP {\nPOLYGONS {\n1 2 3\n}\n}\n");
    geometry.read(in, nullptr);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_TRUE(geometry.hasNonBoneElements());

    // The stream holds bare pairs without a block around them, so the end of the input ends the
    // list, and the last pair needs no line break after it.
    KtISStream coordinates("0.5 1\n2 3");
    geometry.readTextureCoordinates(coordinates, &ktGlobalMessages);
    EXPECT_EQ(geometry.textureCoordinates.count, 2);
    EXPECT_EQ(geometry.textureCoordinates.data[1].v, 3.0f);
}
