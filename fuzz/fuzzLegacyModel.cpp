// Fuzz target of the legacy model file: the input is a whole file (header and
// objects). What the reader accepts is written as a legacy file, which must
// read again without error and write the same bytes a second time.
//
// The format keeps six digits after the point, so two polygon vertices that
// differ further down are written as one position, and the second read drops
// the repeat ("Duplicate vertex removed in polygon."). Only then may the
// second write differ from the first; it must then be the file's fixed
// point: read and written once more, it gives its own bytes.
#include "FuzzSupport.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"

#include <sstream>

namespace {

// Reads a legacy file as the model file entry point does; false when the
// file is no legacy file or its read failed.
bool readLegacyModel(const std::string& text, KaModel& model) {
    std::istringstream in(text);
    float version = 0;
    if (!kaReadModelFileHeader(in, &version)) return false;
    if (version >= 2.0f) return false;  // the text model format, another target's
    model.dataFileVersion = version;
    model.readLegacy(in);
    return !fuzz::readFailed("KaModel::readLegacy");
}

std::string writeLegacyModel(const KaModel& model) {
    std::ostringstream out;
    model.writeLegacy(out);
    if (ktErrorPending()) fuzz::fail("KaModel::writeLegacy", "refused a model that its reader accepted");
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaModel model;
    if (!readLegacyModel(fuzz::inputText(data, size), model)) return 0;
    const std::string firstWrite = writeLegacyModel(model);

    fuzz::beginInput();
    KaModel reread;
    if (!readLegacyModel(firstWrite, reread))
        fuzz::fail("legacy round trip", "the written file does not read:\n" + firstWrite);
    const std::string secondWrite = writeLegacyModel(reread);
    if (secondWrite != firstWrite && fuzz::anyMessageStartsWith("Duplicate vertex removed")) {
        fuzz::checkWriteReadWrite("legacy round trip after six-digit rounding", reread, writeLegacyModel,
                                  readLegacyModel);
        return 0;
    }
    fuzz::expectSameBytes("legacy round trip", firstWrite, secondWrite);
    return 0;
}
