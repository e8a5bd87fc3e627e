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
#include "BenchSupport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        char digits[24];
        auto result = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, result.ptr);
        spill();
    }
    // A number as printf's "%.6g" gives it.
    void number(double value) {
        char digits[32];
        auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
        buffer_.append(digits, result.ptr);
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

struct Settings {
    std::string prefix;
    long long vertices = 0;
    int bodies = 50;
    int materials = 8;
    unsigned seed = 1;
    std::string skin = "1";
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
    if (!parseCount(argv[2], 3, settings.vertices)) return false;
    if (argc > 3) {
        if (!parseCount(argv[3], 1, value) || value > 1000000) return false;
        settings.bodies = static_cast<int>(value);
    }
    if (argc > 4) {
        if (!parseCount(argv[4], 1, value) || value > 100000) return false;
        settings.materials = static_cast<int>(value);
    }
    if (argc > 5) {
        if (!parseCount(argv[5], 0, value) || value > 0xffffffffLL) return false;
        settings.seed = static_cast<unsigned>(value);
    }
    if (argc > 6) {
        char* end = nullptr;
        std::strtod(argv[6], &end);
        if (end == argv[6] || *end != '\0') return false;
        settings.skin = argv[6];
    }
    return true;
}

std::string bodyName(int body) { return "body" + std::to_string(body); }

// A chain's first body hangs from the root; the others from the body before.
bool startsChain(int body) { return body % 10 == 1; }

void writeHeaderSections(Output& model, const Settings& settings) {
    model.text("Kel Graphic Model File\nv2.00\n");
    for (int m = 0; m < settings.materials; ++m) {
        model.text("MATERIAL {\n  NAME: mat");
        model.integer(m);
        model.text("\n  DIFFUSE: ");
        if (m == 0)
            model.text(settings.skin);
        else
            model.number(static_cast<double>(m) / settings.materials);
        model.text(" 0.5 ");
        model.number(1.0 - static_cast<double>(m) / settings.materials);
        model.text("\n}\n");
    }
    model.text("SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    blink\n    smile\n  }\n}\n");
    for (int b = 1; b <= settings.bodies; ++b) {
        model.text("BODY {\n  NAME: " + bodyName(b) + "\n  ID: ");
        model.integer(b);
        model.text(startsChain(b) ? "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
                                  : "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 -1 0\n");
        model.text("    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: ");
        model.text(startsChain(b) ? std::string("GLOBAL") : bodyName(b - 1));
        model.text("\n}\n");
    }
}

// The effects of one body's vertex set: a smile that lifts every fifth
// vertex, and, below a chain's first body, a half bend with the parent on
// the first tenth of the vertices.
void writeEffects(Output& model, int body, long long perBody) {
    model.text("  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n");
    for (long long v = 1; v <= perBody; v += 5) {
        model.text("        0 0.5 0 ");
        model.integer(v);
        model.text("\n");
    }
    model.text("      }\n    }\n");
    if (!startsChain(body)) {
        model.text("    FLEX {\n      BODY: " + bodyName(body - 1) + "\n      WEIGHTS {\n");
        for (long long v = 1; v <= perBody / 10; ++v) {
            model.text("        0.5 ");
            model.integer(v);
            model.text("\n");
        }
        model.text("      }\n    }\n");
    }
    model.text("  }\n");
}

void writeBody(Output& model, Output& obj, int body, long long perBody, long long objBase, const Settings& settings,
               bench::Numbers& numbers) {
    model.text("VERTICES {\n  NAME: " + bodyName(body) + "_vertices\n  COORDINATES {\n");
    for (long long v = 0; v < perBody; ++v) {
        const double x = -50.0 + 100.0 * numbers.unit();
        const double y = -50.0 + 100.0 * numbers.unit();
        const double z = 180.0 * numbers.unit();
        model.text("    ");
        obj.text("v ");
        const double coordinates[3] = {x, y, z};
        for (int axis = 0; axis < 3; ++axis) {
            model.number(coordinates[axis]);
            obj.number(coordinates[axis]);
            model.text(axis < 2 ? " " : "\n");
            obj.text(axis < 2 ? " " : "\n");
        }
    }
    model.text("  }\n");
    writeEffects(model, body, perBody);
    model.text("}\nGEOMETRY {\n  BODY: " + bodyName(body) + "\n  VERTICES: " + bodyName(body) + "_vertices\n");
    // Triangle i joins vertices i+1, i+2 and i+3; triangles go to the
    // materials round-robin, each material's in one group.
    const int groups = static_cast<int>(std::min<long long>(settings.materials, perBody - 2));
    for (int m = 0; m < groups; ++m) {
        model.text("  MATERIAL_GROUP {\n    MATERIAL: mat");
        model.integer(m);
        model.text("\n    POLYGONS {\n");
        for (long long i = m; i < perBody - 2; i += settings.materials) {
            model.text("      ");
            obj.text("f ");
            for (int corner = 1; corner <= 3; ++corner) {
                model.integer(i + corner);
                obj.integer(i + corner + objBase);
                model.text(corner < 3 ? " " : "\n");
                obj.text(corner < 3 ? " " : "\n");
            }
        }
        model.text("    }\n  }\n");
    }
    model.text("}\n");
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseSettings(argc, argv, settings)) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX VERTICES [BODIES] [MATERIALS] [SEED] [SKIN]\n", argv[0]);
        return 2;
    }
    const long long perBody = std::max(3LL, settings.vertices / settings.bodies);
    bench::Numbers numbers(settings.seed);
    Output model(settings.prefix + ".gmod");
    Output obj(settings.prefix + ".obj");
    writeHeaderSections(model, settings);
    long long objBase = 0;
    for (int b = 1; b <= settings.bodies; ++b) {
        writeBody(model, obj, b, perBody, objBase, settings, numbers);
        objBase += perBody;
    }
    return 0;
}
