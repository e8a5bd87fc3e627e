// How the cost of the library's own operations grows where a program calls
// them on a large model or motion: the tag-value lists of a frame, the
// timecodes of a motion, the conversions' body look-ups, the model's and the
// text model data's operations on many bodies, materials and geometries, the
// frame copy of a motion and the walk over a list. Each call runs at n and at
// 8n, each in a fresh process of this program on one core (the child work
// "growth-call", started through "growth-run" of BenchGrowth.cpp, so that it
// has the same time bound), so that the peak memory is that of the process
// that makes the input and calls, and the time is the call's own: 8 is
// linear, 64 the square. A call whose result is not what the input asks for
// shows as FAILED with what is wrong.
#include "Bench.h"
#include "BenchGrowth.h"
#include "BenchModels.h"
#include "BenchProcesses.h"
#include "BenchSupport.h"

#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/kaBundleFile.h"
#include "animation/kaMotionConversion.h"
#include "model/KaModel.h"
#include "tests/tools/figmerge/ManyModelMerges.h"
#include "textmodel/KaModelData.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/messages/ktMessages.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace figmerge_test::many_models;
using bench::addBodies;
using bench::addBodyMaps;
using bench::numbered;

// What a call took, and what is wrong with its result ("" when nothing).
struct CallFigures {
    double seconds = 0;
    double cpuSeconds = 0;
    std::string failure;
};

double cpuSecondsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return bench::cpuSeconds(usage);
}

// Times call(); then check() says what is wrong with the result, and an
// error left on ktGlobalMessages is a failure as well.
template <class Call, class Check>
CallFigures timed(Call&& call, Check&& check) {
    CallFigures figures;
    const double cpuStart = cpuSecondsSoFar();
    const double start = bench::now();
    call();
    figures.seconds = bench::now() - start;
    figures.cpuSeconds = cpuSecondsSoFar() - cpuStart;
    figures.failure = check();
    if (figures.failure.empty() && ktErrorPending()) figures.failure = "an error on the message list";
    return figures;
}

// "" when the count is the expected one, else what it is.
std::string countCheck(const char* what, long long count, long long expected) {
    if (count == expected) return "";
    return std::string(what) + " " + std::to_string(count) + " instead of " + std::to_string(expected);
}

// --- Models -----------------------------------------------------------------------

// A unit quad of the body in the material, its vertices at x to x + 1.
KaPolygon quad(int bodyId, int materialId, float x) {
    KaPolygon polygon(bodyId, materialId);
    for (const KtPoint corner : {KtPoint{x, 0, 0}, KtPoint{x + 1, 0, 0}, KtPoint{x + 1, 1, 0}, KtPoint{x, 1, 0}})
        polygon.vertices.append(KaVertex(corner));
    return polygon;
}

void addMaterial(KaModel& model, int id, const std::string& name) {
    KaMaterial material;
    material.id = id;
    material.name = KtStr(name.c_str());
    model.addMaterialCopy(material);
}

// n bodies under the root, each a quad in the material "skin".
void fillBodiesOfAQuad(KaModel& model, int n) {
    addBodies(model, n, [](int) { return 0; });
    addMaterial(model, 1, "skin");
    for (int k = 1; k <= n; ++k) model.addPolygonCopy(k, quad(k, 1, 0));
}

// One body b1 of n quads, quad k in the material m<k> of id k.
void fillBodyOfQuadsInMaterials(KaModel& model, int n) {
    addBodies(model, 1, [](int) { return 0; });
    for (int k = 1; k <= n; ++k) addMaterial(model, k, numbered("m", k));
    for (int k = 1; k <= n; ++k) model.addPolygonCopy(1, quad(1, k, static_cast<float>(k)));
}

// A text model of n bodies b<k>, each a triangle in the material that
// materialOf(k) names; the materials are those the list gives, in order.
template <class MaterialOf>
KaModelData textModelOfBodies(int n, const std::vector<std::string>& materials, MaterialOf materialOf) {
    std::string text = header;
    for (int k = 1; k <= n; ++k) text += body(numbered("b", k), k);
    for (std::size_t k = 0; k < materials.size(); ++k) text += material(materials[k], std::to_string(k + 1));
    for (int k = 1; k <= n; ++k) text += triangle(numbered("b", k), materialOf(k));
    KaModelData data;
    std::istringstream in(text);
    data.readWithHeader(in, ".", false);
    return data;
}

KaModelData textModelOfBodiesInSkin(int n) {
    return textModelOfBodies(n, {"skin"}, [](int) { return std::string("skin"); });
}

