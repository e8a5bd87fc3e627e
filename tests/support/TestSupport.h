// Helpers shared by the test programs: scratch directories, fixture paths and
// whole-file reads. Tests never touch the real home or data directories; CTest
// points HOME, TMPDIR and the data-directory variables at the build tree.
#pragma once

#include <string>

namespace figmerge_test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a name inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The path of a fixture file in tests/data.
std::string dataPath(const std::string& name);

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Writes text to a file, replacing it; returns false on failure.
bool writeFile(const std::string& path, const std::string& text);

// The locale whose decimal separator is a comma, under which the number
// readers and writers are tested, and why such a test skips without it.
inline constexpr const char* commaLocale = "de_DE.UTF-8";
inline constexpr const char* commaLocaleMissing =
    "no de_DE.UTF-8 locale installed: make it (as root, with the package locales) "
    "with localedef -i de_DE -c -f UTF-8 de_DE.UTF-8";

}  // namespace figmerge_test
