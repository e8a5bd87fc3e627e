// The animation files and conversions besides the motion files: mappings of
// 50,000 body maps per scale (written, read, compacted, compared ten times), scaling
// files of 50,000 scalings per scale, prediction files of 500,000 value
// lines per scale, and the two motion conversions over 50,000 frames per
// scale of a 60-body model, which show whether the per-frame work stays
// constant (one source table reused per call).
#include "Bench.h"
#include "BenchModels.h"
#include "BenchSupport.h"

#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "animation/kaBodyMotionChange.h"
#include "animation/kaMotionConversion.h"
#include "model/KaModel.h"
#include "toolkit/messages/ktMessages.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// --- Mappings ----------------------------------------------------------------------

// count body maps of six channels each; ty is undriven, so the ids in use
// have gaps for compaction to close.
void fillMapping(KaMapping& mapping, int count) {
    KtList<int> codes;
    for (int code : {1, 2, 3, 6, 5, 4}) codes.append(code);
    for (int body = 1; body <= count; ++body) {
        const int first = 6 * (body - 1);
        KtList<int> ids;
        for (int k = 1; k <= 6; ++k) ids.append(k == 2 ? 0 : first + k);
        mapping.addBodyMap(new KaUnlockedBodyMap(body, codes, ids));
    }
    mapping.recountVariables();
}

int bodyMapCount(int scale) { return 50000 * scale; }

// "<count> <unit>", with ", FAILED" after a failure.
std::string countNote(int count, const char* unit, bool failed) {
    char text[64];
    std::snprintf(text, sizeof text, "%d %s%s", count, unit, failed ? ", FAILED" : "");
    return text;
}

// The file text that the set's writer gives.
template <class Set>
std::string fileText(const Set& set) {
    std::ostringstream out;
    set.write(out);
    return out.str();
}

