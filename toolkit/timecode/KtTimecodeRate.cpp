// The table of supported timecode rates and its lookups.
#include "toolkit/timecode/KtTimecodeRate.h"

#include <cmath>

namespace {

// Answers each query from one constant table whose index is the rate's enum value, so the table
// and the enum must keep the same order. Lookups by frame rate scan it upward, and
// ktSupportedFrameRate turns that scan's nearest lower rate into the next higher one. No state
// changes between calls.
struct RateEntry {
    const char* name;
    float fps;
};

// Indexed by KtTimecodeRate.
const RateEntry kRates[] = {
    {"23.976", 24.0f / 1.001f}, {"24", 24.0f},     {"25", 25.0f},         {"29.97", 30.0f / 1.001f},
    {"29.97df", 30.0f / 1.001f}, {"30", 30.0f},    {"47.952", 48.0f / 1.001f}, {"48", 48.0f},
    {"59.94", 60.0f / 1.001f},  {"60", 60.0f},
};
// Must equal the number of entries in kRates, since it bounds both the range check and the scans.
constexpr int kRateCount = 10;

bool isTableRate(int rate) {
    return rate >= 0 && rate < kRateCount;
}

}  // namespace

KtStr ktTimecodeRateName(int rate) {
    return isTableRate(rate) ? KtStr(kRates[rate].name) : KtStr();
}

float ktTimecodeRateFps(int rate) {
    return isTableRate(rate) ? kRates[rate].fps : 0.0f;
}

void ktTimecodeRateInfo(int rate, float* fps, bool* dropFrame) {
    *fps = ktTimecodeRateFps(rate);
    *dropFrame = rate == ktTimecodeRate29_97DropFrame;
}

int ktTimecodeRateFromName(const KtStr& name) {
    if (name.isNull()) return ktTimecodeRateUnsupported;
    for (int rate = 0; rate < kRateCount; ++rate)
        if (name == kRates[rate].name) return rate;
    return ktTimecodeRateUnsupported;
}

int ktTimecodeRateFromFps(bool dropFrame, bool strict, float fps) {
    int below = ktTimecodeRateUnsupported;
    for (int rate = 0; rate < kRateCount; ++rate) {
        if ((rate == ktTimecodeRate29_97DropFrame) != dropFrame) continue;
        if (std::fabs(kRates[rate].fps - fps) <= 0.0001f) return rate;
        // Ascending order makes the last match the fastest: 26 fps ends with index 2 (25).
        if (kRates[rate].fps < fps) below = rate;
    }
    return strict ? ktTimecodeRateUnsupported : below;
}

float ktSupportedFrameRate(bool dropFrame, float fps) {
    if (ktTimecodeRateFromFps(dropFrame, true, fps) != ktTimecodeRateUnsupported) return fps;
    if (dropFrame) return kRates[ktTimecodeRate29_97DropFrame].fps;
    if (fps - 60.0f > 0.0001f) return 60.0f;
    int below = ktTimecodeRateFromFps(false, false, fps);
    // Without this exit, 11 + 1 would run past the table and give 60 for a very low fps; NaN also
    // ends here.
    if (below == ktTimecodeRateUnsupported) return kRates[ktTimecodeRate23_976].fps;
    int next = below + 1;
    // For 29.98, below is 3, so 4 is skipped and 30 results.
    if (next == ktTimecodeRate29_97DropFrame) ++next;
    // Past the fastest rate only fps within 0.0001 of 60 remains, which the
    // first test took; stay on the table all the same.
    if (next >= kRateCount) return kRates[ktTimecodeRate60].fps;
    return kRates[next].fps;
}
