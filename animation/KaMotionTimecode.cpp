// The timecode algorithms of a motion: spreading fractions of a timecode frame
// over frames that share a timecode, and fitting one continuous timecode (a
// stripe) to all frames.
#include "animation/KaMotion.h"

#include "animation/KaTextKeyIndexPrivate.h"
#include "animation/kaTimecodeTextPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/timecode/KtTimecodeStripe.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace {

// A frame that carries a timecode being renormalized: its place among the
// motion's frames, its code, where the code is stored back (for a named
// timecode the frame's first pair of its tag, null for "master") and, once
// worked out, the fraction it gets.
struct CarriedTimecode {
    int index = 0;
    KtPackedTimecode code = 0;
    KaFrame* frame = nullptr;
    KaTagValue* pair = nullptr;
    float fraction = 0;
    bool renormalized = false;
};

// The code of a named timecode's text, as the frame reads it; false when the
// text does not parse.
bool codeOfText(const KtStr& text, KtPackedTimecode& code) {
    float fraction = -1;
    return kaParseTimecodeText(text, code, fraction);
}

std::vector<CarriedTimecode> carriedMaster(const KtDArray<KaFrame*>& frames) {
    std::vector<CarriedTimecode> carried;
    for (int index = 0; index < frames.count; ++index) {
        KaFrame* frame = frames.data[index];
        if (!frame->noMasterTimecode) carried.push_back(CarriedTimecode{index, frame->masterTimecode, frame, nullptr});
    }
    return carried;
}

// Works out the rising fractions that the frames sharing one value of one
// timecode get (KaMotion::renormalizeTimecode). entries lists the places in
// carried of the frames that carry it, in frame order; a gap in their frame
// places stands for frames without it.
void renormalizeCarried(std::vector<CarriedTimecode>& carried, const std::vector<int>& entries, int frameCount) {
    // The runs of frames that share one value. The first run that a change of
    // value closes is not counted (its start may lie before the motion), nor
    // is the run still open at the end.
    bool runOpen = false;
    bool changeSeen = false;
    int runStart = 0;
    KtPackedTimecode runValue = 0;
    long long lengthSum = 0;
    long long runCount = 0;
    int previousIndex = -1;
    for (const int place : entries) {
        const CarriedTimecode& entry = carried[static_cast<std::size_t>(place)];
        // The first frame after the previous one that lacks the timecode
        // closes the run.
        if (runOpen && entry.index != previousIndex + 1) {
            lengthSum += previousIndex + 1 - runStart;
            ++runCount;
            runOpen = false;
        }
        previousIndex = entry.index;
        const KtPackedTimecode value = entry.code;
        if (!runOpen) {
            runOpen = true;
            runStart = entry.index;
            runValue = value;
            continue;
        }
        if (value == runValue) continue;
        if (changeSeen) {
            lengthSum += entry.index - runStart;
            ++runCount;
        }
        changeSeen = true;
        runStart = entry.index;
        runValue = value;
    }
    if (runOpen && previousIndex + 1 < frameCount) {
        lengthSum += previousIndex + 1 - runStart;
        ++runCount;
    }
    if (runCount == 0) return;

    float step = 1.0f / (static_cast<float>(lengthSum) / static_cast<float>(runCount));
    float fraction = 0.5f * step;
    KtPackedTimecode previous = 0;
    bool first = true;
    for (const int place : entries) {
        CarriedTimecode& entry = carried[static_cast<std::size_t>(place)];
        const KtPackedTimecode value = entry.code;
        if (!first && value != previous) fraction = fraction - 1.0f;
        // A clamp corrects the step by half the overshoot.
        if (fraction <= 0.0f) {
            step = step - 0.5f * fraction;
            fraction = 0.01f;
        } else if (fraction >= 1.0f) {
            step = step - 0.5f * (fraction - 1.0f);
            fraction = 0.99f;
        }
        entry.fraction = fraction;
        entry.renormalized = true;
        previous = value;
        first = false;
        fraction = fraction + step;
    }
}

