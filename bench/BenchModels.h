// Models and mappings that several benchmarks build in memory: bodies under
// a parent rule, and the six channels of a body map for each body.
#pragma once

#include "BenchSupport.h"

#include "animation/KaMapping.h"
#include "math/ktMat4.h"
#include "model/KaModel.h"
#include "toolkit/containers/KtList.h"

namespace bench {

// The root and n bodies b1 ... b<n>, body k under body parentOf(k) and a
// unit along x from it.
template <class ParentOf>
void addBodies(KaModel& model, int n, ParentOf parentOf) {
    model.addRootBody();
    KtCoordSystem frame = ktMat4Identity;
    frame.m[12] = 1;
    for (int k = 1; k <= n; ++k) model.addBody(k, parentOf(k), numbered("b", k).c_str(), frame);
}

// Six driven channels (tx, ty, tz, rz, ry, rx) for each of the bodies 1 to
// n, by the variables 6k - 5 to 6k for body k.
inline void addBodyMaps(KaMapping& mapping, int n) {
    KtList<int> codes;
    for (int code : {1, 2, 3, 6, 5, 4}) codes.append(code);
    for (int body = 1; body <= n; ++body) {
        KtList<int> ids;
        for (int k = 1; k <= 6; ++k) ids.append(6 * (body - 1) + k);
        mapping.addBodyMap(new KaUnlockedBodyMap(body, codes, ids));
    }
    mapping.recountVariables();
}

}  // namespace bench
