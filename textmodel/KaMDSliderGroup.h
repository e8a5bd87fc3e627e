// KaMDSliderGroup: the record of one slider group, a named list of sliders
// that drive the blend effects of vertices. A blend effect names its group
// and stores the slider's position in `sliders`, so the list keeps its order
// once effects refer into it; `sortedIndex` lets a name be found by binary
// search whatever that order is.
//
// Construction, copy and destruction are in this header alone, so the
// character model can hold and copy these records without the text model
// library. The lookups are defined in the text model library.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

struct KaMDSliderGroup {
    KtStr name;                 // the group's name; null until one is given
    KtDArray<KtStr> sliders;    // slider names; a blend effect's slider index is a position here
    KtDArray<int> sortedIndex;  // entry k: the position in sliders of the k-th name in byte order

    // A null name and no sliders.
    KaMDSliderGroup() = default;
    // The names share their text with the other's; the arrays are copied
    // element by element.
    KaMDSliderGroup(const KaMDSliderGroup& other) = default;
    KaMDSliderGroup& operator=(const KaMDSliderGroup& other) = default;
    ~KaMDSliderGroup() = default;

    // sliders := a copy of names, which must already be sorted and free of
    // repeats; sortedIndex := 0 .. count - 1.
    void setSortedSliders(const KtDArray<KtStr>& names);
    // sliders := a copy of names in their given order; sortedIndex := the
    // permutation that sorts them (repeats allowed). No name may be null.
    void setSliders(const KtDArray<KtStr>& names);
    // The position in sliders of the slider with that name (exact, byte-wise),
    // or -1. A null name matches no slider.
    [[nodiscard]] int findSlider(const KtStr& sliderName) const;
};

// The first group of the array whose name equals name (two null names are
// equal, a null and a non-null one are not); null when there is none. Null
// entries are passed over.
[[nodiscard]] KaMDSliderGroup* kaMDFindSliderGroup(const KtArray<KaMDSliderGroup*>& groups, const KtStr& name);
