/*
 * Tests a material as a value and as a text record. Attributes are added through typed functions
 * or by copying, then compared through a compact text form; records are written to and read from
 * string streams, and failures are checked through the global message list. A reader has to be
 * given the data-file version before it reads, because texture support depends on it. The
 * remaining tests cover deep copies, equality, the search for an equal material and write errors
 * at chosen places in the record.
 */
#include "model/KaMaterial.h"

#include "model/RecordTestSupport.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using model_test::globalTexts;
using Texts = std::vector<std::string>;

using KaMaterialTest = figmerge_test::GlobalMessagesTest;

// The material read from a record body, with the given data-file version.
KaMaterial readMaterial(const std::string& body, float version = 1.3f) {
    KaMaterial material;
    // The version must be set before read(), which checks it when it meets a texture. The body
    // starts at the id, without the leading 'M' that write() puts out.
    material.dataFileVersion = version;
    std::istringstream in(body);
    material.read(in);
    return material;
}

std::string written(const KaMaterial& material) {
    std::ostringstream out;
    material.write(out);
    return out.str();
}

// One line per attribute: kind, then its value.
std::string describeAttributes(const KaMaterial& material) {
    std::ostringstream out;
    for (const Ka_MatAttr* attr : KtListRange(material.attributes)) {
        out << attr->kind << ':';
        // The class decides the format: three numbers for a colour, one for a single value. The
        // cast to a reference in the other branch throws std::bad_cast for an attribute of neither
        // class, so a wrong object cannot pass unnoticed.
        if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(attr))
            out << color->r << ',' << color->g << ',' << color->b;
        else
            out << dynamic_cast<const Ka_MatFAttr&>(*attr).value;
        out << ';';
    }
    return out.str();
}

// A material with every kind of attribute, a texture and the flag.
KaMaterial skinMaterial() {
    KaMaterial material;
    material.id = 4;
    material.name = "skin";
    // The order of these calls matters to the tests: emission ends up at the head of the list and
    // alpha at the end, and equality is checked in list order.
    material.addAttribute(KaMatEmissionAttr(0, 0, 0));
    material.addAttribute(KaMatAmbientAttr(0.1f, 0.2f, 0.3f));
    material.addAttribute(KaMatDiffuseAttr(0.5f, 0.25f, 1));
    material.addAttribute(KaMatSpecularAttr(1, 1, 1));
    material.addAttribute(KaMatShininessAttr(20));
    material.addAttribute(KaMatAlphaAttr(0.5f));
    KaTexture texture;
    texture.fileName = "skin.rgb";
    material.textures.append(texture);
    material.transparent = true;
    return material;
}

TEST_F(KaMaterialTest, Defaults) {
    KaMaterial material;
    EXPECT_EQ(material.dataFileVersion, 0);
    EXPECT_EQ(material.id, 0);
    EXPECT_TRUE(material.name.isNull());
    EXPECT_EQ(material.attributes.count, 0);
    EXPECT_EQ(material.textures.count, 0);
    EXPECT_FALSE(material.transparent);
}

TEST_F(KaMaterialTest, AddFunctionsAppendAttributesOfTheirKind) {
    KaMaterial material;
    EXPECT_EQ(material.addEmissionAttr()->kind, 0);
    EXPECT_EQ(material.addAmbientAttr()->kind, 1);
    KaMatDiffuseAttr* diffuse = material.addDiffuseAttr();
    EXPECT_EQ(material.addSpecularAttr()->kind, 3);
    // The add functions return the attribute held by the material, so a value set through the
    // pointer shows up in the description below.
    material.addShininessAttr()->value = 8;
    material.addAlphaAttr()->value = 1;
    EXPECT_EQ(diffuse->r, 0);
    EXPECT_EQ(diffuse->g, 0);
    EXPECT_EQ(diffuse->b, 0);
    EXPECT_EQ(describeAttributes(material), "0:0,0,0;1:0,0,0;2:0,0,0;3:0,0,0;4:8;5:1;");
}

