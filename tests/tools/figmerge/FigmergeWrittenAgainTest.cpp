// What figmerge writes, figmerge reads back as the same model: run on its own
// output alone, it writes the same bytes again, with nothing to say but its
// progress. The merges are the recorded merges of many models
// (ManyModelMerges.h) and merges made from a seed of models whose slider
// groups overlap, so that merged groups gather their sliders out of order.
#include "FigmergeRun.h"
#include "ManyModelMerges.h"
#include "support/SeededChoices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using figmerge_test::FigmergeSandbox;
using figmerge_test::ManyModelMerge;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

// Runs the merge, then figmerge on its output alone, and holds the second
// output against the first.
void expectOutputMergesAloneToItself(const ManyModelMerge& merge) {
    FigmergeSandbox sandbox;
    for (const auto& [name, text] : merge.files) ASSERT_TRUE(writeFile(sandbox.file(name), text));
    const RunResult first = sandbox.run(merge.args);
    ASSERT_EQ(first.status, 0) << first.err;

    const RunResult again = sandbox.run({"./out.mdl", "./again.mdl"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "\nReading './out.mdl'...done.\nWriting './again.mdl'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("again.mdl")), readFile(sandbox.file("out.mdl")));
}

TEST(FigmergeWrittenAgain, EveryRecordedMergeWrittenAgainAloneGivesTheSameBytes) {
    for (const ManyModelMerge& merge : figmerge_test::manyModelMerges()) {
        if (merge.status != 0) continue;
        SCOPED_TRACE(merge.name);
        expectOutputMergesAloneToItself(merge);
    }
}

// A small generator of merges: two to four models, each of one to three
// bodies drawn in a "skin" of one of two reds and one or two slider groups
// of a few sliders from one pool, listed in any order; each body's triangle
// moves with one slider of its model. The models share group names and some
// sliders, so each merged group takes the sliders of later models after its
// own.
class MergeGenerator {
public:
    explicit MergeGenerator(std::uint32_t seed) : choose_(seed) {}

    ManyModelMerge merge(const std::string& name) {
        using namespace figmerge_test::many_models;
        ManyModelMerge merge{name, {}, {}};
        const int models = 2 + below(3);
        for (int m = 0; m < models; ++m) {
            const std::string file = "m" + std::to_string(m) + ".mdl";
            merge.files.emplace_back(file, model(m));
            merge.args.push_back("./" + file);
            if (m > 0) merge.args.insert(merge.args.end(), {std::to_string(100 * m), m % 2 ? "_L" : ""});
        }
        merge.args.push_back("./out.mdl");
        return merge;
    }

private:
    int below(int n) { return choose_.below(n); }

    std::string model(int m) {
        using namespace figmerge_test::many_models;
        static const char* const groupNames[] = {"face", "eyes"};
        static const char* const sliderPool[] = {"smile", "blink", "zeta", "alpha", "a10", "a9", "B", "_x"};
        std::string text = header;
        const int bodies = 1 + below(3);
        for (int b = 0; b < bodies; ++b) {
            const std::string parent = b == 0 ? "GLOBAL" : "m" + std::to_string(m) + "b" + std::to_string(b - 1);
            text += body("m" + std::to_string(m) + "b" + std::to_string(b), b + 1, parent);
        }
        text += material("skin", below(2) ? "1" : "0.5");
        std::vector<std::pair<std::string, std::string>> sliders;  // (group, slider) of the model
        const int groups = 1 + below(2);
        for (int g = 0; g < groups; ++g) {
            std::string group = "SLIDER_GROUP {\n  NAME: " + std::string(groupNames[g]) + "\n  SLIDERS {\n";
            const int count = 1 + below(4);
            for (int s = 0; s < count; ++s) {
                const std::string slider = sliderPool[below(8)];
                group += "    " + slider + "\n";
                sliders.emplace_back(groupNames[g], slider);
            }
            text += group + "  }\n}\n";
        }
        for (int b = 0; b < bodies; ++b) {
            const auto& blend = sliders[static_cast<std::size_t>(below(static_cast<int>(sliders.size())))];
            text += blendTriangle("m" + std::to_string(m) + "b" + std::to_string(b), "skin", {blend});
        }
        return text;
    }

    figmerge_test::SeededChoices choose_;
};

TEST(FigmergeWrittenAgain, GeneratedMergesWithSliderGroupsWrittenAgainAloneGiveTheSameBytes) {
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        const ManyModelMerge merge = MergeGenerator(seed).merge("seed " + std::to_string(seed));
        SCOPED_TRACE(merge.name);
        expectOutputMergesAloneToItself(merge);
    }
}

}  // namespace
