// figmerge's work on generated models: two text model files are read, the
// second is combined into the first under a body id offset and a suffix, and
// the result is written. At scale 1 each model has 250,000 vertices; at
// scale 4 four times as many bodies, vertices and materials. Half of the
// second model's materials are equal to the first's of the same name and are
// reused; the other half clash by name and are added under new names. Each
// run is a child process, so that its peak memory is its own.
#include "Bench.h"
#include "BenchSupport.h"

#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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

// Reading, combining and writing, as figmerge does them.
int combineFiles(const std::string& first, const std::string& second, const std::string& output) {
    KaModel result;
    result.readFile(first.c_str());
    if (ktErrorPending()) return 1;
    KaModel other;
    other.readFile(second.c_str());
    if (ktErrorPending()) return 1;
    result.combine(other, 100000, "_b");
    if (ktErrorPending()) return 1;
    result.writeFile(output.c_str());
    return ktErrorPending() ? 1 : 0;
}

bench::Result runFigmerge(int scale) {
    const std::string dir = bench::scratchDir() + "/figmerge-bench-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string first = dir + "/first.mdl";
    const std::string second = dir + "/second.mdl";
    const std::string output = dir + "/merged.mdl";
    writeModel(first, bodiesPerScale * scale, materialsPerScale * scale, 0.0f);
    writeModel(second, bodiesPerScale * scale, materialsPerScale * scale, 0.25f);
    const double inputMB = fileMB(first) + fileMB(second);

    std::fflush(nullptr);
    const double start = bench::now();
    const pid_t child = fork();
    if (child == 0) _exit(combineFiles(first, second, output));
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = bench::now() - start;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double outputMB = fileMB(output);
    std::filesystem::remove_all(dir);

    char note[160];
    std::snprintf(note, sizeof note, "%s, %d vertices per model, peak memory %.1f MB, output %.1f MB",
                  ok ? "ok" : "FAILED", bodiesPerScale * scale * verticesPerBody, usage.ru_maxrss / 1024.0, outputMB);
    return {seconds, inputMB, note};
}

BENCHMARK_REGISTER(bench::Benchmark{"figmerge: read, combine and write", {1, 4}, runFigmerge});

}  // namespace
