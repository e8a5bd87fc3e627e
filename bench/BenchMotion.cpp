// Writing and reading a generated motion file in the text and the binary
// form, then cropping it and deleting half of its frames: 500,000 frames of
// 100 system variables per scale (a million at scale 2), every frame with a
// master timecode and every tenth with tags. The value lines (text) and the
// fixed-size records (binary) show whether the number formatting, the
// number reading and the frame appends grow linearly (the format runs write
// to a stream that keeps nothing, apart from the disk); the edits whether
// they move each frame once.
#include "Bench.h"
#include "BenchSupport.h"

#include "animation/KaMotion.h"
#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include <unistd.h>

namespace {

KaMotion generateMotion(int scale) {
    bench::Numbers numbers(1999);
    const int frameCount = 500000 * scale;
    KaMotion motion(100, frameCount);
    for (int i = 0; i < frameCount; ++i) {
        KaFrame& frame = *motion.frames.data[i];
        for (KaVar& var : frame) var.value = numbers.unit() * 4 - 2;
        const int frameOfDay = i / 2;  // two motion frames per timecode frame
        frame.setTimecode("master", ktPackTimecode(1, frameOfDay / 1800 % 60, frameOfDay / 30 % 60, frameOfDay % 30, 30),
                          0);
        if (i % 10 == 0) KaTagValueList::set(frame.tags, "take", "walk cycle 3");
    }
    motion.setFrameRate(60);
    motion.setTimecodeRate(30);
    return motion;
}

// The scratch file of one workload, named for the form.
std::string scratchFile(const char* name, int format) {
    return bench::scratchPath(name, format == kaMotionBinaryFormat ? ".bmot" : ".mot");
}

// "<frames> frames of <values> values", with ", FAILED" after a failure.
std::string note(const KaMotion& motion, bool failed) {
    char text[96];
    std::snprintf(text, sizeof text, "%d frames of %d values%s", motion.frames.count, motion.variableCount,
                  failed ? ", FAILED" : "");
    return text;
}

bench::Result writeMotion(int scale, int format) {
    KaMotion motion = generateMotion(scale);
    motion.format = format;
    const std::string path = scratchFile("bench-motion-write", format);
    const double start = bench::now();
    const bool saved = motion.save(path.c_str(), &ktGlobalMessages);
    const double seconds = bench::now() - start;
    const double megabytes = static_cast<double>(bench::fileSize(path)) / 1e6;
    unlink(path.c_str());
    const std::string text = note(motion, !saved);
    ktGlobalMessages.clear();
    return {seconds, megabytes, text};
}

// A stream buffer that counts the bytes written to it and keeps none.
class CountingBuffer : public std::streambuf {
public:
    long long bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += n;
        return n;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
        return traits_type::not_eof(c);
    }
};

// Writing without the file: the formatting alone, apart from the disk.
bench::Result formatMotion(int scale, int format) {
    KaMotion motion = generateMotion(scale);
    motion.format = format;
    CountingBuffer counter;
    std::ostream out(&counter);
    const double start = bench::now();
    const bool written = motion.write(out, &ktGlobalMessages);
    const double seconds = bench::now() - start;
    const std::string text = note(motion, !written);
    ktGlobalMessages.clear();
    return {seconds, static_cast<double>(counter.bytes) / 1e6, text};
}

bench::Result readMotion(int scale, int format) {
    const std::string path = scratchFile("bench-motion-read", format);
    int expectedFrames = 0;
    {
        KaMotion written = generateMotion(scale);
        written.format = format;
        expectedFrames = written.frames.count;
        if (!written.save(path.c_str(), &ktGlobalMessages)) return {0, 0, "FAILED to write the input"};
    }
    const double megabytes = static_cast<double>(bench::fileSize(path)) / 1e6;
    KaMotion motion;
    const double start = bench::now();
    motion.load(path.c_str());
    const double seconds = bench::now() - start;
    unlink(path.c_str());
    const std::string text = note(motion, ktErrorPending() || motion.frames.count != expectedFrames);
    ktGlobalMessages.clear();
    return {seconds, megabytes, text};
}

bench::Result cropMotion(int scale) {
    KaMotion motion = generateMotion(scale);
    const int frameCount = motion.frames.count;
    const double start = bench::now();
    motion.crop(frameCount / 10 + 1, frameCount - frameCount / 10, true);
    const double seconds = bench::now() - start;
    const bool failed = motion.frames.count != frameCount - 2 * (frameCount / 10) || motion.frames.data[0]->id != 1;
    return {seconds, 0, note(motion, failed)};
}

bench::Result deleteHalfOfMotion(int scale) {
    KaMotion motion = generateMotion(scale);
    const int frameCount = motion.frames.count;
    const double start = bench::now();
    const int deleted = motion.deleteEvenFrames(1, frameCount, true);
    const double seconds = bench::now() - start;
    const bool failed = deleted != frameCount / 2 || motion.frames.count != frameCount - frameCount / 2;
    return {seconds, 0, note(motion, failed)};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"motion/write text", {1, 2}, [](int scale) {
                                        return writeMotion(scale, kaMotionTextFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/format text", {1, 2}, [](int scale) {
                                        return formatMotion(scale, kaMotionTextFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/read text", {1, 2}, [](int scale) {
                                        return readMotion(scale, kaMotionTextFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/write binary", {1, 2}, [](int scale) {
                                        return writeMotion(scale, kaMotionBinaryFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/format binary", {1, 2}, [](int scale) {
                                        return formatMotion(scale, kaMotionBinaryFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/read binary", {1, 2}, [](int scale) {
                                        return readMotion(scale, kaMotionBinaryFormat);
                                    }});
BENCHMARK_REGISTER(bench::Benchmark{"motion/crop", {1, 2}, cropMotion});
BENCHMARK_REGISTER(bench::Benchmark{"motion/delete half", {1, 2}, deleteHalfOfMotion});
