// Merges of many models, made on the fly for the merge tests at a few models
// each: many further models whose materials clash by name, that add sliders
// to one group or whose skins differ in their textures alone, one further
// model taken many times under other suffixes, INCLUDE chains that reuse one
// skin or add to one slider group, and a legacy model with many materials of
// one name. Each merge is a set of files and figmerge's arguments; the
// expected outputs were written by figmerge from these very inputs and lie
// in tests/data/figmerge/many/. The growth benchmark makes some of them
// larger.
#pragma once

#include "tests/model/LegacyModelSupport.h"

#include <functional>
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

// A triangle of the body in the material whose vertices move with the
// sliders (group, slider) given, one BLEND each.
inline std::string blendTriangle(const std::string& bodyName, const std::string& materialName,
                                 const std::vector<std::pair<std::string, std::string>>& blends) {
    std::string effects = "  EFFECTS {\n";
    for (const auto& [group, slider] : blends)
        effects += "    BLEND {\n      SLIDER_GROUP: " + group + "\n      SLIDER_NAME: " + slider +
                   "\n      VECTORS {\n        0 1 0 1\n      }\n    }\n";
    std::string text = triangle(bodyName, materialName);
    const std::string coordinatesEnd = "    0 1 0\n  }\n";
    return text.insert(text.find(coordinatesEnd) + coordinatesEnd.size(), effects + "  }\n");
}

