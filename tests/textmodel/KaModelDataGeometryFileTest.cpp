// Whole text model files with VERTICES and GEOMETRY sections: the reader's
// section messages and end checks, the writer's order and its external-body
// rules, and files that round-trip.
#include "textmodel/KaModelData.h"

#include "SectionTestSupport.h"
#include "TextModelTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <type_traits>
#include <utility>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using figmerge_test::takeGlobalMessageTexts;
using figmerge_test::Texts;
using textmodel_test::kHeader;
using textmodel_test::readModelText;
using textmodel_test::writtenText;

// Every field of every record as text, floats with all their digits: two
// models are equal exactly when their descriptions are.
class Description {
public:
    std::string str() const { return out_.str(); }

    Description& operator<<(const char* label) {
        out_ << label;
        return *this;
    }
    // A null string and an empty one come out differently, as <null> and '', so a record that
    // never had a name does not compare equal to one whose name is empty. The quotes also keep a
    // string that reads <null> apart from a real null.
    Description& text(const KtStr& s) {
        if (s.isNull()) {
            out_ << "<null> ";
        } else {
            out_ << '\'' << s.c_str() << "' ";
        }
        return *this;
    }
    // Nine significant digits are enough to tell any two different floats apart, so equal text
    // means equal values. Flags and integers pass through here as doubles too: true comes out as
    // 1, and an integer stays exact up to nine digits. The trailing space keeps neighbouring
    // numbers from running together.
    Description& number(double value) {
        char digits[40];
        std::snprintf(digits, sizeof digits, "%.9g ", value);
        out_ << digits;
        return *this;
    }
    Description& point(const KtPoint& p) { return number(p.x).number(p.y).number(p.z); }

private:
    std::ostringstream out_;
};

// Writes the offsets, a bar and then the entries. Two lists with the same entries but different
// offsets therefore differ, and the bar stops an offset from being taken for an entry.
template <class Entry>
void describeList(Description& d, const char* label, const KaMDElementList<Entry>& list) {
    d << label;
    for (const unsigned long offset : list.offsets) d.number(static_cast<double>(offset));
    d << "|";
    for (const Entry& entry : list.indices) {
        // The choice has to be made at compile time: an int has no vertex member, so an ordinary
        // if would not compile for the plain lists.
        if constexpr (std::is_same_v<Entry, int>) {
            d.number(entry);
        } else {
            d.number(entry.vertex).number(entry.textureCoordinate);
        }
    }
    d << "\n";
}