// --- Motions ----------------------------------------------------------------------

// n tags t1 ... t<n> of the value "v", appended as they are (every tag is
// new), so that making the input costs no search.
KaTagValueList* tagsOf(int n) {
    auto* tags = new KaTagValueList;
    for (int k = 1; k <= n; ++k) tags->append(KaTagValue{KtStr(numbered("t", k).c_str()), KtStr("v")});
    return tags;
}

// The text motion file of one frame of one value whose tag line holds n tags.
std::string motionFileOfTags(int n) {
    KaMotion motion(1, 1);
    motion.frames.data[0]->tags = tagsOf(n);
    std::ostringstream out;
    if (!motion.write(out, &ktGlobalMessages)) return "";
    return out.str();
}

// --- The calls --------------------------------------------------------------------

CallFigures parseTagLine(int n) {
    KtStr line;
    {
        KaTagValueList* tags = tagsOf(n);
        line = tags->format(true);
        delete tags;
    }
    KaTagValueList* parsed = nullptr;
    CallFigures figures = timed([&] { KaTagValueList::parse(line, parsed, true, &ktGlobalMessages); },
                                [&] { return countCheck("tags", parsed ? parsed->count : 0, n); });
    delete parsed;
    return figures;
}

CallFigures readMotionOfTags(int n) {
    const std::string text = motionFileOfTags(n);
    KaMotion motion;
    std::istringstream in(text);
    return timed([&] { motion.read(in); },
                 [&] {
                     if (motion.frames.count != 1) return countCheck("frames", motion.frames.count, 1);
                     const KaTagValueList* tags = motion.frames.data[0]->tags;
                     return countCheck("tags", tags ? tags->count : 0, n);
                 });
}

CallFigures renormalizeTimecodes(int n) {
    // Frames 1 to 8, two frames on each timecode frame, every frame with the
    // n named timecodes tc1 ... tc<n>.
    KaMotion motion(1, 8);
    for (int i = 0; i < 8; ++i) {
        KaFrame scratch(1, 1);
        scratch.setTimecode("tc", ktPackTimecode(1, 0, 0, i / 2, 30), -1);
        const KtStr code = scratch.tags->value(KtStr(kaTimecodeTagPrefix) + "tc");
        KaFrame& frame = *motion.frames.data[i];
        frame.tags = new KaTagValueList;
        for (int k = 1; k <= n; ++k)
            frame.tags->append(KaTagValue{KtStr(kaTimecodeTagPrefix) + KtStr(numbered("tc", k).c_str()), code});
    }
    const KtStr before = motion.frames.data[1]->tags->format(true);
    return timed([&] { motion.renormalizeAllTimecodes(); },
                 [&] {
                     // The second frame of each timecode frame gets a fraction.
                     return motion.frames.data[1]->tags->format(true) == before ? std::string("no fraction given")
                                                                               : std::string();
                 });
}

CallFigures buildBodyMapWrappers(int n) {
    KaModel model;
    KaModel other;
    addBodies(model, n, [](int) { return 0; });
    addBodies(other, n, [](int) { return 0; });
    KaMapping mapping;
    addBodyMaps(mapping, n);
    KaConversionSide side;
    return timed([&] { side = kaBuildBodyMapWrappers(model, other, mapping); },
                 [&] {
                     int found = 0;
                     for (int id = 1; id < side.counterparts.count; ++id) found += side.counterparts.data[id] ? 1 : 0;
                     return countCheck("counterparts", found, n);
                 });
}

CallFigures convertMotionToBodyMaps(int n) {
    // Two chains of n bodies, each body the child of the one before.
    KaModel source;
    KaModel target;
    addBodies(source, n, [](int k) { return k - 1; });
    addBodies(target, n, [](int k) { return k - 1; });
    KaMapping mapping;
    addBodyMaps(mapping, n);
    KaMotion motion(mapping.variableCount, 2);
    bench::Numbers numbers(3);
    for (KaFrame* frame : motion.frames)
        for (KaVar& var : *frame) var.value = numbers.unit() * 0.2f - 0.1f;
    KaMapping convertedMapping;
    KaMotion converted;
    return timed([&] { kaConvertMotionToBodyMaps(convertedMapping, converted, source, target, mapping, motion); },
                 [&] { return countCheck("body maps", convertedMapping.bodyMaps.count, n); });
}

