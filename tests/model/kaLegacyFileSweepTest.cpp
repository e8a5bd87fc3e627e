// The legacy model reader swept over cut and corrupted legacy files.
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "support/ReaderSweep.h"

#include <sstream>

namespace {

TEST(kaLegacyFileSweep, CutAndCorruptedLegacyFilesReadOrFailWithAnError) {
    for (const char* fixture : {"legacy/every_record.mdl", "figmerge/legacy.mdl"}) {
        figmerge_test::sweepReader(fixture, [](const std::string& text) {
            std::istringstream in(text);
            float version = 0;
            // A damaged header may fail to read or give a version of 2.0 or more; such a text ends
            // here, before a model is made.
            if (!kaReadModelFileHeader(in, &version) || version >= 2.0f) return;
            KaModel model;
            // The header is already consumed, so the model gets its version here.
            model.dataFileVersion = version;
            model.readLegacy(in);
        });
    }
}

}  // namespace