// Walks the lists in their stored order, so two models holding the same records in a different
// order do not compare equal. A field added to a record has to be added here as well, or the
// round-trip tests will not notice when it is lost.
std::string describe(const KaModelData& data) {
    Description d;
    d << "flags ";
    d.number(data.bodiesExternal).number(data.materialsExternal).number(data.combineVertexNormals);
    d << "units ";
    d.text(data.lengthUnits).number(data.lengthScale).text(data.angleUnits).number(data.angleScale) << "\n";
    for (const KaMDBody* body : data.bodies) {
        d << "body ";
        d.text(body->name).number(body->id).number(body->idUnset).text(body->parentName);
        d.point(body->coordinateSystem.translation).point(body->coordinateSystem.rotation);
        for (const int axis : body->coordinateSystem.rotationOrder) d.number(axis);
        d << "\n";
    }
    for (const KaMDMaterial* m : data.materials) {
        d << "material ";
        d.text(m->name);
        // Each colour is paired with its unset flag so that one loop can write all four. The flag
        // counts in the comparison: a colour that was never given differs from one given with the
        // same numbers.
        const std::pair<KaMDColor, bool> colors[] = {
            {m->emission, m->emissionUnset}, {m->ambient, m->ambientUnset},
            {m->diffuse, m->diffuseUnset}, {m->specular, m->specularUnset}};
        for (const auto& [color, unset] : colors) d.number(color.r).number(color.g).number(color.b).number(unset);
        d.number(m->shininess).number(m->shininessUnset).number(m->alpha).number(m->alphaUnset);
        for (const KaMDTexture& t : m->textures) d.text(t.name).text(t.alphaOverrideImage).number(t.type).number(t.unit);
        d << "\n";
    }
    for (const KaMDSliderGroup* group : data.sliderGroups) {
        d << "sliders ";
        d.text(group->name);
        for (const KtStr& slider : group->sliders) d.text(slider);
        for (const int index : group->sortedIndex) d.number(index);
        d << "\n";
    }
    for (const KaMDVertices* set : data.vertexSets) {
        d << "vertices ";
        d.text(set->name);
        for (const KtPoint& p : set->coordinates) d.point(p);
        d << "\n";
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            d << " blend ";
            d.text(blend->sliderGroup).number(blend->sliderIndex);
            for (const auto& v : blend->vectors) d.number(v.x).number(v.y).number(v.z).number(v.vertex);
            d << "\n";
        }
        for (const KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects)) {
            d << " flex ";
            d.text(flex->body);
            for (const auto& w : flex->weights) d.number(w.weight).number(w.vertex);
            d << "\n";
        }
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        d << "geometry ";
        d.text(geometry->body).text(geometry->vertices);
        for (const KaTextureCoords& t : geometry->textureCoordinates) d.number(t.u).number(t.v);
        d << "\n";
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            d << " group ";
            d.text(group->material).number(group->lineWidth);
            for (const KaMDBone& bone : group->bones) d.point(bone.start).point(bone.end);
            d << "\n";
            // All five labels are written even for empty lists, so the same indices stored as a
            // strip instead of a polygon give a different text.
            describeList(d, "  polygons ", group->polygons);
            describeList(d, "  strips ", group->triangleStrips);
            describeList(d, "  textured polygons ", group->texturedPolygons);
            describeList(d, "  textured strips ", group->texturedTriangleStrips);
            describeList(d, "  lines ", group->lines);
        }
    }
    for (const KaMDInclude* include : data.includes) {
        d << "include ";
        d.text(include->fileName).number(include->bodyIdOffset).text(include->bodyNameSuffix) << "\n";
    }
    return d.str();
}

// A stream buffer that takes a fixed number of bytes and then fails.
class FullDevice : public std::streambuf {
public:
    explicit FullDevice(int room) : room_(room) {}

protected:
    // No put area is ever set up, so each character the stream writes arrives here. With a room of
    // 3, three characters are accepted and the fourth gets eof, which makes the stream set its
    // badbit. The accepted characters are only counted, not kept.
    int_type overflow(int_type c) override {
        if (room_ == 0) return traits_type::eof();
        --room_;
        // not_eof returns a value other than eof whatever c is, so an accepted character cannot be
        // mistaken for a failure.
        return traits_type::not_eof(c);
    }

private:
    int room_;
};

class GeometryFile : public textmodel_test::TextModelTest {};

// Declares the one body that most geometries here name. Without it, a GEOMETRY with BODY: arm
// fails the end checks unless the bodies are external.
const std::string kArm =
    "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
    "  PARENT_NAME: GLOBAL\n}\n";
const std::string kSkin = "MATERIAL {\n  NAME: skin\n}\n";
const std::string kFace = "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n";

// Builds a set of count points, (0, 0, 0) up to (0, 0, count - 1). References to them count from
// 1, so in a set of 3 the highest vertex that passes is 3. The spacing must stay exactly as the
// writer lays it out, because one test below compares this text with written output.
std::string verticesSection(const char* name, int count, const std::string& effects = "") {
    std::string text = std::string("VERTICES {\n  NAME: ") + name + "\n  COORDINATES {\n";
    for (int i = 0; i < count; ++i) text += "    0 0 " + std::to_string(i) + "\n";
    text += "  }\n";
    // The caller's effects must bring their own indentation and final newline. With an empty
    // string the EFFECTS block is left out altogether, not written empty.
    if (!effects.empty()) text += "  EFFECTS {\n" + effects + "  }\n";
    return text + "}\n";
}

