// Writing the legacy model file (version 1.30): the header, the bodies below
// the root, then materials, lighting models, lights and the elements kind by
// kind, each object through its own record writer; before the first byte,
// every name is held against what the legacy reader would give back.
#include "model/KaClassicLocalePrivate.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/ktAtomicWrite.h"
#include "toolkit/strings/ktCharClass.h"

#include <ios>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

std::string_view viewOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

bool holdsSpace(std::string_view text) {
    for (const char c : text)
        if (ktIsSpace(c)) return true;
    return false;
}

bool spaceAtAnEnd(std::string_view text) {
    return !text.empty() && (ktIsSpace(text.front()) || ktIsSpace(text.back()));
}

// A body's name is its record's whole line, trimmed at both ends, with every
// blank made '_' once read (KaBodyObj::read, KaModel::readLegacy); the line
// is taken up to a zero byte.
bool bodyNameReadsBack(const KtStr& name) {
    const std::string_view text = viewOf(name);
    return !name.isNull() && text.find_first_of(std::string_view(" \n\0", 3)) == std::string_view::npos &&
           !spaceAtAnEnd(text);
}

// A material's name is the rest of its id's line with every white-space
// character and zero byte taken out, and "material_<id>" when nothing is
// left (KaMaterial::read).
bool materialNameReadsBack(const KtStr& name) {
    const std::string_view text = viewOf(name);
    return !text.empty() && !holdsSpace(text) && text.find('\0') == std::string_view::npos;
}

// A muscle's name is at most the first 79 characters of the rest of its
// line, up to a zero byte, trimmed at both ends (KaMuscle::read).
bool muscleNameReadsBack(const KtStr& name) {
    constexpr std::size_t kLongestName = 79;
    const std::string_view text = viewOf(name);
    return !name.isNull() && text.size() <= kLongestName &&
           text.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos && !spaceAtAnEnd(text);
}

// Pushes "The name \"<name>\" would not read back as it is." and gives false.
bool refuseName(const KtStr& name) {
    KtStr message("The name \"");
    message.append(name.isNull() ? "" : name.c_str());
    message.append("\" would not read back as it is.");
    ktReportErrorStr(message);
    return false;
}

// Whether every name the legacy writer writes, the legacy reader gives back
// as it is; the first that it would not is reported. A texture is read back
// only from a file: its name comes back as written (KaTexture::write escapes
// what would end it), but an absent one as the empty name, and the reader
// refuses every other kind of image.
bool legacyNamesReadBack(const KaModel& model) {
    for (int j = 1; j < model.bodies.count; ++j) {
        const KaBody* body = model.bodies.data[j];
        if (body && !bodyNameReadsBack(body->bodyName)) return refuseName(body->bodyName);
    }
    for (const KaMaterial* material : KtListRange(model.materials)) {
        if (!material) continue;
        if (!materialNameReadsBack(material->name)) return refuseName(material->name);
        for (int t = 0; t < material->textures.count; ++t) {
            const KaTexture& texture = material->textures.data[t];
            if (texture.kind != KaTexture::fileImage) {
                ktReportError("The kind of texture %d of material \"%s\" (%d) would not read back as it is.", t + 1,
                              material->name.c_str(), texture.kind);
                return false;
            }
            if (texture.fileName.isNull()) return refuseName(texture.fileName);
        }
    }
    for (const KaMuscle* muscle : model.muscles)
        if (muscle && !muscleNameReadsBack(muscle->name)) return refuseName(muscle->name);
    return true;
}

using WrittenBodies = std::unordered_set<const KaBodyObj*>;

// Writes the body's record and then its subtree, depth first, children in
// order; a body already written is passed over, so a damaged tree cannot make
// the walk loop. False, with "Unable to write body." on top, when a record
// could not be written; the walk then stops.
bool writeSubtree(std::ostream& out, const KaBodyObj* top, WrittenBodies& written) {
    std::vector<const KaBodyObj*> pending{top};
    while (!pending.empty()) {
        const KaBodyObj* body = pending.back();
        pending.pop_back();
        if (!body || !written.insert(body).second) continue;
        body->write(out);
        if (ktErrorPending()) {
            ktReportError("Unable to write body.");
            return false;
        }
        for (int i = body->children.count - 1; i >= 0; --i) pending.push_back(body->children.data[i]);
    }
    return true;
}

