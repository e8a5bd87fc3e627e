// Merges of many models, made on the fly for the merge tests at a few models
// each: many further models whose materials clash by name, one further model
// taken many times under other suffixes, and a legacy model with many
// materials of one name. Each merge is a set of files and figmerge's
// arguments; the expected outputs were written by figmerge from these very
// inputs and lie in tests/data/figmerge/many/.
#pragma once

#include "tests/model/LegacyModelSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace figmerge_test {

// One merge: the files to write into figmerge's working directory (name,
// text) and its arguments, the first model first and the output "./out.mdl"
// last.
struct ManyModelMerge {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    int status = 0;  // of the run
};

namespace many_models {

inline const std::string header = "Kel Graphic Model File\nv2.00\n";

inline std::string body(const std::string& name, int id, const std::string& parent = "GLOBAL") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent +
           "\n}\n";
}

// A material of the given red; materials of one red are equal.
inline std::string material(const std::string& name, const std::string& red) {
    return "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: " + red + " 0.5 0.25\n}\n";
}

inline std::string sliderGroup(const std::string& name, const std::string& slider) {
    return "SLIDER_GROUP {\n  NAME: " + name + "\n  SLIDERS {\n    " + slider + "\n  }\n}\n";
}

// A triangle of the body in the material.
inline std::string triangle(const std::string& bodyName, const std::string& materialName) {
    return "VERTICES {\n  NAME: " + bodyName + "_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n" +
           "GEOMETRY {\n  BODY: " + bodyName + "\n  VERTICES: " + bodyName + "_vertices\n  MATERIAL_GROUP {\n" +
           "    MATERIAL: " + materialName + "\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

// The first model: a body "base" drawn in "skin" (red 1), the further
// materials given as (name, red), and the slider group "face" with "smile".
inline std::string firstModel(const std::vector<std::pair<std::string, std::string>>& materials) {
    std::string text = header + body("base", 1) + material("skin", "1");
    for (const auto& [name, red] : materials) text += material(name, red);
    return text + triangle("base", "skin") + sliderGroup("face", "smile");
}

// Further model k: a body "part<k>" drawn in "skin" of the given red, and
// the group "face" with a slider of its own or one of another model's.
inline std::string part(int k, const std::string& red) {
    const std::string name = "part" + std::to_string(k);
    return header + body(name, 1) + material("skin", red) + triangle(name, "skin") +
           sliderGroup("face", "s" + std::to_string(k % 3));
}

// The red of further model k of n, different for every k.
inline std::string ownRed(int k) { return "0." + std::to_string(100 + k); }

// n further models, each a part of its own red under offset k and suffix
// suffixes[k - 1].
inline ManyModelMerge manyParts(const std::string& name, const std::string& first, int n,
                                const std::vector<std::string>& suffixes,
                                std::string (*red)(int k) = ownRed) {
    ManyModelMerge merge{name, {{"first.mdl", first}}, {"./first.mdl"}};
    for (int k = 1; k <= n; ++k) {
        const std::string file = "p" + std::to_string(k) + ".mdl";
        merge.files.emplace_back(file, part(k, red(k)));
        merge.args.insert(merge.args.end(), {"./" + file, std::to_string(k), suffixes[k - 1]});
    }
    merge.args.push_back("./out.mdl");
    return merge;
}

// An arm and its hand, in a "skin" unlike the first model's and a "cloth"
// like it, and the group "face" with "blink".
inline std::string arm() {
    return header + body("arm", 1) + body("hand", 2, "arm") + material("skin", "0.75") + material("cloth", "0.5") +
           triangle("arm", "skin") + triangle("hand", "cloth") + sliderGroup("face", "blink");
}

// The arm taken once per suffix, under offsets 10, 20 and so on.
inline ManyModelMerge armTimes(const std::string& name, const std::vector<std::string>& suffixes) {
    ManyModelMerge merge{name, {{"first.mdl", firstModel({{"cloth", "0.5"}})}, {"arm.mdl", arm()}}, {"./first.mdl"}};
    for (std::size_t k = 0; k < suffixes.size(); ++k)
        merge.args.insert(merge.args.end(), {"./arm.mdl", std::to_string(10 * (k + 1)), suffixes[k]});
    merge.args.push_back("./out.mdl");
    return merge;
}

}  // namespace many_models

// The merges, each at a few models.
inline std::vector<ManyModelMerge> manyModelMerges() {
    using namespace many_models;
    const std::vector<std::string> noSuffixes(6, "");
    std::vector<ManyModelMerge> merges;
    // Every skin clashes with the first's and the copies before it: skin_2,
    // skin_3 and so on.
    merges.push_back(manyParts("ManyModelsOfOneMaterialName", firstModel({}), 6, noSuffixes));
    // Numbered names the first model holds already are passed over, and the
    // suffixes make names the numbering then meets; every third skin equals
    // the first's (reused), every third the copy of part 1 (a new copy:
    // the first equal material is named otherwise).
    merges.push_back(manyParts(
        "ManyModelsMeetTakenNumberedNames", firstModel({{"skin_2", "0.2"}, {"skin_4", "0.4"}}), 9,
        {"", "_5", "", "_3", "", "", "_3", "", ""}, [](int k) -> std::string {
            if (k % 3 == 0) return "1";
            return k % 3 == 2 ? ownRed(1) : ownRed(k);
        }));
    merges.push_back(armTimes("OneModelManyTimes", {"_0", "_1", "_2", "_3"}));
    // The fourth time meets the body names of the second.
    ManyModelMerge repeated = armTimes("OneModelManyTimesUntilASuffixRepeats", {"_0", "_1", "_2", "_1", "_4"});
    repeated.status = 1;
    merges.push_back(repeated);
    merges.push_back({"LegacyModelOfManyMaterialsOfOneName",
                      {{"first.mdl", firstModel({})}, {"legacy.mdl", model_test::legacyModelOfOneMaterialName(8)}},
                      {"./first.mdl", "./legacy.mdl", "100", "", "./out.mdl"}});
    merges.push_back({"LegacyModelOfManyMaterialsOfOneNameAlone",
                      {{"legacy.mdl", model_test::legacyModelOfOneMaterialName(8)}},
                      {"./legacy.mdl", "./out.mdl"}});
    return merges;
}

}  // namespace figmerge_test
