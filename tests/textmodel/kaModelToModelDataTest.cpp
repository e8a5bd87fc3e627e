/*
 * Builds small KaModel objects by hand, converts them into KaModelData records and compares the
 * records with the expected names, numbers and order. Helpers turn the records into rows of text,
 * so that one comparison covers both content and sequence. Vertices and texture coordinates inside
 * elements are numbered from 1, while slider indices and the arrays count from 0. Errors and
 * warnings go to one program-wide list, which messages() gives newest first, so a loop that checks
 * them clears the list between its rounds. Later tests hold the conversion against the writer that
 * converts while it writes, and against runs on other thread counts.
 */
#include "textmodel/kaModelToModelData.h"

#include "ConvertTestSupport.h"
#include "TextModelTestSupport.h"
#include "math/ktEuler.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "textmodel/KaMDGeometryBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace convert_test;

using Rows = std::vector<std::vector<int>>;
using TexturedRows = std::vector<std::vector<std::string>>;

// Adds nothing to ConvertTest; the empty class gives these tests a suite name of their own.
class ModelToModelData : public ConvertTest {};

// "name<parent#id" for every BODY record, in order.
std::vector<std::string> bodyRows(const KaModelData& data) {
    std::vector<std::string> rows;
    // A body whose idUnset flag still stands gets a trailing "?", so an expected row without one
    // also checks that the id was marked as given.
    for (const KaMDBody* body : data.bodies)
        rows.push_back(text(body->name) + "<" + text(body->parentName) + "#" + std::to_string(body->id) +
                       (body->idUnset ? "?" : ""));
    return rows;
}

// The casts cut off fractions, so these rows tell positions apart only when they are whole
// numbers: 0.5 and 0 would both read as "0". The models converted here keep to whole-number
// corners for that reason.
std::vector<std::string> coordinates(const KaMDVertices& set) {
    std::vector<std::string> out;
    for (const KtPoint& p : set.coordinates)
        out.push_back(std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + "," +
                      std::to_string(static_cast<int>(p.z)));
    return out;
}

// The records come in tree order, and a parent is named by its written name: "left hand" refers to
// "left_arm", not to "left arm". A reference that kept the blank would match no BODY record.
TEST_F(ModelToModelData, BodiesAreWrittenBelowTheRootWithBlanksReplacedAndEveryIdGiven) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "left arm");
    putBody(model, 2, 1, "left hand");
    putBody(model, 3, 0, "torso", translation(1, 2, 3));

    KaModelData data;
    data.fromModel(model, true);

    EXPECT_EQ(bodyRows(data), (std::vector<std::string>{"left_arm<GLOBAL#1", "left_hand<left_arm#2", "torso<GLOBAL#3"}));
    // The array index counts records, not body ids: body 3 is the third record and stands at index
    // 2, because the root gets no record.
    const KaMDCoordinateSystem& torso = data.bodies.data[2]->coordinateSystem;
    EXPECT_EQ(torso.translation.x, 1.0f);
    EXPECT_EQ(torso.translation.y, 2.0f);
    EXPECT_EQ(torso.translation.z, 3.0f);
    // The rotation order has to be filled in for bodies with an identity frame as well, not just
    // for torso, whose frame was given.
    for (const KaMDBody* body : data.bodies) {
        ASSERT_EQ(body->coordinateSystem.rotationOrder.count, 3);
        EXPECT_EQ(body->coordinateSystem.rotationOrder.data[0], 3);
        EXPECT_EQ(body->coordinateSystem.rotationOrder.data[1], 2);
        EXPECT_EQ(body->coordinateSystem.rotationOrder.data[2], 1);
    }
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// The empty text differs from no text, which text() shows as "<null>". A null name gives an empty
// name field, an empty parent name in the child's record and, with the suffix added, the vertex
// set name "_vertices".
TEST_F(ModelToModelData, NullBodyNamesAreWrittenAsTheEmptyText) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, nullptr);
    putBody(model, 2, 1, "child");
    putMaterial(model, 1, "skin");
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});

    KaModelData data;
    data.fromModel(model, true);

    EXPECT_EQ(bodyRows(data), (std::vector<std::string>{"<GLOBAL#1", "child<#2"}));
    EXPECT_EQ(text(data.vertexSets.data[0]->name), "_vertices");
    EXPECT_EQ(text(data.geometries.data[0]->body), "");
}

// Splits a frame with fromMatrix and puts it together again with frame(). Only the matrices are
// compared, because different angles can describe one rotation; the tolerance leaves room for
// rounding in the trigonometry.
TEST_F(ModelToModelData, AFrameTakenApartGivesTheSameFrameBack) {
    const float angles[3] = {0.3f, -0.5f, 1.1f};
    const int order[3] = {1, 2, 3};
    float rotation[9];
    ktEulerToMat3(rotation, angles, order);
    KtCoordSystem frame = translation(-4, 5.5f, 0.25f);
    // Copies the 3 by 3 rotation into the upper left of the 4 by 4 frame, whose rows are four
    // elements apart: row 1, column 2 moves from rotation[5] to m[6]. The other elements keep what
    // translation() put there.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) frame.m[4 * row + column] = rotation[3 * row + column];

    KaMDBody record;
    record.coordinateSystem.fromMatrix(frame);
    const KtCoordSystem back = record.frame();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.m[i], frame.m[i], 1e-5f) << "element " << i;
}

// Each body gets one record even when a walk along the children lists from the root cannot reach
// it. A body whose parent slot is empty is hung under GLOBAL, and its own child still names it as
// parent.
TEST_F(ModelToModelData, BodiesWithAMissingParentAnUnlistedParentOrARingOfParentsAreWrittenToo) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "a");
    putBody(model, 4, 3, "orphan");  // slot 3 is empty
    putBody(model, 5, 4, "orphanChild");
    // The last argument leaves the body out of its parent's children list, so only its parent id
    // leads to "a". Its record still follows "a" directly, ahead of orphan, although its id 6 is
    // larger than 4.
    putBody(model, 6, 1, "unlisted", ktMat4Identity, false);
    // Bodies 7 and 8 name each other as parent. The ring is opened at the lower slot: ring1 is
    // written under GLOBAL, and ring2 keeps ring1. Without such a cut no parent could be written
    // before its child.
    putBody(model, 7, 8, "ring1", ktMat4Identity, false);
    putBody(model, 8, 7, "ring2", ktMat4Identity, false);

    KaModelData data;
    data.fromModel(model, true);

    EXPECT_EQ(bodyRows(data), (std::vector<std::string>{"a<GLOBAL#1", "unlisted<a#6", "orphan<GLOBAL#4",
                                                        "orphanChild<orphan#5", "ring1<GLOBAL#7", "ring2<ring1#8"}));
}

