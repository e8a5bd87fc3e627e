// Timecode stripes and the fitting of a stripe to known timecodes.
#include "toolkit/timecode/KtTimecodeStripe.h"

#include <cmath>
#include <cstdint>
#include <set>

namespace {

// A rate in units of 1/1001 frame per second: 29.97 becomes 30000, 30
// becomes 30030. The product is taken in float, the rounding in double.
// Rates so large that the units would not fit comfortably give false.
bool scaledRate(float rate, std::int64_t* out) {
    const double scaled = std::floor(static_cast<double>(1001.0f * rate) + 0.5);
    if (!(std::fabs(scaled) <= 1e12)) return false;
    *out = static_cast<std::int64_t>(scaled);
    return true;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The signed order of packed codes, then of fractions.
bool isLarger(const KtFractionalTimecode& a, const KtFractionalTimecode& b) {
    return b < a;
}

}  // namespace

KtFractionalTimecode KtTimecodeStripe::timecodeAt(int frameId) const {
    std::int64_t timecodeUnits = 0;
    std::int64_t frameUnits = 0;
    if (!scaledRate(timecodeRate, &timecodeUnits) || !scaledRate(frameRate, &frameUnits) || frameUnits <= 0)
        return start;

    const float startUnits = start.fraction * static_cast<float>(frameUnits);
    const std::int64_t startOffset =
        std::isfinite(startUnits) && std::fabs(startUnits) <= 1e15f ? static_cast<std::int64_t>(startUnits) : 0;
    const std::int64_t elapsed =
        (static_cast<std::int64_t>(frameId) - startFrame) * timecodeUnits + startOffset;
    const std::int64_t wholeFrames = floorDiv(elapsed, frameUnits);
    const std::int64_t remainder = elapsed - wholeFrames * frameUnits;

    // Whole days drop out before the frames are narrowed to an int.
    const int rate = ktTimecodeRate(start.code);
    const std::int64_t day = rate > 0 ? static_cast<std::int64_t>(rate) * 86400 : 1;
    KtFractionalTimecode result;
    result.code = ktAddTimecodeFrames(start.code, static_cast<int>(wholeFrames % day));
    result.fraction = static_cast<float>(remainder) / static_cast<float>(frameUnits);
    return result;
}

int ktCountTimecodeMismatches(const KtArray<KtTimecodeFrame>& frames, const KtTimecodeStripe& stripe) {
    int mismatches = 0;
    for (int i = 0; i < frames.count; ++i) {
        KtPackedTimecode known = frames.data[i].timecode;
        KtPackedTimecode striped = stripe.timecodeAt(frames.data[i].frameId).code;
        ktSetTimecodeRate(&known, 0);
        ktSetTimecodeRate(&striped, 0);
        if (known != striped) ++mismatches;
    }
    return mismatches;
}

KtDArray<KtFractionalTimecode> ktTimecodeStripeCandidates(const KtArray<KtTimecodeFrame>& frames, float timecodeRate,
                                                          float frameRate) {
    const double nominal = std::floor(static_cast<double>(timecodeRate) + 0.5);
    // A rate that no code can carry leaves the candidates without a rate.
    const int nominalRate = nominal >= 1 && nominal <= 157 ? static_cast<int>(nominal) : 0;
    std::set<KtFractionalTimecode> candidates;
    for (int i = 0; i < frames.count; ++i) {
        KtFractionalTimecode start;
        start.code = frames.data[i].timecode;
        ktSetTimecodeRate(&start.code, nominalRate);
        const KtTimecodeStripe stripe(start, frames.data[i].frameId, timecodeRate, frameRate);
        KtFractionalTimecode candidate = stripe.timecodeAt(1);
        candidate.fraction = std::ceil(100.0f * candidate.fraction) / 100.0f;
        candidates.insert(candidate);
    }
    KtDArray<KtFractionalTimecode> result;
    for (const KtFractionalTimecode& candidate : candidates) result.append(candidate);
    return result;
}

KtFractionalTimecode ktFitTimecodeStripe(const KtArray<KtTimecodeFrame>& frames, float timecodeRate, float frameRate) {
    const KtDArray<KtFractionalTimecode> candidates = ktTimecodeStripeCandidates(frames, timecodeRate, frameRate);
    KtFractionalTimecode best;
    int fewest = 0;
    for (int i = 0; i < candidates.count; ++i) {
        const KtTimecodeStripe stripe(candidates.data[i], 1, timecodeRate, frameRate);
        const int mismatches = ktCountTimecodeMismatches(frames, stripe);
        if (i == 0 || mismatches < fewest || (mismatches == fewest && isLarger(candidates.data[i], best))) {
            best = candidates.data[i];
            fewest = mismatches;
        }
    }
    return best;
}
