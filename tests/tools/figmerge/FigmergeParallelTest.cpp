// figmerge spreads a merge over the cores the process may use. Each case
// runs the program twice on the same inputs, once allowed a single core
// (where every task runs in order on the main thread) and once allowed every
// core, and the two runs must agree byte for byte: standard output, standard
// error with its progress lines and messages, exit status and output file.
// The cases are the inputs that stray from one VERTICES and one GEOMETRY
// section per body, failures at either end of a file, and reads that print
// straight to standard error, whose text must stand between that file's
// progress pieces on one core as on many; those run many times, since the
// text of a read ahead lands where the threads' timing puts it; merges of
// many models whose names clash (ManyModelMerges.h); and models made of
// INCLUDE sections (the include shapes of tests/data/textmodel, and a chain
// of includes read ahead on a thread). A file-size
// limit stops the output part way at several points, one core against every
// core. Where this process may use one core only, every run is on one core,
// and the runs are still held against each other.
#include "FigmergeRun.h"
#include "GeneratedModels.h"
#include "ManyModelMerges.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

namespace {

using figmerge_test::dataPath;
using figmerge_test::FileSizeLimit;
using figmerge_test::FigmergeSandbox;
using figmerge_test::GeneratedModelShape;
using figmerge_test::GeneratedSection;
using figmerge_test::generatedModelText;
using figmerge_test::generatedSections;
using figmerge_test::OneCore;
using figmerge_test::readFile;
using figmerge_test::RunResult;
using figmerge_test::writeFile;

std::vector<GeneratedSection> model(std::uint32_t seed) {
    GeneratedModelShape shape;
    shape.seed = seed;
    return generatedSections(shape);
}

std::vector<GeneratedSection>::iterator findSection(std::vector<GeneratedSection>& sections, const std::string& kind,
                                                    const std::string& name) {
    for (auto it = sections.begin(); it != sections.end(); ++it)
        if (it->kind == kind && it->name == name) return it;
    throw std::runtime_error("no " + kind + " section " + name);
}

// Replaces the first occurrence of from in the text.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at == std::string::npos) throw std::runtime_error("no '" + from + "' to replace");
    text.replace(at, from.size(), to);
}

// One case: it writes its inputs into the sandbox and gives figmerge's
// arguments, the output file last (in the sandbox when it starts with "./").
struct ParallelCase {
    const char* name;
    int status;  // of both runs: each case is sure to succeed or fail
    std::function<std::vector<std::string>(const FigmergeSandbox&)> prepare;
    std::string input = "";  // figmerge's standard input
    int runs = 1;            // of each of the two, each compared with the first on one core
    std::string errHolds = "";  // standard error must hold this text
    std::string errLacks = "";  // and must not hold this one
};

void write(const FigmergeSandbox& sandbox, const std::string& name, const std::string& text) {
    if (!writeFile(sandbox.file(name), text)) throw std::runtime_error("cannot write " + name);
}

std::vector<std::string> pairOf(const FigmergeSandbox& sandbox, const std::string& first, const std::string& second) {
    write(sandbox, "a.mdl", first);
    write(sandbox, "b.mdl", second);
    return {"./a.mdl", "./b.mdl", "100", "_b", "./out.mdl"};
}

// The files of a folder of include shapes (tests/data/textmodel/include-shapes),
// whose INCLUDE sections name each other by "./", merged on their own.
std::vector<std::string> includeShape(const FigmergeSandbox& sandbox, const std::string& folder) {
    for (const auto& entry :
         std::filesystem::directory_iterator(dataPath("textmodel/include-shapes/" + folder)))
        write(sandbox, entry.path().filename().string(), readFile(entry.path().string()));
    return {"./top.mdl", "./out.mdl"};
}

// A chain of includes deeper than a reader's recursion would have taken on
// a thread: c0.mdl to c<depth-1>.mdl, each of one body and an INCLUDE of the
// next.
void writeIncludeChain(const FigmergeSandbox& sandbox, int depth) {
    for (int k = 0; k < depth; ++k) {
        std::string text = "Kel Graphic Model File\nv2.00\nBODY {\n  NAME: c" + std::to_string(k) +
                           "\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 1\n    ROTATION: 0 0 0 Z Y X\n"
                           "  }\n  PARENT_NAME: GLOBAL\n}\n";
        if (k + 1 < depth)
            text += "INCLUDE {\n  FILE_NAME: ./c" + std::to_string(k + 1) +
                    ".mdl\n  BODY_ID_OFFSET: 1\n  BODY_NAME_SUFFIX: \n}\n";
        write(sandbox, "c" + std::to_string(k) + ".mdl", text);
    }
}

