#include "toolkit/containers/KtArray.h"

#include "toolkit/platform/ktHeap.h"

void ktArrayAllocationFailure(int count, std::uint64_t bytes) {
    ktEndWithAllocationReport(count, bytes);
}
