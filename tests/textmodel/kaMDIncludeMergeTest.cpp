#include "support/MessageTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "tests/textmodel/GeneratedMergesTestSupport.h"
#include "textmodel/KaMDIncludedModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using figmerge_test::messages;
using figmerge_test::TempDir;
using figmerge_test::writeFile;

using IncludeMergeTest = figmerge_test::GlobalMessagesTest;

// The resolution of data's includes as the plain algorithm makes it: every
// include is read, its own includes resolved the same way first, and only
// then merged into data one after the other by kaMergeModelData, which
// builds its tables anew at each merge and renames every body at every
// level. The messages are those KaModelData::resolveIncludes gives; false
// when it failed.
bool resolveOneAtATime(KaModelData& data) {
    if (data.includes.count == 0) return true;
    std::vector<std::unique_ptr<KaMDIncludedModel>> loaded;
    for (const KaMDInclude* include : data.includes) {
        if (!include) continue;
        if (include->fileName.isNull()) return true;
        auto model = std::make_unique<KaMDIncludedModel>();
        model->bodyIdOffset = include->bodyIdOffset;
        model->bodyNameSuffix = include->bodyNameSuffix;
        model->fileName = include->fileName;
        model->data.readFile(model->fileName.c_str(), false);
        if (ktErrorPending()) {
            ktReportError("Unable to include sub-model.");
            return false;
        }
        if (!resolveOneAtATime(model->data)) {
            ktReportError("Unable to read '%s'.", model->fileName.c_str());
            ktReportError("Unable to include sub-model.");
            return false;
        }
        loaded.push_back(std::move(model));
    }
    data.clearIncludes();
    for (const std::unique_ptr<KaMDIncludedModel>& model : loaded) {
        kaMergeModelData(data, *model, model->bodyIdOffset,
                         model->bodyNameSuffix.isNull() ? "" : model->bodyNameSuffix.c_str());
        if (ktErrorPending()) {
            ktReportErrorStr("Unable to include file " + model->fileName + ".");
            return false;
        }
    }
    return true;
}

// The data as written, its messages oldest first, and every slider that its
// group's look-up by name does not find at its place.
std::string stateOf(const KaModelData& data) {
    const std::vector<std::string> texts = messages();
    ktGlobalMessages.clear();
    std::ostringstream out;
    data.write(out);
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) out << "# " << *it << "\n";
    for (const std::string& message : messages()) out << "# writing: " << message << "\n";
    for (const KaMDSliderGroup* group : data.sliderGroups)
        for (int i = 0; i < group->sliders.count; ++i)
            if (group->findSlider(group->sliders.data[i]) != i)
                out << "# slider " << group->sliders.data[i].c_str() << " not found at its place\n";
    return out.str();
}

// The tables that the merges keep from one include to the next, and hand on
// to the merge one level up, give exactly what merging each file into its
// includer with tables of its own gives: the same records, names, ids and
// messages, on generated include trees whose names clash (bodies that a
// suffix makes equal to others or reserved, materials of one name with
// equal and unequal values and textures, numbered names, slider groups of
// one name with BLEND effects), chains, fans and files included twice.
TEST_F(IncludeMergeTest, KeptTablesGiveWhatMergingOneIncludeAtATimeGives) {
    constexpr unsigned cases = 2000;
    int merged = 0;
    const TempDir dir;
    // The merges run on the calling thread; the files are too small for the
    // reader's tasks to pay.
    const figmerge_test::PoolSize oneThread(1);
    for (unsigned seed = 1; seed <= cases; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        merge_cases::Random random(seed);
        for (const auto& [name, text] :
             merge_cases::randomIncludeTree(random, [&dir](const std::string& name) { return dir.file(name); }))
            ASSERT_TRUE(writeFile(dir.file(name), text));
        const std::string top = dir.file("f0.mdl");

        ktGlobalMessages.clear();
        KaModelData kept;
        kept.readFile(top.c_str(), true);
        if (!ktErrorPending()) ++merged;
        const std::string keptState = stateOf(kept);

        ktGlobalMessages.clear();
        KaModelData oneAtATime;
        oneAtATime.readFile(top.c_str(), false);
        if (!ktErrorPending() && !resolveOneAtATime(oneAtATime)) ktReportError("Unable to read '%s'.", top.c_str());

        ASSERT_EQ(keptState, stateOf(oneAtATime));
    }
    // The cases are worth their time only where most of them merge.
    EXPECT_GT(merged, static_cast<int>(cases) / 3) << merged;
}

}  // namespace
