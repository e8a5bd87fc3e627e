// figmerge_genmodel: writes a generated character model as a keyword text
// model file and the same geometry as a Wavefront OBJ twin, so that figmerge
// and tools that take other formats can be timed on one geometry.
//
//   figmerge_genmodel OUT_PREFIX VERTICES [BODIES] [MATERIALS] [SEED] [SKIN]
//
// writes OUT_PREFIX.gmod and OUT_PREFIX.obj. BODIES bodies (default 50) form
// chains of ten under the root; VERTICES vertices in all are spread evenly
// over them, with one triangle per vertex (a strip over each body's
// vertices); MATERIALS materials (default 8) are used round-robin. SKIN is
// the red DIFFUSE value of the first material (default 1), so that two
// models made with different values clash on that material's name. As a
// real character's skin does, every body but a chain's first bends with its
// parent (FLEX effects on its first tenth of vertices) and every body carries
// a BLEND effect of the "face" slider group's "smile" slider. The OBJ twin
// holds the positions and triangles only.
#include "GenModelWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Collects output in a large buffer and hands it to the file a megabyte at
// a time.
class Output {
public:
    explicit Output(const std::string& path) : file_(std::fopen(path.c_str(), "wb")), path_(path) {
        if (!file_) {
            std::perror(path.c_str());
            std::exit(1);
        }
        buffer_.reserve(capacity + 256);
    }
    ~Output() {
        flush();
        if (std::fclose(file_) != 0) {
            std::perror(path_.c_str());
            std::exit(1);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void text(const char* s) {
        buffer_ += s;
        spill();
    }
    void text(const std::string& s) {
        buffer_ += s;
        spill();
    }
    void integer(long long value) {
        genmodel::appendInteger(buffer_, value);
        spill();
    }
    void number(double value) {
        genmodel::appendNumber(buffer_, value);
        spill();
    }

private:
    static constexpr std::size_t capacity = 1 << 20;
    void spill() {
        if (buffer_.size() >= capacity) flush();
    }
    void flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        buffer_.clear();
    }
    std::FILE* file_;
    std::string path_;
    std::string buffer_;
};

// The command line: the output prefix and the model's settings.
struct Settings {
    std::string prefix;
    genmodel::Settings model;
};

bool parseCount(const char* text, long long minimum, long long& out) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < minimum || value > 1000000000LL) return false;
    out = value;
    return true;
}

bool parseSettings(int argc, char** argv, Settings& settings) {
    if (argc < 3 || argc > 7) return false;
    settings.prefix = argv[1];
    long long value = 0;
    if (!parseCount(argv[2], 3, settings.model.vertices)) return false;
    if (argc > 3) {
        if (!parseCount(argv[3], 1, value) || value > 1000000) return false;
        settings.model.bodies = static_cast<int>(value);
    }
    if (argc > 4) {
        if (!parseCount(argv[4], 1, value) || value > 100000) return false;
        settings.model.materials = static_cast<int>(value);
    }
    if (argc > 5) {
        if (!parseCount(argv[5], 0, value) || value > 0xffffffffLL) return false;
        settings.model.seed = static_cast<unsigned>(value);
    }
    if (argc > 6) {
        char* end = nullptr;
        std::strtod(argv[6], &end);
        if (end == argv[6] || *end != '\0') return false;
        settings.model.skin = argv[6];
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, settings)) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX VERTICES [BODIES] [MATERIALS] [SEED] [SKIN]\n", argv[0]);
        return 2;
    }
    Output model(settings.prefix + ".gmod");
    Output obj(settings.prefix + ".obj");
    genmodel::writeModel(model, obj, settings.model);
    return 0;
}