// Times writing a set of count entries that fill builds.
template <class Set>
bench::Result timeWrite(int count, const char* unit, void (*fill)(Set&, int)) {
    Set set;
    fill(set, count);
    const double start = bench::now();
    const std::string text = fileText(set);
    const double seconds = bench::now() - start;
    const std::string note = countNote(count, unit, ktErrorPending());
    ktGlobalMessages.clear();
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

// Times reading the text of such a set back; a failure, or another number
// of entries than countOf finds, marks the note.
template <class Set>
bench::Result timeRead(int count, const char* unit, void (*fill)(Set&, int), int (*countOf)(const Set&)) {
    std::string text;
    {
        Set written;
        fill(written, count);
        text = fileText(written);
    }
    Set set;
    std::istringstream in(text);
    const double start = bench::now();
    set.read(in, false);
    const double seconds = bench::now() - start;
    const std::string note = countNote(countOf(set), unit, ktErrorPending() || countOf(set) != count);
    ktGlobalMessages.clear();
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

int bodyMapsOf(const KaMapping& mapping) { return mapping.bodyMaps.count; }

bench::Result writeMapping(int scale) { return timeWrite(bodyMapCount(scale), "body maps", fillMapping); }

bench::Result readMapping(int scale) { return timeRead(bodyMapCount(scale), "body maps", fillMapping, bodyMapsOf); }

bench::Result compactMapping(int scale) {
    KaMapping mapping;
    fillMapping(mapping, bodyMapCount(scale));
    const double start = bench::now();
    const KtDArray<int> used = mapping.compactVariableIds();
    const double seconds = bench::now() - start;
    const bool failed = mapping.variableCount != 5 * bodyMapCount(scale) || used.count != mapping.variableCount;
    return {seconds, 0, countNote(mapping.bodyMaps.count, "body maps", failed)};
}

bench::Result compareMappings(int scale) {
    KaMapping mapping;
    fillMapping(mapping, bodyMapCount(scale));
    const KaMapping copy(mapping);
    // Ten comparisons, so that the time is well above the clock's noise.
    const double start = bench::now();
    bool equal = true;
    for (int i = 0; i < 10; ++i) equal = mapping.equals(copy) && equal;
    const double seconds = bench::now() - start;
    return {seconds, 0, countNote(mapping.bodyMaps.count, "body maps", !equal)};
}

// --- Scalings ----------------------------------------------------------------------

int scalingCount(int scale) { return 50000 * scale; }

void fillScaling(KaScaling& set, int count) {
    bench::Numbers numbers(77);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int body = 1; body <= count; ++body) {
        KaBodyScaling scaling;
        scaling.bodyId = body;
        scaling.setRotation(identity);
        scaling.scalingVector = KtPoint{1 + numbers.unit(), 1 + numbers.unit(), 1 + numbers.unit()};
        scaling.otoCorrection = KtPoint{numbers.unit(), numbers.unit(), numbers.unit()};
        set.add(scaling);
    }
    set.scalingCount = count;
}

int scalingsOf(const KaScaling& set) { return set.scalingCount; }

bench::Result writeScaling(int scale) { return timeWrite(scalingCount(scale), "scalings", fillScaling); }

bench::Result readScaling(int scale) { return timeRead(scalingCount(scale), "scalings", fillScaling, scalingsOf); }

// --- Prediction files ----------------------------------------------------------------

bench::Result readPrediction(int scale) {
    const int lines = 500000 * scale;
    bench::Numbers numbers(5);
    std::string text = "Kel System Variable Prediction File\nv1.00\n Results for frame 1\n    Value      #   Description\n";
    char line[64];
    for (int id = 1; id <= lines; ++id) {
        std::snprintf(line, sizeof line, "    %-9.8g %-3d\n", static_cast<double>(numbers.unit() * 4 - 2), id);
        text += line;
    }
    KaMotion motion;
    std::istringstream in(text);
    const double start = bench::now();
    motion.readPrediction(in, true);
    const double seconds = bench::now() - start;
    char note[64];
    std::snprintf(note, sizeof note, "%d value lines%s", motion.variableCount,
                  ktErrorPending() || motion.variableCount != lines ? ", FAILED" : "");
    ktGlobalMessages.clear();
    return {seconds, static_cast<double>(text.size()) / 1e6, note};
}

// --- Conversions --------------------------------------------------------------------

constexpr int kBodies = 60;

// Small rotations and translations, so that every pose can be solved back.
void fillMotion(KaMotion& motion, int frameCount, int variables) {
    bench::Numbers numbers(11);
    KaMotion generated(variables, frameCount);
    for (KaFrame* frame : generated.frames)
        for (KaVar& var : *frame) var.value = numbers.unit() * 0.5f - 0.25f;
    motion.assign(generated);
}

int conversionFrames(int scale) { return 50000 * scale; }

// The input of both conversions: the model, its mapping and a motion of
// frames frames, each made once per run.
struct ConversionInput {
    KaModel model;
    KaMapping mapping;
    KaMotion source;

    explicit ConversionInput(int frames) {
        // 60 bodies below the root, each the child of body (id - 1) / 2; six
        // driven channels per body: 360 variables.
        bench::addBodies(model, kBodies, [](int id) { return (id - 1) / 2; });
        bench::addBodyMaps(mapping, kBodies);
        fillMotion(source, frames, mapping.variableCount);
    }
};

constexpr const char* kFramesUnit = "frames of 60 bodies";

bench::Result convertBetweenModels(int scale) {
    ConversionInput input(conversionFrames(scale));
    KaMotion out;
    const double start = bench::now();
    kaConvertMotionBetweenModels(out, input.model, input.mapping, input.source, input.model, input.mapping,
                                 1.0f, false, false, KaSolveOptions{}, 0.1f, false);
    const double seconds = bench::now() - start;
    const bool failed = ktErrorPending() || out.frames.count != input.source.frames.count;
    ktGlobalMessages.clear();
    return {seconds, 0, countNote(out.frames.count, kFramesUnit, failed)};
}

bench::Result changeBodyMotion(int scale) {
    ConversionInput input(conversionFrames(scale));
    KaMotion destination(input.source);
    // Body 1 and its descendants take their poses from the same bodies of
    // another motion: the whole-pose copy, body by body and frame by frame.
    const KaBody* top = input.model.bodies.data[1];
    const double start = bench::now();
    kaChangeBodyMotion(top, input.mapping, destination, top, input.mapping, input.source, 1, conversionFrames(scale),
                       1, true, nullptr, 1, nullptr);
    const double seconds = bench::now() - start;
    const bool failed = ktErrorPending();
    ktGlobalMessages.clear();
    return {seconds, 0, countNote(destination.frames.count, kFramesUnit, failed)};
}

}  // namespace

BENCHMARK_REGISTER(bench::Benchmark{"mapping/write body maps", {1, 2}, writeMapping});
BENCHMARK_REGISTER(bench::Benchmark{"mapping/read body maps", {1, 2}, readMapping});
BENCHMARK_REGISTER(bench::Benchmark{"mapping/compact body maps", {1, 2}, compactMapping});
BENCHMARK_REGISTER(bench::Benchmark{"mapping/compare body maps", {1, 2}, compareMappings});
BENCHMARK_REGISTER(bench::Benchmark{"scaling/write", {1, 2}, writeScaling});
BENCHMARK_REGISTER(bench::Benchmark{"scaling/read", {1, 2}, readScaling});
BENCHMARK_REGISTER(bench::Benchmark{"prediction/read", {1, 2}, readPrediction});
BENCHMARK_REGISTER(bench::Benchmark{"conversion/between models", {1, 2}, convertBetweenModels});
BENCHMARK_REGISTER(bench::Benchmark{"conversion/change body motion", {1, 2}, changeBodyMotion});
