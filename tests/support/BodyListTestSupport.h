// Helper of the tests that hold a model's bodies to their list rule: each
// element list, walked as a plain vector the way a caller may walk it, holds
// exactly the count entries in use and no null entry.
#pragma once

#include "model/KaBone.h"
#include "model/KaLine.h"
#include "model/KaModel.h"
#include "model/KaPolygon.h"
#include "model/KaTriangleMesh.h"

#include <cstdint>
#include <string>
#include <vector>

namespace figmerge_test {

namespace body_lists {

// Walks one list with a range for over the vector and reads each element's
// body id, so that a null entry or a stale pointer shows (a null entry as a
// fault, a stale pointer under the address sanitizer).
template <class T>
void walk(const KaBody& body, const char* kind, const std::vector<T*>& list, std::uint64_t count,
          std::vector<std::string>& faults) {
    const std::string where = "body " + std::to_string(body.id()) + " " + kind + ": ";
    if (list.size() != count)
        faults.push_back(where + std::to_string(list.size()) + " entries for " + std::to_string(count) + " in use");
    int nullEntries = 0;
    for (const T* element : list) {
        if (!element) {
            ++nullEntries;
            continue;
        }
        if (element->bodyId != body.id())
            faults.push_back(where + "an element of body " + std::to_string(element->bodyId));
    }
    if (nullEntries > 0) faults.push_back(where + std::to_string(nullEntries) + " null entries");
}

}  // namespace body_lists

// One line per fault of every body of the model in every list (polygons,
// flexible polygons, textured polygons, triangle meshes, textured triangle
// meshes, lines, bones); empty when each list is exact.
inline std::vector<std::string> bodyListFaults(const KaModel& model) {
    std::vector<std::string> faults;
    for (const KaBody* body : model.bodies) {
        if (!body) continue;
        body_lists::walk(*body, "polygons", body->polygonList, body->polygonCount, faults);
        body_lists::walk(*body, "flexible polygons", body->flexiblePolygonList, body->flexiblePolygonCount, faults);
        body_lists::walk(*body, "textured polygons", body->texturedPolygonList, body->texturedPolygonCount, faults);
        body_lists::walk(*body, "triangle meshes", body->triangleMeshList, body->triangleMeshCount, faults);
        body_lists::walk(*body, "textured triangle meshes", body->texturedTriangleMeshList,
                         body->texturedTriangleMeshCount, faults);
        body_lists::walk(*body, "lines", body->lineList, body->lineCount, faults);
        body_lists::walk(*body, "bones", body->boneList, body->boneCount, faults);
    }
    return faults;
}

}  // namespace figmerge_test
