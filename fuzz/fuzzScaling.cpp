// Fuzz target of the scaling file: the input is a whole file, read without
// resolving its includes (the target reads no other file). What the reader
// accepts is written, must read again without error and write the same bytes
// again.
#include "FuzzSupport.h"
#include "animation/KaScaling.h"

#include <cstring>
#include <sstream>

namespace {

constexpr const char* kIncludeNameRefusal = "The INCLUDE FILE_NAME \"";

bool readScaling(const std::string& text, KaScaling& scaling) {
    std::istringstream in(text);
    const bool read = scaling.read(in, false);
    const bool failed = fuzz::readFailed("KaScaling::read");
    if (read == failed) fuzz::fail("KaScaling::read", "its result and its messages disagree");
    return read;
}

// The file text, or nothing when the writer refuses the scaling. Every
// number the reader takes reads back, so the one thing the writer may refuse
// is an include file name that would not read back as it is.
std::optional<std::string> writeScaling(const KaScaling& scaling) {
    std::ostringstream out;
    scaling.write(out);
    std::optional<std::string> written = fuzz::writtenOrRefused(out);
    if (!written && std::strncmp(ktGlobalMessages.head()->text().c_str(), kIncludeNameRefusal,
                                 std::strlen(kIncludeNameRefusal)) != 0)
        fuzz::fail("KaScaling::write", "refuses a scaling for another reason than an include file name");
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaScaling scaling;
    if (!readScaling(fuzz::inputText(data, size), scaling)) return 0;
    fuzz::checkWriteReadWrite("scaling round trip", scaling, writeScaling, readScaling);
    return 0;
}
