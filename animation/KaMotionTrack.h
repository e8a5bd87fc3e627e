// KaMotionTrack: a motion bound to the model and mapping it animates and
// placed in the world by a translation, rotation and scale. A transition
// builds a new motion that runs the track's motion up to frame a, moves on
// to frame b through generated in-between frames (linearly, along a curve,
// or with a cubic ease between two speeds) and then goes on with the rest of
// the motion; the track also tells where a body is at a frame.
//
//     KaMotionTrack track(&model, &mapping, &walk);
//     KaMotion shortened;
//     if (!track.easedTransitionForRates(10, 40, &shortened, nullptr, nullptr, 1, 1)) ...
//
// The track only points at its model, mapping and motion, which must stay
// alive while it is used; transitions never change the track's motion. The
// in-between frames are blends made by KaFrame::interpolate. The only
// message is the one for a transition length beyond what a motion can hold,
// "Unable to make the transition: its length must be a positive number of
// at most %d frames." on ktGlobalMessages, given before anything is made.
#pragma once

#include "math/KtCoordSystem.h"

class KaFrame;
class KaMapping;
class KaModel;
class KaMotion;
class KtInterpCurve;

class KaMotionTrack {
public:
    // Called before each generated in-between frame with its id; false
    // cancels the transition.
    using Callback = bool (*)(KaMotionTrack& track, KaMotion& out, void* userData, int frameId);
    // The same for transitionWithLength, with the step as well.
    using StepCallback = bool (*)(KaMotionTrack& track, KaMotion& out, void* userData, int frameId, float step);

    // Not owned.
    KaModel* model = nullptr;
    KaMapping* mapping = nullptr;
    KaMotion* motion = nullptr;
    // The placement: a point is scaled, rotated about X, Y and Z (radians)
    // and then translated.
    float translation[3] = {0, 0, 0};
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    // The motion's frame rate as last taken from it; -1 without a motion.
    float frameRate = -1;

    KaMotionTrack() = default;
    // A track of these three at the origin, unrotated and unscaled; the frame
    // rate is taken from the motion.
    KaMotionTrack(KaModel* trackModel, KaMapping* trackMapping, KaMotion* trackMotion);

    void setMapping(KaMapping* newMapping) { mapping = newMapping; }
    // With a motion whose FRAME_RATE tag gives a rate, frameRate becomes it
    // (otherwise it keeps its value); without a motion -1.
    void updateFrameRate();
    // The id of the motion's first or last frame; -1 without a motion or
    // frames.
    [[nodiscard]] int firstFrameId() const;
    [[nodiscard]] int lastFrameId() const;
    // The first frame id above id; -1 when there is none.
    [[nodiscard]] int nextFrameId(int id) const;

    // out := the placement matrix: scale, then rotations about X, Y and Z,
    // then the translation (row vectors).
    void placement(KtCoordSystem& out) const;
    // out := the body's global coordinate system at the motion's frame with
    // that id (kaScaledBodyGlobalAtFrame), the identity when the motion has
    // no such frame; a track without model, mapping or motion gives the
    // body's global at rest. An id that names no body of the model stands
    // for the root.
    void bodyGlobal(KtCoordSystem& out, int bodyId, int frameId) const;

    // Writes into out (expected empty): the motion's frames up to a, n - 2
    // in-between frames at the positions of curve (linear without one) from a
    // to b, frame b as a + n - 1 and the rest of the motion after it keeping
    // its id gaps. n = 1 puts one frame half-way in place of a to b, n <= 0
    // cuts a to b out. False when the callback cancels (the frames so far
    // stay), when the track has no motion or mapping, when out is the track's
    // own motion, when a frame a blend needs is missing or when the ids would
    // leave the range of int. An n above kaMaxFrameId is refused with the
    // length message.
    bool transition(int a, int b, int n, KaMotion* out, const KtInterpCurve* curve, Callback callback,
                    void* userData);
    // The same with length - 1 steps from a to b: in-between frames a + 1 to
    // a + length - 1 (at most), then the frames after b. A length that is
    // not a positive number of at most kaMaxFrameId frames is refused with
    // the length message.
    bool transitionWithLength(int a, int b, KaMotion* out, const KtInterpCurve* curve, StepCallback callback,
                              float length, void* userData);
    // transition with a cubic ease that leaves a with speedA and reaches b
    // with speedB (frame ids per output frame); n <= 1 uses no curve.
    bool easedTransition(int a, int b, int n, KaMotion* out, Callback callback, float speedA, float speedB,
                         void* userData);
    // easedTransition with n := kaTransitionLength (a, b, rateA, rateB) and the
    // rates as speeds. A b below a, and an n that is not a positive number of
    // at most kaMaxFrameId frames, are refused with the length message before
    // anything is made.
    bool easedTransitionForRates(int a, int b, KaMotion* out, Callback callback, void* userData, float rateA,
                                 float rateB);
};

// The number of frames that covers a to b at the mean of the two rates:
// (b - a) / ((rateA + rateB) / 2) + 1.5, truncated. A result beyond the
// range of int is clamped to it; a result that is not a number gives 0.
[[nodiscard]] int kaTransitionLength(int a, int b, float rateA, float rateB);
// out := the frame at position t between frames a and b of the motion:
// u := curve (t) (t without a curve), p := a + (b - a) · u; out becomes
// frame floor-by-truncation p, blended with the next frame by the fraction
// of p. False, out unchanged, when p is not a number within the range of
// int or a frame it needs is missing.
bool kaFrameAtPosition(KaFrame& out, const KaMotion& motion, const KaMapping& mapping, int a, int b,
                       const KtInterpCurve* curve, float t);
// Appends to out copies of the source's frames from the frame from (or the
// first one after it) up to id to; returns the first id not copied, -1 at
// the end of the source.
int kaAppendFrameRange(KaMotion& out, const KaMotion& source, int from, int to);
// Appends to out copies of the source's frames from the frame from to the
// end, the first renumbered to and each later one keeping its id distance
// to the one before. Ends early at an id that names no frame or where the
// new ids would leave the range of int.
void kaAppendShiftedFrames(int& from, const KaMotion& source, int& to, KaMotion& out);
