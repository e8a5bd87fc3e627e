// Small text models made from a seed for the tests that hold the merges
// that keep their tables from one model to the next against merging one
// model at a time. The names come from small pools, so that they clash:
// bodies whose names a suffix makes equal to others' or reserved, materials
// of one name with equal and unequal values, with and without textures,
// numbered names ("skin_2", "skin_2_2"), slider groups of one name with
// BLEND effects on their sliders, vertex sets named after their bodies or
// not (one that a suffix makes end in "_vertices"), FLEX effects, and
// parents named "GLOBAL" in any case.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace merge_cases {

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    // A number from 0 to n - 1.
    int below(int n) { return static_cast<int>(engine_() % static_cast<unsigned>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }

private:
    std::mt19937 engine_;
};

inline const std::string header = "Kel Graphic Model File\nv2.00\n";

inline const std::vector<std::string> bodyNames = {"a",   "b",     "arm", "hand", "c_a",  "a_a",  "x",
                                                   "glob", "global", "b_L", "GLOB", "G",    "arm_2",
                                                   "ReferenceSystem"};
inline const std::vector<std::string> materialNames = {"skin",     "skin_2",   "skin_L", "cloth", "tan",
                                                       "skin_2_2", "skin_L_2", "m_10",   "skin_02"};
inline const std::vector<std::string> suffixes = {"",   "",  "",      "_L",        "_a", "_2",
                                                  "s", "_b", "ertices", "_vertices", "AL", "Zero"};
inline const std::vector<std::string> reds = {"1", "0.5", "0.25"};
inline const std::vector<std::string> groupNames = {"face", "eyes", "g"};
inline const std::vector<std::string> sliderNames = {"blink", "s1", "s2", "smile"};

struct ModelOptions {
    // Whether every FLEX effect targets a body of the model, and the bodies'
    // ids, where given, are those a model conversion would give in turn, so
    // that the text converts into a model.
    bool convertible = false;
};

inline std::string bodySection(const std::string& name, int id, const std::string& parent) {
    std::string text = "BODY {\n  NAME: " + name + "\n";
    if (id > 0) text += "  ID: " + std::to_string(id) + "\n";
    return text + "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " +
           parent + "\n}\n";
}

