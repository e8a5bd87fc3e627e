// The lookups and list setters of the slider-group record.
#include "model/KaMDSliderGroup.h"

#include <cstring>

void KaMDSliderGroup::setSortedSliders(const KtDArray<KtStr>& names) {
    sliders = names;
    sortedIndex.setSize(names.count);
    for (int i = 0; i < names.count; ++i) sortedIndex.data[i] = i;
}

void KaMDSliderGroup::setSliders(const KtDArray<KtStr>& names) {
    KtDArray<KtStr> sortedNames(names);
    KtDArray<int> permutation;
    permutation.setSize(names.count);
    for (int i = 0; i < names.count; ++i) permutation.data[i] = i;
    // Sorts a scratch copy and lets permutation follow it, so sliders can keep the given order:
    // names c, a, b give 1, 2, 0.
    sortedNames.quickSort(permutation, 0, 0, sortedNames.count - 1);
    sliders = names;
    sortedIndex = permutation;
}

int KaMDSliderGroup::findSlider(const KtStr& sliderName) const {
    if (sliderName.isNull()) return -1;
    const char* wanted = sliderName.c_str();
    // Lower bound: the first sorted entry whose name is not below the wanted one.
    int lo = 0;
    int n = sortedIndex.count;
    // The lower bound stays within lo to lo + n. With 5 names and the third wanted, mid 2 cuts n
    // to 2, then mid 1 moves lo to 2 and n to 0.
    while (n > 0) {
        int half = n / 2;
        int mid = lo + half;
        if (std::strcmp(sliders.data[sortedIndex.data[mid]].c_str(), wanted) < 0) {
            lo = mid + 1;
            n = n - half - 1;
        } else {
            n = half;
        }
    }
    // lo equals the count when the list is empty or every name is below the wanted one, so that
    // test must precede the indexing.
    if (lo == sortedIndex.count || std::strcmp(sliders.data[sortedIndex.data[lo]].c_str(), wanted) != 0) return -1;
    return sortedIndex.data[lo];
}

KaMDSliderGroup* kaMDFindSliderGroup(const KtArray<KaMDSliderGroup*>& groups, const KtStr& name) {
    for (KaMDSliderGroup* group : groups)
        if (group && group->name == name) return group;
    return nullptr;
}
