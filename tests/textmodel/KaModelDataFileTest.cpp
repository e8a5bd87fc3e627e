/*
 * Checks how KaModelData reads model text, reports malformed input and writes its records back. A
 * typical case takes text from a fixture or builds it in place, reads it, compares the global
 * message list, looks at the stored records and then compares the text the writer gives for them.
 * The message list is shared by everything in a test, so a test that provokes messages several
 * times clears it between its steps. Refusal cases change one name in a copy of good data and
 * expect the writer to stop before any output. The later tests repeat the same work with a pool of
 * one thread and of four, and require equal data, messages and files.
 */
#include "textmodel/KaModelData.h"

#include "ConvertTestSupport.h"
#include "TextModelTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/KtTaskPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using textmodel_test::expectRefusedBeforeTheFirstByte;
using textmodel_test::globalTexts;
using textmodel_test::kHeader;
using textmodel_test::Messages;
using textmodel_test::readModelText;
using textmodel_test::text;
using textmodel_test::writtenText;

// It adds nothing to its base; the class exists so that googletest groups the cases below under
// this name.
class KaModelDataFile : public textmodel_test::TextModelTest {};

// Copies the axis order into a vector so that one comparison covers it and a mismatch prints all
// of it. The numbers 1, 2 and 3 stand for X, Y and Z: the order 2, 1, 3 is written as "Y X Z" in
// the layout test below.
std::vector<int> order(const KaMDCoordinateSystem& system) {
    return {system.rotationOrder.begin(), system.rotationOrder.end()};
}

// Turns the strings into std::string in their stored order, so a whole list can be compared in one
// expectation.
std::vector<std::string> names(const KtDArray<KtStr>& strings) {
    std::vector<std::string> out;
    for (const KtStr& s : strings) out.push_back(text(s));
    return out;
}

