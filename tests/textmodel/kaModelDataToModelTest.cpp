/*
 * Builds text-model records in memory, converts them into a KaModel and compares the outcome as
 * short rows of text. The conversion has two steps: toModelBase adds materials and bodies, then
 * toModelGeometry turns geometry records into bones, polygons, strips and lines, finding bodies,
 * materials, vertex sets and slider groups by name; toModel covers both. Vertex and texture
 * coordinate numbers in the records count from 1, slider indices from 0. Warnings and errors
 * collect in ktGlobalMessages, which outlives a single conversion, so tests that loop over cases
 * clear it between them.
 */
#include "textmodel/kaModelDataToModel.h"

#include "ConvertTestSupport.h"
#include "math/ktEuler.h"
#include "support/BodyListTestSupport.h"
#include "support/TaskPoolTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

class ModelDataToModel : public ConvertTest {};

// With no id given, idUnset keeps its initial value and the conversion picks the id itself, one
// above that of the body record before it. A null parent gives a null name, which matches no body
// and does not mean the root.
KaMDBody bodyRecord(const char* name, const char* parent) {
    KaMDBody record;
    record.name = name;
    record.parentName = parent;
    return record;
}

// Setting id alone is not enough: idUnset must be cleared too, or the conversion would number the
// body itself.
KaMDBody bodyRecord(const char* name, const char* parent, int id) {
    KaMDBody record = bodyRecord(name, parent);
    record.id = id;
    record.idUnset = false;
    return record;
}

KaMDMaterial materialRecord(const char* name) {
    KaMDMaterial record;
    record.name = name;
    return record;
}

// The points become vertices 1, 2, 3 and so on in the order given, and those are the numbers that
// polygons, flex weights and blend vectors refer to.
KaMDVertices vertexSet(const char* name, std::vector<KtPoint> points) {
    KaMDVertices set;
    set.name = name;
    for (const KtPoint& p : points) set.coordinates.append(p);
    return set;
}

// The numbers of one element are vertex numbers counted from 1; {1, 2, 3} names the first three
// points of the set.
void add(KaMDIndexList& list, std::vector<int> element) {
    list.appendElement(element.data(), static_cast<int>(element.size()));
}

// Each pair holds a vertex number and then a texture coordinate number, both counted from 1: {4,
// 2} is the fourth point with the second texture coordinate of the geometry record.
void add(KaMDTexturedIndexList& list, std::vector<KaMDTVertexIndex> element) {
    list.appendElement(element.data(), static_cast<int>(element.size()));
}

// A null vertices name is fine for a record that holds just bones, since bones carry their own end
// points. Polygons, strips and lines need a set that exists.
KaMDGeometry geometryRecord(const char* body, const char* vertices) {
    KaMDGeometry geometry;
    geometry.body = body;
    geometry.vertices = vertices;
    return geometry;
}

// The group of a geometry record, added empty with its material.
KaMDMaterialGroup& addGroup(KaMDGeometry& geometry, const char* material) {
    // The group is added while still empty and then filled through the returned reference, not
    // through this local one. The tests finish filling one group before they add the next.
    KaMDMaterialGroup group;
    group.material = material;
    return *geometry.addMaterialGroup(group);
}

// "name#id<parentId" for every body of the table, in slot order.
std::vector<std::string> bodyRows(const KaModel& model) {
    std::vector<std::string> rows;
    // A body sits in the slot of its id, so gaps between ids leave null slots that have to be
    // skipped: ids 11 and 20 have eight of them in between.
    for (const KaBody* body : model.bodies)
        if (body) rows.push_back(text(body->bodyName) + "#" + std::to_string(body->id()) + "<" +
                                 std::to_string(body->parentId()));
    return rows;
}

// "name#id" for every material of the model, in list order.
std::vector<std::string> materialRows(const KaModel& model) {
    std::vector<std::string> rows;
    for (const KaMaterial* material : KtListRange(model.materials))
        rows.push_back(text(material->name) + "#" + std::to_string(material->id));
    return rows;
}

// The effects of a vertex as "flex w", "flex2 w>id" and "blend group/slider".
std::vector<std::string> effectRows(const KaVertex& vertex) {
    std::vector<std::string> rows;
    for (const Ka_VertexEffect* effect : vertex.effects) {
        auto number = [](float value) {
            std::string text = std::to_string(value);
            // std::to_string writes six decimals, so 0.5 arrives as "0.500000" and leaves as
            // "0.5". The point itself is not removed: a weight of 1 would read "1.".
            return text.erase(text.find_last_not_of('0') + 1);
        };
        // The kind decides which type the effect is cast to, so the two must agree. A kind without
        // a case still yields a row, which makes an unexpected effect show up as a mismatch
        // instead of vanishing.
        switch (effect->kind) {
        case Ka_VertexEffect::flexKind:
            rows.push_back("flex " + number(static_cast<const KaVertexFlexEffect*>(effect)->weight));
            break;
        case Ka_VertexEffect::flex2Kind: {
            const auto* flex2 = static_cast<const KaVertexFlex2Effect*>(effect);
            rows.push_back("flex2 " + number(flex2->weight) + ">" + std::to_string(flex2->bodyId));
            break;
        }
        case Ka_VertexEffect::blendKind: {
            const auto* blend = static_cast<const KaVertexBlendEffect*>(effect);
            rows.push_back("blend " + text(blend->sliderGroupName) + "/" + text(blend->sliderName));
            break;
        }
        default:
            rows.push_back("other");
        }
    }
    return rows;
}