TEST_F(KaMaterialTest, AddAttributeCopiesKindsZeroToFiveOnly) {
    KaMaterial material;
    KaMatDiffuseAttr diffuse(0.5f, 0.25f, 1);
    Ka_MatAttr* copy = material.addAttribute(diffuse);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &diffuse);
    EXPECT_NE(dynamic_cast<KaMatDiffuseAttr*>(copy), nullptr);

    KaMatAlphaAttr strange(1);
    // The object is still an alpha attribute, but its kind is outside 0 to 5. addAttribute goes by
    // the kind, returns null and leaves the count at 1.
    strange.kind = 6;
    EXPECT_EQ(material.addAttribute(strange), nullptr);
    EXPECT_EQ(material.attributes.count, 1);
}

TEST_F(KaMaterialTest, CopiesAreDeepAndAssignmentReplaces) {
    KaMaterial original = skinMaterial();
    original.dataFileVersion = 1.2f;
    KaMaterial copy(original);
    EXPECT_EQ(copy.id, 4);
    EXPECT_EQ(copy.name, "skin");
    EXPECT_EQ(copy.dataFileVersion, 1.2f);
    EXPECT_TRUE(copy.transparent);
    EXPECT_EQ(describeAttributes(copy), describeAttributes(original));
    ASSERT_EQ(copy.textures.count, 1);
    EXPECT_TRUE(copy.textures.data[0] == original.textures.data[0]);

    // The copy owns attributes of its own.
    static_cast<Ka_MatFAttr*>(copy.attributes.cellOf(copy.attributes.lastNode()))->value = 0.75f;
    EXPECT_EQ(describeAttributes(original), "0:0,0,0;1:0.1,0.2,0.3;2:0.5,0.25,1;3:1,1,1;4:20;5:0.5;");

    KaMaterial target;
    // The target starts with an id, an attribute and two textures of its own. Assignment has to
    // replace them: one texture must remain, not three.
    target.id = 9;
    target.addAmbientAttr();
    target.textures.append(KaTexture());
    target.textures.append(KaTexture());
    target = original;
    EXPECT_EQ(target.id, 4);
    EXPECT_EQ(describeAttributes(target), describeAttributes(original));
    EXPECT_EQ(target.textures.count, 1);
}

TEST_F(KaMaterialTest, SelfAssignmentKeepsTheMaterial) {
    KaMaterial material = skinMaterial();
    // The description is taken beforehand because, after a faulty self-assignment, there would be
    // nothing left to compare with.
    const std::string before = describeAttributes(material);
    KaMaterial& alias = material;
    material = alias;
    EXPECT_EQ(material.id, 4);
    EXPECT_EQ(material.name, "skin");
    EXPECT_EQ(describeAttributes(material), before);
    EXPECT_EQ(material.textures.count, 1);
}

TEST_F(KaMaterialTest, ClearKeepsVersionFlagAndTextures) {
    KaMaterial material = skinMaterial();
    material.dataFileVersion = 1.3f;
    // clear() resets the id, the name and the attributes. Code that reuses a material for another
    // record has to reset the flag and the textures itself.
    material.clear();
    EXPECT_EQ(material.id, 0);
    EXPECT_TRUE(material.name.isNull());
    EXPECT_EQ(material.attributes.count, 0);
    EXPECT_EQ(material.dataFileVersion, 1.3f);
    EXPECT_TRUE(material.transparent);
    EXPECT_EQ(material.textures.count, 1);
}

TEST_F(KaMaterialTest, WriteGivesTheRecordLayout) {
    KaMaterial material;
    material.id = 12;
    material.name = "wood";
    material.addAttribute(KaMatDiffuseAttr(0.5f, 0.25f, 1));
    material.addAttribute(KaMatShininessAttr(20));
    material.addAttribute(KaMatAlphaAttr(0.5f));
    KaTexture texture;
    texture.fileName = "wood.rgb";
    material.textures.append(texture);
    material.transparent = true;
    std::ostringstream out;
    // A precision of 2 would print 0.50. The six decimals expected below show that the writer does
    // not depend on the stream's earlier settings.
    out.precision(2);  // the writer sets its own precision
    material.write(out);
    // An attribute line starts with the type id, not the kind: diffuse is 3, shininess 5 and alpha
    // 7. Code 100 opens the texture, whose parameter list ends with -1, 101 carries the
    // transparency flag and 0 ends the record.
    EXPECT_EQ(out.str(),
              "M   12  wood\n"
              "3   0.500000   0.250000   1.000000\n"
              "5   20.000000\n"
              "7   0.500000\n"
              "100 1 \"wood.rgb\"\n"
              "-1\n"
              "101 1\n"
              "0\n");
    // The writer leaves fixed notation switched on in the caller's stream, so numbers written
    // afterwards are affected as well.
    EXPECT_TRUE(out.flags() & std::ios::fixed);
}

