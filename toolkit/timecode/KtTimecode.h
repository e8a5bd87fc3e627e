// Timecode: a time of day in hours, minutes, seconds and frames at a frame
// rate, optionally counted in the 29.97 drop-frame scheme and optionally with
// a fraction of a frame. Motion frames store it in its 32-bit packed form
// (KtPackedTimecode); the text form is "hh:mm:ss:ff", with ';' before the
// frames for drop frame, an optional ".ffff" fraction and an optional "/rate".
//
//     KtPackedTimecode code;
//     if (ktParseTimecode("10:00:00:00/30", &code, true)) ...   // messages on ktGlobalMessages
//     KtStr text = ktFormatTimecode(ktAddTimecodeFrames(code, 1), true);  // "10:00:00:01/30"
#pragma once

#include "toolkit/strings/KtStr.h"

#include <cstdint>

// The packed form: ((hour × 565200 + minute × 9420 + second × 157 + frame) ×
// 158 + rate) in 32-bit arithmetic, a mixed-radix number whose digits are the
// rate (base 158), the frame (base 157), the second and the minute (base 60).
// Every valid timecode packs below 2^31, so packed codes also order as ints.
using KtPackedTimecode = std::uint32_t;

// The four fields of a timecode, in the order in which binary motion records
// store them.
enum KtTimecodePart : int {
    ktTimecodePartHour = 1,
    ktTimecodePartMinute = 2,
    ktTimecodePartSecond = 3,
    ktTimecodePartFrame = 4,
};

// Hours 0-23, minutes and seconds 0-59, frames 0 to rate - 1 (0-156 when no
// rate is given); rate is frames per second, 0 for no rate.
struct KtTimecode {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int frame = 0;
    int rate = 0;

    // hour × 3600 + minute × 60 + second + frame / rate; frames count only
    // with a rate above 0.
    [[nodiscard]] double seconds(int rate) const;
    // Frames since midnight at the rate. With dropFrame the two frame numbers
    // that the 29.97 drop-frame count skips at the start of every minute but
    // each tenth are left out.
    [[nodiscard]] int frameCount(int rate, bool dropFrame = false) const;
    // Sets every field from a count of frames since midnight; counts outside
    // one day wrap around it, so the hour is always 0-23. A rate of 0 or less
    // cannot count frames: the timecode becomes 00:00:00:00 with that rate.
    void setFrameCount(int frames, int rate, bool dropFrame);
    // setFrameCount with floor(rate × seconds) and no drop frame.
    void setSeconds(int rate, double seconds);
    // One frame forward or back, carrying into the seconds, minutes and hours;
    // the hour runs from 23 to 0 and back.
    void increment(int rate);
    void decrement(int rate);
    // Brings fields that an addition took past their maximum (rate - 1, 59,
    // 59, 23; 156 for the frame without a rate) back by subtracting
    // maximum + 1 once and carrying 1 into the next field; a carry out of
    // the hour is dropped.
    void carry(int rate);
    // Whether the part's field lies in 0..ktTimecodePartMax(part, rate).
    [[nodiscard]] bool isPartValid(KtTimecodePart part) const;
    // Hour, minute, second and frame are each valid.
    [[nodiscard]] bool isValid() const;
    void pack(KtPackedTimecode* out) const;
};

// A packed timecode with a fraction of a frame (0 to below 1 in the values
// this system computes); ordered by code (as a signed int), then fraction.
struct KtFractionalTimecode {
    KtPackedTimecode code = 0;
    float fraction = 0;

    bool operator==(const KtFractionalTimecode& other) const {
        return code == other.code && fraction == other.fraction;
    }
    bool operator<(const KtFractionalTimecode& other) const;
};

// The known timecode of a motion frame.
struct KtTimecodeFrame {
    KtPackedTimecode timecode = 0;
    int frameId = 0;
};

// --- Packing -------------------------------------------------------------
[[nodiscard]] KtPackedTimecode ktPackTimecode(int hour, int minute, int second, int frame, int rate);
// Reads the code as a signed int and splits it into the five fields.
void ktUnpackTimecode(KtPackedTimecode code, KtTimecode* out);
// The rate part of a code.
[[nodiscard]] int ktTimecodeRate(KtPackedTimecode code);
// Replaces the rate part of *code.
void ktSetTimecodeRate(KtPackedTimecode* code, int rate);