// A null body or vertices drops that line, which is how the tests get a GEOMETRY without a name.
// The groupEntries go into a single MATERIAL_GROUP and must end with a newline. As with the vertex
// sections, the layout has to match the writer's.
std::string geometrySection(const char* body, const char* vertices, const std::string& groupEntries) {
    std::string text = "GEOMETRY {\n";
    if (body) text += std::string("  BODY: ") + body + "\n";
    if (vertices) text += std::string("  VERTICES: ") + vertices + "\n";
    return text + "  MATERIAL_GROUP {\n" + groupEntries + "  }\n}\n";
}

}  // namespace

TEST_F(GeometryFile, FixtureWithEverySectionRoundTripsByteForByte) {
    const std::string path = figmerge_test::dataPath("textmodel/every-section.mdl");
    KaModelData data;
    data.readFile(path.c_str(), false);
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    ASSERT_EQ(data.vertexSets.count, 2);
    ASSERT_EQ(data.geometries.count, 2);
    const KaMDVertices& chest = *data.vertexSets.data[0];
    EXPECT_EQ(chest.coordinates.count, 5);
    ASSERT_EQ(chest.effects.blendEffects.count, 2);
    // The index is the slider's place in its group, not the place of the BLEND in the file: here
    // the first BLEND refers to slider 1 and the second to slider 0.
    EXPECT_EQ(chest.effects.blendEffects.data[0]->sliderIndex, 1) << "smile";
    EXPECT_EQ(chest.effects.blendEffects.data[1]->sliderIndex, 0) << "blink";
    EXPECT_EQ(chest.effects.flexEffects.count, 1);
    const KaMDGeometry& chestGeometry = *data.geometries.data[0];
    EXPECT_EQ(chestGeometry.textureCoordinates.count, 4);
    ASSERT_EQ(chestGeometry.materialGroups.count, 2);
    const KaMDMaterialGroup* skin = chestGeometry.findMaterialGroup(KtStr("skin"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->lines.elementCount(), 2);
    EXPECT_EQ(skin->texturedTriangleStrips.elementCount(), 1);
    EXPECT_EQ(data.includes.count, 1);

    const std::string text = writtenText(data);
    // The fixture has to be kept in the writer's own form, down to section order, spacing and
    // number format, since any difference in bytes fails here.
    EXPECT_EQ(text, figmerge_test::readFile(path));

    // The text now equals the file, so this compares a model read from text with the one read by
    // path, and does so field by field.
    KaModelData again;
    readModelText(again, text);
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_EQ(describe(again), describe(data));
}

TEST_F(GeometryFile, AGeometryMayComeBeforeTheVertexSetItNames) {
    KaModelData data;
    // The reader cannot look up arm_vertices when it meets the GEOMETRY. The name is only resolved
    // once the whole file has been read, so a set that comes later is found.
    readModelText(data, kHeader + kArm + geometrySection("arm", "arm_vertices", "    POLYGONS {\n      1 2 3\n    }\n") +
                            verticesSection("arm_vertices", 3));
    EXPECT_EQ(takeGlobalMessageTexts(), Texts{});
    EXPECT_EQ(data.geometries.count, 1);
}

// Messages come innermost first, and each enclosing section adds its own. The outermost one quotes
// a name only if that name was read before the failure: in the first two cases the same bad
// coordinate gives "hand" when NAME comes first and no name when it comes last.
TEST_F(GeometryFile, SectionFailuresEndWithTheFileReadersMessage) {
    const std::string badPolygon = "    POLYGONS {\n      1 x\n    }\n";
    // A weight line holds the weight and then the vertex, so this is weight 1 on vertex 4, one
    // more than the set of 3 it is used with. The expected messages name no FLEX or EFFECTS
    // section, only the VERTICES section around them.
    const std::string farFlex = "    FLEX {\n      BODY: arm\n      WEIGHTS {\n        1 4\n      }\n    }\n";
    // Moves vertex 7, which is out of range in the set of 6 but valid in the set of 8. The second
    // use therefore fails only because its slider group comes after the BLEND that names it.
    const std::string smile = "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n"
                              "        1 0 0 7\n      }\n    }\n";
    struct Case {
        std::string sections;
        Texts messages;
    };
    const Case cases[] = {
        {"VERTICES {\n  NAME: hand\n  COORDINATES {\n    0 0 x\n  }\n}\n",
         {"Invalid float value.", "Unable to read COORDINATES section.", "Unable to read \"hand\" VERTICES section."}},
        {"VERTICES {\n  COORDINATES {\n    0 0 x\n  }\n  NAME: hand\n}\n",
         {"Invalid float value.", "Unable to read COORDINATES section.", "Unable to read VERTICES section."}},
        {verticesSection("hand", 3, farFlex),
         {"A FLEX references a vertex (4) that does not exist.", "Unable to read \"hand\" VERTICES section."}},
        {kFace + verticesSection("hand", 6, smile),
         {"A BLEND references a vertex (7) that does not exist.", "Unable to read \"hand\" VERTICES section."}},
        {verticesSection("hand", 8, smile) + kFace,
         {"Invalid SLIDER_GROUP 'face' specified.", "Unable to read BLEND section.", "Unable to read EFFECTS section.",
          "Unable to read \"hand\" VERTICES section."}},
        {kArm + geometrySection("arm", "v", badPolygon),
         {"Invalid vertex index value.", "Unable to read POLYGONS section.", "Unable to read MATERIAL_GROUP section.",
          "Unable to read GEOMETRY section \"arm\"."}},
        {kArm + geometrySection(nullptr, "v", badPolygon),
         {"Invalid vertex index value.", "Unable to read POLYGONS section.", "Unable to read MATERIAL_GROUP section.",
          "Unable to read GEOMETRY section."}},
        {kArm + geometrySection("arm", "v", "    MATERIAL: skin\n") + kSkin,
         {"Non-existant material 'skin' specified in MATERIAL_GROUP section.",
          "Unable to read MATERIAL_GROUP section.", "Unable to read GEOMETRY section \"arm\"."}},
    };
    for (const Case& c : cases) {
        KaModelData data;
        readModelText(data, kHeader + c.sections);
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.sections;
        // A section that fails part way must leave no half-filled record behind, so both lists
        // stay empty in every case.
        EXPECT_EQ(data.vertexSets.count, 0) << c.sections;
        EXPECT_EQ(data.geometries.count, 0) << c.sections;
    }
}

// A BLEND names its slider group, and a MATERIAL entry its material, among
// every record above it: the data's own records before the file's, the first
// of a name counting, on one thread and on several.
TEST_F(GeometryFile, ReferencesResolveAgainstTheFirstRecordOfTheirNameAboveThem) {
    // The one vector moves vertex 1, which exists in every set used here, so a BLEND built this
    // way can only fail on its group or slider name.
    const auto blend = [](const char* group, const char* slider) {
        return std::string("    BLEND {\n      SLIDER_GROUP: ") + group + "\n      SLIDER_NAME: " + slider +
               "\n      VECTORS {\n        1 0 0 1\n      }\n    }\n";
    };
    const auto sliderGroup = [](const char* name, const char* sliders) {
        return std::string("SLIDER_GROUP {\n  NAME: ") + name + "\n  SLIDERS {\n" + sliders + "  }\n}\n";
    };
    const std::string skinGroup = "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n";
    const Texts badSlider = {"Invalid SLIDER_NAME 'frown' specified.", "Unable to read BLEND section.",
                             "Unable to read EFFECTS section.", "Unable to read \"hand\" VERTICES section."};
    struct Case {
        const char* what;
        bool heldRecords;  // the data holds a material "skin" and a group "face" (smile) before it reads
        std::string sections;
        Texts messages;
        int sliderIndex;  // of the BLEND read; -1 for none
    };
    // The cases are built so that the outcome shows which record was used. With "face" given first
    // as blink, smile and then as smile alone, smile is index 1 in the first group and would be 0
    // in the second; 1 is expected. Where only the later group has frown, the lookup must fail and
    // not go on to that group.
    const Case cases[] = {
        {"the data's own records", true, kArm + verticesSection("hand", 3, blend("face", "smile")) +
             geometrySection("arm", "hand", skinGroup), {}, 0},
        {"the data's own group before the file's", true,
         sliderGroup("face", "    frown\n") + verticesSection("hand", 3, blend("face", "frown")), badSlider, -1},
        {"the first of two groups of a name", false,
         sliderGroup("face", "    blink\n    smile\n") + sliderGroup("face", "    smile\n") +
             verticesSection("hand", 3, blend("face", "smile")), {}, 1},
        {"a slider of the second group only", false,
         sliderGroup("face", "    smile\n") + sliderGroup("face", "    frown\n") +
             verticesSection("hand", 3, blend("face", "frown")), badSlider, -1},
        {"groups and materials read between the sections", false,
         kArm + kFace + verticesSection("hand", 3, blend("face", "smile")) + kSkin + sliderGroup("eyes", "    wink\n") +
             verticesSection("eye", 3, blend("eyes", "wink")) + geometrySection("arm", "hand", skinGroup), {}, 0},
        {"a material of the data's own under a name the file lacks", true,
         kArm + verticesSection("hand", 3) + geometrySection("arm", "hand", "    MATERIAL: bone\n"),
         {"Non-existant material 'bone' specified in MATERIAL_GROUP section.", "Unable to read MATERIAL_GROUP section.",
          "Unable to read GEOMETRY section \"arm\"."}, -1},
    };
    // Both thread counts share one table of expected results, so neither the messages nor the
    // chosen record may depend on how the work is spread over threads.
    for (const int threads : {1, 4}) {
        const figmerge_test::PoolSize size(threads);
        for (const Case& c : cases) {
            KaModelData data;
            // These records have to be in place before the read, since they stand above everything
            // in the file. The group's only slider, smile, gets index 0, which the first case
            // expects back.
            if (c.heldRecords) {
                KaMDMaterial skin;
                skin.name = "skin";
                data.addMaterial(skin);
                KaMDSliderGroup face;
                face.name = "face";
                face.setSortedSliders(KtDArray<KtStr>(1, "smile"));
                data.addSliderGroup(face);
            }
            readModelText(data, kHeader + c.sections);
            EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.what << ", " << threads << " threads";
            // A failed read leaves no vertex set, so the first element may only be touched after
            // the count is checked. No set and no BLEND both give -1, the value the failing cases
            // expect.
            const KaMDVertices* hand = data.vertexSets.count > 0 ? data.vertexSets.data[0] : nullptr;
            const int sliderIndex =
                hand && hand->effects.blendEffects.count > 0 ? hand->effects.blendEffects.data[0]->sliderIndex : -1;
            EXPECT_EQ(sliderIndex, c.sliderIndex) << c.what << ", " << threads << " threads";
        }
    }
}

TEST_F(GeometryFile, EndChecksTestEveryGeometryInFileOrder) {
    // Vertex 9 is one past a set of 8 but valid in a set of 9. That is what lets the last case
    // tell which of two sets with the same name was used.
    const std::string triangle9 = "    POLYGONS {\n      1 2 9\n    }\n";
    struct Case {
        std::string sections;
        Texts messages;
    };
    // Only the first failure is reported, and swapping the two bad geometries swaps which message
    // appears. The case with no messages is a GEOMETRY without any MATERIAL_GROUP: it passes
    // although the set it names does not exist.
    const Case cases[] = {
        {kArm + verticesSection("arm_vertices", 8) + geometrySection("arm", "arm_vertices", triangle9),
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body arm."}},
        {kArm + geometrySection("arm", "arm_vertices", triangle9),
         {"GEOMETRY for body \"arm\" specifies a VERTICES set (arm_vertices) that does not exist."}},
        {kArm + "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n}\n", {}},
        // The first geometry's failure comes before the second's unknown body.
        {kArm + verticesSection("arm_vertices", 8) + geometrySection("arm", "arm_vertices", triangle9) +
             geometrySection("leg", "arm_vertices", "    POLYGONS {\n      1 2 3\n    }\n"),
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body arm."}},
        {kArm + verticesSection("arm_vertices", 8) +
             geometrySection("leg", "arm_vertices", "    POLYGONS {\n      1 2 3\n    }\n") +
             geometrySection("arm", "arm_vertices", triangle9),
         {"A GEOMETRY section specifies an undefined body name (leg)."}},
        // Two sets of one name: the first counts.
        {kArm + verticesSection("arm_vertices", 8) + verticesSection("arm_vertices", 9) +
             geometrySection("arm", "arm_vertices", triangle9),
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body arm."}},
    };
    for (const Case& c : cases) {
        KaModelData data;
        readModelText(data, kHeader + c.sections);
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.sections;
    }
}

TEST_F(GeometryFile, ExternalBodiesAndMaterialsLeaveTheirNamesUnchecked) {
    // Neither a body arm nor a material skin or bone is declared in this text, so the read passes
    // only because both kinds are marked external. The second geometry has bones and nothing else,
    // which matters for the writing below.
    const std::string model = kHeader + "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\n" + verticesSection("v", 3) +
                              geometrySection("arm", "v", "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n"
                                                          "    BONES {\n      0 0 0 1 1 1\n    }\n") +
                              geometrySection(nullptr, nullptr, "    MATERIAL: bone\n    BONES {\n"
                                                                "      0 0 0 1 1 1\n    }\n");
    KaModelData data;
    readModelText(data, model);
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    ASSERT_EQ(data.geometries.count, 2);
    EXPECT_TRUE(data.geometries.data[1]->body.isNull()) << "a GEOMETRY without BODY is read";

    // The bones stay with the bodies: a geometry of bones alone is left out,
    // the others are written without bones.
    EXPECT_EQ(writtenText(data), kHeader +
                                     "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\nUNITS {\n  LENGTH: 1 INCHES\n"
                                     "  ANGLE: 1 RADIANS\n}\n" +
                                     verticesSection("v", 3) +
                                     geometrySection("arm", "v",
                                                     "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n"));

    // Without a body name the end checks name the body as empty text.
    struct Case {
        std::string sections;
        Texts messages;
    };
    // External bodies lift only the check of body names. The vertex set is still looked up and its
    // range still tested: vertex 3 fails in a set of 2, and the missing set w is reported.
    const Case cases[] = {
        {verticesSection("v", 2) + geometrySection(nullptr, "v", "    POLYGONS {\n      1 2 3\n    }\n"),
         {"A POLYGON references a vertex (3) that does not exist.", "Invlalid vertex in GEOMETRY for body ."}},
        {geometrySection(nullptr, "w", "    POLYGONS {\n      1 2 3\n    }\n"),
         {"GEOMETRY for body \"\" specifies a VERTICES set (w) that does not exist."}},
    };
    for (const Case& c : cases) {
        KaModelData external;
        readModelText(external, kHeader + "BODIES: EXTERNAL\n" + c.sections);
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.sections;
    }
}

TEST_F(GeometryFile, RecordsWithoutNamesAreWrittenWithoutThoseLinesAndReadBackEqual) {
    KaModelData data;
    // The flag is written as BODIES: EXTERNAL, so reading the text back leaves body names
    // unchecked and the geometry without BODY is accepted.
    data.bodiesExternal = true;
    KaMDVertices vertices;  // no NAME
    for (int i = 0; i < 3; ++i) vertices.coordinates.append(KtPoint{float(i), 0, 0});
    KaMDFlexVEffects flex;  // no BODY
    flex.weights.append({0.5f, 2});
    vertices.effects.addFlex(flex);
    // The same local record is changed and added again below, and the expected text shows both
    // versions. This works only because addVertices keeps a copy of its own.
    data.addVertices(vertices);
    // A set without name is no set named v: the geometry names another.
    vertices.name = "v";
    // Without this the second set would carry the FLEX of the first into the expected text.
    vertices.clearEffects();
    data.addVertices(vertices);
    KaMDGeometry geometry;  // no BODY
    geometry.vertices = "v";
    KaMDMaterialGroup group;  // no MATERIAL
    const int triangle[3] = {1, 2, 3};
    // The three indices go in as one polygon. Its highest vertex, 3, is the last one in set v, so
    // the end checks pass on the way back.
    group.polygons.appendElement(triangle, 3);
    geometry.addMaterialGroup(group);
    data.addGeometry(geometry);

    const std::string text = writtenText(data);
    // The units were never set on this model: 1 INCHES and 1 RADIANS are what a fresh KaModelData
    // writes.
    EXPECT_EQ(text, kHeader +
                        "BODIES: EXTERNAL\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
                        "VERTICES {\n  COORDINATES {\n    0 0 0\n    1 0 0\n    2 0 0\n  }\n  EFFECTS {\n"
                        "    FLEX {\n      WEIGHTS {\n        0.5 2\n      }\n    }\n  }\n}\n"
                        "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    2 0 0\n  }\n}\n"
                        "GEOMETRY {\n  VERTICES: v\n  MATERIAL_GROUP {\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
    KaModelData again;
    readModelText(again, text);
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    // Because the description separates null from empty, this also requires the reader to leave a
    // missing NAME, BODY or MATERIAL null. The group without MATERIAL passes although materials
    // are not external.
    EXPECT_EQ(describe(again), describe(data));
}

TEST_F(GeometryFile, AFailedGeometryWriteNamesItsSection) {
    KaModelData data;
    readModelText(data, kHeader + kArm + verticesSection("arm_vertices", 3) +
                            geometrySection("arm", "arm_vertices", "    POLYGONS {\n      1 2 3\n    }\n"));
    ASSERT_EQ(takeGlobalMessageTexts(), Texts{});
    // A complete write is made first, so the cases can choose by position in this text where the
    // device runs full.
    const std::string full = writtenText(data);
    const std::size_t geometryAt = full.find("GEOMETRY {");
    struct Case {
        std::size_t room;
        Texts messages;
    };
    // Each room ends inside a different section. 20 bytes from "VERTICES {" reach the first letter
    // of the set's name, and 5 from "GEOMETRY {" stop within that word. 15 from "POLYGONS {" stop
    // in the indentation of the index line, so MATERIAL_GROUP reports before GEOMETRY. As in
    // reading, the innermost section comes first, after the general message.
    const Case cases[] = {
        {full.find("VERTICES {") + 20, {"Unable to write file.", "Unable to write VERTICES section."}},
        {geometryAt + 5, {"Unable to write file.", "Unable to write GEOMETRY section."}},
        {full.find("POLYGONS {") + 15,
         {"Unable to write file.", "Unable to write MATERIAL_GROUP section.", "Unable to write GEOMETRY section."}},
    };
    for (const Case& c : cases) {
        // Each case needs a new device, as the room is used up by writing. It is declared before
        // the stream because the stream keeps a pointer to it.
        FullDevice device(static_cast<int>(c.room));
        std::ostream out(&device);
        data.write(out);
        EXPECT_EQ(takeGlobalMessageTexts(), c.messages) << c.room;
    }
}
