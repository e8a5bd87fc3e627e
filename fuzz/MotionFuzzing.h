// The round trip that the three motion targets share: a motion that its
// reader accepted is written in a motion file format, must read again
// without error, and must write the same bytes again.
#pragma once

#include "FuzzSupport.h"
#include "animation/KaMotion.h"

#include <sstream>

namespace fuzz {

// The motion file text of the motion in the format.
inline std::string writeMotion(const KaMotion& motion, int formatCode, bool* refused) {
    std::ostringstream out;
    KtMessageList list;
    KaMotion copy(motion);
    copy.format = formatCode;
    *refused = !copy.write(out, &list);
    return out.str();
}

// Writes the motion in the format; a refusal ends the check (the writer
// refuses with a message what the format cannot hold). The written file must
// read again and write the same bytes.
inline void checkMotionRoundTrip(const KaMotion& motion, int formatCode) {
    bool refused = false;
    const std::string firstWrite = writeMotion(motion, formatCode, &refused);
    if (refused) return;

    beginInput();
    std::istringstream in(firstWrite);
    KaMotion reread;
    reread.read(in);
    if (readFailed("KaMotion::read")) fail("motion round trip", "the written file does not read:\n" + firstWrite);
    if (reread.format != formatCode) fail("motion round trip", "the written file reads in another format");
    const std::string secondWrite = writeMotion(reread, formatCode, &refused);
    if (refused) fail("motion round trip", "the writer refuses what it wrote itself");
    expectSameBytes("motion round trip", firstWrite, secondWrite);
}

// The motion read from the input when its header names the format: the
// header check, then the body as KaMotion::read reads it. False for another
// format or a failed read.
inline bool readMotionOfFormat(const std::string& text, int formatCode, KaMotion& motion) {
    std::istringstream in(text);
    int code = 0;
    if (!KaMotion::readHeader(in, nullptr, &code) || code != formatCode) return false;
    motion.format = code;
    motion.readBody(in, code);
    return !readFailed("KaMotion::readBody");
}

}  // namespace fuzz
