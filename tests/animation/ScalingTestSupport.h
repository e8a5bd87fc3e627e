// Helpers for the scaling tests: body scalings built in one line, sets read
// from and written to text, and the message helpers and fixture of the
// animation tests (AnimationTestSupport.h) under the scaling tests' names.
#pragma once

#include "AnimationTestSupport.h"
#include "animation/KaScaling.h"
#include "toolkit/messages/ktMessages.h"

#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace scaling_test {

using animation_test::globalMessages;
using animation_test::Messages;
using animation_test::messagesOf;
using ScalingTest = animation_test::AnimationTest;

// The number of warnings on ktGlobalMessages.
inline int globalWarningCount() {
    int count = 0;
    for (const KtMessage* message = ktGlobalMessages.head(); message; message = message->next())
        if (message->isWarning()) ++count;
    return count;
}

// A body scaling with the given ids, rotation rows, factors and correction.
inline KaBodyScaling bodyScaling(int bodyId, int weightedBodyId, const std::vector<float>& rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1},
                                 KtPoint factors = {1, 1, 1}, KtPoint correction = {0, 0, 0}) {
    KaBodyScaling scaling;
    scaling.bodyId = bodyId;
    scaling.weightedBodyId = weightedBodyId;
    scaling.setRotation(rotation.data());
    scaling.scalingVector = factors;
    scaling.otoCorrection = correction;
    return scaling;
}

// Scalings with identity rotations for each id, one per id.
inline void addIdentityScalings(KaScaling& set, const std::vector<int>& ids) {
    for (int id : ids) set.add(bodyScaling(id, 0));
}

// The body ids that have a scaling, ascending.
inline std::vector<int> bodyIds(const KaScaling& set) {
    std::vector<int> ids;
    for (int id = 0; id < set.scalings.count; ++id)
        if (set.scalings.data[id]) ids.push_back(id);
    return ids;
}

inline bool readText(KaScaling& set, const std::string& text, bool resolveIncludes = false) {
    std::istringstream in(text);
    return set.read(in, resolveIncludes);
}

inline std::string writtenText(const KaScaling& set) {
    std::ostringstream out;
    set.write(out);
    return out.str();
}

// A locale that writes and reads numbers with a decimal comma and groups
// digits by three with '.', unlike the "C" form of every scaling file.
class CommaNumbers : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

inline std::locale commaLocale() { return std::locale(std::locale::classic(), new CommaNumbers); }

}  // namespace scaling_test
