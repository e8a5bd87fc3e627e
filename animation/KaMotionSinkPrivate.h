// KaMotionSink: where a step that reads one motion puts the frames it makes
// into another. Appended frames go straight into out, unless out is the very
// motion being read: then they are gathered aside and put into out when the
// sink goes, so the reading never meets the frames it made. Inserted frames
// are always gathered and put into out in one pass when the sink goes, where
// one by one each would shift every frame after it.
//
//     KaMotionSink<&KaMotion::appendFrame> sink(out, source);
//     for (...) sink.add(frame);
#pragma once

#include "animation/KaFrame.h"
#include "animation/KaMotion.h"

#include <algorithm>
#include <vector>

// Inserts the frames into the motion as KaMotion::insertFrame inserts copies
// of them, one after the other in their order, and takes them over. Into a
// motion whose frames are in ascending order (the order insertFrame keeps)
// this is one merge; any other motion gets them one by one.
void kaInsertFramesInTurn(KaMotion& motion, std::vector<KaFrame*>& frames);

// Whether a sink of this Put inserts its frames.
template <KaFrame* (KaMotion::*Put)(const KaFrame&)>
inline constexpr bool kaSinkInserts = false;
template <>
inline constexpr bool kaSinkInserts<&KaMotion::insertFrame> = true;

// Put is how a frame goes into a motion: KaMotion::appendFrame or
// KaMotion::insertFrame. Both out and source must outlive the sink.
template <KaFrame* (KaMotion::*Put)(const KaFrame&)>
class KaMotionSink {
public:
    KaMotionSink(KaMotion& out, const KaMotion& source) : out_(out), aside_(&out == &source) {}
    ~KaMotionSink() {
        if constexpr (inserts) {
            // Frames gathered aside went first into a motion of their own,
            // which kept them in ascending order, equal ids in turn.
            if (aside_)
                std::stable_sort(inserted_.begin(), inserted_.end(),
                                 [](const KaFrame* a, const KaFrame* b) { return a->id < b->id; });
            kaInsertFramesInTurn(out_, inserted_);
        } else {
            for (int i = 0; i < gathered_.frames.count; ++i) (out_.*Put)(*gathered_.frames.data[i]);
        }
    }
    KaMotionSink(const KaMotionSink&) = delete;
    KaMotionSink& operator=(const KaMotionSink&) = delete;

    void add(const KaFrame& frame) {
        if constexpr (inserts) {
            inserted_.push_back(new KaFrame(frame));
        } else {
            ((aside_ ? gathered_ : out_).*Put)(frame);
        }
    }

private:
    static constexpr bool inserts = kaSinkInserts<Put>;

    KaMotion& out_;
    const bool aside_;
    KaMotion gathered_;
    // The copies to insert, owned until they are inserted.
    std::vector<KaFrame*> inserted_;
};
