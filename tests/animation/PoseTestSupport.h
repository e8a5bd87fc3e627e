// Builders for the tests of frame evaluation, motion conversion, the motion
// track and body-motion changes: frames from value lists, body maps from
// channel codes, small body trees and motions, and matrix comparisons.
#pragma once

#include "AnimationTestSupport.h"
#include "TransformTestSupport.h"
#include "animation/KaBodyMapWrapper.h"
#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaUnlockedBodyMap.h"
#include "math/KtCoordSystem.h"
#include "math/ktEuler.h"
#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/KaModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pose_test {

using animation_test::frameIds;
using transform_test::frameWith;
using transform_test::valuesOf;

// The view of a body map with a locked set (none by default).
inline KaReadOnlyBodyMapWrapper viewOf(const KaUnlockedBodyMap& map, const KaLockedVariableSet* locked = nullptr) {
    return KaReadOnlyBodyMapWrapper(&map, locked);
}

// A body map of simple transforms: channel code and variable id pairs, in
// list order (codes 1 tx .. 6 rz; id 0 is undriven).
inline KaUnlockedBodyMap* newBodyMap(int bodyId, std::initializer_list<std::pair<int, int>> channels) {
    auto* map = new KaUnlockedBodyMap;
    map->bodyId = bodyId;
    for (const auto& [code, id] : channels) map->appendTransform(code, id);
    return map;
}

// The usual six channels in the order tx, ty, tz, rz, ry, rx, driven by
// first, first + 1, ... in that order.
inline KaUnlockedBodyMap* newSixChannelMap(int bodyId, int first) {
    return newBodyMap(bodyId, {{1, first}, {2, first + 1}, {3, first + 2}, {6, first + 3}, {5, first + 4}, {4, first + 5}});
}

// The translation (x, y, z) frame.
inline KtCoordSystem translated(float x, float y, float z) {
    KtCoordSystem m = ktMat4Identity;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A model of the root and bodies given as (id, parent id, name, frame).
struct BodySpec {
    int id;
    int parentId;
    const char* name;
    KtCoordSystem frame;
};

inline void addBodies(KaModel& model, std::initializer_list<BodySpec> bodies) {
    model.addRootBody();
    for (const BodySpec& body : bodies) model.addBody(body.id, body.parentId, body.name, body.frame);
}

// A motion of these frames.
inline void addFrames(KaMotion& motion, std::initializer_list<KaFrame> frames) {
    for (const KaFrame& frame : frames) motion.insertFrame(frame);
}

inline ::testing::AssertionResult matricesNear(const float* expected, const float* actual, int n, float tolerance) {
    for (int i = 0; i < n; ++i)
        if (!(std::fabs(expected[i] - actual[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": expected " << expected[i] << ", got "
                                                 << actual[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult coordSystemsNear(const KtCoordSystem& expected, const KtCoordSystem& actual,
                                                   float tolerance = 1e-5f) {
    return matricesNear(expected.m, actual.m, 16, tolerance);
}

}  // namespace pose_test
