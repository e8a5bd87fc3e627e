// How figmerge's cost grows with what it merges: further models, INCLUDE
// sections and clashing names; material groups naming their materials and
// BLENDs naming their slider groups; INCLUDE chains whose merged model grows
// with the square of the depth; a body id offset; and every kind of record.
// Each shape is made at n and at 8n and merged by the figmerge program, each
// run a fresh process on one core (the first this program may use, so
// taskset chooses it), so that the time ratio shows the growth: 8 is linear,
// 64 the square. The two chains run at n and 4n and show their time per
// output byte as well, whose ratio is 1 where the cost grows linearly with
// the output. A run that fails (an exit status other than 0, a signal, or no
// end within the time bound) shows as FAILED with its reason and the
// program's error, and gives no ratio.
//
// Some models are those of the merge tests (tests/tools/figmerge/
// ManyModelMerges.h), made larger; every file of a run lies in a scratch
// directory of its own and is named by its absolute path.
#include "Bench.h"
#include "BenchGrowth.h"
#include "BenchProcesses.h"
#include "BenchSupport.h"

#include "tests/model/LegacyModelSupport.h"
#include "tests/tools/figmerge/ManyModelMerges.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace figmerge_test::many_models;
using bench::numbered;

// A run that lasts longer is ended and reported as failed, so that no shape
// can hold the benchmark up for good.
constexpr int timeBoundSeconds = 300;

// Waits until the child ends or the bound passes; false when it passed. A
// kernel without process descriptors leaves the wait to wait4, unbounded.
bool waitWithin(pid_t child, int seconds) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (fd < 0) return true;
    pollfd ended{fd, POLLIN, 0};
    const double deadline = bench::now() + seconds;
    bool endedInTime = true;
    for (;;) {
        const double left = deadline - bench::now();
        if (left <= 0) {
            endedInTime = false;
            break;
        }
        // A failed poll leaves the wait to wait4, without a bound.
        const int ready = poll(&ended, 1, static_cast<int>(left * 1000) + 1);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    }
    close(fd);
    return endedInTime;
}

