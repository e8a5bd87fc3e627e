// The legacy model file: the header check, reading every kind of object into
// the model with its checks and messages (the report of the last object read
// included), the finish that links the body tree, and the writer whose output
// reads back to an equal model, plainly and compressed.
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/streams/KtCompFStream.h"

#include "ElementTestSupport.h"
#include "LegacyModelSupport.h"
#include "support/SeededChoices.h"
#include "support/TestSupport.h"
#include "tests/toolkit/streams/CompStreamTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using element_test::messages;
using element_test::RecordOutput;
using figmerge_test::dataPath;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;
using Texts = std::vector<std::string>;

using KaModelLegacyTest = element_test::RecordTest;

// The writer puts out this same text for a model without objects, so tests compare against it. Its
// first line is 22 characters and a newline, its second is 6, 29 in all; the write failure test
// counts on these lengths.
const std::string header = "Kel Graphic Model File\nv1.30\n";

// Reads a legacy model as the model file entry point does: the header, its
// version into the model, then the objects. True when no error is pending.
bool readModel(KaModel& model, std::istream& in) {
    // The order matters: the version gates of readLegacy go by model.dataFileVersion, so the
    // header's version has to be in the model before the objects are read. When the header fails,
    // the model is not touched at all.
    float version = 0;
    if (!kaReadModelFileHeader(in, &version)) return false;
    model.dataFileVersion = version;
    model.readLegacy(in);
    // The result comes from the global messages and not from readLegacy, so a test that reads
    // again after a failed read clears ktGlobalMessages first. Warnings do not count: a file with
    // a body off the tree gives warnings and still returns true.
    return !ktErrorPending();
}

bool readModel(KaModel& model, const std::string& text) {
    std::istringstream in(text);
    return readModel(model, in);
}

// Gives an empty string when the writer refuses the model before its first byte, which the refusal
// tests compare with.
std::string legacyText(const KaModel& model) {
    std::ostringstream out;
    model.writeLegacy(out);
    return out.str();
}

// The body records "X" of one body, written to the letter.
std::string bodyRecord(const char* name, int id, int parentId, const char* row3 = "0 0 0") {
    // The parent's name is the fixed word "parent", because bodies are linked by parent id alone.
    // The three rows are the identity rotation, and row3 is the position, which lands in m[12] to
    // m[14] of the body's frame: "0.5 0.25 0" gives m[12] = 0.5 and m[13] = 0.25.
    std::ostringstream out;
    out << "   X\n " << name << "\n " << id << "\n parent\n " << parentId << "\n 1 0 0\n 0 1 0\n 0 0 1\n " << row3
        << "\n";
    return out.str();
}

// The position of element in the model's vector, -1 when it is not there.
template <class T>
int positionIn(const std::vector<T*>& vector, const T* element) {
    // Compares addresses, not contents, so two elements with equal values are still told apart.
    for (std::size_t i = 0; i < vector.size(); ++i)
        if (vector[i] == element) return static_cast<int>(i);
    return -1;
}

// The positions of a body's list entries in use in the model's vector.
template <class T>
std::string listPositions(const std::vector<T*>& list, std::uint64_t count, const std::vector<T*>& vector) {
    // Goes by the count and not by the size of the list, since a list may have room beyond its
    // entries in use. A body that holds just the model's second polygon gives "[ 1 ]", and an
    // entry that the model's vector lacks shows as -1.
    std::string text = "[";
    for (std::uint64_t i = 0; i < count; ++i) text += " " + std::to_string(positionIn(vector, list[i]));
    return text + " ]";
}

// Everything that makes two models equal for the legacy file: the body table
// and tree, each body's lists as positions in the model's vectors, and the
// record of every object.
std::string summary(const KaModel& model) {
    // Pointers differ between two models that are equal, so every link is turned into an id or a
    // position before it goes into the text. Two summaries can then be compared as plain strings.
    RecordOutput out;
    out << "version " << model.dataFileVersion << ", table of " << model.bodies.count << "\n";
    for (int j = 0; j < model.bodies.count; ++j) {
        const KaBody* body = model.bodies.data[j];
        // A slot without a body is passed over, but the difference is not lost: the size of the
        // table is in the first line and each body names its slot.
        if (!body) continue;
        // Both the parent id and the body really linked are shown, since they can differ: a body
        // whose parent id 9 is not defined gives "parent 9 linked to -1". The root gives -1 for
        // both.
        out << "slot " << j << ": id " << body->bodyId << " '" << body->bodyName.c_str() << "' parent "
            << body->parentBodyId << " linked to " << (body->parentBody ? body->parentBody->bodyId : -1)
            << ", children";
        for (const KaBodyObj* child : body->children) out << " " << child->bodyId;
        out << "\n  frame";
        for (float value : body->coordSystem.m) out << " " << value;
        out << "\n  polygons " << listPositions(body->polygonList, body->polygonCount, model.polygons)
            << " textured " << listPositions(body->texturedPolygonList, body->texturedPolygonCount,
                                               model.texturedPolygons)
            << " flexible "
            << listPositions(body->flexiblePolygonList, body->flexiblePolygonCount, model.flexiblePolygons)
            << " meshes " << listPositions(body->triangleMeshList, body->triangleMeshCount, model.triangleMeshes)
            << " textured meshes "
            << listPositions(body->texturedTriangleMeshList, body->texturedTriangleMeshCount,
                             model.texturedTriangleMeshes)
            << " bones " << listPositions(body->boneList, body->boneCount, model.bones) << "\n";
    }
    for (const KaMaterial* material : KtListRange(model.materials)) material->write(out);
    for (const KaLightingModel* lightingModel : KtListRange(model.lightingModels)) lightingModel->write(out);
    for (const KaLight* light : KtListRange(model.lights)) light->write(out);
    // Generic because each vector has its own element type. It follows every pointer without a
    // test, so a model with null entries in its vectors cannot be summarized.
    auto records = [&out](const auto& elements) {
        for (const auto* element : elements) element->write(out);
    };
    records(model.bones);
    records(model.polygons);
    records(model.texturedPolygons);
    records(model.flexiblePolygons);
    records(model.triangleMeshes);
    records(model.texturedTriangleMeshes);
    records(model.muscles);
    return out.str();
}

// --- Header ---------------------------------------------------------------------

TEST_F(KaModelLegacyTest, HeaderAcceptsLeadingPartsOfTheIdentifierAndVersionsOneToTwo) {
    struct Case {
        const char* text;
        bool passes;
        float version;
        const char* message;  // the only message, for a header that fails
    };
    // The first line passes when it is a leading part of the identifier, down to an empty line,
    // but one character more (a blank, a carriage return, an "s") or another case fails. Blanks
    // and empty lines before and after the "v" are skipped. The last case shows that the range is
    // tested on the exact number while the message rounds to two decimals: 0.999 is refused and
    // shown as 1.00.
    const Case cases[] = {
        {"Kel Graphic Model File\nv1.30\n", true, 1.3f, ""},
        {"Kel Graphic\nv1.0", true, 1.0f, ""},
        {"\nv1.5", true, 1.5f, ""},
        {"Kel Graphic Model File\n\n  v 2.0", true, 2.0f, ""},
        {"Kel Graphic Model File \nv1.3", false, 0, "Invalid datafile type."},
        {"Kel Graphic Model File\r\nv1.3", false, 0, "Invalid datafile type."},
        {"Kel Graphic Model Files\nv1.3", false, 0, "Invalid datafile type."},
        {"kel graphic model file\nv1.3", false, 0, "Invalid datafile type."},
        {"", false, 0, "Unable to read from file."},
        // 80 characters do not fit into the first line's 79.
        {"Kel Graphic Model File                                                          \nv1.3", false, 0,
         "Unable to read from file."},
        {"Kel Graphic Model File\n", false, 0, "Unable to read version identifier."},
        {"Kel Graphic Model File\nV1.3", false, 0, "Version identifier not found."},
        {"Kel Graphic Model File\nv", false, 0, "Unable to read datafile version number."},
        {"Kel Graphic Model File\nvone", false, 0, "Unable to read datafile version number."},
        {"Kel Graphic Model File\nv2.5", false, 0,
         "Unsupported datafile version 2.50. Application supports versions 1.00 through 2.00."},
        {"Kel Graphic Model File\nv0.999", false, 0,
         "Unsupported datafile version 1.00. Application supports versions 1.00 through 2.00."},
    };
    for (const Case& c : cases) {
        // Messages pile up in the global list, so without this a case would also see those of the
        // cases before it.
        ktGlobalMessages.clear();
        std::istringstream in(c.text);
        // No header can give -1, so finding it again after a failure proves that the caller's
        // variable was left alone.
        float version = -1;
        EXPECT_EQ(kaReadModelFileHeader(in, &version), c.passes) << c.text;
        if (c.passes) {
            EXPECT_EQ(version, c.version) << c.text;
            EXPECT_EQ(messages(), Texts{}) << c.text;
        } else {
            EXPECT_EQ(version, -1) << c.text;
            EXPECT_EQ(messages(), Texts{std::string("ERROR: ") + c.message}) << c.text;
        }
    }
}

TEST_F(KaModelLegacyTest, HeaderWithoutVersionPointerOnlyTests) {
    std::istringstream in(header);
    // The header is still checked in full; there is just nowhere to store the version.
    EXPECT_TRUE(KaModel::readHeader(in, nullptr));
    EXPECT_EQ(messages(), Texts{});
}

