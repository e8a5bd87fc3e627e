// Merging slider groups of the same name: when two models are joined, a
// group of the incoming model whose name the receiving model already has is
// merged into that group rather than standing beside it under the same name,
// which every lookup by name would hide. One merge object takes every merge
// into one group, so that n merges cost what they bring rather than n times
// the group.
#pragma once

#include "model/KaMDSliderGroup.h"

#include <string>
#include <unordered_set>

class KaMDSliderGroupMerge {
public:
    // The group must outlive the merge object and change only through it
    // while merges are made.
    explicit KaMDSliderGroupMerge(KaMDSliderGroup& group) : group_(&group) {}

    // Appends to the group, in incoming's order, every slider of incoming
    // that the group does not hold yet (null names passed over). The
    // positions of the sliders the group held before stay as they were, so
    // blend effects that refer into it by position keep their slider.
    void merge(const KaMDSliderGroup& incoming);
    // Rebuilds the group's sorted index when merges appended sliders; until
    // then the group's findSlider does not know them.
    void finish();

private:
    KaMDSliderGroup* group_;
    std::unordered_set<std::string> present_;  // the group's sliders, made at the first merge
    bool presentMade_ = false;
    bool appended_ = false;
};
