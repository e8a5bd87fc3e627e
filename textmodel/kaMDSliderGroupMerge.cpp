#include "textmodel/kaMDSliderGroupMerge.h"

namespace {

std::string keyOf(const KtStr& slider) { return std::string(slider.c_str(), static_cast<std::size_t>(slider.length())); }

}  // namespace

void KaMDSliderGroupMerge::merge(const KaMDSliderGroup& incoming) {
    if (!presentMade_) {
        for (const KtStr& slider : group_->sliders)
            if (!slider.isNull()) present_.insert(keyOf(slider));
        presentMade_ = true;
    }
    for (const KtStr& slider : incoming.sliders) {
        if (slider.isNull() || !present_.insert(keyOf(slider)).second) continue;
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