// A locale that reads and writes numbers with a decimal comma.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

char decimalPointOf(const std::ios& stream) {
    // Asks the stream's own locale, which is how the test sees whether the reader or writer left a
    // changed locale behind.
    return std::use_facet<std::numpunct<char>>(stream.getloc()).decimal_point();
}

TEST_F(KaModelLegacyTest, NumbersUseAPointWhateverTheStreamsLocale) {
    // The locale takes ownership of the facet and deletes it with its last copy, so the bare new
    // needs no delete.
    const std::locale commaLocale(std::locale::classic(), new CommaNumbers);
    const std::string text = header + bodyRecord("Hip", 1, 0, "0.5 0.25 0");
    std::istringstream in(text);
    in.imbue(commaLocale);
    KaModel model;
    ASSERT_TRUE(readModel(model, in));
    EXPECT_EQ(model.dataFileVersion, 1.3f);
    // The reader has to use points while it reads and then give the stream its own locale back.
    // Under the comma locale "1.30" and "0.5" would otherwise stop at the point.
    EXPECT_EQ(decimalPointOf(in), ',');

    KaModel classicModel;
    ASSERT_TRUE(readModel(classicModel, text));
    std::ostringstream out;
    out.imbue(commaLocale);
    model.writeLegacy(out);
    // Comparing with the text from a stream in the default locale covers every number, and the
    // search for "0.500000" makes sure that the text holds a fraction at all.
    EXPECT_EQ(out.str(), legacyText(classicModel));
    EXPECT_NE(out.str().find("0.500000"), std::string::npos) << out.str();
    EXPECT_EQ(decimalPointOf(out), ',');
}

TEST_F(KaModelLegacyTest, FileVersionReadsPlainAndCompressedHeaders) {
    TempDir temp;
    const std::string plain = temp.file("plain.mdl");
    // The body record breaks off after its letter. Since the version is taken from the header
    // alone, this must give no error.
    ASSERT_TRUE(writeFile(plain, "Kel Graphic Model File\nv1.25\n   X\n"));
    float version = 0;
    EXPECT_TRUE(KaModel::readFileVersion(plain.c_str(), &version));
    EXPECT_EQ(version, 1.25f);

    // A compressed file is read through its decompressor, which is left to
    // finish: a long file does not keep it waiting.
    std::string chain = header;
    // Each body is the child of the one before it (1 under 0, 2 under 1, up to 1000 under 999), so
    // the text is long and the tree is a single chain 1000 deep.
    for (int id = 1; id <= 1000; ++id) chain += bodyRecord(("Body" + std::to_string(id)).c_str(), id, id - 1);
    KaModel model;
    ASSERT_TRUE(readModel(model, chain));
    const std::string packed = temp.file("packed.mdl.gz");
    model.writeLegacyFile(packed.c_str());
    ASSERT_EQ(messages(), Texts{});
    // Set back so that the value tested next can come only from the compressed file and not from
    // the call before.
    version = 0;
    EXPECT_TRUE(kaReadModelFileVersion(packed.c_str(), &version));
    EXPECT_EQ(version, 1.3f);
    EXPECT_EQ(messages(), Texts{});

    const std::string missing = temp.file("missing.mdl");
    EXPECT_FALSE(kaReadModelFileVersion(missing.c_str(), &version));
    ASSERT_FALSE(messages().empty());
    // Messages are listed newest first, so the front one is the outermost. What stands below it is
    // left open here.
    EXPECT_EQ(messages().front(), "ERROR: Unable to open '" + missing + "'.");
}

// A look at the header of a named pipe or of a pipe by its descriptor's name
// would take the data that the model's reader opens it for: it is refused,
// and what the writer wrote is all still there for the reader.
TEST_F(KaModelLegacyTest, FileVersionRefusesAPipeAndLeavesItsData) {
    TempDir temp;
    const std::string text = "Kel Graphic Model File\nv1.25\n   X\n";
    for (const bool namedPipe : {true, false}) {
        SCOPED_TRACE(namedPipe ? "named pipe" : "pipe by its descriptor's name");
        ktGlobalMessages.clear();
        using Kind = stream_test::PipeSource::Kind;
        // The source offers the text once. Whatever a look at the header took out of the pipe
        // would be missing from the read further down.
        stream_test::PipeSource source(namedPipe ? Kind::namedPipe : Kind::descriptorsName, temp.file("pipe.mdl"), text);
        ASSERT_TRUE(source.ready());
        const std::string& path = source.path();
        float version = 0;
        EXPECT_FALSE(KaModel::readFileVersion(path.c_str(), &version));
        EXPECT_EQ(messages(), (Texts{"ERROR: Unable to open '" + path + "'.",
                                     "ERROR: File is not a regular file: a look at its start would take its data away."}));
        // This read empties the pipe, so it has to come after the refused look. Getting the whole
        // text shows that the look took nothing.
        EXPECT_EQ(readFile(path), text);
        EXPECT_TRUE(source.wroteAll()) << "the look took the writer's reader";
    }
}

// --- Reading the objects --------------------------------------------------------

TEST_F(KaModelLegacyTest, FileWithOnlyTheHeaderHoldsJustTheRoot) {
    // The root is not in the file: the reader adds it in slot 0 for every model, and the writer
    // leaves it out again, which is why the text written at the end is the bare header.
    KaModel model;
    ASSERT_TRUE(readModel(model, header));
    ASSERT_EQ(model.bodies.count, 1);
    const KaBody* root = model.bodies.data[0];
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->bodyName.c_str(), "ReferenceSystemZero");
    EXPECT_EQ(root->bodyId, 0);
    EXPECT_EQ(root->parentBodyId, -1);
    EXPECT_TRUE(ktMat4Equal(root->coordSystem, ktMat4Identity));
    EXPECT_EQ(legacyText(model), header);
}

TEST_F(KaModelLegacyTest, EveryKindOfObjectReachesTheModelAndItsBodies) {
    KaModel model;
    // The expected numbers below belong to this data file, so a change to the file needs a
    // matching change here.
    std::istringstream in(readFile(dataPath("legacy/every_record.mdl")));
    ASSERT_TRUE(readModel(model, in)) << testing::PrintToString(messages());
    EXPECT_EQ(messages(), Texts{});

    // Bodies: in the slots of their ids, blanks of names made underscores,
    // linked by parent id after the last object.
    ASSERT_EQ(model.bodies.count, 6);
    // The file's bodies have the ids 1, 2 and 5. With the root in slot 0 the table is cut to 6
    // slots, and the unused ids 3 and 4 stay null.
    const KaBody* root = model.bodies.data[0];
    const KaBody* hip = model.bodies.data[1];
    const KaBody* thigh = model.bodies.data[2];
    const KaBody* head = model.bodies.data[5];
    ASSERT_TRUE(root && hip && thigh && head);
    EXPECT_EQ(model.bodies.data[3], nullptr);
    EXPECT_EQ(model.bodies.data[4], nullptr);
    EXPECT_STREQ(hip->bodyName.c_str(), "Hip");
    EXPECT_STREQ(thigh->bodyName.c_str(), "Left_Thigh");
    EXPECT_STREQ(head->bodyName.c_str(), "Head");
    ASSERT_EQ(root->children.count, 1);
    EXPECT_EQ(root->children.data[0], hip);
    ASSERT_EQ(hip->children.count, 2);
    EXPECT_EQ(hip->children.data[0], thigh);  // in slot order
    EXPECT_EQ(hip->children.data[1], head);
    EXPECT_EQ(thigh->parentBody, hip);
    // The file gives three numbers a row, so the twelve read go to the first three columns: m[12]
    // to m[14] are the position. m[15] is not in the record and has to be 1 all the same.
    EXPECT_EQ(hip->coordSystem.m[14], 10.0f);
    EXPECT_EQ(thigh->coordSystem.m[1], 1.0f);
    EXPECT_EQ(thigh->coordSystem.m[4], -1.0f);
    EXPECT_EQ(thigh->coordSystem.m[12], -2.5f);
    EXPECT_EQ(thigh->coordSystem.m[15], 1.0f);

    // Materials, lighting models, lights and muscles in their lists.
    ASSERT_EQ(model.materials.count, 2);
    const KaMaterial* wood = model.findMaterialById(2);
    ASSERT_NE(wood, nullptr);
    EXPECT_STREQ(wood->name.c_str(), "wood");
    ASSERT_EQ(wood->textures.count, 1);
    EXPECT_STREQ(wood->textures.data[0].fileName.c_str(), "wood.rgb");
    EXPECT_TRUE(wood->transparent);
    // The model's version is handed on to its records.
    EXPECT_EQ(wood->dataFileVersion, 1.3f);
    EXPECT_EQ(model.lightingModels.count, 1);
    ASSERT_EQ(model.lights.count, 1);
    EXPECT_EQ(KtList<KaLight*>::cellOf(model.lights.lastNode())->id, 3);
    ASSERT_EQ(model.muscles.size(), 1u);
    EXPECT_STREQ(model.muscles[0]->name.c_str(), "left thigh muscle");
    EXPECT_EQ(model.muscles[0]->bodyIds.count, 2);

    // Elements: the model's vectors cut to what was read, each element in
    // the list of its body.
    ASSERT_EQ(model.bones.size(), 1u);
    ASSERT_EQ(model.polygons.size(), 2u);
    ASSERT_EQ(model.texturedPolygons.size(), 1u);
    ASSERT_EQ(model.triangleMeshes.size(), 1u);
    ASSERT_EQ(model.texturedTriangleMeshes.size(), 1u);
    ASSERT_EQ(model.flexiblePolygons.size(), 1u);
    // The model's vector keeps the order of the file, while each body's list holds only its own:
    // the first polygon belongs to the thigh and the second, the one with the S mark, to the hip.
    EXPECT_EQ(model.polygons[0]->sFlag, 0);
    EXPECT_EQ(model.polygons[0]->vertexCount(), 4);
    EXPECT_EQ(model.polygons[1]->sFlag, 1);
    EXPECT_EQ(model.polygons[1]->vertices.data[0].effects.count, 1);
    EXPECT_EQ(model.flexiblePolygons[0]->otherBodyId, 1);
    EXPECT_EQ(model.texturedTriangleMeshes[0]->textureCoords.count, 3);
    EXPECT_EQ(hip->boneCount, 1u);
    EXPECT_EQ(hip->boneList[0], model.bones[0]);
    EXPECT_EQ(hip->polygonCount, 1u);
    EXPECT_EQ(hip->polygonList[0], model.polygons[1]);
    EXPECT_EQ(thigh->polygonCount, 1u);
    EXPECT_EQ(thigh->polygonList[0], model.polygons[0]);
    EXPECT_EQ(thigh->flexiblePolygonCount, 1u);
    EXPECT_EQ(head->texturedPolygonCount, 1u);
    EXPECT_EQ(head->triangleMeshCount, 1u);
    EXPECT_EQ(head->texturedTriangleMeshCount, 1u);
    // The lists are trimmed.
    EXPECT_EQ(thigh->polygonList.size(), 1u);
    EXPECT_EQ(head->triangleMeshList.size(), 1u);
}