CallFigures moveBodyToModel(int n) {
    // The target's materials t1 ... t<n> take the ids 1 to n, so that every
    // moved material is added under a new name and a new id.
    KaModel model;
    fillBodyOfQuadsInMaterials(model, n);
    KaModel target;
    target.addRootBody();
    for (int k = 1; k <= n; ++k) addMaterial(target, k, numbered("t", k));
    return timed([&] { model.moveBodyTo(target, 1, false); },
                 [&] {
                     if (target.bodyCount() != 1) return countCheck("bodies moved", target.bodyCount(), 1);
                     return countCheck("materials of the target", target.materials.count, 2 * n);
                 });
}

CallFigures triangulateBodies(int n) {
    KaModel model;
    fillBodiesOfAQuad(model, n);
    return timed([&] { model.triangulate(); },
                 [&] { return countCheck("triangles", static_cast<long long>(model.polygons.size()), 2 * n); });
}

CallFigures removeEveryBody(int n) {
    KaModel model;
    fillBodiesOfAQuad(model, n);
    return timed(
        [&] {
            for (int id = 1; id <= n; ++id) model.removeBody(model.bodies.data[id]);
        },
        [&] {
            if (model.bodyCount() != 0) return countCheck("bodies left", model.bodyCount(), 0);
            return countCheck("polygons left", static_cast<long long>(model.polygons.size()), 0);
        });
}

CallFigures collectFlexTargets(int n) {
    // Vertex v (0 to 3) of quad k flexes toward the body 4k + v - 2: every
    // vertex toward a body of its own, 2 to 4n + 1.
    KaModel model;
    addBodies(model, 1, [](int) { return 0; });
    addMaterial(model, 1, "skin");
    for (int k = 1; k <= n; ++k) {
        KaPolygon polygon = quad(1, 1, static_cast<float>(k));
        for (int v = 0; v < 4; ++v) polygon.vertices.data[v].addEffect(new KaVertexFlex2Effect(0.5f, 4 * k + v - 2));
        model.addPolygonCopy(1, polygon);
    }
    KtList<int> ids;
    return timed([&] { model.bodies.data[1]->collectFlex2BodyIds(ids); },
                 [&] { return countCheck("body ids", ids.count, 4 * n); });
}

CallFigures textModelFromBody(int n) {
    KaModel model;
    fillBodyOfQuadsInMaterials(model, n);
    KaModelData data;
    return timed([&] { data.fromModelBody(model, 1, false); },
                 [&] {
                     if (data.geometries.count != 1) return countCheck("geometries", data.geometries.count, 1);
                     return countCheck("materials", data.materials.count, n);
                 });
}

// Counts the geometries it is shown.
class GeometryCounter final : public KaMDGeometryVisitor {
public:
    int visits = 0;
    void visit(KaMDBody*, KaMDGeometry*) override { ++visits; }
};

CallFigures visitGeometries(int n) {
    KaModelData data = textModelOfBodiesInSkin(n);
    GeometryCounter counter;
    return timed([&] { data.visitBodyGeometries(counter); },
                 [&] { return countCheck("geometries visited", counter.visits, n); });
}

CallFigures mergeGeometryOfCopy(int n) {
    KaModelData data = textModelOfBodiesInSkin(n);
    const KaModelData copy(data);
    return timed([&] { data.mergeGeometry(copy); },
                 [&] {
                     if (data.vertexSets.count != n) return countCheck("vertex sets", data.vertexSets.count, n);
                     return countCheck("geometries", data.geometries.count, n);
                 });
}

CallFigures removeMaterialsNotUsed(int n) {
    std::vector<std::string> materials;
    for (int k = 1; k <= n; ++k) materials.push_back(numbered("m", k));
    KaModelData data = textModelOfBodies(n, materials, [](int k) { return numbered("m", k); });
    return timed([&] { data.removeUnusedMaterials(); },
                 [&] { return countCheck("materials", data.materials.count, n); });
}

CallFigures copyInterleavedFrames(int n) {
    // The source holds the even ids 2 to 2n, the destination the odd ones.
    KaMotion source;
    KaMotion destination;
    for (int k = 1; k <= n; ++k) {
        source.appendFrame(KaFrame(2 * k, 8));
        destination.appendFrame(KaFrame(2 * k - 1, 8));
    }
    return timed([&] { source.copyFrameRange(1, 2 * n, destination); },
                 [&] { return countCheck("frames", destination.frames.count, 2 * n); });
}

CallFigures walkListsToTheFirst(int n) {
    KtList<int> list;
    for (int k = 1; k <= n; ++k) list.append(k);
    long long sum = 0;
    return timed(
        [&] {
            for (int loop = 0; loop < 1000; ++loop) {
                for (const int& element : KtListRange(list)) {
                    sum += element;
                    break;
                }
            }
        },
        [&] { return countCheck("sum of the first elements", sum, 1000); });
}

