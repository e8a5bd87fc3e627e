// Reading, checking and writing MATERIAL_GROUP blocks.
#include "textmodel/KaMDGeometry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/textmodel/IndexListTestSupport.h"
#include "tests/textmodel/SectionTestSupport.h"
#include "textmodel/KaMDMaterial.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

using figmerge_test::takeGlobalMessageTexts;
using figmerge_test::Texts;

namespace {

using figmerge_test::Elements;
using figmerge_test::elementsOf;
using Pairs = figmerge_test::TexturedElements;

std::string written(const KaMDMaterialGroup& group, bool withBones) {
    std::ostringstream out;
    group.write(out, withBones);
    return out.str();
}

class MaterialGroupSection : public figmerge_test::SectionTest {
protected:
    // Parses a group body; the cursor must end at the end of the text or at
    // a '}' of a closing line.
    const char* parse(KaMDMaterialGroup& group, const char* text, const KtArray<KaMDMaterial*>* materials = nullptr) {
        // With a null materials list a MATERIAL name is accepted without a lookup. Messages go to
        // the global store, which takeGlobalMessageTexts reads and empties.
        return group.parse(materials, text, &ktGlobalMessages);
    }
};

}  // namespace

TEST_F(MaterialGroupSection, IndexListsDropRepeatedVerticesAndDegenerateElements) {
    // The line is placed alone inside the named block; stored and warnings are the elements and
    // messages that it has to produce.
    struct Case {
        const char* block;
        const char* line;
        Elements stored;
        Texts warnings;
    };
    // A vertex equal to the one before it is dropped, and in polygons and lines so is a last
    // vertex equal to the first; strips keep that one. Repeats further apart stay, as in 4 5 4 6.
    // What is left needs three vertices, or two for a line, else the element is removed: 5 5 6
    // shrinks to 5 6 and goes. A lone 9 draws both warnings, while a blank line gives neither
    // element nor warning.
    const Case cases[] = {
        {"POLYGONS", "1 2 3 1", {{1, 2, 3}}, {"warning: Duplicate vertex in polygon removed."}},
        {"TRIANGLE_STRIPS", "1 2 3 1", {{1, 2, 3, 1}}, {}},
        {"POLYGONS", "4 4 5 6", {{4, 5, 6}}, {"warning: Duplicate vertex in polygon removed."}},
        {"POLYGONS", "4 5 4 6", {{4, 5, 4, 6}}, {}},
        {"POLYGONS", "7 8", {}, {"warning: Degenerate polygon removed."}},
        {"LINES", "7 8", {{7, 8}}, {}},
        {"LINES", "7 8 7", {{7, 8}}, {"warning: Duplicate vertex in line removed."}},
        {"POLYGONS", "9",
         {},
         {"warning: Duplicate vertex in polygon removed.", "warning: Degenerate polygon removed."}},
        {"TRIANGLE_STRIPS", "5 5 6",
         {},
         {"warning: Duplicate vertex in triangle strip removed.", "warning: Degenerate triangle strip removed."}},
        {"POLYGONS", "", {}, {}},
        {"POLYGONS", "  1   2  3  ", {{1, 2, 3}}, {}},
        {"POLYGONS", "123456789 2 3", {{123456789, 2, 3}}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.block) + " {\n" + c.line + "\n}\n";
        KaMDMaterialGroup group;
        const char* stop = parse(group, text.c_str());
        // Stopping at the terminator shows that the closing line was consumed along with the
        // block.
        EXPECT_EQ(*stop, '\0') << text;
        // Any block name other than POLYGONS and LINES falls through to the triangle strips, so a
        // case for another kind of block needs its own branch here.
        const KaMDIndexList& list = std::string(c.block) == "POLYGONS"  ? group.polygons
                                    : std::string(c.block) == "LINES"   ? group.lines
                                                                        : group.triangleStrips;
        EXPECT_EQ(elementsOf(list), c.stored) << text;
        // The last offset has to equal the number of indices. A removed element that left its
        // indices behind would break this: after the polygon 7 8 both must be 0.
        EXPECT_EQ(list.offsets.data[list.offsets.count - 1], static_cast<unsigned long>(list.indices.count)) << text;
        EXPECT_EQ(takeGlobalMessageTexts(), c.warnings) << text;
    }
}

