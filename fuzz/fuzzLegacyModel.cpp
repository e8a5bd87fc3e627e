// Fuzz target of the legacy model file: the input is a whole file (header and
// objects). What the reader accepts is written as a legacy file, which must
// read again without error and write the same bytes a second time.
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
    fuzz::checkWriteReadWrite("legacy round trip", model, writeLegacyModel, readLegacyModel);
    return 0;
}
