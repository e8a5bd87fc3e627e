// The timecode algorithms of a motion: spreading fractions of a timecode frame
// over frames that share a timecode, and fitting one continuous timecode (a
// stripe) to all frames.
#include "animation/KaMotion.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/timecode/KtTimecodeStripe.h"

#include <cmath>
#include <cstdlib>

void KaMotion::renormalizeTimecode(const KtStr& name) {
    if (frames.count == 0) return;

    // The runs of frames that share one value. The first run that a change of
    // value closes is not counted (its start may lie before the motion), nor
    // is the run still open at the end.
    bool runOpen = false;
    bool changeSeen = false;
    int runStart = 0;
    KtPackedTimecode runValue = 0;
    long long lengthSum = 0;
    long long runCount = 0;
    for (int index = 0; index < frames.count; ++index) {
        const KaFrame& frame = *frames.data[index];
        if (!frame.hasTimecode(name)) {
            if (runOpen) {
                lengthSum += index - runStart;
                ++runCount;
                runOpen = false;
            }
            continue;
        }
        const KtPackedTimecode value = frame.timecode(name);
        if (!runOpen) {
            runOpen = true;
            runStart = index;
            runValue = value;
            continue;
        }
        if (value == runValue) continue;
        if (changeSeen) {
            lengthSum += index - runStart;
            ++runCount;
        }
        changeSeen = true;
        runStart = index;
        runValue = value;
    }
    if (runCount == 0) return;

    float step = 1.0f / (static_cast<float>(lengthSum) / static_cast<float>(runCount));
    float fraction = 0.5f * step;
    KtPackedTimecode previous = 0;
    bool first = true;
    for (KaFrame* frame : frames) {
        if (!frame->hasTimecode(name)) continue;
        const KtPackedTimecode value = frame->timecode(name);
        if (!first && value != previous) fraction = fraction - 1.0f;
        // A clamp corrects the step by half the overshoot.
        if (fraction <= 0.0f) {
            step = step - 0.5f * fraction;
            fraction = 0.01f;
        } else if (fraction >= 1.0f) {
            step = step - 0.5f * (fraction - 1.0f);
            fraction = 0.99f;
        }
        frame->setTimecode(name, value, fraction);
        previous = value;
        first = false;
        fraction = fraction + step;
    }
}

void KaMotion::renormalizeAllTimecodes() {
    std::set<KtStr> names;
    timecodeNames(names);
    for (const KtStr& name : names) renormalizeTimecode(name);
}

void KaMotion::restripeTimecode(int closeness, KtMessageList* list, float timecodeRateValue, float frameRateValue) {
    if (frameRateValue == 0 && !frameRate(frameRateValue)) {
        ktAddError(list, "Unable to determine the frame rate of the motion.");
        return;
    }

    KtDArray<KtTimecodeFrame> known;
    for (const KaFrame* frame : frames)
        if (!frame->noMasterTimecode) known.append(KtTimecodeFrame{frame->masterTimecode, frame->id});
    if (known.count == 0) {
        ktAddError(list, "At least one frame of the motion must have timecode.");
        return;
    }

    const int nominalRate = static_cast<int>(std::floor(timecodeRateValue + 0.5f));
    KtFractionalTimecode start = ktFitTimecodeStripe(known, timecodeRateValue, frameRateValue);
    ktSetTimecodeRate(&start.code, nominalRate);
    const KtTimecodeStripe stripe(start, 1, timecodeRateValue, frameRateValue);

    if (closeness >= 0) {
        for (const KaFrame* frame : frames) {
            if (frame->noMasterTimecode) {
                ktAddError(list, "Frame %d must already have timecode.", frame->id);
                ktAddError(list, "Restripe timecode failed closeness requirement of %d timecode frame(s).",
                           closeness);
                return;
            }
            KtTimecode present;
            ktUnpackTimecode(frame->masterTimecode, &present);
            present.rate = nominalRate;
            KtTimecode striped;
            ktUnpackTimecode(stripe.timecodeAt(frame->id).code, &striped);
            const long long difference =
                static_cast<long long>(present.frameCount(nominalRate)) - striped.frameCount(striped.rate);
            if (std::llabs(difference) > closeness) {
                ktAddError(list, "Restripe timecode failed closeness requirement of %d timecode frame(s).",
                           closeness);
                return;
            }
        }
    }
    for (KaFrame* frame : frames) {
        frame->masterTimecode = stripe.timecodeAt(frame->id).code;
        frame->noMasterTimecode = false;
    }
    renormalizeTimecode("master");
}