// Stores each worked-out fraction with its code: into the master timecode's
// subframe, or as the text of the pair.
void storeFractions(const std::vector<CarriedTimecode>& carried) {
    for (const CarriedTimecode& entry : carried) {
        if (!entry.renormalized) continue;
        if (entry.pair) {
            entry.pair->value = ktFormatTimecode(entry.code, false, false, entry.fraction);
        } else {
            entry.frame->setTimecode("master", entry.code, entry.fraction);
        }
    }
}

// All places of carried, in order.
std::vector<int> everyPlace(const std::vector<CarriedTimecode>& carried) {
    std::vector<int> places(carried.size());
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = static_cast<int>(i);
    return places;
}

void renormalizeMaster(const KtDArray<KaFrame*>& frames) {
    std::vector<CarriedTimecode> carried = carriedMaster(frames);
    renormalizeCarried(carried, everyPlace(carried), frames.count);
    storeFractions(carried);
}

}  // namespace

void KaMotion::renormalizeTimecode(const KtStr& name) {
    if (frames.count == 0) return;
    if (name == "master") {
        renormalizeMaster(frames);
        return;
    }
    const KtStr tag = KtStr(kaTimecodeTagPrefix) + name;
    std::vector<CarriedTimecode> carried;
    for (int index = 0; index < frames.count; ++index) {
        KaFrame* frame = frames.data[index];
        KaTagValue* pair = frame->tags ? frame->tags->find(tag) : nullptr;
        KtPackedTimecode code = 0;
        if (pair && codeOfText(pair->value, code)) carried.push_back(CarriedTimecode{index, code, frame, pair});
    }
    renormalizeCarried(carried, everyPlace(carried), frames.count);
    storeFractions(carried);
}

void KaMotion::renormalizeAllTimecodes() {
    if (frames.count == 0) return;
    // Every frame's tags are walked once: each timecode name gets the frames
    // that carry it, with their first pair of its tag. A name's fractions
    // come from its own codes alone and touch only its own pairs (for
    // "master", the frames' subframes), so the order the names are taken in
    // changes nothing, and the pairs are all stored at the end. A tag of the
    // name "master" is the master timecode's name, which the frames keep
    // apart from their tags: such a pair is left as it is.
    struct Named {
        std::string_view name;  // the text after the prefix in a tag of the name
        std::vector<int> entries;  // places in carried
        int lastFrame = -1;  // the last frame whose first pair of the tag was seen
    };
    struct NameOf {
        std::string_view operator()(const Named& named) const { return named.name; }
    };
    std::deque<Named> names;
    KaTextKeyIndex<Named, NameOf> byName;
    const auto entryOf = [&](std::string_view name) -> Named& {
        if (Named* found = byName.find(name)) return *found;
        names.push_back(Named{name, {}, -1});
        byName.insert(&names.back());
        return names.back();
    };
    entryOf("master");
    std::vector<CarriedTimecode> carried;
    const std::size_t prefixLength = std::strlen(kaTimecodeTagPrefix);
    for (int index = 0; index < frames.count; ++index) {
        KaFrame* frame = frames.data[index];
        if (!frame->tags) continue;
        for (KaTagValue& pair : KtListRange(*frame->tags)) {
            if (!kaIsTimecodeTag(pair.tag)) continue;
            Named& named = entryOf(std::string_view(pair.tag.c_str()).substr(prefixLength));
            if (named.lastFrame == index) continue;
            named.lastFrame = index;
            KtPackedTimecode code = 0;
            if (!codeOfText(pair.value, code)) continue;
            named.entries.push_back(static_cast<int>(carried.size()));
            carried.push_back(CarriedTimecode{index, code, frame, &pair});
        }
    }
    renormalizeMaster(frames);
    for (const Named& named : names)
        if (named.name != "master") renormalizeCarried(carried, named.entries, frames.count);
    storeFractions(carried);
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
