// The motion track: placement, body positions at frames, and transitions
// through blended in-between frames.
#include "animation/KaMotionTrack.h"

#include "animation/KaFrame.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaMotionSinkPrivate.h"
#include "animation/kaBodyPositions.h"
#include "math/KtInterpCurve.h"
#include "math/ktMat4.h"
#include "math/ktTransform.h"
#include "model/KaModel.h"
#include "model/kaBodyFrames.h"
#include "toolkit/messages/ktMessages.h"

#include <climits>
#include <cmath>

namespace {

// Index i of the table stands at i/99 of the way through the transition, so indexes 0 and 99 are
// its two ends.
constexpr int kEaseSamples = 100;

// Callers add or subtract ids in long long and ask this before narrowing, because the same sum
// made in int could overflow before it was tested.
bool fitsInt(long long value) { return value >= INT_MIN && value <= INT_MAX; }

// (b - a) / ((rateA + rateB) / 2) + 1.5, before it is truncated.
double transitionFrames(int a, int b, float rateA, float rateB) {
    // Ids 10 and 40 at rates 1.5 and 2.5 give 30 / 2 + 1.5 = 16.5. Rates that sum to zero make
    // this infinite, or not a number when a equals b; kaTransitionLength handles both before it
    // converts to int.
    const float frames = static_cast<float>(static_cast<long long>(b) - a) / ((rateA + rateB) * 0.5f);
    return static_cast<double>(frames) + 1.5;
}

// Every in-between frame is made, so a length is bounded before anything is
// made for it; false, with the message, for one that is not a positive
// number of at most kaMaxFrameId frames.
void reportRefusedLength() {
    ktReportError("Unable to make the transition: its length must be a positive number of at most %d frames.",
                  kaMaxFrameId);
}

bool acceptLength(double length) {
    if (std::isfinite(length) && length > 0 && length <= kaMaxFrameId) return true;
    reportRefusedLength();
    return false;
}

// Appends copies of frames to out (gathered aside while out is the motion read).
using AppendSink = KaMotionSink<&KaMotion::appendFrame>;

// Appends one in-between frame: the frame at position t, with the id.
bool appendBlend(KaMotion& out, const KaMotion& motion, const KaMapping& mapping, int a, int b,
                 const KtInterpCurve* curve, float t, int id) {
    KaFrame blend;
    if (!kaFrameAtPosition(blend, motion, mapping, a, b, curve, t)) return false;
    blend.id = id;
    out.appendFrame(blend);
    return true;
}

}  // namespace

// --- The track -----------------------------------------------------------------------

KaMotionTrack::KaMotionTrack(KaModel* trackModel, KaMapping* trackMapping, KaMotion* trackMotion)
    : model(trackModel), mapping(trackMapping), motion(trackMotion) {
    updateFrameRate();
}

void KaMotionTrack::updateFrameRate() {
    if (!motion) {
        frameRate = -1;
        return;
    }
    float rate = 0;
    if (motion->frameRate(rate)) frameRate = rate;
}

int KaMotionTrack::firstFrameId() const {
    return motion && motion->frames.count > 0 ? motion->frames.data[0]->id : -1;
}

int KaMotionTrack::lastFrameId() const {
    return motion && motion->frames.count > 0 ? motion->frames.data[motion->frames.count - 1]->id : -1;
}

int KaMotionTrack::nextFrameId(int id) const {
    return motion && motion->frames.count > 0 ? motion->nextFrameId(id, 1) : -1;
}

void KaMotionTrack::placement(KtCoordSystem& out) const {
    // The calls stand in the reverse of the order in which a point meets them: scale acts first on
    // the point but is set last. Reordering them changes the placement.
    out = ktMat4Identity;
    ktMat4SetTranslation(out, translation);
    ktMat4RotateZ(out, rotation[2]);
    ktMat4RotateY(out, rotation[1]);
    ktMat4RotateX(out, rotation[0]);
    ktMat4PreScale(out, scale[0], scale[1], scale[2]);
}

void KaMotionTrack::bodyGlobal(KtCoordSystem& out, int bodyId, int frameId) const {
    // An id outside the model's bodies leaves body null, which both calls below take as the root.
    const KaBody* body =
        model && bodyId >= 0 && bodyId < model->bodies.count ? model->bodies.data[bodyId] : nullptr;
    if (model && mapping && motion) {
        const KaFrame* frame = motion->frame(frameId);
        if (frame)
            kaScaledBodyGlobalAtFrame(out, *frame, *mapping, body);
        else
            out = ktMat4Identity;
        return;
    }
    kaGlobalCoordSystemAtRest(out, body);
}

// --- Transitions -----------------------------------------------------------------------