TEST_F(MaterialGroupSection, ListsOfEveryKindGatherTheirElementsInOrder) {
    KaMDMaterialGroup group;
    // Two POLYGONS blocks feed one list, blank lines between elements are skipped, and a comment
    // may follow the opening brace, which needs no space before it. Between the two indices of a
    // pair a slash, a spaced slash, a comma and an x are all accepted.
    parse(group,
          "MATERIAL: skin\n"
          "POLYGONS {\n1 2 3\n\n4 5 6 7\n}\n"
          "TRIANGLE_STRIPS{ # strips\n1 2 3 4\n}\n"
          "POLYGONS {\n8 9 10\n}\n"
          "TEXTURED_POLYGONS {\n1/1 2/2 3/3\n4 / 4 5,5 6x6\n}\n"
          "TEXTURED_TRIANGLE_STRIPS {\n1/3 2/2 3/1 1/3\n}\n"
          "LINES {\n1 2\n}\n"
          "LINE_WIDTH: 3\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_STREQ(group.material.c_str(), "skin");
    EXPECT_EQ(elementsOf(group.polygons), (Elements{{1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10}}));
    // Three elements need four offsets; a blank line that was stored as an empty element would
    // make it five.
    EXPECT_EQ(group.polygons.offsets.count, 4);
    EXPECT_EQ(elementsOf(group.triangleStrips), (Elements{{1, 2, 3, 4}}));
    EXPECT_EQ(elementsOf(group.texturedPolygons), (Pairs{{{1, 1}, {2, 2}, {3, 3}}, {{4, 4}, {5, 5}, {6, 6}}}));
    EXPECT_EQ(elementsOf(group.texturedTriangleStrips), (Pairs{{{1, 3}, {2, 2}, {3, 1}, {1, 3}}}));
    EXPECT_EQ(elementsOf(group.lines), (Elements{{1, 2}}));
    EXPECT_EQ(group.lineWidth, 3);
}

TEST_F(MaterialGroupSection, TexturedListsCompareVertexIndicesOnly) {
    KaMDMaterialGroup group;
    parse(group, "TEXTURED_POLYGONS {\n1/1 1/2 2/2 3/3 1/4\n1/1 2/2\n\n}\n");
    EXPECT_EQ(elementsOf(group.texturedPolygons), (Pairs{{{1, 1}, {2, 2}, {3, 3}}}));
    EXPECT_EQ(takeGlobalMessageTexts(), (Texts{"warning: Duplicate vertex in textured polygon removed.",
                                               "warning: Duplicate vertex in textured polygon removed.",
                                               "warning: Degenerate textured polygon removed."}));
}

TEST_F(MaterialGroupSection, BonesArePairsOfPoints) {
    KaMDMaterialGroup group;
    // Line breaks do not separate bones: every six numbers form one, so the second bone takes the
    // last two lines, with 2 3 4 as its start and 5 6 7.5 as its end.
    parse(group, "BONES {\n0 0 0 1 1 1\n2 3 4\n5 6 7.5\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    ASSERT_EQ(group.bones.count, 2);
    EXPECT_EQ(group.bones.data[0].end.x, 1.0f);
    EXPECT_EQ(group.bones.data[1].start.y, 3.0f);
    EXPECT_EQ(group.bones.data[1].end.z, 7.5f);
}

TEST_F(MaterialGroupSection, LineWidthTakesAnIntAndOneForLessThanOne) {
    struct Case {
        const char* text;
        int width;
    };
    // Zero and negative widths become 1 without a message. Text after the number is passed over,
    // including a line continued by a backslash, and the number itself may stand on the line after
    // the tag.
    const Case cases[] = {
        {"LINE_WIDTH: 3\n", 3}, {"LINE_WIDTH: 0\n", 1}, {"LINE_WIDTH: -2\n", 1},
        {"LINE_WIDTH: +4 wide\n", 4}, {"LINE_WIDTH: 2\\\nmore\n", 2}, {"LINE_WIDTH:\n5\n", 5},
    };
    for (const Case& c : cases) {
        KaMDMaterialGroup group;
        EXPECT_EQ(*parse(group, c.text), '\0') << c.text;
        EXPECT_EQ(group.lineWidth, c.width) << c.text;
        EXPECT_EQ(takeGlobalMessageTexts(), Texts{}) << c.text;
    }
}

TEST_F(MaterialGroupSection, MaterialMustBeOneOfTheMaterialsReadUnlessTheyAreExternal) {
    KaMDMaterial skin;
    skin.name = "skin";
    KtDArray<KaMDMaterial*> materials;
    // The list holds the address of a local object, so skin has to stay in scope for the parses
    // below.
    materials.append(&skin);

    KaMDMaterialGroup known;
    // Without a materials list even the unlisted name bone is accepted.
    parse(known, "MATERIAL: bone\nMATERIAL: skin\n", nullptr);
    EXPECT_STREQ(known.material.c_str(), "skin") << "a later MATERIAL replaces an earlier one";
    KaMDMaterialGroup checked;
    parse(checked, "MATERIAL: skin\n", &materials);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});

    KaMDMaterialGroup unknown;
    // The unknown name comes first, so the width of 3 after it is never reached.
    parse(unknown, "MATERIAL: bone\nLINE_WIDTH: 3\n", &materials);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"Non-existant material 'bone' specified in MATERIAL_GROUP section."});
    EXPECT_EQ(unknown.lineWidth, 1) << "reading stops at the first error";
}

