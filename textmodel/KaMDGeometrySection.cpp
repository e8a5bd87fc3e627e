// The GEOMETRY section of a text model file: read in place from the block
// text with the block cursor parser, tested once read and, against the vertex
// sets of the whole file, once the file has been read; written in its fixed
// layout.
#include "textmodel/KaMDGeometry.h"

#include "textmodel/KaMDCursor.h"
#include "textmodel/KaMDVertices.h"
#include "textmodel/kaMDStreamNumbers.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"

#include <iterator>
#include <string>

namespace {

// Turns the text of one GEOMETRY block into a KaMDGeometry and back. parse hands each entry to
// kaMDParseGeometryEntry, which fills the names, texture coordinates and material groups, and then
// tests what the section can tell by itself. Vertex indices can only be judged against a vertex
// set, so checkVertices is a separate step for when the sets are known. parse returns a text
// position, not a verdict: its failures have to be looked up on the message list. Writing follows
// a fixed order of fields and gives up at the first failure it notices.
const char* textOf(const KtStr& text) { return text.isNull() ? "" : text.c_str(); }

// Pairs u v, one texture coordinate each, read as a stream extracts them.
void readTextureCoordinatePairs(const char* text, const char* end, KtDArray<KaTextureCoords>& coordinates,
                                KtMessageList* list) {
    // A repeated TEXTURE_COORDINATES block therefore replaces the pairs of the earlier one instead
    // of extending them.
    coordinates.setSize(0);
    for (const char* p = text;;) {
        KaTextureCoords pair;
        const KaMDExtraction u = kaMDExtractFloat(p, end, pair.u);
        // The text may end only in front of a u. For "0.5 0.25 1" the pair (0.5, 0.25) is kept,
        // then 1 is read as u, no v follows, and that is an error; pairs read before it stay in
        // the array.
        if (u == KaMDExtraction::atEnd) return;
        if (u == KaMDExtraction::failed || kaMDExtractFloat(p, end, pair.v) != KaMDExtraction::read) {
            ktAddError(list, "Error reading texture coordinate.");
            return;
        }
        coordinates.append(pair);
    }
}

// Texture indices count from 1: with 4 coordinates, 1 to 4 pass while 0 and 5 fail. A list without
// entries passes even when there are no coordinates.
bool texturesInRange(const KaMDTexturedIndexList& elements, int textureCount) {
    for (const KaMDTVertexIndex& pair : elements.indices)
        if (pair.textureCoordinate < 1 || pair.textureCoordinate > textureCount) return false;
    return true;
}

bool streamFailed(std::ostream& out) {
    if (!out.fail()) return false;
    ktReportError("Unable to write file.");
    return true;
}

}  // namespace

// --- Reading ------------------------------------------------------------------

const char* KaMDGeometry::parse(const char* text, const KaMDMaterialLookup& materials, KtMessageList* list) {
    const char* stop = kaMDParseSectionBody(text, list, [this, &materials, list](const char*& cursor) {
        return kaMDParseGeometryEntry(*this, materials, cursor, list);
    });
    // After an error the fields may be only partly filled, so the tests below would judge
    // incomplete data.
    if (kaMDHoldsError(list)) return stop;

    // A geometry of bones alone needs no vertex set.
    if (hasNonBoneElements() && vertices.isNull()) {
        ktAddError(list, "GEOMETRY contains non-bone elements but has no VERTICES specification.");
        return stop;
    }
    // Entries are accepted in any order, so TEXTURE_COORDINATES may follow the groups that index
    // it. The range test has to wait until the whole section is read.
    for (const KaMDMaterialGroup* group : KtListRange(materialGroups)) {
        if (!group) continue;
        if (!texturesInRange(group->texturedPolygons, textureCoordinates.count) ||
            !texturesInRange(group->texturedTriangleStrips, textureCoordinates.count)) {
            ktAddError(list, "Invalid texture coordinate index.");
            return stop;
        }
    }
    return stop;
}

void KaMDGeometry::read(std::istream& in, const KaMDMaterialLookup& materials) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse(text.c_str(), materials, &ktGlobalMessages);
}

