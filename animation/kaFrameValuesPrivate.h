// A frame's values by variable id, for the library's own transforms, body
// maps and conversions: ids are 1-based (id k is element k - 1), and an id
// outside 1 to the frame's count names no value, so it reads as 0 and
// stores nothing.
#pragma once

#include "animation/KaFrame.h"

// Whether the id names a value of the frame.
[[nodiscard]] inline bool kaNamesFrameValue(const KaFrame& frame, int id) { return id >= 1 && id <= frame.count; }

// The frame's value of the variable; 0 when the id names none.
[[nodiscard]] inline float kaFrameValue(const KaFrame& frame, int id) {
    return kaNamesFrameValue(frame, id) ? frame.data[id - 1].value : 0.0f;
}

// Sets the variable's value; nothing when the id names none.
inline void kaStoreFrameValue(KaFrame& frame, int id, float value) {
    if (kaNamesFrameValue(frame, id)) frame.data[id - 1].value = value;
}