// hip under the root, with the children right (5) and left (3), and knee (4)
// under left; the bodies' order in the table is not their tree order.
void putHipTree(KaModel& model) {
    putRoot(model);
    putBody(model, 1, 0, "hip");
    // The right child is put before the left one, so hip lists 5 ahead of 3. A conversion that
    // sorted children by id would therefore give another order than the one expected.
    putBody(model, 5, 1, "right");
    putBody(model, 3, 1, "left");
    putBody(model, 4, 3, "knee");
}

TEST_F(ModelToModelData, ChildrenFollowTheOrderOfTheirParentsChildrenList) {
    KaModel model;
    putHipTree(model);

    KaModelData data;
    data.fromModel(model, true);

    // The ids run 1, 5, 3, 4: the walk goes through the children list of hip as it stands, and
    // finishes the branch under left before it ends.
    EXPECT_EQ(bodyRows(data), (std::vector<std::string>{"hip<GLOBAL#1", "right<hip#5", "left<hip#3", "knee<left#4"}));
}

// The walk starts at hip, so the root is not part of it, yet hip still has to name GLOBAL as its
// parent. The three rounds share one expected result.
TEST_F(ModelToModelData, OneBodyTreeIsWrittenDepthFirstEachBodyOnceOnDamagedChildrenLists) {
    struct Damage {
        const char* name;
        void (*apply)(KaModel&);
    };
    // In the ring knee (4) lists hip (1), where the walk began, as its child; in the last case hip
    // lists left (3) a second time. A walk that forgot which bodies it had written would run round
    // the first without end, and would write left and knee twice on the second.
    const Damage damages[] = {
        {"none", [](KaModel&) {}},
        {"a ring", [](KaModel& model) { model.bodies.data[4]->children.append(model.bodies.data[1]); }},
        {"a body listed twice", [](KaModel& model) { model.bodies.data[1]->children.append(model.bodies.data[3]); }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        KaModel model;
        putHipTree(model);
        damage.apply(model);

        KaModelData data;
        data.addModelBodyTree(*model.bodies.data[1]);

        EXPECT_EQ(bodyRows(data),
                  (std::vector<std::string>{"hip<GLOBAL#1", "right<hip#5", "left<hip#3", "knee<left#4"}));
    }
}

// A material holds a list of attributes, while its record has one field per kind. The conversion
// therefore has to reduce the list, and mark the kinds that do not occur in it as unset.
TEST_F(ModelToModelData, MaterialsCarryTheirLastValueOfEachKindAndTheirTexturesWithoutUnit) {
    KaModel model;
    putRoot(model);
    KaMaterial material;
    material.id = 7;
    material.name = "skin";
    material.transparent = true;
    material.addAttribute(KaMatEmissionAttr(0.1f, 0.2f, 0.3f));
    material.addAttribute(KaMatDiffuseAttr(0.4f, 0.5f, 0.6f));
    // The second diffuse attribute replaces the first one as a whole, so the record must hold 0.7,
    // 0.8, 0.9 and nothing of 0.4, 0.5, 0.6.
    material.addAttribute(KaMatDiffuseAttr(0.7f, 0.8f, 0.9f));
    material.addAttribute(KaMatAlphaAttr(0.5f));
    KaTexture decal;
    decal.type = 1;
    // Unit 4 is set so that dropping it shows: the record has to come out with -1, the value
    // checked below, and not with the unit of the material.
    decal.unit = 4;
    decal.fileName = "skin.rgb";
    decal.alphaOverrideImage = "skin_alpha.rgb";
    material.textures.append(decal);
    KaTexture plain;
    plain.type = 2;
    plain.fileName = "env.rgb";
    material.textures.append(plain);
    model.addMaterialCopy(material);

    KaModelData data;
    data.fromModel(model, true);

    ASSERT_EQ(data.materials.count, 1);
    const KaMDMaterial& record = *data.materials.data[0];
    EXPECT_EQ(text(record.name), "skin");
    EXPECT_FALSE(record.emissionUnset);
    EXPECT_EQ(record.emission.b, 0.3f);
    EXPECT_FALSE(record.diffuseUnset);
    EXPECT_EQ(record.diffuse.r, 0.7f);
    EXPECT_EQ(record.diffuse.g, 0.8f);
    EXPECT_EQ(record.diffuse.b, 0.9f);
    // No ambient, specular or shininess attribute was added, so these flags must still stand. The
    // alpha attribute was added, which clears its flag even though it is a single number and not a
    // colour.
    EXPECT_TRUE(record.ambientUnset);
    EXPECT_TRUE(record.specularUnset);
    EXPECT_TRUE(record.shininessUnset);
    EXPECT_FALSE(record.alphaUnset);
    EXPECT_EQ(record.alpha, 0.5f);
    ASSERT_EQ(record.textures.count, 2);
    EXPECT_EQ(text(record.textures.data[0].name), "skin.rgb");
    EXPECT_EQ(text(record.textures.data[0].alphaOverrideImage), "skin_alpha.rgb");
    EXPECT_EQ(record.textures.data[0].type, 1);
    EXPECT_EQ(record.textures.data[0].unit, -1);
    // A texture without an override image keeps a null name, which differs from an empty one. The
    // override of the texture before it must not be carried over either.
    EXPECT_EQ(text(record.textures.data[1].alphaOverrideImage), "<null>");
    EXPECT_EQ(record.textures.data[1].type, 2);
}

// The units, scales and combine flag are set to values chosen here before the conversion, so
// finding them in the data shows that they were copied from the model.
TEST_F(ModelToModelData, SliderGroupsAreReplacedAndUnitsAndCombineFlagTakenOver) {
    KaModel model;
    putRoot(model);
    model.sliderGroups.append(new KaMDSliderGroup(sliderGroup("face", {"smile", "blink"})));
    model.lengthUnits = "METERS";
    model.lengthScale = 2.5f;
    model.angleUnits = "DEGREES";
    model.angleScale = 0.5f;
    model.combineVertexNormals = false;

    KaModelData data;
    // This group stands in the data before the conversion and must be gone afterwards. If groups
    // were added instead of replaced, the count would be 2 and "old" would stand first.
    data.addSliderGroup(sliderGroup("old", {"x"}));
    data.fromModel(model, true);

    ASSERT_EQ(data.sliderGroups.count, 1);
    EXPECT_EQ(text(data.sliderGroups.data[0]->name), "face");
    EXPECT_EQ(data.sliderGroups.data[0]->findSlider("blink"), 1);
    EXPECT_EQ(text(data.lengthUnits), "METERS");
    EXPECT_EQ(data.lengthScale, 2.5f);
    EXPECT_EQ(text(data.angleUnits), "DEGREES");
    EXPECT_EQ(data.angleScale, 0.5f);
    EXPECT_FALSE(data.combineVertexNormals);
}

// Two triangles of body "arm" that share the edge (1,0,0)-(0,1,0); the
// shared corners of the first carry a flex effect of 0.25, those of the
// second 0.75.
KaModel sharedCornerModel() {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "shoulder");
    putBody(model, 2, 1, "arm");
    putMaterial(model, 1, "skin");
    KaPolygon* first = putPolygon(model, 2, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    KaPolygon* second = putPolygon(model, 2, 1, {vertex(1, 0, 0), vertex(1, 1, 0), vertex(0, 1, 0)});
    // Both effects sit at position (1,0,0), which is corner 1 of the first triangle and corner 0
    // of the second. When the corners are merged, one of the two weights has to give way.
    first->vertices.data[1].addEffect(new KaVertexFlexEffect(0.25f));
    second->vertices.data[0].addEffect(new KaVertexFlexEffect(0.75f));
    return model;
}

TEST_F(ModelToModelData, CornersAtOnePositionShareOneVertexWhoseEffectsComeFromTheFirst) {
    KaModel model = sharedCornerModel();
    KaModelData data;
    data.fromModel(model, true);

    ASSERT_EQ(data.vertexSets.count, 1);
    const KaMDVertices& set = *data.vertexSets.data[0];
    EXPECT_EQ(text(set.name), "arm_vertices");
    EXPECT_EQ(coordinates(set), (std::vector<std::string>{"0,0,0", "1,0,0", "0,1,0", "1,1,0"}));
    ASSERT_EQ(flexes(set).size(), 1u);
    // A KaVertexFlexEffect holds a weight but no body id, so its target is the parent of the body
    // that owns the polygon: arm hangs under shoulder.
    EXPECT_EQ(text(flexes(set)[0]->body), "shoulder");
    // "0.25@2" is weight 0.25 at vertex 2. The 0.75 from the second triangle is dropped, because
    // its corner found vertex 2 already made by the first.
    EXPECT_EQ(weights(*flexes(set)[0]), (std::vector<std::string>{"0.25@2"}));

    ASSERT_EQ(data.geometries.count, 1);
    const KaMDGeometry& geometry = *data.geometries.data[0];
    EXPECT_EQ(text(geometry.body), "arm");
    EXPECT_EQ(text(geometry.vertices), "arm_vertices");
    ASSERT_EQ(groups(geometry).size(), 1u);
    EXPECT_EQ(text(groups(geometry)[0]->material), "skin");
    EXPECT_EQ(groups(geometry)[0]->lineWidth, 1);
    // The second triangle meets (1,0,0) again as vertex 2, adds (1,1,0) as vertex 4 and meets
    // (0,1,0) again as vertex 3, which gives 2, 4, 3. The corner order is kept, since it decides
    // which side the triangle faces.
    EXPECT_EQ(elements(groups(geometry)[0]->polygons), (Rows{{1, 2, 3}, {2, 4, 3}}));
    EXPECT_EQ(kaMergeDuplicateVertices, 1);
}

// The same model as in the merging test gives two triangles of three corners, so six vertices. The
// corner with weight 0.75 is the fourth one and keeps its effect, hence "0.75@4" next to "0.25@2".
TEST_F(ModelToModelData, WithoutMergingEveryCornerKeepsAVertexAndItsOwnEffects) {
    KaModel model = sharedCornerModel();
    KaModelData data;
    data.fromModel(model, false);

    const KaMDVertices& set = *data.vertexSets.data[0];
    EXPECT_EQ(set.coordinates.count, 6);
    ASSERT_EQ(flexes(set).size(), 1u);
    EXPECT_EQ(weights(*flexes(set)[0]), (std::vector<std::string>{"0.25@2", "0.75@4"}));
    EXPECT_EQ(elements(groups(*data.geometries.data[0])[0]->polygons), (Rows{{1, 2, 3}, {4, 5, 6}}));
    // The merge choice is an argument of fromModel. After a run with false the program-wide
    // setting must still be 1, or later conversions and readers of the setting would be changed by
    // this one.
    EXPECT_EQ(kaMergeDuplicateVertices, 1);
}

// Flex effects are stored per vertex but written per target body, so the conversion has to regroup
// them. Within one record the weights follow the vertex order.
TEST_F(ModelToModelData, FlexEffectsGiveOneRecordPerTargetBodyInIdOrder) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "upper arm");
    putBody(model, 2, 0, "chest");
    putBody(model, 3, 1, "forearm");
    putMaterial(model, 1, "skin");
    KaPolygon* polygon = putPolygon(model, 3, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    // The effect aimed at body 2 comes first on the vertex, before the plain one that goes to the
    // parent, body 1. The records must still come out as upper_arm, then chest, so the order of
    // effects on a vertex does not decide the order of records.
    polygon->vertices.data[0].addEffect(new KaVertexFlex2Effect(0.5f, 2));
    polygon->vertices.data[0].addEffect(new KaVertexFlexEffect(0.3f));
    polygon->vertices.data[1].addEffect(new KaVertexFlex2Effect(0.2f, 9));  // no body 9: dropped
    polygon->vertices.data[2].addEffect(new KaVertexFlex2Effect(0.1f, 2));

    KaModelData data;
    data.fromModel(model, true);

    const std::vector<KaMDFlexVEffects*> found = flexes(*data.vertexSets.data[0]);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(text(found[0]->body), "upper_arm");
    EXPECT_EQ(weights(*found[0]), (std::vector<std::string>{"0.3@1"}));
    EXPECT_EQ(text(found[1]->body), "chest");
    // Chest collects its weights from two corners, the first and the third. The effect on the
    // second corner names body 9, which does not exist, and leaves neither a weight nor a record.
    EXPECT_EQ(weights(*found[1]), (std::vector<std::string>{"0.5@1", "0.1@3"}));
}

