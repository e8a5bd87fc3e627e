// Removing marked entries from parallel arrays (vertices and their texture
// coordinates) in one pass, as the duplicate-vertex removals do.
#pragma once

#include "toolkit/containers/KtArray.h"

// Removes every entry i of items for which i < dropped.count and dropped[i]
// holds; the others keep their order. Kept entries move by assignment and the
// array is cut to them.
template <class T>
void kaDropMarked(KtArray<T>& items, const KtArray<bool>& dropped) {
    int kept = 0;
    for (int i = 0; i < items.count; ++i) {
        if (i < dropped.count && dropped.data[i]) continue;
        if (kept != i) items.data[kept] = items.data[i];
        ++kept;
    }
    items.setSize(kept);
}
