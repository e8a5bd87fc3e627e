// Text models made on the fly for the merge tests: a tree of bodies, a few
// materials, a slider group, and per body a vertex set with FLEX and BLEND
// effects and a geometry of triangles, a triangle strip and a line. A few
// bodies are large, so that work split by body has bodies worth splitting;
// positions repeat inside a body, so that the writer's vertex merging has
// something to merge; every body has a flaw the reader warns about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace figmerge_test {

struct GeneratedModelShape {
    int bodies = 10;
    int largeBodies = 2;            // the first ones in file order
    int smallBodyTriangles = 120;
    int largeBodyTriangles = 5000;  // more elements than a small task is worth
    std::uint32_t seed = 1;
};

// One section of a generated model, as text ending in a line end.
struct GeneratedSection {
    std::string kind;  // "BODY", "MATERIAL", "SLIDER_GROUP", "VERTICES" or "GEOMETRY"
    std::string name;  // the body of a BODY, VERTICES or GEOMETRY section; else the record's name
    std::string text;
};

// The sections of a model of that shape, in the file's usual order: the
// bodies, the materials, the slider group, every vertex set, every geometry.
inline std::vector<GeneratedSection> generatedSections(const GeneratedModelShape& shape) {
    std::uint32_t state = shape.seed * 2654435761u + 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Eighths, so that every coordinate is written back as it was read.
    auto coordinate = [&next] { return std::to_string(static_cast<int>(next() % 801) - 400) + ".125"; };

    std::vector<GeneratedSection> sections;
    auto bodyName = [](int b) { return "part" + std::to_string(b); };
    for (int b = 1; b <= shape.bodies; ++b) {
        const std::string parent = b == 1 ? "GLOBAL" : bodyName(b / 2);
        sections.push_back({"BODY", bodyName(b),
                            "BODY {\n  NAME: " + bodyName(b) + "\n  ID: " + std::to_string(b) +
                                "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + std::to_string(b) +
                                " 0.5 0\n    ROTATION: 0 0.25 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n"});
    }
    for (int m = 0; m < 3; ++m) {
        const std::string name = "mat" + std::to_string(m);
        sections.push_back({"MATERIAL", name,
                            "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: 0." + std::to_string(m + 2) + " 0.5 1\n}\n"});
    }
    sections.push_back({"SLIDER_GROUP", "face", "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    blink\n    smile\n  }\n}\n"});

    std::vector<GeneratedSection> geometries;
    for (int b = 1; b <= shape.bodies; ++b) {
        const int triangles = b <= shape.largeBodies ? shape.largeBodyTriangles : shape.smallBodyTriangles;
        const int vertexCount = triangles + 2;
        std::string vertices = "VERTICES {\n  NAME: " + bodyName(b) + "_vertices\n  COORDINATES {\n";
        std::vector<std::string> positions;
        for (int v = 0; v < vertexCount; ++v) {
            // Every seventh vertex repeats an earlier position.
            const std::string position = v % 7 == 6 ? positions[static_cast<std::size_t>(v - 3)]
                                                     : coordinate() + " " + coordinate() + " " + coordinate();
            positions.push_back(position);
            vertices += "    " + position + "\n";
        }
        vertices += "  }\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n";
        for (int v = 1; v <= vertexCount; v += 11) vertices += "        0 0.5 0 " + std::to_string(v) + "\n";
        vertices += "      }\n    }\n";
        if (b > 1) {
            vertices += "    FLEX {\n      BODY: " + bodyName(b / 2) + "\n      WEIGHTS {\n";
            for (int v = 1; v <= vertexCount; v += 5) vertices += "        0.5 " + std::to_string(v) + "\n";
            vertices += "      }\n    }\n";
        }
        vertices += "  }\n}\n";
        sections.push_back({"VERTICES", bodyName(b), vertices});

        // Each body has one flaw that the reader or the conversion warns
        // about, and the flaws take turns, so that the warnings tell the
        // bodies apart: a polygon that repeats a vertex, a triangle strip
        // that repeats one, a line of one vertex twice.
        const int flaw = b % 3;
        std::string geometry = "GEOMETRY {\n  BODY: " + bodyName(b) + "\n  VERTICES: " + bodyName(b) + "_vertices\n";
        for (int group = 0; group < 2; ++group) {
            geometry += "  MATERIAL_GROUP {\n    MATERIAL: mat" + std::to_string((b + group) % 3) + "\n    POLYGONS {\n";
            for (int t = group; t < triangles; t += 2) {
                const int second = flaw == 0 && t == 0 ? 1 : t + 2;
                geometry += "      " + std::to_string(t + 1) + " " + std::to_string(second) + " " +
                            std::to_string(t + 3) + "\n";
            }
            geometry += "    }\n";
            if (group == 0) {
                geometry += flaw == 1 ? "    TRIANGLE_STRIPS {\n      1 2 2 3 4 5\n    }\n"
                                      : "    TRIANGLE_STRIPS {\n      1 2 3 4 5 6\n    }\n";
                geometry += flaw == 2 ? "    LINES {\n      4 4\n    }\n"
                                      : "    LINES {\n      1 " + std::to_string(vertexCount) + "\n    }\n";
            }
            geometry += "  }\n";
        }
        geometry += "}\n";
        geometries.push_back({"GEOMETRY", bodyName(b), geometry});
    }
    sections.insert(sections.end(), geometries.begin(), geometries.end());
    return sections;
}

// The whole file of a model: the header, then the sections.
inline std::string generatedModelText(const std::vector<GeneratedSection>& sections) {
    std::string text = "Kel Graphic Model File\nv2.00\n";
    for (const GeneratedSection& section : sections) text += section.text;
    return text;
}

inline std::string generatedModelText(const GeneratedModelShape& shape) {
    return generatedModelText(generatedSections(shape));
}

}  // namespace figmerge_test
