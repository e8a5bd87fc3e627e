// The text model writer on data built through the library: what it writes
// reads back as the same records and writes the same bytes again, and what
// could not read back so is refused before the first byte.
#include "textmodel/KaModelData.h"

#include "TextModelTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using textmodel_test::globalTexts;
using textmodel_test::kHeader;
using textmodel_test::Messages;
using textmodel_test::readModelText;
using textmodel_test::text;
using textmodel_test::writtenText;

class KaModelDataWrite : public textmodel_test::TextModelTest {};

KtDArray<KtStr> names(const std::vector<std::string>& texts) {
    KtDArray<KtStr> out;
    for (const std::string& t : texts) out.append(KtStr(t.c_str()));
    return out;
}

std::vector<std::string> texts(const KtDArray<KtStr>& strings) {
    std::vector<std::string> out;
    for (const KtStr& s : strings) out.push_back(text(s));
    return out;
}

// A model of one body whose vertex set has one vertex, and a slider group
// "face" of the sliders given, in their order; the vertex moves with the
// slider at position blendSlider.
KaModelData modelWithSliders(const std::vector<std::string>& sliders, int blendSlider) {
    KaModelData data;
    KaMDBody body;
    body.name = "head";
    body.parentName = "GLOBAL";
    data.addBody(body);
    KaMDSliderGroup group;
    group.name = "face";
    group.setSliders(names(sliders));
    data.addSliderGroup(group);
    KaMDVertices vertices;
    vertices.name = "head_vertices";
    vertices.coordinates.append(KtPoint{0, 0, 0});
    KaMDBlendVEffects blend;
    blend.sliderGroup = "face";
    blend.sliderIndex = blendSlider;
    blend.vectors.append(KaMDBlendVEffects::Vector{0, 1, 0, 1});
    vertices.effects.addBlend(blend);
    data.addVertices(vertices);
    return data;
}

// The slider its one BLEND names.
std::string blendSlider(const KaModelData& data) {
    const KaMDBlendVEffects& blend = *data.vertexSets.data[0]->effects.blendEffects.data[0];
    return text(data.sliderGroups.data[0]->sliders.data[blend.sliderIndex]);
}

// The text between two markers of a written file.
std::string between(const std::string& written, const std::string& from, const std::string& to) {
    const std::size_t start = written.find(from);
    if (start == std::string::npos) return "<no " + from + ">";
    const std::size_t end = written.find(to, start + from.size());
    return written.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

TEST_F(KaModelDataWrite, SliderGroupsAreWrittenInTheirReadersOrderAndEveryBlendKeepsItsSlider) {
    const struct {
        std::vector<std::string> sliders;  // in the group's order
        int blendSlider;                   // the position its BLEND names
        std::vector<std::string> written;  // as the SLIDERS block lists them
    } cases[] = {
        {{"zeta", "alpha"}, 0, {"alpha", "zeta"}},
        {{"zeta", "alpha"}, 1, {"alpha", "zeta"}},
        {{"b", "c", "a"}, 2, {"a", "b", "c"}},
        // Byte order: upper case before '_' before lower case.
        {{"a", "_", "B", "a9", "a10"}, 3, {"B", "_", "a", "a10", "a9"}},
        {{"alpha", "zeta"}, 1, {"alpha", "zeta"}},
    };
    for (const auto& c : cases) {
        const KaModelData data = modelWithSliders(c.sliders, c.blendSlider);
        const std::string named = c.sliders[static_cast<std::size_t>(c.blendSlider)];
        const std::string written = writtenText(data);
        SCOPED_TRACE(written);
        ASSERT_EQ(globalTexts(), Messages{});
        std::string lines;
        for (const std::string& slider : c.written) lines += "    " + slider + "\n";
        EXPECT_EQ(between(written, "  SLIDERS {\n", "  }\n"), lines);
        EXPECT_EQ(between(written, "SLIDER_NAME: ", "\n"), named);

        KaModelData reread;
        readModelText(reread, written);
        ASSERT_EQ(globalTexts(), Messages{});
        EXPECT_EQ(texts(reread.sliderGroups.data[0]->sliders), c.written);
        EXPECT_EQ(blendSlider(reread), named);
        EXPECT_EQ(writtenText(reread), written);
    }
}

TEST_F(KaModelDataWrite, ASliderGroupHoldingANameTwiceIsNotWritten) {
    const KaModelData data = modelWithSliders({"smile", "blink", "smile"}, 0);
    const Messages refusal = {"The slider \"smile\" of slider group \"face\" (twice) would not read back as it is."};
    EXPECT_EQ(writtenText(data), "");
    EXPECT_EQ(globalTexts(), refusal);
    ktGlobalMessages.clear();

    figmerge_test::TempDir dir;
    const std::string path = dir.file("kept.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, "old"));
    data.writeFile(path.c_str());
    Messages fileRefusal = {"Unable to write '" + path + "'."};
    fileRefusal.insert(fileRefusal.end(), refusal.begin(), refusal.end());
    EXPECT_EQ(globalTexts(), fileRefusal);
    EXPECT_EQ(figmerge_test::readFile(path), "old");
}

// Of two groups of one name, a BLEND names its slider in the first, as the
// reader resolves it there.
TEST_F(KaModelDataWrite, ABlendNamesItsSliderInTheFirstGroupOfItsName) {
    KaModelData data = modelWithSliders({"smile", "blink"}, 1);
    KaMDSliderGroup second;
    second.name = "face";
    second.setSliders(names({"frown", "wink"}));
    data.addSliderGroup(second);
    const std::string written = writtenText(data);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(between(written, "SLIDER_NAME: ", "\n"), "blink");

    KaModelData reread;
    readModelText(reread, written);
    ASSERT_EQ(globalTexts(), Messages{});
    EXPECT_EQ(blendSlider(reread), "blink");
}

}  // namespace
