// Fuzz target of the prediction file: the input is a whole file. The format
// has no writer; the frame it holds is written as a text and as a binary
// motion file, and each must read again without error and write the same
// bytes again.
#include "MotionFuzzing.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    std::istringstream in(fuzz::inputText(data, size));
    KaMotion motion;
    motion.readPrediction(in, true);
    if (fuzz::readFailed("KaMotion::readPrediction")) return 0;
    fuzz::checkMotionRoundTrip(motion, kaMotionTextFormat);
    fuzz::checkMotionRoundTrip(motion, kaMotionBinaryFormat);
    return 0;
}