// Unlike flex effects, blend effects are not gathered: two effects on one slider still give two
// records with one vector each. They come in vertex order, here for vertices 2, 3 and 3.
TEST_F(ModelToModelData, EveryBlendEffectBecomesABlendRecordOfOneVector) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "head");
    putMaterial(model, 1, "skin");
    model.sliderGroups.append(new KaMDSliderGroup(sliderGroup("face", {"smile", "blink"})));
    KaPolygon* polygon = putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    // The first two effects share the storage of both names, the last only
    // that of the group's name.
    const KtStr face("face");
    // Names that share storage and names that are merely equal have to find the same slider. The
    // third effect shares the group name with the two before it but names "smile", so it must get
    // index 0 and not the index 1 found for "blink".
    const KtStr blink("blink");
    polygon->vertices.data[1].addEffect(new KaVertexBlendEffect(KtPoint{7, 8, 9}, face, blink));
    polygon->vertices.data[2].addEffect(new KaVertexBlendEffect(KtPoint{1, 2, 3}, face, blink));
    polygon->vertices.data[2].addEffect(new KaVertexBlendEffect(KtPoint{4, 5, 6}, face, "smile"));

    KaModelData data;
    data.fromModel(model, true);

    const KaMDVEffects& effects = data.vertexSets.data[0]->effects;
    ASSERT_EQ(effects.blendEffects.count, 3);
    EXPECT_EQ(effects.blendEffects.data[0]->sliderIndex, 1);
    EXPECT_EQ(effects.blendEffects.data[0]->vectors.data[0].vertex, 2);
    const KaMDBlendVEffects& second = *effects.blendEffects.data[1];
    EXPECT_EQ(text(second.sliderGroup), "face");
    EXPECT_EQ(second.sliderIndex, 1);
    ASSERT_EQ(second.vectors.count, 1);
    EXPECT_EQ(second.vectors.data[0].x, 1.0f);
    EXPECT_EQ(second.vectors.data[0].z, 3.0f);
    EXPECT_EQ(second.vectors.data[0].vertex, 3);
    EXPECT_EQ(effects.blendEffects.data[2]->sliderIndex, 0);
    EXPECT_EQ(effects.blendEffects.data[2]->vectors.data[0].y, 5.0f);
}