// The x values are enough to tell which corners were taken and in what order where the tests
// choose their points to suit, as with {1, 0, 0}, {2, 0, 0}, {3, 0, 0}.
std::vector<float> xs(const KtDArray<KaVertex>& vertices) {
    std::vector<float> out;
    for (const KaVertex& v : vertices) out.push_back(v.x);
    return out;
}

// The model already uses ids 1 and 3 and the name "x", so both the numbering and the naming of the
// new materials have to work around what is there.
TEST_F(ModelDataToModel, MaterialsTakeTheLowestFreeIdsAndNamesMadeUniqueAgainstTheModel) {
    KaModel model;
    putMaterial(model, 1, "x");
    putMaterial(model, 3, "other");
    KaModelData data;
    data.addMaterial(materialRecord("x"));
    data.addMaterial(materialRecord("x_2"));
    data.addMaterial(materialRecord("x"));
    data.addMaterial(materialRecord("y"));
    data.addMaterial(materialRecord("bone_material"));
    data.addMaterial(materialRecord("bone_material"));

    const KaMDMaterialRenameMap renames = kaMDMakeModelMaterials(data, model, true, false);

    // The first record "x" becomes x_2 with the free id 2. The record "x_2" then finds its name
    // taken and becomes x_2_2 with id 4, as 3 is in use. The second "x" goes on to x_3. The second
    // bone_material adds nothing, because one is in the model by then.
    EXPECT_EQ(materialRows(model), (std::vector<std::string>{"x#1", "other#3", "x_2#2", "x_2_2#4", "x_3#5", "y#6",
                                                             "bone_material#7"}));
    // The map has one entry for an original name, and the first rename wins: "x" leads to x_2,
    // although a later record of that name became x_3. Names that were kept, such as "y", have no
    // entry.
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(text(renames.at("x")), "x_2");
    EXPECT_EQ(text(renames.at("x_2")), "x_2_2");
}

TEST_F(ModelDataToModel, MaterialsCanSkipTheBoneMaterialAndNamesTheModelHas) {
    KaModel model;
    putMaterial(model, 2, "x");
    KaModelData data;
    data.addMaterial(materialRecord("bone_material"));
    data.addMaterial(materialRecord("x"));
    data.addMaterial(materialRecord("z"));

    const KaMDMaterialRenameMap renames = kaMDMakeModelMaterials(data, model, false, true);

    // With both flags the other way round, bone_material is left out and "x" is passed over
    // instead of renamed, so there is nothing to put in the map. The material "z" takes id 1, the
    // lowest free one, although 2 is in use.
    EXPECT_EQ(materialRows(model), (std::vector<std::string>{"x#2", "z#1"}));
    EXPECT_TRUE(renames.empty());
}

// A value counts as set once its Unset flag is false. The two flags cleared here give exactly two
// attributes, while the fields left unset give none.
TEST_F(ModelDataToModel, AMaterialCarriesTheValuesItSetsAndItsTexturesWithoutUnit) {
    KaMDMaterial record = materialRecord("skin");
    record.ambient = {0.1f, 0.2f, 0.3f};
    record.ambientUnset = false;
    record.shininess = 20;
    record.shininessUnset = false;
    KaMDTexture texture;
    texture.name = "skin.rgb";
    texture.alphaOverrideImage = "mask.rgb";
    texture.type = 2;
    texture.unit = 3;
    record.textures.append(texture);

    const KaMaterial material = kaMDMakeMaterial(record);
    EXPECT_EQ(text(material.name), "skin");
    // The id stays 0 because it depends on what the model already holds; kaMDMakeModelMaterials is
    // where ids get chosen.
    EXPECT_EQ(material.id, 0);
    std::vector<int> kinds;
    for (const Ka_MatAttr* attribute : KtListRange(material.attributes)) kinds.push_back(attribute->kind);
    EXPECT_EQ(kinds, (std::vector<int>{kaMatAmbient, kaMatShininess}));
    EXPECT_FALSE(material.transparent);
    ASSERT_EQ(material.textures.count, 1);
    EXPECT_EQ(material.textures.data[0].kind, KaTexture::fileImage);
    EXPECT_EQ(material.textures.data[0].type, 2);
    // The record's unit, 3, is dropped and the texture carries -1, while its type, file name and
    // alpha mask come through unchanged.
    EXPECT_EQ(material.textures.data[0].unit, -1);
    EXPECT_EQ(text(material.textures.data[0].fileName), "skin.rgb");
    EXPECT_EQ(text(material.textures.data[0].alphaOverrideImage), "mask.rgb");

    // Setting an alpha does not by itself make a material transparent: 0.5 does, a full 1.0 does
    // not.
    for (auto [alpha, transparent] : {std::pair{0.5f, true}, std::pair{1.0f, false}}) {
        record.alpha = alpha;
        record.alphaUnset = false;
        EXPECT_EQ(kaMDMakeMaterial(record).transparent, transparent) << alpha;
    }
}

