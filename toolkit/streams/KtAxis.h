// The axis code of the toolkit (0 is X, 1 is Y, 2 is Z) and its stream output.
#pragma once

#include <ostream>

enum KtAxis : int { ktXAxis = 0, ktYAxis = 1, ktZAxis = 2 };

// Writes "XAxis" for 0, "YAxis" for 1 and "ZAxis" for any other value.
std::ostream& operator<<(std::ostream& os, KtAxis axis);