bool KaMotionTrack::transition(int a, int b, int n, KaMotion* out, const KtInterpCurve* curve, Callback callback,
                               void* userData) {
    // The frames are read from the track's motion while out grows, so out
    // must be another motion.
    if (!motion || !mapping || !out || out == motion) return false;
    // Only the upper bound is tested here. acceptLength also refuses zero and negative lengths,
    // which this method accepts as a request to cut a to b out.
    if (n > kaMaxFrameId && !acceptLength(n)) return false;
    const KaMotion& m = *motion;
    const int first = firstFrameId();
    if (n >= 2) {
        // Checking the highest generated id before anything is appended also keeps each a + i in
        // the loop within int. With a = 10, b = 40 and n = 5, the source is copied up to 10, the
        // blends at 1/4, 2/4 and 3/4 get ids 11 to 13, and frame 40 becomes 14.
        if (!fitsInt(static_cast<long long>(a) + n - 1)) return false;
        kaAppendFrameRange(*out, m, first, a);
        const float steps = static_cast<float>(n - 1);
        for (int i = 1; i <= n - 2; ++i) {
            if (callback && !callback(*this, *out, userData, a + i)) return false;
            if (!appendBlend(*out, m, *mapping, a, b, curve, static_cast<float>(i) / steps, a + i)) return false;
        }
        // kaAppendShiftedFrames advances both ids through references, so it needs variables of its
        // own to work on.
        int from = b;
        int to = a + n - 1;
        kaAppendShiftedFrames(from, m, to, *out);
        return true;
    }
    if (n == 1) {
        if (!fitsInt(static_cast<long long>(a) - 1) || !fitsInt(static_cast<long long>(a) + 1)) return false;
        // Frame a is left out because the blend takes its id. With a = 10 and b = 40 the blend at
        // position 25 becomes frame 10, and the first frame after 40 becomes 11 whatever its
        // distance from 40 was.
        kaAppendFrameRange(*out, m, first, a - 1);
        if (!appendBlend(*out, m, *mapping, a, b, curve, 0.5f, a)) return false;
        int from = m.nextFrameId(b, 1);
        int to = a + 1;
        kaAppendShiftedFrames(from, m, to, *out);
        return true;
    }
    // With a = 10 and n = 0 the copy stops at 9 and the first frame after b takes id 10.
    if (!fitsInt(static_cast<long long>(a) - 1) || !fitsInt(static_cast<long long>(a) + n)) return false;
    kaAppendFrameRange(*out, m, first, a - 1);
    int from = m.nextFrameId(b, 1);
    int to = a + n;
    kaAppendShiftedFrames(from, m, to, *out);
    return true;
}

bool KaMotionTrack::transitionWithLength(int a, int b, KaMotion* out, const KtInterpCurve* curve,
                                         StepCallback callback, float length, void* userData) {
    if (!motion || !mapping || !out || out == motion) return false;
    if (!acceptLength(length)) return false;
    // The last in-between id, a + length - 1, must be an int.
    const float lastPosition = static_cast<float>(a) + length - 1;
    if (!std::isfinite(length) || !(lastPosition >= static_cast<float>(INT_MIN)) ||
        !(lastPosition < static_cast<float>(INT_MAX)))
        return false;
    const KaMotion& m = *motion;
    kaAppendFrameRange(*out, m, firstFrameId(), a);
    // Unlike transition, the blends run up to b itself. With a = 10, b = 40 and length 5, ids 11
    // to 14 are blended at 1/4 to 4/4, the last at b. Length 3.5 gives a span of 2.5, so only ids
    // 11 and 12 are made, at 0.4 and 0.8.
    const float span = length - 1;
    if (span >= 1) {
        for (long long k = 1; static_cast<float>(k) <= span; ++k) {
            if (!fitsInt(a + k)) return false;
            const int id = static_cast<int>(a + k);
            if (callback && !callback(*this, *out, userData, id, static_cast<float>(k))) return false;
            if (!appendBlend(*out, m, *mapping, a, b, curve, static_cast<float>(k) / span, id)) return false;
        }
    }
    const int last = static_cast<int>(lastPosition);
    int from = m.nextFrameId(b, 1);
    // Without this return, the -1 that marks the end would enter the distance below as if it were
    // an id.
    if (from == -1) return true;
    // The first frame after b keeps its distance from b: with last = 14 and b = 40, frame 43
    // becomes 17.
    const long long shiftedTo = static_cast<long long>(last) + (static_cast<long long>(from) - b);
    if (!fitsInt(shiftedTo)) return false;
    int to = static_cast<int>(shiftedTo);
    kaAppendShiftedFrames(from, m, to, *out);
    return true;
}