// Bodies without an id follow the one before them: after b with id 7 come 8, 9, 10 and 11. Parent
// names are matched by case against real bodies first, so "global" finds the body of that name,
// and "Global", which no body has, falls back to the root with id 0.
TEST_F(ModelDataToModel, BodiesCountOnFromTheLastIdAndFindTheirParentsByName) {
    KaModelData data;
    data.addBody(bodyRecord("a", "GLOBAL"));
    data.addBody(bodyRecord("b", "a", 7));
    data.addBody(bodyRecord("global", "b"));
    data.addBody(bodyRecord("c", "global"));       // the body named so
    data.addBody(bodyRecord("d", "Global"));       // no body named so: the root
    data.addBody(bodyRecord("e", "ReferenceSystemZero"));
    KaMDBody turned = bodyRecord("f", "GLOBAL", 20);
    turned.coordinateSystem.translation = KtPoint{1, 2, 3};
    turned.coordinateSystem.rotation = KtPoint{0.4f, 0, 0};
    data.addBody(turned);

    KaModel model;
    data.toModel(model);

    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(bodyRows(model), (std::vector<std::string>{"ReferenceSystemZero#0<-1", "a#1<0", "b#7<1", "global#8<7",
                                                         "c#9<8", "d#10<0", "e#11<0", "f#20<0"}));
    const KaBody& f = *model.bodies.data[20];
    // The translation sits in elements 12 to 14 of the sixteen.
    EXPECT_EQ(f.coordSystem.m[12], 1.0f);
    EXPECT_EQ(f.coordSystem.m[14], 3.0f);
    float rotation[9];
    // The expected rotation is built from the same 0.4 that the record holds, so the record's
    // angles are used as they are, applied in the order 3, 2, 1.
    const int order[3] = {3, 2, 1};
    const float angles[3] = {0.4f, 0, 0};
    ktEulerToMat3(rotation, angles, order);
    // Elements 4 and 5 of the nine become 5 and 6 of the sixteen, since the larger matrix has four
    // elements to a row. With a turn about a single axis these two show both its size and its
    // direction.
    EXPECT_EQ(f.coordSystem.m[5], rotation[4]);
    EXPECT_EQ(f.coordSystem.m[6], rotation[5]);
    // Besides the parent id, the parent's own list of children must be filled in.
    ASSERT_EQ(model.bodies.data[7]->numChildren(), 1);
    EXPECT_EQ(model.bodies.data[7]->child(0), model.bodies.data[8]);
}