// --- Parts ---------------------------------------------------------------
// part - 1 and index + 1; any other value aborts the process.
[[nodiscard]] int ktTimecodePartIndex(KtTimecodePart part);
[[nodiscard]] KtTimecodePart ktTimecodePartFromIndex(int index);
// 23, 59, 59 and rate - 1 (156 for a rate of 0) for the four parts; any value
// above 4 gives 0. A part of 0 or less writes "Invalid timecode part." to
// standard error and aborts the process.
[[nodiscard]] int ktTimecodePartMax(KtTimecodePart part, int rate);
// "hour", "minute", "second" or "frame", in a buffer that the next call
// rewrites; a value above 4 gives the text of the previous call. A part of 0
// or less aborts as in ktTimecodePartMax.
[[nodiscard]] const char* ktTimecodePartName(KtTimecodePart part);

// --- Text ----------------------------------------------------------------
// "hh:mm:ss:ff" (';' before the frames with dropFrame), then, unless the
// fraction is -1, its four decimals from the point on (".2500"), then "/rate"
// when withRate is set and the rate is above 0. A non-finite fraction adds
// nothing. Numbers are written in the classic "C" form.
[[nodiscard]] KtStr ktFormatTimecode(const KtTimecode& timecode, bool dropFrame, bool withRate, float fraction);
[[nodiscard]] KtStr ktFormatTimecode(const KtPackedTimecode& code, bool dropFrame, bool withRate, float fraction);
// Without drop frame and without fraction.
[[nodiscard]] KtStr ktFormatTimecode(const KtTimecode& timecode, bool withRate);
[[nodiscard]] KtStr ktFormatTimecode(const KtPackedTimecode& code, bool withRate);

// Parses the text form: *fraction becomes -1 without ".fraction", *dropFrame
// tells whether ';' stood before the frames. Without "/rate" the rate is 0
// and frames may be 0-156. On failure the result is false and, when report is
// set, the reason is pushed onto ktGlobalMessages; the fields read before the
// failure stay stored in *out, and its rate keeps its old value. Safe on
// untrusted text.
[[nodiscard]] bool ktParseTimecode(const char* text, KtTimecode* out, float* fraction, bool* dropFrame, bool report);
[[nodiscard]] bool ktParseTimecode(const char* text, KtTimecode* out, bool report);
// The packed forms parse into a zeroed timecode and store its packed code in
// *out only on success.
[[nodiscard]] bool ktParseTimecode(const char* text, KtPackedTimecode* out, float* fraction, bool* dropFrame,
                                   bool report);
[[nodiscard]] bool ktParseTimecode(const char* text, KtPackedTimecode* out, bool report);

// --- Arithmetic ----------------------------------------------------------
// The code moved by frames at its own rate, without drop frame, wrapping at
// midnight. A code without a rate is returned unchanged.
[[nodiscard]] KtPackedTimecode ktAddTimecodeFrames(KtPackedTimecode code, int frames);
// a's seconds minus b's, at the given rate or at each code's own rate, taken
// within half a day (86400 is added or subtracted beyond ±43200).
[[nodiscard]] double ktTimecodeSecondsBetween(KtPackedTimecode a, KtPackedTimecode b, int rate);
[[nodiscard]] double ktTimecodeSecondsBetween(KtPackedTimecode a, KtPackedTimecode b);
// The timecode at t between (a, fractionA) and (b, fractionB), taking two
// different codes to be consecutive frames: f = (1 - t) × fractionA +
// t × (fractionB + 1); f of 1 or more gives b with f - 1, else a with f.
void ktInterpolateFractionalTimecode(KtPackedTimecode* code, float* fraction, KtPackedTimecode a,
                                     KtPackedTimecode b, float fractionA, float fractionB, float t);
// -1, 0 or 1 by hour, minute, second and frame; the rates are ignored.
[[nodiscard]] int ktCompareTimecodes(KtPackedTimecode a, KtPackedTimecode b);

// The timecode at frame of a stripe that holds the text's timecode at
// textFrame and advances timecodeRate / frameRate timecode frames per frame.
// The text is parsed without messages (a text that does not parse starts from
// the fields read before the failure); the result carries the nominal rate
// floor(timecodeRate + 0.5). *fraction, when given, receives the fraction of
// a timecode frame.
[[nodiscard]] KtPackedTimecode ktTimecodeAtFrame(const char* text, bool dropFrame, int textFrame, int frame,
                                                 float* fraction, float timecodeRate, float frameRate);