// The slider index is looked up during the conversion, so an unknown name cannot be passed on into
// a record. The failure is reported once and names the body, the slider and the group.
TEST_F(ModelToModelData, ABlendEffectWhoseSliderIsMissingFailsTheConversion) {
    struct Case {
        const char* group;
        const char* slider;
        std::string message;
    };
    // The three cases fail at different steps: the group exists but lacks the slider, the group
    // does not exist, and the group name is null, which the message must print as an empty text.
    const Case cases[] = {
        {"face", "frown",
         "ERROR: A blend effect of body \"head\" refers to slider \"frown\" of group \"face\", which does not exist."},
        {"body", "smile",
         "ERROR: A blend effect of body \"head\" refers to slider \"smile\" of group \"body\", which does not exist."},
        {nullptr, "smile",
         "ERROR: A blend effect of body \"head\" refers to slider \"smile\" of group \"\", which does not exist."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "head");
        putBody(model, 2, 0, "neck");
        putMaterial(model, 1, "skin");
        model.sliderGroups.append(new KaMDSliderGroup(sliderGroup("face", {"smile"})));
        KaPolygon* polygon = putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
        // The second body is sound and comes after the failing one. The counts of 0 below show
        // that nothing is kept from it once the body before it has failed.
        putPolygon(model, 2, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
        polygon->vertices.data[0].addEffect(new KaVertexBlendEffect(KtPoint{1, 0, 0}, c.group, c.slider));

        KaModelData data;
        data.fromModel(model, true);

        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        // The effect fails while the vertices of head are gathered, so not even its vertex set is
        // kept. An unknown material fails later, when the set has already been written.
        EXPECT_EQ(data.vertexSets.count, 0) << c.message;
        EXPECT_EQ(data.geometries.count, 0) << c.message;
        EXPECT_EQ(kaMergeDuplicateVertices, 1);
    }
}

// One body uses six kinds of element and three materials. This fixes both the order in which kinds
// are visited, seen in the vertex numbers, and the order of the groups, seen in their materials.
TEST_F(ModelToModelData, MaterialGroupsFollowTheFirstUseOfTheirMaterialOverEveryKind) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "body");
    putMaterial(model, 1, "red");
    putMaterial(model, 2, "green");
    putMaterial(model, 3, "blue");
    // Bones are visited first, so green leads although the first polygon is red. A bone carries
    // its own end points and adds no vertices: (0,2,0) does not occur in the vertex list.
    putBone(model, 1, 2, KtPoint{0, 0, 0}, KtPoint{0, 2, 0});
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    putTexturedPolygon(model, 1, 2, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(1, 1, 0)},
                       {KaTextureCoords(0, 0), KaTextureCoords(1, 0), KaTextureCoords(1, 1)});
    putMesh(model, 1, 1, {vertex(0, 0, 1), vertex(1, 0, 1), vertex(0, 1, 1), vertex(1, 1, 1)});
    putTexturedMesh(model, 1, 3, {vertex(0, 0, 2), vertex(1, 0, 2), vertex(0, 1, 2)},
                    {KaTextureCoords(1, 0), KaTextureCoords(0.5f, 0.5f), KaTextureCoords(0, 0)});
    putLine(model, 1, 1, {vertex(0, 0, 0), vertex(0, 0, 3)});

    KaModelData data;
    data.fromModel(model, true);

    // Numbers are given on first sight, in the order polygons, textured polygons, strips, textured
    // strips, lines. The polygon gives 1 to 3, the textured polygon adds only 4, the strips add 5
    // to 8 and 9 to 11, and the line adds 12.
    EXPECT_EQ(coordinates(*data.vertexSets.data[0]),
              (std::vector<std::string>{"0,0,0", "1,0,0", "0,1,0", "1,1,0", "0,0,1", "1,0,1", "0,1,1", "1,1,1",
                                        "0,0,2", "1,0,2", "0,1,2", "0,0,3"}));
    const KaMDGeometry& geometry = *data.geometries.data[0];
    // The two textured elements bring six texture coordinates, of which (0,0) and (1,0) occur
    // twice, so four remain. They are numbered (0,0), (1,0), (1,1), (0.5,0.5).
    ASSERT_EQ(geometry.textureCoordinates.count, 4);
    EXPECT_EQ(geometry.textureCoordinates.data[3].u, 0.5f);
    const std::vector<KaMDMaterialGroup*> found = groups(geometry);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(text(found[0]->material), "green");
    ASSERT_EQ(found[0]->bones.count, 1);
    EXPECT_EQ(found[0]->bones.data[0].end.y, 2.0f);
    // Each entry is vertex/texture coordinate. The third corner, (1,1,0) with (1,1), is vertex 4
    // but texture coordinate 3, because the two lists are numbered independently of each other.
    EXPECT_EQ(elements(found[0]->texturedPolygons), (TexturedRows{{"1/1", "2/2", "4/3"}}));
    EXPECT_EQ(text(found[1]->material), "red");
    EXPECT_EQ(elements(found[1]->polygons), (Rows{{1, 2, 3}}));
    EXPECT_EQ(elements(found[1]->triangleStrips), (Rows{{5, 6, 7, 8}}));
    EXPECT_EQ(elements(found[1]->lines), (Rows{{1, 12}}));
    EXPECT_EQ(text(found[2]->material), "blue");
    // The strip uses the coordinates (1,0), (0.5,0.5) and (0,0), which are numbers 2, 4 and 1. The
    // first and last were met in the textured polygon, so just (0.5,0.5) is new.
    EXPECT_EQ(elements(found[2]->texturedTriangleStrips), (TexturedRows{{"9/2", "10/4", "11/1"}}));
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// A vertex set is written for a body with elements that refer to vertices, even if the set turns
// out empty. Bones do not count for this, whereas a flexible polygon does.
TEST_F(ModelToModelData, BonesAloneGiveAGeometryWithoutVerticesAndFlexiblePolygonsAloneAnEmptySet) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "bony");
    putBody(model, 2, 0, "flexible");
    putMaterial(model, 1, "bone_material");
    putBone(model, 1, 1, KtPoint{0, 0, 0}, KtPoint{1, 0, 0});
    auto* flexible = new KaFlexiblePolygon;
    flexible->bodyId = 2;
    flexible->materialId = 1;
    // The polygon is entered twice, in the list of the model and in that of its body, since both
    // can be asked for it.
    model.flexiblePolygons.push_back(flexible);
    model.bodies.data[2]->addFlexiblePolygon(flexible);

    KaModelData data;
    data.fromModel(model, true);

    // The only set belongs to body 2, so set 0 and geometry 0 are of different bodies. Code that
    // pairs sets and geometries by index would go wrong here; the name in the geometry is what
    // links them.
    ASSERT_EQ(data.vertexSets.count, 1);
    EXPECT_EQ(text(data.vertexSets.data[0]->name), "flexible_vertices");
    EXPECT_EQ(data.vertexSets.data[0]->coordinates.count, 0);
    ASSERT_EQ(data.geometries.count, 2);
    EXPECT_EQ(text(data.geometries.data[0]->body), "bony");
    EXPECT_EQ(text(data.geometries.data[0]->vertices), "<null>");
    EXPECT_EQ(groups(*data.geometries.data[0]).size(), 1u);
    EXPECT_EQ(text(data.geometries.data[1]->vertices), "flexible_vertices");
    // The flexible polygon has a material id, yet it opens no material group.
    EXPECT_EQ(groups(*data.geometries.data[1]).size(), 0u);
}

