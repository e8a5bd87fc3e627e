// KaMotionSink: where a step that reads one motion puts the frames it makes
// into another. They go straight into out, unless out is the very motion
// being read: then they are gathered aside and put into out when the sink
// goes, so the reading never meets the frames it made.
//
//     KaMotionSink<&KaMotion::appendFrame> sink(out, source);
//     for (...) sink.add(frame);
#pragma once

#include "animation/KaFrame.h"
#include "animation/KaMotion.h"

// Put is how a frame goes into a motion: KaMotion::appendFrame or
// KaMotion::insertFrame. Both out and source must outlive the sink.
template <KaFrame* (KaMotion::*Put)(const KaFrame&)>
class KaMotionSink {
public:
    KaMotionSink(KaMotion& out, const KaMotion& source) : out_(out), aside_(&out == &source) {}
    ~KaMotionSink() {
        for (int i = 0; i < gathered_.frames.count; ++i) (out_.*Put)(*gathered_.frames.data[i]);
    }
    KaMotionSink(const KaMotionSink&) = delete;
    KaMotionSink& operator=(const KaMotionSink&) = delete;

    void add(const KaFrame& frame) { ((aside_ ? gathered_ : out_).*Put)(frame); }

private:
    KaMotion& out_;
    const bool aside_;
    KaMotion gathered_;
};
