/*
 * Checks that a muscle record, once its leading letter is taken off, is read into a name, a
 * material id and a list of body ids, and that written records read back. A record has two lines:
 * material id and name on the first, body ids on the second. The tests compare the fields and the
 * collected messages; the message list is shared, so loops that check it clear it before each
 * case.
 */
#include "model/KaMuscle.h"

#include "ElementTestSupport.h"

#include <string>
#include <vector>

namespace {

using element_test::messages;
using element_test::recordOf;
using element_test::RecordInput;
using element_test::RecordTest;

using KaMuscleTest = RecordTest;

std::vector<int> bodiesOf(const KaMuscle& muscle) {
    std::vector<int> result;
    for (int id : KtListRange(muscle.bodyIds)) result.push_back(id);
    return result;
}

TEST_F(KaMuscleTest, ReadsNameMaterialAndBodies) {
    struct Case {
        const char* text;
        const char* name;
        int materialId;
        std::vector<int> bodies;
    };
    // The name loses the blanks around it but keeps those inside, and it may be empty when a blank
    // follows the material id. The body list may be empty or hold an id twice.
    const Case cases[] = {
        {" 3 biceps\n  4  5\nnext", "biceps", 3, {4, 5}},
        {" 3   long name  \n\nnext", "long name", 3, {}},
        {" 3 \n 4 4\n", "", 3, {4, 4}},
        {" 7 a\n12\n", "a", 7, {12}},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMuscle muscle;
        RecordInput in(c.text);
        ASSERT_TRUE(muscle.read(in)) << c.text;
        EXPECT_EQ(muscle.name, c.name);
        EXPECT_EQ(muscle.materialId, c.materialId);
        EXPECT_EQ(bodiesOf(muscle), c.bodies) << c.text;
        EXPECT_TRUE(messages().empty());
    }
}

TEST_F(KaMuscleTest, ALongNameKeepsItsFirst79CharactersAndItsTailIsNoBodyId) {
    const std::string name(79, 'a');
    const std::string tail = " 12 34 56 78 90 12 34 56 78 90 12 34 56 78 90 12 34 56 78 90 12 34 56 78 90 12 34 56 78 90";
    // With the writer's blank before the name, and without it.
    for (const std::string& separator : {std::string(" "), std::string()}) {
        SCOPED_TRACE("separator '" + separator + "'");
        KaMuscle muscle;
        // The b is character 80 and is cut off with the digits after it. Were the rest of the line
        // left unread, 12, 34 and so on would be taken for body ids ahead of the 4.
        RecordInput in(" 3" + separator + name + "b" + tail + "\n  4\n");
        ASSERT_TRUE(muscle.read(in));
        EXPECT_EQ(std::string(muscle.name.c_str()), name);
        EXPECT_EQ(bodiesOf(muscle), std::vector<int>{4});
    }
}

TEST_F(KaMuscleTest, ANameOf79CharactersIsWrittenAndReadBackWhole) {
    KaMuscle muscle;
    RecordInput in(" 2" + std::string(79, '\xff') + "\n  1  2\n");
    ASSERT_TRUE(muscle.read(in));
    KaMuscle back;
    RecordInput written(recordOf(muscle).substr(1));
    ASSERT_TRUE(back.read(written));
    EXPECT_EQ(std::string(back.name.c_str()), std::string(79, '\xff'));
    EXPECT_EQ(recordOf(back), recordOf(muscle));
}

TEST_F(KaMuscleTest, ReadFailures) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A material id directly followed by the line end has no name and fails, whereas a blank in
    // between gives an empty name. The body line must finish with a line end, and a tab after an
    // id counts as an error.
    const Case cases[] = {
        {"", "ERROR: Unable to read material id for muscle data."},
        {"x biceps\n", "ERROR: Unable to read material id for muscle data."},
        {" 3\n 4\n", "ERROR: Unable to read name for muscle data."},
        {" 3 biceps\n  4  5", "ERROR: Error reading muscle data."},
        {" 3 biceps", "ERROR: Error reading muscle data."},
        {" 3 biceps\n  4 x\n", "ERROR: Error reading body id for muscle."},
        {" 3 biceps\n  4\t\nm 3 next\n", "ERROR: Error reading body id for muscle."},
    };
    for (const Case& c : cases) {
        ktGlobalMessages.clear();
        KaMuscle muscle;
        RecordInput in(c.text);
        EXPECT_FALSE(muscle.read(in)) << c.text;
        EXPECT_EQ(messages(), std::vector<std::string>{c.error}) << c.text;
    }
}

TEST_F(KaMuscleTest, WritesTwoLinesThatReadBack) {
    KaMuscle muscle;
    muscle.name = "biceps";
    muscle.materialId = 3;
    muscle.bodyIds.append(4).append(5);
    EXPECT_EQ(recordOf(muscle), "m 3 biceps\n  4  5\n");

    KaMuscle back;
    RecordInput in(recordOf(muscle).substr(1));
    ASSERT_TRUE(back.read(in));
    EXPECT_EQ(back.name, "biceps");
    EXPECT_EQ(bodiesOf(back), (std::vector<int>{4, 5}));

    KaMuscle empty;
    empty.name = "";
    empty.materialId = 1;
    // The blank after the material id is written even for an empty name; without it the read below
    // would fail for want of a name.
    EXPECT_EQ(recordOf(empty), "m 1 \n\n");
    KaMuscle emptyBack;
    RecordInput emptyIn(recordOf(empty).substr(1));
    ASSERT_TRUE(emptyBack.read(emptyIn));
    EXPECT_EQ(emptyBack.name, "");
}

TEST_F(KaMuscleTest, CopiesHaveTheirOwnBodyList) {
    KaMuscle source;
    source.name = "biceps";
    source.materialId = 3;
    source.bodyIds.append(4).append(5).append(4);
    EXPECT_TRUE(source.hasBody(5));
    EXPECT_FALSE(source.hasBody(6));

    KaMuscle copy(source);
    // Body 4 is listed twice and both entries become 9, while the source keeps its own 4, 5, 4.
    copy.renumberBody(4, 9);
    EXPECT_EQ(bodiesOf(copy), (std::vector<int>{9, 5, 9}));
    EXPECT_EQ(bodiesOf(source), (std::vector<int>{4, 5, 4}));
    EXPECT_EQ(copy.name, "biceps");
    EXPECT_EQ(copy.materialId, 3);

    KaMuscle fresh;
    EXPECT_TRUE(fresh.name.isNull());
    EXPECT_EQ(fresh.materialId, -1);
}

}  // namespace