// Child work "growth-run ERRORS PROGRAM ARGUMENTS...": runs the program with
// the arguments on the first core this process may use, its standard error
// into the file ERRORS, ends it once the time bound has passed, and prints
// its wall seconds, its processor seconds (user and system), its peak memory
// in kB, and last how it ended ("ended ok", "ended with exit status 1",
// ...). This process is small and fresh, so the program's peak is its own.
int growthRunChild(int argc, char** argv) {
    if (argc < 2) return 2;
    cpu_set_t own;
    if (sched_getaffinity(0, sizeof own, &own) != 0) return 1;
    cpu_set_t first;
    CPU_ZERO(&first);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &own)) continue;
        CPU_SET(cpu, &first);
        break;
    }
    if (sched_setaffinity(0, sizeof first, &first) != 0) return 1;

    const int errFd = open(argv[0], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (errFd < 0) return 1;
    const double start = bench::now();
    const pid_t child = bench::spawn(std::vector<std::string>(argv + 1, argv + argc), -1, errFd);
    close(errFd);
    if (child < 0) return 1;
    const bool ended = waitWithin(child, timeBoundSeconds);
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = bench::now() - start;
    const double cpuSeconds = bench::cpuSeconds(usage);
    std::printf("seconds %.6f\ncpu_seconds %.6f\npeak_kb %ld\n", seconds, cpuSeconds, usage.ru_maxrss);
    if (!ended) {
        std::printf("ended after the time bound of %d s\n", timeBoundSeconds);
    } else if (WIFSIGNALED(status)) {
        std::printf("ended by signal %d (%s)\n", WTERMSIG(status), strsignal(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
        std::printf("ended with exit status %d\n", WEXITSTATUS(status));
    } else {
        std::printf("ended ok\n");
    }
    return 0;
}

BENCHMARK_REGISTER(bench::ChildWork{"growth-run", growthRunChild});

}  // namespace

bench::GrowthRun bench::runOnOneCore(const std::vector<std::string>& args, const std::string& errorsPath) {
    std::vector<std::string> childArgs = args;
    childArgs.insert(childArgs.begin(), errorsPath);
    const std::string printed = runChildWork("growth-run", childArgs);
    GrowthRun run;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ended ", 0) == 0) run.ended = line;
    run.seconds = figure(printed, "seconds");
    run.cpuSeconds = figure(printed, "cpu_seconds");
    run.peakKb = static_cast<long>(figure(printed, "peak_kb"));
    return run;
}

std::string bench::growthNote(int n, double cpuSeconds, long peakKb) {
    char cpu[32];
    std::snprintf(cpu, sizeof cpu, "%.3f", cpuSeconds);
    return "n " + std::to_string(n) + ", cpu " + cpu + " s, peak " + std::to_string(peakKb / 1024) + " MB";
}

std::string bench::firstMessageLine(const std::string& errorsPath) {
    std::ifstream in(errorsPath);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ERROR: ", 0) == 0 || line.rfind("WARNING: ", 0) == 0) return line;
    return "";
}

namespace {

#ifdef FIGMERGE_PROGRAM

// The files of one run in its scratch directory.
class RunFiles {
public:
    explicit RunFiles(std::string dir) : dir_(std::move(dir)) { std::filesystem::create_directories(dir_); }

    // The absolute path of a name in the directory.
    [[nodiscard]] std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
        return path(name);
    }

private:
    std::string dir_;
};

// figmerge's arguments for a merge of the tests, its files written and its
// "./" paths made absolute.
std::vector<std::string> placed(const figmerge_test::ManyModelMerge& merge, const RunFiles& files) {
    for (const auto& [name, text] : merge.files) files.write(name, text);
    std::vector<std::string> args = merge.args;
    for (std::string& arg : args)
        if (arg.rfind("./", 0) == 0) arg = files.path(arg.substr(2));
    return args;
}

std::string include(const std::string& path, int bodyIdOffset, const std::string& suffix) {
    return "INCLUDE {\n  FILE_NAME: " + path + "\n  BODY_ID_OFFSET: " + std::to_string(bodyIdOffset) +
           "\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n";
}

// A red of its own for every k up to a million.
std::string distinctRed(int k) {
    char red[16];
    std::snprintf(red, sizeof red, "0.%06d", k);
    return red;
}

// A part whose skin differs from every other part's in its texture alone.
std::string texturedPart(int k) {
    const std::string name = "part" + std::to_string(k);
    return body(name, 1) + texturedSkin({"/textures/t" + std::to_string(k) + ".png"}) + triangle(name, "skin");
}

// A meta model of n INCLUDE sections, section k naming the file file(k)
// under offset(k) and suffix(k).
std::vector<std::string> metaModel(const RunFiles& files, int n, const std::function<std::string(int)>& file,
                                   const std::function<int(int)>& offset,
                                   const std::function<std::string(int)>& suffix) {
    std::string text = header;
    for (int k = 1; k <= n; ++k) text += include(file(k), offset(k), suffix(k));
    return {files.write("meta.mdl", text), files.path("out.mdl")};
}

// A vertex set "<body>_vertices" of count triangles side by side, with the
// effect blocks effects(k) gives for triangle k (its vertices 3k - 2 to 3k;
// "" for none), and the body's geometry drawing them all in one material
// group.
std::string triangles(const std::string& bodyName, int count, const std::string& materialName,
                      const std::function<std::string(int k)>& effects) {
    std::string text = "VERTICES {\n  NAME: " + bodyName + "_vertices\n  COORDINATES {\n";
    for (int k = 1; k <= count; ++k) {
        const std::string x = std::to_string(k);
        text += "    " + x + " 0 0\n    " + x + ".5 0 0\n    " + x + " 1 0\n";
    }
    text += "  }\n";
    std::string blocks;
    for (int k = 1; k <= count; ++k) blocks += effects(k);
    if (!blocks.empty()) text += "  EFFECTS {\n" + blocks + "  }\n";
    text += "}\nGEOMETRY {\n  BODY: " + bodyName + "\n  VERTICES: " + bodyName + "_vertices\n  MATERIAL_GROUP {\n" +
            "    MATERIAL: " + materialName + "\n    POLYGONS {\n";
    for (int k = 1; k <= count; ++k)
        text += "      " + std::to_string(3 * k - 2) + " " + std::to_string(3 * k - 1) + " " + std::to_string(3 * k) + "\n";
    return text + "    }\n  }\n}\n";
}

// A BLEND that moves the first vertex of triangle k with the slider.
std::string blendOf(const std::string& group, const std::string& slider, int k) {
    return "    BLEND {\n      SLIDER_GROUP: " + group + "\n      SLIDER_NAME: " + slider +
           "\n      VECTORS {\n        0 1 0 " + std::to_string(3 * k - 2) + "\n      }\n    }\n";
}

// A FLEX that bends the three vertices of triangle k toward the body.
std::string flexOf(const std::string& bodyName, int k) {
    std::string text = "    FLEX {\n      BODY: " + bodyName + "\n      WEIGHTS {\n";
    for (int vertex = 3 * k - 2; vertex <= 3 * k; ++vertex) text += "        0.5 " + std::to_string(vertex) + "\n";
    return text + "      }\n    }\n";
}

// One triangle of the body drawn count times, the k-th time in its own
// material group in the material materialOf(k).
std::string groupsOfOneTriangle(const std::string& bodyName, int count,
                                const std::function<std::string(int k)>& materialOf) {
    std::string text = "VERTICES {\n  NAME: " + bodyName + "_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n" +
                       "    0 1 0\n  }\n}\nGEOMETRY {\n  BODY: " + bodyName + "\n  VERTICES: " + bodyName +
                       "_vertices\n";
    for (int k = 1; k <= count; ++k)
        text += "  MATERIAL_GROUP {\n    MATERIAL: " + materialOf(k) + "\n    POLYGONS {\n      1 2 3\n    }\n  }\n";
    return text + "}\n";
}

// figmerge's arguments for a model and a copy of it as further model under
// the offset and the suffix "_b", so that the copy's records meet the
// model's in the merge.
std::vector<std::string> withCopy(const RunFiles& files, const std::string& text, int offset) {
    return {files.write("a.mdl", text), files.write("b.mdl", text), std::to_string(offset), "_b",
            files.path("out.mdl")};
}

// A legacy model of a body "leg" and n lights, each a diffuse colour and a
// position.
std::string legacyModelOfLights(int n) {
    std::string text = "Kel Graphic Model File\nv1.30\n   X\n leg\n 1\n <NOT_YET_ASSIGNED>\n 0\n"
                       "  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\n";
    for (int id = 1; id <= n; ++id)
        text += "I   " + std::to_string(id) + "   1\n101   1   0.5   0\n102   0   0   1   0\n0\n";
    return text;
}

// One body with n material groups, each a triangle in a material of its own.
std::string groupsInMaterialsOfTheirOwn(int n) {
    std::string text = header + body("base", 1);
    for (int k = 1; k <= n; ++k) text += material(numbered("m", k), distinctRed(k));
    return text + groupsOfOneTriangle("base", n, [](int k) { return numbered("m", k); });
}

// n bodies b1 ... b<n> (ids 1 to n), each a triangle in a material m<k> of
// its own.
std::string bodiesInMaterialsOfTheirOwn(int n) {
    std::string text = header;
    for (int k = 1; k <= n; ++k) text += body(numbered("b", k), k);
    for (int k = 1; k <= n; ++k) text += material(numbered("m", k), distinctRed(k));
    for (int k = 1; k <= n; ++k) text += triangle(numbered("b", k), numbered("m", k));
    return text;
}

// n bodies b1 ... b<n> (ids 1 to n) in "skin", each a triangle that moves
// with the slider "s" of a slider group g<k> of its own.
std::string bodiesWithSliderGroupsOfTheirOwn(int n) {
    std::string text = header + material("skin", "1");
    for (int k = 1; k <= n; ++k) text += body(numbered("b", k), k);
    for (int k = 1; k <= n; ++k) text += sliderGroup(numbered("g", k), "s");
    for (int k = 1; k <= n; ++k) text += blendTriangle(numbered("b", k), "skin", {{numbered("g", k), "s"}});
    return text;
}

// Model k of n INCLUDE sections or further models: a body "part<k>" in
// "skin" that moves with the slider "s" of a slider group g<k> of its own.
std::string partWithASliderGroupOfItsOwn(int k) {
    const std::string name = numbered("part", k);
    return body(name, 1) + material("skin", "1") + sliderGroup(numbered("g", k), "s") +
           blendTriangle(name, "skin", {{numbered("g", k), "s"}});
}

// One shape: its name, its n, and what writes its files at a size and
// gives figmerge's arguments, the output last. It runs at n and at
// largerScale times n.
struct Shape {
    const char* name;
    int n;
    std::function<std::vector<std::string>(const RunFiles&, int n)> make;
    int largerScale = 8;
    // The output grows faster than n (with its square): the row shows the
    // time per output byte, and its ratio to the first scale's, which is 1
    // where the cost grows linearly with the output.
    bool perOutputByte = false;
};

const Shape shapes[] = {
    {"growth: legacy, n materials of one name", 8000,
     [](const RunFiles& files, int n) {
         // Merged into a model of its own "skin": skin_2, skin_3, ...
         return placed({"", {{"first.mdl", firstModel({})}, {"legacy.mdl", model_test::legacyModelOfOneMaterialName(n)}},
                        {"./first.mdl", "./legacy.mdl", "100", "", "./out.mdl"}},
                       files);
     }},
    {"growth: n INCLUDEs of one file", 2000,
     [](const RunFiles& files, int n) {
         const std::string part = files.write("arm.mdl", arm());
         return metaModel(
             files, n, [&](int) { return part; }, [](int k) { return 10 * k; },
             [](int k) { return "_" + std::to_string(k); });
     }},
    {"growth: n INCLUDEs of n files, one name", 1000,
     [](const RunFiles& files, int n) {
         return metaModel(
             files, n,
             [&](int k) { return files.write("p" + std::to_string(k) + ".mdl", part(k, distinctRed(k))); },
             [](int k) { return k; }, [](int) { return std::string(); });
     }},
    {"growth: n INCLUDEs adding to one group", 1000,
     [](const RunFiles& files, int n) {
         return metaModel(
             files, n,
             [&](int k) {
                 return files.write("s" + std::to_string(k) + ".mdl",
                                    header + sliderGroup("face", "s" + std::to_string(k)));
             },
             [](int k) { return k; }, [](int) { return std::string(); });
     }},
    {"growth: n models, one material name", 1000,
     [](const RunFiles& files, int n) {
         return placed(manyParts("", firstModel({}), n, std::vector<std::string>(n, ""), distinctRed), files);
     }},
    {"growth: one model n times", 1000,
     [](const RunFiles& files, int n) {
         std::vector<std::string> suffixes;
         for (int k = 0; k < n; ++k) suffixes.push_back("_" + std::to_string(k));
         return placed(armTimes("", suffixes), files);
     }},
    {"growth: INCLUDE chain, one skin reused", 1000,
     [](const RunFiles& files, int n) {
         // Each level's skin is equal to the one below and reused.
         return placed(includeChain("", n, files.path(""), skinLevel), files);
     }},
    {"growth: INCLUDE chain adding to a group", 1000,
     [](const RunFiles& files, int n) {
         // Each level adds a slider to "face", its vertices on it.
         return placed(includeChain("", n, files.path(""), sliderLevel), files);
     }},
    {"growth: n models adding to one group", 1000,
     [](const RunFiles& files, int n) {
         return placed(furtherModels("", firstModel({}), n,
                                     [](int k) {
                                         const std::string name = "part" + std::to_string(k);
                                         return body(name, 1) + material("skin", "1") +
                                                sliderGroup("face", "s" + std::to_string(k)) + triangle(name, "skin");
                                     }),
                       files);
     }},
    {"growth: n INCLUDEs, skins by texture", 1000,
     [](const RunFiles& files, int n) {
         return metaModel(
             files, n,
             [&](int k) { return files.write("p" + std::to_string(k) + ".mdl", header + texturedPart(k)); },
             [](int k) { return k; }, [](int) { return std::string(); });
     }},
    {"growth: n models, skins by texture", 1000,
     [](const RunFiles& files, int n) {
         return placed(furtherModels("", firstModel({}), n, texturedPart), files);
     }},
    {"growth: INCLUDE chain n files deep", 1000,
     [](const RunFiles& files, int n) {
         // File k holds body k and includes file k + 1.
         const auto name = [](int k) { return "c" + std::to_string(k) + ".mdl"; };
         for (int k = 1; k <= n; ++k) {
             std::string text = header + body("b" + std::to_string(k), 1);
             if (k < n) text += include(files.path(name(k + 1)), 1, "");
             files.write(name(k), text);
         }
         return std::vector<std::string>{files.path(name(1)), files.path("out.mdl")};
     }},

    // Material groups naming their materials, and BLENDs naming their slider
    // groups, in every way a model brings them.
    {"growth: one body, n groups in n materials", 8000,
     [](const RunFiles& files, int n) {
         return std::vector<std::string>{files.write("a.mdl", groupsInMaterialsOfTheirOwn(n)), files.path("out.mdl")};
     }},
    {"growth: the same as a further model, reused", 8000,
     [](const RunFiles& files, int n) {
         // Every material of the copy equals the first model's of its name.
         return withCopy(files, groupsInMaterialsOfTheirOwn(n), 1);
     }},
    {"growth: n bodies, n materials", 4000,
     [](const RunFiles& files, int n) {
         return std::vector<std::string>{files.write("a.mdl", bodiesInMaterialsOfTheirOwn(n)), files.path("out.mdl")};
     }},
    {"growth: n bodies, n materials renamed by INCLUDE", 4000,
     [](const RunFiles& files, int n) {
         // The meta model's materials have the names of the included ones
         // and another value: every included material is renamed.
         std::string meta = header;
         for (int k = 1; k <= n; ++k) meta += material(numbered("m", k), "2");
         meta += include(files.write("bodies.mdl", bodiesInMaterialsOfTheirOwn(n)), 0, "");
         return std::vector<std::string>{files.write("meta.mdl", meta), files.path("out.mdl")};
     }},
    {"growth: one body, n slider groups with a BLEND", 8000,
     [](const RunFiles& files, int n) {
         std::string text = header + body("base", 1) + material("skin", "1");
         for (int k = 1; k <= n; ++k) text += sliderGroup(numbered("g", k), "s");
         text += triangles("base", n, "skin", [](int k) { return blendOf(numbered("g", k), "s", k); });
         return std::vector<std::string>{files.write("a.mdl", text), files.path("out.mdl")};
     }},
    {"growth: n bodies, n slider groups with a BLEND", 4000,
     [](const RunFiles& files, int n) {
         return std::vector<std::string>{files.write("a.mdl", bodiesWithSliderGroupsOfTheirOwn(n)),
                                         files.path("out.mdl")};
     }},
    {"growth: the same as a further model, merged", 4000,
     [](const RunFiles& files, int n) {
         // Every slider group of the copy is merged into the first model's
         // of its name.
         return withCopy(files, bodiesWithSliderGroupsOfTheirOwn(n), n);
     }},
    {"growth: n INCLUDEs, a slider group each", 2000,
     [](const RunFiles& files, int n) {
         return metaModel(
             files, n,
             [&](int k) { return files.write(numbered("p", k) + ".mdl", header + partWithASliderGroupOfItsOwn(k)); },
             [](int k) { return k; }, [](int) { return std::string(); });
     }},
    {"growth: n models, a slider group each", 3000,
     [](const RunFiles& files, int n) {
         return placed(furtherModels("", firstModel({}), n, partWithASliderGroupOfItsOwn), files);
     }},

    // INCLUDE chains whose merged model grows with the square of the depth.
    {"growth: INCLUDE chain, a suffix a level", 400,
     [](const RunFiles& files, int n) {
         // Every file holds a body "b" and includes the next under the
         // suffix "_a": the body at depth k is b_a_a... with k - 1 suffixes.
         for (int k = 1; k <= n; ++k) {
             std::string text = header + body("b", 1);
             if (k < n) text += include(files.path(numbered("c", k + 1) + ".mdl"), 1, "_a");
             files.write(numbered("c", k) + ".mdl", text);
         }
         return std::vector<std::string>{files.path("c1.mdl"), files.path("out.mdl")};
     },
     4, true},
    {"growth: INCLUDE chain, a skin a level", 400,
     [](const RunFiles& files, int n) {
         // Every level's skin has a value of its own: the levels below are
         // renamed skin_2, skin_2_2, ... by the levels above them.
         for (int k = 1; k <= n; ++k) {
             const std::string name = numbered("c", k);
             std::string text = header + material("skin", distinctRed(k)) + body(name, 1) + triangle(name, "skin");
             if (k < n) text += include(files.path(numbered("c", k + 1) + ".mdl"), 1, "");
             files.write(name + ".mdl", text);
         }
         return std::vector<std::string>{files.path("c1.mdl"), files.path("out.mdl")};
     },
     4, true},

    // Memory that would follow the largest body id: one further body
    // under the offset n (4,000,000 at 8n).
    {"growth: one further body under offset n", 500000,
     [](const RunFiles& files, int n) {
         return std::vector<std::string>{files.write("first.mdl", firstModel({})),
                                         files.write("far.mdl", header + body("far", 1)), std::to_string(n), "",
                                         files.path("out.mdl")};
     }},

    // Every kind of record, n of it in a model that meets a copy of itself
    // as a further model (or n INCLUDE sections, or n further models), so
    // that a walk over the records of any kind shows.
    {"growth: records, n bodies", 8000,
     [](const RunFiles& files, int n) {
         // Body k is a child of body k / 2.
         std::string text = header;
         for (int k = 1; k <= n; ++k) text += body(numbered("b", k), k, k == 1 ? "GLOBAL" : numbered("b", k / 2));
         return withCopy(files, text, n);
     }},
    {"growth: records, n materials", 8000,
     [](const RunFiles& files, int n) {
         std::string text = header + body("base", 1);
         for (int k = 1; k <= n; ++k) text += material(numbered("m", k), distinctRed(k));
         return withCopy(files, text + triangle("base", "m1"), 1);
     }},
    {"growth: records, n textures", 8000,
     [](const RunFiles& files, int n) {
         std::vector<std::string> textures;
         for (int k = 1; k <= n; ++k) textures.push_back("/textures/t" + std::to_string(k) + ".png");
         return withCopy(files, header + body("base", 1) + texturedSkin(textures) + triangle("base", "skin"), 1);
     }},
    {"growth: records, n lights", 8000,
     [](const RunFiles& files, int n) { return withCopy(files, legacyModelOfLights(n), 1); }},
    {"growth: records, n material groups", 8000,
     [](const RunFiles& files, int n) {
         return withCopy(files,
                         header + body("base", 1) + material("skin", "1") +
                             groupsOfOneTriangle("base", n, [](int) { return std::string("skin"); }),
                         1);
     }},
    {"growth: records, n slider groups", 8000,
     [](const RunFiles& files, int n) {
         std::string text = header + body("base", 1) + material("skin", "1");
         for (int k = 1; k <= n; ++k) text += sliderGroup(numbered("g", k), "s");
         return withCopy(files, text + triangle("base", "skin"), 1);
     }},
    {"growth: records, n sliders", 8000,
     [](const RunFiles& files, int n) {
         std::string sliders;
         for (int k = 1; k <= n; ++k) sliders += (k > 1 ? "\n    " : "") + numbered("s", k);
         return withCopy(files, header + body("base", 1) + material("skin", "1") + sliderGroup("face", sliders) +
                                    triangle("base", "skin"),
                         1);
     }},
    {"growth: records, n BLEND effects", 8000,
     [](const RunFiles& files, int n) {
         return withCopy(files,
                         header + body("base", 1) + material("skin", "1") + sliderGroup("face", "smile") +
                             triangles("base", n, "skin", [](int k) { return blendOf("face", "smile", k); }),
                         1);
     }},
    {"growth: records, n FLEX effects", 8000,
     [](const RunFiles& files, int n) {
         // Triangle k of the body "base" bends toward a body f<k> of its own.
         std::string text = header + body("base", 1);
         for (int k = 1; k <= n; ++k) text += body(numbered("f", k), k + 1, "base");
         text += material("skin", "1") + triangles("base", n, "skin", [](int k) { return flexOf(numbered("f", k), k); });
         return withCopy(files, text, n + 1);
     }},
    {"growth: records, n INCLUDEs", 4000,
     [](const RunFiles& files, int n) {
         return metaModel(
             files, n,
             [&](int k) { return files.write(numbered("p", k) + ".mdl", header + body(numbered("b", k), 1)); },
             [](int k) { return k; }, [](int) { return std::string(); });
     }},
    {"growth: records, n further models", 2000,
     [](const RunFiles& files, int n) {
         return placed(furtherModels("", firstModel({}), n, [](int k) { return body(numbered("part", k), 1); }),
                       files);
     }},
};

// ", output 211 kB, 0.38 us per byte", and the ratio of that time to the
// first scale's (firstSecondsPerByte, which the first scale sets) after it.
std::string perOutputByteNote(long long bytes, double seconds, int scale, double& firstSecondsPerByte) {
    const double secondsPerByte = bytes > 0 ? seconds / static_cast<double>(bytes) : 0;
    char text[128];
    std::snprintf(text, sizeof text, ", output %lld kB, %.3f us per byte", bytes / 1000, secondsPerByte * 1e6);
    std::string note = text;
    if (scale == 1) {
        firstSecondsPerByte = secondsPerByte;
    } else if (firstSecondsPerByte > 0 && secondsPerByte > 0) {
        std::snprintf(text, sizeof text, ", per-byte ratio %.2f", secondsPerByte / firstSecondsPerByte);
        note += text;
    }
    return note;
}

bench::Result runShape(const Shape& shape, int scale, double& firstSecondsPerByte) {
    const std::string dir = bench::scratchDir() + "/figmerge-growth-" + std::to_string(getpid());
    const int n = shape.n * scale;
    std::vector<std::string> args;
    {
        const RunFiles files(dir);
        args = shape.make(files, n);
    }
    const std::string output = args.back();
    const std::string errors = dir + "/stderr";
    args.insert(args.begin(), FIGMERGE_PROGRAM);
    const bench::GrowthRun run = bench::runOnOneCore(args, errors);
    std::string note = bench::growthNote(n, run.cpuSeconds, run.peakKb);
    if (!run.ok()) {
        firstSecondsPerByte = 0;
        note += ", FAILED: " + run.ended;
        const std::string message = bench::firstMessageLine(errors);
        if (!message.empty()) note += ": " + message;
    } else if (shape.perOutputByte) {
        note += perOutputByteNote(bench::fileSize(output), run.seconds, scale, firstSecondsPerByte);
    }
    std::filesystem::remove_all(dir);
    return {run.seconds, 0, note, !run.ok()};
}

// Each shape at its two scales.
const bool shapesRegistered = [] {
    for (const Shape& shape : shapes) {
        auto firstSecondsPerByte = std::make_shared<double>(0);
        bench::registerBenchmark({shape.name, {1, shape.largerScale}, [&shape, firstSecondsPerByte](int scale) {
                                      return runShape(shape, scale, *firstSecondsPerByte);
                                  }});
    }
    return true;
}();

#endif

}  // namespace
