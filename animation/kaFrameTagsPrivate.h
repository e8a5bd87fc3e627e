// A frame's tags reached through a KaTagIndex that an operation keeps over
// many reads and stores of them: body-map attribute values, and the blend of
// two frames through one body map. The public forms (KaBodyMapAttribute's
// storeValue and valueFromFrame, kaBlendFrameTransforms) answer the same
// with an index of their own for the one call.
#pragma once

#include "animation/KaBodyMapWrapper.h"

class KaBodyMapAttribute;
class KaFrame;
class KaTagIndex;

// KaBodyMapAttribute::storeValue, the frame's tags set through tags, an
// index made on the frame's holder.
void kaStoreAttributeValue(const KaBodyMapAttribute& attribute, KaFrame& frame, int bodyId, double value,
                           KaTagIndex& tags);
// KaBodyMapAttribute::valueFromFrame, the frame's tags looked up through
// tags, an index of the frame's list.
[[nodiscard]] bool kaAttributeValueFromFrame(const KaBodyMapAttribute& attribute, double& out, int bodyId,
                                             const KaFrame& frame, const KaTagIndex& tags);

// kaBlendFrameTransforms for frames a and b that are not out, with the tags
// of out, a and b reached through the three indexes (outTags made on out's
// holder).
void kaBlendFrameTransformsThrough(KaFrame& out, const KaFrame& a, const KaFrame& b,
                                   const KaReadOnlyBodyMapWrapper& view, float t, KaTagIndex& outTags,
                                   const KaTagIndex& aTags, const KaTagIndex& bTags);