// Tries the entry kinds in turn and stops at the first that claims the entry; false means that
// none of them did.
bool kaMDParseGeometryEntry(KaMDGeometry& geometry, const KaMDMaterialLookup& materials, const char*& cursor,
                            KtMessageList* list) {
    if (kaMDParseNameEntry("BODY", geometry.body, cursor, list)) return true;
    if (kaMDParseNameEntry("VERTICES", geometry.vertices, cursor, list)) return true;
    if (geometry.parseTextureCoordinates(cursor, list)) return true;
    return geometry.parseMaterialGroup(materials, cursor, list);
}

bool KaMDGeometry::parseTextureCoordinates(const char*& cursor, KtMessageList* list) {
    return kaMDParseCutOutBlock(cursor, "TEXTURE_COORDINATES", list, [&](const KtStr& body) {
        readTextureCoordinatePairs(body.c_str(), body.c_str() + body.length(), textureCoordinates, list);
    });
}

void KaMDGeometry::readTextureCoordinates(std::istream& in, KtMessageList* list) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    readTextureCoordinatePairs(text.data(), text.data() + text.size(), textureCoordinates, list);
}

// The body parser appends the new group to materialGroups only when the list holds no error, and
// deletes it otherwise, so a failed group leaves no partial entry behind.
bool KaMDGeometry::parseMaterialGroup(const KaMDMaterialLookup& materials, const char*& cursor,
                                      KtMessageList* list) {
    return kaMDParseNestedBlock(cursor, "MATERIAL_GROUP", list, [&](const char* body) {
        return kaMDParseMaterialGroupBody(*this, materials, body, list);
    });
}

// --- Checking -----------------------------------------------------------------

bool KaMDGeometry::checkVertices(const KtArray<KaMDVertices*>& vertexSets, KtMessageList* list) const {
    // A null name is no name: it finds no vertex set, not even one without NAME.
    const KaMDVertices* vertexSet = nullptr;
    if (!vertices.isNull()) {
        for (const KaMDVertices* candidate : vertexSets) {
            // Of several sets with the same name the first in the array is used.
            if (candidate && !candidate->name.isNull() && candidate->name == vertices) {
                vertexSet = candidate;
                break;
            }
        }
    }
    return checkVertices(vertexSet, list);
}

// The missing set is tested inside the loop, so a geometry without groups passes even when it
// names a set that does not exist.
bool KaMDGeometry::checkVertices(const KaMDVertices* vertexSet, KtMessageList* list) const {
    for (const KaMDMaterialGroup* group : KtListRange(materialGroups)) {
        if (!group) continue;
        if (!vertexSet) {
            // Without a set name there is nothing to check indices against; parse lets this
            // through only for geometry made of bones alone.
            if (vertices.isNull()) return true;
            ktAddError(list, "GEOMETRY for body \"%s\" specifies a VERTICES set (%s) that does not exist.",
                       textOf(body), vertices.c_str());
            return false;
        }
        if (!group->checkVertices(vertexSet->coordinates.count, list)) {
            ktAddError(list, "Invlalid vertex in GEOMETRY for body %s.", textOf(body));
            return false;
        }
    }
    return true;
}

// --- Writing ------------------------------------------------------------------

void KaMDGeometry::write(std::ostream& out, bool withBones) const {
    kaMDWriteText(out, "GEOMETRY {\n");
    if (!body.isNull()) kaMDWriteNameEntry(out, "  BODY: ", body);
    if (!vertices.isNull()) kaMDWriteNameEntry(out, "  VERTICES: ", vertices);
    if (streamFailed(out)) return;
    if (textureCoordinates.count > 0) {
        kaMDWriteText(out, "  TEXTURE_COORDINATES {\n");
        for (const KaTextureCoords& pair : textureCoordinates) {
            const float values[2] = {pair.u, pair.v};
            kaMDWriteText(out, "    ");
            kaMDWriteFloats(out, values, 2);
            out.put('\n');
            if (streamFailed(out)) return;
        }
        kaMDWriteText(out, "  }\n");
    }
    for (const KaMDMaterialGroup* group : KtListRange(materialGroups)) {
        // Without bones, a group that has nothing else would be written as a block with no
        // elements, so it is left out.
        if (!group || (!withBones && !group->hasNonBoneElements())) continue;
        group->write(out, withBones);
        // The group's write returns nothing, so its failure is recognised by the pending error.
        // Returning here also leaves the closing brace unwritten.
        if (ktErrorPending()) {
            ktReportError("Unable to write MATERIAL_GROUP section.");
            return;
        }
    }
    kaMDWriteText(out, "}\n");
}
