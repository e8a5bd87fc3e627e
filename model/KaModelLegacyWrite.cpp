// Writing the legacy model file (version 1.30): the header, the bodies below
// the root, then materials, lighting models, lights and the elements kind by
// kind, each object through its own record writer.
#include "model/KaClassicLocalePrivate.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/ktAtomicWrite.h"

#include <ios>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace {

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
