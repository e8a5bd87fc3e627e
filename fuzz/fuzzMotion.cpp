// Fuzz target of the text motion file (fuzz_text_motion) or, built with
// FUZZ_BINARY_MOTION set, of the binary one (fuzz_binary_motion): the input
// is a whole file. What the reader accepts is written in both motion file
// formats; each written file must read again without error and write the
// same bytes again.
#include "MotionFuzzing.h"

namespace {

constexpr int inputFormat = FUZZ_BINARY_MOTION ? kaMotionBinaryFormat : kaMotionTextFormat;
constexpr int otherFormat = FUZZ_BINARY_MOTION ? kaMotionTextFormat : kaMotionBinaryFormat;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaMotion motion;
    if (!fuzz::readMotionOfFormat(fuzz::inputText(data, size), inputFormat, motion)) return 0;
    fuzz::checkMotionRoundTrip(motion, inputFormat);
    fuzz::checkMotionRoundTrip(motion, otherFormat);
    return 0;
}
