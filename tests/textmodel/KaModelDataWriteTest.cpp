// The text model writer on data built through the library: what it writes
// reads back as the same records and writes the same bytes again, and what
// could not read back so is refused before the first byte.
#include "textmodel/KaModelData.h"

#include "TextModelTestSupport.h"
#include "model/KaBody.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using textmodel_test::expectRefusedBeforeTheFirstByte;
using textmodel_test::globalTexts;
using textmodel_test::kHeader;
using textmodel_test::Messages;
using textmodel_test::readModelText;
using textmodel_test::text;
using textmodel_test::writtenText;

class KaModelDataWrite : public textmodel_test::TextModelTest {};

KtDArray<KtStr> names(const std::vector<std::string>& texts) {
    KtDArray<KtStr> out;
    for (const std::string& t : texts) out.append(KtStr(t.c_str()));
    return out;
}

std::vector<std::string> texts(const KtDArray<KtStr>& strings) {
    std::vector<std::string> out;
    for (const KtStr& s : strings) out.push_back(text(s));
    return out;
}

// A model of one body whose vertex set has one vertex, and a slider group
// "face" of the sliders given, in their order; the vertex moves with the
// slider at position blendSlider.
KaModelData modelWithSliders(const std::vector<std::string>& sliders, int blendSlider) {
    KaModelData data;
    KaMDBody body;
    body.name = "head";
    body.parentName = "GLOBAL";
    data.addBody(body);
    KaMDSliderGroup group;
    group.name = "face";
    group.setSliders(names(sliders));
    data.addSliderGroup(group);
    KaMDVertices vertices;
    vertices.name = "head_vertices";
    vertices.coordinates.append(KtPoint{0, 0, 0});
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = blendSlider;
    blend.vectors.append(KaMDBlendVEffects::Vector{0, 1, 0, 1});
    vertices.effects.addBlend(blend);
    data.addVertices(vertices);
    return data;
}

// The slider its one BLEND names.
std::string blendSlider(const KaModelData& data) {
    const KaMDBlendVEffects& blend = *data.vertexSets.data[0]->effects.blendEffects.data[0];
    return text(data.sliderGroups.data[0]->sliders.data[blend.sliderIndex]);
}

// The text between two markers of a written file.
std::string between(const std::string& written, const std::string& from, const std::string& to) {
    const std::size_t start = written.find(from);
    if (start == std::string::npos) return "<no " + from + ">";
    const std::size_t end = written.find(to, start + from.size());
    return written.substr(start + from.size(),
                          end == std::string::npos ? std::string::npos : end - start - from.size());
}

TEST_F(KaModelDataWrite, SliderGroupsAreWrittenInTheirReadersOrderAndEveryBlendKeepsItsSlider) {
    const struct {
        std::vector<std::string> sliders;  // in the group's order
        int blendSlider;                   // the position its BLEND names
        std::vector<std::string> written;  // as the SLIDERS block lists them
    } cases[] = {
        {{"zeta", "alpha"}, 0, {"alpha", "zeta"}},
        {{"zeta", "alpha"}, 1, {"alpha", "zeta"}},
        {{"b", "c", "a"}, 2, {"a", "b", "c"}},
        // Byte order: upper case before '_' before lower case.
        {{"a", "_", "B", "a9", "a10"}, 3, {"B", "_", "a", "a10", "a9"}},
        {{"alpha", "zeta"}, 1, {"alpha", "zeta"}},
    };
    for (const auto& c : cases) {
        const KaModelData data = modelWithSliders(c.sliders, c.blendSlider);
        const std::string named = c.sliders[static_cast<std::size_t>(c.blendSlider)];
        const std::string written = writtenText(data);
        SCOPED_TRACE(written);
        ASSERT_EQ(globalTexts(), Messages{});
        std::string lines;
        for (const std::string& slider : c.written) lines += "    " + slider + "\n";
        EXPECT_EQ(between(written, "  SLIDERS {\n", "  }\n"), lines);
        EXPECT_EQ(between(written, "SLIDER_NAME: ", "\n"), named);

        KaModelData reread;
        readModelText(reread, written);
        ASSERT_EQ(globalTexts(), Messages{});
        EXPECT_EQ(texts(reread.sliderGroups.data[0]->sliders), c.written);
        EXPECT_EQ(blendSlider(reread), named);
        EXPECT_EQ(writtenText(reread), written);
    }
}