TEST_F(MaterialGroupSection, FailuresGiveTheirMessageChains) {
    // The messages are listed from the innermost cause outwards, in the order in which they are
    // taken from the store.
    struct Case {
        const char* text;
        Texts messages;
    };
    // An index of 0 is refused, as is an int one past the largest 32-bit value. The colon must
    // follow its tag directly, and a blank line between entries counts as an entry with an empty
    // tag. A block that ends after a newline reports the end of the file, but one that ends right
    // behind an index reports a bad index.
    const Case cases[] = {
        {"POLYGONS {\n1 2 x\n}\n", {"Invalid vertex index value.", "Unable to read POLYGONS section."}},
        {"LINES {\n1 0\n}\n", {"Invalid vertex index value.", "Unable to read LINES section."}},
        {"TRIANGLE_STRIPS {\n1 2 3\n", {"Hit end of file without reading '}'.",
                                        "Error at end of TRIANGLE_STRIPS section."}},
        {"POLYGONS {\n1 2 3\n} x\n", {"Invalid character ('x') trailing '}'.", "Error at end of POLYGONS section."}},
        {"POLYGONS {\n1 2 3", {"Invalid vertex index value.", "Unable to read POLYGONS section."}},
        {"TEXTURED_POLYGONS {\n1/1 2\n}\n", {"Unable to read delimiter."}},
        {"TEXTURED_POLYGONS {\nx/1 2/2 3/3\n}\n", {"Unable to read vertex index."}},
        {"TEXTURED_TRIANGLE_STRIPS {\n1/1 2/x\n}\n", {"Unable to read texture coordinate index."}},
        {"TEXTURED_POLYGONS {\n1/1 2/2 3/3\n", {"Hit end of file without reading '}' for tag TEXTURED_POLYGONS"}},
        {"BONES {\n0 0 0\n}\n", {"Unable to read BONE coordinates."}},
        {"BONES {\n0 0 x 1 1 1\n}\n", {"Error reading Z coordinate.", "Unable to read BONE coordinates."}},
        {"LINE_WIDTH: wide\n", {"Invalid int value.", "Unable to read LINE_WIDTH."}},
        {"LINE_WIDTH: 2147483648\n", {"Invalid int value.", "Unable to read LINE_WIDTH."}},
        {"LINE_WIDTH : 3\n", {"No ':' or '{' following tag 'LINE_WIDTH'."}},
        {"MATERIAL: left arm\n", {"Names cannot contain spaces.", "Invalid value for MATERIAL."}},
        {"COLOR red\n", {"No ':' or '{' following tag 'COLOR'."}},
        {"\nMATERIAL: skin\n", {"No ':' or '{' following tag ''."}},
    };
    for (const Case& c : cases) {
        KaMDMaterialGroup group;
        parse(group, c.text);
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.text;
    }
}

