// A text model file read, converted into a model and back, holds the same
// bodies, materials, slider groups, vertices with their effects and elements
// as the file, apart from what a model does not keep: the UNITS, the rotation
// order of frames (they are compared as matrices), texture units, the order
// of elements and material groups within a body, and the split of effect
// records over vertices. The result also writes and reads back unchanged.
#include "ConvertTestSupport.h"
#include "support/TestSupport.h"
#include "textmodel/KaModelData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

class ConversionRoundTrip : public ConvertTest {};

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

std::string point(float x, float y, float z) {
    std::string text = "(";
    text += number(x);
    text += " ";
    text += number(y);
    text += " ";
    text += number(z);
    text += ")";
    return text;
}
std::string point(const KtPoint& p) { return point(p.x, p.y, p.z); }

std::string colour(const char* tag, const KaMDColor& c, bool unset) {
    return unset ? std::string() : std::string(" ") + tag + " " + point(c.r, c.g, c.b);
}

std::string scalar(const char* tag, float value, bool unset) {
    return unset ? std::string() : std::string(" ") + tag + " " + number(value);
}

// What a text model says, one line per fact, independent of the order of
// elements and effects within a body and of how vertices are numbered.
std::vector<std::string> facts(const KaModelData& data) {
    std::vector<std::string> ordered;
    ordered.push_back(std::string("COMBINE ") + (data.combineVertexNormals ? "true" : "false"));
    for (const KaMDBody* body : data.bodies)
        ordered.push_back("BODY " + text(body->name) + " < " + text(body->parentName) + " #" +
                          (body->idUnset ? std::string("?") : std::to_string(body->id)));
    for (const KaMDMaterial* m : data.materials) {
        ordered.push_back("MATERIAL " + text(m->name) + colour("EMISSION", m->emission, m->emissionUnset) +
                          colour("AMBIENT", m->ambient, m->ambientUnset) +
                          colour("DIFFUSE", m->diffuse, m->diffuseUnset) +
                          colour("SPECULAR", m->specular, m->specularUnset) +
                          scalar("SHININESS", m->shininess, m->shininessUnset) +
                          scalar("ALPHA", m->alpha, m->alphaUnset));
        for (const KaMDTexture& t : m->textures)
            ordered.push_back("  TEXTURE " + text(t.name) + " " + text(t.alphaOverrideImage) + " " +
                              std::to_string(t.type));
    }
    for (const KaMDSliderGroup* group : data.sliderGroups) {
        std::string line = "SLIDER_GROUP " + text(group->name);
        for (const KtStr& slider : group->sliders) {
            line += " ";
            line += text(slider);
        }
        ordered.push_back(line);
    }

    std::vector<std::string> unordered;
    for (const KaMDVertices* set : data.vertexSets) {
        const std::string name = text(set->name);
        unordered.push_back("SET " + name + " of " + std::to_string(set->coordinates.count));
        auto at = [set](int vertex) { return point(set->coordinates.data[vertex - 1]); };
        for (const KaMDFlexVEffects* flex : KtListRange(set->effects.flexEffects))
            for (const KaMDFlexVEffects::Weight& w : flex->weights)
                unordered.push_back("EFFECT " + name + at(w.vertex) + " FLEX " + text(flex->body) + " " +
                                    number(w.weight));
        for (const KaMDBlendVEffects* blend : set->effects.blendEffects) {
            const KaMDSliderGroup* group = kaMDFindSliderGroup(data.sliderGroups, blend->sliderGroup);
            const std::string slider = group ? text(group->sliders.data[blend->sliderIndex]) : "?";
            for (const KaMDBlendVEffects::Vector& v : blend->vectors)
                unordered.push_back("EFFECT " + name + at(v.vertex) + " BLEND " + text(blend->sliderGroup) + "/" +
                                    slider + " " + point(v.x, v.y, v.z));
        }
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        const KaMDVertices* set = data.findVertices(geometry->vertices);
        const std::string head = "ELEMENT " + text(geometry->body) + " " + text(geometry->vertices) + " ";
        auto at = [set](int vertex) { return point(set->coordinates.data[vertex - 1]); };
        auto uv = [geometry](int index) {
            const KaTextureCoords& c = geometry->textureCoordinates.data[index - 1];
            std::string text = "/";
            text += number(c.u);
            text += ",";
            text += number(c.v);
            return text;
        };
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            const std::string material = text(group->material);
            for (const KaMDBone& bone : group->bones)
                unordered.push_back(head + material + " BONE " + point(bone.start) + "-" + point(bone.end));
            auto plain = [&](const char* kind, const KaMDIndexList& list) {
                for (int k = 0; k < list.elementCount(); ++k) {
                    std::string line = head + material + " " + kind;
                    for (int j = 0; j < list.elementSize(k); ++j) {
                        line += " ";
                        line += at(list.element(k)[j]);
                    }
                    unordered.push_back(line);
                }
            };
            auto textured = [&](const char* kind, const KaMDTexturedIndexList& list) {
                for (int k = 0; k < list.elementCount(); ++k) {
                    std::string line = head + material + " " + kind;
                    for (int j = 0; j < list.elementSize(k); ++j) {
                        line += " ";
                        line += at(list.element(k)[j].vertex);
                        line += uv(list.element(k)[j].textureCoordinate);
                    }
                    unordered.push_back(line);
                }
            };
            plain("POLYGON", group->polygons);
            textured("TEXTURED_POLYGON", group->texturedPolygons);
            plain("TRIANGLE_STRIP", group->triangleStrips);
            textured("TEXTURED_TRIANGLE_STRIP", group->texturedTriangleStrips);
            plain("LINE", group->lines);
        }
    }
    std::sort(unordered.begin(), unordered.end());
    ordered.insert(ordered.end(), unordered.begin(), unordered.end());
    return ordered;
}