TEST_F(KaModelDataWrite, ASliderGroupHoldingANameTwiceIsNotWritten) {
    const KaModelData data = modelWithSliders({"smile", "blink", "smile"}, 0);
    const Messages refusal = {"The slider \"smile\" of slider group \"face\" (twice) would not read back as it is."};
    EXPECT_EQ(writtenText(data), "");
    EXPECT_EQ(globalTexts(), refusal);
    ktGlobalMessages.clear();

    figmerge_test::TempDir dir;
    const std::string path = dir.file("kept.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, "old"));
    data.writeFile(path.c_str());
    Messages fileRefusal = {"Unable to write '" + path + "'."};
    fileRefusal.insert(fileRefusal.end(), refusal.begin(), refusal.end());
    EXPECT_EQ(globalTexts(), fileRefusal);
    EXPECT_EQ(figmerge_test::readFile(path), "old");
}

// Of two groups of one name, a BLEND names its slider in the first, as the
// reader resolves it there.
TEST_F(KaModelDataWrite, ABlendNamesItsSliderInTheFirstGroupOfItsName) {
    KaModelData data = modelWithSliders({"smile", "blink"}, 1);
    KaMDSliderGroup second;
    second.name = "face";
    second.setSliders(names({"frown", "wink"}));
    data.addSliderGroup(second);
    const std::string written = writtenText(data);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(between(written, "SLIDER_NAME: ", "\n"), "blink");

    KaModelData reread;
    readModelText(reread, written);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(blendSlider(reread), "blink");
}

// The records of tests/data/textmodel/every-section.mdl, read without a
// directory, so that every name stays as the file has it.
KaModelData everySection() {
    KaModelData data;
    const std::string text = figmerge_test::readFile(figmerge_test::dataPath("textmodel/every-section.mdl"));
    readModelText(data, text, nullptr);
    return data;
}

KaMDBody& body(KaModelData& d, int i) { return *d.bodies.data[i]; }
KaMDMaterial& material(KaModelData& d, int i) { return *d.materials.data[i]; }
KaMDVertices& chestVertices(KaModelData& d) { return *d.vertexSets.data[0]; }
KaMDBlendVEffects& blend(KaModelData& d, int i) { return *chestVertices(d).effects.blendEffects.data[i]; }
// The i-th record of a list.
template <class Record>
Record& nth(KtList<Record*>& list, int i) {
    for (Record* record : KtListRange(list))
        if (i-- == 0) return *record;
    throw std::out_of_range("no such record");
}
KaMDFlexVEffects& flex(KaModelData& d) { return nth(chestVertices(d).effects.flexEffects, 0); }
KaMDGeometry& chestGeometry(KaModelData& d) { return *d.geometries.data[0]; }
KaMDMaterialGroup& chestGroup(KaModelData& d, int i) { return nth(chestGeometry(d).materialGroups, i); }

// Every record whose value or reference its reader would refuse, or give
// back otherwise, stops the writer before its first byte with one message
// that names the record and the value; a file on disk stays as it was.
TEST_F(KaModelDataWrite, ARecordThatWouldNotReadBackIsRefusedBeforeTheFirstByte) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* message;  // between "The " and " would not read back as it is."
        std::function<void(KaModelData&)> change;
    } cases[] = {
        {"length scale of the UNITS section (nan)", [=](KaModelData& d) { d.lengthScale = nan; }},
        {"length units of the UNITS section (\"FEET\")", [](KaModelData& d) { d.lengthUnits = "FEET"; }},
        {"length units of the UNITS section (\"\")", [](KaModelData& d) { d.lengthUnits = KtStr(); }},
        {"angle scale of the UNITS section (inf)", [=](KaModelData& d) { d.angleScale = inf; }},
        {"angle units of the UNITS section (\"RADIANS X\")", [](KaModelData& d) { d.angleUnits = "RADIANS X"; }},
        {"id of body \"chest\" (0)", [](KaModelData& d) { body(d, 0).id = 0; }},
        {"id of body \"arm\" (16777216)", [](KaModelData& d) { body(d, 1).id = 16777216; }},
        {"id of body \"arm\" (1)", [](KaModelData& d) { body(d, 1).id = 1; }},
        {"translation of body \"arm\" (nan)", [=](KaModelData& d) { body(d, 1).coordinateSystem.translation.y = nan; }},
        {"rotation of body \"chest\" (-inf)", [=](KaModelData& d) { body(d, 0).coordinateSystem.rotation.z = -inf; }},
        {"rotation order of body \"arm\" (3 3 1)",
         [](KaModelData& d) { body(d, 1).coordinateSystem.rotationOrder.data[1] = 3; }},
        {"rotation order of body \"arm\" (3 2)",
         [](KaModelData& d) { body(d, 1).coordinateSystem.rotationOrder.resize(2); }},
        {"rotation order of body \"arm\" (3 2 0)",
         [](KaModelData& d) { body(d, 1).coordinateSystem.rotationOrder.data[2] = 0; }},
        {"parent of body \"arm\" (\"leg\")", [](KaModelData& d) { body(d, 1).parentName = "leg"; }},
        {"parent of body \"arm\" (\"\")", [](KaModelData& d) { body(d, 1).parentName = KtStr(); }},
        // The parent written after its child.
        {"parent of body \"arm\" (\"chest\")", [](KaModelData& d) { std::swap(d.bodies.data[0], d.bodies.data[1]); }},
        {"diffuse colour of material \"skin\" (nan)", [=](KaModelData& d) { material(d, 0).diffuse.g = nan; }},
        {"shininess of material \"skin\" (inf)", [=](KaModelData& d) { material(d, 0).shininess = inf; }},
        {"alpha of material \"bone\" (nan)",
         [=](KaModelData& d) {
             material(d, 1).alpha = nan;
             material(d, 1).alphaUnset = false;
         }},
        {"type of texture \"/textures/skin.jpg\" of material \"skin\" (3)",
         [](KaModelData& d) { material(d, 0).textures.data[0].type = 3; }},
        {"coordinates of vertex 5 of vertex set \"chest_vertices\" (nan)",
         [=](KaModelData& d) { chestVertices(d).coordinates.data[4].x = nan; }},
        {"slider group of BLEND 1 of vertex set \"chest_vertices\" (\"body\")",
         [](KaModelData& d) { blend(d, 0).sliderGroup = "body"; }},
        {"slider group of BLEND 2 of vertex set \"chest_vertices\" (\"\")",
         [](KaModelData& d) { blend(d, 1).sliderGroup = KtStr(); }},
        {"slider of BLEND 2 of vertex set \"chest_vertices\" (2)", [](KaModelData& d) { blend(d, 1).sliderIndex = 2; }},
        {"vector 2 of BLEND 1 of vertex set \"chest_vertices\" (nan)",
         [=](KaModelData& d) { blend(d, 0).vectors.data[1].z = nan; }},
        {"vertex of vector 2 of BLEND 1 of vertex set \"chest_vertices\" (6)",
         [](KaModelData& d) { blend(d, 0).vectors.data[1].vertex = 6; }},
        {"weight 1 of FLEX 1 of vertex set \"chest_vertices\" (-inf)",
         [=](KaModelData& d) { flex(d).weights.data[0].weight = -inf; }},
        {"vertex of weight 2 of FLEX 1 of vertex set \"chest_vertices\" (0)",
         [](KaModelData& d) { flex(d).weights.data[1].vertex = 0; }},
        {"body of geometry \"leg\" (\"leg\")", [](KaModelData& d) { chestGeometry(d).body = "leg"; }},
        {"vertex set of geometry \"chest\" (\"leg_vertices\")",
         [](KaModelData& d) { chestGeometry(d).vertices = "leg_vertices"; }},
        {"vertex set of geometry \"chest\" (\"\")", [](KaModelData& d) { chestGeometry(d).vertices = KtStr(); }},
        {"texture coordinate 3 of geometry \"chest\" (nan)",
         [=](KaModelData& d) { chestGeometry(d).textureCoordinates.data[2].v = nan; }},
        {"material of material group 1 of geometry \"chest\" (\"steel\")",
         [](KaModelData& d) { chestGroup(d, 0).material = "steel"; }},
        {"bone 1 of material group 2 of geometry \"chest\" (nan)",
         [=](KaModelData& d) { chestGroup(d, 1).bones.data[0].end.y = nan; }},
        {"indices of polygon 2 of material group 1 of geometry \"chest\" (none)",
         [](KaModelData& d) { chestGroup(d, 0).polygons.appendElement(nullptr, 0); }},
        {"indices of textured triangle strip 2 of material group 1 of geometry \"chest\" (none)",
         [](KaModelData& d) { chestGroup(d, 0).texturedTriangleStrips.appendElement(nullptr, 0); }},
        {"vertex of polygon 1 of material group 1 of geometry \"chest\" (6)",
         [](KaModelData& d) { chestGroup(d, 0).polygons.element(0)[1] = 6; }},
        {"vertex of triangle strip 1 of material group 1 of geometry \"chest\" (0)",
         [](KaModelData& d) { chestGroup(d, 0).triangleStrips.element(0)[0] = 0; }},
        {"vertex of line 2 of material group 1 of geometry \"chest\" (-1)",
         [](KaModelData& d) { chestGroup(d, 0).lines.element(1)[2] = -1; }},
        {"vertex of textured polygon 1 of material group 1 of geometry \"chest\" (9)",
         [](KaModelData& d) { chestGroup(d, 0).texturedPolygons.element(0)[1].vertex = 9; }},
        {"texture coordinate of textured triangle strip 1 of material group 1 of geometry \"chest\" (5)",
         [](KaModelData& d) { chestGroup(d, 0).texturedTriangleStrips.element(0)[2].textureCoordinate = 5; }},
        // A vertex outside the set is an end check: the rules the reader
        // applies before it, and the body's end check, are reported first.
        {"body of geometry \"leg\" (\"leg\")",
         [](KaModelData& d) {
             chestGeometry(d).body = "leg";
             chestGroup(d, 0).polygons.element(0)[1] = 6;
         }},
        {"texture coordinate of textured triangle strip 1 of material group 1 of geometry \"chest\" (5)",
         [](KaModelData& d) {
             chestGroup(d, 0).polygons.element(0)[1] = 6;
             chestGroup(d, 0).texturedTriangleStrips.element(0)[2].textureCoordinate = 5;
         }},
        {"vertex set of geometry \"chest\" (\"leg_vertices\")",
         [](KaModelData& d) {
             chestGeometry(d).vertices = "leg_vertices";
             chestGroup(d, 0).texturedPolygons.element(0)[1].vertex = 0;
         }},
        {"body id offset of INCLUDE \"/models/hand.mdl\" (-16777216)",
         [](KaModelData& d) { d.includes.data[0]->bodyIdOffset = -16777216; }},
    };
    const KaModelData fixture = everySection();
    ASSERT_EQ(globalTexts(), Messages{});
    ASSERT_NE(writtenText(fixture), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        KaModelData data = fixture;
        c.change(data);
        expectRefusedBeforeTheFirstByte(data, std::string("The ") + c.message + " would not read back as it is.");
    }
}

