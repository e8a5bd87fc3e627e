// Fuzz target of the keyword text model file: the input is a whole file,
// read with its INCLUDE sections left unresolved (the target reads no other
// file). What the reader accepts must
//   - write a text that reads again and writes the same bytes, and
//   - convert to a model and back to a text model whose written text reads
//     again, converts again and writes the same bytes.
// The conversion's own losses (UNITS, material ids, strip swap flags) happen
// in the first pass, so the second pass must keep everything; where the
// reader dropped a vertex index that the conversion repeated, the third.
#include "FuzzSupport.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"

#include <sstream>

namespace {

bool readTextModel(const std::string& text, KaModelData& data) {
    std::istringstream in(text);
    data.readWithHeader(in, KtStr("/"), false);
    return !fuzz::readFailed("KaModelData::readWithHeader");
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
    if (!fuzz::anyMessageStartsWith("Duplicate vertex"))
        fuzz::expectSameBytes("conversion round trip", convertedText, secondText);
    fuzz::expectSameBytes("conversion round trip after a repeated vertex", secondText, convertReadText(secondText));
    return 0;
}