TEST_F(KaModelLegacyTest, WrittenModelReadsBackToAnEqualModel) {
    KaModel model;
    std::istringstream in(readFile(dataPath("legacy/every_record.mdl")));
    ASSERT_TRUE(readModel(model, in));

    const std::string written = legacyText(model);
    EXPECT_EQ(written.substr(0, header.size()), header);
    // Comments do not survive; bodies come first, each after its parent.
    EXPECT_EQ(written.find('#'), std::string::npos);
    // Each search takes the first place where the name fills a line of its own. Since a parent has
    // to come before its children, the hip is found first.
    EXPECT_LT(written.find(" Hip\n"), written.find(" Left_Thigh\n"));
    EXPECT_LT(written.find(" Left_Thigh\n"), written.find(" Head\n"));

    KaModel again;
    ASSERT_TRUE(readModel(again, written)) << testing::PrintToString(messages());
    EXPECT_EQ(summary(again), summary(model));
    // The summary shows that nothing was lost, and the equal bytes show that one pass settles the
    // text: writing, reading and writing again changes nothing more.
    EXPECT_EQ(legacyText(again), written);
}

TEST_F(KaModelLegacyTest, VersionLineIsAlwaysOnePointThree) {
    KaModel model;
    // The model keeps the 1.05 it was read with, but the writer does not use it for the version
    // line.
    ASSERT_TRUE(readModel(model, "Kel Graphic Model File\nv1.05\n"));
    EXPECT_EQ(model.dataFileVersion, 1.05f);
    EXPECT_EQ(legacyText(model), header);
}

// Text after the header that gives a failed read, and the messages it gives,
// newest first.
struct FailureCase {
    // The expected texts stand without "ERROR: ", since they are compared with globalTexts and not
    // with messages, which shows that prefix.
    std::string objects;
    Texts expected;
};

// These records are building blocks that depend on each other: the polygon names body 1 and
// material 1, so it reads only after the hip and the material.
const std::string hipRecord = bodyRecord("Hip", 1, 0);
// The parent's name is not set yet because bodies are linked only after the last object; the
// "parent" that the record held is not kept. The report of a body ends before its frame.
const std::string hipReport =
    "\n\nThe last successfully read object was:\n   X\n Hip\n 1\n <NOT_YET_ASSIGNED>\n 0\n"
    "(subsequent lines omitted)\n";
// Material 1 with one diffuse attribute, led by the 3; the 0 ends the attributes.
const std::string materialRecord = "M 1 skin\n3 1 0 0\n0\n";
// Body 1, material 1 and three vertices. Each vertex is a position followed by its effects, and
// the -1 ends the effects, so a bare -1 means none.
const std::string polygonRecord = "F 1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n";
// The report is the record as its writer gives it and not the text that was read, hence the six
// decimals and the wider gaps.
const std::string polygonReport =
    "\n\nThe last successfully read object was:\n"
    "F   1   1   3\n"
    "0.000000   0.000000   0.000000   -1\n"
    "1.000000   0.000000   0.000000   -1\n"
    "0.000000   1.000000   0.000000   -1\n";

TEST_F(KaModelLegacyTest, FailuresGiveTheirMessageChainsWithTheLastObjectRead) {
    // With no object read yet, a failure is covered by "Unable to read first object from file."
    // and has no report; later failures carry the report at the end of their outermost message.
    // The inner messages follow from the record down to the value. A polygon that announces
    // 2000000000 vertices and holds one fails at the missing second vertex, just like a truncated
    // one, so the count alone is not what fails it.
    const FailureCase cases[] = {
        // Unknown letters, first and later.
        {"Q", {"Unable to read first object from file.", "Unknown object type 'Q'."}},
        {hipRecord + "Q", {"Unknown object type 'Q'." + hipReport}},
        // A polygon whose body is not defined, first and after another one.
        {materialRecord + "F 9 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n",
         {"Polygon has an undefined body id (9).\n\nThe last successfully read object was:\nM   1  skin\n"
          "3   1.000000   0.000000   0.000000\n0\n"}},
        {"F 9 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n",
         {"Unable to read first object from file.", "Polygon has an undefined body id (9)."}},
        {hipRecord + materialRecord + polygonRecord + "F 9 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n",
         {"Polygon has an undefined body id (9)." + polygonReport}},
        {hipRecord + materialRecord + polygonRecord + "F -4 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n",
         {"Polygon has an undefined body id (-4)." + polygonReport}},
        {hipRecord + materialRecord + polygonRecord + "F 1 7 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n",
         {"Polygon has an undefined material id (7)." + polygonReport}},
        // Truncated records, and a record that announces more than it holds.
        {hipRecord + materialRecord + polygonRecord + "F 1 1 3\n0 0 0 -1\n1 0",
         {"Unable to read polygon data." + polygonReport, "Unable to read vertex.", "Unable to read x,y and z."}},
        {hipRecord + materialRecord + polygonRecord + "F 1 1 2000000000\n0 0 0 -1\n",
         {"Unable to read polygon data." + polygonReport, "Unable to read vertex.", "Unable to read x,y and z."}},
        {hipRecord + materialRecord + polygonRecord + "T 1 1 -2\n",
         {"Unable to read triangle mesh data." + polygonReport, "Unable to read the number of vertices."}},
        {hipRecord + "   X\n Arm\n 2\n",
         {"Unable to read body data." + hipReport, "Unable to read parent id."}},
        // Numbers beyond the float range, refused as each value's reader
        // refuses a number it cannot read.
        {hipRecord + bodyRecord("Far", 2, 1, "0 1e39 0"),
         {"Unable to read body data." + hipReport, "Unable to read matrix."}},
        {hipRecord + materialRecord + polygonRecord + "F 1 1 3\n0 0 0 -1\n-1e39 0 0 -1\n0 1 0 -1\n",
         {"Unable to read polygon data." + polygonReport, "Unable to read vertex.", "Unable to read x,y and z."}},
        {hipRecord + "M 2 shiny\n3 1 1e39 0\n0\n",
         {"Unable to read material data." + hipReport, "Unable to read material diffuse attribute."}},
        {hipRecord + "B 1 0\n0 0 0 0 1e39 0\n",
         {"Unable to read bone data." + hipReport, "Unable to read second bone coordinate."}},
        // Body ids: the root's slot, beyond the largest id, negative, taken.
        {"   X\n Hip\n 0\n ReferenceSystemZero\n 0\n 1 0 0 0 1 0 0 0 1 0 0 0\n",
         {"Unable to read first object from file.", "Unable to read body data.", "Unable to read id."}},
        {hipRecord + bodyRecord("Far", 16777216, 0),
         {"Unable to read body data." + hipReport, "Unable to read id."}},
        {hipRecord + bodyRecord("Back", -3, 0), {"Unable to read body data." + hipReport, "Unable to read id."}},
        {hipRecord + bodyRecord("Again", 1, 0), {"Duplicate body id 1." + hipReport}},
        // Materials.
        {materialRecord + "M 1 other\n0\n",
         {"Duplicate material id 1.\n\nThe last successfully read object was:\nM   1  skin\n"
          "3   1.000000   0.000000   0.000000\n0\n"}},
        {"M 1 skin\n9 1 0 0\n0\n",
         {"Unable to read first object from file.", "Unable to read material data.", "Unknown material attribute 9."}},
        // Each element kind's body and material checks.
        {hipRecord + "B 2 1\n0 0 0 0 1 0\n", {"Bone has an unspecified body id (2)." + hipReport}},
        {hipRecord + "B 1 4\n0 0 0 0 1 0\n", {"Bone of body id (1) uses an unspecified material id (4)." + hipReport}},
        {hipRecord + "P 3 1 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n",
         {"Textured Polygon has an undefined body id (3)." + hipReport}},
        {hipRecord + "P 1 3 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n",
         {"Textured Polygon has an undefined material id (3)." + hipReport}},
        {hipRecord + "T 3 1 0\n", {"Triangle mesh has an undefined body id (3)." + hipReport}},
        {hipRecord + "T 1 3 0\n", {"Triangle mesh has an undefined material id (3)." + hipReport}},
        {hipRecord + "t 3 1 0\n", {"Textured triangle mesh has an undefined body id (3)." + hipReport}},
        {hipRecord + "t 1 3 0\n", {"Textured triangle mesh has an undefined material id (3)." + hipReport}},
        {hipRecord + "f 3 1 0 1\n", {"Flexible Polygon has an undefined body id (3)." + hipReport}},
        {hipRecord + "f 1 3 0 1\n", {"Flexible Polygon has an undefined material id (3)." + hipReport}},
        // The other records' read errors.
        {hipRecord + "G 1 1\n7\n",
         {"Unable to read lighting model data." + hipReport, "Unknown lighting model attribute type 7."}},
        {hipRecord + "I 1 1\n7\n", {"Unable to read light data." + hipReport, "Invalid light attribute."}},
        {hipRecord + "m 1", {"Unable to read muscle data." + hipReport, "Unable to read name for muscle data."}},
    };
    for (const FailureCase& c : cases) {
        ktGlobalMessages.clear();
        // A new model for each case, so that nothing read before a failure carries over to the
        // next.
        KaModel model;
        EXPECT_FALSE(readModel(model, header + c.objects)) << c.objects;
        std::vector<std::string> texts = model_test::globalTexts();
        EXPECT_EQ(texts, c.expected) << c.objects;
    }
}

