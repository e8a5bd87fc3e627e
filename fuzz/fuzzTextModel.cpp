// Fuzz target of the keyword text model file: the input is a whole file,
// read with its INCLUDE sections left unresolved (the target reads no other
// file). What the reader accepts must
//   - write a text that reads again and writes the same bytes, and
//   - convert to a model and back to a text model whose written text reads
//     again, converts again and writes the same bytes.
// The conversion's own losses (UNITS, material ids, strip swap flags) happen
// in the first pass, so the second pass must keep everything; where the
// reader dropped a vertex index that the conversion repeated, the third.
// A body's rotation is kept as a float matrix, so its angles are compared
// as the rotation they give, not digit by digit.
#include "FuzzSupport.h"
#include "math/ktEuler.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace {

bool readTextModel(const std::string& text, KaModelData& data) {
    std::istringstream in(text);
    data.readWithHeader(in, KtStr("/"), false);
    return !fuzz::readFailed("KaModelData::readWithHeader");
}

// The rotation matrix of a "ROTATION: a b c X Y Z" line; false for any other line.
bool rotationOfLine(const std::string& line, float* matrix) {
    float angles[3];
    char axes[3];
    int end = 0;
    if (std::sscanf(line.c_str(), " ROTATION: %f %f %f %c %c %c%n", &angles[0], &angles[1], &angles[2], &axes[0],
                    &axes[1], &axes[2], &end) != 6 ||
        static_cast<std::size_t>(end) != line.size())
        return false;
    int order[3];
    for (int i = 0; i < 3; ++i) {
        if (axes[i] < 'X' || axes[i] > 'Z' || !std::isfinite(angles[i])) return false;
        order[i] = axes[i] - 'X' + 1;
    }
    ktEulerToMat3(matrix, angles, order);
    return true;
}

// A rotation goes through the model as a float matrix and comes back as the
// angles of that matrix: the same rotation to float precision, though not
// always the same digits (an angle of float noise may come back as 0, one
// beyond a half turn comes back in range). Two such lines agree when they
// name the same axes and their matrices agree to 1e-5.
bool sameRotation(const std::string& first, const std::string& second) {
    float a[9], b[9];
    if (!rotationOfLine(first, a) || !rotationOfLine(second, b)) return false;
    if (first.substr(first.size() - 5) != second.substr(second.size() - 5)) return false;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The two writes are the same, but for rotations that agree as rotations.
void expectSameModelText(const char* what, const std::string& first, const std::string& second) {
    if (first == second) return;
    const std::vector<std::string> firstLines = linesOf(first), secondLines = linesOf(second);
    bool same = firstLines.size() == secondLines.size();
    for (std::size_t i = 0; same && i < firstLines.size(); ++i)
        same = firstLines[i] == secondLines[i] || sameRotation(firstLines[i], secondLines[i]);
    if (!same) fuzz::expectSameBytes(what, first, second);
}

std::string writeTextModel(const KaModelData& data, const char* writer) {
    std::ostringstream out;
    data.write(out);
    if (ktErrorPending()) fuzz::fail(writer, "refused data that its reader accepted");
    return out.str();
}

std::string writeText(const KaModelData& data) { return writeTextModel(data, "KaModelData::write"); }

// The text model through a KaModel; false when the model conversion
// refuses the data (the reader does not check everything it needs).
bool convertThroughModel(const KaModelData& data, KaModelData& converted) {
    KaModel model;
    data.toModel(model);
    if (ktErrorPending()) return false;
    converted.fromModel(model, true);
    if (ktErrorPending()) fuzz::fail("KaModelData::fromModel", "refused a model converted from a text model");
    return true;
}

std::string writeConverted(const KaModelData& data) {
    return writeTextModel(data, "KaModelData::write after fromModel");
}

// Reads a converted text, converts it through a model again and writes it;
// the messages of the read stay on the list.
std::string convertReadText(const std::string& text) {
    fuzz::beginInput();
    KaModelData reread;
    if (!readTextModel(text, reread)) fuzz::fail("conversion round trip", "the converted file does not read:\n" + text);
    const KtMessageList readMessages = ktGlobalMessages;
    KaModelData again;
    if (!convertThroughModel(reread, again))
        fuzz::fail("conversion round trip", "the converted file does not convert again:\n" + text);
    const std::string written = writeConverted(again);
    ktGlobalMessages = readMessages;
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaModelData original;
    if (!readTextModel(fuzz::inputText(data, size), original)) return 0;

    // The text reader and writer alone.
    fuzz::checkWriteReadWrite("text model round trip", original, writeText, readTextModel);

    // Through the model and back.
    fuzz::beginInput();
    KaModelData converted;
    if (!convertThroughModel(original, converted)) return 0;
    const std::string convertedText = writeConverted(converted);
    const std::string secondText = convertReadText(convertedText);
    if (secondText == convertedText) return 0;
    // The conversion merges vertices at one position into one index, which
    // can repeat an index in an element; the reader drops such a repeat. Only
    // then may the second pass differ, and it must be the fixed point.
    if (!fuzz::anyMessageStartsWith("Duplicate vertex")) {
        expectSameModelText("conversion round trip", convertedText, secondText);
        return 0;
    }
    expectSameModelText("conversion round trip after a repeated vertex", secondText, convertReadText(secondText));
    return 0;
}