struct ReadCase {
    const char* body;
    float version;
    int id;
    const char* name;  // null: the name stays null
    const char* attributes;
    int textures;
    bool transparent;
    Texts messages;
};

TEST_F(KaMaterialTest, ReadRecordBodies) {
    // A record without a name gets one made from its id, so id 7 gives "material_7" and -2 gives
    // "material_-2". Blanks inside a name are dropped, which turns "red  skin " into "redskin".
    // For code 101 a nonzero number sets the flag, as the case with 7 shows. The texture case
    // needs version 1.1, accepts single quotes and reads parameters up to -1.
    const ReadCase cases[] = {
        {"7\n0\n", 1.0f, 7, "material_7", "", 0, false, {}},
        {"3 red  skin \n0", 1.0f, 3, "redskin", "", 0, false, {}},
        {"-2\t\n0", 1.0f, -2, "material_-2", "", 0, false, {}},
        // Spacing and line breaks between numbers do not matter.
        {"1 skin\n1 0.1\n 0.2 0.3 2 0 0 0 3 0.5 0.25 1\n4 1 1 1 5 20\n7 0.5\n0\n", 1.0f, 1, "skin",
         "0:0.1,0.2,0.3;1:0,0,0;2:0.5,0.25,1;3:1,1,1;4:20;5:0.5;", 0, false, {}},
        {"1 m\n101 0\n0", 1.0f, 1, "m", "", 0, false, {}},
        {"1 m\n101 7\n0", 1.0f, 1, "m", "", 0, true, {}},
        {"1 m\n100 1 'wood.rgb' 4 5 -1\n0", 1.1f, 1, "m", "", 1, false, {}},
        // Reading stops at the end mark.
        {"1 m\n0\n1 1 1 1", 1.0f, 1, "m", "", 0, false, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.body);
        // The message list is global and would otherwise carry the messages of one case into the
        // next.
        ktGlobalMessages.clear();
        KaMaterial material = readMaterial(c.body, c.version);
        EXPECT_EQ(globalTexts(), c.messages);
        EXPECT_EQ(material.id, c.id);
        EXPECT_EQ(material.name, c.name);
        EXPECT_EQ(describeAttributes(material), c.attributes);
        EXPECT_EQ(material.textures.count, c.textures);
        EXPECT_EQ(material.transparent, c.transparent);
    }
}

TEST_F(KaMaterialTest, ReadErrorsStopTheRecord) {
    struct ErrorCase {
        const char* body;
        float version;
        const char* attributes;  // what was read before the error
        Texts messages;
    };
    // An attribute whose numbers cannot be read is not added, but those before it stay: in the
    // alpha case the diffuse colour remains as "2:1,1,1;". Texture failures give two messages,
    // with the general one listed before the detail. The version case is refused at 1.00 although
    // the texture text itself is well formed.
    const ErrorCase cases[] = {
        {"x", 1.3f, "", {"Unable to read id."}},
        {"5", 1.3f, "", {"Unable to read material name."}},
        {"5 m\n", 1.3f, "", {"Unable to read material attribute type."}},
        {"5 m\n1 0.1 0.2", 1.3f, "", {"Unable to read material emission attribute."}},
        {"5 m\n2 0.1 x", 1.3f, "", {"Unable to read material ambient attribute."}},
        {"5 m\n3", 1.3f, "", {"Unable to read material diffuse attribute."}},
        {"5 m\n4 1 1", 1.3f, "", {"Unable to read material specular attribute."}},
        {"5 m\n5 z", 1.3f, "", {"Unable to read material shininess attribute."}},
        {"5 m\n3 1 1 1\n7", 1.3f, "2:1,1,1;", {"Unable to read material alpha attribute."}},
        {"5 m\n6 1\n0", 1.3f, "", {"Unknown material attribute 6."}},
        // A failed flag read shows at the next attribute type.
        {"5 m\n101 x\n0", 1.3f, "", {"Unable to read material attribute type."}},
        {"5 m\n100 1 \"wood.rgb\" -1\n0", 1.0f, "",
         {"The data file version (1.00) does not support textures. Support for textures began with version 1.10."}},
        {"5 m\n100 1 \"wood.rgb\n\" -1\n0", 1.3f, "",
         {"Unable to read texture data.", "Unterminated texture file name."}},
        {"5 m\n100 2\n0", 1.3f, "", {"Unable to read texture data.", "Explicit texture images not implemented."}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.body);
        ktGlobalMessages.clear();
        KaMaterial material = readMaterial(c.body, c.version);
        EXPECT_EQ(globalTexts(), c.messages);
        EXPECT_EQ(describeAttributes(material), c.attributes);
    }
}

