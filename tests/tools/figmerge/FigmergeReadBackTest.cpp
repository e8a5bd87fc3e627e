// What figmerge writes, it reads back: a model whose names a reader would
// take for other records (repeated names, names that differ by blanks only,
// the names of the root) is written under numbered names with a warning for
// each, and every output reads back with status 0 and is written again as
// the same bytes. A fixture shows the names and warnings of one legacy
// model; generated legacy and text models, alone and merged, hold the
// property over many shapes.
#include "FigmergeRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using figmerge_test::FigmergeSandbox;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

const std::string legacyNamesWarnings =
    "\n\n\nWARNING: Two materials have name \"skin\"; the second is written as \"skin_2\".\n"
    "         A body has the reserved name \"ReferenceSystemZero\"; it is written as\n"
    "         \"ReferenceSystemZero_2\".\n"
    "         A body has the reserved name \"GLOBAL\"; it is written as \"GLOBAL_2\".\n"
    "         Two bodies have name \"left_thigh\"; the second is written as\n"
    "         \"left_thigh_2\".\n\n";

TEST(FigmergeReadBack, ALegacyModelWithNamesOfOtherRecordsIsWrittenUnderNumberedNamesThatReadBack) {
    FigmergeSandbox sandbox;
    sandbox.copyFixture("figmerge/legacy-names.mdl");

    const RunResult converted = sandbox.run({"./legacy-names.mdl", "./out.mdl"});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.err,
              "\nReading './legacy-names.mdl'...done.\nWriting './out.mdl'...done.\n" + legacyNamesWarnings);
    const std::string written = readFile(sandbox.file("out.mdl"));
    EXPECT_EQ(written, readFile(figmerge_test::dataPath("figmerge/legacy-names-converted.mdl")));

    const RunResult again = sandbox.run({"./out.mdl", "./again.mdl"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "\nReading './out.mdl'...done.\nWriting './again.mdl'...done.\n\n");
    EXPECT_EQ(readFile(sandbox.file("again.mdl")), written);
}

// A seeded source of small numbers, the same on every platform.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}

    int below(int n) {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(n));
    }
    bool chance(int percent) { return below(100) < percent; }
    std::size_t index(std::size_t count) { return static_cast<std::size_t>(below(static_cast<int>(count))); }
    const std::string& pick(const std::vector<std::string>& items) { return items[index(items.size())]; }

private:
    std::uint32_t state_;
};

// Body names that repeat, that differ by a blank, that the reader takes for
// the root, and that numbered names run into; a further model's names are
// mostly others, so that merges clash only now and then, and its "GLOB"
// becomes "GLOBAL" under the suffix "AL".
const std::vector<std::string> bodyNames = {"arm",    "arm",    "left thigh", "left_thigh", "GLOBAL", "global",
                                            "ReferenceSystemZero", "arm_2", "GLOBAL_2", "hand"};
const std::vector<std::string> furtherBodyNames = {"leg",    "leg",   "right thigh", "right_thigh", "GLOB",
                                                   "GLOBAL", "ReferenceSystemZero", "leg_2", "arm"};
const std::vector<std::string> materialNames = {"skin", "skin", "skin_2", "cloth", "skin_3"};
const std::vector<std::string> suffixes = {"_b", "AL", "_2", ""};

// count distinct ids from 1 to 12, in a drawn order.
std::vector<int> drawIds(Draw& draw, int count) {
    std::vector<int> ids;
    while (static_cast<int>(ids.size()) < count) {
        const int id = 1 + draw.below(12);
        bool taken = false;
        for (int held : ids) taken = taken || held == id;
        if (!taken) ids.push_back(id);
    }
    return ids;
}

// How the names of a model's bodies are drawn: any names of the pool, or
// names that differ also with their blanks made '_' (as every body of a
// further model needs for the merge to take it), or those without blanks
// too (as a text model's body names are).
enum class Names { any, distinct, distinctWithoutBlanks };