// Materials of one name are told apart by their ids alone: each element
// takes the material of its id, and a taken id or one that no material
// bears is refused, however many materials share the name.
TEST_F(KaModelLegacyTest, ManyMaterialsOfOneNameAreToldApartByTheirIds) {
    // Gives the materials 1 to 30, all named "skin", and ten polygons that use every third of
    // them: 1, 4, 7 up to 28.
    const std::string skins = model_test::legacyModelOfOneMaterialName(30);
    // The last polygon of that text uses material 28 and has the same number as a coordinate, so
    // the report proves which polygon was read last.
    const std::string lastPolygonReport =
        "\n\nThe last successfully read object was:\nF   1   28   3\n0.000000   0.000000   0.000000   -1\n"
        "1.000000   0.000000   0.000000   -1\n0.000000   28.000000   0.000000   -1\n";
    const auto polygonOf = [](int materialId) {
        return "F 1 " + std::to_string(materialId) + " 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n";
    };
    // Ids 17 and 30 are taken, one in the middle and one at the end of the list. Ids 31 and 0 lie
    // just outside the range, so a search by name would find a material for them and a search by
    // id must not.
    const FailureCase cases[] = {
        {"", {}},
        {polygonOf(30), {}},
        {"M 17 skin\n3 0.5 0.5 0.5\n0\n", {"Duplicate material id 17." + lastPolygonReport}},
        {"M 30 skin\n0\n", {"Duplicate material id 30." + lastPolygonReport}},
        {polygonOf(31), {"Polygon has an undefined material id (31)." + lastPolygonReport}},
        {polygonOf(0), {"Polygon has an undefined material id (0)." + lastPolygonReport}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.objects);
        ktGlobalMessages.clear();
        KaModel model;
        EXPECT_EQ(readModel(model, skins + c.objects), c.expected.empty());
        EXPECT_EQ(model_test::globalTexts(), c.expected);
        // A refused text has no finished model to look at, so only the accepted cases go on.
        if (!c.expected.empty()) continue;

        Texts materials;
        for (const KaMaterial* material : KtListRange(model.materials))
            materials.push_back(std::to_string(material->id) + " " + material->name.c_str());
        Texts expectedMaterials;
        for (int id = 1; id <= 30; ++id) expectedMaterials.push_back(std::to_string(id) + " skin");
        EXPECT_EQ(materials, expectedMaterials);
        std::vector<int> used;
        for (const KaPolygon* polygon : model.polygons) used.push_back(polygon->materialId);
        // The materials of the ten polygons in file order. The case that adds a polygon of
        // material 30 appends one more entry.
        std::vector<int> expectedUse = {1, 4, 7, 10, 13, 16, 19, 22, 25, 28};
        if (!c.objects.empty()) expectedUse.push_back(30);
        EXPECT_EQ(used, expectedUse);
    }
}

TEST_F(KaModelLegacyTest, ZeroBytesInANameAreDroppedSoTheWrittenFileReadsTheSame) {
    KaModel model;
    // The length 20 has to be given: a string made from the literal alone would end at the zero
    // byte after "M 1 sk". The 20 are 10 for the first line, 8 for the second and 2 for the last.
    ASSERT_TRUE(readModel(model, header + std::string("M 1 sk\0in\n3 1 0 0\n0\n", 20)));
    ASSERT_EQ(model.materials.count, 1);
    const KaMaterial* material = *KtListRange(model.materials).begin();
    // Built with the name's own length, so a zero byte still inside would show up; comparing
    // c_str() alone would stop at it.
    EXPECT_EQ(std::string(material->name.c_str(), material->name.length()), "skin");
    const std::string written = legacyText(model);
    EXPECT_EQ(written.find('\0'), std::string::npos);
    KaModel reread;
    ASSERT_TRUE(readModel(reread, written));
    EXPECT_EQ(legacyText(reread), written);
}

TEST_F(KaModelLegacyTest, VersionGatesRefuseNewerObjectsInOlderFiles) {
    struct Case {
        const char* version;
        const char* object;
        const char* message;  // empty: the object is accepted
    };
    // Body 1 and material 1 are defined first, so that an object which passes its gate cannot fail
    // for an undefined id.
    const std::string hip = bodyRecord("Hip", 1, 0) + "M 1 skin\n0\n";
    // A gate includes its own version: 1.10 takes textured polygons and 1.20 takes both kinds of
    // mesh. "v1.2" and "v1.20" are the same number.
    const Case cases[] = {
        {"v1.05", "P 1 1 0\n",
         "The datafile version (1.05) does not supporttextured polygons.  Support for textured polygons beganwith "
         "version 1.10."},
        {"v1.10", "P 1 1 0\n", ""},
        {"v1.15", "T 1 1 0\n",
         "The datafile version (1.15) does not supporttriangle meshes.  Support for triangle meshes beganwith "
         "version 1.20."},
        {"v1.15", "t 1 1 0\n",
         "The datafile version (1.15) does not supporttextured triangle meshes.  Support for triangle meshes "
         "beganwith version 1.20."},
        {"v1.2", "T 1 1 0\n", ""},
        {"v1.20", "t 1 1 0\n", ""},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaModel model;
        const bool read = readModel(model, std::string("Kel Graphic Model File\n") + c.version + "\n" + hip + c.object);
        if (*c.message == 0) {
            EXPECT_TRUE(read) << c.version << c.object;
            continue;
        }
        EXPECT_FALSE(read);
        Texts texts = model_test::globalTexts();
        ASSERT_EQ(texts.size(), 1u) << c.version << c.object;
        // Only the first line is compared, because the report of the last object follows it.
        EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')), c.message);
    }
}

TEST_F(KaModelLegacyTest, Flex2EffectTowardAnUndefinedBodyClearsTheModel) {
    KaModel model;
    // The first vertex has an effect of kind 3, which is flex2, with the value 0.5 and the body 7;
    // its -1 then ends the effects. Only body 1 is defined.
    const std::string flexing = "F 1 1 3\n0 0 0 3 0.5 7 -1\n1 0 0 -1\n0 1 0 -1\n";
    EXPECT_FALSE(readModel(model, header + hipRecord + materialRecord + flexing));
    Texts texts = model_test::globalTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')),
              "Polygon has a flex2 vertex effect that references an undefined body. (7)");
    // Not even the root is left. A caller cannot go on with a model after this failure, unlike
    // after a broken stream, which leaves the table in place.
    EXPECT_EQ(model.bodies.count, 0);
    EXPECT_EQ(model.materials.count, 0);
}

TEST_F(KaModelLegacyTest, ReportOfABoneUsesTheDefaultNumberFormat) {
    KaModel model;
    // The "Q" is there only to bring out the report. The bone's 10.5 is shown as it is, where a
    // polygon's numbers have six decimals.
    EXPECT_FALSE(readModel(model, header + hipRecord + materialRecord + "B 1 1\n0 0 0 0 10.5 0\nQ"));
    EXPECT_EQ(model_test::globalTexts(),
              Texts{"Unknown object type 'Q'.\n\nThe last successfully read object was:\n"
                    "B  1  1\n0  0  0  0  10.5  0\n"});
}

// A stream buffer whose reads fail as a broken device would: the stream goes
// bad without reaching its end.
class BrokenBuf : public std::streambuf {
protected:
    // The stream catches the exception and sets its bad bit without the end-of-file bit, which is
    // how the reader can tell a broken stream from the end of the file.
    int_type underflow() override { throw std::runtime_error("device failure"); }
};

