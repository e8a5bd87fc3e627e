// figmerge's work on generated models: two text model files are read, the
// second is combined into the first under a body id offset and a suffix, and
// the result is written. At scale 1 each model has 250,000 vertices; at
// scales 4 and 16 four and sixteen times as many bodies, vertices and
// materials. Half of the second model's materials are equal to the first's of
// the same name and are reused; the other half clash by name and are added
// under new names.
//
// Each figure comes from a fresh process, started as this program's child
// work, so that no figure holds what the benchmark program itself had in
// memory (a forked process starts with its parent's pages, and the kernel
// keeps them in its peak even past an exec):
// - end to end: the figmerge program, started by a small fresh process that
//   reports its wall time and peak memory;
// - the stages: parse both files, convert both to models, combine, convert
//   back, format, write and fsync, timed one after the other in one process.
#include "Bench.h"
#include "BenchProcesses.h"
#include "BenchSupport.h"

#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include "textmodel/KaModelData.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench::figure;
using bench::runChildWork;
using bench::spawn;

const int bodiesPerScale = 250;
const int gridSide = 32;                                  // 32 x 32 = 1,024 vertices per body
const int verticesPerBody = 1000;                         // the first 1,000 of the grid are written
const int materialsPerScale = 40;

// A text model of bodies * 1,000 vertices: a chain of bodies in groups of
// ten under the root, each with a grid of vertices, quads in materials that
// cycle through the model's materials, FLEX effects toward the parent on
// one row and BLEND effects on another.
void writeModel(const std::string& path, int bodies, int materials, float colourShift) {
    std::ofstream out(path);
    out << "Kel Graphic Model File\nv2.00\n";
    for (int m = 0; m < materials; ++m) {
        // Even materials are the same in both models, odd ones differ.
        const float red = (m % 2 == 0) ? 0.01f * static_cast<float>(m % 100) : 0.5f + colourShift;
        out << "MATERIAL {\n  NAME: mat" << m << "\n  DIFFUSE: " << red << " 0.5 0.25\n  SHININESS: " << m
            << "\n}\n";
    }
    out << "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    blink\n    smile\n  }\n}\n";
    for (int b = 1; b <= bodies; ++b) {
        out << "BODY {\n  NAME: body" << b << "\n  ID: " << b << "\n  COORDINATE_SYSTEM {\n"
            << "    TRANSLATION: 0 " << (b % 10 == 1 ? 0 : 1) << " 0\n    ROTATION: 0 0.1 0 Z Y X\n  }\n"
            << "  PARENT_NAME: ";
        if (b % 10 == 1)
            out << "GLOBAL\n}\n";
        else
            out << "body" << (b - 1) << "\n}\n";
    }
    for (int b = 1; b <= bodies; ++b) {
        out << "VERTICES {\n  NAME: body" << b << "_vertices\n  COORDINATES {\n";
        for (int v = 0; v < verticesPerBody; ++v)
            out << "    " << (v % gridSide) << ' ' << (v / gridSide) << ' ' << (b % 7) << "\n";
        out << "  }\n  EFFECTS {\n";
        out << "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n";
        for (int v = 1; v <= gridSide; ++v) out << "        0 1 0 " << v << "\n";
        out << "      }\n    }\n";
        if (b % 10 != 1) {
            out << "    FLEX {\n      BODY: body" << (b - 1) << "\n      WEIGHTS {\n";
            for (int v = gridSide + 1; v <= 2 * gridSide; ++v) out << "        0.5 " << v << "\n";
            out << "      }\n    }\n";
        }
        out << "  }\n}\n";
    }
    for (int b = 1; b <= bodies; ++b) {
        out << "GEOMETRY {\n  BODY: body" << b << "\n  VERTICES: body" << b << "_vertices\n";
        for (int group = 0; group < 2; ++group) {
            out << "  MATERIAL_GROUP {\n    MATERIAL: mat" << ((b * 2 + group) % materials) << "\n    POLYGONS {\n";
            const int rows = verticesPerBody / gridSide - 1;
            for (int row = group; row < rows; row += 2) {
                for (int col = 0; col + 1 < gridSide; ++col) {
                    const int v = row * gridSide + col + 1;
                    out << "      " << v << ' ' << v + 1 << ' ' << v + 1 + gridSide << ' ' << v + gridSide << "\n";
                }
            }
            out << "    }\n  }\n";
        }
        out << "}\n";
    }
}

double fileMB(const std::string& path) {
    return static_cast<double>(bench::fileSize(path)) / (1024.0 * 1024.0);
}