// The cases below, then one per merge of many models.
std::vector<ParallelCase> withManyModelMerges(std::vector<ParallelCase> cases) {
    static const std::vector<figmerge_test::ManyModelMerge> merges = figmerge_test::manyModelMerges();
    for (const figmerge_test::ManyModelMerge& merge : merges) {
        cases.push_back({merge.name.c_str(), merge.status, [&merge](const FigmergeSandbox& s) {
                             for (const auto& [name, text] : merge.files) write(s, name, text);
                             return merge.args;
                         }});
    }
    return cases;
}

const std::vector<ParallelCase> cases = withManyModelMerges({
    {"GeneratedPair", 0,
     [](const FigmergeSandbox& s) { return pairOf(s, generatedModelText(model(1)), generatedModelText(model(2))); }},
    {"ThreeInputs", 0,
     [](const FigmergeSandbox& s) {
         write(s, "c.mdl", generatedModelText(model(3)));
         std::vector<std::string> args = pairOf(s, generatedModelText(model(1)), generatedModelText(model(2)));
         args.insert(args.end() - 1, {"./c.mdl", "200", "_c"});
         return args;
     }},
    {"BadCoordinateInTheLastBody", 1,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         std::string& vertices = findSection(second, "VERTICES", "part10")->text;
         replaceOnce(vertices, "COORDINATES {\n    ", "COORDINATES {\n    1 x 2\n    ");
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"BadIndexInTheFirstBody", 1,
     [](const FigmergeSandbox& s) {
         auto first = model(1);
         replaceOnce(findSection(first, "GEOMETRY", "part1")->text, "POLYGONS {\n      1 2 3",
                     "POLYGONS {\n      1 99999 3");
         return pairOf(s, generatedModelText(first), generatedModelText(model(2)));
     }},
    {"FlexToAMissingBodyInTheMiddle", 1,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         replaceOnce(findSection(second, "VERTICES", "part6")->text, "BODY: part3", "BODY: nobody");
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"TruncatedInAVerticesSection", 1,
     [](const FigmergeSandbox& s) {
         std::string second = generatedModelText(model(2));
         const auto vertices = second.find("NAME: part7_vertices");
         second.resize(second.find('\n', vertices + 200) + 1);
         return pairOf(s, generatedModelText(model(1)), second);
     }},
    {"Include", 0,
     [](const FigmergeSandbox& s) {
         write(s, "included.mdl", generatedModelText(model(2)));
         return pairOf(s, generatedModelText(model(1)),
                       "Kel Graphic Model File\nv2.00\nINCLUDE {\n  FILE_NAME: ./included.mdl\n"
                       "  BODY_ID_OFFSET: 20\n  BODY_NAME_SUFFIX: _i\n}\n");
     }},
    {"IncludesOfOneFileWithOffsetsAndSuffixes", 0, [](const FigmergeSandbox& s) { return includeShape(s, "one-file"); }},
    {"IncludesEachWithAMaterialOfOneName", 0, [](const FigmergeSandbox& s) { return includeShape(s, "skins"); }},
    {"IncludesEachAddingSlidersToOneGroup", 0, [](const FigmergeSandbox& s) { return includeShape(s, "sliders"); }},
    {"IncludeChain", 0, [](const FigmergeSandbox& s) { return includeShape(s, "chain-materials"); }},
    {"IncludeChainBetweenIncludesThatMeetIt", 0, [](const FigmergeSandbox& s) { return includeShape(s, "mixed"); }},
    {"IncludeWhoseBodyNameIsTaken", 1, [](const FigmergeSandbox& s) { return includeShape(s, "clash"); }},
    {"IncludeRing", 1, [](const FigmergeSandbox& s) { return includeShape(s, "ring"); }},
    {"DeepIncludeChainReadAhead", 0,
     [](const FigmergeSandbox& s) {
         writeIncludeChain(s, 2000);
         return pairOf(s, generatedModelText(model(1)),
                       "Kel Graphic Model File\nv2.00\nINCLUDE {\n  FILE_NAME: ./c0.mdl\n"
                       "  BODY_ID_OFFSET: 100\n  BODY_NAME_SUFFIX: _c\n}\n");
     }},
    {"VerticesSharedByTwoBodies", 0,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         // part4 draws from part3's vertex set, whose effects it then shares.
         replaceOnce(findSection(second, "GEOMETRY", "part4")->text, "VERTICES: part4_vertices",
                     "VERTICES: part3_vertices");
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"TwoGeometrySectionsForOneBody", 0,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         std::string& geometry = findSection(second, "GEOMETRY", "part5")->text;
         // part2 gets a second geometry, drawn from part5's vertex set.
         replaceOnce(geometry, "BODY: part5", "BODY: part2");
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"GeometryNamingAMaterialDefinedBelowIt", 1,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         GeneratedSection late{"MATERIAL", "late", "MATERIAL {\n  NAME: late\n  DIFFUSE: 1 1 1\n}\n"};
         replaceOnce(findSection(second, "GEOMETRY", "part3")->text, "MATERIAL: mat", "MATERIAL: late\n    # mat");
         second.insert(findSection(second, "GEOMETRY", "part8"), late);
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"EveryElementKindCommentsAndCarriageReturns", 0,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         // part4 gets bones and textured elements, two geometries have a
         // comment before them, and every line after the header ends in
         // "\r\n".
         std::string& geometry = findSection(second, "GEOMETRY", "part4")->text;
         replaceOnce(geometry, "VERTICES: part4_vertices\n",
                     "VERTICES: part4_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n    0.5 1\n  }\n");
         replaceOnce(geometry, "  MATERIAL_GROUP {",
                     "  MATERIAL_GROUP {\n    MATERIAL: mat1\n    BONES {\n      0 0 0 0 1 0\n    }\n"
                     "    TEXTURED_POLYGONS {\n      1/1 2/2 3/3\n    }\n"
                     "    TEXTURED_TRIANGLE_STRIPS {\n      2/1 3/2 4/3 5/1\n    }\n  }\n  MATERIAL_GROUP {");
         for (const char* body : {"part3", "part7"})
             second.insert(findSection(second, "GEOMETRY", body), {"COMMENT", body, "COMMENT: next body\n"});
         std::string text = generatedModelText(std::vector<GeneratedSection>());
         for (const GeneratedSection& section : second)
             for (const char c : section.text) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return pairOf(s, generatedModelText(model(1)), text);
     }},
    {"AnOutputDeviceThatFillsUpPartWay", 1,
     [](const FigmergeSandbox& s) {
         // Some MiB of sections, so that the device's first failed write
         // shows in the middle of the VERTICES sections.
         GeneratedModelShape shape;
         shape.largeBodyTriangles = 60000;
         std::vector<std::string> args = pairOf(s, generatedModelText(generatedSections(shape)),
                                                generatedModelText(model(2)));
         args.back() = "/dev/full";
         return args;
     },
     "y\n"},
    {"AMaterialNameThatNoMaterialGroupCouldName", 0,
     [](const FigmergeSandbox& s) {
         auto second = model(2);
         // A keyword value may hold a line break, a material group's
         // reference may not: the model is converted whole before writing.
         GeneratedSection odd{"MATERIAL", "odd", "MATERIAL {\n  NAME: cloth\\\nred\n}\n"};
         second.insert(findSection(second, "SLIDER_GROUP", "face"), odd);
         return pairOf(s, generatedModelText(model(1)), generatedModelText(second));
     }},
    {"LegacyInput", 0,
     [](const FigmergeSandbox& s) {
         return pairOf(s, generatedModelText(model(1)), readFile(dataPath("figmerge/legacy.mdl")));
     }},
    {"CompressedInput", 0,
     [](const FigmergeSandbox& s) {
         std::vector<std::string> args = pairOf(s, generatedModelText(model(1)), generatedModelText(model(2)));
         if (std::system(("gzip -f " + s.file("b.mdl")).c_str()) != 0) throw std::runtime_error("gzip failed");
         args[1] = "./b.mdl.gz";
         return args;
     }},
    {.name = "UnsupportedObjectInTheSecondModel",
     .status = 0,
     .prepare =
         [](const FigmergeSandbox& s) {
             return pairOf(s, readFile(dataPath("figmerge/torso.mdl")),
                           readFile(dataPath("figmerge/unsupported-object.mdl")));
         },
     .runs = 20,
     .errHolds = "Reading './a.mdl'...done.\nReading './b.mdl'...Unsupported Obj type 'V'\ndone.\n"},
    {.name = "UnsupportedObjectReadAheadOfAFailure",
     .status = 1,
     .prepare =
         [](const FigmergeSandbox& s) {
             return pairOf(s, "Kel Graphic Model File\nv2.00\nBODY {\n",
                           readFile(dataPath("figmerge/unsupported-object.mdl")));
         },
     .runs = 20,
     .errLacks = "Unsupported Obj type"},
    {.name = "DamagedCompressedSecondModel",
     .status = 1,
     .prepare =
         [](const FigmergeSandbox& s) {
             write(s, "b.mdl.gz", readFile(dataPath("figmerge/truncated.mdl.gz")));
             std::vector<std::string> args = pairOf(s, readFile(dataPath("figmerge/torso.mdl")), "");
             args[1] = "./b.mdl.gz";
             return args;
         },
     .runs = 20,
     .errHolds = "Reading './a.mdl'...done.\nReading './b.mdl.gz'..."},
    {.name = "IncludeOfADamagedCompressedModel",
     .status = 1,
     .prepare =
         [](const FigmergeSandbox& s) {
             write(s, "part.mdl.gz", readFile(dataPath("figmerge/truncated.mdl.gz")));
             return pairOf(s, readFile(dataPath("figmerge/torso.mdl")),
                           "Kel Graphic Model File\nv2.00\nINCLUDE {\n  FILE_NAME: ./part.mdl.gz\n"
                           "  BODY_ID_OFFSET: 20\n  BODY_NAME_SUFFIX: _i\n}\n");
         },
     .runs = 20,
     .errHolds = "Reading './a.mdl'...done.\nReading './b.mdl'..."},
});

