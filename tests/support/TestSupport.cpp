/*
 * Gives tests their scratch directories, fixture paths and whole-file reads and writes, in binary
 * mode so that bytes pass unchanged.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace figmerge_test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/figmerge-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string dataPath(const std::string& name) {
    const char* dir = std::getenv("FIGMERGE_TEST_DATA");
    return std::string(dir ? dir : FIGMERGE_TEST_DATA_DIR) + "/" + name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing first lets errors of still buffered text count.
    return static_cast<bool>(out.flush());
}

}  // namespace figmerge_test