// Two bodies or two materials of one name are refused as a name that would
// not read back.
TEST_F(KaModelDataWrite, ASecondBodyOrMaterialOfOneNameIsRefused) {
    const struct {
        const char* name;
        std::function<void(KaModelData&)> change;
    } cases[] = {
        {"chest", [](KaModelData& d) { body(d, 1).name = "chest"; }},
        {"skin", [](KaModelData& d) { material(d, 1).name = "skin"; }},
    };
    for (const auto& c : cases) {
        KaModelData data = everySection();
        c.change(data);
        EXPECT_EQ(writtenText(data), "");
        EXPECT_EQ(globalTexts(), Messages{"The name \"" + std::string(c.name) + "\" would not read back as it is."});
        ktGlobalMessages.clear();
    }
}

// What the records refer to in a file whose bodies or materials live in
// another file is not looked up, and what the writer leaves out there is
// not checked: with external bodies, geometry names any body and its bones
// are not written.
TEST_F(KaModelDataWrite, ExternalBodiesAndMaterialsAreNotLookedUp) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    KaModelData data = everySection();
    data.bodiesExternal = true;
    data.materialsExternal = true;
    chestGeometry(data).body = "leg";
    chestGroup(data, 0).material = "steel";
    chestGroup(data, 1).bones.data[0].end.y = nan;
    body(data, 1).parentName = "leg";
    const std::string written = writtenText(data);
    ASSERT_EQ(globalTexts(), Messages{});
    KaModelData reread;
    readModelText(reread, written, nullptr);
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(writtenText(reread), written);
}

