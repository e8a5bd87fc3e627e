// Fuzz target of the keyword text model file: the input is a whole file,
// read with its INCLUDE sections left unresolved (the target reads no other
// file). What the reader accepts must
//   - write a text that reads again with every name and reference as it was
//     and writes the same bytes (the writer may refuse only a name that no
//     written form gives back, here or to a reader that follows the block
//     scanner's rule for a '{' alone), and
//   - convert to a model and back to a text model whose written text reads
//     again, converts again and writes the same bytes.
// The conversion's own losses (UNITS, material ids, strip swap flags) happen
// in the first pass, so the second pass must keep everything; where the
// reader dropped a polygon's or a line's vertex index that the conversion
// repeated, which leaves the element's shape as it was, the third.
// A body's rotation is kept as a float matrix, so its angles are compared
// as the rotation they give, not digit by digit.
#include "FuzzSupport.h"
#include "math/ktEuler.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool readTextModel(const std::string& text, KaModelData& data) {
    std::istringstream in(text);
    data.readWithHeader(in, KtStr("/"), false);
    return !fuzz::readFailed("KaModelData::readWithHeader");
}

// The rotation matrix of a "ROTATION: a b c X Y Z" line; false for any other line.
bool rotationOfLine(const std::string& line, float* matrix) {
    float angles[3];
    char axes[3];
    int end = 0;
    if (std::sscanf(line.c_str(), " ROTATION: %f %f %f %c %c %c%n", &angles[0], &angles[1], &angles[2], &axes[0],
                    &axes[1], &axes[2], &end) != 6 ||
        static_cast<std::size_t>(end) != line.size())
        return false;
    int order[3];
    for (int i = 0; i < 3; ++i) {
        if (axes[i] < 'X' || axes[i] > 'Z' || !std::isfinite(angles[i])) return false;
        order[i] = axes[i] - 'X' + 1;
    }
    ktEulerToMat3(matrix, angles, order);
    return true;
}

// A rotation goes through the model as a float matrix and comes back as the
// angles of that matrix: the same rotation to float precision, though not
// always the same digits (an angle of float noise may come back as 0, one
// beyond a half turn comes back in range). Two such lines agree when they
// name the same axes and their matrices agree to 1e-5.
bool sameRotation(const std::string& first, const std::string& second) {
    float a[9], b[9];
    if (!rotationOfLine(first, a) || !rotationOfLine(second, b)) return false;
    if (first.substr(first.size() - 5) != second.substr(second.size() - 5)) return false;
    for (int i = 0; i < 9; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The two writes are the same, but for rotations that agree as rotations.
void expectSameModelText(const char* what, const std::string& first, const std::string& second) {
    if (first == second) return;
    const std::vector<std::string> firstLines = linesOf(first), secondLines = linesOf(second);
    bool same = firstLines.size() == secondLines.size();
    for (std::size_t i = 0; same && i < firstLines.size(); ++i)
        same = firstLines[i] == secondLines[i] || sameRotation(firstLines[i], secondLines[i]);
    if (!same) fuzz::expectSameBytes(what, first, second);
}

std::string writeTextModel(const KaModelData& data, const char* writer) {
    std::ostringstream out;
    data.write(out);
    if (ktErrorPending()) fuzz::fail(writer, "refused data that its reader accepted");
    return out.str();
}

// What the writer writes; nothing when it refuses a name that would not read
// back, which it must do before the first byte. Any other refusal fails.
std::optional<std::string> writeText(const KaModelData& data) {
    std::ostringstream out;
    data.write(out);
    if (!ktErrorPending()) return out.str();
    const std::string reason = ktGlobalMessages.head()->text().c_str();
    const std::string ending = "\" would not read back as it is.";
    if (reason.rfind("The name \"", 0) != 0 || reason.size() < ending.size() ||
        reason.compare(reason.size() - ending.size(), ending.size(), ending) != 0)
        fuzz::fail("KaModelData::write", "refused data that its reader accepted");
    if (!out.str().empty()) fuzz::fail("KaModelData::write", "wrote part of a file it refused:\n" + out.str());
    return std::nullopt;
}

std::string text(const KtStr& name) { return name.isNull() ? std::string("<null>") : std::string(name.c_str()); }

// Every name and reference that the writer writes, each with its kind, in
// file order.
std::vector<std::string> namesOf(const KaModelData& data) {
    std::vector<std::string> names;
    auto add = [&names](const char* kind, const KtStr& name) { names.push_back(std::string(kind) + ": " + text(name)); };
    if (!data.bodiesExternal) {
        for (const KaMDBody* body : data.bodies) {
            add("BODY NAME", body->name);
            add("PARENT_NAME", body->parentName);
        }
    }
    if (!data.materialsExternal) {
        for (const KaMDMaterial* material : data.materials) {
            add("MATERIAL NAME", material->name);
            for (const KaMDTexture& texture : material->textures) {
                add("TEXTURE NAME", texture.name);
                add("ALPHA_OVERRIDE_IMAGE", texture.alphaOverrideImage);
            }
        }
    }
    for (const KaMDSliderGroup* group : data.sliderGroups) {
        add("SLIDER_GROUP NAME", group->name);
        for (const KtStr& slider : group->sliders) add("slider", slider);
    }
    for (const KaMDVertices* vertices : data.vertexSets) {
        add("VERTICES NAME", vertices->name);
        for (const KaMDBlendVEffects* blend : vertices->effects.blendEffects) {
            add("BLEND SLIDER_GROUP", blend->sliderGroup);
            const KaMDSliderGroup* group = kaMDFindSliderGroup(data.sliderGroups, blend->sliderGroup);
            if (group && blend->sliderIndex >= 0 && blend->sliderIndex < group->sliders.count)
                add("BLEND SLIDER_NAME", group->sliders.data[blend->sliderIndex]);
        }
        for (const KaMDFlexVEffects* flex : KtListRange(vertices->effects.flexEffects)) add("FLEX BODY", flex->body);
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        if (data.bodiesExternal && !geometry->hasNonBoneElements()) continue;
        add("GEOMETRY BODY", geometry->body);
        add("GEOMETRY VERTICES", geometry->vertices);
        for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups))
            if (!data.bodiesExternal || group->hasNonBoneElements()) add("MATERIAL_GROUP MATERIAL", group->material);
    }
    for (const KaMDInclude* include : data.includes) {
        add("INCLUDE FILE_NAME", include->fileName);
        add("BODY_NAME_SUFFIX", include->bodyNameSuffix);
    }
    return names;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The text writer's round trip: what it writes reads again with the same
// names and references and writes the same bytes. False when the writer
// refused a name that would not read back.
bool checkTextRoundTrip(const KaModelData& original) {
    const std::optional<std::string> firstWrite = writeText(original);
    if (!firstWrite) return false;
    fuzz::beginInput();
    KaModelData reread;
    if (!readTextModel(*firstWrite, reread))
        fuzz::fail("text model round trip", "the written file does not read:\n" + *firstWrite);
    const std::vector<std::string> names = namesOf(original), rereadNames = namesOf(reread);
    if (names != rereadNames)
        fuzz::fail("text model round trip", "names changed on the way back:\n---- read\n" + joined(names) +
                                                 "---- read back\n" + joined(rereadNames) + "---- written\n" +
                                                 *firstWrite);
    const std::optional<std::string> secondWrite = writeText(reread);
    if (!secondWrite) fuzz::fail("text model round trip", "the writer refuses what it wrote itself:\n" + *firstWrite);
    fuzz::expectSameBytes("text model round trip", *firstWrite, *secondWrite);
    return true;
}

// Whether the reader dropped a repeated vertex index only where that leaves
// the element's shape as it was: in a polygon, a textured polygon or a line,
// whose outline runs through the same points either way. In a strip a
// dropped index takes out a triangle. (A line needs this as a polygon does:
// where three of its vertices lie at one position, the model's own removal
// of repeated positions leaves two of them, which the conversion then writes
// as one index twice.)
bool onlyShapeKeepingRepeatsDropped() {
    bool dropped = false;
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) {
        const std::string message = m->text().c_str();
        if (message.rfind("Duplicate vertex", 0) != 0) continue;
        if (message != "Duplicate vertex in polygon removed." &&
            message != "Duplicate vertex in textured polygon removed." && message != "Duplicate vertex in line removed.")
            return false;
        dropped = true;
    }
    return dropped;
}

