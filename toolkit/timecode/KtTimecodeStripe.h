// Timecode stripes: a linear law that gives every motion frame id a timecode
// with a fraction of a timecode frame, through one known timecode at a start
// frame, for a motion sampled at frameRate whose timecode runs at
// timecodeRate. Fitting chooses the stripe anchored at frame 1 that agrees
// with the most known timecodes of a motion's frames.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/timecode/KtTimecode.h"

class KtTimecodeStripe {
public:
    KtTimecodeStripe(const KtFractionalTimecode& start, int startFrame, float timecodeRate, float frameRate)
        : timecodeRate(timecodeRate), frameRate(frameRate), start(start), startFrame(startFrame) {}

    // The timecode at a frame id, computed in whole units of 1/1001 frame so
    // that the NTSC rates are exact; it wraps at midnight at the start code's
    // own rate. A stripe without a frame rate gives its start everywhere.
    [[nodiscard]] KtFractionalTimecode timecodeAt(int frameId) const;

    float timecodeRate;  // timecode frames per second
    float frameRate;     // motion frames per second
    KtFractionalTimecode start;
    int startFrame;
};

// The number of frames whose timecode differs from the stripe's code at their
// frame id; only hour, minute, second and frame count, not the rates.
[[nodiscard]] int ktCountTimecodeMismatches(const KtArray<KtTimecodeFrame>& frames, const KtTimecodeStripe& stripe);

// The timecodes at frame 1 of the stripes through each known timecode, each
// fraction raised to the next hundredth, in ascending order without repeats.
[[nodiscard]] KtDArray<KtFractionalTimecode> ktTimecodeStripeCandidates(const KtArray<KtTimecodeFrame>& frames,
                                                                        float timecodeRate, float frameRate);

// The candidate timecode at frame 1 whose stripe has the fewest mismatches;
// ties go to the larger code, then the larger fraction. Code 0 with fraction
// 0 when no frame is given.
[[nodiscard]] KtFractionalTimecode ktFitTimecodeStripe(const KtArray<KtTimecodeFrame>& frames, float timecodeRate,
                                                       float frameRate);