TEST_F(KaModelLegacyTest, StreamFailureEndsTheReadAtOnce) {
    BrokenBuf broken;
    std::istream in(&broken);
    KaModel model;
    // Set by hand because this test skips the header, which no broken stream could give.
    model.dataFileVersion = 1.3f;
    model.readLegacy(in);
    EXPECT_EQ(model_test::globalTexts(), Texts{"Error reading file."});
    // No finish: the table keeps the size it had while reading.
    EXPECT_EQ(model.bodies.count, 50);
}

TEST_F(KaModelLegacyTest, SPrefixMarksOnlyTheObjectRightAfterIt) {
    KaModel model;
    // The mark and the letter run together as "SF 1 1 3", the bone comes as "SB 1 1", and the last
    // polygon has two marks before it. That makes three polygons and one bone.
    ASSERT_TRUE(readModel(model, header + hipRecord + materialRecord + "S" + polygonRecord + "SB 1 1\n0 0 0 0 1 0\n" +
                                     polygonRecord + "S S " + polygonRecord));
    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_EQ(model.polygons[0]->sFlag, 1);
    EXPECT_EQ(model.polygons[1]->sFlag, 0);  // the "S" of the bone was used up there
    EXPECT_EQ(model.polygons[2]->sFlag, 0);  // a second "S" is an object of its own
    EXPECT_EQ(model.bones.size(), 1u);
}

TEST_F(KaModelLegacyTest, CommentAndBodyLetterLinesAreSkippedForEightyCharactersOnly) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + "# short comment\n#\n" + hipRecord));
    EXPECT_EQ(model.bodies.count, 2);

    ktGlobalMessages.clear();
    // After the "#" up to 80 characters are skipped, which here are the dashes. The reader then
    // takes the "z" as the letter of the next object. The report is empty because the comment, and
    // not the hip before it, was the last object read.
    const std::string longComment = "#" + std::string(80, '-') + "zap\n";
    EXPECT_FALSE(readModel(model, header + hipRecord + longComment));
    EXPECT_EQ(model_test::globalTexts(),
              Texts{"Unknown object type 'z'.\n\nThe last successfully read object was:\n"});

    // What is left of a long letter line of a body is its name line.
    ktGlobalMessages.clear();
    // The same model is used again, since each read replaces what it held. The 80 dashes use up
    // the skip after the "X", so "Arm" is read as the name.
    ASSERT_TRUE(readModel(model, header + "X" + std::string(80, '-') + "Arm\n 1\n parent\n 0\n" +
                                     " 1 0 0  0 1 0  0 0 1  0 0 0\n"));
    EXPECT_STREQ(model.bodies.data[1]->bodyName.c_str(), "Arm");
}

TEST_F(KaModelLegacyTest, BodyTableIsCutToTheHighestId) {
    KaModel model;
    // Id 120 lies beyond the 50 slots that the table starts with, so it has to grow, and the
    // finish then cuts it to 121. The near body comes later in the file but has the lower slot,
    // and is still linked to the far one.
    ASSERT_TRUE(readModel(model, header + bodyRecord("Far", 120, 0) + bodyRecord("Near", 3, 120)));
    EXPECT_EQ(model.bodies.count, 121);
    EXPECT_EQ(model.bodies.data[3]->parentBody, model.bodies.data[120]);
}

TEST_F(KaModelLegacyTest, BodiesOffTheTreeAreReportedAndWrittenBack) {
    // One body for each way off the tree: 3 has a parent that does not exist, 5 is its own parent,
    // and 6 and 7 are each other's. Body 4 is sound but hangs below 3. The polygon and the bone
    // sit on bodies off the tree, so they show that such bodies' elements are written too.
    const std::string objects = bodyRecord("Lost", 3, 9) + bodyRecord("Child", 4, 3) + bodyRecord("Self", 5, 5) +
                                bodyRecord("RingA", 6, 7) + bodyRecord("RingB", 7, 6) + materialRecord +
                                "F 3 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n" + "B 7 1\n0 0 0 0 1 0\n";
    KaModel model;
    ASSERT_TRUE(readModel(model, header + objects));
    // Newest first, so the bodies were looked at in slot order 3, 5, 6, 7. Both members of the
    // ring are named, each with the other's id, and body 4 gets no warning.
    EXPECT_EQ(messages(), (Texts{"WARNING: Body 7 is part of a parent id cycle (6).",
                                 "WARNING: Body 6 is part of a parent id cycle (7).",
                                 "WARNING: Body 5 is its own parent.",
                                 "WARNING: Body 3 has an undefined parent id (9)."}));
    // Only the faulty link is left out. The child keeps its parent, so a body may have a parent
    // and still not hang below the root.
    EXPECT_EQ(model.bodies.data[4]->parentBody, model.bodies.data[3]);
    EXPECT_EQ(model.bodies.data[3]->parentBody, nullptr);

    ktGlobalMessages.clear();
    const std::string written = legacyText(model);
    EXPECT_EQ(messages(), Texts{});
    KaModel again;
    // The parent ids are written as they were, so this read gives the same warnings again. They
    // are no errors, and the read still succeeds.
    EXPECT_TRUE(readModel(again, written));
    EXPECT_EQ(summary(again), summary(model));
}

TEST_F(KaModelLegacyTest, WarningsNeverCoverAFailedRead) {
    KaModel model;
    // Body 3 has an undefined parent and would give a warning, but the links are tested in the
    // finish, which a failed read does not reach. The error is then the only message.
    EXPECT_FALSE(readModel(model, header + bodyRecord("Lost", 3, 9) + "Q"));
    Texts texts = model_test::globalTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, texts[0].find('\n')), "Unknown object type 'Q'.");
}

TEST_F(KaModelLegacyTest, CancelCheckRunsEveryFortyObjects) {
    // Static so that the callback below can count without a capture; one with a capture would not
    // turn into a plain function pointer. It is set to 0 again for a repeated run of the test.
    static int calls = 0;
    calls = 0;
    // Stops at the second call. A comment counts as an object, so the hip and the 100 comments
    // make 101: the check runs after 40 and after 80, and the read ends there with 21 objects to
    // go.
    ktSetCancelCheck([](void*) { return ++calls == 2; }, nullptr);
    std::string comments;
    for (int i = 0; i < 100; ++i) comments += "#\n";
    KaModel model;
    EXPECT_FALSE(readModel(model, header + hipRecord + comments));
    // Taken out before anything is tested, because the callback is global and would go on stopping
    // the reads of later tests.
    ktSetCancelCheck(nullptr, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(model_test::globalTexts(), Texts{"Canceled."});
    // A canceled read leaves nothing behind, not even the hip that it had already read.
    EXPECT_TRUE(model.isEmpty());

    // Without a callback nothing stops the read.
    ktGlobalMessages.clear();
    EXPECT_TRUE(readModel(model, header + hipRecord + comments));
}

TEST_F(KaModelLegacyTest, VObjectIsOnlyNoted) {
    KaModel model;
    // Each capture must be ended by GetCapturedStderr before the next one starts, so the result of
    // the read is kept and tested afterwards.
    testing::internal::CaptureStderr();
    const bool read = readModel(model, header + "V\n" + hipRecord);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported Obj type 'V'\n");
    EXPECT_TRUE(read);
    EXPECT_EQ(messages(), Texts{});
    EXPECT_EQ(model.bodies.count, 2);

    // On a thread that collects its notices, the note goes there instead.
    {
        // Collects for this thread as long as it lives. The inner block ends it, so the read after
        // the block writes to the standard error again.
        const KtNoticeCollector collector;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(readModel(model, header + "V\n" + hipRecord));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(collector.text(), "Unsupported Obj type 'V'\n");
    }

    // After a "V" the report has nothing to show.
    ktGlobalMessages.clear();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readModel(model, header + "V Q"));
    // Called to end the capture; the text itself was tested above.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(model_test::globalTexts(), Texts{"Unknown object type 'Q'.\n\nThe last successfully read object was:\n"});
}

TEST_F(KaModelLegacyTest, ReaderReplacesWhatTheModelHeld) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + hipRecord + materialRecord + polygonRecord));
    // The second file has neither body 1 nor a material or polygon, so whatever is left of the
    // first would be seen. Id 2 is the highest, which makes 3 slots with an empty one for id 1.
    ASSERT_TRUE(readModel(model, header + bodyRecord("Other", 2, 0)));
    EXPECT_EQ(model.bodies.count, 3);
    EXPECT_EQ(model.bodies.data[1], nullptr);
    EXPECT_EQ(model.materials.count, 0);
    EXPECT_TRUE(model.polygons.empty());
}

// --- Writing ------------------------------------------------------------------------

TEST_F(KaModelLegacyTest, WriterPassesOverNullEntries) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + hipRecord + materialRecord + polygonRecord + "B 1 1\n0 0 0 0 1 0\n"));
    // In front of the real polygon, so that a writer which stopped at the first null would lose
    // the polygon behind it.
    model.polygons.insert(model.polygons.begin(), nullptr);
    model.bones.push_back(nullptr);
    model.muscles.push_back(nullptr);
    const std::string written = legacyText(model);
    EXPECT_EQ(messages(), Texts{});
    KaModel again;
    ASSERT_TRUE(readModel(again, written));
    EXPECT_EQ(again.polygons.size(), 1u);
    EXPECT_EQ(again.bones.size(), 1u);
}