// A case shows as its name in a failure's report.
void PrintTo(const ParallelCase& c, std::ostream* out) { *out << c.name; }

class FigmergeParallel : public testing::TestWithParam<ParallelCase> {};

TEST_P(FigmergeParallel, GivesWhatARunOnOneCoreGives) {
    FigmergeSandbox sandbox;
    const std::vector<std::string> args = GetParam().prepare(sandbox);
    const bool inSandbox = args.back().rfind("./", 0) == 0;
    const std::string output = inSandbox ? sandbox.file(args.back().substr(2)) : std::string();

    // One run, allowed a single core or every core, and the file it wrote.
    const auto runOnce = [&](bool narrow, std::string* written) {
        std::optional<OneCore> narrowed;
        if (narrow) narrowed.emplace();
        const RunResult result = sandbox.run(args, GetParam().input);
        *written = inSandbox ? readFile(output) : std::string();
        if (inSandbox) std::remove(output.c_str());
        return result;
    };
    std::string oneCoreOutput;
    const RunResult oneCore = runOnce(true, &oneCoreOutput);
    EXPECT_EQ(oneCore.status, GetParam().status) << oneCore.err;
    if (!GetParam().errHolds.empty()) {
        EXPECT_NE(oneCore.err.find(GetParam().errHolds), std::string::npos) << oneCore.err;
    }
    if (!GetParam().errLacks.empty()) {
        EXPECT_EQ(oneCore.err.find(GetParam().errLacks), std::string::npos) << oneCore.err;
    }

    // The runs after the first alternate, every core first.
    for (int run = 2; run <= 2 * GetParam().runs && !HasFailure(); ++run) {
        const bool narrow = run % 2 == 1;
        SCOPED_TRACE(std::string(narrow ? "one core" : "every core") + ", run " + std::to_string(run));
        std::string written;
        const RunResult again = runOnce(narrow, &written);
        EXPECT_EQ(again.status, oneCore.status);
        EXPECT_EQ(again.out, oneCore.out);
        EXPECT_EQ(again.err, oneCore.err);
        EXPECT_TRUE(written == oneCoreOutput) << "the output files differ";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FigmergeParallel, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<ParallelCase>& info) { return info.param.name; });