// The peak resident memory of the running process in kB, as the kernel
// counts it for the process's own address space.
long peakOwnKB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Child work "figmerge-program PROGRAM FIRST SECOND OUTPUT": runs the
// program on the models as a user does and prints its wall seconds, its
// peak memory in kB and whether it succeeded. This process is small and
// fresh, so the program's peak is its own.
int runProgram(int argc, char** argv) {
    if (argc != 4) return 2;
    std::remove(argv[3]);  // an existing output would make the program ask
    const double start = bench::now();
    const pid_t child = spawn({argv[0], argv[1], argv[2], "100000", "_b", argv[3]}, -1);
    if (child < 0) return 1;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = bench::now() - start;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("seconds %.6f\npeak_kb %ld\nok %d\n", seconds, usage.ru_maxrss, ok ? 1 : 0);
    return 0;
}

// Child work "figmerge-stages FIRST SECOND OUTPUT": the program's work in
// its stages, each timed on its own, printed as "<stage> <seconds>". The
// formatted text is kept in memory between formatting and writing, so this
// process's peak is not the program's.
int runStages(int argc, char** argv) {
    if (argc != 3) return 2;
    double mark = bench::now();
    auto lap = [&mark](const char* stage) {
        const double now = bench::now();
        std::printf("%s %.6f\n", stage, now - mark);
        mark = now;
    };
    auto first = std::make_unique<KaModelData>();
    auto second = std::make_unique<KaModelData>();
    first->readFile(argv[0], true);
    second->readFile(argv[1], true);
    if (ktErrorPending()) return 1;
    lap("parse");
    KaModel result;
    KaModel other;
    first->toModel(result);
    second->toModel(other);
    first.reset();
    second.reset();
    if (ktErrorPending()) return 1;
    lap("convert");
    result.combine(std::move(other), 100000, "_b");
    if (ktErrorPending()) return 1;
    lap("combine");
    KaModelData merged;
    merged.fromModel(result, true);
    if (ktErrorPending()) return 1;
    lap("convert_back");
    std::ostringstream formatted;
    merged.write(formatted);
    if (ktErrorPending()) return 1;
    const std::string text = std::move(formatted).str();
    lap("format");
    const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    constexpr std::size_t block = 1 << 20;
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, std::min(block, text.size() - done));
        if (wrote <= 0) return 1;
        done += static_cast<std::size_t>(wrote);
    }
    lap("write");
    if (::fsync(fd) != 0) return 1;
    ::close(fd);
    lap("fsync");
    std::printf("stage_peak_kb %ld\n", peakOwnKB());
    return 0;
}

BENCHMARK_REGISTER(bench::ChildWork{"figmerge-program", runProgram});
BENCHMARK_REGISTER(bench::ChildWork{"figmerge-stages", runStages});

bench::Result runFigmerge(int scale) {
    const std::string dir = bench::scratchDir() + "/figmerge-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string first = dir + "/first.mdl";
    const std::string second = dir + "/second.mdl";
    const std::string output = dir + "/merged.mdl";
    writeModel(first, bodiesPerScale * scale, materialsPerScale * scale, 0.0f);
    writeModel(second, bodiesPerScale * scale, materialsPerScale * scale, 0.25f);
    const double inputMB = fileMB(first) + fileMB(second);
    const double inputVertices = 2.0 * bodiesPerScale * scale * verticesPerBody;

#ifdef FIGMERGE_PROGRAM
    const std::string program = runChildWork("figmerge-program", {FIGMERGE_PROGRAM, first, second, output});
#else
    const std::string program;
#endif
    const double outputMB = fileMB(output);
    std::remove(output.c_str());
    const std::string stages = runChildWork("figmerge-stages", {first, second, output});
    std::filesystem::remove_all(dir);

    const bool ok = figure(program, "ok") == 1 && !stages.empty();
    const double peakMB = figure(program, "peak_kb") / 1024.0;
    char note[480];
    std::snprintf(note, sizeof note,
                  "%s, %.0f vertices per model, peak %.1f MB (%.0f B per input vertex), output %.1f MB; stages: "
                  "parse %.3f, convert %.3f, combine %.3f, convert back %.3f, format %.3f, write %.3f, fsync %.3f s",
                  ok ? "ok" : "FAILED", inputVertices / 2, peakMB, peakMB * 1024 * 1024 / inputVertices, outputMB,
                  figure(stages, "parse"), figure(stages, "convert"), figure(stages, "combine"),
                  figure(stages, "convert_back"), figure(stages, "format"), figure(stages, "write"),
                  figure(stages, "fsync"));
    return {figure(program, "seconds"), inputMB, note};
}

BENCHMARK_REGISTER(bench::Benchmark{"figmerge: read, combine and write", {1, 4, 16}, runFigmerge});

}  // namespace