// A name that the legacy reader would give back otherwise (trimmed, its
// blanks or white space taken out or made '_', cut at a zero byte or at 79
// characters, absent names as empty ones) stops the writer before its first
// byte; every other name reads back as it is. A texture whose image is not a
// file would not read back at all.
TEST_F(KaModelLegacyTest, ANameTheReaderWouldGiveBackOtherwiseIsNotWritten) {
    enum Kind { bodyName, materialName, textureName, muscleName };
    // Gives a reference into the model, so the same function sets the name before the write and
    // fetches it after the read. It takes the first of each kind without a test, so the base text
    // must hold a body 1, a material with a texture, and a muscle.
    const auto nameOf = [](KaModel& model, Kind kind) -> KtStr& {
        KaMaterial& material = **KtListRange(model.materials).begin();
        switch (kind) {
        case bodyName: return model.bodies.data[1]->bodyName;
        case materialName: return material.name;
        case textureName: return material.textures.data[0].fileName;
        default: return model.muscles[0]->name;
        }
    };
    // Each kind has its own rules. A body name keeps a tab inside but not at its end, and no blank
    // at all. A material name ends at any white space and cannot be empty. A texture name stands
    // in quotes with escapes, so anything but the null string passes. A muscle name may hold
    // blanks inside, but not at its ends, and 79 characters fit where 80 do not.
    const struct {
        Kind kind;
        std::string name;  // "<null>" for the null string
        bool refused;
    } cases[] = {
        {bodyName, "left thigh", true},   {bodyName, " hip", true},      {bodyName, "hip\t", true},
        {bodyName, "a\nb", true},         {bodyName, std::string("a\0b", 3), true}, {bodyName, "<null>", true},
        {bodyName, "", false},            {bodyName, "a\tb", false},     {bodyName, "a\rb", false},
        {bodyName, "{a}\\", false},
        {materialName, "", true},         {materialName, "<null>", true}, {materialName, "a b", true},
        {materialName, "a\vb", true},     {materialName, "a\fb", true},  {materialName, "a\tb", true},
        {materialName, "a\rb", true},     {materialName, "a\nb", true},  {materialName, std::string("a\0b", 3), true},
        {materialName, "skin\\", false},  {materialName, "{m\"", false},
        {textureName, "<null>", true},    {textureName, "", false},      {textureName, " a\"b\\c\nd\re ", false},
        {muscleName, " biceps", true},    {muscleName, "biceps ", true}, {muscleName, "a\nb", true},
        {muscleName, std::string("a\0b", 3), true}, {muscleName, std::string(80, 'm'), true},
        {muscleName, "<null>", true},     {muscleName, "", false},       {muscleName, "long biceps\tmuscle", false},
        {muscleName, std::string(79, 'm'), false},
    };
    const std::string base = header + hipRecord + bodyRecord("thigh", 2, 1) +
                             "M 1 skin\n3 1 0 0\n100 1 \"wood.rgb\" -1\n0\n" + "m 1 biceps\n 1 2\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.name) + " as name " + std::to_string(c.kind));
        ktGlobalMessages.clear();
        KaModel model;
        ASSERT_TRUE(readModel(model, base));
        // The length is passed along so that a name with a zero byte is really set with all its
        // characters: "a\0b" has 3 and would be "a" otherwise.
        const KtStr name = c.name == "<null>" ? KtStr() : KtStr(c.name.data(), static_cast<int>(c.name.size()));
        nameOf(model, c.kind) = name;
        const std::string written = legacyText(model);
        if (c.refused) {
            EXPECT_EQ(written, "");
            // The message shows the name only up to a zero byte, so "a\0b" appears as "a", and the
            // null string appears as nothing between the quotes.
            const std::string shown = name.isNull() ? std::string() : std::string(name.c_str());
            EXPECT_EQ(messages(), Texts{"ERROR: The name \"" + shown + "\" would not read back as it is."});
            continue;
        }
        EXPECT_EQ(messages(), Texts{});
        KaModel reread;
        ASSERT_TRUE(readModel(reread, written)) << testing::PrintToString(messages());
        const KtStr& read = nameOf(reread, c.kind);
        EXPECT_EQ(std::string(read.c_str(), static_cast<std::size_t>(read.length())), c.name);
        EXPECT_EQ(legacyText(reread), written);
    }
}

// A texture whose image is not a file is refused; the reader knows no
// other kind. A file refused for a name stays as it was.
TEST_F(KaModelLegacyTest, ATextureThatIsNoFileImageIsNotWrittenAndAFileStaysAsItWas) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + hipRecord + "M 1 skin\n3 1 0 0\n100 1 \"wood.rgb\" -1\n0\n"));
    (**KtListRange(model.materials).begin()).textures.data[0].kind = KaTexture::explicitImage;
    EXPECT_EQ(legacyText(model), "");
    // Textures are counted from 1 in the message, and the number in brackets is the id of the
    // material.
    const Texts refusal = {"ERROR: The kind of texture 1 of material \"skin\" (1) would not read back as it is."};
    EXPECT_EQ(messages(), refusal);

    ktGlobalMessages.clear();
    TempDir temp;
    const std::string path = temp.file("kept.mdl");
    ASSERT_TRUE(writeFile(path, "old"));
    model.writeLegacyFile(path.c_str());
    // The file writer puts its own message on top of the refusal, and the refusal below it gives
    // the reason.
    EXPECT_EQ(messages(), (Texts{"ERROR: Unable to write '" + path + "'.", refusal[0]}));
    EXPECT_EQ(readFile(path), "old");
}

TEST_F(KaModelLegacyTest, WriteFailuresAreReportedWhereTheyShow) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + hipRecord + materialRecord));
    const std::string full = legacyText(model);
    // The first "M " is the start of the material record: the "M" of "Model" in the header is
    // followed by an "o" and does not match.
    const std::size_t bodiesEnd = full.find("M ");
    struct Case {
        std::size_t limit;
        Texts expected;
    };
    // The limits sit on borders in the text. 0 stops the identifier and 23 lies just behind it and
    // its newline, so the version fails. Five characters past the 29 of the header end the body's
    // letter line, and the name is the next to fail. Two past the start of the material end its "M
    // ", so its id fails.
    const Case cases[] = {
        {0, {"Unable to write header id."}},
        {23, {"Unable to write header version."}},
        // A failed body shows after the next object written.
        {header.size() + 5, {"Unable to write material.", "Unable to write id.", "Unable to write body.",
                             "Unable to write name and id."}},
        {bodiesEnd + 2, {"Unable to write material.", "Unable to write id."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        model_test::LimitedStream out(c.limit);
        model.writeLegacy(out);
        EXPECT_EQ(model_test::globalTexts(), c.expected) << c.limit;
    }
}

TEST_F(KaModelLegacyTest, FileWriterWritesPlainAndCompressedFiles) {
    KaModel model;
    std::istringstream in(readFile(dataPath("legacy/every_record.mdl")));
    ASSERT_TRUE(readModel(model, in));
    TempDir temp;
    // The ending of the name decides whether the file is compressed.
    for (const char* name : {"model.mdl", "model.mdl.gz"}) {
        const std::string path = temp.file(name);
        model.writeLegacyFile(path.c_str());
        EXPECT_EQ(messages(), Texts{}) << name;

        KtCompIFStream file;
        file.open(path.c_str(), &ktGlobalMessages);
        ASSERT_FALSE(file.fail()) << name;
        KaModel again;
        EXPECT_TRUE(readModel(again, file)) << name;
        file.close();
        // Both files are compared with the same model, so the compressed one cannot differ from
        // the plain one in what it holds.
        EXPECT_EQ(summary(again), summary(model)) << name;
    }
    // The compressed one is a gzip file.
    const std::string packed = readFile(temp.file("model.mdl.gz"));
    ASSERT_GE(packed.size(), 2u);
    // The two bytes that every gzip file starts with. Without this test a plain file under a
    // compressed name would pass as well.
    EXPECT_EQ(packed.substr(0, 2), "\x1f\x8b");
}

TEST_F(KaModelLegacyTest, FailedFileWriteLeavesTheOldFile) {
    KaModel model;
    ASSERT_TRUE(readModel(model, header + hipRecord));
    TempDir temp;

    // The folder "nowhere" does not exist, so the file cannot even be opened for writing.
    const std::string nowhere = temp.file("nowhere/model.mdl");
    model.writeLegacyFile(nowhere.c_str());
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front(), "ERROR: Unable to open '" + nowhere + "'.");

    ktGlobalMessages.clear();
    const std::string packed = temp.file("model.mdl.gz");
    ASSERT_TRUE(writeFile(packed, "old contents"));
    {
        stream_test::StubPrograms stubs;
        stubs.add("gzip", "/bin/cat >/dev/null; exit 1");
        model.writeLegacyFile(packed.c_str());
    }
    Texts texts = model_test::globalTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Unable to write '" + packed + "'.");
    EXPECT_EQ(readFile(packed), "old contents");
    // Nothing besides the old file may be left in the folder, so an unfinished output has to be
    // removed as well as kept away from the old name.
    EXPECT_EQ(stream_test::listDir(temp.path()), Texts{"model.mdl.gz"});
}


// --- Models built through the library -------------------------------------------------