// --- Models built through the library ----------------------------------------

// The text of records, field by field: a text in quotes (null as <null>),
// a number in its shortest exact form, a value that is not set as "-".
class Description {
public:
    Description& line(const char* kind) {
        text_ += std::string("\n") + kind;
        return *this;
    }
    Description& text(const KtStr& s) {
        text_ += s.isNull() ? std::string(" <null>")
                            : " \"" + std::string(s.c_str(), static_cast<std::size_t>(s.length())) + "\"";
        return *this;
    }
    Description& number(double value) {
        char buffer[64];
        text_ += " " + std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        return *this;
    }
    Description& point(const KtPoint& p) { return number(p.x).number(p.y).number(p.z); }
    Description& unset() {
        text_ += " -";
        return *this;
    }
    [[nodiscard]] const std::string& str() const { return text_; }

private:
    std::string text_;
};

template <class Entry>
void describeList(Description& d, const char* kind, const KaMDElementList<Entry>& elements) {
    for (int k = 0; k < elements.elementCount(); ++k) {
        d.line(kind);
        for (int i = 0; i < elements.elementSize(k); ++i) {
            const Entry& entry = elements.element(k)[i];
            if constexpr (std::is_same_v<Entry, int>) {
                d.number(entry);
            } else {
                d.number(entry.vertex).number(entry.textureCoordinate);
            }
        }
    }
}