TEST_F(KaMaterialTest, NumbersBeyondTheFloatRangeAreRefusedWithTheAttributesMessage) {
    // The literal 3.4028235e38 rounds to the largest float, so both signs are still accepted.
    const KaMaterial largest = readMaterial("1 m\n3 0 -3.4028235e38 3.4028235e38\n0\n");
    EXPECT_TRUE(globalTexts().empty());
    std::ostringstream expected;
    // Both texts are printed with the stream's default six digits, so this compares the values as
    // 3.40282e+38 and not bit by bit.
    expected << "2:0," << -std::numeric_limits<float>::max() << ',' << std::numeric_limits<float>::max() << ';';
    EXPECT_EQ(describeAttributes(largest), expected.str());

    ktGlobalMessages.clear();
    readMaterial("1 m\n3 1e39 -1e39 0\n0\n");
    EXPECT_EQ(globalTexts(), (Texts{"Unable to read material diffuse attribute."}));
    ktGlobalMessages.clear();
    // 1e300 fits a double but not a float, so the limit that counts is the one of the type stored.
    readMaterial("1 m\n7 1e300\n0\n");
    EXPECT_EQ(globalTexts(), (Texts{"Unable to read material alpha attribute."}));
}

TEST_F(KaMaterialTest, AFailedTextureReadKeepsTheTexture) {
    KaMaterial material = readMaterial("5 m\n100 1 \"wood\n", 1.3f);
    // The closing quote is missing, so reading the texture fails. Its entry is in the list all the
    // same, with a null file name, and callers must expect such an entry after an error.
    ASSERT_EQ(material.textures.count, 1);
    EXPECT_TRUE(material.textures.data[0].fileName.isNull());
}

TEST_F(KaMaterialTest, RecordRoundTrips) {
    const KaMaterial original = skinMaterial();
    const std::string record = written(original);
    std::istringstream in(record);
    // read() expects the stream just after the record letter, so the 'M' is taken off first.
    char letter = 0;
    in >> letter;
    ASSERT_EQ(letter, 'M');
    KaMaterial back;
    // The record holds a texture, and 1.1 is the lowest version whose texture support the reader
    // accepts. With the default of 0 the read would stop there.
    back.dataFileVersion = 1.1f;
    back.read(in);
    EXPECT_FALSE(ktGlobalMessages.hasMessages()) << record;
    EXPECT_EQ(back.id, original.id);
    EXPECT_EQ(back.name, original.name);
    EXPECT_TRUE(back.attributesEqual(original));
    KtList<KaMaterial*> candidates;
    candidates.append(&back);
    // attributesEqual does not look at textures, so the search with true adds the check that the
    // texture came back as well.
    EXPECT_EQ(kaFindEqualMaterial(candidates, original, true), &back);
    // Written again, the record is the same text.
    EXPECT_EQ(written(back), record);
}