// Models built through the library from a seed, every record kind filled:
// body ids and material ids across their ranges, names and texture names in
// the odd forms the reader takes, numbers from the odd corners of the float
// range that the file's six decimals keep, every kind of vertex effect.
// What the file has no place for is left as the reader leaves it (the
// fourth matrix column, texture types and units, light attributes of other
// records, the root); so are the values the reader corrects with a warning
// (repeated polygon vertices, spot exponents beyond 0 to 128). One in four
// is given one fault that the reader would refuse or give back otherwise;
// expected then holds the message that refuses it.
class LegacyModelGenerator {
public:
    explicit LegacyModelGenerator(std::uint32_t seed) : choose_(seed) {}

    // Bodies and materials come first because everything after them picks its ids from the two
    // lists. A failed ASSERT leaves only this function and not the test that called it. expected
    // stays empty unless a fault was put in.
    void build(KaModel& model, Texts& expected) {
        model.dataFileVersion = 1.3f;
        model.addRootBody();
        std::vector<int> bodyIds{0};
        // Each id is left out one time in three. The parent is picked from the ids already taken,
        // starting with the root, so the bodies always form a tree without cycles.
        for (const int id : {1, 2, 5, 77, 4096}) {
            if (choose_.oneIn(3)) continue;
            KtCoordSystem frame = ktMat4Identity;
            // The indices 3, 7, 11 and 15 are missing: they are the fourth column and keep their
            // identity values.
            for (const int k : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) frame.m[k] = kept();
            const int parent = bodyIds[static_cast<std::size_t>(choose_.below(static_cast<int>(bodyIds.size())))];
            // The id at the end makes the names distinct and also harmless at their ends: the
            // empty choice becomes "5" for body 5, and no name ends in white space.
            const std::string name = choose_.pickText({"Hip", "{a}\\", "a\tb", "", "x#y", "a\rb"}) +
                                     std::to_string(id);
            ASSERT_NE(model.addBody(id, parent, name.c_str(), frame), nullptr);
            bodyIds.push_back(id);
        }
        std::vector<int> materialIds;
        for (const int id : {1, 0, -5, 7, 2147483647}) {
            // The second half of the condition keeps the first material, id 1, in every model.
            // Without it the list could stay empty and there would be nothing to pick from below.
            if (choose_.oneIn(2) && !materialIds.empty()) continue;
            KaMaterial material;
            material.id = id;
            material.name = KtStr(choose_.pickText({"skin", "skin\\", "{m\"", "x#"}).c_str());
            for (int k = choose_.below(4); k > 0; --k) {
                switch (choose_.below(3)) {
                case 0: material.addDiffuseAttr()->r = kept(); break;
                case 1: material.addShininessAttr()->value = kept(); break;
                default: material.addAlphaAttr()->value = kept(); break;
                }
            }
            for (int k = choose_.below(3); k > 0; --k) {
                material.textures.append(KaTexture());
                // The texture is appended empty and filled in place, so the entry to fill is the
                // last one.
                material.textures.data[material.textures.count - 1].fileName =
                    KtStr(choose_.pickText({"wood.rgb", "", " a\"b\\c\nd\re "}).c_str());
            }
            material.transparent = choose_.oneIn(2);
            ASSERT_NE(model.addMaterialCopy(material), nullptr);
            materialIds.push_back(id);
        }
        for (int k = choose_.below(3); k > 0; --k) {
            KaLightingModel lightingModel;
            // Two lighting models may get the same id here. Unlike a material's id, a repeated one
            // is neither refused nor changed.
            lightingModel.id = choose_.pick({0, 3, -1});
            lightingModel.on = choose_.oneIn(2);
            lightingModel.addAttribute(KaLightAmbientAttr(kept(), kept(), kept()));
            lightingModel.addAttribute(KaLightLocalViewerAttr(kept()));
            lightingModel.addAttribute(KaLightAttenuationAttr(kept(), kept(), 0));
            model.addLightingModelCopy(lightingModel);
        }
        for (int k = choose_.below(3); k > 0; --k) {
            KaLight light;
            light.id = choose_.pick({0, 2, 2147483647});
            light.on = choose_.oneIn(2);
            light.addAttribute(KaLightDiffuseAttr(kept(), kept(), kept()));
            light.addAttribute(KaLightPosAttr(kept(), kept(), kept(), kept()));
            light.addAttribute(KaLightSpotDirectionAttr(kept(), kept(), kept()));
            light.addAttribute(KaLightSpotLightAttr(choose_.pick({0.0f, 64.5f, 128.0f}), kept()));
            model.addLightCopy(light);
        }
        // Needs a list with at least one id. The root and the first material see to that.
        const auto anyOf = [this](const std::vector<int>& ids) {
            return ids[static_cast<std::size_t>(choose_.below(static_cast<int>(ids.size())))];
        };
        for (int k = choose_.below(3); k > 0; --k) {
            KaBone bone;
            bone.bodyId = anyOf(bodyIds);
            bone.materialId = anyOf(materialIds);
            bone.first = point();
            bone.second = point();
            model.addBoneCopy(bone);
        }
        for (int k = choose_.below(3); k > 0; --k) {
            KaTexturedTriangleMesh mesh;
            mesh.bodyId = anyOf(bodyIds);
            mesh.materialId = anyOf(materialIds);
            // A swap flag and a texture coordinate go in with each vertex, so the three lists keep
            // one length. The flex2 effects may name an undefined body here, since that is tested
            // for polygons and not for meshes.
            for (int v = choose_.below(5); v > 0; --v) {
                mesh.vertices.append(vertex(bodyIds, false));
                mesh.swapFlags.append(choose_.pick({0, 1, -7}));
                mesh.textureCoords.append(KaTextureCoords(kept(), kept()));
            }
            if (choose_.oneIn(2))
                model.addTexturedTriangleMeshCopy(mesh.bodyId, mesh);
            else
                model.addTriangleMeshCopy(mesh.bodyId, mesh);
        }
        for (int k = choose_.below(4); k > 0; --k) {
            KaTexturedPolygon polygon(anyOf(bodyIds), anyOf(materialIds), choose_.below(2));
            // Chosen before the vertices, because it decides which bodies they may name: the flex2
            // effects of a plain polygon have to point to bodies of the model.
            const bool textured = choose_.oneIn(2);
            // Distinct positions, so that the reader keeps every vertex.
            for (int v = 3 + choose_.below(3); v > 0; --v) {
                KaVertex corner = vertex(bodyIds, !textured);
                // Overwrites the position's x with the countdown, for instance 4, 3, 2, 1 for four
                // vertices.
                corner.x = static_cast<float>(v);
                polygon.vertices.append(corner);
                polygon.textureCoords.append(KaTextureCoords(kept(), kept()));
            }
            if (textured)
                model.addTexturedPolygonCopy(polygon.bodyId, polygon);
            else
                model.addPolygonCopy(polygon.bodyId, polygon);
        }
        if (choose_.oneIn(2)) {
            // The generator keeps ownership and deletes the polygon after handing it over. The
            // muscle further down is different: its pointer goes into the model's vector and must
            // not be deleted here.
            auto* flexible = new KaFlexiblePolygon;
            flexible->bodyId = anyOf(bodyIds);
            flexible->materialId = anyOf(materialIds);
            flexible->otherBodyId = choose_.pick({0, 5, -9});
            for (int v = choose_.below(4); v > 0; --v) {
                KaFlexibleVertex corner;
                // Copies only the part that a flexible vertex shares with a plain one. The mode is
                // not in that part and is set on its own.
                static_cast<KaVertex&>(corner) = vertex(bodyIds, false);
                corner.mode = choose_.pick({0, 1, 3});
                flexible->vertices.append(corner);
            }
            model.addFlexiblePolygons(flexible->bodyId, {flexible});
            delete flexible;
        }
        for (int k = choose_.below(3); k > 0; --k) {
            auto* muscle = new KaMuscle;
            muscle->name = KtStr(choose_.pickText({"biceps", "", "long biceps\tmuscle", "m{}"}).c_str());
            // A muscle's material and body ids need not exist in the model: neither the writer nor
            // the reader refuses them, so ids like -4 and 99 are fair choices.
            muscle->materialId = choose_.pick({-1, 3, 2147483647});
            for (int b = choose_.below(3); b > 0; --b) muscle->bodyIds.append(choose_.pick({1, 0, -4, 99}));
            model.muscles.push_back(muscle);
        }
        // Has to come last, because the messages name an element by its number, which is the size
        // of its vector right after the faulty one was added.
        if (choose_.oneIn(4)) addFault(model, bodyIds, materialIds, expected);
    }

private:
    float kept() {
        // Draws until a number survives the file's format. 0.5 becomes "0.500000" and reads back
        // equal, while 0.0000001 becomes "0.000000" and is drawn again, and so is a number that is
        // not equal to itself. The largest float takes 39 digits before the point, so 64
        // characters are enough.
        for (;;) {
            const float value = choose_.oddFloat();
            char text[64];
            std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
            if (std::strtof(text, nullptr) == value) return value;
        }
    }
    // The braces fix the order of the three draws from left to right.
    KtPoint point() { return KtPoint{kept(), kept(), kept()}; }

