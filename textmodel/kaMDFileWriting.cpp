// The keyword text model file's writer in its pieces: the sections in their
// order, the geometry sections made ahead on the task pool, and the frame
// of the atomic write (textmodel/kaMDFileWritingPrivate.h, and for
// KaModelData's writers kaMDFilePrivate.h).
#include "textmodel/kaMDFileWritingPrivate.h"

#include "textmodel/KaModelData.h"
#include "textmodel/KaModelDataCache.h"
#include "textmodel/kaMDFileHeader.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDSectionsInOrderPrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/ktAtomicWrite.h"

#include <cstddef>

namespace {

// Whether the section writer that just ran has failed.
bool sectionWriteFailed(std::ostream& out) {
    return out.fail() || ktErrorPending();
}

// Writes the sections of records, in their order, that wanted takes (given
// the record's pointer), each with write. False after the first that fails,
// with failureText on list as the newest message.
template <class Records, class Wanted, class Write>
bool writeSections(std::ostream& out, const Records& records, Wanted wanted, Write write, const char* failureText,
                   KtMessageList* list) {
    for (const auto* record : records) {
        if (!wanted(record)) continue;
        write(*record);
        if (sectionWriteFailed(out)) {
            ktAddErrorStr(list, failureText);
            return false;
        }
    }
    return true;
}

// The records a writer skips are the null ones.
constexpr auto present = [](const auto* record) { return record != nullptr; };

// The numbers a VERTICES and a GEOMETRY record hold, roughly: what the
// sections are gathered into tasks by.
std::size_t numbersOf(const KaMDVertices& vertices) {
    std::size_t numbers = 3 * static_cast<std::size_t>(vertices.coordinates.count);
    for (const KaMDBlendVEffects* blend : vertices.effects.blendEffects)
        if (blend) numbers += 4 * static_cast<std::size_t>(blend->vectors.count);
    for (const KaMDFlexVEffects* flex : KtListRange(vertices.effects.flexEffects))
        if (flex) numbers += 2 * static_cast<std::size_t>(flex->weights.count);
    return numbers;
}

std::size_t numbersOf(const KaMDGeometry& geometry) {
    std::size_t numbers = 2 * static_cast<std::size_t>(geometry.textureCoordinates.count);
    for (const KaMDMaterialGroup* group : KtListRange(geometry.materialGroups)) {
        if (!group) continue;
        numbers += 6 * static_cast<std::size_t>(group->bones.count);
        numbers += static_cast<std::size_t>(group->polygons.indices.count + group->triangleStrips.indices.count +
                                            group->lines.indices.count);
        numbers += 2 * static_cast<std::size_t>(group->texturedPolygons.indices.count +
                                                group->texturedTriangleStrips.indices.count);
    }
    return numbers;
}

// kaMDWriteGeometry with the sections formatted on the task pool ahead of the
// stream (kaMDWriteSectionsInOrder), for the file descriptor's stream of
// writeFile.
bool writeGeometryAhead(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    const KaMDSliderGroupLookup groups(data.sliderGroups);
    KaMDSectionRun vertices;
    vertices.count = static_cast<std::size_t>(data.vertexSets.count);
    vertices.size = [&data](std::size_t i) { return data.vertexSets.data[i] ? numbersOf(*data.vertexSets.data[i]) : 0; };
    vertices.exists = [&data](std::size_t i) { return data.vertexSets.data[i] != nullptr; };
    vertices.write = [&data, &groups](std::size_t i, std::ostream& stream) {
        kaMDWriteVertices(stream, *data.vertexSets.data[i], groups);
    };
    vertices.failureText = "Unable to write VERTICES section.";
    if (!kaMDWriteSectionsInOrder(out, vertices, list)) return false;

    KaMDSectionRun geometries;
    geometries.count = static_cast<std::size_t>(data.geometries.count);
    geometries.size = [&data](std::size_t i) { return data.geometries.data[i] ? numbersOf(*data.geometries.data[i]) : 0; };
    geometries.exists = [&data](std::size_t i) {
        const KaMDGeometry* geometry = data.geometries.data[i];
        return geometry && !(data.bodiesExternal && !geometry->hasNonBoneElements());
    };
    geometries.write = [&data](std::size_t i, std::ostream& stream) {
        data.geometries.data[i]->write(stream, !data.bodiesExternal);
    };
    geometries.failureText = "Unable to write GEOMETRY section.";
    return kaMDWriteSectionsInOrder(out, geometries, list);
}

// The two header lines, the identifier and the version; false after the
// stream has failed, with the message on ktGlobalMessages.
bool writeHeaderLines(std::ostream& out) {
    kaMDWriteText(out, kaModelFileIdentifier);
    kaMDWriteText(out, "\nv2.00\n");
    if (out.fail()) {
        ktReportError("Unable to write file.");
        return false;
    }
    return true;
}

// Everything before the VERTICES sections: the flags, UNITS, BODY, MATERIAL
// and SLIDER_GROUP sections. False after a failed section, whose message is
// then on list.
bool writeLeadingSections(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    if (data.bodiesExternal) kaMDWriteText(out, "BODIES: EXTERNAL\n");
    if (data.materialsExternal) kaMDWriteText(out, "MATERIALS: EXTERNAL\n");
    if (!data.combineVertexNormals) kaMDWriteText(out, "COMBINE_VERTEX_NORMALS: false\n");

    data.writeUnits(out);
    if (out.fail()) {
        ktAddError(list, "Unable to write file.");
        return false;
    }

    const auto writeBody = [&out](const KaMDBody& body) { body.write(out); };
    if (!data.bodiesExternal &&
        !writeSections(out, data.bodies, present, writeBody, "Unable to write BODY section.", list))
        return false;
    const auto writeMaterial = [&out](const KaMDMaterial& material) { material.write(out); };
    if (!data.materialsExternal &&
        !writeSections(out, data.materials, present, writeMaterial, "Unable to write MATERIAL section.", list))
        return false;
    const auto writeSliderGroup = [&out](const KaMDSliderGroup& group) { group.write(out); };
    return writeSections(out, data.sliderGroups, present, writeSliderGroup, "Unable to write SLIDER_GROUP section.",
                         list);
}

// The INCLUDE sections, then the flush.
void writeTrailingSections(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    for (const KaMDInclude* include : data.includes) {
        if (include) kaMDWriteInclude(out, *include, "");
    }
    // The stream may fail only as its last bytes go out.
    out.flush();
    if (out.fail()) ktAddError(list, "Unable to write file.");
}

}  // namespace

