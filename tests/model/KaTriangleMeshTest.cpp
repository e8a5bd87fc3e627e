/*
 * Exercises the plain and the textured triangle mesh as text records: a header with letter, body
 * id, material id and vertex count, then one line per vertex. A textured line puts the coordinates
 * before the swap flag and the vertex. Flags, coordinates and vertices sit in parallel lists
 * matched by index, and the tests pin down what happens when those lists differ in length. Other
 * tests cover body renumbering, copying, and the messages left by failed reads and writes.
 */
#include "model/KaTriangleMesh.h"

#include "ElementTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using model_test::LimitedBuf;
using element_test::messages;
using element_test::recordOf;
using element_test::RecordInput;
using element_test::RecordOutput;
using element_test::RecordTest;

using KaTriangleMeshTest = RecordTest;

// Flags 0 and 1 differ, as do the two positions, so swapped or repeated entries show up in the
// text. Both lists have two entries, as the record needs one flag per vertex.
KaTriangleMesh twoVertexMesh() {
    KaTriangleMesh mesh;
    mesh.bodyId = 4;
    mesh.materialId = 1;
    mesh.vertices.append(KaVertex(KtPoint{1, 0, 0}));
    mesh.vertices.append(KaVertex(KtPoint{0, 1, 0}));
    mesh.swapFlags.append(0);
    mesh.swapFlags.append(1);
    return mesh;
}

TEST_F(KaTriangleMeshTest, WritesTheHeaderThenFlagAndVertexPerLine) {
    // The mesh sets fixed notation itself, after the header.
    EXPECT_EQ(recordOf(twoVertexMesh(), false),
              "T  4  1  2\n"
              "0  1.000000   0.000000   0.000000   -1\n"
              "1  0.000000   1.000000   0.000000   -1\n");
}

TEST_F(KaTriangleMeshTest, ARecordRoundTrips) {
    KaTriangleMesh mesh = twoVertexMesh();
    // The vertex takes over the new effect, so the test doesn't delete it. Body 3 isn't the mesh's
    // own body 4, which keeps the two ids apart in the record.
    mesh.vertices.data[1].addEffect(new KaVertexFlex2Effect(0.5f, 3));
    std::string text = recordOf(mesh);
    KaTriangleMesh back;
    RecordInput in(text.substr(1));  // the caller takes the letter
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.bodyId, 4);
    EXPECT_EQ(back.materialId, 1);
    EXPECT_EQ(back.swapFlags.count, 2);
    EXPECT_EQ(back.swapFlags.data[1], 1);
    // Comparing the text again also covers the positions and the flex2 effect, which have no
    // checks of their own here.
    EXPECT_EQ(recordOf(back), text);
    EXPECT_TRUE(messages().empty());
}

TEST_F(KaTriangleMeshTest, ATexturedRecordKeepsOneCoordinatePerVertex) {
    KaTexturedTriangleMesh mesh;
    RecordInput in("4 1 2\n0.25 0.75 1  1 0 0 -1\n0.5 1 0  0 1 0 2 0.125 -1\n");
    ASSERT_TRUE(mesh.read(in));
    ASSERT_EQ(mesh.textureCoords.count, 2);
    EXPECT_EQ(mesh.textureCoords.data[0].u, 0.25f);
    EXPECT_EQ(mesh.textureCoords.data[1].v, 1);
    EXPECT_EQ(mesh.swapFlags.data[0], 1);
    EXPECT_EQ(recordOf(mesh),
              "t  4  1  2\n"
              "0.250000  0.750000  1  1.000000   0.000000   0.000000   -1\n"
              "0.500000  1.000000  0  0.000000   1.000000   0.000000   2 0.125000 -1\n");
}