// The text model through a KaModel; false when the model conversion
// refuses the data (the reader does not check everything it needs).
bool convertThroughModel(const KaModelData& data, KaModelData& converted) {
    KaModel model;
    data.toModel(model);
    if (ktErrorPending()) return false;
    converted.fromModel(model, true);
    if (ktErrorPending()) fuzz::fail("KaModelData::fromModel", "refused a model converted from a text model");
    return true;
}

std::string writeConverted(const KaModelData& data) {
    return writeTextModel(data, "KaModelData::write after fromModel");
}

// Reads a converted text, converts it through a model again and writes it;
// the messages of the read stay on the list.
std::string convertReadText(const std::string& text) {
    fuzz::beginInput();
    KaModelData reread;
    if (!readTextModel(text, reread)) fuzz::fail("conversion round trip", "the converted file does not read:\n" + text);
    const KtMessageList readMessages = ktGlobalMessages;
    KaModelData again;
    if (!convertThroughModel(reread, again))
        fuzz::fail("conversion round trip", "the converted file does not convert again:\n" + text);
    const std::string written = writeConverted(again);
    ktGlobalMessages = readMessages;
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    KaModelData original;
    if (!readTextModel(fuzz::inputText(data, size), original)) return 0;

    // The text reader and writer alone.
    if (!checkTextRoundTrip(original)) return 0;

    // Through the model and back.
    fuzz::beginInput();
    KaModelData converted;
    if (!convertThroughModel(original, converted)) return 0;
    const std::string convertedText = writeConverted(converted);
    const std::string secondText = convertReadText(convertedText);
    if (secondText == convertedText) return 0;
    // The conversion merges the vertices of a polygon or a line at one
    // position into one index, which can repeat an index in the element; the
    // reader drops such a repeat. Only then may the second pass differ, and
    // it must be the fixed point.
    if (!onlyShapeKeepingRepeatsDropped()) {
        expectSameModelText("conversion round trip", convertedText, secondText);
        return 0;
    }
    expectSameModelText("conversion round trip after a repeated vertex", secondText, convertReadText(secondText));
    return 0;
}