TEST_F(KaMaterialTest, AttributesEqualComparesFlagKindsAndValuesInOrder) {
    const KaMaterial base = skinMaterial();
    KaMaterial renamed = skinMaterial();
    // Id, name, version and textures are changed together, and the materials still count as equal.
    // What counts is the flag and the list of attributes.
    renamed.id = 99;
    renamed.name = "other";
    renamed.dataFileVersion = 1.3f;
    renamed.textures.freeAll();
    EXPECT_TRUE(renamed.attributesEqual(base));

    KaMaterial opaque = skinMaterial();
    opaque.transparent = false;
    EXPECT_FALSE(opaque.attributesEqual(base));

    KaMaterial shorter = skinMaterial();
    // The list cell holds a pointer, so the attribute is deleted first, while the cell can still
    // be reached, and the cell is removed afterwards.
    delete shorter.attributes.cellOf(shorter.attributes.lastNode());
    shorter.attributes.removeLast();
    EXPECT_FALSE(shorter.attributesEqual(base));

    KaMaterial changed = skinMaterial();
    // The head is the emission attribute with blue 0. A change of 0.001 is enough to break
    // equality, so values are compared without a tolerance of that size.
    static_cast<Ka_MatRGBAttr*>(changed.attributes.cellOf(changed.attributes.head))->b = 0.001f;
    EXPECT_FALSE(changed.attributesEqual(base));

    // The same attributes in another order.
    KaMaterial a, b;
    a.addAttribute(KaMatAmbientAttr(1, 1, 1));
    a.addAttribute(KaMatDiffuseAttr(1, 1, 1));
    b.addAttribute(KaMatDiffuseAttr(1, 1, 1));
    b.addAttribute(KaMatAmbientAttr(1, 1, 1));
    EXPECT_FALSE(a.attributesEqual(b));

    // A NaN equals nothing, itself included.
    KaMaterial withNaN;
    withNaN.addAttribute(KaMatAlphaAttr(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(withNaN.attributesEqual(withNaN));
}

TEST_F(KaMaterialTest, FindEqualMaterialReturnsTheFirstMatch) {
    KaMaterial different;
    different.addAttribute(KaMatAlphaAttr(1));
    KaMaterial untextured = skinMaterial();
    untextured.textures.freeAll();
    KaMaterial first = skinMaterial();
    KaMaterial second = skinMaterial();
    KtList<KaMaterial*> candidates;
    // The order of the candidates decides the results. Without texture comparison untextured
    // matches before first; with it untextured is passed over, and first wins over its twin
    // second.
    candidates.append(&different).append(&untextured).append(&first).append(&second);

    const KaMaterial wanted = skinMaterial();
    EXPECT_EQ(kaFindEqualMaterial(candidates, wanted, false), &untextured);
    EXPECT_EQ(kaFindEqualMaterial(candidates, wanted, true), &first);
    EXPECT_EQ(kaFindEqualMaterial(candidates, untextured, true), &untextured);

    KaMaterial otherTexture = skinMaterial();
    // File name and attributes still match; the different unit alone makes the texture unequal, so
    // no candidate is found.
    otherTexture.textures.data[0].unit = 2;
    EXPECT_EQ(kaFindEqualMaterial(candidates, otherTexture, true), nullptr);
    EXPECT_EQ(kaFindEqualMaterial(KtList<KaMaterial*>(), wanted, false), nullptr);
    EXPECT_EQ(candidates.count, 4);
}

TEST_F(KaMaterialTest, WriterReportsTheStepThatFailed) {
    const KaMaterial material = skinMaterial();
    const std::string record = written(material);
    struct FailCase {
        std::string failsIn;  // the text whose first character is refused
        Texts messages;
    };
    // Each text marks a step of the writer. Failures inside the texture give the general message
    // and then the detail, as when reading.
    const FailCase cases[] = {
        {"M   4", {"Unable to write id."}},
        {"  skin", {"Unable to write material name."}},
        {"3   0.5", {"Unable to write diffuse attribute type."}},
        {"0.500000   0.25", {"Unable to write diffuse attribute data."}},
        {"7   0.5", {"Unable to write alpha attribute type."}},
        {"100 1", {"Unable to write texture data.", "Unable to write texture type id."}},
        {"\"skin.rgb", {"Unable to write texture data.", "Unable to write texture file name."}},
        {"-1", {"Unable to write texture data.", "Unable to write texture parameters."}},
        {"101 1", {"Unable to write transparency attribute."}},
        {"0\n", {"Unable to write end of material."}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.failsIn);
        // The search runs from the end because some texts occur more than once. "0\n" also ends
        // the attribute lines, such as "0.500000\n", but its last occurrence is the end mark.
        const std::size_t at = record.rfind(c.failsIn);
        ASSERT_NE(at, std::string::npos);
        ktGlobalMessages.clear();
        model_test::LimitedStream out(at + 1);
        material.write(out);
        EXPECT_EQ(globalTexts(), c.messages);
    }
}

}  // namespace