// The sections of one model, without the header: up to three bodies,
// materials and vertex sets with their geometries, and up to two slider
// groups.
inline std::string randomModel(Random& random, const ModelOptions& options) {
    std::string text;
    std::vector<std::string> bodies;
    const bool givenIds = random.chance(60);
    for (int i = random.below(4); i > 0; --i) {
        const std::string& name = random.pick(bodyNames);
        if (std::find(bodies.begin(), bodies.end(), name) != bodies.end()) continue;
        std::vector<std::string> parents = {"GLOBAL", "GLOBAL", "GLOBAL", "global"};
        parents.insert(parents.end(), bodies.begin(), bodies.end());
        const std::string parent = random.pick(parents);
        // Ids of one file differ; the conversion gives a body without one
        // the id after the body before.
        int id = 0;
        if (givenIds)
            id = options.convertible ? static_cast<int>(bodies.size()) + 1
                                     : 2 * static_cast<int>(bodies.size()) + 1 + random.below(2);
        bodies.push_back(name);
        text += bodySection(name, id, parent);
    }
    std::vector<std::string> materials;
    for (int i = random.below(4); i > 0; --i) {
        const std::string& name = random.pick(materialNames);
        if (std::find(materials.begin(), materials.end(), name) != materials.end()) continue;
        materials.push_back(name);
        text += "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: " + random.pick(reds) + " 0.5 0.25\n";
        if (random.chance(30))
            text += "  TEXTURE {\n    NAME: /t/" + std::string(random.chance(50) ? "a" : "b") + ".png\n  }\n";
        text += "}\n";
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (int i = random.below(3); i > 0; --i) {
        const std::string& name = random.pick(groupNames);
        bool known = false;
        for (const auto& group : groups) known = known || group.first == name;
        if (known) continue;
        std::vector<std::string> sliders;
        for (const std::string& slider : sliderNames)
            if (random.chance(50)) sliders.push_back(slider);
        if (sliders.empty()) sliders.push_back(random.pick(sliderNames));
        groups.emplace_back(name, sliders);
        text += "SLIDER_GROUP {\n  NAME: " + name + "\n  SLIDERS {\n";
        for (const std::string& slider : sliders) text += "    " + slider + "\n";
        text += "  }\n}\n";
    }
    std::vector<std::string> sets;
    for (const std::string& body : bodies) {
        if (materials.empty() || random.chance(25)) continue;
        const std::vector<std::string> setNames = {body + "_vertices", body + "_vertices", body + "_vertices",
                                                   "shared",           "x_vertice",        "foo_vertices",
                                                   "arm_vertices",     body + "_verticess"};
        const std::string& set = random.pick(setNames);
        if (std::find(sets.begin(), sets.end(), set) != sets.end()) continue;
        sets.push_back(set);
        std::string effects;
        for (int e = random.below(3); e > 0; --e) {
            if (groups.empty()) break;
            const auto& group = random.pick(groups);
            effects += "    BLEND {\n      SLIDER_GROUP: " + group.first + "\n      SLIDER_NAME: " +
                       random.pick(group.second) + "\n      VECTORS {\n        0 1 0 1\n      }\n    }\n";
        }
        if (random.chance(40)) {
            const std::string& target = options.convertible || random.chance(70) ? random.pick(bodies)
                                                                                  : random.pick(bodyNames);
            effects += "    FLEX {\n      BODY: " + target + "\n      WEIGHTS {\n        0.5 1\n      }\n    }\n";
        }
        text += "VERTICES {\n  NAME: " + set + "\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n";
        if (!effects.empty()) text += "  EFFECTS {\n" + effects + "  }\n";
        text += "}\nGEOMETRY {\n  BODY: " + body + "\n  VERTICES: " + set + "\n";
        for (const std::string& material : materials)
            if (random.chance(60))
                text += "  MATERIAL_GROUP {\n    MATERIAL: " + material + "\n    POLYGONS {\n      1 2 3\n    }\n  }\n";
        text += "}\n";
    }
    return text;
}

inline std::string includeSection(const std::string& path, int bodyIdOffset, const std::string& suffix) {
    return "INCLUDE {\n  FILE_NAME: " + path + "\n  BODY_ID_OFFSET: " + std::to_string(bodyIdOffset) +
           "\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n";
}

inline int randomOffset(Random& random) {
    static const std::vector<int> offsets = {0, 1, 10, 100, 1000, 10000};
    return random.pick(offsets);
}

// An include tree of files f0.mdl ... f<n-1>.mdl, as (name, text), f0 the
// top: a chain, a fan of the top over the others, or files that include
// later files (the same file more than once among them); includePath
// gives the path an INCLUDE names a file by.
template <class Path>
std::vector<std::pair<std::string, std::string>> randomIncludeTree(Random& random, Path includePath) {
    const int files = 1 + random.below(7);
    const int shape = random.below(3);
    std::vector<std::pair<std::string, std::string>> tree;
    for (int k = 0; k < files; ++k) {
        std::string text = header + randomModel(random, {});
        const auto include = [&](int file) {
            text += includeSection(includePath("f" + std::to_string(file) + ".mdl"), randomOffset(random),
                                   random.pick(suffixes));
        };
        if (shape == 0 && k + 1 < files) include(k + 1);
        if (shape == 1 && k == 0)
            for (int file = 1; file < files; ++file) include(file);
        if (shape == 2)
            for (int i = random.below(3); i > 0 && k + 1 < files; --i) include(k + 1 + random.below(files - k - 1));
        tree.emplace_back("f" + std::to_string(k) + ".mdl", text);
    }
    return tree;
}

}  // namespace merge_cases
