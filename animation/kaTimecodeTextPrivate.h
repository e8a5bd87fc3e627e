// The text of a named timecode's tag as a frame reads it, for the frame's
// own timecode calls and for the motion's renormalizing of timecodes, which
// must take the same texts for timecodes.
#pragma once

#include "toolkit/strings/KtStr.h"
#include "toolkit/timecode/KtTimecode.h"

// Parses text (the value of a frame's timecode tag) into code and fraction
// (-1 without ".fraction"); false, both unchanged, for a null text or one
// that does not parse. Nothing is reported. Safe on untrusted text.
[[nodiscard]] bool kaParseTimecodeText(const KtStr& text, KtPackedTimecode& code, float& fraction);