// The records of a model as its reader gives them back: every field, each
// slider group's sliders in the reader's order, each BLEND by the name of its
// slider, a rotation angle of zero without its sign (the writer writes 0), a
// value that is not set left out.
std::string describe(const KaModelData& data) {
    Description d;
    d.line("flags").number(data.bodiesExternal).number(data.materialsExternal).number(data.combineVertexNormals);
    d.line("units").text(data.lengthUnits).number(data.lengthScale).text(data.angleUnits).number(data.angleScale);
    for (const KaMDBody* body : data.bodies) {
        d.line("body").text(body->name);
        if (body->idUnset) {
            d.unset();
        } else {
            d.number(body->id);
        }
        const KaMDCoordinateSystem& system = body->coordinateSystem;
        const KtPoint& r = system.rotation;
        d.point(system.translation).point(KtPoint{r.x + 0.0f, r.y + 0.0f, r.z + 0.0f});
        for (const int axis : system.rotationOrder) d.number(axis);
        d.text(body->parentName);
    }
    for (const KaMDMaterial* m : data.materials) {
        d.line("material").text(m->name);
        const std::pair<KaMDColor, bool> colors[] = {{m->emission, m->emissionUnset},
                                                     {m->ambient, m->ambientUnset},
                                                     {m->diffuse, m->diffuseUnset},
                                                     {m->specular, m->specularUnset}};
        for (const auto& [color, unset] : colors) {
            if (unset) {
                d.unset();
            } else {
                d.number(color.r).number(color.g).number(color.b);
            }
        }
        for (const auto& [value, unset] :
             {std::pair{m->shininess, m->shininessUnset}, std::pair{m->alpha, m->alphaUnset}}) {
            if (unset) {
                d.unset();
            } else {
                d.number(value);
            }
        }
        for (const KaMDTexture& t : m->textures)
            d.line(" texture").text(t.name).text(t.alphaOverrideImage).number(t.type).number(t.unit);
    }
    for (const KaMDSliderGroup* group : data.sliderGroups) {
        d.line("sliders").text(group->name);
        std::vector<std::string> sliders;
        for (const KtStr& slider : group->sliders) sliders.push_back(slider.c_str());
        std::sort(sliders.begin(), sliders.end());
        sliders.erase(std::unique(sliders.begin(), sliders.end()), sliders.end());
        for (const std::string& slider : sliders) d.text(KtStr(slider.c_str()));
    }
    for (const KaMDVertices* set : data.vertexSets) {
        d.line("vertices").text(set->name);
        for (const KtPoint& p : set->coordinates) d.point(p);
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            const KaMDSliderGroup* group = kaMDFindSliderGroup(data.sliderGroups, blend->sliderGroup);
            d.line(" blend").text(blend->sliderGroup).text(group->sliders.data[blend->sliderIndex]);
            for (const auto& v : blend->vectors) d.number(v.x).number(v.y).number(v.z).number(v.vertex);
        }
        for (const KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects)) {
            d.line(" flex").text(flex->body);
            for (const auto& w : flex->weights) d.number(w.weight).number(w.vertex);
        }
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        d.line("geometry").text(geometry->body).text(geometry->vertices);
        for (const KaTextureCoords& t : geometry->textureCoordinates) d.number(t.u).number(t.v);
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            d.line(" group").text(group->material).number(group->lineWidth);
            for (const KaMDBone& bone : group->bones) d.point(bone.start).point(bone.end);
            describeList(d, "  polygon", group->polygons);
            describeList(d, "  textured polygon", group->texturedPolygons);
            describeList(d, "  strip", group->triangleStrips);
            describeList(d, "  textured strip", group->texturedTriangleStrips);
            describeList(d, "  line", group->lines);
        }
    }
    for (const KaMDInclude* include : data.includes)
        d.line("include").text(include->fileName).number(include->bodyIdOffset).text(include->bodyNameSuffix);
    return d.str();
}