TEST_F(MaterialGroupSection, ForeignEntriesArePassedOver) {
    KaMDMaterialGroup group;
    // The backslash makes the second line part of the COLOR value. The POLYGONS block inside INNER
    // belongs to a foreign block, so nested braces have to be matched before reading resumes at
    // the outer POLYGONS.
    const char* text = "COLOR: red \\\nstill red\nEXTRA {\nINNER {\nPOLYGONS {\n}\n}\n}\nPOLYGONS {\n1 2 3\n}\n";
    EXPECT_EQ(*parse(group, text), '\0');
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_EQ(elementsOf(group.polygons), (Elements{{1, 2, 3}}));
}

TEST_F(MaterialGroupSection, AFailedListKeepsTheElementsFinishedBefore) {
    KaMDMaterialGroup group;
    const char* text = "1 2 3\n4 5 07\n}";
    const char* stop = group.parsePolygonsBody(text, &ktGlobalMessages);
    // An index with a leading zero is refused, and the cursor stays at the start of the refused
    // value.
    EXPECT_STREQ(stop, "07\n}");
    EXPECT_EQ(elementsOf(group.polygons), (Elements{{1, 2, 3}}));
    // The indices 4 and 5 were read before the failure. A count of 3 and not 5 shows that the
    // unfinished element left nothing behind.
    EXPECT_EQ(group.polygons.indices.count, 3);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"Invalid vertex index value."});
}

TEST_F(MaterialGroupSection, TexturedBodiesReadFromAStream) {
    KaMDMaterialGroup group;
    // Covers a carriage return before the newline and a last line with no newline at all. A stream
    // body needs no closing brace; the end of the stream ends the list.
    KtISStream polygons("1/1 2/2 3/3\r\n4/1 5/2 6/3");
    group.readTexturedPolygonsBody(polygons);
    KtISStream strips("1/1 2/2 3/3 1/1\n");
    group.readTexturedTriangleStripsBody(strips);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_EQ(elementsOf(group.texturedPolygons), (Pairs{{{1, 1}, {2, 2}, {3, 3}}, {{4, 1}, {5, 2}, {6, 3}}}));
    // The strip keeps its final 1/1, although it equals the first pair.
    EXPECT_EQ(elementsOf(group.texturedTriangleStrips), (Pairs{{{1, 1}, {2, 2}, {3, 3}, {1, 1}}}));
}

TEST_F(MaterialGroupSection, ABodyGroupIsAppendedToItsGeometryOnlyWhenItReadWell) {
    KaMDGeometry geometry;
    // The text starts inside the group and ends with the brace of the group's own closing line.
    // The repeated 2 only draws a warning, so the group is still added.
    kaMDParseMaterialGroupBody(geometry, nullptr, "MATERIAL: skin\nPOLYGONS {\n1 2 2 3\n}\n}", &ktGlobalMessages);
    ASSERT_EQ(geometry.materialGroups.count, 1) << "a warning is no failure";
    // The bad index fails the whole group, so the count stays at 1 and no partly read group
    // reaches the geometry.
    kaMDParseMaterialGroupBody(geometry, nullptr, "POLYGONS {\n1 2 x\n}\n}", &ktGlobalMessages);
    EXPECT_EQ(geometry.materialGroups.count, 1);
}