TEST_F(KaTriangleMeshTest, ReadFailuresEndTheRecordWithTheirMessage) {
    struct Case {
        bool textured;
        const char* text;
        std::vector<std::string> messages;
    };
    // A negative count is refused with the same message as a missing one. A count of 2000000000
    // with text for one vertex must fail at the second vertex, on its flag or, when textured, on
    // its coordinates, which come first; a reader that made room for the whole count up front
    // could run out of memory before it got there.
    const Case cases[] = {
        {false, "", {"ERROR: Unable to read body id."}},
        {false, "1", {"ERROR: Unable to read material id."}},
        {false, "1 1", {"ERROR: Unable to read the number of vertices."}},
        {false, "1 1 -2 0 0 0 0 -1", {"ERROR: Unable to read the number of vertices."}},
        {false, "1 1 2\n0  0 0 0 -1\n", {"ERROR: Unable to read swap flag."}},
        {false, "1 1 2\n0  0 0 0 -1\n1 0 0", {"ERROR: Unable to read vertex.", "ERROR: Unable to read x,y and z."}},
        {false, "1 1 1\n0  0 0 0 6 -1\n", {"ERROR: Unable to read vertex.", "ERROR: Unknown vertex effect type - 6."}},
        {false, "1 1 2000000000\n0  0 0 0 -1\n", {"ERROR: Unable to read swap flag."}},
        {true, "1 1 -1", {"ERROR: Unable to read the number of vertices."}},
        {true, "1 1 1\n0.5", {"ERROR: Unable to read texture coordinates."}},
        {true, "1 1 1\n0.5 0.5", {"ERROR: Unable to read swap flag."}},
        {true, "1 1 2000000000\n0 0 0  0 0 0 -1\n", {"ERROR: Unable to read texture coordinates."}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaTriangleMesh plain;
        KaTexturedTriangleMesh textured;
        RecordInput in(c.text);
        // Only the mesh the case asks for is read; the other one stays empty.
        EXPECT_FALSE(c.textured ? textured.read(in) : plain.read(in)) << c.text;
        EXPECT_EQ(messages(), c.messages) << c.text;
    }
}

TEST_F(KaTriangleMeshTest, MissingFlagsAndCoordinatesAreWrittenAsZero) {
    KaTexturedTriangleMesh mesh;
    mesh.bodyId = 2;
    mesh.materialId = 3;
    mesh.vertices.append(KaVertex(KtPoint{1, 2, 3}));
    mesh.vertices.append(KaVertex(KtPoint{4, 5, 6}));
    // One flag for two vertices: the second line must fall back to 0 and not read past the end of
    // the list.
    mesh.swapFlags.append(1);
    EXPECT_EQ(recordOf(mesh),
              "t  2  3  2\n"
              "0.000000  0.000000  1  1.000000   2.000000   3.000000   -1\n"
              "0.000000  0.000000  0  4.000000   5.000000   6.000000   -1\n");
    mesh.textureCoords.append(KaTextureCoords(0.5f, 0.25f));
    // The object is textured, but through the base reference it is written as a plain record with
    // the letter T and without coordinates, so the static type decides the format.
    EXPECT_EQ(recordOf(static_cast<const KaTriangleMesh&>(mesh)),
              "T  2  3  2\n"
              "1  1.000000   2.000000   3.000000   -1\n"
              "0  4.000000   5.000000   6.000000   -1\n");
    // The header takes 11 characters with its line break, and the two coordinates with their
    // double spaces take 20.
    EXPECT_EQ(recordOf(mesh).substr(11, 20), "0.500000  0.250000  ");
}

TEST_F(KaTriangleMeshTest, EveryVertexIsWrittenAndReportsItsOwnFailure) {
    KaTriangleMesh mesh = twoVertexMesh();
    // With no room even for the header, its message is the only one; the vertices add none.
    LimitedBuf none(0);
    std::ostream noRoom(&none);
    mesh.write(noRoom);
    EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: Unable to write body id material id and number of vertices."});

    ktGlobalMessages.clear();
    // Exactly the header's 11 characters fit. Both vertices then fail, and the two equal messages
    // show that the loop goes on after the first failure.
    LimitedBuf headerOnly(11);
    std::ostream out(&headerOnly);
    mesh.write(out);
    EXPECT_EQ(headerOnly.text(), "T  4  1  2\n");
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"ERROR: Unable to write x,y and z.", "ERROR: Unable to write x,y and z."}));

    // An error already at the head of the list does not cut the record short.
    for (bool textured : {false, true}) {
        ktGlobalMessages.clear();
        ktReportError("earlier");
        KaTexturedTriangleMesh texturedMesh;
        // Only the base part is assigned, so the textured mesh has vertices and flags but no
        // coordinates.
        static_cast<KaTriangleMesh&>(texturedMesh) = mesh;
        std::string text = textured ? recordOf(texturedMesh) : recordOf(mesh);
        // Three line breaks are the header and both vertices, so the writer must not take the
        // earlier error for one of its own.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
        EXPECT_EQ(messages(), std::vector<std::string>{"ERROR: earlier"});
    }
}