// A strip of n vertices makes n - 2 triangles, so fewer than three make none. Such strips have to
// be taken out before numbering starts, or their vertices, texture coordinates and material would
// remain with nothing that uses them.
TEST_F(ModelToModelData, MeshesOfFewerThanThreeVerticesAreLeftOutWithAWarning) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "body");
    putMaterial(model, 1, "red");
    putMaterial(model, 2, "green");
    // Only the two short strips use green, at positions that occur nowhere else. A trace of them
    // would show as a fourth coordinate, a texture coordinate or a second group.
    putMesh(model, 1, 2, {vertex(5, 5, 5), vertex(6, 6, 6)});
    putTexturedMesh(model, 1, 2, {vertex(7, 7, 7)}, {KaTextureCoords(1, 1)});
    putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});

    KaModelData data;
    data.fromModel(model, true);

    // The newest message stands first, so the plain strip was dropped before the textured one.
    EXPECT_EQ(messages(), (std::vector<std::string>{"WARNING: Degenerate textured triangle strip removed.",
                                                    "WARNING: Degenerate triangle strip removed."}));
    EXPECT_EQ(data.vertexSets.data[0]->coordinates.count, 3);
    const std::vector<KaMDMaterialGroup*> found = groups(*data.geometries.data[0]);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text(found[0]->material), "red");
    EXPECT_EQ(data.geometries.data[0]->textureCoordinates.count, 0);
}

// While an error stands, the warning for the short strip is not added to the list. The error
// remains the only message and is not pushed down by something less serious.
TEST_F(ModelToModelData, TheDegenerateMeshWarningStaysBelowAnErrorAlreadyStanding) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "body");
    putMaterial(model, 1, "red");
    putMesh(model, 1, 1, {vertex(5, 5, 5)});
    ktReportError("Earlier failure.");

    KaModelData data;
    data.fromModel(model, true);

    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Earlier failure."});
}

TEST_F(ModelToModelData, GeometryOnTheRootAndElementsOfAnUnknownMaterialFailTheConversion) {
    {
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "body");
        putMaterial(model, 1, "red");
        // Body id 0 is the root, which gets no BODY record, so there is nothing that its bone
        // could belong to. This is found before records are made, and the data stays empty.
        putBone(model, 0, 1, KtPoint{0, 0, 0}, KtPoint{1, 0, 0});
        KaModelData data;
        data.fromModel(model, true);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"ERROR: The root body holds geometry, which a text model file cannot hold."});
        EXPECT_TRUE(data.isEmpty());
    }
    // Clears the error of the first half. It would otherwise still be in the list when the second
    // half compares its messages, and an error already standing also holds back later warnings.
    ktGlobalMessages.clear();
    {
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "left arm");
        putBody(model, 2, 0, "right arm");
        putMaterial(model, 1, "red");
        putPolygon(model, 1, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
        // The body also has a polygon of a known material. One bad element is enough to lose the
        // geometry of the whole body, and the sound body after it is not converted either, so a
        // single vertex set remains.
        putLine(model, 1, 4, {vertex(0, 0, 0), vertex(1, 0, 0)});
        putPolygon(model, 2, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
        KaModelData data;
        data.fromModel(model, true);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"ERROR: Body \"left arm\" uses material id 4, which does not exist."});
        EXPECT_EQ(data.geometries.count, 0);
        EXPECT_EQ(data.vertexSets.count, 1);  // written before the geometry failed
        EXPECT_EQ(kaMergeDuplicateVertices, 1);
    }
}