// The cores a started run may use, read before it is waited for, so that
// they can still be read once it has ended.
cpu_set_t coresOfRun(pid_t pid) {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(pid, sizeof cores, &cores) != 0) throw std::runtime_error("cannot read a run's cores");
    return cores;
}

// The two sides of every comparison here: a run started under OneCore may
// use one of this process's cores, a run started without it every one.
TEST(FigmergeParallelRuns, OneSideMayUseOneCoreAndTheOtherEveryCore) {
    FigmergeSandbox sandbox;
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
    pid_t pid = 0;
    {
        const OneCore narrowed;
        pid = sandbox.start({});
    }
    cpu_set_t oneCore = coresOfRun(pid);
    (void)sandbox.finish(pid);
    pid = sandbox.start({});
    const cpu_set_t everyCore = coresOfRun(pid);
    (void)sandbox.finish(pid);

    EXPECT_EQ(CPU_COUNT(&oneCore), 1);
    CPU_AND(&oneCore, &oneCore, &own);
    EXPECT_EQ(CPU_COUNT(&oneCore), 1) << "the one core is not one of this process's";
    EXPECT_TRUE(CPU_EQUAL(&everyCore, &own));
    if (CPU_COUNT(&own) == 1)
        GTEST_SKIP() << "This process may use one core, so the runs on every core are runs on one core too: "
                        "the tests here hold repeated runs against each other, not one core against several.";
}

