// Reading and writing VERTICES sections with their FLEX and BLEND effects.
#include "textmodel/KaMDVertices.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/textmodel/SectionTestSupport.h"
#include "model/KaMDSliderGroup.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

using figmerge_test::takeGlobalMessageTexts;
using figmerge_test::Texts;

namespace {

using Points = std::vector<std::vector<float>>;

// Flattens the points into plain vectors so that one EXPECT_EQ checks count, order and values
// together. The floats are compared exactly, without a tolerance.
Points pointsOf(const KaMDVertices& set) {
    Points out;
    for (const KtPoint& p : set.coordinates) out.push_back({p.x, p.y, p.z});
    return out;
}

// The vertex number goes in as a fourth float, so one row stands for a whole vector. A float holds
// whole numbers exactly up to 16777216, far above the indices used here.
Points vectorsOf(const KaMDBlendVEffects& blend) {
    Points out;
    for (const KaMDBlendVEffects::Vector& v : blend.vectors) out.push_back({v.x, v.y, v.z, float(v.vertex)});
    return out;
}

// Collects the list's record pointers so that tests can index them. The records still belong to
// the set, so the result must not outlive it or be deleted.
std::vector<KaMDFlexVEffects*> flexesOf(const KaMDVertices& set) {
    std::vector<KaMDFlexVEffects*> out;
    for (KaMDFlexVEffects* flex : KtListRange(set.effects.flexEffects)) out.push_back(flex);
    return out;
}

// Gives each test one slider group, "face", and passes it to both reading and writing. Reading
// turns a slider name into an index in that group, and writing turns the index back into the name.
class VerticesSection : public figmerge_test::SectionTest {
protected:
    VerticesSection() {
        face.name = "face";
        KtDArray<KtStr> sliders;
        // The names are listed in sorted order, as setSortedSliders takes them. Tests rely on the
        // positions: angry is 0, blink is 1 and smile is 2. A name inserted here would shift the
        // expected indices.
        for (const char* name : {"angry", "blink", "smile"}) sliders.append(KtStr(name));
        face.setSortedSliders(sliders);
        // The array holds the address of a fixture member, so deleteAll must not be called on it.
        groups.append(&face);
    }

    // Returns the place in body where reading stopped. That pointer is good only while body lives,
    // so a caller that looks at it must pass a named string and not a temporary. Messages collect
    // in ktGlobalMessages until takeGlobalMessageTexts takes them out.
    const char* parse(KaMDVertices& set, const std::string& body) {
        return set.parse(body.c_str(), groups, &ktGlobalMessages);
    }

    // A VERTICES body whose EFFECTS block holds the given blocks.
    static std::string withEffects(const std::string& blocks, const char* coordinates = "0 0 0\n1 0 0\n0 1 0\n") {
        // Each text must be empty or end in a newline, because the closing brace follows it
        // directly. The default coordinates are three points, which makes 1 to 3 the vertex
        // numbers an effect may use.
        return std::string("NAME: hand\nCOORDINATES {\n") + coordinates + "}\nEFFECTS {\n" + blocks + "}\n";
    }

    std::string written(const KaMDVertices& set) const {
        std::ostringstream out;
        set.write(out, groups);
        return out.str();
    }

    KaMDSliderGroup face;
    KtDArray<KaMDSliderGroup*> groups;
};

}  // namespace