// Bodies are converted side by side: a run on one thread and a run on four
// must give the same records and the same messages, a failure in the middle
// body keeping what the bodies before it gave and nothing after it.
TEST_F(ModelToModelData, ConvertingOnOneThreadOrOnFourGivesTheSameRecordsAndMessages) {
    struct Case {
        const char* name;
        std::function<void(KaModel&)> spoil;  // applied to the middle body, slot 3
    };
    // The cases cover a failure while vertices are gathered, failures while the geometry is built
    // from a line and from a bone, an error that was there beforehand, and a run without failure.
    const Case cases[] = {
        {"fine", [](KaModel&) {}},
        {"blend to a missing slider",
         [](KaModel& model) {
             model.bodies.data[3]->polygonList[0]->vertices.data[1].addEffect(
                 new KaVertexBlendEffect(KtPoint{0, 1, 0}, "face", "frown"));
         }},
        {"unknown material", [](KaModel& model) { putLine(model, 3, 9, {vertex(0, 0, 0), vertex(1, 0, 0)}); }},
        {"bones of an unknown material",
         [](KaModel& model) { putBone(model, 3, 9, KtPoint{0, 0, 0}, KtPoint{0, 1, 0}); }},
        {"error already standing", [](KaModel&) { ktReportError("Earlier failure."); }},
    };
    for (const Case& c : cases) {
        std::string results[2];
        for (int run = 0; run < 2; ++run) {
            ktGlobalMessages.clear();
            KaModel model;
            putRoot(model);
            putMaterial(model, 1, "skin");
            model.sliderGroups.append(new KaMDSliderGroup(sliderGroup("face", {"smile"})));
            for (int id = 1; id <= 5; ++id) {
                // The bodies form a chain: part 1 hangs under the root, and each later one under
                // the body before it. A plain flex effect therefore aims at another target in each
                // body.
                putBody(model, id, id == 1 ? 0 : id - 1, ("part " + std::to_string(id)).c_str());
                // The first corner has the id as its z, so the vertex sets of the five bodies
                // differ. Records that were swapped or stored under the wrong body would change
                // the written text.
                KaPolygon* polygon = putPolygon(model, id, 1,
                                                {vertex(0, 0, float(id)), vertex(1, 0, 0), vertex(0, 1, 0)});
                polygon->vertices.data[0].addEffect(new KaVertexBlendEffect(KtPoint{1, 0, 0}, "face", "smile"));
                polygon->vertices.data[2].addEffect(new KaVertexFlexEffect(0.5f));
                putMesh(model, id, 1, {vertex(5, 5, 5)});  // left out with a warning
            }
            // This has to come after the list was cleared at the start of the run, because the
            // last case reports its error here and not through the model.
            c.spoil(model);

            KaModelData data;
            {
                // The thread count applies to the conversion alone, as the object ends with this
                // block. Run 0 uses one thread and gives the result that run 1, with four, must
                // repeat.
                const figmerge_test::PoolSize size(run == 0 ? 1 : 4);
                data.fromModel(model, true);
            }

            // The messages are taken before the sections are written, so what is compared comes
            // from the conversion. Their order counts too, since the short strips can give one
            // warning per body.
            for (const std::string& message : messages()) results[run] += message + "\n";
            ktGlobalMessages.clear();
            std::ostringstream written;
            data.writeSections(written, nullptr);
            results[run] += std::to_string(data.vertexSets.count) + " VERTICES and " +
                            std::to_string(data.geometries.count) + " GEOMETRY records:\n" + written.str();
        }
        EXPECT_EQ(results[1], results[0]) << c.name;
    }
}

// The single body is written without its ancestors, but its record still names the parent
// "shoulder". A caller has to see to it that such a parent exists where the record is used.
TEST_F(ModelToModelData, OneBodyBringsTheMaterialsItUsesThatTheTextModelLacks) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "shoulder");
    putBody(model, 2, 1, "arm");
    putMaterial(model, 1, "red");
    putMaterial(model, 2, "green");
    putMaterial(model, 3, "unused");
    putPolygon(model, 2, 1, {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)});
    putLine(model, 2, 2, {vertex(0, 0, 0), vertex(0, 0, 1)});

    KaModelData data;
    KaMDMaterial red;
    red.name = "red";
    // Materials are matched by name against those already present. Red is therefore not added
    // again, green comes in as the second one, and "unused" stays out because body 2 has no
    // element of it.
    data.addMaterial(red);
    data.fromModelBody(model, 2, true);

    EXPECT_EQ(bodyRows(data), std::vector<std::string>{"arm<shoulder#2"});
    ASSERT_EQ(data.materials.count, 2);
    EXPECT_EQ(text(data.materials.data[1]->name), "green");
    EXPECT_EQ(data.vertexSets.count, 1);
    EXPECT_EQ(data.geometries.count, 1);

    KaModelData nothing;
    // Neither the root nor an id without a body can give a record, so both calls must leave the
    // data as it was.
    nothing.fromModelBody(model, 0, true);
    nothing.fromModelBody(model, 9, true);
    EXPECT_TRUE(nothing.isEmpty());
}