// A material "skin" of red 1 with TEXTURE blocks of the given names.
inline std::string texturedSkin(const std::vector<std::string>& textures) {
    std::string text = material("skin", "1");
    text.resize(text.size() - 2);  // before the closing "}\n"
    for (const std::string& texture : textures) text += "  TEXTURE {\n    NAME: " + texture + "\n  }\n";
    return text + "}\n";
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

// n further models p1.mdl ... p<n>.mdl after the first model: model k holds
// text(k), under offset k and no suffix.
inline ManyModelMerge furtherModels(const std::string& name, const std::string& first, int n,
                                    const std::function<std::string(int k)>& text) {
    ManyModelMerge merge{name, {{"first.mdl", first}}, {"./first.mdl"}};
    for (int k = 1; k <= n; ++k) {
        const std::string file = "p" + std::to_string(k) + ".mdl";
        merge.files.emplace_back(file, header + text(k));
        merge.args.insert(merge.args.end(), {"./" + file, std::to_string(k), ""});
    }
    merge.args.push_back("./out.mdl");
    return merge;
}

// A chain of INCLUDE files c1.mdl ... c<depth>.mdl: file k holds level(k)
// and includes file k + 1, named by includePrefix and its name, under
// offset 1 and no suffix. The arguments read c1.mdl alone.
inline ManyModelMerge includeChain(const std::string& name, int depth, const std::string& includePrefix,
                                   const std::function<std::string(int k)>& level) {
    ManyModelMerge merge{name, {}, {"./c1.mdl", "./out.mdl"}};
    for (int k = 1; k <= depth; ++k) {
        std::string text = header + level(k);
        if (k < depth)
            text += "INCLUDE {\n  FILE_NAME: " + includePrefix + "c" + std::to_string(k + 1) +
                    ".mdl\n  BODY_ID_OFFSET: 1\n  BODY_NAME_SUFFIX: \n}\n";
        merge.files.emplace_back("c" + std::to_string(k) + ".mdl", text);
    }
    return merge;
}

// Level k of a chain that reuses one skin: a body "c<k>" drawn in "skin" of
// red 1.
inline std::string skinLevel(int k) {
    const std::string name = "c" + std::to_string(k);
    return material("skin", "1") + body(name, 1) + triangle(name, "skin");
}

// Level k of a chain that adds a slider "s<k>" to one group "face": a body
// "c<k>" drawn in "skin" of red 1, its vertices on that slider.
inline std::string sliderLevel(int k) {
    const std::string name = "c" + std::to_string(k);
    const std::string slider = "s" + std::to_string(k);
    return material("skin", "1") + sliderGroup("face", slider) + body(name, 1) +
           blendTriangle(name, "skin", {{"face", slider}});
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
    // Each further model adds a slider of its own to the first's group
    // "face", most with a BLEND on it; two also bring a group "eyes", and one
    // names the first's "smile" again.
    merges.push_back(furtherModels("ManyModelsAddingSlidersToOneGroup", firstModel({}), 7, [](int k) {
        const std::string name = "part" + std::to_string(k);
        const std::string slider = "s" + std::to_string(k);
        std::string groups = sliderGroup("face", slider);
        if (k == 3 || k == 6) groups = sliderGroup("eyes", "e" + std::to_string(k)) + groups;
        if (k == 5) groups = "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n    s5\n  }\n}\n";
        std::vector<std::pair<std::string, std::string>> blends;
        if (k % 2 == 0) blends.emplace_back("face", slider);
        if (k == 6) blends.emplace_back("eyes", "e6");
        if (k == 5) blends.emplace_back("face", "smile");
        return body(name, 1) + material("skin", "1") + groups +
               (blends.empty() ? triangle(name, "skin") : blendTriangle(name, "skin", blends));
    }));
    // Skins that differ from the first's and from each other in their
    // textures alone: some equal to one before them (the first equal one is
    // named otherwise, so each is added), one with two textures, one with
    // none (reused).
    merges.push_back(furtherModels("ManyModelsOfSkinsThatDifferInTheirTextures", firstModel({}), 7, [](int k) {
        const std::vector<std::vector<std::string>> textures = {
            {"/textures/t1.png"}, {"/textures/t2.png"}, {"/textures/t1.png"}, {"/textures/t1.png", "/textures/t4.png"},
            {}, {"/textures/t4.png", "/textures/t1.png"}, {"/textures/t2.png"}};
        const std::string name = "part" + std::to_string(k);
        return body(name, 1) + texturedSkin(textures[static_cast<std::size_t>(k - 1)]) + triangle(name, "skin");
    }));
    // INCLUDE chains read as the first model. Each level reuses the skin of
    // the level below, but level 3 draws a second body in "tan", equal to
    // the skin, and level 4's skin has a texture: it is renamed, and so are
    // the skin and tan of the levels below it.
    merges.push_back(includeChain("IncludeChainReusingOneSkin", 6, "./", [](int k) {
        std::string level = skinLevel(k);
        if (k == 3) level += material("tan", "1") + body("t3", 100) + triangle("t3", "tan");
        if (k == 4) level = texturedSkin({"/textures/t4.png"}) + level.substr(material("skin", "1").size());
        return level;
    }));
    // Each level adds a slider to "face" and moves its vertices with it;
    // level 3 also has a group "eyes", and level 2 names level 5's slider too.
    merges.push_back(includeChain("IncludeChainAddingSlidersToOneGroup", 6, "./", [](int k) {
        std::string level = sliderLevel(k);
        if (k == 3) level = sliderGroup("eyes", "e3") + level;
        if (k == 2) level.replace(level.find("    s2\n"), 7, "    s2\n    s5\n");
        return level;
    }));
    merges.push_back({"LegacyModelOfManyMaterialsOfOneName",
                      {{"first.mdl", firstModel({})}, {"legacy.mdl", model_test::legacyModelOfOneMaterialName(8)}},
                      {"./first.mdl", "./legacy.mdl", "100", "", "./out.mdl"}});
    // Alone, the legacy model's materials keep their one name, which the
    // text model reader refuses twice: the writer writes nothing.
    merges.push_back({"LegacyModelOfManyMaterialsOfOneNameAlone",
                      {{"legacy.mdl", model_test::legacyModelOfOneMaterialName(8)}},
                      {"./legacy.mdl", "./out.mdl"},
                      1});
    return merges;
}

}  // namespace figmerge_test