// One call: the name of its row, its n, and what makes its input and times it.
struct Call {
    const char* name;
    int n;
    CallFigures (*run)(int n);
};

const Call calls[] = {
    {"growth: call KaTagValueList::parse, n tags", 5000, parseTagLine},
    {"growth: call KaMotion::read, a frame of n tags", 5000, readMotionOfTags},
    {"growth: call renormalizeAllTimecodes, n names", 500, renormalizeTimecodes},
    {"growth: call kaBuildBodyMapWrappers, n bodies", 2500, buildBodyMapWrappers},
    {"growth: call kaConvertMotionToBodyMaps, n deep", 1250, convertMotionToBodyMaps},
    {"growth: call KaModel::moveBodyTo, n materials", 2500, moveBodyToModel},
    {"growth: call KaModel::triangulate, n bodies", 2500, triangulateBodies},
    {"growth: call KaModel::removeBody, n times", 2500, removeEveryBody},
    {"growth: call KaBody::collectFlex2BodyIds, n quads", 1250, collectFlexTargets},
    {"growth: call KaModelData::fromModelBody, n quads", 5000, textModelFromBody},
    {"growth: call KaModelData::visitBodyGeometries", 2500, visitGeometries},
    {"growth: call KaModelData::mergeGeometry", 2500, mergeGeometryOfCopy},
    {"growth: call KaModelData::removeUnusedMaterials", 1000, removeMaterialsNotUsed},
    {"growth: call KaMotion::copyFrameRange, n frames", 40000, copyInterleavedFrames},
    {"growth: call KtListRange, 1000 walks over n", 20000, walkListsToTheFirst},
};

// Child work "growth-call FIGURES NAME N": makes the input of the call of
// that name at N, times the call and writes into the file FIGURES its wall
// seconds and its processor seconds and, when its result is wrong, a last
// line "failed" and what is wrong; the messages left are printed on
// standard error.
int runCallChild(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string name = argv[1];
    const int n = std::atoi(argv[2]);
    for (const Call& call : calls) {
        if (name != call.name) continue;
        const CallFigures figures = call.run(n);
        if (!figures.failure.empty()) ktFlushMessages(&ktGlobalMessages);
        std::ofstream out(argv[0]);
        char line[96];
        std::snprintf(line, sizeof line, "seconds %.6f\ncpu_seconds %.6f\n", figures.seconds, figures.cpuSeconds);
        out << line;
        if (!figures.failure.empty()) out << "failed " << figures.failure << "\n";
        return out.good() ? 0 : 1;
    }
    std::fprintf(stderr, "no call named %s\n", name.c_str());
    return 2;
}

BENCHMARK_REGISTER(bench::ChildWork{"growth-call", runCallChild});

// The text after "failed " in the figures, or empty.
std::string failureIn(const std::string& figuresPath) {
    std::ifstream in(figuresPath);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("failed ", 0) == 0) return line.substr(7);
    return "";
}

bench::Result runCall(const Call& call, int scale) {
    const std::string dir = bench::scratchDir() + "/figmerge-growth-call-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string figuresPath = dir + "/figures";
    const std::string errors = dir + "/stderr";
    const int n = call.n * scale;
    const bench::GrowthRun run = bench::runOnOneCore(
        {"/proc/self/exe", "--child", "growth-call", figuresPath, call.name, std::to_string(n)}, errors);

    std::string figures;
    {
        std::ifstream in(figuresPath);
        std::ostringstream text;
        text << in.rdbuf();
        figures = text.str();
    }
    std::string failure;
    if (!run.ok()) {
        failure = run.ended;
    } else if (figures.empty()) {
        failure = "no figures";
    } else {
        failure = failureIn(figuresPath);
    }
    std::string note = bench::growthNote(n, bench::figure(figures, "cpu_seconds"), run.peakKb);
    if (!failure.empty()) {
        note += ", FAILED: " + failure;
        const std::string message = bench::firstMessageLine(errors);
        if (!message.empty()) note += ": " + message;
    }
    std::filesystem::remove_all(dir);
    return {bench::figure(figures, "seconds"), 0, note, !failure.empty()};
}

const bool callsRegistered = [] {
    for (const Call& call : calls)
        bench::registerBenchmark({call.name, {1, 8}, [&call](int scale) { return runCall(call, scale); }});
    return true;
}();

}  // namespace
