// Helpers for the compressed-stream tests: stand-in programs on a private
// PATH, whole-stream reads, directory listings and a large test text.
#pragma once

#include "support/TestSupport.h"
#include "tests/toolkit/platform/PlatformTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace stream_test {

// A private directory of scripts that becomes the whole PATH for the
// lifetime of the object. Scripts name every other program by its full path.
class StubPrograms {
public:
    StubPrograms() : path_("PATH", dir_.path().c_str()) {}

    // Writes an executable script under that name; body follows "#!/bin/sh".
    void add(const std::string& name, const std::string& body) const {
        const std::string file = dir_.file(name);
        figmerge_test::writeFile(file, "#!/bin/sh\n" + body + "\n");
        chmod(file.c_str(), 0755);
    }
    // Writes an executable file with exactly this content.
    void addRaw(const std::string& name, const std::string& content) const {
        const std::string file = dir_.file(name);
        figmerge_test::writeFile(file, content);
        chmod(file.c_str(), 0755);
    }

private:
    figmerge_test::TempDir dir_;
    platform_test::ScopedEnv path_;
};

// Everything left in the stream.
inline std::string readAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
inline std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Numbered lines up to about size bytes: more than a pipe holds.
inline std::string largeText(size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) text += "line " + std::to_string(line) + " of the test text\n";
    return text;
}

inline mode_t permissionsOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}  // namespace stream_test
