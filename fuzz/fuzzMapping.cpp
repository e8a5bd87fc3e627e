// Fuzz target of the mapping file: the input is a whole file, read without
// its includes (the target reads no other file). What the reader accepts is
// written, must read again without error and write the same bytes again.
#include "FuzzSupport.h"
#include "animation/KaMapping.h"

#include <sstream>

namespace {

bool readMapping(const std::string& text, KaMapping& mapping) {
    std::istringstream in(text);
    mapping.read(in, false);
    return !fuzz::readFailed("KaMapping::read");
}

// The file text, or nothing when the writer refuses the mapping.
std::optional<std::string> writeMapping(const KaMapping& mapping) {
    std::ostringstream out;
    mapping.write(out);
    return fuzz::writtenOrRefused(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaMapping mapping;
    if (!readMapping(fuzz::inputText(data, size), mapping)) return 0;
    fuzz::checkWriteReadWrite("mapping round trip", mapping, writeMapping, readMapping);
    return 0;
}