// Elements mostly come in runs of one material; a run that returns to a
// material met before joins that material's group, and an unknown material
// fails the conversion wherever in a run it stands, also for the writer
// that converts while it writes (which then writes nothing and leaves the
// conversion to its caller).
TEST_F(ModelToModelData, ElementsJoinTheGroupOfTheirMaterialWhateverRunTheyEnd) {
    struct Case {
        std::vector<int> materialIds;  // one polygon each, in order
        std::vector<std::pair<std::string, Rows>> groups;  // empty: the conversion fails
    };
    // Polygon n, counted from 0, has the vertices 3n+1 to 3n+3. In the first case red returns at n
    // = 3 and n = 6, which adds 10, 11, 12 and 19, 20, 21 to its first group. The failing cases
    // put the unknown id 4 at the end of the list, at the start of a longer run, and at the very
    // front.
    const Case cases[] = {
        {{1, 1, 2, 1, 3, 3, 1}, {{"red", {{1, 2, 3}, {4, 5, 6}, {10, 11, 12}, {19, 20, 21}}},
                                 {"green", {{7, 8, 9}}},
                                 {"blue", {{13, 14, 15}, {16, 17, 18}}}}},
        {{1, 2, 1, 2}, {{"red", {{1, 2, 3}, {7, 8, 9}}}, {"green", {{4, 5, 6}, {10, 11, 12}}}}},
        {{2, 2, 2}, {{"green", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}}},
        {{1, 1, 4}, {}},
        {{1, 4, 4}, {}},
        {{4, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.materialIds.size() << " polygons, first material " << c.materialIds[0]);
        KaModel model;
        putRoot(model);
        putBody(model, 1, 0, "body");
        putMaterial(model, 1, "red");
        putMaterial(model, 2, "green");
        putMaterial(model, 3, "blue");
        // Each polygon lies at its own height, so no corners merge and the vertex numbers show
        // directly which polygon an element came from.
        float z = 0;
        for (int id : c.materialIds) {
            putPolygon(model, 1, id, {vertex(0, 0, z), vertex(1, 0, z), vertex(0, 1, z)});
            ++z;
        }
        const figmerge_test::TempDir scratch;
        const std::string path = scratch.file("written.mdl");
        // An empty list of groups marks a failing case: the writer must then return false and the
        // file must read as empty, so that no half-written model is left behind.
        EXPECT_EQ(kaMDWriteModelWhileConverting(model, path.c_str()), !c.groups.empty());
        EXPECT_EQ(figmerge_test::readFile(path).empty(), c.groups.empty());
        // Drops what the writer may have reported, so that the messages checked below come from
        // fromModel alone.
        ktGlobalMessages.clear();

        KaModelData data;
        data.fromModel(model, true);
        if (c.groups.empty()) {
            EXPECT_EQ(messages(),
                      std::vector<std::string>{"ERROR: Body \"body\" uses material id 4, which does not exist."});
            EXPECT_EQ(data.geometries.count, 0);
            ktGlobalMessages.clear();
            continue;
        }
        ASSERT_EQ(data.geometries.count, 1);
        const std::vector<KaMDMaterialGroup*> found = groups(*data.geometries.data[0]);
        // Stops here on a wrong count, since the loop below uses one index for both lists.
        ASSERT_EQ(found.size(), c.groups.size());
        for (std::size_t g = 0; g < found.size(); ++g) {
            EXPECT_EQ(text(found[g]->material), c.groups[g].first);
            EXPECT_EQ(elements(found[g]->polygons), c.groups[g].second);
        }
        EXPECT_EQ(messages(), std::vector<std::string>{});
    }
}

// The names of a text model's records, as rows: "BODY name<parent",
// "MATERIAL name", "VERTICES name >flex target ...", "GEOMETRY
// body/vertices: material ...".
std::vector<std::string> recordNames(const KaModelData& data) {
    // The rows are sorted by kind of record, and by position within a kind. They carry names only,
    // so a reference that still has the old name stands out beside the record it should match.
    std::vector<std::string> rows;
    for (const KaMDBody* body : data.bodies) rows.push_back("BODY " + text(body->name) + "<" + text(body->parentName));
    for (const KaMDMaterial* material : data.materials) rows.push_back("MATERIAL " + text(material->name));
    for (const KaMDVertices* set : data.vertexSets) {
        std::string row = "VERTICES " + text(set->name);
        for (const KaMDFlexVEffects* flex : flexes(*set)) row += " >" + text(flex->body);
        rows.push_back(row);
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        std::string row = "GEOMETRY " + text(geometry->body) + "/" + text(geometry->vertices) + ":";
        for (const KaMDMaterialGroup* group : groups(*geometry)) row += " " + text(group->material);
        rows.push_back(row);
    }
    return rows;
}

// Every message of the program-wide list, oldest first.
std::vector<std::string> messagesInOrder() {
    // The copy is needed because both iterators must come from one vector; two calls of messages()
    // would give two.
    std::vector<std::string> all = messages();
    return {all.rbegin(), all.rend()};
}

// Triangles at one height share their corners within a body. A height of its own keeps a
// triangle's three vertices separate.
KaPolygon* putTriangle(KaModel& model, int bodyId, int materialId, float z = 0) {
    return putPolygon(model, bodyId, materialId, {vertex(0, 0, z), vertex(1, 0, z), vertex(0, 1, z)});
}

// A name that a reader would take for another record is written numbered,
// every reference names the numbered name, and each renaming warns; the
// conversion that writes while it converts gives the same file and
// messages; and the file reads back and is written again as it was.
TEST_F(ModelToModelData, NamesThatWouldReadBackAsAnotherRecordAreNumberedEverywhereTheyStand) {
    // Each case states both the records and the warnings, since a renaming that goes unreported
    // and a warning without a renaming are equally wrong.
    struct Case {
        const char* name;
        std::function<void(KaModel&)> build;
        std::vector<std::string> records;
        std::vector<std::string> warnings;  // oldest first
    };
    const Case cases[] = {
        {"materials named as earlier ones",
         [](KaModel& model) {
             // Names are given in table order, each tested against those already given. Material 2
             // becomes skin_2; material 3, really called skin_2, then has to become skin_2_2;
             // material 4 finds skin and skin_2 taken and becomes skin_3.
             putRoot(model);
             putBody(model, 1, 0, "arm");
             putMaterial(model, 1, "skin");
             putMaterial(model, 2, "skin");
             putMaterial(model, 3, "skin_2");
             putMaterial(model, 4, "skin");
             // The triangles use the materials in the order 4, 2, 3, 1, so the groups must read
             // skin_3, skin_2, skin_2_2, skin. Looking a material up by its original name would
             // put three of them under "skin" or "skin_2".
             for (int id : {4, 2, 3, 1}) putTriangle(model, 1, id, float(id));
         },
         {"BODY arm<GLOBAL", "MATERIAL skin", "MATERIAL skin_2", "MATERIAL skin_2_2", "MATERIAL skin_3",
          "VERTICES arm_vertices", "GEOMETRY arm/arm_vertices: skin_3 skin_2 skin_2_2 skin"},
         {"WARNING: Two materials have name \"skin\"; the second is written as \"skin_2\".",
          "WARNING: Two materials have name \"skin_2\"; the second is written as \"skin_2_2\".",
          "WARNING: Two materials have name \"skin\"; the second is written as \"skin_3\"."}},
        {"bodies written under one name",
         [](KaModel& model) {
             // The two names differ in the model and become equal only when the blank is replaced,
             // so the comparison has to be made on the written names.
             putRoot(model);
             putBody(model, 1, 0, "left thigh");
             putBody(model, 2, 1, "left_thigh");
             putBody(model, 3, 2, "knee");
             putMaterial(model, 1, "skin");
             putTriangle(model, 2, 1);
             KaPolygon* knee = putTriangle(model, 3, 1);
             // The plain effect goes to the parent of knee, body 2, and the other to body 1. Both
             // targets had the same written name, and the numbered one tells them apart:
             // left_thigh for id 1, left_thigh_2 for id 2.
             knee->vertices.data[0].addEffect(new KaVertexFlexEffect(0.5f));
             knee->vertices.data[1].addEffect(new KaVertexFlex2Effect(0.25f, 1));
         },
         {"BODY left_thigh<GLOBAL", "BODY left_thigh_2<left_thigh", "BODY knee<left_thigh_2", "MATERIAL skin",
          "VERTICES left_thigh_2_vertices", "VERTICES knee_vertices >left_thigh >left_thigh_2",
          "GEOMETRY left_thigh_2/left_thigh_2_vertices: skin", "GEOMETRY knee/knee_vertices: skin"},
         {"WARNING: Two bodies have name \"left_thigh\"; the second is written as \"left_thigh_2\"."}},
        {"the later BODY record is the second, whatever the ids",
         [](KaModel& model) {
             putRoot(model);
             // Body 1 is put before its parent, body 2, exists, and is joined to it by relink()
             // further down. In tree order body 2 is written first and keeps "arm", while body 1
             // becomes arm_2 and pushes body 3 on to arm_2_2.
             model_builder::putUnlinkedBody(model, 1, 2, "arm");
             putBody(model, 2, 0, "arm");
             putBody(model, 3, 0, "arm_2");
             model.relink();
             putMaterial(model, 1, "skin");
             putTriangle(model, 1, 1);
             putTriangle(model, 3, 1);
         },
         {"BODY arm<GLOBAL", "BODY arm_2<arm", "BODY arm_2_2<GLOBAL", "MATERIAL skin", "VERTICES arm_2_vertices",
          "VERTICES arm_2_2_vertices", "GEOMETRY arm_2/arm_2_vertices: skin",
          "GEOMETRY arm_2_2/arm_2_2_vertices: skin"},
         {"WARNING: Two bodies have name \"arm\"; the second is written as \"arm_2\".",
          "WARNING: Two bodies have name \"arm_2\"; the second is written as \"arm_2_2\"."}},
        {"the names of the root",
         [](KaModel& model) {
             // The root goes by two names in the records, GLOBAL as a parent and
             // ReferenceSystemZero as a flex target, so a body may have neither. The match is
             // exact: "global" stays as it is. Body 5 becomes GLOBAL_3 because GLOBAL_2 already
             // belongs to body 1.
             putRoot(model);
             putBody(model, 1, 0, "GLOBAL");
             putBody(model, 2, 1, "hand");
             putBody(model, 3, 0, "ReferenceSystemZero");
             putBody(model, 4, 0, "global");
             putBody(model, 5, 4, "GLOBAL");
             putMaterial(model, 1, "skin");
             putTriangle(model, 2, 1)->vertices.data[0].addEffect(new KaVertexFlexEffect(0.5f));
             putBone(model, 2, 1, KtPoint{0, 0, 0}, KtPoint{0, 1, 0});
             putTriangle(model, 3, 1)->vertices.data[0].addEffect(new KaVertexFlexEffect(0.5f));
             putTriangle(model, 5, 1)->vertices.data[0].addEffect(new KaVertexFlexEffect(0.5f));
         },
         {"BODY GLOBAL_2<GLOBAL", "BODY hand<GLOBAL_2", "BODY ReferenceSystemZero_2<GLOBAL", "BODY global<GLOBAL",
          "BODY GLOBAL_3<global", "MATERIAL skin", "VERTICES hand_vertices >GLOBAL_2",
          "VERTICES ReferenceSystemZero_2_vertices >ReferenceSystemZero", "VERTICES GLOBAL_3_vertices >global",
          "GEOMETRY hand/hand_vertices: skin", "GEOMETRY ReferenceSystemZero_2/ReferenceSystemZero_2_vertices: skin",
          "GEOMETRY GLOBAL_3/GLOBAL_3_vertices: skin"},
         {"WARNING: A body has the reserved name \"GLOBAL\"; it is written as \"GLOBAL_2\".",
          "WARNING: A body has the reserved name \"ReferenceSystemZero\"; it is written as \"ReferenceSystemZero_2\".",
          "WARNING: A body has the reserved name \"GLOBAL\"; it is written as \"GLOBAL_3\"."}},
        {"a root of another name, which a reader names as its own root",
         [](KaModel& model) {
             // The root's own name does not reach the records: references to it still read GLOBAL
             // or ReferenceSystemZero. Body 2 can therefore keep the name "world" without a
             // warning.
             putBody(model, 0, -1, "world");
             putBody(model, 1, 0, "arm");
             putBody(model, 2, 0, "world");
             putMaterial(model, 1, "skin");
             putTriangle(model, 1, 1)->vertices.data[0].addEffect(new KaVertexFlexEffect(0.5f));
             putTriangle(model, 2, 1);
         },
         {"BODY arm<GLOBAL", "BODY world<GLOBAL", "MATERIAL skin", "VERTICES arm_vertices >ReferenceSystemZero",
          "VERTICES world_vertices", "GEOMETRY arm/arm_vertices: skin", "GEOMETRY world/world_vertices: skin"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ktGlobalMessages.clear();
        KaModel model;
        c.build(model);

        KaModelData data;
        data.fromModel(model, true);
        EXPECT_EQ(recordNames(data), c.records);
        EXPECT_EQ(messagesInOrder(), c.warnings);
        ktGlobalMessages.clear();

        const figmerge_test::TempDir scratch;
        const std::string path = scratch.file("written.mdl");
        // The writer works from the model directly and gives its own warnings, which is why the
        // list was cleared after the first conversion. Its file must match the text written from
        // the records character for character.
        EXPECT_TRUE(kaMDWriteModelWhileConverting(model, path.c_str()));
        EXPECT_EQ(messagesInOrder(), c.warnings);
        const std::string written = figmerge_test::readFile(path);
        EXPECT_EQ(written, textmodel_test::writtenText(data));
        ktGlobalMessages.clear();

        KaModel readBack;
        readBack.readFile(path.c_str());
        EXPECT_EQ(messages(), std::vector<std::string>{});
        const std::string again = scratch.file("again.mdl");
        // Numbering must settle after one pass: the names read back are all different, so a second
        // writing renames nothing and adds no warning. If skin_2 were numbered again, the file
        // would change with each round.
        readBack.writeFile(again.c_str());
        EXPECT_EQ(messages(), std::vector<std::string>{});
        EXPECT_EQ(figmerge_test::readFile(again), written);
    }
}

// Numbers are given over the whole model, not over what has been written so far. Body 2 is written
// first and alone, yet it must be arm_2, or body 1 would later need a name that an earlier
// reference does not know.
TEST_F(ModelToModelData, OneBodyIsWrittenUnderTheNamesOfTheWholeConversion) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "arm");
    putBody(model, 2, 1, "arm");
    putMaterial(model, 1, "skin");
    putMaterial(model, 2, "skin");
    putTriangle(model, 1, 1);
    putTriangle(model, 2, 2);

    KaModelData data;
    KaMDMaterial skin;
    skin.name = "skin";
    // The data already has a "skin", which stands for material 1. Body 2 uses material 2 and so
    // brings skin_2 along; had it been matched by its original name, it would have taken on the
    // wrong material.
    data.addMaterial(skin);
    data.fromModelBody(model, 2, true);
    data.fromModelBody(model, 1, true);

    EXPECT_EQ(recordNames(data),
              (std::vector<std::string>{"BODY arm_2<arm", "BODY arm<GLOBAL", "MATERIAL skin", "MATERIAL skin_2",
                                        "VERTICES arm_2_vertices", "VERTICES arm_vertices",
                                        "GEOMETRY arm_2/arm_2_vertices: skin_2", "GEOMETRY arm/arm_vertices: skin"}));
    // Two conversions were run without clearing the list in between, and each renaming is still
    // reported once.
    EXPECT_EQ(messagesInOrder(),
              (std::vector<std::string>{
                  "WARNING: Two bodies have name \"arm\"; the second is written as \"arm_2\".",
                  "WARNING: Two materials have name \"skin\"; the second is written as \"skin_2\"."}));
}

// An error that stands beforehand silences the renaming warnings but not the renaming: the records
// still carry GLOBAL_2 and skin_2, since their names have to be distinct whether or not anyone is
// told.
TEST_F(ModelToModelData, ARenamingWarningStaysBelowAnErrorAlreadyStanding) {
    KaModel model;
    putRoot(model);
    putBody(model, 1, 0, "GLOBAL");
    putMaterial(model, 1, "skin");
    putMaterial(model, 2, "skin");
    ktReportError("Earlier failure.");

    KaModelData data;
    data.fromModel(model, true);

    EXPECT_EQ(recordNames(data),
              (std::vector<std::string>{"BODY GLOBAL_2<GLOBAL", "MATERIAL skin", "MATERIAL skin_2"}));
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Earlier failure."});
}

}  // namespace