std::vector<std::string> drawBodyNames(Draw& draw, const std::vector<std::string>& pool, Names kind) {
    std::vector<std::string> names;
    const int count = 2 + draw.below(5);
    for (int tries = 0; static_cast<int>(names.size()) < count && tries < 100; ++tries) {
        const std::string& name = draw.pick(pool);
        std::string written = name;
        for (char& c : written) c = c == ' ' ? '_' : c;
        bool refused = kind == Names::distinctWithoutBlanks && written != name;
        for (const std::string& held : names) refused = refused || (kind != Names::any && held == written);
        if (!refused) names.push_back(kind == Names::any ? name : written);
    }
    return names;
}

std::string triangle(Draw& draw) {
    const std::string z = std::to_string(draw.below(4));
    return "0 0 " + z + "\n1 0 " + z + "\n0 1 " + z + "\n";
}

// A legacy model (v1.30, whose reader checks ids only) of a few bodies and
// materials whose names may repeat, with triangles whose vertices flex
// toward the parent or toward another body, and bones.
std::string legacyModel(Draw& draw, const std::vector<std::string>& pool, Names kind) {
    std::string text = "Kel Graphic Model File\nv1.30\n";
    const std::vector<std::string> names = drawBodyNames(draw, pool, kind);
    const std::vector<int> ids = drawIds(draw, static_cast<int>(names.size()));
    for (std::size_t k = 0; k < ids.size(); ++k) {
        const int parent = k == 0 || draw.chance(30) ? 0 : ids[draw.index(k)];
        text += "   X\n " + names[k] + "\n " + std::to_string(ids[k]) + "\n <NOT_YET_ASSIGNED>\n " +
                std::to_string(parent) + "\n  1 0 0\n  0 1 0\n  0 0 1\n  " + std::to_string(k) + " 0.5 0\n";
    }
    const int materials = 1 + draw.below(4);
    for (int id = 1; id <= materials; ++id)
        text += "M   " + std::to_string(id) + "  " + draw.pick(materialNames) + "\n3   0." + std::to_string(id) +
                "   0.5   0.25\n0\n";
    for (int id : ids) {
        const std::string ofBody = std::to_string(id) + "   " + std::to_string(1 + draw.below(materials));
        if (draw.chance(75)) {
            text += "F   " + ofBody + "   3\n";
            const std::string z = std::to_string(draw.below(4));
            for (const char* corner : {"0 0 ", "1 0 ", "0 1 "}) {
                text += corner + z;
                if (draw.chance(30)) text += "   2 0.5";
                if (draw.chance(25)) text += "   3 0.25 " + std::to_string(ids[draw.index(ids.size())]);
                text += " -1\n";
            }
        }
        if (draw.chance(20)) text += "B   " + ofBody + "\n0 0 0 0 1 0\n";
    }
    return text;
}

// A text model: its names must differ, so what repeats here is what merges
// make repeat, and the names of the root: the reader takes PARENT_NAME
// "GLOBAL" for the root whatever body has that name, and a body named
// "ReferenceSystemZero" for the root wherever a body is named (so it gets
// no geometry here, which the reader would refuse).
std::string textModel(Draw& draw, const std::vector<std::string>& pool) {
    const std::vector<std::string> names = drawBodyNames(draw, pool, Names::distinctWithoutBlanks);
    const std::vector<int> ids = drawIds(draw, static_cast<int>(names.size()));
    std::string text = "Kel Graphic Model File\nv2.00\n";
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string parent =
            k == 0 || draw.chance(30) ? "GLOBAL" : names[draw.index(k)];
        text += "BODY {\n  NAME: " + names[k] + "\n  ID: " + std::to_string(ids[k]) +
                "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + std::to_string(k) +
                " 0 0.5\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
    }
    std::vector<std::string> materials;
    for (const char* name : {"skin", "skin_2", "cloth"})
        if (materials.empty() || draw.chance(50)) materials.push_back(name);
    for (std::size_t m = 0; m < materials.size(); ++m)
        text += "MATERIAL {\n  NAME: " + materials[m] + "\n  DIFFUSE: 0." + std::to_string(m + 4) + " 0.5 1\n}\n";
    std::string geometry;
    for (const std::string& name : names) {
        if (name == "ReferenceSystemZero" || !draw.chance(75)) continue;
        text += "VERTICES {\n  NAME: " + name + "_vertices\n  COORDINATES {\n" + triangle(draw) + "  }\n";
        if (draw.chance(40)) {
            const std::string target = draw.chance(25) ? "ReferenceSystemZero" : draw.pick(names);
            text += "  EFFECTS {\n    FLEX {\n      BODY: " + target +
                    "\n      WEIGHTS {\n        0.5 2\n      }\n    }\n  }\n";
        }
        text += "}\n";
        geometry += "GEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
                    "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: " + draw.pick(materials) +
                    "\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    }
    return text + geometry;
}

