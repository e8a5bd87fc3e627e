/*
 * Appends new sliders straight to the group's list, screened by a set of name keys, until finish()
 * passes the list through setSliders.
 */
#include "textmodel/kaMDSliderGroupMerge.h"

#include "textmodel/kaMergeNames.h"

void KaMDSliderGroupMerge::merge(const KaMDSliderGroup& incoming) {
    if (!presentMade_) {
        for (const KtStr& slider : group_->sliders)
            if (!slider.isNull()) present_.insert(kaMergeNameKey(slider));
        presentMade_ = true;
    }
    for (const KtStr& slider : incoming.sliders) {
        // The insert tests and records in one step, so a name repeated within incoming is appended
        // once.
        if (slider.isNull() || !present_.insert(kaMergeNameKey(slider)).second) continue;
        group_->sliders.append(slider);
        appended_ = true;
    }
}

void KaMDSliderGroupMerge::finish() {
    if (!appended_) return;
    const KtDArray<KtStr> sliders(group_->sliders);
    group_->setSliders(sliders);
    appended_ = false;
}
