// Merging slider groups of the same name: when two models are joined, a
// group of the incoming model whose name the receiving model already has is
// merged into that group rather than standing beside it under the same name,
// which every lookup by name would hide.
#pragma once

#include "model/KaMDSliderGroup.h"

// Appends to group, in incoming's order, every slider of incoming that group
// does not hold yet (null names are passed over) and rebuilds the sorted
// index. The positions of the sliders group held before stay as they were,
// so blend effects that refer into it by position keep their slider. Returns
// whether any slider was appended.
bool kaMDMergeSliderGroup(KaMDSliderGroup& group, const KaMDSliderGroup& incoming);
