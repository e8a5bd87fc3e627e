// Names in the merges of one model into another: the key a name has in the
// standard hash maps and sets that tell taken names, and the numbered form a
// name takes when it is taken ("arm_2", "arm_3", ...).
#pragma once

#include "toolkit/strings/KtStr.h"

#include <string>

// The lookup key of a name. A null name, which equals only a null name, gets
// a key that no text read from a file can have.
[[nodiscard]] std::string kaMergeNameKey(const KtStr& name);

// base followed by "_" and the number in decimal.
[[nodiscard]] KtStr kaNumberedMergeName(const KtStr& base, long long number);
