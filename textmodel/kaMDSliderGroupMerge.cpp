#include "textmodel/kaMDSliderGroupMerge.h"

#include <string>
#include <unordered_set>

bool kaMDMergeSliderGroup(KaMDSliderGroup& group, const KaMDSliderGroup& incoming) {
    std::unordered_set<std::string> present;
    for (const KtStr& slider : group.sliders)
        if (!slider.isNull()) present.emplace(slider.c_str(), static_cast<std::size_t>(slider.length()));

    KtDArray<KtStr> merged(group.sliders);
    bool appended = false;
    for (const KtStr& slider : incoming.sliders) {
        if (slider.isNull()) continue;
        if (!present.emplace(slider.c_str(), static_cast<std::size_t>(slider.length())).second) continue;
        merged.append(slider);
        appended = true;
    }
    if (appended) group.setSliders(merged);
    return appended;
}