// The records of tests/data/sections.mdl.
void expectSectionsFixture(const KaModelData& data) {
    // The ASSERT lines below return from this helper alone. A wrong count ends the remaining
    // checks here and marks the test as failed, but the caller still goes on to its next
    // statement.
    EXPECT_FALSE(data.bodiesExternal);
    EXPECT_FALSE(data.materialsExternal);
    EXPECT_FALSE(data.combineVertexNormals);
    EXPECT_EQ(text(data.lengthUnits), "METERS");
    // Floats are compared exactly, so the reader has to give the same float that the compiler
    // makes of the literal 2.54f.
    EXPECT_EQ(data.lengthScale, 2.54f);
    EXPECT_EQ(text(data.angleUnits), "DEGREES");
    EXPECT_EQ(data.angleScale, 0.5f);

    // The count is asserted before data is indexed; with fewer records the lines below would read
    // past the end of the array.
    ASSERT_EQ(data.bodies.count, 2);
    const KaMDBody& hip = *data.bodies.data[0];
    EXPECT_EQ(text(hip.name), "hip");
    // The flag tells a body that has an ID from one that has none. The second body has the flag
    // set, and its id is therefore not looked at.
    EXPECT_FALSE(hip.idUnset);
    EXPECT_EQ(hip.id, 1);
    EXPECT_EQ(hip.coordinateSystem.translation.y, 1.5f);
    EXPECT_EQ(hip.coordinateSystem.translation.z, -0.25f);
    // 3, 2, 1 is the order Z Y X, the reverse of the second body's 1, 2, 3, so an order that was
    // ignored or stored backwards fails for one of the two.
    EXPECT_EQ(order(hip.coordinateSystem), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(text(hip.parentName), "GLOBAL");
    const KaMDBody& thigh = *data.bodies.data[1];
    EXPECT_EQ(text(thigh.name), "thigh_L");
    EXPECT_TRUE(thigh.idUnset);
    EXPECT_EQ(thigh.coordinateSystem.translation.x, 0.1f);
    // EXPECT_EQ cannot tell -0.0f from 0.0f because they compare equal, so the sign bit is tested.
    // The sign matters for the round trip, since the writer gives a negative zero in a translation
    // as "-0".
    EXPECT_TRUE(std::signbit(thigh.coordinateSystem.translation.y));
    EXPECT_EQ(thigh.coordinateSystem.translation.z, 1234570.0f);
    EXPECT_EQ(thigh.coordinateSystem.rotation.x, 0.5f);
    EXPECT_EQ(thigh.coordinateSystem.rotation.z, -1.25f);
    EXPECT_EQ(order(thigh.coordinateSystem), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(text(thigh.parentName), "hip");

    ASSERT_EQ(data.materials.count, 2);
    const KaMDMaterial& skin = *data.materials.data[0];
    EXPECT_EQ(text(skin.name), "skin");
    // Each colour and number has its own flag for a missing entry. The diffuse blue of 0 below is
    // a value that was read, whereas the ambient colour was not given at all.
    EXPECT_FALSE(skin.emissionUnset);
    EXPECT_TRUE(skin.ambientUnset);
    EXPECT_FALSE(skin.diffuseUnset);
    EXPECT_EQ(skin.diffuse.r, 1.0f);
    EXPECT_EQ(skin.diffuse.g, 0.5f);
    EXPECT_EQ(skin.diffuse.b, 0.0f);
    EXPECT_TRUE(skin.specularUnset);
    EXPECT_FALSE(skin.shininessUnset);
    EXPECT_EQ(skin.shininess, 12.0f);
    EXPECT_FALSE(skin.alphaUnset);
    EXPECT_EQ(skin.alpha, 0.25f);
    ASSERT_EQ(skin.textures.count, 2);
    EXPECT_EQ(text(skin.textures.data[0].name), "/textures/skin.jpg");
    EXPECT_EQ(text(skin.textures.data[0].alphaOverrideImage), "/textures/skin_alpha.jpg");
    EXPECT_EQ(skin.textures.data[0].unit, 0);
    EXPECT_EQ(skin.textures.data[0].type, 1);
    EXPECT_EQ(text(skin.textures.data[1].name), "/textures/sky.jpg");
    // A texture without an override image holds a null string, which is a different state from an
    // empty one.
    EXPECT_TRUE(skin.textures.data[1].alphaOverrideImage.isNull());
    EXPECT_EQ(skin.textures.data[1].unit, -1);
    EXPECT_EQ(skin.textures.data[1].type, 2);
    const KaMDMaterial& plain = *data.materials.data[1];
    EXPECT_EQ(text(plain.name), "plain");
    // A material that has just a name leaves the six flags set, so a default value is not mistaken
    // for one that the file gave.
    EXPECT_TRUE(plain.emissionUnset && plain.ambientUnset && plain.diffuseUnset && plain.specularUnset &&
                plain.shininessUnset && plain.alphaUnset);
    EXPECT_EQ(plain.textures.count, 0);

    ASSERT_EQ(data.sliderGroups.count, 1);
    EXPECT_EQ(text(data.sliderGroups.data[0]->name), "face");
    // The names stand in alphabetical order already, and the index expected below is therefore 0,
    // 1, 2.
    EXPECT_EQ(names(data.sliderGroups.data[0]->sliders), (std::vector<std::string>{"angry", "blink", "smile"}));
    EXPECT_EQ(std::vector<int>(data.sliderGroups.data[0]->sortedIndex.begin(),
                               data.sliderGroups.data[0]->sortedIndex.end()),
              (std::vector<int>{0, 1, 2}));

    ASSERT_EQ(data.includes.count, 2);
    EXPECT_EQ(text(data.includes.data[0]->fileName), "/models/arm.mdl");
    EXPECT_EQ(data.includes.data[0]->bodyIdOffset, 100);
    EXPECT_EQ(text(data.includes.data[0]->bodyNameSuffix), "_L");
    EXPECT_EQ(text(data.includes.data[1]->fileName), "legs.mdl");
    EXPECT_EQ(data.includes.data[1]->bodyIdOffset, 0);
    // This also tells an empty suffix from an absent one, because text() gives "<null>" for a null
    // string and the comparison with "" would fail.
    EXPECT_EQ(text(data.includes.data[1]->bodyNameSuffix), "");

    EXPECT_EQ(data.vertexSets.count, 0);
    EXPECT_EQ(data.geometries.count, 0);
}

// The byte comparison at the end works because the fixture is kept in the writer's own layout.
// Other spacing, another number form or another section order in sections.mdl would fail here even
// if the records were the same.
TEST_F(KaModelDataFile, ReadsEverySectionOfTheFixtureAndWritesItBackByteForByte) {
    const std::string path = figmerge_test::dataPath("sections.mdl");
    KaModelData data;
    data.readFile(path.c_str(), false);
    // Reading reports failure through the global messages, so an empty list is what shows that the
    // whole file was taken and that the records may be looked at.
    ASSERT_EQ(globalTexts(), Messages{});
    expectSectionsFixture(data);
    EXPECT_EQ(writtenText(data), figmerge_test::readFile(path));
}

// The input is a differently written version of the same model. Its records must pass the same
// checks, and the writer's output must equal sections.mdl rather than the input, so nothing of the
// input's form is carried along.
TEST_F(KaModelDataFile, ReadsTheFreerFormsToTheSameRecords) {
    KaModelData data;
    data.readFile(figmerge_test::dataPath("sections-lenient.mdl").c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    expectSectionsFixture(data);
    EXPECT_EQ(writtenText(data), figmerge_test::readFile(figmerge_test::dataPath("sections.mdl")));
}

// Inside a block, "VERTICES: name{" is a colon entry for this reader, not a
// nested block, so such a file reads. A block scanner that does not look for
// the ':' would take the line as opening a block, so the writer does not
// write such a name.
TEST_F(KaModelDataFile, NamesEndingInABraceAreReadButNotWritten) {
    const std::string path = figmerge_test::dataPath("textmodel/name-ending-in-brace.mdl");
    KaModelData data;
    data.readFile(path.c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    ASSERT_EQ(data.bodies.count, 1);
    EXPECT_EQ(text(data.bodies.data[0]->name), "arm{");
    ASSERT_EQ(data.vertexSets.count, 1);
    EXPECT_EQ(text(data.vertexSets.data[0]->name), "arm{_vertices");
    ASSERT_EQ(data.geometries.count, 1);
    EXPECT_EQ(text(data.geometries.data[0]->vertices), "arm{_vertices{");

    // An empty result shows that the writer refused before its first byte. Had the check come
    // later, the header or a part of a section would be here.
    EXPECT_EQ(writtenText(data), "");
    // The geometry's "arm{_vertices{" ends in a brace as well, but the one message names the body:
    // the check stops at the first name it cannot write. "arm{_vertices" is not such a name, as
    // text follows its brace.
    EXPECT_EQ(globalTexts(), Messages{"The name \"arm{\" would not read back as it is."});
}

// A material name that a joining backslash gave a line break, or that ends
// in a backslash, is written in the joining form and reads back as it was.
TEST_F(KaModelDataFile, NamesWithLineBreaksOrTrailingBackslashesReadBackAsTheyWere) {
    // In plain characters the third name is skin, two backslashes, a line break, left and one more
    // backslash. It combines a backslash right before a break with one at the very end, where the
    // writer has to keep the name's own backslashes apart from the joining ones.
    const std::vector<std::string> names = {"skin\nleft", "skin\\", "skin\\\\\nleft\\", "a\n\nb"};
    for (const std::string& name : names) {
        KaModelData data;
        // The name is set on the stored record directly, so it reaches the writer without having
        // passed through the reader first.
        data.materials.append(new KaMDMaterial());
        data.materials.data[0]->name = KtStr(name.c_str());
        const std::string written = writtenText(data);
        KaModelData reread;
        readModelText(reread, written);
        ASSERT_EQ(globalTexts(), Messages{}) << written;
        ASSERT_EQ(reread.materials.count, 1) << written;
        EXPECT_EQ(text(reread.materials.data[0]->name), name) << written;
        // Writing the reread data has to give the same text again, which shows that the escaped
        // form is stable and does not gain backslashes with each round.
        EXPECT_EQ(writtenText(reread), written);
    }
}

// The records of tests/data/textmodel/every-name.mdl that hold names.
const KaMDBody& body(const KaModelData& data, int i) { return *data.bodies.data[i]; }
// These accessors take the first element without looking at the count, so call them only after the
// reading has been asserted to give no message. They keep the table rows below short and let one
// function serve both the first and the second reading.
const KaMDMaterial& material(const KaModelData& data) { return *data.materials.data[0]; }
const KaMDTexture& texture(const KaModelData& data) { return material(data).textures.data[0]; }
const KaMDSliderGroup& sliderGroup(const KaModelData& data) { return *data.sliderGroups.data[0]; }
const KaMDVertices& vertexSet(const KaModelData& data) { return *data.vertexSets.data[0]; }
const KaMDBlendVEffects& blend(const KaModelData& data) { return *vertexSet(data).effects.blendEffects.data[0]; }
// The list element is a pointer to a record held by the data, so the reference does not depend on
// how long the list returned by flexes lives.
const KaMDFlexVEffects& flex(const KaModelData& data) { return *convert_test::flexes(vertexSet(data))[0]; }
const KaMDGeometry& geometry(const KaModelData& data) { return *data.geometries.data[0]; }
const KaMDMaterialGroup& materialGroup(const KaModelData& data) { return *convert_test::groups(geometry(data))[0]; }
const KaMDInclude& include(const KaModelData& data) { return *data.includes.data[0]; }

// Every name and reference that the reader takes from a file comes back
// equal through the writer. Each word of the fixture stands for a name and
// the references to it; a case puts other text in the word's place wherever
// it occurs, and names holds what the reader took at each place.
TEST_F(KaModelDataFile, EveryKindOfNameReadsBackAsItWasRead) {
    using Names = std::vector<std::string>;
    const std::string fixture = figmerge_test::readFile(figmerge_test::dataPath("textmodel/every-name.mdl"));
    const struct {
        const char* word;
        const char* source;  // what the file holds in the word's place
        const char* name;    // what the reader takes from it
        // Each row's lambda captures nothing, which is what lets it convert to this plain function
        // pointer. A row that needed a captured value would not compile here.
        Names (*names)(const KaModelData&);
    } cases[] = {
        {"torso", "torso\\ ", "torso\\",
         [](const KaModelData& d) { return Names{text(body(d, 0).name), text(body(d, 1).parentName), text(flex(d).body)}; }},
        {"arm", "arm\\ ", "arm\\",
         [](const KaModelData& d) { return Names{text(body(d, 1).name), text(geometry(d).body)}; }},
        {"steel", "steel\\ ", "steel\\",
         [](const KaModelData& d) { return Names{text(material(d).name), text(materialGroup(d).material)}; }},
        {"/t/grain.png", "/t/grain\\ ", "/t/grain\\", [](const KaModelData& d) { return Names{text(texture(d).name)}; }},
        {"/t/grain.png", "/t/a\\\nb", "/t/a\nb", [](const KaModelData& d) { return Names{text(texture(d).name)}; }},
        {"/t/mask.png", "/t/mask\\ ", "/t/mask\\",
         [](const KaModelData& d) { return Names{text(texture(d).alphaOverrideImage)}; }},
        {"face", "face\\ ", "face\\",
         [](const KaModelData& d) { return Names{text(sliderGroup(d).name), text(blend(d).sliderGroup)}; }},
        {"face", "face\\\r", "face\\\r",
         [](const KaModelData& d) { return Names{text(sliderGroup(d).name), text(blend(d).sliderGroup)}; }},
        {"smile", "smile\\ ", "smile\\",
         [](const KaModelData& d) {
             // The blend effect stores the slider's position and not its name, so the reference is
             // checked by looking the name up through sliderIndex. A wrong index would give
             // another slider's name or run off the list.
             return Names{text(sliderGroup(d).sliders.data[0]), text(sliderGroup(d).sliders.data[blend(d).sliderIndex])};
         }},
        {"points", "points\\ ", "points\\",
         [](const KaModelData& d) { return Names{text(vertexSet(d).name), text(geometry(d).vertices)}; }},
        {"/m/legs.mdl", "/m/legs\\ ", "/m/legs\\", [](const KaModelData& d) { return Names{text(include(d).fileName)}; }},
        {"/m/legs.mdl", "/m/a\\\n b", "/m/a\n b", [](const KaModelData& d) { return Names{text(include(d).fileName)}; }},
        {"_L", "_L\\ ", "_L\\", [](const KaModelData& d) { return Names{text(include(d).bodyNameSuffix)}; }},
        // Braces that open no block: text follows them on their line, or a
        // backslash joins the line on, or they stand on a joined line.
        {"torso", "torso{b", "torso{b",
         [](const KaModelData& d) { return Names{text(body(d, 0).name), text(body(d, 1).parentName), text(flex(d).body)}; }},
        {"arm", "{arm", "{arm", [](const KaModelData& d) { return Names{text(body(d, 1).name), text(geometry(d).body)}; }},
        {"steel", "steel}", "steel}",
         [](const KaModelData& d) { return Names{text(material(d).name), text(materialGroup(d).material)}; }},
        {"/t/grain.png", "/t/a{\\\nb", "/t/a{\nb", [](const KaModelData& d) { return Names{text(texture(d).name)}; }},
        {"/t/mask.png", "/t/mask{ x", "/t/mask{ x",
         [](const KaModelData& d) { return Names{text(texture(d).alphaOverrideImage)}; }},
        {"face", "face{}", "face{}",
         [](const KaModelData& d) { return Names{text(sliderGroup(d).name), text(blend(d).sliderGroup)}; }},
        {"smile", "{smile", "{smile",
         [](const KaModelData& d) {
             return Names{text(sliderGroup(d).sliders.data[0]), text(sliderGroup(d).sliders.data[blend(d).sliderIndex])};
         }},
        {"smile", "smile{b", "smile{b",
         [](const KaModelData& d) {
             return Names{text(sliderGroup(d).sliders.data[0]), text(sliderGroup(d).sliders.data[blend(d).sliderIndex])};
         }},
        {"points", "points{\\ ", "points{\\",
         [](const KaModelData& d) { return Names{text(vertexSet(d).name), text(geometry(d).vertices)}; }},
        {"/m/legs.mdl", "/m/a\\\nb{ # c", "/m/a\nb{ # c",
         [](const KaModelData& d) { return Names{text(include(d).fileName)}; }},
        {"_L", "_L{ x", "_L{ x", [](const KaModelData& d) { return Names{text(include(d).bodyNameSuffix)}; }},
    };
    for (const auto& c : cases) {
        // Each row starts from the untouched fixture, so the replacements of one row do not add up
        // with those of the next.
        std::string source = fixture;
        // Places the new text wherever the word stands and goes on searching behind it. The step
        // is the length of the new text: "torso{b" holds "torso" itself, and a search from the
        // same position would find it again without end. The search takes substrings too, so a
        // fixture word must not occur inside unrelated text.
        for (std::size_t at = source.find(c.word); at != std::string::npos;
             at = source.find(c.word, at + std::strlen(c.source)))
            source.replace(at, std::strlen(c.word), c.source);
        SCOPED_TRACE(source);
        KaModelData data;
        readModelText(data, source);
        ASSERT_EQ(globalTexts(), Messages{});
        const Names read = c.names(data);
        // Builds a list with the expected name once for each place, so every place that the row
        // looks at, the definition as well as the references, has to hold the same text.
        EXPECT_EQ(read, Names(read.size(), c.name));

        const std::string written = writtenText(data);
        KaModelData reread;
        readModelText(reread, written);
        ASSERT_EQ(globalTexts(), Messages{}) << written;
        // The second reading is compared with the first one and not with the text in the source,
        // since the writer may choose another form for the same name.
        EXPECT_EQ(c.names(reread), read) << written;
        EXPECT_EQ(writtenText(reread), written);
    }
}

// The same for a name that would not read back.
void expectNameRefusedBeforeTheFirstByte(const KaModelData& data, const std::string& name) {
    // The message holds the name unescaped, so for a name with a tab or a line break the expected
    // text contains that character too.
    expectRefusedBeforeTheFirstByte(data, "The name \"" + name + "\" would not read back as it is.");
}

// A name that no written form gives back stops the writer before its first
// byte; a file on disk then stays as it was.
TEST_F(KaModelDataFile, NamesThatWouldNotReadBackAreRefusedBeforeTheFirstByte) {
    // Read once and copied for each row. The rows change records through pointers, so they rely on
    // a copy having records of its own; otherwise the bad name of one row would still be there in
    // the next.
    KaModelData fixture;
    fixture.readFile(figmerge_test::dataPath("textmodel/every-name.mdl").c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    // A row changes one name in data that can otherwise be written, so the refusal has a single
    // possible cause, and the message must quote exactly that name.
    const struct {
        const char* name;
        void (*put)(KaModelData&, const char*);
    } cases[] = {
        // The slider lines: a comment, a nested block.
        {"#smile", [](KaModelData& d, const char* n) { d.sliderGroups.data[0]->sliders.data[0] = n; }},
        {"a{#b", [](KaModelData& d, const char* n) { d.sliderGroups.data[0]->sliders.data[0] = n; }},
        // Names that end at a blank, a tab or a line end.
        {"two points", [](KaModelData& d, const char* n) { d.vertexSets.data[0]->name = n; }},
        {"arm\rx", [](KaModelData& d, const char* n) { d.geometries.data[0]->body = n; }},
        {"steel\nx", [](KaModelData& d, const char* n) { convert_test::groups(*d.geometries.data[0])[0]->material = n; }},
        // Keyword values: the readers' own rules, and white space at an end.
        {"torso\tx", [](KaModelData& d, const char* n) { d.bodies.data[0]->name = n; }},
        {"red steel", [](KaModelData& d, const char* n) { d.materials.data[0]->name = n; }},
        {"/t/grain.png ", [](KaModelData& d, const char* n) { d.materials.data[0]->textures.data[0].name = n; }},
        {"/m/legs.mdl\n", [](KaModelData& d, const char* n) { d.includes.data[0]->fileName = n; }},
        {" _L", [](KaModelData& d, const char* n) { d.includes.data[0]->bodyNameSuffix = n; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing the copy leaves the fixture as it was read for the rows that follow.
        KaModelData data(fixture);
        c.put(data, c.name);
        expectNameRefusedBeforeTheFirstByte(data, c.name);
    }
}

// The places of tests/data/textmodel/every-name.mdl where the writer writes
// a name or a reference.
const struct NamePlace {
    // Goes into the trace together with the name, so a failure tells which of the places let the
    // name through.
    const char* what;
    // Stores the name at this place in data read from every-name.mdl. It indexes records without a
    // check and so needs that fixture's contents, for example a second body for PARENT_NAME.
    void (*put)(KaModelData&, const char*);
} kNamePlaces[] = {
    {"BODY NAME", [](KaModelData& d, const char* n) { d.bodies.data[0]->name = n; }},
    {"PARENT_NAME", [](KaModelData& d, const char* n) { d.bodies.data[1]->parentName = n; }},
    {"MATERIAL NAME", [](KaModelData& d, const char* n) { d.materials.data[0]->name = n; }},
    {"TEXTURE NAME", [](KaModelData& d, const char* n) { d.materials.data[0]->textures.data[0].name = n; }},
    {"ALPHA_OVERRIDE_IMAGE",
     [](KaModelData& d, const char* n) { d.materials.data[0]->textures.data[0].alphaOverrideImage = n; }},
    {"SLIDER_GROUP NAME",
     [](KaModelData& d, const char* n) {
         // The blend effect refers to the group by name, so both are renamed together and the
         // reference still names an existing group.
         d.sliderGroups.data[0]->name = n;
         d.vertexSets.data[0]->effects.blendEffects.data[0]->sliderGroup = n;
     }},
    {"slider", [](KaModelData& d, const char* n) { d.sliderGroups.data[0]->sliders.data[0] = n; }},
    {"VERTICES NAME", [](KaModelData& d, const char* n) { d.vertexSets.data[0]->name = n; }},
    {"FLEX BODY", [](KaModelData& d, const char* n) { convert_test::flexes(*d.vertexSets.data[0])[0]->body = n; }},
    {"GEOMETRY BODY", [](KaModelData& d, const char* n) { d.geometries.data[0]->body = n; }},
    {"GEOMETRY VERTICES", [](KaModelData& d, const char* n) { d.geometries.data[0]->vertices = n; }},
    {"MATERIAL_GROUP MATERIAL",
     [](KaModelData& d, const char* n) { convert_test::groups(*d.geometries.data[0])[0]->material = n; }},
    {"INCLUDE FILE_NAME", [](KaModelData& d, const char* n) { d.includes.data[0]->fileName = n; }},
    {"BODY_NAME_SUFFIX", [](KaModelData& d, const char* n) { d.includes.data[0]->bodyNameSuffix = n; }},
};

// A '{' that only blanks, tabs and perhaps a comment follow on its line opens
// a block for a block scanner that does not look for a ':' before it. No
// name is written with such a brace, at any place: the writer refuses before
// its first byte, and a file on disk stays as it was.
TEST_F(KaModelDataFile, NamesWhoseLineWouldOpenABlockAreRefusedBeforeTheFirstByte) {
    KaModelData fixture;
    fixture.readFile(figmerge_test::dataPath("textmodel/every-name.mdl").c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    // The list covers a brace at the end, one followed by a blank or a tab, and one followed by a
    // comment with and without a blank before it. In "a:b{" the colon belongs to the name, and in
    // "a#{" the brace comes after a '#'. With the 14 places this makes 98 combinations.
    const char* const names[] = {"a{", "a{ ", "a{\t", "a{#c", "a{ # c", "a:b{", "a#{"};
    for (const NamePlace& place : kNamePlaces) {
        for (const char* name : names) {
            SCOPED_TRACE(std::string(place.what) + ": " + name);
            KaModelData data(fixture);
            place.put(data, name);
            // Each refusal must leave the message list in a state in which the next combination
            // can be judged on its own, because this loop does no clearing itself.
            expectNameRefusedBeforeTheFirstByte(data, name);
        }
    }
}

// The header is enough for a valid model. The data then counts as empty, yet the writer still
// gives a UNITS section, with the default scale 1 and the units INCHES and RADIANS.
TEST_F(KaModelDataFile, HeaderAloneGivesEmptyDataWithoutMessage) {
    KaModelData data;
    readModelText(data, kHeader);
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(writtenText(data), kHeader + "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n");
}

// Each malformed model gives exactly its chain of messages, newest first.
TEST_F(KaModelDataFile, MalformedSectionsGiveTheirMessageChains) {
    // A complete section without any mistake. It is used twice in a row for the duplicate name, so
    // that the repetition is the one thing wrong with that model.
    const std::string body = "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                             "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";
    // Wraps the entries as they are. Each entry has to bring its own line end, or the closing
    // brace would land on the entry's line.
    const auto bodyWith = [](const std::string& entries) { return "BODY {\n" + entries + "}\n"; };
    // Builds a named body whose coordinate system holds the given lines, with more placed behind
    // that block. A mistake in coordinates is reported with the COORDINATE_SYSTEM message in its
    // chain, one in more without it.
    const auto armWith = [](const std::string& coordinates, const std::string& more = "") {
        return "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n" + coordinates + "  }\n" + more + "}\n";
    };
    // In spite of its name this is just the TRANSLATION line. Rows add their own ROTATION to it,
    // or leave it out to get the missing entry reported.
    const std::string xyz = "    TRANSLATION: 0 0 0\n";
    const auto material = [](const std::string& entries) { return "MATERIAL {\n" + entries + "}\n"; };
    // The block is closed in two steps: this adds the texture's own brace and material() adds the
    // outer one. It uses material by reference, so it must not outlive it.
    const auto texture = [&material](const std::string& entries) {
        return material("  NAME: skin\n  TEXTURE {\n" + entries + "  }\n");
    };
    // A chain starts with the outermost section and ends with the cause, because each level adds
    // its message after the level below has failed. For "TRANSLATION: 1 2" it runs from BODY
    // through COORDINATE_SYSTEM and TRANSLATION to the Z component and last to "No value given."
    const struct {
        // Shown on a mismatch, as the rows have no trace of their own. The names also mark pairs
        // that differ in one detail: "unknown axis after a full order" gives X Y Z first and then
        // Z Y W, and must still fail, so a second ROTATION does not borrow the missing axis from
        // the first.
        const char* what;
        // Put directly behind the header. The number rows pass the limits on purpose: 1e39 is
        // larger than the largest float, about 3.4e38, and is reported like text that is no
        // number, and so are "nan" and "inf".
        std::string sections;
        // The depth tells where a value failed. The id 99999999999 does not fit an int and ends in
        // "Invalid integer value.", while 0, -4 and 16777216, which is 2 to the 24th, are read as
        // numbers and refused afterwards, so that line is absent. Checks on a body that was read
        // in full, such as a repeated name or an undefined parent, give a single message without
        // the section's line above it.
        Messages messages;
    } cases[] = {
        {"bodies not external", "BODIES: external\n", {"Invalid value for BODIES section."}},
        {"bodies as a block", "BODIES {\nEXTERNAL\n}\n", {"Invalid value for BODIES section."}},
        {"materials as a block", "MATERIALS {\n}\n", {"Invalid value for MATERIALS section."}},
        {"combine flag", "COMBINE_VERTEX_NORMALS: maybe\n",
         {"Invalid value for COMBINE_VERTEX_NORMALS.", "Invalid boolean value."}},
        {"length unit", "UNITS {\n  LENGTH: 1 FEET\n}\n",
         {"Unable to read UNITS section.", "Unsupported LENGTH units \"FEET\"."}},
        {"angle unit", "UNITS {\n  ANGLE: 1 turns\n}\n",
         {"Unable to read UNITS section.", "Unsupported ANGLE units \"turns\"."}},
        {"angle scale", "UNITS {\n  ANGLE: x RADIANS\n}\n",
         {"Unable to read UNITS section.", "Unable to read ANGLE scale factor.", "Invalid floating point value."}},
        {"length scale overflows", "UNITS {\n  LENGTH: 1e39 METERS\n}\n",
         {"Unable to read UNITS section.", "Unable to read LENGTH scale factor.", "Invalid floating point value."}},
        {"length without unit", "UNITS {\n  LENGTH: 1\n}\n",
         {"Unable to read UNITS section.", "Unable to read LENGTH units.", "Expecting identifier."}},
        {"units key", "UNITS {\n  SCALE: 1\n}\n", {"Unable to read UNITS section.", "Unrecognized key word \"SCALE\"."}},
        {"body name as block", bodyWith("  NAME {\n  }\n"),
         {"Unable to read BODY section.", "Invalid value for NAME in BODY section."}},
        {"body name characters", bodyWith("  NAME: left arm\n"),
         {"Unable to read BODY section.", "Body name \"left arm\" has invalid characters."}},
        {"body id text", bodyWith("  NAME: arm\n  ID: x\n"),
         {"Unable to read BODY section.", "Unable to read ID for body \"arm\".", "Invalid integer value."}},
        {"body id beyond int", bodyWith("  NAME: arm\n  ID: 99999999999\n"),
         {"Unable to read BODY section.", "Unable to read ID for body \"arm\".", "Invalid integer value."}},
        {"body id zero", bodyWith("  NAME: arm\n  ID: 0\n"),
         {"Unable to read BODY section.", "Unable to read ID for body \"arm\"."}},
        {"body id negative", bodyWith("  NAME: arm\n  ID: -4\n"),
         {"Unable to read BODY section.", "Unable to read ID for body \"arm\"."}},
        {"body id above the largest", bodyWith("  NAME: arm\n  ID: 16777216\n"),
         {"Unable to read BODY section.", "Unable to read ID for body \"arm\"."}},
        {"body id before name", bodyWith("  ID: 0\n  NAME: arm\n"), {"Unable to read BODY section.", "Unable to read ID."}},
        {"body without name", bodyWith("  PARENT_NAME: GLOBAL\n"),
         {"Unable to read BODY section.", "No NAME specified in BODY section."}},
        {"body without frame", bodyWith("  NAME: arm\n  ID: 3\n  PARENT_NAME: GLOBAL\n"),
         {"Unable to read BODY section.", "No COORDINATE_SYSTEM specified in BODY section."}},
        {"repeated axis", armWith(xyz + "    ROTATION: 0 0 0 Z Z X\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "The \"Z\" component of the rotation order is specified more than once in the COORDINATE_SYSTEM section."}},
        {"unknown axis", armWith(xyz + "    ROTATION: 0 0 0 Z Y W\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "The rotation order has not been fully specified."}},
        {"unknown axis after a full order", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n    ROTATION: 0 0 0 Z Y W\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "The rotation order has not been fully specified."}},
        {"no axes", armWith(xyz + "    ROTATION: 0 0 0\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Expecting identifier."}},
        {"axes as one word", armWith(xyz + "    ROTATION: 0 0 0 XYZ\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Expecting identifier."}},
        {"short translation", armWith("    TRANSLATION: 1 2\n    ROTATION: 0 0 0 X Y Z\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Unable to read value for TRANSLATION.", "Invalid Z component", "No value given."}},
        {"rotation overflows", armWith(xyz + "    ROTATION: 0 -1e39 0 X Y Z\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Unable to read value for ROTATION.", "Invalid Y component", "Invalid floating point value."}},
        {"rotation not a number", armWith(xyz + "    ROTATION: nan 0 0 X Y Z\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Unable to read value for ROTATION.", "Invalid X component", "Invalid floating point value."}},
        {"frame key", armWith(xyz + "    SCALE: 2\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "Unrecognized key word \"SCALE\" in COORDINATE_SYSTEM section."}},
        {"no translation", armWith("    ROTATION: 0 0 0 X Y Z\n"),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "No TRANSLATION specified in COORDINATE_SYSTEM section."}},
        {"no rotation", armWith(xyz),
         {"Unable to read BODY section.", "Unable to read COORDINATE_SYSTEM section for body \"arm\".",
          "No ROTATION specified in COORDINATE_SYSTEM section."}},
        {"parent with blank", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  PARENT_NAME: left arm\n"),
         {"Unable to read BODY section.", "Invalid value for PARENT_NAME for body \"arm\".",
          "Body names cannot contain spaces."}},
        {"parent as block", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  PARENT_NAME {\n  }\n"),
         {"Unable to read BODY section.", "Invalid value for PARENT_NAME for body \"arm\"."}},
        {"body key", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  MASS: 3\n"),
         {"Unable to read BODY section.", "Unrecognized key word \"MASS\" in BODY section for body \"arm\"."}},
        {"no parent", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n"), {"No parent specified for body arm."}},
        {"parent defined later",
         armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  PARENT_NAME: hip\n") +
             "BODY {\n  NAME: hip\n  COORDINATE_SYSTEM {\n" + xyz + "    ROTATION: 0 0 0 X Y Z\n  }\n"
             "  PARENT_NAME: GLOBAL\n}\n",
         {"Body \"arm\" specifies an undefined parent body \"hip\"."}},
        {"parent in other case", armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  PARENT_NAME: Arm\n"),
         {"Body \"arm\" specifies an undefined parent body \"Arm\"."}},
        {"duplicate name", body + body, {"Multiple bodies have name \"arm\"."}},
        {"duplicate id",
         armWith(xyz + "    ROTATION: 0 0 0 X Y Z\n", "  ID: 4\n  PARENT_NAME: GLOBAL\n") +
             "BODY {\n  NAME: leg\n  ID: 4\n  COORDINATE_SYSTEM {\n" + xyz + "    ROTATION: 0 0 0 X Y Z\n  }\n"
             "  PARENT_NAME: GLOBAL\n}\n",
         {"Multiple bodies have id 4."}},
        {"slider with blank", "SLIDER_GROUP {\nNAME: face\nSLIDERS {\nsmile\nleft brow\n}\n}\n",
         {"Unable to read SLIDER_GROUP section.", "Unable to read SLIDERS section.", "Invalid slider name.",
          "Names cannot contain spaces."}},
        {"group name with blank", "SLIDER_GROUP {\nNAME: my face\n}\n",
         {"Unable to read SLIDER_GROUP section.", "Invalid value for NAME.", "Names cannot contain spaces."}},
        {"group entry without colon", "SLIDER_GROUP {\nCOLOR red\n}\n",
         {"Unable to read SLIDER_GROUP section.", "No ':' or '{' following tag 'COLOR'."}},
        {"group empty line", "SLIDER_GROUP {\nNAME: face\n\n}\n",
         {"Unable to read SLIDER_GROUP section.", "No ':' or '{' following tag ''."}},
        {"material name with blank", material("  NAME: red skin\n"),
         {"Unable to read MATERIAL section.", "Invalid value for NAME in MATERIAL section.",
          "Material names cannot contain spaces."}},
        {"material name as block", material("  NAME {\n  }\n"),
         {"Unable to read MATERIAL section.", "Invalid value for NAME in MATERIAL section."}},
        {"diffuse", material("  NAME: skin\n  DIFFUSE: 1 x 0\n"),
         {"Unable to read MATERIAL section.", "Unable to read value for DIFFUSE.", "Invalid Y component",
          "Invalid floating point value."}},
        {"specular infinite", material("  NAME: skin\n  SPECULAR: 1 1 inf\n"),
         {"Unable to read MATERIAL section.", "Unable to read value for SPECULAR.", "Invalid Z component",
          "Invalid floating point value."}},
        {"shininess", material("  NAME: skin\n  SHININESS: nan\n"),
         {"Unable to read MATERIAL section.", "Unable to read value for SHININESS.", "Invalid floating point value."}},
        {"alpha overflows", material("  NAME: skin\n  ALPHA: -1e39\n"),
         {"Unable to read MATERIAL section.", "Unable to read value for ALPHA.", "Invalid floating point value."}},
        {"material key", material("  NAME: skin\n  COLOR: 1\n"),
         {"Unable to read MATERIAL section.", "Unrecognized key word \"COLOR\"."}},
        {"material without name", material("  ALPHA: 1\n"),
         {"Unable to read MATERIAL section.", "No NAME specified in MATERIAL section."}},
        {"texture type", texture("    NAME: a.jpg\n    TYPE: SPHERE\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for TYPE in TEXTURE section."}},
        {"texture type as block", texture("    NAME: a.jpg\n    TYPE {\n    }\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for TYPE in TEXTURE section."}},
        {"texture unit", texture("    NAME: a.jpg\n    UNIT: x\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Unable to read value for UNIT in TEXTURE section.", "Invalid integer value."}},
        {"texture unit as block", texture("    NAME: a.jpg\n    UNIT {\n    }\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for UNIT in TEXTURE section."}},
        {"texture name with blank", texture("    NAME: my skin.jpg\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for NAME in TEXTURE section.", "TEXTURE names cannot contain spaces."}},
        {"texture name as block", texture("    NAME {\n    }\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for NAME in TEXTURE section."}},
        {"texture alpha image as block", texture("    NAME: a.jpg\n    ALPHA_OVERRIDE_IMAGE {\n    }\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.",
          "Invalid value for ALPHA_OVERRIDE_IMAGE in TEXTURE section."}},
        {"texture without name", texture("    UNIT: 2\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.", "No NAME specified in TEXTURE section."}},
        {"texture key", texture("    NAME: a.jpg\n    FILTER: LINEAR\n"),
         {"Unable to read MATERIAL section.", "Unable to read TEXTURE section.", "Unrecognized key word \"FILTER\"."}},
        {"duplicate material", material("  NAME: skin\n") + material("  NAME: skin\n"),
         {"Multiple materials have name \"skin\"."}},
        {"include without file", "include {\n  BODY_ID_OFFSET: 3\n}\n",
         {"Unable to read include section.", "No FILE_NAME specified."}},
        {"include offset text", "INCLUDE {\n  FILE_NAME: a.mdl\n  body_id_offset: x\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for body_id_offset.", "Invalid integer value."}},
        {"include offset too large", "INCLUDE {\n  FILE_NAME: a.mdl\n  BODY_ID_OFFSET: 16777216\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for BODY_ID_OFFSET."}},
        {"include offset too small", "INCLUDE {\n  FILE_NAME: a.mdl\n  BODY_ID_OFFSET: -16777216\n}\n",
         {"Unable to read INCLUDE section.", "Invalid value for BODY_ID_OFFSET."}},
        {"include key", "INCLUDE {\n  FILE_NAME: a.mdl\n  SCALE: 2\n}\n",
         {"Unable to read INCLUDE section.", "Unrecognized key word \"SCALE\"."}},
        {"section after include", "INCLUDE {\n  FILE_NAME: a.mdl\n}\n" + material("  NAME: skin\n"),
         {"MATERIAL cannot occur after an INCLUDE section."}},
        {"unknown section", "LIGHT {\n}\n", {"Unrecognized key word \"LIGHT\"."}},
        {"entry without colon or brace", "BODY\n", {"No ':' or '{' following tag 'BODY'."}},
        {"block without its end", "MATERIAL {\n  NAME: skin\n",
         {"Hit end of file without reading '}' for tag MATERIAL"}},
    };
    for (const auto& c : cases) {
        // The list is global and keeps the messages of the row before, which would otherwise be
        // added below this row's chain.
        ktGlobalMessages.clear();
        KaModelData data;
        readModelText(data, kHeader + c.sections);
        // An EXPECT is used so that one wrong row does not hide the result of the rows after it.
        EXPECT_EQ(globalTexts(), c.messages) << c.what;
    }
}

// The second material fails because its name holds a blank. The first one stays, the failed one is
// not stored, and the third is not read although nothing is wrong with it.
TEST_F(KaModelDataFile, ReadingStopsAtTheFirstErrorKeepingWhatCameBefore) {
    KaModelData data;
    readModelText(data, kHeader +
                            "MATERIAL {\n  NAME: skin\n}\nMATERIAL {\n  NAME: bad name\n}\nMATERIAL {\n  NAME: late\n}\n");
    ASSERT_FALSE(globalTexts().empty());
    ASSERT_EQ(data.materials.count, 1);
    EXPECT_EQ(text(data.materials.data[0]->name), "skin");
}

// This differs from a section that cannot be read: the material after the INCLUDE was read in full
// and is kept, and the message comes on top of that. It does end the reading, so the second
// material does not arrive. COMMENT and a further INCLUDE are allowed after an INCLUDE.
TEST_F(KaModelDataFile, SectionAfterIncludeStaysStored) {
    KaModelData data;
    readModelText(data, kHeader + "INCLUDE {\n  FILE_NAME: a.mdl\n}\nCOMMENT: fine\nINCLUDE {\n  FILE_NAME: b.mdl\n}\n"
                                  "MATERIAL {\n  NAME: skin\n}\nMATERIAL {\n  NAME: never\n}\n");
    EXPECT_EQ(globalTexts(), Messages{"MATERIAL cannot occur after an INCLUDE section."});
    EXPECT_EQ(data.includes.count, 2);
    ASSERT_EQ(data.materials.count, 1);
    EXPECT_EQ(text(data.materials.data[0]->name), "skin");
}

// The last line has neither ':' nor '{' and would give a message if it were looked at. The empty
// list therefore shows that reading ended at "End".
TEST_F(KaModelDataFile, EndInAnyCaseStopsReading) {
    KaModelData data;
    readModelText(data, kHeader + "MATERIAL {\n  NAME: skin\n}\nEnd {\n}\nnonsense without a colon\n");
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(data.materials.count, 1);
}

// The comparison with GLOBAL ignores case, but the stored text is not brought into one form, so
// the file's own spelling is what data holds. Names of real bodies are compared with their case,
// as the "parent in other case" row above shows.
TEST_F(KaModelDataFile, ParentGlobalIsAcceptedInAnyCaseAndKeptAsWritten) {
    KaModelData data;
    readModelText(data, kHeader + "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                                  "    ROTATION: 0 0 0 X Y Z\n  }\n  parent_name: global\n}\n");
    ASSERT_EQ(globalTexts(), Messages{});
    ASSERT_EQ(data.bodies.count, 1);
    EXPECT_EQ(text(data.bodies.data[0]->parentName), "global");
}

// The flags do not stop the reader from storing the sections that follow, so data holds one body
// and one material. The writer, however, puts out just the two flag lines and leaves both records
// out.
TEST_F(KaModelDataFile, ExternalFlagsAreReadAndWritten) {
    KaModelData data;
    readModelText(data, kHeader + "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\n"
                                  "MATERIAL {\n  NAME: skin\n}\nBODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n"
                                  "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n");
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_TRUE(data.bodiesExternal);
    EXPECT_TRUE(data.materialsExternal);
    EXPECT_EQ(data.bodies.count, 1);
    EXPECT_EQ(data.materials.count, 1);
    EXPECT_EQ(writtenText(data), kHeader + "BODIES: EXTERNAL\nMATERIALS: EXTERNAL\n"
                                           "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n");
}

// A parent is looked up among the bodies that data already holds, so thigh may name hip although
// its text does not define it. The id 7 given to hip here by hand must in the same way be seen as
// taken later on.
TEST_F(KaModelDataFile, ReadingAppendsToTheDataAndChecksAgainstWhatItHolds) {
    KaModelData data;
    KaMDBody hip;
    hip.name = "hip";
    hip.parentName = "GLOBAL";
    hip.id = 7;
    hip.idUnset = false;
    data.addBody(hip);
    const std::string thigh = "BODY {\n  NAME: thigh\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                              "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: hip\n}\n";
    readModelText(data, kHeader + thigh);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(data.bodies.count, 2);

    // The knee body is correct by itself; it fails because hip holds the id 7. It is not stored,
    // so the count stays at 2.
    readModelText(data, kHeader + "BODY {\n  NAME: knee\n  ID: 7\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                                  "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: thigh\n}\n");
    EXPECT_EQ(globalTexts(), Messages{"Multiple bodies have id 7."});
    EXPECT_EQ(data.bodies.count, 2);
}

// Geometries added directly have not been matched with any body. checkReferences is the step that
// finds this out, and a geometry whose name was never set is shown with nothing between the
// parentheses.
TEST_F(KaModelDataFile, GeometryWithoutKnownBodyFailsTheEndCheck) {
    KaModelData data;
    KaMDGeometry named;
    named.body = "arm";
    data.addGeometry(named);
    data.checkReferences(&ktGlobalMessages);
    EXPECT_EQ(globalTexts(), Messages{"A GEOMETRY section specifies an undefined body name (arm)."});

    ktGlobalMessages.clear();
    KaModelData unnamed;
    unnamed.addGeometry(KaMDGeometry());
    unnamed.checkReferences(&ktGlobalMessages);
    EXPECT_EQ(globalTexts(), Messages{"A GEOMETRY section specifies an undefined body name ()."});

    ktGlobalMessages.clear();
    // With external bodies the names cannot be looked up in this data, so the same two geometries
    // now have to pass without a message.
    unnamed.bodiesExternal = true;
    data.bodiesExternal = true;
    unnamed.checkReferences(&ktGlobalMessages);
    data.checkReferences(&ktGlobalMessages);
    EXPECT_EQ(globalTexts(), Messages{});
}

// Asks for a stop at the first call, so the section at which reading ends shows when the check was
// first made.
bool cancelAlways(void*) {
    return true;
}

TEST_F(KaModelDataFile, TheCancelCheckRunsEveryFortySections) {
    std::string model = kHeader;
    // With the material these are 46 sections. The check comes after the 40th, so a canceled
    // reading never gets to the material, while one without a check stores it.
    for (int i = 0; i < 45; ++i) model += "COMMENT: " + std::to_string(i) + "\n";
    model += "MATERIAL {\n  NAME: skin\n}\n";

    KaModelData uncancelled;
    readModelText(uncancelled, model);
    EXPECT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(uncancelled.materials.count, 1);

    ktSetCancelCheck(&cancelAlways, nullptr);
    KaModelData cancelled;
    readModelText(cancelled, model);
    // The hook is global. It is taken out before the expectations so that no later reading is
    // canceled by it.
    ktSetCancelCheck(nullptr, nullptr);
    EXPECT_EQ(globalTexts(), Messages{"Canceled."});
    EXPECT_EQ(cancelled.materials.count, 0);
}

// Sections for the tests that read on one thread and on several.
std::string bodySection(const std::string& name, const std::string& parent) {
    return "BODY {\n  NAME: " + name + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// Builds a vertex set with one blend effect. The effect names the slider group face and its slider
// smile, so kMaterialAndGroup has to come before this text in a model. The default coordinates are
// the four corners of a unit square.
std::string verticesSection(const std::string& name, const std::string& coordinates = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n") {
    std::string section = "VERTICES {\n  NAME: " + name + "\n  COORDINATES {\n";
    // Copies the coordinates line by line to indent them. Each line, the last one included, must
    // end in a line break: without one, find gives npos and start would wrap round to 0, so the
    // loop would not end. For "0 0 0\n1 x 0\n" start goes 0, 6, 12 and stops at the size.
    for (std::size_t start = 0; start < coordinates.size();) {
        const std::size_t end = coordinates.find('\n', start);
        section += "    " + coordinates.substr(start, end - start + 1);
        start = end + 1;
    }
    return section + "  }\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n"
                     "      VECTORS {\n        0 1 0 2\n      }\n    }\n  }\n}\n";
}

// Builds a geometry with one material group and one polygon. Vertices are numbered from 1, so the
// default "1 2 3 4" uses the four corners that verticesSection gives, and 9 or 7 names a vertex
// that does not exist there.
std::string geometrySection(const std::string& body, const std::string& vertices, const std::string& material,
                            const std::string& polygon = "1 2 3 4") {
    return "GEOMETRY {\n  BODY: " + body + "\n  VERTICES: " + vertices + "\n  MATERIAL_GROUP {\n    MATERIAL: " +
           material + "\n    POLYGONS {\n      " + polygon + "\n    }\n  }\n}\n";
}

// The material and the slider group that the sections above refer to by name. Put it first: a
// material defined below the geometry that names it is an error, as a row further down shows.
const std::string kMaterialAndGroup = "MATERIAL {\n  NAME: skin\n}\n"
                                      "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n";

// What one reading gave: the messages, newest first, and the data written
// back.
struct Reading {
    Messages messages;
    std::string written;
};

// Reads one model while the pool has the given size, and hands back everything that is compared
// afterwards. The pool size is tied to the guard object and so lasts until the function returns.
Reading readWithPool(const std::string& model, int threads) {
    const figmerge_test::PoolSize size(threads);
    ktGlobalMessages.clear();
    KaModelData data;
    readModelText(data, model);
    // The members are set from left to right, so the messages are copied before the writer runs,
    // and a message from writing cannot pass for one from reading.
    Reading reading{globalTexts(), writtenText(data)};
    ktGlobalMessages.clear();
    return reading;
}

// The VERTICES and GEOMETRY sections are parsed on the pool; whatever the
// pool's size, the data and the messages are those of reading the sections
// in turn: the first failure ends reading, and what a later section would
// have said is never seen.
TEST_F(KaModelDataFile, ReadsTheSameDataAndMessagesOnOneThreadAndOnSeveral) {
    const std::string bodies = bodySection("arm", "GLOBAL") + bodySection("hand", "arm") + bodySection("leg", "GLOBAL");
    // Each of the two polygons names a vertex twice, "2 2" in one and the 1 at both ends in the
    // other. That gives one warning for each, and these warnings must still be found below any
    // later failure.
    const std::string armAndHand = verticesSection("arm_v") + geometrySection("arm", "arm_v", "skin", "1 2 2 3 4") +
                                   verticesSection("hand_v") + geometrySection("hand", "hand_v", "skin", "1 2 3 4 1");
    // The messages are written out in full, so the result on one thread is checked against fixed
    // text and not just against the other run.
    struct Case {
        const char* what;
        std::string sections;
        Messages messages;
    };
    // Several rows put a second mistake behind the first. In the bad index row a bad coordinate,
    // an unknown section and a cut block follow, and none of them may be reported even if the pool
    // has already parsed it. The material row is the opposite case: "late" exists further down,
    // but a geometry sees just the materials above it. In the end check row the polygon with 9
    // comes before the unknown body and the 7, so it alone is named.
    const std::vector<Case> cases = {
        {"every body read, the warnings in file order", kMaterialAndGroup + bodies + armAndHand +
             verticesSection("leg_v") + geometrySection("leg", "leg_v", "skin", "1 2 3 3 4"),
         {"Duplicate vertex in polygon removed.", "Duplicate vertex in polygon removed.",
          "Duplicate vertex in polygon removed."}},
        {"a bad coordinate in the last body", kMaterialAndGroup + bodies + armAndHand +
             verticesSection("leg_v", "0 0 0\n1 x 0\n") + geometrySection("leg", "leg_v", "skin"),
         {"Unable to read \"leg_v\" VERTICES section.", "Unable to read COORDINATES section.",
          "Invalid float value.", "Duplicate vertex in polygon removed.", "Duplicate vertex in polygon removed."}},
        {"a bad index in the first body hides every later failure", kMaterialAndGroup + bodies +
             verticesSection("arm_v") + geometrySection("arm", "arm_v", "skin", "1 2 x 4") +
             verticesSection("hand_v", "0 0 0\n1 x 0\n") + "BOGUS {\n}\n" + "GEOMETRY {\n  BODY: leg\n",
         {"Unable to read GEOMETRY section \"arm\".", "Unable to read MATERIAL_GROUP section.",
          "Unable to read POLYGONS section.", "Invalid vertex index value."}},
        {"a material defined below the geometry naming it", kMaterialAndGroup + bodies + armAndHand +
             verticesSection("leg_v") + geometrySection("leg", "leg_v", "late") + "MATERIAL {\n  NAME: late\n}\n",
         {"Unable to read GEOMETRY section \"leg\".", "Unable to read MATERIAL_GROUP section.",
          "Non-existant material 'late' specified in MATERIAL_GROUP section.",
          "Duplicate vertex in polygon removed.", "Duplicate vertex in polygon removed."}},
        {"a vertex set after an INCLUDE", kMaterialAndGroup + bodies + armAndHand +
             "INCLUDE {\n  FILE_NAME: more.mdl\n}\n" + verticesSection("leg_v"),
         {"VERTICES cannot occur after an INCLUDE section.", "Duplicate vertex in polygon removed.",
          "Duplicate vertex in polygon removed."}},
        {"a file cut inside its last section", kMaterialAndGroup + bodies + armAndHand + "GEOMETRY {\n  BODY: leg\n",
         {"Hit end of file without reading '}' for tag GEOMETRY", "Duplicate vertex in polygon removed.",
          "Duplicate vertex in polygon removed."}},
        {"the end checks report the first geometry that fails them", kMaterialAndGroup + bodies + armAndHand +
             verticesSection("leg_v") + geometrySection("leg", "leg_v", "skin", "1 2 3 9") +
             geometrySection("nobody", "leg_v", "skin") + geometrySection("leg", "leg_v", "skin", "1 2 3 7"),
         {"Invlalid vertex in GEOMETRY for body leg.", "A POLYGON references a vertex (9) that does not exist.",
          "Duplicate vertex in polygon removed.", "Duplicate vertex in polygon removed."}},
        {"an undefined body ahead of a bad vertex is the failure reported", kMaterialAndGroup + bodies +
             armAndHand + verticesSection("leg_v") + geometrySection("nobody", "leg_v", "skin") +
             geometrySection("leg", "leg_v", "skin", "1 2 3 9"),
         {"A GEOMETRY section specifies an undefined body name (nobody).", "Duplicate vertex in polygon removed.",
          "Duplicate vertex in polygon removed."}},
        {"a body after the geometry sections waits for them", kMaterialAndGroup + bodies + armAndHand +
             verticesSection("leg_v", "0 0 0\n1 x 0\n") + bodySection("foot", "nowhere"),
         {"Unable to read \"leg_v\" VERTICES section.", "Unable to read COORDINATES section.",
          "Invalid float value.", "Duplicate vertex in polygon removed.", "Duplicate vertex in polygon removed."}},
    };
    for (const Case& c : cases) {
        const Reading inTurn = readWithPool(kHeader + c.sections, 1);
        const Reading parallel = readWithPool(kHeader + c.sections, 4);
        // The run on one thread is held against the table, and the run on four against the first
        // run. The written text covers the data, which also shows that a failing model stores the
        // same records either way.
        EXPECT_EQ(inTurn.messages, c.messages) << c.what;
        EXPECT_EQ(parallel.messages, inTurn.messages) << c.what;
        EXPECT_EQ(parallel.written, inTurn.written) << c.what;
    }
}

// The end checks' messages go to the list they are given, on one thread and
// on several, and to none when none is given.
TEST_F(KaModelDataFile, TheEndChecksReportOnTheListGiven) {
    // The model that is read has nothing to report, so the geometry added by hand below is the
    // only cause for a message. It comes third, behind two that pass the check.
    KaModelData data;
    readModelText(data, kHeader + kMaterialAndGroup + bodySection("arm", "GLOBAL") + verticesSection("arm_v") +
                            geometrySection("arm", "arm_v", "skin") + geometrySection("arm", "arm_v", "skin"));
    ASSERT_EQ(globalTexts(), Messages{});
    KaMDGeometry stray;
    stray.body = "nobody";
    data.addGeometry(stray);
    const Messages expected{"A GEOMETRY section specifies an undefined body name (nobody)."};
    for (int threads : {1, 4}) {
        const figmerge_test::PoolSize size(threads);
        // One marker is put on the global list and another on the local one. If the check reported
        // in the wrong place, or replaced what a list held, one of the two comparisons would
        // change.
        ktReportWarning("held");
        KtMessageList list;
        list.addWarning("before");
        data.checkReferences(&list);
        Messages onList;
        // The list is walked from its head, which holds the newest message, so "before" has to
        // come last.
        for (const KtMessage* message = list.head(); message; message = message->next())
            onList.push_back(message->text().c_str());
        Messages withBefore = expected;
        withBefore.push_back("before");
        EXPECT_EQ(onList, withBefore) << threads;
        EXPECT_EQ(globalTexts(), Messages{"held"}) << threads;
        // Without a list the messages go nowhere. In particular they do not fall back to the
        // global list, which still holds just the marker.
        data.checkReferences(nullptr);
        EXPECT_EQ(globalTexts(), Messages{"held"}) << threads;
        ktGlobalMessages.clear();
    }
}

// Answers true from the given call on and counts the calls.
struct CancelCounter {
    // Counts across a whole reading, so a new counter is made for each run.
    int calls = 0;
    // The number of the first call that asks for a stop. With 2 the first call answers 1 >= 2,
    // which is false, and the second one true. The value 0 would cancel at the very first call.
    int cancelFrom = 0;
    // Static because the hook is a plain function pointer with an untyped argument. The counter
    // comes in through that argument, and the count is raised before the comparison, so calls are
    // numbered from 1.
    static bool check(void* data) {
        auto* counter = static_cast<CancelCounter*>(data);
        return ++counter->calls >= counter->cancelFrom;
    }
};

TEST_F(KaModelDataFile, TheCancelCheckSeesTheSectionsInTurnWhateverThePoolSize) {
    // Two sections from kMaterialAndGroup and 90 vertex sets make 92 sections, enough to pass the
    // checks after 40 and 80 but not a third one after 120.
    std::string many = kMaterialAndGroup;
    for (int i = 0; i < 90; ++i) many += verticesSection("v" + std::to_string(i));
    // The bad set v70 is the 71st vertex set and therefore section 73. That lies after the first
    // check and before the second.
    std::string failing = kMaterialAndGroup;
    for (int i = 0; i < 90; ++i)
        failing += i == 70 ? verticesSection("v70", "1 x 0\n") : verticesSection("v" + std::to_string(i));
    struct Case {
        const char* what;
        std::string sections;
        int cancelFrom;
        // How often the check has to be asked. With a failure at section 73 it is asked once, even
        // if the pool has already parsed sections beyond the 80th.
        int calls;
        // How many vertex sets stay stored. A stop after section 80 leaves 80 - 2 = 78, and the
        // failure at v70 leaves v0 to v69, which are 70.
        int vertexSets;
    };
    // The checks come after sections 40 and 80; the material and the slider
    // group are the first two.
    const std::vector<Case> cases = {
        {"never canceled", many, 100, 2, 90},
        {"canceled at the second check", many, 2, 2, 78},
        {"a failure before the second check", failing, 2, 1, 70},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 4}) {
            const figmerge_test::PoolSize size(threads);
            CancelCounter counter;
            counter.cancelFrom = c.cancelFrom;
            // The hook keeps the address of a local object, so it has to be removed again before
            // the counter's scope ends.
            ktSetCancelCheck(&CancelCounter::check, &counter);
            KaModelData data;
            readModelText(data, kHeader + c.sections);
            ktSetCancelCheck(nullptr, nullptr);
            EXPECT_EQ(counter.calls, c.calls) << c.what << ", " << threads << " threads";
            EXPECT_EQ(data.vertexSets.count, c.vertexSets) << c.what << ", " << threads << " threads";
            ktGlobalMessages.clear();
        }
    }
}

// The values are picked for their written form. Negative zero stays "-0" in the translation but
// becomes "0" in the rotation, 1e-7 gets an exponent and 100000 does not. The order 2, 1, 3 comes
// out as Y X Z. No id was set, so there is no ID line.
TEST_F(KaModelDataFile, WritesBodiesInTheirFixedLayout) {
    KaModelData data;
    KaMDBody arm;
    arm.name = "arm";
    arm.parentName = "GLOBAL";
    arm.coordinateSystem.translation = KtPoint{-0.0f, 1e-7f, 100000.0f};
    arm.coordinateSystem.rotation = KtPoint{-0.0f, 0.1f, -0.0f};
    arm.coordinateSystem.rotationOrder.data[0] = 2;
    arm.coordinateSystem.rotationOrder.data[1] = 1;
    arm.coordinateSystem.rotationOrder.data[2] = 3;
    data.addBody(arm);
    EXPECT_EQ(writtenText(data), kHeader + "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
                                           "BODY {\n  NAME: arm\n  COORDINATE_SYSTEM {\n    TRANSLATION: -0 1e-07 100000\n"
                                           "    ROTATION: 0 0.1 0 Y X Z\n  }\n  PARENT_NAME: GLOBAL\n}\n");
}

// An absent name that the reader would give back as the empty name is not
// written: the record would not read back as it was.
TEST_F(KaModelDataFile, AbsentNamesThatWouldReadBackEmptyAreRefused) {
    const struct {
        const char* what;
        void (*put)(KaModelData&);
    } cases[] = {
        {"body name", [](KaModelData& d) { d.bodies.data[0]->name = KtStr(); }},
        {"material name", [](KaModelData& d) { d.materials.data[0]->name = KtStr(); }},
        {"texture name", [](KaModelData& d) { d.materials.data[0]->textures.data[0].name = KtStr(); }},
        {"INCLUDE file name", [](KaModelData& d) { d.includes.data[0]->fileName = KtStr(); }},
        {"INCLUDE suffix", [](KaModelData& d) { d.includes.data[0]->bodyNameSuffix = KtStr(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KaModelData data;
        KaMDBody body;
        body.name = "arm";
        body.parentName = "GLOBAL";
        data.addBody(body);
        KaMDMaterial material;
        material.name = "skin";
        KaMDTexture texture;
        texture.name = "/t/wood.png";
        material.textures.append(texture);
        data.addMaterial(material);
        KaMDInclude include;
        include.fileName = "/m/legs.mdl";
        data.addInclude(include);
        // The unchanged data must be writable, or the refusal below would prove nothing about the
        // name that is taken away. The include's suffix is left at its default here, so that
        // default is not an absent string.
        ASSERT_NE(writtenText(data), "");
        ASSERT_EQ(globalTexts(), Messages{});

        c.put(data);
        EXPECT_EQ(writtenText(data), "");
        // An absent name appears in the message as an empty one, so the text is the same for all
        // rows and the trace has to tell them apart.
        EXPECT_EQ(globalTexts(), Messages{"The name \"\" would not read back as it is."});
        ktGlobalMessages.clear();
    }
}

// Written by itself the block stands two columns in and its entries four. The offset may be
// negative and is written with its sign.
TEST_F(KaModelDataFile, NestedIncludeBlockIsIndented) {
    KaMDInclude include;
    include.fileName = "/m/a.mdl";
    include.bodyIdOffset = -3;
    include.bodyNameSuffix = "_R";
    std::ostringstream out;
    include.write(out);
    EXPECT_EQ(out.str(), "  INCLUDE {\n    FILE_NAME: /m/a.mdl\n    BODY_ID_OFFSET: -3\n"
                         "    BODY_NAME_SUFFIX: _R\n  }\n");
}

// Clearing brings the length unit back to INCHES, so there is a unit for the writer to name. The
// scale 2 that was read is still there afterwards, and the expected text includes it.
TEST_F(KaModelDataFile, ClearedDataStaysWritable) {
    KaModelData data;
    readModelText(data, kHeader + "UNITS {\n  LENGTH: 2 METERS\n}\n");
    data.clear();
    EXPECT_EQ(writtenText(data), kHeader + "UNITS {\n  LENGTH: 2 INCHES\n  ANGLE: 1 RADIANS\n}\n");
    EXPECT_EQ(globalTexts(), Messages{});
}

TEST_F(KaModelDataFile, RelativeTextureNamesJoinTheAbsoluteDirectoryOfTheFile) {
    // The value ends in a slash and the reference below adds another. The expected
    // "/srv/images/sky.jpg" has one, so the two are merged when the variable is put in.
    platform_test::ScopedEnv images("FIGMERGE_IMAGES", "/srv/images/");
    const std::string model = kHeader + "MATERIAL {\n  NAME: skin\n"
                                        "  TEXTURE {\n    NAME: skin.jpg\n    ALPHA_OVERRIDE_IMAGE: sub/alpha.jpg\n  }\n"
                                        "  TEXTURE {\n    NAME: /abs/skin.jpg\n  }\n"
                                        "  TEXTURE {\n    NAME: $FIGMERGE_IMAGES/sky.jpg\n  }\n}\n";
    // Gives two entries for each texture, its name and its override image. Index 0 is therefore
    // the first texture's name, and "<null>" marks a texture without an override image.
    const auto textures = [](const KaModelData& data) {
        std::vector<std::string> out;
        for (const KaMDTexture& texture : data.materials.data[0]->textures) {
            out.push_back(text(texture.name));
            out.push_back(text(texture.alphaOverrideImage));
        }
        return out;
    };

    KaModelData fromDirectory;
    // Relative names, for the texture and its override image alike, are joined to the given
    // directory. The name that begins with a slash and the one that begins with a variable stay
    // free of it.
    readModelText(fromDirectory, model, "/data/m");
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(textures(fromDirectory), (std::vector<std::string>{"/data/m/skin.jpg", "/data/m/sub/alpha.jpg",
                                                                 "/abs/skin.jpg", "<null>", "/srv/images/sky.jpg",
                                                                 "<null>"}));

    figmerge_test::TempDir dir;
    // Declared after dir, so it is destroyed first and the working directory is no longer tied to
    // the temporary one when that goes away.
    platform_test::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(figmerge_test::writeFile(dir.file("m.mdl"), model));
    char here[4096];
    // The expected directory is asked of the system and not taken from dir.path(), because the two
    // may differ when the temporary directory is reached through a symbolic link.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    KaModelData fromBareName;
    fromBareName.readFile("m.mdl", false);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(textures(fromBareName)[0], std::string(here) + "/skin.jpg");

    KaModelData withoutDirectory;
    KtISStream in(model.c_str());
    // With a null directory there is nothing to join, and the relative name stays as it stands in
    // the text.
    withoutDirectory.readWithHeader(in, KtStr(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(textures(withoutDirectory)[0], "skin.jpg");
}

TEST_F(KaModelDataFile, StoredPathsInTheDataDirectoryAreWrittenThroughItsVariable) {
    const KtStr variable = KtAppDirs::dataDirVarName();
    const std::string dataDir = text(KtAppDirs::dataDir());
    KaModelData data;
    KaMDMaterial material;
    material.name = "skin";
    KaMDTexture texture;
    // The data directory's string ends in a slash, so the rest of the path is added without one. A
    // separator here would give a doubled slash.
    texture.name = KtStr((dataDir + "model/skin.jpg").c_str());
    texture.unit = 3;
    material.textures.append(texture);
    data.addMaterial(material);
    KaMDInclude include;
    include.fileName = KtStr((dataDir + "model/arm.mdl").c_str());
    data.addInclude(include);

    const std::string written = writtenText(data);
    const std::string reference = "$" + text(variable) + "/model/";
    EXPECT_NE(written.find("    NAME: " + reference + "skin.jpg\n    UNIT: 3\n"), std::string::npos) << written;
    EXPECT_NE(written.find("  FILE_NAME: " + reference + "arm.mdl\n"), std::string::npos) << written;
    // The variable is put in on the way out and does not touch the record, which still holds the
    // full path after writing.
    EXPECT_EQ(text(data.materials.data[0]->textures.data[0].name), dataDir + "model/skin.jpg");

    KaModelData reread;
    readModelText(reread, written);
    ASSERT_EQ(globalTexts(), Messages{});
    // Reading the reference gives the full path again, so a stored path survives the round trip
    // although the text names the directory through its variable.
    EXPECT_EQ(text(reread.materials.data[0]->textures.data[0].name), dataDir + "model/skin.jpg");
    EXPECT_EQ(text(reread.includes.data[0]->fileName), dataDir + "model/arm.mdl");
}

// The message about the path is added last and so comes first in the list. A file that cannot be
// opened has a line of its own in that place, "Unable to open", since nothing was read from it.
TEST_F(KaModelDataFile, ReadFileReportsThePathOnTopOfTheCauses) {
    figmerge_test::TempDir dir;
    const std::string old = dir.file("old.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(old, "Kel Graphic Model File\nv1.30\n"));
    KaModelData data;
    data.readFile(old.c_str(), false);
    EXPECT_EQ(globalTexts(), (Messages{"Unable to read '" + old + "'.", "File is not a valid Kel Graphic Model File.",
                                          "Unsupported datafile version 1.30. Application supports version 2.00."}));

    ktGlobalMessages.clear();
    const std::string bad = dir.file("bad.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(bad, kHeader + "LIGHT: on\n"));
    data.readFile(bad.c_str(), false);
    EXPECT_EQ(globalTexts(), (Messages{"Unable to read '" + bad + "'.", "Unrecognized key word \"LIGHT\"."}));

    ktGlobalMessages.clear();
    const std::string missing = dir.file("missing.mdl");
    data.readFile(missing.c_str(), false);
    EXPECT_EQ(globalTexts(), (Messages{"Unable to open \"" + missing + "\".", "File does not exist."}));
}

// The writer is given a name ending in ".gz". The second reading asks for "out.mdl", which was not
// created: the reader has to find the compressed file beside that name by itself.
TEST_F(KaModelDataFile, WritesAndReadsCompressedFiles) {
    figmerge_test::TempDir dir;
    KaModelData data;
    data.readFile(figmerge_test::dataPath("sections.mdl").c_str(), false);
    const std::string path = dir.file("out.mdl.gz");
    data.writeFile(path.c_str());
    ASSERT_EQ(globalTexts(), Messages{});

    KaModelData byName;
    byName.readFile(path.c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    expectSectionsFixture(byName);

    KaModelData byVariant;
    byVariant.readFile(dir.file("out.mdl").c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});
    expectSectionsFixture(byVariant);
}

TEST_F(KaModelDataFile, FailedWriteLeavesTheOldFileAsItWas) {
    figmerge_test::TempDir dir;
    KaModelData data;
    data.readFile(figmerge_test::dataPath("sections.mdl").c_str(), false);
    ASSERT_EQ(globalTexts(), Messages{});

    const std::string target = dir.file("out.mdl.gz");
    ASSERT_TRUE(figmerge_test::writeFile(target, "old contents"));
    {
        figmerge_test::TempDir bin;
        // Stands in for the real gzip. It takes in all its input before it fails, so the writer's
        // output is accepted in full and the failure shows in the exit status. It calls cat by its
        // full path because PATH holds just this directory.
        figmerge_test::writeFile(bin.file("gzip"), "#!/bin/sh\n/bin/cat >/dev/null\nexit 1\n");
        // Without the execute permission the script could not be started as a command, and the
        // test would meet another failure than the intended one.
        chmod(bin.file("gzip").c_str(), 0755);
        platform_test::ScopedEnv path("PATH", bin.path().c_str());
        data.writeFile(target.c_str());
    }
    const Messages messages = globalTexts();
    ASSERT_FALSE(messages.empty());
    // Only the newest message is fixed here; what lies below it describes the cause and is left
    // open.
    EXPECT_EQ(messages.front(), "Unable to write '" + target + "'.");
    // A failed compression must not have touched the target, so the old contents are compared in
    // full.
    EXPECT_EQ(figmerge_test::readFile(target), "old contents");

    ktGlobalMessages.clear();
    // Neither the directory nor its parents exist, so the failure comes before any text is written
    // and is reported as a failure to open.
    const std::string nowhere = dir.file("no/such/dir/out.mdl");
    data.writeFile(nowhere.c_str());
    const Messages openMessages = globalTexts();
    ASSERT_FALSE(openMessages.empty());
    EXPECT_EQ(openMessages.front(), "Unable to open '" + nowhere + "'.");
}

// A model of a few MiB: bodies of coordinatesPerBody vertices each, with
// effects and polygons.
std::string largeModelText(int coordinatesPerBody) {
    std::string text = kHeader + "MATERIAL {\n  NAME: skin\n}\nSLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n";
    // The number of bodies is fixed, so coordinatesPerBody alone moves the place in the text where
    // the sections change from vertex sets to geometries.
    const int bodies = 24;
    for (int b = 1; b <= bodies; ++b)
        text += "BODY {\n  NAME: part" + std::to_string(b) +
                "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
                "  PARENT_NAME: GLOBAL\n}\n";
    for (int b = 1; b <= bodies; ++b) {
        text += "VERTICES {\n  NAME: part" + std::to_string(b) + "_vertices\n  COORDINATES {\n";
        for (int v = 0; v < coordinatesPerBody; ++v)
            text += "    " + std::to_string(v % 97) + ".125 " + std::to_string(v) + " -" + std::to_string(b) + ".5\n";
        text += "  }\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n";
        for (int v = 1; v <= 300; ++v) text += "        0 1 0 " + std::to_string(v) + "\n";
        text += "      }\n    }\n  }\n}\n";
    }
    for (int b = 1; b <= bodies; ++b) {
        text += "GEOMETRY {\n  BODY: part" + std::to_string(b) + "\n  VERTICES: part" + std::to_string(b) +
                "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n";
        // Makes triangles that share a corner with their neighbour: 1 2 3, then 3 4 5, and so on.
        // The bound keeps the last corner inside the list; with 3000 vertices the last triangle is
        // 2997 2998 2999.
        for (int v = 1; v + 2 <= coordinatesPerBody; v += 2)
            text += "      " + std::to_string(v) + " " + std::to_string(v + 1) + " " + std::to_string(v + 2) + "\n";
        text += "    }\n  }\n}\n";
    }
    return text;
}

// writeFile makes the geometry sections ahead of its stream on the task
// pool: the file, and a device that fills up, must see what a writer on one
// thread gives them. The device's first failed write shows at the stream's
// next block, 2 MiB into the file: the sizes put that byte into a
// coordinate list, an EFFECTS block and a MATERIAL_GROUP.
TEST_F(KaModelDataFile, WritingOnOneThreadOrOnFourGivesTheSameFileAndTheSameFailure) {
    // One row for each kind of block in which the write may fail. With 4200 vertices a body the
    // failure falls into a coordinate list, with 4035 into an EFFECTS block. With 3000 the vertex
    // sets are over before that point, and it falls into a GEOMETRY. A change in the layout that
    // the writer uses, or in largeModelText, moves these places and calls for new sizes.
    struct Case {
        int coordinatesPerBody;
        Messages failure;  // below "Unable to write '/dev/full'."
    };
    const Case cases[] = {
        {4200, {"Unable to write VERTICES section.", "Unable to write file.", "No space left on device"}},
        {4035,
         {"Unable to write VERTICES section.", "Unable to write EFFECTS section.", "Unable to write BLEND effect.",
          "Unable to write file.", "No space left on device"}},
        {3000,
         {"Unable to write GEOMETRY section.", "Unable to write MATERIAL_GROUP section.", "Unable to write file.",
          "No space left on device"}},
    };
    figmerge_test::TempDir dir;
    for (const Case& c : cases) {
        KaModelData data;
        readModelText(data, largeModelText(c.coordinatesPerBody));
        ASSERT_EQ(globalTexts(), Messages{});
        std::string files[2];
        Messages failures[2];
        // Run 0 has one thread and is the reference, run 1 has four. Both write the same data
        // object, so a difference can come only from the way of writing.
        for (int run = 0; run < 2; ++run) {
            const figmerge_test::PoolSize size(run == 0 ? 1 : 4);
            const std::string path = dir.file("out" + std::to_string(run) + ".mdl");
            data.writeFile(path.c_str());
            // The list has to be empty before the second write, as its messages are taken over as
            // a whole below.
            EXPECT_EQ(globalTexts(), Messages{});
            files[run] = figmerge_test::readFile(path);
            // On Linux this device can be opened like a file but refuses each write with "No space
            // left on device", so the failure comes without filling a real disk.
            data.writeFile("/dev/full");
            failures[run] = globalTexts();
            ktGlobalMessages.clear();
        }
        // Compared as a plain truth value, so a mismatch does not print two texts of a few MiB.
        EXPECT_TRUE(files[1] == files[0]) << c.coordinatesPerBody;
        Messages expected{"Unable to write '/dev/full'."};
        expected.insert(expected.end(), c.failure.begin(), c.failure.end());
        // The chain of the run on one thread is fixed by the table, and the run on four must give
        // the same chain, down to the section named in it.
        EXPECT_EQ(failures[0], expected) << c.coordinatesPerBody;
        EXPECT_EQ(failures[1], failures[0]) << c.coordinatesPerBody;
    }
}

}  // namespace
