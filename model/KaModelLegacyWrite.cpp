// Writing the legacy model file (version 1.30): the header, the bodies below
// the root, then materials, lighting models, lights and the elements kind by
// kind, each object through its own record writer; before the first byte,
// every record is held against what the legacy reader would give back
// (model/kaLegacyRecordCheckPrivate.h).
#include "model/KaClassicLocalePrivate.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "model/kaLegacyRecordCheckPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/ktAtomicWrite.h"

#include <ios>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace {

using MetBodies = std::unordered_set<const KaBodyObj*>;

// Appends the body and then its subtree, depth first, children in order, to
// order; a body already met is passed over, so a damaged tree cannot make the
// walk loop.
void appendSubtree(const KaBodyObj* top, MetBodies& met, std::vector<const KaBodyObj*>& order) {
    std::vector<const KaBodyObj*> pending{top};
    while (!pending.empty()) {
        const KaBodyObj* body = pending.back();
        pending.pop_back();
        if (!body || !met.insert(body).second) continue;
        order.push_back(body);
        for (int i = body->children.count - 1; i >= 0; --i) pending.push_back(body->children.data[i]);
    }
}

// Writes the records of the bodies in order; false, with "Unable to write
// body." on top, when a record could not be written, which ends the writing.
bool writeBodies(std::ostream& out, const std::vector<const KaBodyObj*>& order) {
    for (const KaBodyObj* body : order) {
        body->write(out);
        if (ktErrorPending()) {
            ktReportError("Unable to write body.");
            return false;
        }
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

// The header and every record, once the records are held against the
// reader.
void writeRecords(const KaModel& model, std::ostream& out, const std::vector<const KaBodyObj*>& bodies) {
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
    writeBodies(out, bodies);

    if (!writeEach(out, KtListRange(model.materials), [] { ktReportError("Unable to write material."); })) return;
    if (!writeEach(out, KtListRange(model.lightingModels), [] { ktReportError("Unable to write lighting model."); }))
        return;
    if (!writeEach(out, KtListRange(model.lights), [] { ktReportError("Unable to write light."); })) return;
    if (!writeEach(out, model.bones, [] { ktReportError("Unable to write bone data."); })) return;
    if (!writeEach(out, model.triangleMeshes, [] { ktReportError("Unable to write triangle mesh."); })) return;
    if (!writeEach(out, model.texturedTriangleMeshes,
                   [] { ktReportError("Unable to write textured triangle mesh."); }))
        return;
    if (!writeEach(out, model.polygons, [] { ktReportError("Unable to write polygon."); })) return;
    if (!writeEach(out, model.texturedPolygons, [] { ktReportError("Unable to write textured polygon."); })) return;
    if (!writeEach(out, model.flexiblePolygons, [] { ktReportError("Unable to write flexible polygon."); })) return;
    writeEach(out, model.muscles, [] { ktReportError("Unable to write muscle."); });
}

}  // namespace

std::vector<const KaBodyObj*> kaLegacyBodyOrder(const KaModel& model) {
    std::vector<const KaBodyObj*> order;
    MetBodies met;
    const KaBody* root = model.bodies.count > 0 ? model.bodies.data[0] : nullptr;
    if (root) {
        met.insert(root);
        for (const KaBodyObj* child : root->children) appendSubtree(child, met, order);
    }
    // Bodies whose parent ids do not lead to the root are written too, so
    // that the elements they carry find their body when the file is read.
    for (int j = 1; j < model.bodies.count; ++j) appendSubtree(model.bodies.data[j], met, order);
    return order;
}

void KaModel::writeBodySubtree(std::ostream& out, const KaBody* body) const {
    MetBodies met;
    std::vector<const KaBodyObj*> order;
    appendSubtree(body, met, order);
    writeBodies(out, order);
}

void KaModel::writeBodyTree(std::ostream& out) const { writeBodies(out, kaLegacyBodyOrder(*this)); }

void KaModel::writeLegacy(std::ostream& out) const {
    // A record that would not read back stops the writing before its first
    // byte.
    const std::vector<const KaBodyObj*> order = kaLegacyBodyOrder(*this);
    if (!kaLegacyRecordsReadBack(*this, order)) return;
    writeRecords(*this, out, order);
}

void KaModel::writeLegacyFile(const char* path) const {
    // A record that would not read back leaves the file as it is, untouched.
    const std::vector<const KaBodyObj*> order = kaLegacyBodyOrder(*this);
    if (!kaLegacyRecordsReadBack(*this, order)) {
        ktReportError("Unable to write '%s'.", path);
        return;
    }
    bool writing = false;
    const bool written = ktWriteFileAtomically(
        path, &ktGlobalMessages,
        [&](std::ostream& out) {
            writeRecords(*this, out, order);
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
