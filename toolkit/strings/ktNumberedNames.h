// Names that carry numbers: an order that compares embedded numbers by their
// value ('frame9' before 'frame10'), and the next name of a numbered series
// ('arm', 'arm2', 'arm3', ...).
#pragma once

#include "toolkit/strings/KtStr.h"

// Negative, 0 or positive as a sorts before, with or after b. The texts are
// compared piece by piece: where both have their next number at the same
// place, the text before it is compared byte by byte and then the numbers by
// their value, of any length ('a1' and 'a01' are equal); anywhere else the
// rest is compared byte by byte. Neither string may be null.
[[nodiscard]] int ktNaturalCompare(const KtStr& a, const KtStr& b);

// The name with its trailing number raised by one, written in decimal
// without leading zeros: 'arm' gives 'arm2', 'arm2' 'arm3', 'arm09' 'arm10',
// 'arm007' 'arm8', '' gives '2'. The number has no size limit. The name must
// not be null.
[[nodiscard]] KtStr ktNextNumberedName(const KtStr& name);