bool kaMDWriteGeometry(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    const KaMDSliderGroupLookup groups(data.sliderGroups);
    const auto writeVertices = [&](const KaMDVertices& vertices) { kaMDWriteVertices(out, vertices, groups); };
    if (!writeSections(out, data.vertexSets, present, writeVertices, "Unable to write VERTICES section.", list))
        return false;
    // Without bodies of its own the file leaves out the geometry that holds
    // bones only.
    const auto wantedGeometry = [&data](const KaMDGeometry* geometry) {
        return geometry && !(data.bodiesExternal && !geometry->hasNonBoneElements());
    };
    const auto writeGeometry = [&](const KaMDGeometry& geometry) { geometry.write(out, !data.bodiesExternal); };
    return writeSections(out, data.geometries, wantedGeometry, writeGeometry, "Unable to write GEOMETRY section.",
                         list);
}

void kaMDWriteCheckedSections(const KaModelData& data, std::ostream& out, KtMessageList* list, bool geometryAhead) {
    if (!writeLeadingSections(data, out, list)) return;
    if (!(geometryAhead ? writeGeometryAhead(data, out, list) : kaMDWriteGeometry(data, out, list))) return;
    writeTrailingSections(data, out, list);
}

void kaMDWriteChecked(const KaModelData& data, std::ostream& out, bool geometryAhead) {
    if (!writeHeaderLines(out)) return;
    kaMDWriteCheckedSections(data, out, &ktGlobalMessages, geometryAhead);
}

bool kaMDWriteLeadingSections(const KaModelData& data, std::ostream& out) {
    return writeHeaderLines(out) && writeLeadingSections(data, out, &ktGlobalMessages);
}

bool kaMDWriteTrailingSections(const KaModelData& data, std::ostream& out) {
    writeTrailingSections(data, out, &ktGlobalMessages);
    return !out.fail();
}

void kaMDWriteFileWith(const char* path, const std::function<bool(std::ostream&)>& contents) {
    // The file the path leads to now, before it is written: the entries of
    // that file go afterwards, under whatever name they were read (another
    // spelling of the path, a link, a descriptor's name).
    KaModelDataCache* cache = KaModelDataCache::getDefaultCache();
    const KaFileStampResult before = cache ? cache->fileStamp(path) : KaFileStampResult();
    // The contents go into a temporary file that replaces the old one only
    // once it is complete, so a failed write leaves the old file as it was.
    bool writing = false;
    const bool written = ktWriteFileAtomically(path, &ktGlobalMessages, contents, &writing);
    // The file on disk is no longer what an entry for it holds.
    if (cache) {
        cache->remove(path);
        if (!before.failed) cache->removeFile(before.stamp);
    }
    if (written) return;
    if (writing) {
        ktReportError("Unable to write '%s'.", path);
    } else {
        ktReportError("Unable to open '%s'.", path);
    }
}
