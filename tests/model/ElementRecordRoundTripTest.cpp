// Every element record, read from a small file as the writers write it and
// written again, gives the same text byte for byte.
#include "model/KaBone.h"
#include "model/KaMuscle.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"

#include "ElementTestSupport.h"
#include "support/TestSupport.h"

#include <string>

namespace {

using element_test::messages;
using element_test::RecordInput;
using element_test::RecordOutput;
using element_test::RecordTest;

using ElementRecordRoundTripTest = RecordTest;

// Reads one record of the element type after its letters and writes it again.
template <class Element>
bool copyRecord(Element& element, std::istream& in, std::ostream& out) {
    // Returning before the write keeps a record that failed to read out of the output.
    if (!element.read(in)) return false;
    element.write(out);
    return true;
}

TEST_F(ElementRecordRoundTripTest, EveryRecordKindReadsBackToTheSameText) {
    std::string text = figmerge_test::readFile(figmerge_test::dataPath("model/element_records.txt"));
    ASSERT_FALSE(text.empty());
    RecordInput in(text);
    RecordOutput out;
    std::string letters;
    char letter = 0;
    // Extraction skips blanks and line ends, so the loop ends when only white space is left after
    // the last record.
    while (in >> letter) {
        int sFlag = 0;
        // S is a prefix and not a record kind: it sets the flag passed to the polygon, and the
        // letter after it selects the class. It is not added to the collected letters.
        if (letter == 'S') {
            sFlag = 1;
            in >> letter;
        }
        letters += letter;
        // Stays false for a letter without a case, so an unknown kind stops the test below instead
        // of being skipped.
        bool read = false;
        switch (letter) {
        case 'F': {
            KaPolygon polygon(-1, 0, sFlag);
            read = copyRecord(polygon, in, out);
            break;
        }
        case 'P': {
            KaTexturedPolygon polygon(-1, 0, sFlag);
            read = copyRecord(polygon, in, out);
            break;
        }
        case 'f': {
            KaFlexiblePolygon polygon;
            read = copyRecord(polygon, in, out);
            break;
        }
        case 'T': {
            KaTriangleMesh mesh;
            read = copyRecord(mesh, in, out);
            break;
        }
        case 't': {
            KaTexturedTriangleMesh mesh;
            read = copyRecord(mesh, in, out);
            break;
        }
        case 'B': {
            KaBone bone;
            read = copyRecord(bone, in, out);
            break;
        }
        case 'm': {
            KaMuscle muscle;
            read = copyRecord(muscle, in, out);
            break;
        }
        default:
            break;
        }
        ASSERT_TRUE(read) << "record " << letter;
    }
    // Proves that the data file really holds all seven kinds, once each and in this order; the
    // text comparison alone would also pass with a kind missing.
    EXPECT_EQ(letters, "FPfTtBm");
    // The loop never writes the letters it consumes, so this holds only if the writers put out the
    // letter and the S prefix themselves.
    EXPECT_EQ(out.str(), text);
    EXPECT_TRUE(messages().empty());
}

}  // namespace