// figmerge run with the file-size limit, on one core or on every core.
RunResult runLimited(const FigmergeSandbox& sandbox, const std::vector<std::string>& args, rlim_t limit,
                     bool oneCore) {
    pid_t pid = 0;
    {
        std::optional<OneCore> narrowed;
        if (oneCore) narrowed.emplace();
        const FileSizeLimit limited(limit);
        pid = sandbox.start(args);
    }
    return sandbox.finish(pid);
}

// The names in the sandbox's working directory, but those of the runs'
// standard streams.
std::set<std::string> namesIn(const FigmergeSandbox& sandbox) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.path())) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdin" && name != ".stdout" && name != ".stderr") names.insert(name);
    }
    return names;
}

// Two models that merge into some MiB of text, so that a limit can stop the
// file's stream in its VERTICES or in its GEOMETRY sections.
std::vector<std::string> largePair(const FigmergeSandbox& sandbox, const std::string& target) {
    GeneratedModelShape shape;
    shape.largeBodyTriangles = 60000;
    std::vector<std::string> args =
        pairOf(sandbox, generatedModelText(generatedSections(shape)), generatedModelText(model(2)));
    args.back() = target;
    return args;
}

constexpr rlim_t kMiB = rlim_t{1} << 20;

TEST(FigmergeParallelAtAFileSizeLimit, APlainTargetFailsAsOnOneCoreWhereverTheLimitStopsIt) {
    FigmergeSandbox sandbox;
    const std::vector<std::string> args = largePair(sandbox, "./out.mdl");
    const std::set<std::string> inputs = namesIn(sandbox);
    for (const rlim_t limit :
         {rlim_t{1024}, 2 * kMiB + kMiB / 4, 3 * kMiB + kMiB / 2, 4 * kMiB + kMiB / 8, 5 * kMiB + kMiB / 2}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        const RunResult oneCore = runLimited(sandbox, args, limit, true);
        EXPECT_EQ(namesIn(sandbox), inputs);
        const RunResult everyCore = runLimited(sandbox, args, limit, false);
        EXPECT_EQ(namesIn(sandbox), inputs);
        EXPECT_EQ(oneCore.status, 1) << oneCore.err;
        EXPECT_NE(oneCore.err.find("\n\nERROR: Unable to write './out.mdl'.\n"), std::string::npos) << oneCore.err;
        EXPECT_EQ(everyCore.status, oneCore.status);
        EXPECT_EQ(everyCore.out, oneCore.out);
        EXPECT_EQ(everyCore.err, oneCore.err);
    }
}

// A compressed target is written through the compressor's pipe, so where
// the run's own write fails depends on timing, on one core too: only the
// outcome is fixed.
TEST(FigmergeParallelAtAFileSizeLimit, ACompressedTargetFailsWithTheCompressorsReasonAndLeavesNoFile) {
    FigmergeSandbox sandbox;
    const std::vector<std::string> args = largePair(sandbox, "./out.mdl.gz");
    const std::set<std::string> inputs = namesIn(sandbox);
    for (const rlim_t limit : {rlim_t{1024}, kMiB / 4}) {
        for (const bool oneCore : {true, false}) {
            SCOPED_TRACE("limit " + std::to_string(limit) + (oneCore ? ", one core" : ", every core"));
            const RunResult run = runLimited(sandbox, args, limit, oneCore);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("\n\nERROR: Unable to write './out.mdl.gz'.\n"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("gzip: stdout: File too large\n"), std::string::npos) << run.err;
            EXPECT_EQ(namesIn(sandbox), inputs);
        }
    }
}

}  // namespace
