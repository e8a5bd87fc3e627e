// Helpers for the transform, body map and mapping tests: arrays, lists and
// frames built in one line, and the shape of a transform list as text.
#pragma once

#include "animation/KaFrame.h"
#include "animation/KaUnlockedBodyMap.h"
#include "animation/KaUnlockedTransform.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace transform_test {

inline KtDArray<int> ints(std::initializer_list<int> values) {
    KtDArray<int> array;
    for (int value : values) array.append(value);
    return array;
}

inline KtDArray<float> floats(std::initializer_list<float> values) {
    KtDArray<float> array;
    for (float value : values) array.append(value);
    return array;
}

inline KtList<int> intList(std::initializer_list<int> values) {
    KtList<int> list;
    for (int value : values) list.append(value);
    return list;
}

inline std::vector<int> valuesOf(const KtArray<int>& array) { return std::vector<int>(array.begin(), array.end()); }

inline std::vector<int> valuesOf(const KtList<int>& list) {
    std::vector<int> values;
    for (const int& value : KtListRange(list)) values.push_back(value);
    return values;
}

// A frame with the id holding the values, variable 1 first.
inline KaFrame frameWith(int id, const std::vector<float>& values) {
    KaFrame frame(id, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) frame.data[i].value = values[i];
    return frame;
}

// The same with id 1.
inline KaFrame frameOf(std::initializer_list<float> values) { return frameWith(1, values); }

inline std::vector<float> valuesOf(const KaFrame& frame) {
    std::vector<float> values;
    for (const KaVar& var : frame) values.push_back(var.value);
    return values;
}

// The transforms of a list as channel names with their drivers, in list
// order: "tx:3" for a simple transform driven by 3, "ry:0" for an undriven
// one, "rz:c4,7" for a combination of 4 and 7.
inline std::string shapeOf(const KaUnlockedTransformList& list) {
    std::string shape;
    for (const KaUnlockedTransform* t : list) {
        if (!shape.empty()) shape += " ";
        if (!t) {
            shape += "null";
            continue;
        }
        shape += kaChannelName(t->channelCode()).c_str();
        shape += ":";
        if (const KaSysVarComb* sum = t->combination()) {
            shape += "c";
            for (int i = 0; i < sum->termCount(); ++i)
                shape += (i > 0 ? "," : "") + std::to_string(sum->variableIds.data[i]);
        } else {
            shape += std::to_string(t->simpleVariableId());
        }
    }
    return shape;
}

// A body map read from a record text; empty when it cannot be read.
inline KaUnlockedBodyMap readBodyMap(const std::string& record) {
    KaUnlockedBodyMap map;
    std::istringstream in(record);
    map.read(in);
    return map;
}

}  // namespace transform_test