TEST_F(KaTriangleMeshTest, SetBodyIdTakesFlex2EffectsTowardTheOldBodyAlong) {
    KaTriangleMesh mesh;
    mesh.bodyId = 2;
    KaVertex v;
    v.addEffect(new KaVertexFlex2Effect(0.5f, 2));
    v.addEffect(new KaVertexFlex2Effect(0.5f, 3));
    mesh.vertices.append(v);
    mesh.swapFlags.append(0);
    // The mesh goes from body 2 to 5, and the effect toward 2 follows it. The effect toward 3
    // stays, as 3 was not the old body.
    mesh.setBodyId(5);
    EXPECT_EQ(mesh.bodyId, 5);
    auto bodyOf = [&](int i) { return static_cast<KaVertexFlex2Effect*>(mesh.vertices.data[0].effects.data[i])->bodyId; };
    EXPECT_EQ(bodyOf(0), 5);
    EXPECT_EQ(bodyOf(1), 3);
    // Nothing refers to body 4, so this changes nothing. The next call finds body 3 only in an
    // effect and must still renumber it.
    mesh.renumberBody(4, 6);
    EXPECT_EQ(mesh.bodyId, 5);
    mesh.renumberBody(3, 7);
    EXPECT_EQ(bodyOf(1), 7);
}

TEST_F(KaTriangleMeshTest, TexturedCopiesTakeCoordinatesOnlyWhenTheSourceHasThem) {
    KaTexturedTriangleMesh source;
    source.vertices.append(KaVertex(KtPoint{1, 0, 0}));
    source.vertices.append(KaVertex(KtPoint{0, 1, 0}));
    source.swapFlags.append(1);
    source.swapFlags.append(0);

    KaTexturedTriangleMesh withoutCoords(source);
    EXPECT_EQ(withoutCoords.textureCoords.count, 0);
    EXPECT_EQ(withoutCoords.vertices.count, 2);
    EXPECT_EQ(withoutCoords.swapFlags.data[0], 1);

    const KaTextureCoords coords[] = {KaTextureCoords(1, 2), KaTextureCoords(3, 4)};
    // A bare pointer has no length, so the vertex count decides how many coordinates are taken:
    // two here. The array must hold at least that many.
    source.setTextureCoords(coords);
    KaTexturedTriangleMesh copy(source);
    ASSERT_EQ(copy.textureCoords.count, 2);
    EXPECT_EQ(copy.textureCoords.data[1].u, 3);

    KaTexturedTriangleMesh assigned;
    assigned = source;
    EXPECT_EQ(assigned.textureCoords.count, 2);
    KaTexturedTriangleMesh& alias = assigned;
    // Assigning a mesh to itself must not empty the lists it is about to copy from.
    assigned = alias;
    EXPECT_EQ(assigned.textureCoords.count, 2);
    EXPECT_EQ(assigned.vertices.count, 2);

    KtDArray<KaTextureCoords> one;
    one.append(KaTextureCoords(7, 8));
    // The list is shorter than the vertex count, so the second vertex gets a zero coordinate and
    // the count stays at 2.
    source.setTextureCoords(one);
    ASSERT_EQ(source.textureCoords.count, 2);
    EXPECT_EQ(source.textureCoords.data[0].u, 7);
    EXPECT_EQ(source.textureCoords.data[1].u, 0);

    // A null pointer drops the coordinates. The cast names the pointer form of the overloaded
    // setter.
    source.setTextureCoords(static_cast<const KaTextureCoords*>(nullptr));
    EXPECT_EQ(source.textureCoords.count, 0);
}

}  // namespace