TEST_F(VerticesSection, CoordinatesAreReadOnePointALine) {
    struct Case {
        const char* lines;
        Points points;
    };
    // A point is three numbers, wherever the line ends fall, and the rest of the line holding its
    // third number is dropped. In the second case "1 2" takes the 3 from the next line, "4 5" is
    // skipped and reading resumes at 6. A trailing backslash does not join lines here: "4 5 6" is
    // still a point of its own.
    const Case cases[] = {
        {"0 0 0\n1 0 0\n0 1 0\n", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"1 2\n3 4 5\n6 7 8\n", {{1, 2, 3}, {6, 7, 8}}},
        {"1 2 3 garbage\n", {{1, 2, 3}}},
        {"0 0 0\n\n# a comment became an empty line\n1.5 -2 1e3\n", {{0, 0, 0}, {1.5f, -2, 1000}}},
        {"  0.25 1 0 \\\n4 5 6\n", {{0.25f, 1, 0}, {4, 5, 6}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        KaMDVertices set;
        // The text goes through firstSectionBody first, which is why the empty and comment lines
        // of the fourth case do no harm. Handed straight to parse, an empty line among the
        // coordinates is an error, as FailuresGiveTheirMessageChains shows.
        const std::string body = figmerge_test::firstSectionBody(std::string("VERTICES {\nNAME: hand\n"
                                                                             "COORDINATES {\n") +
                                                                 c.lines + "}\n}\n");
        // Reaching the terminator shows that the whole body was consumed, not just that no message
        // came.
        EXPECT_EQ(*parse(set, body), '\0') << c.lines;
        EXPECT_EQ(takeGlobalMessageTexts(), Texts{}) << c.lines;
        EXPECT_STREQ(set.name.c_str(), "hand");
        EXPECT_EQ(pointsOf(set), c.points) << c.lines;
    }
}

TEST_F(VerticesSection, LaterBlocksReplaceEarlierOnes) {
    KaMDVertices set;
    // Each kind of block comes twice. Appending would give three points and two FLEX records;
    // replacing leaves one of each. Vertex 1 is the highest number the remaining single point
    // allows.
    parse(set, "NAME: a\nCOORDINATES {\n1 1 1\n2 2 2\n}\nNAME: b\nCOORDINATES {\n3 3 3\n}\n"
               "EFFECTS {\nFLEX {\nBODY: arm\nWEIGHTS {\n1 1\n}\n}\n}\n"
               "EFFECTS {\nFLEX {\nBODY: leg\nWEIGHTS {\n0.5 1\n}\n}\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_STREQ(set.name.c_str(), "b");
    EXPECT_EQ(pointsOf(set), (Points{{3, 3, 3}}));
    ASSERT_EQ(flexesOf(set).size(), 1u);
    EXPECT_STREQ(flexesOf(set)[0]->body.c_str(), "leg");
}

TEST_F(VerticesSection, VectorsTakeUnitVectorsAndAnyOthers) {
    KaMDVertices set;
    // Text after the vertex number is dropped, as with "rest". Unlike in COORDINATES, a trailing
    // backslash carries that dropped text on to the next line, so "9 9 9 9" gives no vector. A
    // second VECTORS block in the same BLEND adds to the first. Eight coordinates are supplied
    // because the highest vertex used is 8.
    parse(set, withEffects("BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: smile\nVECTORS {\n"
                           "1 0 0 5\n0 1 0 6\n0 0 1 7\n0 0.5 0 8\n1 0 0  2 rest\n0 0 -1 1 \\\n9 9 9 9\n}\n"
                           "VECTORS {\n0 0 1 3\n}\n}\n",
                           "0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    ASSERT_EQ(set.effects.blendEffects.count, 1);
    const KaMDBlendVEffects& blend = *set.effects.blendEffects.data[0];
    EXPECT_STREQ(blend.sliderGroup.c_str(), "face");
    EXPECT_EQ(blend.sliderIndex, 2);
    EXPECT_EQ(vectorsOf(blend), (Points{{1, 0, 0, 5},
                                        {0, 1, 0, 6},
                                        {0, 0, 1, 7},
                                        {0, 0.5f, 0, 8},
                                        {1, 0, 0, 2},
                                        {0, 0, -1, 1},
                                        {0, 0, 1, 3}}));
}

TEST_F(VerticesSection, ABlendWithoutGroupTakesTheGroupOfTheBlendBeforeItInItsEffectsBlock) {
    const std::string second = "BLEND {\nSLIDER_NAME: blink\nVECTORS {\n1 0 0 1\n}\n}\n";
    KaMDVertices set;
    parse(set, withEffects("BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: angry\nVECTORS {\n1 0 0 2\n}\n}\n" + second));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    ASSERT_EQ(set.effects.blendEffects.count, 2);
    EXPECT_STREQ(set.effects.blendEffects.data[1]->sliderGroup.c_str(), "face");
    EXPECT_EQ(set.effects.blendEffects.data[0]->sliderIndex, 0);
    EXPECT_EQ(set.effects.blendEffects.data[1]->sliderIndex, 1);

    // The group is remembered only within one EFFECTS block. Here the same second BLEND stands in
    // a new block, so it fails although the block before it named "face".
    KaMDVertices fresh;
    parse(fresh, withEffects("BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: angry\nVECTORS {\n1 0 0 2\n}\n}\n") +
                     "EFFECTS {\n" + second + "}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), (Texts{"No SLIDER_GROUP specified in BLEND section.",
                                               "Unable to read BLEND section.", "Unable to read EFFECTS section."}));
}

TEST_F(VerticesSection, FlexBodiesNameTheirBodyAndWeights) {
    KaMDVertices set;
    // Key words match in any case, as "body" and "Weights" show. Weights are read as pairs
    // regardless of line ends: "0.25" and "1" on two lines make one pair, and "1 2 0.75 3" on one
    // line makes two. The form with a colon needs no braces.
    parse(set, withEffects("FLEX {\nbody: arm\nWEIGHTS {\n0.5 3\n0.25\n1\n}\n}\n"
                           "FLEX {\nWeights: 1 2 0.75 3\n}\n"));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    const std::vector<KaMDFlexVEffects*> flexes = flexesOf(set);
    ASSERT_EQ(flexes.size(), 2u);
    EXPECT_STREQ(flexes[0]->body.c_str(), "arm");
    ASSERT_EQ(flexes[0]->weights.count, 2);
    EXPECT_EQ(flexes[0]->weights.data[0].weight, 0.5f);
    EXPECT_EQ(flexes[0]->weights.data[1].vertex, 1);
    EXPECT_TRUE(flexes[1]->body.isNull()) << "a FLEX without BODY is read";
    EXPECT_EQ(flexes[1]->weights.count, 2);
    EXPECT_EQ(flexes[1]->weights.data[1].weight, 0.75f);
}

TEST_F(VerticesSection, FailuresGiveTheirMessageChains) {
    // Messages run from the innermost cause outwards, so these are the tails shared by failures
    // inside a FLEX or a BLEND.
    const Texts underFlex = {"Unable to read FLEX effect.", "Unable to read EFFECTS section."};
    const Texts underBlend = {"Unable to read BLEND section.", "Unable to read EFFECTS section."};
    // Takes cause by value, so the tail is added to a copy that is then returned.
    auto chain = [](Texts cause, const Texts& under) {
        cause.insert(cause.end(), under.begin(), under.end());
        return cause;
    };
    const std::string blend = "BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: smile\n";
    struct Case {
        std::string body;
        Texts messages;
    };
    // Several rows mark limits of the reader. A space before the colon spoils a tag, an empty line
    // counts as a missing number, and 1e39 is beyond the largest float, about 3.4e38. Vertex
    // numbers start at 1, so 0 is refused, and 1.5 is not an index. The last row has no "Unable to
    // read FLEX effect." because the text ends before the FLEX block is closed.
    const Case cases[] = {
        {"COORDINATES {\n0 0 x\n}\n", {"Invalid float value.", "Unable to read COORDINATES section."}},
        {"COORDINATES {\n0 0 0\n\n}\n", {"Invalid float value.", "Unable to read COORDINATES section."}},
        {"COORDINATES {\n1e39 0 0\n}\n", {"Invalid float value.", "Unable to read COORDINATES section."}},
        {"COORDINATES {\n0 0 0\n", {"Hit end of file without reading '}'.", "Error at end of COORDINATES section."}},
        {"NAME: left hand\n", {"Names cannot contain spaces.", "Invalid value for NAME."}},
        {"NAME : hand\n", {"No ':' or '{' following tag 'NAME'."}},
        {"\nNAME: hand\n", {"No ':' or '{' following tag ''."}},
        {withEffects(blend + "VECTORS {\n1 0 0 0\n}\n}\n"),
         chain({"Invalid vertex index value.", "Unable to read VECTORS section."}, underBlend)},
        {withEffects(blend + "VECTORS {\n1 0 0 1\n\n}\n}\n"),
         chain({"Invalid float value.", "Unable to read VECTORS section."}, underBlend)},
        {withEffects("BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: frown\n}\n"),
         chain({"Invalid SLIDER_NAME 'frown' specified."}, underBlend)},
        {withEffects("BLEND {\nSLIDER_GROUP: body\nSLIDER_NAME: smile\n}\n"),
         chain({"Invalid SLIDER_GROUP 'body' specified."}, underBlend)},
        {withEffects("BLEND {\nSLIDER_GROUP: face\n}\n"), chain({"No SLIDER_NAME specified in BLEND section."}, underBlend)},
        {withEffects("FLEX {\nWEIGHTS {\n0.5 0\n}\n}\n"),
         chain({"Invalid vertex index (0) in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nWEIGHTS {\nx 1\n}\n}\n"),
         chain({"Unable to read weighting in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nWEIGHTS: 1e39 1\n}\n"), chain({"Unable to read weighting in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nWEIGHTS: nan 1\n}\n"), chain({"Unable to read weighting in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nWEIGHTS: 0.5\n}\n"), chain({"Unable to read vertex index in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nWEIGHTS: 0.5 1.5\n}\n"),
         chain({"Unable to read vertex index in WEIGHTS section."}, underFlex)},
        {withEffects("FLEX {\nCOLOR: red\n}\n"), chain({"Unrecognized key word \"COLOR\"."}, underFlex)},
        {withEffects("FLEX {\nBODY: left arm\n}\n"),
         chain({"Body names cannot contain spaces.", "Invalid value for BODY in FLEX section."}, underFlex)},
        {withEffects("FLEX {\nBODY {\n}\n}\n"), chain({"Invalid value for BODY in FLEX section."}, underFlex)},
        {"EFFECTS {\nFLEX {\nBODY: arm\n", {"Hit end of file without reading '}' for tag FLEX",
                                              "Unable to read EFFECTS section."}},
    };
    for (const Case& c : cases) {
        KaMDVertices set;
        parse(set, c.body);
        // The whole list is compared, so an extra message fails the case just as a missing one
        // does. Taking the messages also empties the list for the next case.
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.body;
    }
}

TEST_F(VerticesSection, EffectsMustStayInsideTheCoordinates) {
    struct Case {
        std::string effects;
        Texts messages;
    };
    // With three points, vertex 3 is the last valid number and 4 is the first that fails. The
    // message stands alone, without the "Unable to read" chain of a syntax error.
    const Case cases[] = {
        {"FLEX {\nBODY: arm\nWEIGHTS {\n1 3\n}\n}\n", {}},
        {"FLEX {\nBODY: arm\nWEIGHTS {\n1 2\n0.5 4\n}\n}\n", {"A FLEX references a vertex (4) that does not exist."}},
        {"BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: smile\nVECTORS {\n1 0 0 3\n0 1 0 9\n}\n}\n",
         {"A BLEND references a vertex (9) that does not exist."}},
    };
    for (const Case& c : cases) {
        KaMDVertices set;
        parse(set, withEffects(c.effects));
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.effects;
    }
    // Without a COORDINATES block there are zero points, so even vertex 1 is out of range.
    KaMDVertices noCoordinates;
    parse(noCoordinates, "EFFECTS {\nFLEX {\nWEIGHTS: 1 1\n}\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"A FLEX references a vertex (1) that does not exist."});
}

TEST_F(VerticesSection, WritesItsLayoutBlendsFirstAndReadsBackTheSame) {
    KaMDVertices set;
    // The BLEND sits between two FLEX records so that the reordering on output shows. The FLEX
    // records keep their own order, and the one without a body gets no BODY line.
    parse(set, withEffects("FLEX {\nBODY: arm\nWEIGHTS {\n0.5 3\n1 1\n}\n}\n"
                           "BLEND {\nSLIDER_GROUP: face\nSLIDER_NAME: blink\nVECTORS {\n0.125 -1 1234567 2\n}\n}\n"
                           "FLEX {\nWEIGHTS {\n0.25 2\n}\n}\n",
                           "0 0 0\n1.5 -2.25 3\n0.1 1e-07 1e+20\n"));
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06. That loses
    // precision once; reading it back and writing again gives the same text.
    const std::string expected =
        "VERTICES {\n"
        "  NAME: hand\n"
        "  COORDINATES {\n"
        "    0 0 0\n"
        "    1.5 -2.25 3\n"
        "    0.1 1e-07 1e+20\n"
        "  }\n"
        "  EFFECTS {\n"
        "    BLEND {\n"
        "      SLIDER_GROUP: face\n"
        "      SLIDER_NAME: blink\n"
        "      VECTORS {\n"
        "        0.125 -1 1.23457e+06 2\n"
        "      }\n"
        "    }\n"
        "    FLEX {\n"
        "      BODY: arm\n"
        "      WEIGHTS {\n"
        "        0.5 3\n"
        "        1 1\n"
        "      }\n"
        "    }\n"
        "    FLEX {\n"
        "      WEIGHTS {\n"
        "        0.25 2\n"
        "      }\n"
        "    }\n"
        "  }\n"
        "}\n";
    EXPECT_EQ(written(set), expected);

    KaMDVertices again;
    parse(again, figmerge_test::firstSectionBody(expected));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    // Compares texts and not values, since the rounded 1234567 reads back as 1234570.
    EXPECT_EQ(written(again), expected);
}

TEST_F(VerticesSection, WritesOnlyWhatTheSetHolds) {
    KaMDVertices empty;
    // A set without name, coordinates or effects writes no empty blocks, and the result must still
    // be readable.
    EXPECT_EQ(written(empty), "VERTICES {\n}\n");
    KaMDVertices again;
    parse(again, figmerge_test::firstSectionBody(written(empty)));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_TRUE(again.name.isNull());
    EXPECT_EQ(again.coordinates.count, 0);
    EXPECT_EQ(written(again), "VERTICES {\n}\n");

    // Effects without coordinates, and a BLEND whose group is gone.
    KaMDVertices effectsOnly;
    // Writing does not check vertex numbers against the coordinates: this FLEX uses vertex 1 of a
    // set without points and is written without a message.
    KaMDFlexVEffects flex;
    flex.body = "arm";
    flex.weights.append({0.5f, 1});
    effectsOnly.effects.addFlex(flex);
    // A BLEND can be written only if its group is found, since the slider name comes from there.
    // This one names a group that is not in groups and the next has no group at all; both are left
    // out silently.
    KaMDBlendVEffects orphan;
    orphan.sliderGroup = "body";
    orphan.sliderIndex = 0;
    effectsOnly.effects.addBlend(orphan);
    KaMDBlendVEffects unnamed;
    unnamed.sliderIndex = 0;
    effectsOnly.effects.addBlend(unnamed);
    EXPECT_EQ(written(effectsOnly),
              "VERTICES {\n  EFFECTS {\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.5 1\n      }\n"
              "    }\n  }\n}\n");
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
}

TEST_F(VerticesSection, CoordinatesReadFromAStream) {
    KaMDVertices set;
    // This point must be gone afterwards, because reading from a stream replaces the coordinates.
    set.coordinates.append(KtPoint{9, 9, 9});
    // The second point spans two lines, and the end of the stream ends the reading without an
    // error, with no closing brace needed.
    KtISStream in("1 2 3\n4 5\n6\n");
    set.readCoordinates(in);
    EXPECT_EQ(pointsOf(set), (Points{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
}

TEST_F(VerticesSection, AFailedStreamStopsTheWriting) {
    KaMDVertices set;
    parse(set, withEffects(""));
    std::ostringstream out;
    // The stream is bad before the first write, yet the failure must be reported exactly once, not
    // once for each block.
    out.setstate(std::ios::badbit);
    set.write(out, groups);
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{"Unable to write file."});
}
