// The generated character model of figmerge_genmodel, written through any
// output that takes text, integers and numbers: the program writes it to
// files, and the tests make small models of the same shape in memory.
//
//   genmodel::Settings settings;            // 50 bodies, 8 materials, seed 1
//   settings.vertices = 300;
//   genmodel::StringOutput model;
//   genmodel::NoOutput obj;                 // the OBJ twin is not wanted
//   genmodel::writeModel(model, obj, settings);
//   // model.text() now holds the keyword text model file
//
// The shape is the program's (GenModel.cpp tells it): bodies in chains of
// ten under the root, every vertex a triangle of a strip, materials used
// round-robin, FLEX effects below a chain's first body and a BLEND effect
// of the "face" slider group's "smile" slider on every body.
#pragma once

#include "../BenchSupport.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace genmodel {

struct Settings {
    long long vertices = 0;  // at least 3
    int bodies = 50;         // at least 1
    int materials = 8;       // at least 1
    unsigned seed = 1;
    std::string skin = "1";  // the red DIFFUSE value of the first material, as written
};

inline void appendInteger(std::string& out, long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// A number as printf's "%.6g" gives it.
inline void appendNumber(std::string& out, double value) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    out.append(digits, result.ptr);
}

// Collects the whole output in a string.
class StringOutput {
public:
    void text(const char* s) { text_ += s; }
    void text(const std::string& s) { text_ += s; }
    void integer(long long value) { appendInteger(text_, value); }
    void number(double value) { appendNumber(text_, value); }
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Takes output and keeps none of it.
class NoOutput {
public:
    void text(const char*) {}
    void text(const std::string&) {}
    void integer(long long) {}
    void number(double) {}
};

inline std::string bodyName(int body) { return "body" + std::to_string(body); }

// A chain's first body hangs from the root; the others from the body before.
inline bool startsChain(int body) { return body % 10 == 1; }

template <class Output>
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
template <class Output>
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

template <class ModelOutput, class ObjOutput>
void writeBody(ModelOutput& model, ObjOutput& obj, int body, long long perBody, long long objBase,
               const Settings& settings, bench::Numbers& numbers) {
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

// Writes the whole model: the keyword text model file to model, its OBJ
// twin (positions and triangles) to obj.
template <class ModelOutput, class ObjOutput>
void writeModel(ModelOutput& model, ObjOutput& obj, const Settings& settings) {
    const long long perBody = std::max(3LL, settings.vertices / settings.bodies);
    bench::Numbers numbers(settings.seed);
    writeHeaderSections(model, settings);
    long long objBase = 0;
    for (int b = 1; b <= settings.bodies; ++b) {
        writeBody(model, obj, b, perBody, objBase, settings, numbers);
        objBase += perBody;
    }
}

}  // namespace genmodel
