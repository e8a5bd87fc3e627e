// The text model reader and its conversion to a model swept over cut and
// corrupted model files, one test per fixture; INCLUDE sections stay
// unresolved, so no other file is read.
#include "model/KaModel.h"
#include "support/ReaderSweep.h"
#include "textmodel/KaModelData.h"

#include <cctype>
#include <sstream>
#include <string>

namespace {

class KaModelFileSweep : public testing::TestWithParam<const char*> {};

TEST_P(KaModelFileSweep, CutAndCorruptedTextModelsReadAndConvertOrFailWithAnError) {
    figmerge_test::sweepReader(GetParam(), [](const std::string& text) {
        std::istringstream in(text);
        KaModelData data;
        data.readWithHeader(in, KtStr("/"), false);
        if (ktErrorPending()) return;
        KaModel model;
        data.toModel(model);
    });
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KaModelFileSweep,
                         testing::Values("textmodel/every-section.mdl", "textmodel/round-trip.mdl",
                                         "figmerge/arm.mdl", "figmerge/torso.mdl", "figmerge/torso-arm.mdl",
                                         "figmerge/legacy-converted.mdl", "figmerge/repeated-vertex.mdl",
                                         "figmerge/empty.mdl", "sections.mdl", "sections-lenient.mdl"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The fixture's path with every other character as '_'.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
