/*
 * Reports an exhausted heap for the arrays, and builds the hashed name set that deleteUnlisted
 * asks once per record.
 */
#include "toolkit/containers/KtArray.h"

#include "toolkit/platform/ktHeap.h"
#include "toolkit/strings/KtStr.h"

void ktArrayAllocationFailure(int count, std::uint64_t bytes) {
    ktEndWithAllocationReport(count, bytes);
}

KtListedNames::KtListedNames(const KtList<KtStr>& names) {
    texts_.reserve(static_cast<std::size_t>(names.count));
    for (const KtStr& name : KtListRange(names)) {
        // The flag keeps a null name apart from an empty one, which goes into texts_.
        if (name.isNull()) {
            holdsNull_ = true;
        } else {
            texts_.insert(std::string_view(name.c_str()));
        }
    }
}

bool KtListedNames::has(const KtStr& name) const {
    return name.isNull() ? holdsNull_ : texts_.count(std::string_view(name.c_str())) != 0;
}