// Models built through the library from a seed, every field filled: numbers
// across the float range (subnormals and the largest floats among them),
// names the readers take in their odd forms, slider groups in any order,
// every kind of element and effect. Some are given one fault that the
// reader would refuse or give back otherwise.
class ModelGenerator {
public:
    explicit ModelGenerator(std::uint32_t seed) : state_(seed * 2654435761u + 99u) {}

    // The model, and whether it was given a fault.
    KaModelData model(bool* faulty) {
        KaModelData data;
        data.combineVertexNormals = below(2) == 0;
        data.lengthUnits = pick({"INCHES", "inches", "METERS", "Meters"});
        data.lengthScale = number();
        data.angleUnits = pick({"RADIANS", "radians", "DEGREES", "Degrees"});
        data.angleScale = number();

        std::vector<std::string> bodyNames;
        const int bodies = 1 + below(4);
        std::vector<int> ids = distinct(bodies, kaMaxBodyId);
        for (int b = 0; b < bodies; ++b) {
            KaMDBody body;
            body.name = name({"arm", "arm\\", "{arm", "a{b", "x}", "GLOBAL", "ReferenceSystemZero", "a#b", "part"}, b);
            bodyNames.push_back(body.name.c_str());
            body.idUnset = below(3) == 0;
            if (!body.idUnset) body.id = ids[static_cast<std::size_t>(b)];
            body.coordinateSystem.translation = point();
            body.coordinateSystem.rotation = point();
            const int orders[6][3] = {{3, 2, 1}, {1, 2, 3}, {2, 1, 3}, {1, 3, 2}, {3, 1, 2}, {2, 3, 1}};
            const int* order = orders[below(6)];
            for (int k = 0; k < 3; ++k) body.coordinateSystem.rotationOrder.data[k] = order[k];
            body.parentName = b == 0 || below(3) == 0 ? KtStr(pick({"GLOBAL", "global", "Global"}))
                                                      : KtStr(bodyNames[static_cast<std::size_t>(below(b))].c_str());
            data.addBody(body);
        }

        std::vector<std::string> materialNames;
        const int materials = 1 + below(3);
        for (int m = 0; m < materials; ++m) {
            KaMDMaterial material;
            material.name = name({"skin", "skin\\", "{m", "m}", "steel"}, m);
            materialNames.push_back(material.name.c_str());
            for (auto [color, unset] : {std::pair{&material.emission, &material.emissionUnset},
                                        std::pair{&material.ambient, &material.ambientUnset},
                                        std::pair{&material.diffuse, &material.diffuseUnset},
                                        std::pair{&material.specular, &material.specularUnset}}) {
                *unset = below(2) == 0;
                if (!*unset) *color = KaMDColor{number(), number(), number()};
            }
            material.shininessUnset = below(2) == 0;
            if (!material.shininessUnset) material.shininess = number();
            material.alphaUnset = below(2) == 0;
            if (!material.alphaUnset) material.alpha = number();
            for (int t = below(3); t > 0; --t) {
                KaMDTexture texture;
                texture.name = pick({"/t/a.png", "relative/b.png", "/t/a\\", "/t/a\nb", "/t/{c"});
                if (below(2)) texture.alphaOverrideImage = pick({"/t/mask.png", "mask{ x", "/t/m\\"});
                texture.type = below(3);
                texture.unit = pickInt({-1, 0, 3, -5, 2147483647});
                material.textures.append(texture);
            }
            data.addMaterial(material);
        }

        // Groups of sliders in any order, two of them perhaps of one name.
        const int groups = below(3);
        for (int g = 0; g < groups; ++g) {
            KaMDSliderGroup group;
            group.name = below(4) == 0 ? KtStr() : KtStr(pick({"face", "face\\", "f{x", "face"}));
            KtDArray<KtStr> sliders;
            std::vector<int> chosen = distinct(1 + below(5), 8);
            for (const int s : chosen) sliders.append(KtStr(kSliders[s - 1]));
            group.setSliders(sliders);
            data.addSliderGroup(group);
        }

        std::vector<std::pair<std::string, int>> sets;  // the named vertex sets and their sizes
        for (int v = below(3) + 1; v > 0; --v) {
            KaMDVertices vertices;
            if (below(4) != 0) vertices.name = name({"v", "v\\", "{v", "set"}, v);
            const int count = 6 + below(6);
            for (int i = 0; i < count; ++i) vertices.coordinates.append(point());
            for (int b = below(3); b > 0 && data.sliderGroups.count > 0; --b) {
                KaMDBlendVEffects blend;
                const KaMDSliderGroup& group = *data.sliderGroups.data[below(data.sliderGroups.count)];
                if (group.name.isNull()) continue;
                blend.sliderGroup = group.name;
                blend.sliderIndex = below(kaMDFindSliderGroup(data.sliderGroups, group.name)->sliders.count);
                for (int k = below(4); k > 0; --k)
                    blend.vectors.append(KaMDBlendVEffects::Vector{number(), number(), number(), 1 + below(count)});
                vertices.effects.addBlend(blend);
            }
            for (int f = below(3); f > 0; --f) {
                KaMDFlexVEffects flex;
                if (below(3) != 0) flex.body = KtStr(bodyNames[static_cast<std::size_t>(below(bodies))].c_str());
                for (int k = below(4); k > 0; --k)
                    flex.weights.append(KaMDFlexVEffects::Weight{number(), 1 + below(count)});
                vertices.effects.addFlex(flex);
            }
            if (!vertices.name.isNull()) sets.emplace_back(vertices.name.c_str(), count);
            data.addVertices(vertices);
        }

        for (int b = 0; b < bodies; ++b) {
            if (below(4) == 0) continue;
            KaMDGeometry geometry;
            geometry.body = KtStr(bodyNames[static_cast<std::size_t>(b)].c_str());
            int count = 0;
            if (!sets.empty() && below(5) != 0) {
                const auto& set = sets[static_cast<std::size_t>(below(static_cast<int>(sets.size())))];
                // The first set of the name is the one a geometry names.
                for (const auto& first : sets)
                    if (first.first == set.first) {
                        count = first.second;
                        break;
                    }
                geometry.vertices = KtStr(set.first.c_str());
            }
            const int textureCoordinates = below(4);
            for (int t = 0; t < textureCoordinates; ++t)
                geometry.textureCoordinates.append(KaTextureCoords(number(), number()));
            for (int g = 1 + below(2); g > 0; --g) {
                KaMDMaterialGroup group;
                if (below(5) != 0)
                    group.material = KtStr(materialNames[static_cast<std::size_t>(below(materials))].c_str());
                for (int k = below(3); k > 0; --k) group.bones.append(KaMDBone{point(), point()});
                if (count > 0) {
                    elements(group.polygons, count, 3);
                    elements(group.triangleStrips, count, 3);
                    elements(group.lines, count, 2);
                    if (textureCoordinates > 0) {
                        texturedElements(group.texturedPolygons, count, textureCoordinates);
                        texturedElements(group.texturedTriangleStrips, count, textureCoordinates);
                    }
                }
                geometry.addMaterialGroup(group);
            }
            data.addGeometry(geometry);
        }

        for (int i = below(3); i > 0; --i) {
            KaMDInclude include;
            include.fileName = pick({"/m/legs.mdl", "relative.mdl", "/m/a\nb", "/m/legs\\"});
            include.bodyIdOffset = pickInt({0, -3, 100, 16777215, -16777215});
            include.bodyNameSuffix = pick({"", "_L", "_L\\", "{x"});
            data.addInclude(include);
        }

        *faulty = below(4) == 0;
        if (*faulty) addFault(data);
        return data;
    }

private:
    static constexpr const char* kSliders[8] = {"smile", "blink", "a\\", "{s", "s}", "", "B", "_x"};