std::string written(const KaModelData& data) {
    std::ostringstream out;
    data.write(out);
    return out.str();
}

TEST_F(ConversionRoundTrip, AFileThroughAModelAndBackSaysTheSame) {
    KaModelData original;
    original.readFile(figmerge_test::dataPath("textmodel/round-trip.mdl").c_str(), true);
    ASSERT_EQ(messages(), std::vector<std::string>{});
    ASSERT_EQ(original.vertexSets.count, 2);

    KaModel model;
    original.toModel(model);
    ASSERT_EQ(messages(), std::vector<std::string>{});
    KaModelData converted;
    converted.fromModel(model, true);
    ASSERT_EQ(messages(), std::vector<std::string>{});

    // What the model does not keep, or keeps in its own form: the body
    // without ID takes the one after its predecessor's, a parent written in
    // another case than GLOBAL is the root, units are the model's own.
    KaModelData expected(original);
    expected.findBody("left_foot")->id = 4;
    expected.findBody("left_foot")->idUnset = false;
    expected.findBody("chest")->parentName = "GLOBAL";
    EXPECT_EQ(facts(converted), facts(expected));
    EXPECT_EQ(text(converted.lengthUnits), "INCHES");
    EXPECT_EQ(converted.lengthScale, 1.0f);
    EXPECT_EQ(text(converted.angleUnits), "RADIANS");

    ASSERT_EQ(converted.bodies.count, expected.bodies.count);
    for (int i = 0; i < expected.bodies.count; ++i) {
        const KtCoordSystem want = expected.bodies.data[i]->frame();
        const KtCoordSystem got = converted.bodies.data[i]->frame();
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(got.m[e], want.m[e], 1e-5f) << text(expected.bodies.data[i]->name) << " element " << e;
    }

    // The converted text model is a valid file of its own.
    const std::string text = written(converted);
    std::istringstream in(text);
    KaModelData reread;
    reread.readWithHeader(in, KtStr("/"), false);
    ASSERT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(facts(reread), facts(converted));
    EXPECT_EQ(written(reread), text);
}

// The positions of the corners of every triangle strip, one line per strip.
std::vector<std::string> stripCorners(const KaModelData& data) {
    std::vector<std::string> strips;
    for (const KaMDGeometry* geometry : data.geometries) {
        const KaMDVertices* set = data.findVertices(geometry->vertices);
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
            for (int k = 0; k < group->triangleStrips.elementCount(); ++k) {
                std::string corners;
                for (int j = 0; j < group->triangleStrips.elementSize(k); ++j)
                    corners += point(set->coordinates.data[group->triangleStrips.element(k)[j] - 1]);
                strips.push_back(corners);
            }
        }
    }
    return strips;
}

// A strip through two vertices at one position holds two triangles without
// area; written from a model and read again it must hold the same two.
TEST_F(ConversionRoundTrip, AStripThroughTwoVerticesAtOnePositionKeepsItsTriangles) {
    KaModelData original;
    original.readFile(figmerge_test::dataPath("textmodel/strip-through-one-position.mdl").c_str(), false);
    ASSERT_EQ(messages(), std::vector<std::string>{});
    const std::vector<std::string> corners = stripCorners(original);
    ASSERT_EQ(corners, std::vector<std::string>{"(0 0 0)(1 0 0)(1 0 0)(0 1 0)"});

    KaModel model;
    original.toModel(model);
    KaModelData converted;
    converted.fromModel(model, true);
    ASSERT_EQ(messages(), std::vector<std::string>{});
    const std::string text = written(converted);
    std::istringstream in(text);
    KaModelData reread;
    reread.readWithHeader(in, KtStr("/"), false);
    EXPECT_EQ(messages(), std::vector<std::string>{}) << text;
    EXPECT_EQ(stripCorners(reread), corners) << text;
}

}  // namespace