// One merge of generated models and the runs that hold it to the property.
struct ReadBackCase {
    FigmergeSandbox sandbox;
    std::vector<std::string> args;
    RunResult written;
    RunResult readBack;
};

std::unique_ptr<ReadBackCase> makeCase(std::uint32_t seed) {
    Draw draw(seed);
    auto c = std::make_unique<ReadBackCase>();
    // Legacy alone, text alone, and each merged with a further model of the
    // other kind, under a suffix.
    const int shape = static_cast<int>(seed % 4);
    const bool legacyFirst = shape == 0 || shape == 3;
    writeFile(c->sandbox.file("first.mdl"),
              legacyFirst ? legacyModel(draw, bodyNames, Names::any) : textModel(draw, bodyNames));
    c->args = {"./first.mdl"};
    if (shape >= 2) {
        writeFile(c->sandbox.file("further.mdl"),
                  legacyFirst ? textModel(draw, furtherBodyNames)
                              : legacyModel(draw, furtherBodyNames, Names::distinct));
        c->args.insert(c->args.end(), {"./further.mdl", "100", draw.pick(suffixes)});
    }
    c->args.push_back("./out.mdl");
    return c;
}

// Every model figmerge writes reads back with status 0, with no message,
// and written again gives the same bytes. The runs go eight at a time.
TEST(FigmergeReadBack, EveryModelFigmergeWritesReadsBackAndIsWrittenAgainAsItWas) {
    constexpr std::uint32_t caseCount = 96;
    constexpr std::size_t batch = 8;
    std::vector<std::unique_ptr<ReadBackCase>> cases;
    for (std::uint32_t seed = 1; seed <= caseCount; ++seed) cases.push_back(makeCase(seed));

    for (std::size_t first = 0; first < cases.size(); first += batch) {
        const std::size_t end = std::min(cases.size(), first + batch);
        std::vector<pid_t> runs;
        for (std::size_t i = first; i < end; ++i) runs.push_back(cases[i]->sandbox.start(cases[i]->args));
        for (std::size_t i = first; i < end; ++i) cases[i]->written = cases[i]->sandbox.finish(runs[i - first]);
        runs.clear();
        for (std::size_t i = first; i < end; ++i)
            if (cases[i]->written.status == 0) runs.push_back(cases[i]->sandbox.start({"./out.mdl", "./again.mdl"}));
        std::size_t next = 0;
        for (std::size_t i = first; i < end; ++i)
            if (cases[i]->written.status == 0) cases[i]->readBack = cases[i]->sandbox.finish(runs[next++]);
    }

    int writtenCount = 0;
    int renamedCount = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ReadBackCase& c = *cases[i];
        SCOPED_TRACE("seed " + std::to_string(i + 1) + "\n" + readFile(c.sandbox.file("first.mdl")) +
                     readFile(c.sandbox.file("further.mdl")) + c.written.err);
        if (c.written.status != 0) continue;
        ++writtenCount;
        if (c.written.err.find("is written as") != std::string::npos) ++renamedCount;
        EXPECT_EQ(c.readBack.status, 0);
        EXPECT_EQ(c.readBack.err, "\nReading './out.mdl'...done.\nWriting './again.mdl'...done.\n\n");
        EXPECT_EQ(readFile(c.sandbox.file("again.mdl")), readFile(c.sandbox.file("out.mdl")));
    }
    // The generated shapes are worth the name: most are written, and many
    // of those rename.
    EXPECT_GT(writtenCount, static_cast<int>(caseCount) / 2);
    EXPECT_GT(renamedCount, writtenCount / 4);
}

}  // namespace