// Writes every non-null object of the range (a vector of elements, or a
// KtListRange over a list) with its record writer; after each, an error as
// newest message gets the kind's message on top (pushed by failed) and ends
// the writing.
template <class Range, class Failed>
bool writeEach(std::ostream& out, Range&& objects, Failed failed) {
    for (const auto* object : objects) {
        if (!object) continue;
        object->write(out);
        if (ktErrorPending()) {
            failed();
            return false;
        }
    }
    return true;
}

}  // namespace

void KaModel::writeBodySubtree(std::ostream& out, const KaBody* body) const {
    WrittenBodies written;
    writeSubtree(out, body, written);
}

void KaModel::writeBodyTree(std::ostream& out) const {
    WrittenBodies written;
    const KaBody* root = bodies.count > 0 ? bodies.data[0] : nullptr;
    if (root) {
        written.insert(root);
        for (const KaBodyObj* child : root->children)
            if (!writeSubtree(out, child, written)) return;
    }
    // Bodies whose parent ids do not lead to the root are written too, so
    // that the elements they carry find their body when the file is read.
    for (int j = 1; j < bodies.count; ++j)
        if (!writeSubtree(out, bodies.data[j], written)) return;
}

void KaModel::writeLegacy(std::ostream& out) const {
    // A name that would not read back stops the writing before its first byte.
    if (!legacyNamesReadBack(*this)) return;
    KaClassicLocale classic(out);

    out << kaModelFileIdentifier << std::endl;
    if (!out) {
        ktReportError("Unable to write header id.");
        return;
    }
    out << 'v';
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.setf(std::ios::left, std::ios::adjustfield);
    const std::streamsize previousPrecision = out.precision(2);
    out << static_cast<double>(1.3f);
    out.precision(previousPrecision);
    out << std::endl;
    if (!out) {
        ktReportError("Unable to write header version.");
        return;
    }

    // An error while writing the bodies shows after the next object.
    writeBodyTree(out);

    if (!writeEach(out, KtListRange(materials), [] { ktReportError("Unable to write material."); })) return;
    if (!writeEach(out, KtListRange(lightingModels), [] { ktReportError("Unable to write lighting model."); })) return;
    if (!writeEach(out, KtListRange(lights), [] { ktReportError("Unable to write light."); })) return;
    if (!writeEach(out, bones, [] { ktReportError("Unable to write bone data."); })) return;
    if (!writeEach(out, triangleMeshes, [] { ktReportError("Unable to write triangle mesh."); })) return;
    if (!writeEach(out, texturedTriangleMeshes, [] { ktReportError("Unable to write textured triangle mesh."); }))
        return;
    if (!writeEach(out, polygons, [] { ktReportError("Unable to write polygon."); })) return;
    if (!writeEach(out, texturedPolygons, [] { ktReportError("Unable to write textured polygon."); })) return;
    if (!writeEach(out, flexiblePolygons, [] { ktReportError("Unable to write flexible polygon."); })) return;
    writeEach(out, muscles, [] { ktReportError("Unable to write muscle."); });
}

void KaModel::writeLegacyFile(const char* path) const {
    // A name that would not read back leaves the file as it is, untouched.
    if (!legacyNamesReadBack(*this)) {
        ktReportError("Unable to write '%s'.", path);
        return;
    }
    bool writing = false;
    const bool written = ktWriteFileAtomically(
        path, &ktGlobalMessages,
        [&](std::ostream& out) {
            writeLegacy(out);
            return !ktErrorPending();
        },
        &writing);
    if (written) return;
    if (!writing) {
        ktReportError("Unable to open '%s'.", path);
    } else {
        ktReportError("Unable to write '%s'.", path);
    }
}