TEST_F(MaterialGroupSection, VertexChecksGoKindByKindAndStopAtTheFirstBadIndex) {
    KaMDMaterialGroup group;
    // Reading accepts the index -1 in a textured strip; only checkVertices tests indices against
    // the number of vertices.
    parse(group,
          "POLYGONS {\n1 2 3\n}\nTEXTURED_POLYGONS {\n1/1 2/1 3/1\n}\nTRIANGLE_STRIPS {\n6 7 8\n}\n"
          "TEXTURED_TRIANGLE_STRIPS {\n-1/1 2/1 3/1\n}\nLINES {\n9 1\n}\n");
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    struct Case {
        int vertexCount;
        Texts messages;
    };
    // Indices count from 1, so one equal to the vertex count is valid. With 2 vertices the polygon
    // fails at 3. With 7 both polygon kinds pass, as do 6 and 7 of the strip, and 8 fails. With 8
    // the strip passes and the textured strip fails at -1, before the 9 in the line is looked at.
    const Case cases[] = {
        {2, {"A POLYGON references a vertex (3) that does not exist."}},
        {7, {"A TRIANGLE_STRIP references a vertex (8) that does not exist."}},
        {8, {"A TEXTURED_TRIANGLE_STRIP references a vertex using an invalid index (-1)."}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(group.checkVertices(c.vertexCount, &ktGlobalMessages));
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.vertexCount;
    }

    KaMDMaterialGroup lines;
    parse(lines, "LINES {\n9 1\n}\nBONES {\n0 0 0 1 1 1\n}\n");
    EXPECT_FALSE(lines.checkVertices(8, &ktGlobalMessages));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"A LINE references a vertex (9) that does not exist."});
    // Nine vertices make index 9 valid. The bone does not matter here, because it holds
    // coordinates and no indices.
    EXPECT_TRUE(lines.checkVertices(9, &ktGlobalMessages));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
}

TEST_F(MaterialGroupSection, WritesEveryListInItsFixedOrderAndReadsBackTheSame) {
    KaMDMaterialGroup group;
    // The blocks stand in a different order from the expected text, so a match shows that the
    // order comes from the writer and not from the input.
    parse(group,
          "LINES {\n1 2\n}\nMATERIAL: skin\nLINE_WIDTH: 3\nTEXTURED_TRIANGLE_STRIPS {\n1/1 2/2 3/3\n}\n"
          "TRIANGLE_STRIPS {\n4 5 6 7\n}\nTEXTURED_POLYGONS {\n1/3 2/2 3/1\n}\n"
          "POLYGONS {\n1 2 3\n2 3 4 5\n}\nBONES {\n0 0 0 1 2.5 -3\n}\n");
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    const std::string expected =
        "  MATERIAL_GROUP {\n"
        "    MATERIAL: skin\n"
        "    BONES {\n"
        "      0 0 0 1 2.5 -3\n"
        "    }\n"
        "    POLYGONS {\n"
        "      1 2 3\n"
        "      2 3 4 5\n"
        "    }\n"
        "    TEXTURED_POLYGONS {\n"
        "      1/3 2/2 3/1\n"
        "    }\n"
        "    TRIANGLE_STRIPS {\n"
        "      4 5 6 7\n"
        "    }\n"
        "    TEXTURED_TRIANGLE_STRIPS {\n"
        "      1/1 2/2 3/3\n"
        "    }\n"
        "    LINES {\n"
        "      1 2\n"
        "    }\n"
        "  }\n";
    const std::string text = written(group, true);
    EXPECT_EQ(text, expected);

    // The group parser takes only what stands inside the block, so the MATERIAL_GROUP line around
    // it has to come off first.
    const std::string body = figmerge_test::firstSectionBody(text);
    KaMDMaterialGroup again;
    EXPECT_EQ(*parse(again, body.c_str()), '\0');
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    // Comparing the second writing with the same text covers every written list at once.
    EXPECT_EQ(written(again, true), expected);
    EXPECT_EQ(again.lineWidth, 1) << "the line width is not written";
}

TEST_F(MaterialGroupSection, BonesAreWrittenOnlyWhenAskedFor) {
    KaMDMaterialGroup group;
    parse(group, "MATERIAL: bone\nBONES {\n0 0 0 1 1 1\n}\n");
    // Without bones the whole BONES block is missing; no empty block is left in its place.
    EXPECT_EQ(written(group, false), "  MATERIAL_GROUP {\n    MATERIAL: bone\n  }\n");
    KaMDMaterialGroup unnamed;
    // A null material writes no MATERIAL line, and empty lists write no blocks.
    EXPECT_EQ(written(unnamed, true), "  MATERIAL_GROUP {\n  }\n");
}

TEST_F(MaterialGroupSection, AFailedStreamStopsTheWriting) {
    KaMDMaterialGroup group;
    parse(group, "POLYGONS {\n1 2 3\n4 5 6\n}\n");
    std::ostringstream out;
    // The stream is bad before the first write, yet two polygons must give one message and not one
    // for each line.
    out.setstate(std::ios::badbit);
    group.write(out, true);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"Unable to write file."});
}