bool KaMotionTrack::easedTransition(int a, int b, int n, KaMotion* out, Callback callback, float speedA, float speedB,
                                    void* userData) {
    // The formulas below divide by n - 1, which is zero for n = 1.
    if (n <= 1) return transition(a, b, n, out, nullptr, callback, userData);
    const float distance = static_cast<float>(b) - static_cast<float>(a);
    const float span = static_cast<float>(n - 1);
    // These coefficients make h run from 0 at x = 0 to distance at x = span, with slope speedA at
    // the start and speedB at the end. For distance 30, span 30 and both speeds 1, both come out 0
    // and h is simply x.
    const float cubic = (-2 * distance / span + speedA + speedB) / span;
    const float quadratic = 3 * distance / span - 2 * speedA - speedB;
    KtInterpFloatArrayCurve ease;
    // A sample holds the share of the distance still to go. The fill sets the first to 1 and the
    // next line sets the last to 0, so the loop computes only those between.
    ease.samples.resizeFill(kEaseSamples, 1.0f);
    ease.samples.data[kEaseSamples - 1] = 0;
    // With a equal to b every position is a; the samples stay 1 there.
    for (int i = 1; distance != 0 && i < kEaseSamples - 1; ++i) {
        const float x = static_cast<float>(i) * span / static_cast<float>(kEaseSamples - 1);
        float h = (((x * cubic + quadratic) * x) / span + speedA) * x;
        // Speeds that are high for the distance can make the cubic overshoot; the two clamps keep
        // a forward transition between a and b.
        if (h < 0) h = 0;
        if (h > distance) h = distance;
        ease.samples.data[i] = 1 - h / distance;
    }
    return transition(a, b, n, out, &ease, callback, userData);
}

bool KaMotionTrack::easedTransitionForRates(int a, int b, KaMotion* out, Callback callback, void* userData,
                                            float rateA, float rateB) {
    // A transition runs forwards only; a short backwards one would still
    // have a positive length and repeat frames.
    if (b < a) {
        // For example, a = 11 and b = 10 at rates of 4 would give -0.25 + 1.5 = 1.25, hence a
        // length of 1.
        reportRefusedLength();
        return false;
    }
    // The length is checked as the whole number of frames that is made.
    const int length = kaTransitionLength(a, b, rateA, rateB);
    // Zero is refused here, including the 0 that stands for a result that is not a number; passed
    // on, it would make transition cut the frames out.
    if (!acceptLength(length)) return false;
    return easedTransition(a, b, length, out, callback, rateA, rateB, userData);
}

// --- Free functions ----------------------------------------------------------------------

int kaTransitionLength(int a, int b, float rateA, float rateB) {
    const double length = transitionFrames(a, b, rateA, rateB);
    // This must come first: a NaN fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(length)) return 0;
    if (length >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (length <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(length);
}

bool kaFrameAtPosition(KaFrame& out, const KaMotion& motion, const KaMapping& mapping, int a, int b,
                       const KtInterpCurve* curve, float t) {
    const float u = curve ? curve->evaluate(t) : t;
    const float p = static_cast<float>(a) + static_cast<float>(static_cast<long long>(b) - a) * u;
    // The negated test also refuses a NaN. The upper bound is strict because INT_MAX rounds up to
    // 2^31 as a float, which no longer fits an int.
    if (!(p >= static_cast<float>(INT_MIN) && p < static_cast<float>(INT_MAX))) return false;
    const int whole = static_cast<int>(p);
    const float fraction = p - static_cast<float>(whole);
    const KaFrame* at = motion.frame(whole);
    if (!at) return false;
    // A position between ids needs exactly the next id, not the next existing frame, so a gap
    // there makes the call fail. With a = 10, b = 40 and u = 0.25, p is 17.5 and frames 17 and 18
    // are blended by 0.5.
    if (fraction > 0) {
        const KaFrame* next = whole < INT_MAX ? motion.frame(whole + 1) : nullptr;
        if (!next) return false;
        out.assign(*at);
        out.interpolate(*at, *next, mapping, false, fraction);
        return true;
    }
    out.assign(*at);
    return true;
}

int kaAppendFrameRange(KaMotion& out, const KaMotion& source, int from, int to) {
    AppendSink sink(out, source);
    int id = source.frame(from) ? from : source.nextFrameId(from, 1);
    // The end marker -1 has to be tested by itself, since it would pass id <= to for any to of -1
    // or more.
    while (id != -1 && id <= to) {
        sink.add(*source.frame(id));
        id = source.nextFrameId(id, 1);
    }
    return id;
}

void kaAppendShiftedFrames(int& from, const KaMotion& source, int& to, KaMotion& out) {
    // When out is the source, the copies reach it only as the sink is destroyed on return, so the
    // walk below sees just the original frames.
    AppendSink sink(out, source);
    while (from != -1) {
        const KaFrame* frame = source.frame(from);
        // An id without a frame leaves from and to as they stand, whereas running out of int range
        // sets from to -1.
        if (!frame) return;
        KaFrame copy(*frame);
        copy.id = to;
        sink.add(copy);
        const int next = source.nextFrameId(from, 1);
        // Source ids 40, 41 and 45 with to = 14 become 14, 15 and 19. After the last frame next is
        // -1, so the sum is no frame's id and the loop ends.
        const long long shifted = static_cast<long long>(to) + (static_cast<long long>(next) - from);
        if (!fitsInt(shifted)) {
            from = -1;
            return;
        }
        to = static_cast<int>(shifted);
        from = next;
    }
}
