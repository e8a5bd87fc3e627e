// Timing a text model's trip through a file: writing a model to a scratch
// file, and reading such a file back. Each removes its file afterwards.
#pragma once

#include "Bench.h"
#include "BenchSupport.h"

#include "textmodel/KaModelData.h"

#include <cstdio>
#include <string>

namespace bench {

struct FileTiming {
    double seconds = 0;
    double megabytes = 0;  // the file's size, 1e6 bytes to the MB
};

// Times writing data to the scratch file named name.
inline FileTiming timeTextModelWrite(const KaModelData& data, const char* name) {
    const std::string path = scratchPath(name, ".mdl");
    const double start = now();
    data.writeFile(path.c_str());
    FileTiming timing;
    timing.seconds = now() - start;
    timing.megabytes = static_cast<double>(fileSize(path)) / 1e6;
    std::remove(path.c_str());
    return timing;
}

// Writes the model that make() returns to the scratch file named name and
// lets it go, then times reading the file into read.
template <typename Make>
FileTiming timeTextModelRead(const char* name, Make make, KaModelData& read) {
    const std::string path = scratchPath(name, ".mdl");
    make().writeFile(path.c_str());
    FileTiming timing;
    timing.megabytes = static_cast<double>(fileSize(path)) / 1e6;
    const double start = now();
    read.readFile(path.c_str(), false);
    timing.seconds = now() - start;
    std::remove(path.c_str());
    return timing;
}

}  // namespace bench