    // A vertex with effects of every kind that the record holds: at most one
    // flex effect and one flex2 effect toward each body (the reader merges
    // the others), toward bodies of the model where the reader tests them.
    KaVertex vertex(const std::vector<int>& bodyIds, bool flex2TowardBodies) {
        KaVertex corner;
        corner.setPosition(point());
        if (choose_.oneIn(3)) {
            auto* bulge = new KaVertexBulgeEffect;
            bulge->bo = point();
            bulge->bc = point();
            bulge->br = kept();
            bulge->vn = choose_.pick({0, 7, -1});
            bulge->fv = kept();
            corner.addEffect(bulge);
        }
        if (choose_.oneIn(3)) {
            auto* morph = new KaVertexMorphL1V2Effect;
            morph->op = point();
            morph->vn = choose_.pick({0, 3});
            morph->lv = kept();
            morph->uv = kept();
            corner.addEffect(morph);
        }
        if (choose_.oneIn(3)) corner.addEffect(new KaVertexFlexEffect(kept()));
        // A copy, so that taking out a used target does not change the caller's list of bodies.
        std::vector<int> targets = bodyIds;
        // No body has this id. It is offered only where the reader does not test the target.
        if (!flex2TowardBodies) targets.push_back(31337);
        for (int k = choose_.below(3); k > 0 && !targets.empty(); --k) {
            const std::size_t at = static_cast<std::size_t>(choose_.below(static_cast<int>(targets.size())));
            corner.addEffect(new KaVertexFlex2Effect(kept(), targets[at]));
            // A target is taken out once used, which keeps two flex2 effects of one vertex from
            // naming the same body.
            targets.erase(targets.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return corner;
    }

    void addFault(KaModel& model, const std::vector<int>& bodyIds, const std::vector<int>& materialIds,
                  Texts& expected) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        // The last body added, or null when the model has only the root. The id can be used as an
        // index because each body sits in the slot of its id.
        KaBody* body = bodyIds.size() > 1 ? model.bodies.data[bodyIds.back()] : nullptr;
        // The faults are built so that a single message is due, and this replaces the whole list
        // with it.
        const auto refusal = [&expected](const std::string& text) {
            expected = {"ERROR: " + text + " would not read back as it is."};
        };
        switch (choose_.below(10)) {
        case 0:
            // Without a body there is nothing to spoil. The list of expected messages stays empty,
            // so the model is tested as a sound one.
            if (!body) return;
            // All three indices lie in the columns that the file holds; a fault in the fourth
            // column would never reach it.
            body->coordSystem.m[choose_.pick({0, 6, 13})] = nan;
            refusal("The coordinate system of body \"" + std::string(body->bodyName.c_str()) + "\" (nan)");
            break;
        case 1: {
            // Takes two bodies besides the root, or the first and the last would be the same one
            // and its own id no duplicate.
            if (!body || bodyIds.size() < 3) return;
            // Two bodies of one id, of which the reader refuses the second,
            // or an id beyond the largest.
            const int id = choose_.oneIn(2) ? bodyIds[1] : kaMaxBodyId + 1;
            // Only the id is changed and the body stays in its old slot. With the bodies 1 and 5,
            // the one in slot 5 now also says 1, and the message shows this new id.
            body->bodyId = id;
            refusal("The id of body \"" + std::string(body->bodyName.c_str()) + "\" (" + std::to_string(id) + ")");
            break;
        }
        case 2: {
            KaMaterial material;
            material.id = materialIds.front();
            material.name = "twin";
            model.addMaterialCopy(material);
            refusal("The id of material \"twin\" (" + std::to_string(material.id) + ")");
            break;
        }
        case 3: {
            KaMaterial& material = **KtListRange(model.materials).begin();
            // A diffuse, shininess or alpha attribute could already be there from the build, but a
            // specular one is not, so the message can mean only this one.
            material.addSpecularAttr()->g = -inf;
            refusal("The specular attribute of material \"" + std::string(material.name.c_str()) + "\" (-inf)");
            break;
        }
        case 4: {
            // The polygon is in order apart from material 4242, which no model here has. Its three
            // vertices differ in x and it sits on the root, so nothing else can be the reason for
            // the refusal.
            KaPolygon polygon(0, 4242, 0);
            for (int v = 0; v < 3; ++v) {
                KaVertex corner;
                corner.x = static_cast<float>(v);
                polygon.vertices.append(corner);
            }
            model.addPolygonCopy(0, polygon);
            refusal("The material of polygon " + std::to_string(model.polygons.size()) + " (4242)");
            break;
        }
        case 5: {
            KaBone bone;
            bone.bodyId = 4243;
            bone.materialId = materialIds.front();
            // Put straight into the vector, since there is no body 4243 whose list could take it.
            model.bones.push_back(new KaBone(bone));
            refusal("The body of bone " + std::to_string(model.bones.size()) + " (4243)");
            break;
        }
        case 6: {
            KaPolygon polygon(0, materialIds.front(), 0);
            for (int v = 0; v < 3; ++v) {
                KaVertex corner;
                corner.x = static_cast<float>(v);
                polygon.vertices.append(corner);
            }
            // Index 1 is the second vertex, and the message counts from 1.
            polygon.vertices.data[1].addEffect(new KaVertexFlex2Effect(0.5f, 4244));
            model.addPolygonCopy(0, polygon);
            refusal("The flex2 effect of vertex 2 of polygon " + std::to_string(model.polygons.size()) +
                    " (body 4244)");
            break;
        }
        case 7: {
            KaTriangleMesh mesh;
            mesh.bodyId = 0;
            mesh.materialId = materialIds.front();
            mesh.vertices.append(KaVertex());
            mesh.swapFlags.append(0);
            const bool flex2 = choose_.oneIn(2);
            // Both rounds add the same effect to the one vertex. The reader would merge the two
            // into one, so the model would not come back equal. That body 12 may not exist does
            // not matter in a mesh; naming it twice does.
            for (int k = 0; k < 2; ++k) {
                if (flex2)
                    mesh.vertices.data[0].addEffect(new KaVertexFlex2Effect(0.25f, 12));
                else
                    mesh.vertices.data[0].addEffect(new KaVertexFlexEffect(0.25f));
            }
            model.addTriangleMeshCopy(0, mesh);
            refusal(std::string(flex2 ? "The flex2 effect" : "The flex effect") + " of vertex 1 of triangle mesh " +
                    std::to_string(model.triangleMeshes.size()) + (flex2 ? " (body 12 twice)" : " (twice)"));
            break;
        }
        case 8: {
            // A texture coordinate that no reader takes, in a textured
            // polygon or a textured mesh.
            KaTexturedPolygon polygon(0, materialIds.front(), 0);
            for (int v = 0; v < 3; ++v) {
                KaVertex corner;
                corner.x = static_cast<float>(v);
                polygon.vertices.append(corner);
                polygon.textureCoords.append(KaTextureCoords(0.5f, 0.5f));
            }
            // Only the last vertex is spoiled, so the writer has to look at all of them, and the
            // message says vertex 3.
            polygon.textureCoords.data[2].v = inf;
            if (choose_.oneIn(2)) {
                model.addTexturedPolygonCopy(0, polygon);
                refusal("The texture coordinates of vertex 3 of textured polygon " +
                        std::to_string(model.texturedPolygons.size()) + " (inf)");
            } else {
                KaTexturedTriangleMesh mesh;
                mesh.bodyId = 0;
                mesh.materialId = polygon.materialId;
                // The mesh takes over the polygon's vertices and coordinates, the infinite one
                // included, so both branches differ only in the kind of element.
                for (int v = 0; v < 3; ++v) {
                    mesh.vertices.append(polygon.vertices.data[v]);
                    mesh.swapFlags.append(0);
                    mesh.textureCoords.append(polygon.textureCoords.data[v]);
                }
                model.addTexturedTriangleMeshCopy(0, mesh);
                refusal("The texture coordinates of vertex 3 of textured triangle mesh " +
                        std::to_string(model.texturedTriangleMeshes.size()) + " (inf)");
            }
            break;
        }
        default: {
            KaLight light;
            light.addAttribute(KaLightPosAttr(0, nan, 0, 1));
            model.addLightCopy(light);
            // The new light is the last of the list, so the count is its number.
            refusal("The position attribute of light " + std::to_string(model.lights.count) + " (nan)");
            break;
        }
        }
    }

    figmerge_test::SeededChoices choose_;
};

// Every model that the legacy writer writes reads back as the same records
// and writes the same bytes again; one that it refuses leaves nothing
// written and the message that says why.
TEST_F(KaModelLegacyTest, EveryModelBuiltThroughTheLibraryReadsBackAsWrittenOrIsRefused) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ktGlobalMessages.clear();
        Texts expected;
        KaModel model;
        LegacyModelGenerator(seed).build(model, expected);
        // Building must be silent. A message from here would otherwise be taken for one of the
        // writer's.
        ASSERT_EQ(messages(), Texts{});
        const std::string written = legacyText(model);
        if (!expected.empty()) {
            // A refused model is done at this point, since there is no text to read back.
            EXPECT_EQ(written, "");
            EXPECT_EQ(messages(), expected);
            continue;
        }
        ASSERT_EQ(messages(), Texts{}) << summary(model);
        KaModel reread;
        ASSERT_TRUE(readModel(reread, written)) << testing::PrintToString(messages()) << written;
        // Not even a warning is allowed, because a warning would mean that the reader had
        // corrected a value.
        ASSERT_EQ(messages(), Texts{}) << written;
        // Compares the links, lists and records of both models. The equal bytes tested next also
        // cover the order in which the writer puts them out.
        EXPECT_EQ(summary(reread), summary(model)) << written;
        EXPECT_EQ(legacyText(reread), written);
    }
}

}  // namespace