    int below(int n) {
        state_ = state_ * 6364136223846793005u + 1442695040888963407u;
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(n));
    }
    const char* pick(std::initializer_list<const char*> texts) {
        return texts.begin()[below(static_cast<int>(texts.size()))];
    }
    int pickInt(std::initializer_list<int> values) { return values.begin()[below(static_cast<int>(values.size()))]; }

    // A name of the pool, numbered after the first so that names stay apart.
    KtStr name(std::initializer_list<const char*> pool, int k) {
        std::string text = pick(pool);
        if (k > 0) text += "_" + std::to_string(k);
        return KtStr(text.c_str());
    }

    // count distinct numbers from 1 to most, in any order.
    std::vector<int> distinct(int count, int most) {
        std::vector<int> chosen;
        while (static_cast<int>(chosen.size()) < count) {
            const int n = 1 + below(most);
            if (std::find(chosen.begin(), chosen.end(), n) == chosen.end()) chosen.push_back(n);
        }
        return chosen;
    }

    // A float of at most six significant digits, which the writer's six
    // digits give back exactly: from the subnormals to the largest floats.
    float number() {
        switch (below(8)) {
        case 0: return 0.0f;
        case 1:
            return std::strtof(pick({"1.4013e-45", "1.17549e-38", "3.40282e+38", "-3.40282e+38", "-0", "1e-07"}),
                               nullptr);
        default: {
            const int mantissa = below(1999999) - 999999;
            const int exponent = below(84) - 45;
            const float value =
                std::strtof((std::to_string(mantissa) + "e" + std::to_string(exponent)).c_str(), nullptr);
            return std::isfinite(value) ? value : 1.5f;
        }
        }
    }
    KtPoint point() { return KtPoint{number(), number(), number()}; }

    // Elements of distinct vertices, at least minimum of them.
    void elements(KaMDIndexList& list, int count, int minimum) {
        for (int e = below(3); e > 0; --e) {
            const std::vector<int> indices = distinct(minimum + below(count - minimum + 1), count);
            list.appendElement(indices.data(), static_cast<int>(indices.size()));
        }
    }
    void texturedElements(KaMDTexturedIndexList& list, int count, int textureCoordinates) {
        for (int e = below(3); e > 0; --e) {
            std::vector<KaMDTVertexIndex> pairs;
            for (const int vertex : distinct(3 + below(count - 2), count))
                pairs.push_back({vertex, 1 + below(textureCoordinates)});
            list.appendElement(pairs.data(), static_cast<int>(pairs.size()));
        }
    }

    void addFault(KaModelData& data) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        switch (below(6)) {
        case 0: data.bodies.data[0]->coordinateSystem.translation.x = nan; break;
        case 1: data.bodies.data[below(data.bodies.count)]->parentName = "nobody"; break;
        case 2: data.vertexSets.data[0]->coordinates.data[0].y = std::numeric_limits<float>::infinity(); break;
        case 3: data.materials.data[0]->textures.append(KaMDTexture()); break;  // a texture without name
        case 4: {
            KaMDSliderGroup group;
            group.name = "twice";
            group.setSliders(names({"x", "y", "x"}));
            data.addSliderGroup(group);
            break;
        }
        default: {
            KaMDGeometry geometry;
            geometry.body = data.bodies.data[0]->name;
            KaMDMaterialGroup group;
            group.polygons.appendElement(nullptr, 0);
            geometry.vertices = data.vertexSets.data[0]->name.isNull() ? KtStr("v") : data.vertexSets.data[0]->name;
            geometry.addMaterialGroup(group);
            data.addGeometry(geometry);
        }
        }
    }

    std::uint64_t state_;
};

// Every model the writer writes reads back as the same records and writes
// the same bytes again; a model it refuses leaves nothing written and one
// message.
TEST_F(KaModelDataWrite, EveryModelBuiltThroughTheLibraryReadsBackAsWrittenOrIsRefused) {
    int written = 0;
    int refused = 0;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        bool faulty = false;
        const KaModelData data = ModelGenerator(seed).model(&faulty);
        const std::string text = writtenText(data);
        const Messages messages = globalTexts();
        ktGlobalMessages.clear();
        if (faulty) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(messages.size(), 1u);
            ++refused;
            continue;
        }
        ASSERT_EQ(messages, Messages{}) << describe(data);
        KaModelData reread;
        readModelText(reread, text, nullptr);
        ASSERT_EQ(globalTexts(), Messages{}) << text;
        EXPECT_EQ(describe(reread), describe(data)) << text;
        EXPECT_EQ(writtenText(reread), text);
        ++written;
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
