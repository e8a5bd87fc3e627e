// Legacy model files made on the fly for the tests of the legacy reader and
// of the merges that read them.
#pragma once

#include <string>

namespace model_test {

// A legacy model (version 1.30) with a body "leg" and n materials "skin",
// ids 1 to n, each of its own red; a polygon of the leg is drawn in each
// third material, from the first on.
inline std::string legacyModelOfOneMaterialName(int n) {
    std::string text = "Kel Graphic Model File\nv1.30\n   X\n leg\n 1\n <NOT_YET_ASSIGNED>\n 0\n"
                       "  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\n";
    for (int id = 1; id <= n; ++id)
        text += "M   " + std::to_string(id) + "  skin\n3   0." + std::to_string(100 + id) + "   0.5   0.25\n0\n";
    for (int id = 1; id <= n; id += 3)
        text += "F   1   " + std::to_string(id) + "   3\n0 0 0 -1\n1 0 0 -1\n0 " + std::to_string(id) + " 0 -1\n";
    return text;
}

}  // namespace model_test
