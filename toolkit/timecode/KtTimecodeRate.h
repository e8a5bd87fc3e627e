// The supported timecode rates, their names ("29.97df") and their frame
// rates, and the lookups from a name or a frame rate to a rate. The NTSC
// rates are single-precision quotients of the whole rate and 1.001.
#pragma once

#include "toolkit/strings/KtStr.h"

// In ascending order of frame rate; 29.97 drop frame shares the frame rate of
// 29.97. ktTimecodeRateNone is not a rate and no lookup gives it;
// ktTimecodeRateUnsupported stands for a name or frame rate not in the table.
enum KtTimecodeRate : int {
    ktTimecodeRate23_976 = 0,
    ktTimecodeRate24 = 1,
    ktTimecodeRate25 = 2,
    ktTimecodeRate29_97 = 3,
    ktTimecodeRate29_97DropFrame = 4,
    ktTimecodeRate30 = 5,
    ktTimecodeRate47_952 = 6,
    ktTimecodeRate48 = 7,
    ktTimecodeRate59_94 = 8,
    ktTimecodeRate60 = 9,
    ktTimecodeRateNone = 10,
    ktTimecodeRateUnsupported = 11,
};

// "23.976", "24", "25", "29.97", "29.97df", "30", "47.952", "48", "59.94" or
// "60"; the null string for any other value.
[[nodiscard]] KtStr ktTimecodeRateName(int rate);
// The frames per second of a rate; 0 for any other value.
[[nodiscard]] float ktTimecodeRateFps(int rate);
// The frames per second and whether the rate is 29.97 drop frame.
void ktTimecodeRateInfo(int rate, float* fps, bool* dropFrame);
// The rate whose name equals the text exactly (case matters, nothing is
// trimmed); ktTimecodeRateUnsupported for any other text and the null string.
[[nodiscard]] int ktTimecodeRateFromName(const KtStr& name);
// The rate whose frame rate lies within 0.0001 of fps, among the drop-frame
// rate with dropFrame and among all others without. When none does: with
// strict ktTimecodeRateUnsupported, else the fastest rate below fps
// (ktTimecodeRateUnsupported when none lies below).
[[nodiscard]] int ktTimecodeRateFromFps(bool dropFrame, bool strict, float fps);
// fps when it is a supported frame rate; otherwise the 29.97 frame rate with
// dropFrame, 60 above 60, and else the next supported frame rate above fps
// (23.976 below every rate).
[[nodiscard]] float ktSupportedFrameRate(bool dropFrame, float fps);