// Bodies are added one by one, and the first bad record stops the conversion. The bodies added
// earlier stay in the model, and no geometry is converted, so the error is the sole message.
TEST_F(ModelDataToModel, ABodyErrorKeepsTheBodiesBeforeItAndSkipsTheGeometry) {
    struct Case {
        std::vector<KaMDBody> bodies;
        std::string message;
        std::vector<std::string> kept;
    };
    // In the second case the ids are 2 and 1, and the third body counts on from the last one, 1,
    // not from the highest, so it runs into 2. The ids 0, -3 and 16777216 (2 to the power 24) are
    // out of range; 0 belongs to the root.
    const Case cases[] = {
        {{bodyRecord("a", "GLOBAL"), bodyRecord("b", "GLOBAL"), bodyRecord("c", "a", 2)},
         "ERROR: Multiple bodies have id 2.",
         {"ReferenceSystemZero#0<-1", "a#1<0", "b#2<0"}},
        {{bodyRecord("a", "GLOBAL", 2), bodyRecord("b", "GLOBAL", 1), bodyRecord("c", "GLOBAL")},
         "ERROR: Multiple bodies have id 2.",
         {"ReferenceSystemZero#0<-1", "b#1<0", "a#2<0"}},
        {{bodyRecord("a", "GLOBAL"), bodyRecord("b", "a", -3)},
         "ERROR: Body \"b\" has an invalid id (-3).",
         {"ReferenceSystemZero#0<-1", "a#1<0"}},
        {{bodyRecord("a", "GLOBAL"), bodyRecord("b", "a", 16777216)},
         "ERROR: Body \"b\" has an invalid id (16777216).",
         {"ReferenceSystemZero#0<-1", "a#1<0"}},
        {{bodyRecord("a", "GLOBAL", 0)},
         "ERROR: Body \"a\" has an invalid id (0).",
         {"ReferenceSystemZero#0<-1"}},
        {{bodyRecord("a", "GLOBAL"), bodyRecord("b", "hand")},
         "ERROR: Body \"b\" specifies a parent body, \"hand\", that does not exist.",
         {"ReferenceSystemZero#0<-1", "a#1<0"}},
        {{bodyRecord("a", nullptr)},
         "ERROR: Body \"a\" specifies a parent body, \"\", that does not exist.",
         {"ReferenceSystemZero#0<-1"}},
    };
    for (const Case& c : cases) {
        // Messages pile up across conversions, so without this the second case would also see the
        // error of the first.
        ktGlobalMessages.clear();
        KaModelData data;
        data.addMaterial(materialRecord("skin"));
        for (const KaMDBody& body : c.bodies) data.addBody(body);
        // The last two points are the same, so the polygon {1, 2, 3, 4} below would bring a
        // warning about duplicate coordinates.
        data.addVertices(vertexSet("a_vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
        // A geometry that would warn (and so hide the error) if it ran.
        KaMDGeometry geometry = geometryRecord("a", "a_vertices");
        add(addGroup(geometry, "skin").polygons, {1, 2, 3, 4});
        data.addGeometry(geometry);

        KaModel model;
        data.toModel(model);

        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(bodyRows(model), c.kept) << c.message;
        EXPECT_TRUE(model.polygons.empty()) << c.message;
    }
}

// Body "arm" (id 2) below "shoulder" (id 1), with a vertex set of four
// corners: corner 1 flexes to the parent and to the chest, corner 2 to the
// arm itself, corner 3 has a blend effect after a flex.
KaModelData armData() {
    // The conversion numbers these bodies 1, 2 and 3 in the order they are added and, in an empty
    // model, gives skin id 1 and nail id 2. The tests below rely on those ids, so a record added
    // in front would shift them.
    KaModelData data;
    data.addBody(bodyRecord("shoulder", "GLOBAL"));
    data.addBody(bodyRecord("arm", "shoulder"));
    data.addBody(bodyRecord("chest", "GLOBAL"));
    data.addMaterial(materialRecord("skin"));
    data.addMaterial(materialRecord("nail"));
    data.addSliderGroup(sliderGroup("face", {"smile", "blink"}));
    KaMDVertices set = vertexSet("arm_vertices", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    KaMDFlexVEffects toParent;
    toParent.body = "shoulder";
    // A weight entry is the weight followed by the vertex number: half of the first corner's flex
    // goes to the shoulder, and the next line gives corner 3 a quarter.
    toParent.weights.append({0.5f, 1});
    toParent.weights.append({0.25f, 3});
    set.effects.addFlex(toParent);
    KaMDFlexVEffects toChest;
    toChest.body = "chest";
    toChest.weights.append({0.125f, 1});
    set.effects.addFlex(toChest);
    KaMDFlexVEffects toItself;
    toItself.body = "arm";
    toItself.weights.append({0.75f, 2});
    set.effects.addFlex(toItself);
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    // Slider indices count from 0, so 1 means "blink" and 2 is already beyond the group.
    blend.sliderIndex = 1;
    // The first three numbers are the offset, the fourth is the vertex number.
    blend.vectors.append({1, 2, 3, 3});
    set.effects.addBlend(blend);
    data.addVertices(set);
    return data;
}

// The first FLEX record of the first vertex set.
KaMDFlexVEffects* flexesOf(KaModelData& data) {
    // The result points into data, so a change made through it alters the record that will be
    // converted. The data needs a vertex set with at least one FLEX record, as armData provides;
    // neither is checked.
    KtListRange walk(data.vertexSets.data[0]->effects.flexEffects);
    return *walk.begin();
}

// The geometry belongs to the arm, whose parent is the shoulder. How a flex is stored depends on
// that: toward the parent it becomes a plain flex without a target, toward another body a flex2
// that names the target's id.
TEST_F(ModelDataToModel, GeometryBecomesElementsOfEveryKindWithTheirVertexEffects) {
    KaModelData data = armData();
    KaMDGeometry geometry = geometryRecord("arm", "arm_vertices");
    geometry.textureCoordinates.append(KaTextureCoords(0.5f, 0.25f));
    geometry.textureCoordinates.append(KaTextureCoords(1, 1));
    KaMDMaterialGroup& skin = addGroup(geometry, "skin");
    skin.bones.append(KaMDBone{{0, 0, 0}, {0, 3, 0}});
    add(skin.polygons, {1, 2, 3});
    add(skin.texturedPolygons, {{2, 1}, {4, 2}, {3, 1}});
    add(skin.triangleStrips, {1, 2, 3, 4});
    add(skin.texturedTriangleStrips, {{1, 2}, {2, 2}, {3, 1}});
    KaMDMaterialGroup& nail = addGroup(geometry, "nail");
    add(nail.lines, {4, 1});
    data.addGeometry(geometry);

    KaModel model;
    data.toModel(model);

    EXPECT_EQ(messages(), std::vector<std::string>{});
    const KaBody& arm = *model.bodies.data[2];
    ASSERT_EQ(arm.boneCount, 1u);
    EXPECT_EQ(arm.boneList[0]->bodyId, 2);
    EXPECT_EQ(arm.boneList[0]->materialId, 1);
    EXPECT_EQ(arm.boneList[0]->second.y, 3.0f);

    ASSERT_EQ(arm.polygonCount, 1u);
    const KaPolygon& polygon = *arm.polygonList[0];
    EXPECT_EQ(polygon.bodyId, 2);
    EXPECT_EQ(polygon.materialId, 1);
    EXPECT_EQ(xs(polygon.vertices), (std::vector<float>{0, 1, 0}));
    // Corner 1 flexes to the shoulder, which is the parent, and to the chest with id 3, so it gets
    // one effect of either kind, in the order the records were added.
    EXPECT_EQ(effectRows(polygon.vertices.data[0]), (std::vector<std::string>{"flex 0.5", "flex2 0.125>3"}));
    // A flex to the body itself is also a flex2, here with the arm's own id, 2, as target.
    EXPECT_EQ(effectRows(polygon.vertices.data[1]), (std::vector<std::string>{"flex2 0.75>2"}));
    EXPECT_EQ(effectRows(polygon.vertices.data[2]), (std::vector<std::string>{"flex 0.25", "blend face/blink"}));

    ASSERT_EQ(arm.texturedPolygonCount, 1u);
    const KaTexturedPolygon& textured = *arm.texturedPolygonList[0];
    // Vertices 2, 4 and 3 have the x values 1, 1 and 0, so the corner order of the record is kept
    // and not sorted.
    EXPECT_EQ(xs(textured.vertices), (std::vector<float>{1, 1, 0}));
    ASSERT_EQ(textured.textureCoords.count, 3);
    EXPECT_EQ(textured.textureCoords.data[0].u, 0.5f);
    EXPECT_EQ(textured.textureCoords.data[1].v, 1.0f);

    ASSERT_EQ(arm.triangleMeshCount, 1u);
    const KaTriangleMesh& strip = *arm.triangleMeshList[0];
    EXPECT_EQ(strip.bodyId, 2);
    EXPECT_EQ(strip.vertices.count, 4);
    // A strip gets one swap flag per vertex, and the conversion leaves them at 0.
    EXPECT_EQ(strip.swapFlags.count, 4);
    for (int flag : strip.swapFlags) EXPECT_EQ(flag, 0);
    EXPECT_EQ(effectRows(strip.vertices.data[1]), (std::vector<std::string>{"flex2 0.75>2"}));

    ASSERT_EQ(arm.texturedTriangleMeshCount, 1u);
    EXPECT_EQ(arm.texturedTriangleMeshList[0]->textureCoords.count, 3);
    // The third corner was given as {3, 1}, so it takes the first texture coordinate, whose u is
    // 0.5; the second one would give 1.
    EXPECT_EQ(arm.texturedTriangleMeshList[0]->textureCoords.data[2].u, 0.5f);

    ASSERT_EQ(arm.lineCount, 1u);
    EXPECT_EQ(arm.lineList[0]->materialId, 2);
    // The line was given as {4, 1}: corner 4 has x 1 and corner 1 has x 0.
    EXPECT_EQ(xs(arm.lineList[0]->vertices), (std::vector<float>{1, 0}));
    // The model's vectors hold what the bodies list, in conversion order.
    EXPECT_EQ(model.polygons.size(), 1u);
    EXPECT_EQ(model.lines.size(), 1u);
    // Every body leaves the conversion trimmed.
    EXPECT_EQ(figmerge_test::bodyListFaults(model), std::vector<std::string>{});
}

// Where names repeat, each finds the first record that carries it: a body
// by the lowest id, a vertex set, a slider group and a material by their
// order.
TEST_F(ModelDataToModel, RepeatedNamesFindTheirFirstRecord) {
    KaModel model;
    model.addRootBody();
    // Id 5 is added before id 3 on purpose: if the lookup went by the order of adding, it would
    // find 5. The record's arm, with id 8, is a third candidate.
    model.addBody(5, 0, "arm", ktMat4Identity);
    model.addBody(3, 0, "arm", ktMat4Identity);
    KaMaterial skin;
    skin.name = "skin";
    skin.id = 4;
    model.addMaterialCopy(skin);

    KaModelData data;
    data.addBody(bodyRecord("arm", "GLOBAL", 8));
    data.addBody(bodyRecord("hand", "arm", 9));
    data.addMaterial(materialRecord("skin"));
    KaMDSliderGroup face;
    face.name = "face";
    face.setSortedSliders(KtDArray<KtStr>(1, "smile"));
    // The copy is taken while the group holds the single slider "smile". The original is then
    // given two sliders, so index 1 is valid in the first group and out of range in the second.
    KaMDSliderGroup faceToo = face;
    // The array is made with two equal entries, and the next line overwrites the second, giving
    // "blink" at index 0 and "smile" at index 1.
    face.setSortedSliders(KtDArray<KtStr>(2, "blink"));
    face.sliders.data[1] = "smile";
    data.addSliderGroup(face);
    data.addSliderGroup(faceToo);
    KaMDVertices first = vertexSet("v", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = 1;  // only the first group has it
    blend.vectors.append({0, 1, 0, 1});
    first.effects.addBlend(blend);
    data.addVertices(first);
    data.addVertices(vertexSet("v", {{7, 0, 0}, {8, 0, 0}, {9, 0, 0}}));
    KaMDGeometry geometry = geometryRecord("arm", "v");
    add(addGroup(geometry, "skin").polygons, {1, 2, 3});
    data.addGeometry(geometry);

    data.toModel(model);

    EXPECT_EQ(messages(), std::vector<std::string>{});
    ASSERT_NE(model.bodies.data[9], nullptr);
    EXPECT_EQ(model.bodies.data[9]->parentId(), 3) << "the arm of the lowest id";
    ASSERT_EQ(model.bodies.data[3]->polygonCount, 1u);
    const KaPolygon& polygon = *model.bodies.data[3]->polygonList[0];
    // The x values 1, 2, 3 belong to the first set named "v"; the second one would have given 7,
    // 8, 9.
    EXPECT_EQ(xs(polygon.vertices), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(polygon.materialId, 4) << "the model's own skin comes before the record's, renamed skin_2";
    EXPECT_EQ(effectRows(polygon.vertices.data[0]), (std::vector<std::string>{"blend face/smile"}));
}

// The root is not the arm's parent, so the flex needs a named target, and the target's id is 0.
// That 0 must survive as a real body id and not be read as a missing target.
TEST_F(ModelDataToModel, AMeshFlexingTowardTheRootKeepsThatTarget) {
    KaModelData data = armData();
    KaMDVertices& set = *data.vertexSets.data[0];
    KaMDFlexVEffects toRoot;
    toRoot.body = "ReferenceSystemZero";
    toRoot.weights.append({0.5f, 4});
    set.effects.addFlex(toRoot);
    KaMDGeometry geometry = geometryRecord("arm", "arm_vertices");
    add(addGroup(geometry, "skin").triangleStrips, {2, 3, 4});
    data.addGeometry(geometry);

    KaModel model;
    data.toModel(model);

    const KaTriangleMesh& strip = *model.bodies.data[2]->triangleMeshList[0];
    // The strip's third corner is vertex 4, which armData leaves without effects, so the row shows
    // just the flex added here.
    EXPECT_EQ(effectRows(strip.vertices.data[2]), (std::vector<std::string>{"flex2 0.5>0"}));
}

TEST_F(ModelDataToModel, RepeatedCornersAreRemovedAndDegenerateElementsDroppedWithWarnings) {
    KaModelData data;
    data.addBody(bodyRecord("a", "GLOBAL"));
    data.addMaterial(materialRecord("skin"));
    // Points 2 and 3 coincide, and so do points 1 and 5. Corners are compared by position, so
    // different vertex numbers can still count as repeats.
    data.addVertices(vertexSet("a_vertices", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    KaMDGeometry geometry = geometryRecord("a", "a_vertices");
    geometry.textureCoordinates.append(KaTextureCoords(0, 0));
    KaMDMaterialGroup& group = addGroup(geometry, "skin");
    add(group.polygons, {1, 2, 3, 4});                                 // 2 and 3 are one position
    add(group.polygons, {1, 2, 5});                                    // the last repeats the first
    add(group.texturedPolygons, {{1, 1}, {2, 1}, {3, 1}});              // 2 and 3 again
    add(group.triangleStrips, {1, 2});                                 // kept as it is
    add(group.lines, {1, 5});                                          // one position twice
    data.addGeometry(geometry);

    KaModel model;
    data.toModel(model);

    // The list runs from newest to oldest, so read it from the bottom: one warning for the first
    // polygon, which keeps three corners, then a duplicate and a removal each for the second
    // polygon, the textured polygon and the line. The two-vertex strip brings no message.
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "WARNING: Degenerate line removed.",
                              "WARNING: Duplicate vertex coordinates in polygon removed.",
                              "WARNING: Degenerate polygon removed.",
                              "WARNING: Duplicate vertex coordinates in polygon removed.",
                              "WARNING: Degenerate polygon removed",
                              "WARNING: Duplicate vertex coordinates in polygon removed.",
                              "WARNING: Duplicate vertex coordinates in polygon removed.",
                          }));
    const KaBody& a = *model.bodies.data[1];
    ASSERT_EQ(a.polygonCount, 1u);
    EXPECT_EQ(a.polygonList[0]->vertices.count, 3);
    EXPECT_EQ(a.texturedPolygonCount, 0u);
    ASSERT_EQ(a.triangleMeshCount, 1u);
    EXPECT_EQ(a.triangleMeshList[0]->vertices.count, 2);
    EXPECT_EQ(a.lineCount, 0u);
}

// A geometry with one bone stands before the spoiled record and another after it. Finding exactly
// one bone shows that the earlier record was kept and that the later one was not converted.
TEST_F(ModelDataToModel, AGeometryErrorEndsTheWholeGeometryStep) {
    struct Case {
        std::string message;
        // A plain function pointer is enough because the lambdas capture nothing; they change the
        // records through the two references they are given.
        void (*spoil)(KaModelData&, KaMDGeometry&);
    };
    const Case cases[] = {
        {"ERROR: GEOMETRY section specifies a body, \"leg\", that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { g.body = "leg"; }},
        {"ERROR: GEOMETRY section specifies a body, \"\", that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { g.body = KtStr(); }},
        {"ERROR: A flexible vertex effect on body \"arm\" flexes to a non-existing body \"leg\".",
         [](KaModelData& d, KaMDGeometry&) { flexesOf(d)->body = "leg"; }},
        {"ERROR: MATERIAL_GROUP specifies a material, \"bone\", that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { groups(g)[0]->material = "bone"; }},
        {"ERROR: Invalid SLIDER_GROUP 'body' specified.",
         [](KaModelData& d, KaMDGeometry&) { d.vertexSets.data[0]->effects.blendEffects.data[0]->sliderGroup = "body"; }},
        {"ERROR: A BLEND references a slider (2) that does not exist in group \"face\".",
         [](KaModelData& d, KaMDGeometry&) { d.vertexSets.data[0]->effects.blendEffects.data[0]->sliderIndex = 2; }},
        {"ERROR: A FLEX references a vertex (5) that does not exist.",
         [](KaModelData& d, KaMDGeometry&) { flexesOf(d)->weights.data[0].vertex = 5; }},
        {"ERROR: A BLEND references a vertex using an invalid index (0).",
         [](KaModelData& d, KaMDGeometry&) { d.vertexSets.data[0]->effects.blendEffects.data[0]->vectors.data[0].vertex = 0; }},
        {"ERROR: A POLYGON references a vertex (9) that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { groups(g)[0]->polygons.indices.data[1] = 9; }},
        {"ERROR: A POLYGON references a vertex (1) that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { g.vertices = "arm_points"; }},
        // Null names match nothing, not even another null name.
        {"ERROR: A flexible vertex effect on body \"arm\" flexes to a non-existing body \"\".",
         [](KaModelData& d, KaMDGeometry&) { flexesOf(d)->body = KtStr(); }},
        {"ERROR: MATERIAL_GROUP specifies a material, \"\", that does not exist.",
         [](KaModelData&, KaMDGeometry& g) { groups(g)[0]->material = KtStr(); }},
        {"ERROR: A POLYGON references a vertex (1) that does not exist.",
         [](KaModelData& d, KaMDGeometry& g) {
             // Both names are null here. If two nulls matched, the polygon would find its four
             // vertices and no error would come; instead the record has no vertices, and its first
             // corner, 1, is the one reported.
             g.vertices = KtStr();
             d.vertexSets.data[0]->name = KtStr();
         }},
        {"ERROR: Invalid texture coordinate index.",
         [](KaModelData&, KaMDGeometry& g) { g.textureCoordinates.setSize(0); }},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaModelData data = armData();
        KaMDGeometry first = geometryRecord("chest", nullptr);
        addGroup(first, "skin").bones.append(KaMDBone{{0, 0, 0}, {1, 0, 0}});
        data.addGeometry(first);
        KaMDGeometry geometry = geometryRecord("arm", "arm_vertices");
        geometry.textureCoordinates.append(KaTextureCoords(0, 0));
        KaMDMaterialGroup& group = addGroup(geometry, "skin");
        add(group.polygons, {1, 2, 3});
        add(group.texturedPolygons, {{1, 1}, {2, 1}, {4, 1}});
        // Some cases edit the local geometry, so this must run before that record is added to the
        // data.
        c.spoil(data, geometry);
        data.addGeometry(geometry);
        KaMDGeometry last = geometryRecord("shoulder", nullptr);
        addGroup(last, "skin").bones.append(KaMDBone{{0, 0, 0}, {1, 0, 0}});
        data.addGeometry(last);

        KaModel model;
        data.toModel(model);

        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(model.bones.size(), 1u) << c.message;  // the first geometry's, not the last's
        // What was converted before the error stays, trimmed.
        EXPECT_EQ(figmerge_test::bodyListFaults(model), std::vector<std::string>{}) << c.message;
    }
}

// The model's element vectors in order, each element with its body,
// material and vertices, then each body's lists as positions in those
// vectors: what a conversion made and in which order.
std::string modelShape(const KaModel& model) {
    // Elements are described by content and position, not by address, because two conversions
    // place their objects at different addresses and their shapes must still compare equal.
    std::string shape;
    const auto vertices = [&shape](const KtDArray<KaVertex>& list) {
        for (const KaVertex& v : list) {
            shape += " (" + std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
            for (const std::string& effect : effectRows(v)) shape += ", " + effect;
            shape += ")";
        }
        shape += "\n";
    };
    const auto elements = [&](const char* kind, const auto& list) {
        for (const auto* element : list) {
            shape += std::string(kind) + " " + std::to_string(element->bodyId) + "/" +
                     std::to_string(element->materialId);
            vertices(element->vertices);
        }
    };
    for (const KaBone* bone : model.bones)
        shape += "bone " + std::to_string(bone->bodyId) + "/" + std::to_string(bone->materialId) + " " +
                 std::to_string(bone->second.y) + "\n";
    elements("polygon", model.polygons);
    elements("textured", model.texturedPolygons);
    elements("strip", model.triangleMeshes);
    elements("textured strip", model.texturedTriangleMeshes);
    elements("line", model.lines);
    // An entry is printed as its index in the model's vector. One that is missing there would
    // print the vector's size, a number no valid entry can have, and so show up as a difference.
    const auto positions = [&shape](const char* kind, const auto& list, std::uint64_t count, const auto& all) {
        shape += std::string(" ") + kind;
        for (std::uint64_t i = 0; i < count; ++i)
            shape += " " + std::to_string(std::find(all.begin(), all.end(), list[i]) - all.begin());
    };
    for (const KaBody* body : model.bodies) {
        // Ids without a body leave null slots in the table.
        if (!body) continue;
        shape += "body " + std::to_string(body->id()) + ":";
        positions("bones", body->boneList, body->boneCount, model.bones);
        positions("polygons", body->polygonList, body->polygonCount, model.polygons);
        positions("textured", body->texturedPolygonList, body->texturedPolygonCount, model.texturedPolygons);
        positions("strips", body->triangleMeshList, body->triangleMeshCount, model.triangleMeshes);
        positions("lines", body->lineList, body->lineCount, model.lines);
        shape += "\n";
    }
    return shape;
}

// armData with five geometry records: two for the arm, the chest's drawn
// from the arm's vertex set, warnings along the way; with failAt, that
// record names a vertex beyond the set.
KaModelData manyGeometries(int failAt) {
    // Passing -1 makes no record fail, since i never takes that value.
    KaModelData data = armData();
    const char* bodies[] = {"arm", "chest", "arm", "shoulder", "chest"};
    for (int i = 0; i < 5; ++i) {
        KaMDGeometry geometry = geometryRecord(bodies[i], "arm_vertices");
        geometry.textureCoordinates.append(KaTextureCoords(0.5f, 0.25f));
        KaMDMaterialGroup& skin = addGroup(geometry, i % 2 == 0 ? "skin" : "nail");
        // The end point's y is the record's number, and modelShape prints it, so bones that came
        // out in the wrong order would show.
        skin.bones.append(KaMDBone{{0, 0, 0}, {0, static_cast<float>(i), 0}});
        add(skin.polygons, {1, 2, 3});
        // The extra corner is 1, 2, 3, 4, 1 for the five records. In records 0, 2 and 4 it lies
        // next to its equal, counting last and first as neighbours, and costs one warning. In
        // record 1 the corners are 1, 2, 3, 2; the two equal ones are not neighbours and bring no
        // warning.
        add(skin.polygons, {1, 2, 3, 1 + i % 4});  // a repeated corner, or a fourth one
        add(skin.polygons, {2, 3, 3});             // degenerate
        add(skin.texturedPolygons, {{2, 1}, {4, 1}, {3, 1}});
        add(skin.triangleStrips, {1, 2, 3, 4});
        KaMDMaterialGroup& nail = addGroup(geometry, "nail");
        // The failing line comes after the record's polygons and before its degenerate line, so a
        // failing record has already left warnings from the former but none from the latter.
        add(nail.lines, {4, i == failAt ? 9 : 1});
        add(nail.lines, {2, 2});  // degenerate
        data.addGeometry(geometry);
    }
    return data;
}

// Records are converted on the pool; whatever its size, the model gets the
// same elements in the same order with the same messages, and an error
// leaves what converting the records in turn had made. The reader's form,
// which frees the records as it goes, gives the same again.
TEST_F(ModelDataToModel, ConvertsTheSameOnOneThreadAndOnSeveral) {
    struct Result {
        std::vector<std::string> messages;
        std::string shape;
    };
    const auto convert = [](int failAt, int threads, bool consuming) {
        // The pool size is held by a named object so that it stays in force until the lambda
        // returns.
        const figmerge_test::PoolSize size(threads);
        ktGlobalMessages.clear();
        KaModelData data = manyGeometries(failAt);
        KaModel model;
        // The consuming form empties the geometry and vertex set lists but leaves the three
        // bodies. These counts are checked for the failing cases too, so records after the failing
        // one are given up as well.
        if (consuming) {
            kaMDMoveIntoModel(data, model);
            EXPECT_EQ(data.geometries.count, 0);
            EXPECT_EQ(data.vertexSets.count, 0);
            EXPECT_EQ(data.bodies.count, 3);
        } else {
            data.toModel(model);
        }
        EXPECT_EQ(figmerge_test::bodyListFaults(model), std::vector<std::string>{});
        // The texts are built while the model still exists and before the messages are cleared, so
        // the result does not depend on either.
        Result result{messages(), modelShape(model)};
        ktGlobalMessages.clear();
        return result;
    };
    // The record that fails (-1: none) and the messages of converting the
    // records in turn: four or five warnings for each record converted, then
    // three of the failing one's and its error.
    const std::pair<int, std::size_t> cases[] = {{-1, 23}, {0, 4}, {3, 17}};
    // Records 0 to 4 bring 5, 4, 5, 4 and 5 messages, 23 in all. If record 0 fails, its three
    // polygon warnings and the error make 4. If record 3 fails, the first three give 14, and its
    // own two warnings and the error bring the total to 17.
    for (const auto& [failAt, messageCount] : cases) {
        const Result inTurn = convert(failAt, 1, false);
        // An assertion that ends the test on failure is needed here, as the next check reads the
        // first message. That first message is the newest one, hence the error.
        ASSERT_EQ(inTurn.messages.size(), messageCount) << failAt;
        if (failAt >= 0) {
            EXPECT_EQ(inTurn.messages[0], "ERROR: A LINE references a vertex (9) that does not exist.");
        }
        for (const int threads : {1, 4}) {
            for (const bool consuming : {false, true}) {
                // One thread without consuming is the reference run itself, so it is not compared
                // with itself.
                if (threads == 1 && !consuming) continue;
                const Result other = convert(failAt, threads, consuming);
                EXPECT_EQ(other.messages, inTurn.messages) << failAt << ", " << threads << " threads";
                EXPECT_EQ(other.shape, inTurn.shape) << failAt << ", " << threads << " threads";
            }
        }
    }
}

// The model already has a "skin", so the record's own one becomes skin_2. Without a map the
// geometry would find the model's skin with id 1; the map sends it to the record's.
TEST_F(ModelDataToModel, MaterialNamesGoThroughTheRenameMapWhenOneIsGiven) {
    KaModelData data = armData();
    KaMDGeometry geometry = geometryRecord("arm", "arm_vertices");
    KaMDMaterialGroup& group = addGroup(geometry, "skin");
    group.bones.append(KaMDBone{{0, 0, 0}, {1, 0, 0}});
    add(group.polygons, {1, 2, 3});
    data.addGeometry(geometry);

    KaModel model;
    putMaterial(model, 1, "skin");
    data.toModelBase(model);
    EXPECT_EQ(materialRows(model), (std::vector<std::string>{"skin#1", "skin_2#2", "nail#3"}));

    KaMDMaterialRenameMap renames;
    renames.emplace("skin", "skin_2");
    // With false the bones are left out while the polygon is still converted. The records are not
    // used up, so the same data can be converted again below.
    data.toModelGeometry(model, false, &renames);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_TRUE(model.bones.empty());
    ASSERT_EQ(model.polygons.size(), 1u);
    EXPECT_EQ(model.polygons[0]->materialId, 2);

    renames.clear();
    // The map is followed even to a name the model lacks. There is no falling back to "skin",
    // which does exist, and the error gives both names.
    renames.emplace("skin", "skin_9");
    data.toModelGeometry(model, true, &renames);
    EXPECT_EQ(messages(), std::vector<std::string>{
                              "ERROR: MATERIAL_GROUP specifies a material, \"skin_9\" (renamed from \"skin\"), that "
                              "does not exist."});
}

// On an empty model the conversion supplies the root body itself. Here the root and a bone
// material are present beforehand, and neither may appear twice.
TEST_F(ModelDataToModel, AModelThatHasABoneMaterialAndARootKeepsThem) {
    KaModelData data;
    data.addBody(bodyRecord("a", "GLOBAL"));
    data.addMaterial(materialRecord("bone_material"));
    KaMDGeometry geometry = geometryRecord("a", nullptr);
    addGroup(geometry, "bone_material").bones.append(KaMDBone{{0, 0, 0}, {1, 0, 0}});
    data.addGeometry(geometry);

    KaModel model;
    model.addRootBody();
    putMaterial(model, 4, "bone_material");
    data.toModel(model);

    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(materialRows(model), std::vector<std::string>{"bone_material#4"});
    EXPECT_EQ(bodyRows(model), (std::vector<std::string>{"ReferenceSystemZero#0<-1", "a#1<0"}));
    ASSERT_EQ(model.bones.size(), 1u);
    // The bone's group refers to the name from the record, and the lookup ends at the model's own
    // material with id 4.
    EXPECT_EQ(model.bones[0]->materialId, 4);
}

}  // namespace
