// The MATERIAL_GROUP block of a GEOMETRY section: read in place from the
// block text with the block cursor parser (the plain index lists, the bulk of
// a model), the small BONES blocks through a stream, the textured lists cut
// out and read line by line; checked against the vertex set; written in its
// fixed layout.
#include "textmodel/KaMDGeometry.h"

#include "textmodel/KaMDCursor.h"
#include "textmodel/KaMDMaterial.h"
#include "textmodel/kaMDStreamNumbers.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/strings/ktCharClass.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>
#include <type_traits>

namespace {

// Every element kind of a group: the keyword of its block, whether its last
// vertex closes it onto its first, and its names in warnings and in the
// vertex checks.
struct ElementKind {
    const char* keyword;
    bool closed;
    bool lines;  // at least 2 vertices instead of 3
    const char* warningName;
    const char* checkName;
};

constexpr ElementKind kPolygons{"POLYGONS", true, false, "polygon", "POLYGON"};
constexpr ElementKind kTexturedPolygons{"TEXTURED_POLYGONS", true, false, "textured polygon", "TEXTURED_POLYGON"};
constexpr ElementKind kTriangleStrips{"TRIANGLE_STRIPS", false, false, "triangle strip", "TRIANGLE_STRIP"};
constexpr ElementKind kTexturedTriangleStrips{"TEXTURED_TRIANGLE_STRIPS", false, false, "textured triangle strip",
                                              "TEXTURED_TRIANGLE_STRIP"};
constexpr ElementKind kLines{"LINES", true, true, "line", "LINE"};

const char* textOf(const KtStr& text) { return text.isNull() ? "" : text.c_str(); }

int vertexOf(int index) { return index; }
int vertexOf(const KaMDTVertexIndex& pair) { return pair.vertex; }

// The end of one element while it is being read: its entries are appended to
// the list's indices as they come, from `start` on, and the element either
// gets its offset or is taken off again.
template <class Entry>
class ElementInProgress {
public:
    ElementInProgress(KaMDElementList<Entry>& target, bool closed, bool lines, const KtStr& kind,
                      KtMessageList* list)
        : target_(target), closed_(closed), minimum_(lines ? 2 : 3), kind_(kind), list_(list) {
        restart();
    }

    // Appends an entry unless its vertex repeats the one just before it.
    void add(const Entry& entry) {
        const int n = target_.indices.count;
        if (n > start_ && vertexOf(target_.indices.data[n - 1]) == vertexOf(entry)) {
            warnDuplicate();
            return;
        }
        target_.indices.append(entry);
        hasEntries_ = true;
    }

    // Ends the element: a closed element loses a last vertex equal to its
    // first, and one left too short is dropped. An element that never had
    // an entry (an empty line) goes without a word.
    void finish() {
        if (hasEntries_) {
            const int n = target_.indices.count;
            if (closed_ && vertexOf(target_.indices.data[n - 1]) == vertexOf(target_.indices.data[start_])) {
                target_.indices.setSize(n - 1);
                warnDuplicate();
            }
            if (target_.indices.count - start_ < minimum_) {
                warnDegenerate();
                drop();
            } else {
                target_.offsets.append(static_cast<unsigned long>(target_.indices.count));
            }
        }
        restart();
    }

    // Takes the element's entries off again (after a failure).
    void drop() { target_.indices.setSize(start_); }

private:
    void restart() {
        start_ = target_.indices.count;
        hasEntries_ = false;
    }

    void warnDuplicate() const { ktAddWarning(list_, "Duplicate vertex in %s removed.", textOf(kind_)); }
    void warnDegenerate() const { ktAddWarning(list_, "Degenerate %s removed.", textOf(kind_)); }

    KaMDElementList<Entry>& target_;
    const bool closed_;
    const int minimum_;
    const KtStr& kind_;
    KtMessageList* list_;
    int start_ = 0;
    bool hasEntries_ = false;
};

// The end of the line at p: the first '\n', "\r\n" or lone '\r' (a stream's
// line reader ends lines so), or end.
const char* lineEndOf(const char* p, const char* end) {
    while (p < end && *p != '\n' && *p != '\r') ++p;
    return p;
}

const char* nextLineAfter(const char* lineEnd, const char* end) {
    if (lineEnd == end) return end;
    if (*lineEnd == '\r' && lineEnd + 1 < end && lineEnd[1] == '\n') return lineEnd + 2;
    return lineEnd + 1;
}

// The textured lists, read line by line from a text in memory exactly as
// from a stream whose lines are each extracted as numbers and a delimiter.
void readTexturedLines(const char* text, const char* end, KaMDTexturedIndexList& target, bool closed, bool lines,
                       const KtStr& kind, KtMessageList* list) {
    ElementInProgress<KaMDTVertexIndex> element(target, closed, lines, kind, list);
    for (const char* line = text; line < end;) {
        const char* lineEnd = lineEndOf(line, end);
        const char* p = line;
        for (;;) {
            KaMDTVertexIndex pair;
            const KaMDExtraction vertex = kaMDExtractInt(p, lineEnd, pair.vertex);
            if (vertex == KaMDExtraction::atEnd) break;
            if (vertex == KaMDExtraction::failed) {
                element.drop();
                ktAddError(list, "Unable to read vertex index.");
                return;
            }
            char delimiter = 0;
            if (kaMDExtractChar(p, lineEnd, delimiter) != KaMDExtraction::read) {
                element.drop();
                ktAddError(list, "Unable to read delimiter.");
                return;
            }
            if (kaMDExtractInt(p, lineEnd, pair.textureCoordinate) != KaMDExtraction::read) {
                element.drop();
                ktAddError(list, "Unable to read texture coordinate index.");
                return;
            }
            element.add(pair);
        }
        element.finish();
        line = nextLineAfter(lineEnd, end);
    }
}

// A textured list block entry: the body is cut out and read line by line.
bool parseTexturedBlock(KaMDTexturedIndexList& target, const ElementKind& kind, const char*& cursor,
                        KtMessageList* list) {
    return kaMDParseCutOutBlock(cursor, kind.keyword, list, [&](const KtStr& body) {
        readTexturedLines(body.c_str(), body.c_str() + body.length(), target, kind.closed, kind.lines,
                          KtStr(kind.warningName), list);
    });
}

// A plain list block entry, read in place and closed as a nested block.
bool parseIndexBlock(KaMDIndexList& target, const ElementKind& kind, const char*& cursor, KtMessageList* list) {
    return kaMDParseNestedBlock(cursor, kind.keyword, list, [&](const char* body) {
        return kaMDParseIndexLists(body, target, kind.closed, kind.lines, KtStr(kind.warningName), list);
    });
}

std::string restOf(std::istream& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Moves the cursor past the end of its line: the first '\n' that no
// backslash continues, or the end of the text.
void skipContinuedLine(const char*& cursor) {
    for (; *cursor != '\0'; ++cursor) {
        if (*cursor == '\n' && cursor[-1] != '\\') {
            ++cursor;
            return;
        }
    }
}

bool checkList(const KaMDIndexList& elements, int vertexCount, const char* kind, KtMessageList* list) {
    for (const int index : elements.indices)
        if (!kaMDCheckVertexIndex(index, vertexCount, kind, list)) return false;
    return true;
}

bool checkList(const KaMDTexturedIndexList& elements, int vertexCount, const char* kind, KtMessageList* list) {
    for (const KaMDTVertexIndex& pair : elements.indices)
        if (!kaMDCheckVertexIndex(pair.vertex, vertexCount, kind, list)) return false;
    return true;
}

// Whether a writer that just ran has failed; the failure is reported.
bool streamFailed(std::ostream& out) {
    if (!out.fail()) return false;
    ktReportError("Unable to write file.");
    return true;
}

template <class Entry>
bool writeList(std::ostream& out, const KaMDElementList<Entry>& elements, const char* keyword) {
    if (elements.isEmpty()) return true;
    kaMDWriteText(out, "    ");
    kaMDWriteText(out, keyword);
    kaMDWriteText(out, " {\n");
    KaMDBlockWriter block(out);
    for (int k = 0; k < elements.elementCount() && !block.failed(); ++k) {
        block.put("      ", 6);
        const Entry* entries = elements.element(k);
        const int count = elements.elementSize(k);
        for (int i = 0; i < count; ++i) {
            char* p = block.room(2 * kaMDNumberTextSize + 2);
            if (i > 0) *p++ = ' ';
            if constexpr (std::is_same_v<Entry, int>) {
                p = kaMDFormatInt(p, entries[i]);
            } else {
                p = kaMDFormatInt(p, entries[i].vertex);
                *p++ = '/';
                p = kaMDFormatInt(p, entries[i].textureCoordinate);
            }
            block.advance(p);
        }
        block.put("\n", 1);
    }
    block.flush();
    if (streamFailed(out)) return false;
    kaMDWriteText(out, "    }\n");
    return true;
}

}  // namespace

// --- Reading ------------------------------------------------------------------

const char* KaMDMaterialGroup::parse(const KaMDMaterialLookup& materials, const char* text, KtMessageList* list) {
    return kaMDParseSectionBody(text, list, [this, &materials, list](const char*& cursor) {
        return kaMDParseMaterialGroupEntry(*this, materials, cursor, list);
    });
}

void KaMDMaterialGroup::read(std::istream& in, const KaMDMaterialLookup& materials) {
    const std::string text = restOf(in);
    parse(materials, text.c_str(), &ktGlobalMessages);
}

bool kaMDParseMaterialGroupEntry(KaMDMaterialGroup& group, const KaMDMaterialLookup& materials,
                                 const char*& cursor, KtMessageList* list) {
    if (kaMDParseMaterialReference("MATERIAL", group.material, group, materials, cursor, list)) return true;
    if (group.parseBones(cursor, list)) return true;
    if (parseIndexBlock(group.polygons, kPolygons, cursor, list)) return true;
    if (parseIndexBlock(group.triangleStrips, kTriangleStrips, cursor, list)) return true;
    if (group.parseTexturedPolygons(cursor, list)) return true;
    if (group.parseTexturedTriangleStrips(cursor, list)) return true;
    if (parseIndexBlock(group.lines, kLines, cursor, list)) return true;
    return kaMDParseLineWidth("LINE_WIDTH", group, cursor, list);
}

bool kaMDParseMaterialReference(const char* key, KtStr& target, KaMDMaterialGroup&,
                                const KaMDMaterialLookup& materials, const char*& cursor, KtMessageList* list) {
    if (!kaMDParseNameEntry(key, target, cursor, list)) return false;
    if (kaMDHoldsError(list) || !materials.checksNames() || materials.has(target)) return true;
    ktAddErrorStr(list, "Non-existant material '" + target + "' specified in MATERIAL_GROUP section.");
    return true;
}

bool KaMDMaterialGroup::parseBones(const char*& cursor, KtMessageList* list) {
    return kaMDParseCutOutBlock(cursor, "BONES", list, [&](const KtStr& body) {
        KtISStream in(body.c_str());
        readBones(in, list);
    });
}

void KaMDMaterialGroup::readBones(std::istream& in, KtMessageList* list) {
    for (;;) {
        // The point reader reports onto the program-wide list; whether it
        // did tells the end of the list from a bad number.
        const KtMessage* newestBefore = ktGlobalMessages.head();
        KaMDBone bone;
        if (!kaMDReadPoint(in, bone.start)) {
            if (ktGlobalMessages.head() != newestBefore && ktErrorPending())
                ktAddError(list, "Unable to read BONE coordinates.");
            return;
        }
        if (!kaMDReadPoint(in, bone.end)) {
            ktAddError(list, "Unable to read BONE coordinates.");
            return;
        }
        bones.append(bone);
    }
}

const char* kaMDParseIndexLists(const char* text, KaMDIndexList& target, bool closed, bool lines, const KtStr& kind,
                                KtMessageList* list) {
    ElementInProgress<int> element(target, closed, lines, kind, list);
    const char* cursor = text;
    for (;;) {
        // A text that ends right after a line end ends the list there.
        if (*cursor == '\0') return cursor;
        for (;;) {
            kaMDSkipBlanks(cursor);
            if (*cursor == '\n') {
                ++cursor;
                element.finish();
                break;
            }
            if (*cursor == '}') {
                element.finish();
                return cursor;
            }
            bool ok = false;
            const int index = kaMDParseVertexIndex(cursor, list, &ok);
            if (!ok) {
                element.drop();
                return cursor;
            }
            element.add(index);
        }
    }
}

const char* KaMDMaterialGroup::parsePolygonsBody(const char* text, KtMessageList* list) {
    return kaMDParseIndexLists(text, polygons, kPolygons.closed, kPolygons.lines, KtStr(kPolygons.warningName), list);
}

const char* KaMDMaterialGroup::parseTriangleStripsBody(const char* text, KtMessageList* list) {
    return kaMDParseIndexLists(text, triangleStrips, kTriangleStrips.closed, kTriangleStrips.lines,
                               KtStr(kTriangleStrips.warningName), list);
}

const char* KaMDMaterialGroup::parseLinesBody(const char* text, KtMessageList* list) {
    return kaMDParseIndexLists(text, lines, kLines.closed, kLines.lines, KtStr(kLines.warningName), list);
}

bool KaMDMaterialGroup::parseTexturedPolygons(const char*& cursor, KtMessageList* list) {
    return parseTexturedBlock(texturedPolygons, kTexturedPolygons, cursor, list);
}

bool KaMDMaterialGroup::parseTexturedTriangleStrips(const char*& cursor, KtMessageList* list) {
    return parseTexturedBlock(texturedTriangleStrips, kTexturedTriangleStrips, cursor, list);
}

void kaMDReadTexturedIndexLists(KaMDMaterialGroup&, std::istream& in, KaMDTexturedIndexList& target, bool closed,
                                bool lines, const KtStr& kind, KtMessageList* list) {
    const std::string text = restOf(in);
    readTexturedLines(text.data(), text.data() + text.size(), target, closed, lines, kind, list);
}

void KaMDMaterialGroup::readTexturedPolygonsBody(std::istream& in) {
    kaMDReadTexturedIndexLists(*this, in, texturedPolygons, kTexturedPolygons.closed, kTexturedPolygons.lines,
                               KtStr(kTexturedPolygons.warningName));
}

void KaMDMaterialGroup::readTexturedTriangleStripsBody(std::istream& in) {
    kaMDReadTexturedIndexLists(*this, in, texturedTriangleStrips, kTexturedTriangleStrips.closed,
                               kTexturedTriangleStrips.lines, KtStr(kTexturedTriangleStrips.warningName));
}

bool kaMDParseLineWidth(const char* key, KaMDMaterialGroup& group, const char*& cursor, KtMessageList* list) {
    const char* p = cursor;
    if (!kaMDMatchKey(p, key) || *p != ':') return false;
    ++p;
    // The number as strtol reads it: white space (line ends included), a
    // sign, decimal digits; it must fit an int.
    while (ktIsClassicSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char* digitsEnd = p;
    while (*digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
    unsigned long long magnitude = 0;
    const auto [end, error] = std::from_chars(p, digitsEnd, magnitude);
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (p == digitsEnd || error != std::errc() || magnitude > limit) {
        ktAddError(list, "Invalid int value.");
        ktAddError(list, "Unable to read %s.", key);
        return true;
    }
    const long long width = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    group.lineWidth = width > 0 ? static_cast<int>(width) : 1;
    cursor = end;
    skipContinuedLine(cursor);
    return true;
}

const char* kaMDParseMaterialGroupBody(KaMDGeometry& geometry, const KaMDMaterialLookup& materials,
                                       const char* text, KtMessageList* list) {
    auto* group = new KaMDMaterialGroup();
    const char* stop = group->parse(materials, text, list);
    if (kaMDHoldsError(list)) {
        delete group;
    } else {
        geometry.materialGroups.append(group);
    }
    return stop;
}

// --- Checking -----------------------------------------------------------------

bool KaMDMaterialGroup::checkVertices(int vertexCount, KtMessageList* list) const {
    return checkList(polygons, vertexCount, kPolygons.checkName, list) &&
           checkList(texturedPolygons, vertexCount, kTexturedPolygons.checkName, list) &&
           checkList(triangleStrips, vertexCount, kTriangleStrips.checkName, list) &&
           checkList(texturedTriangleStrips, vertexCount, kTexturedTriangleStrips.checkName, list) &&
           checkList(lines, vertexCount, kLines.checkName, list);
}

// --- Writing ------------------------------------------------------------------

void kaMDWriteIndices(const int* indices, int count, std::ostream& out) {
    // Up to 16 indices go out in one write.
    char text[16 * (kaMDNumberTextSize + 1)];
    for (int i = 0; i < count;) {
        char* end = text;
        for (const int stop = std::min(count, i + 16); i < stop; ++i) {
            if (i > 0) *end++ = ' ';
            end = kaMDFormatInt(end, indices[i]);
        }
        out.write(text, end - text);
    }
}

void kaMDWriteTexturedIndices(const KaMDTVertexIndex* pairs, int count, std::ostream& out) {
    char text[8 * (2 * kaMDNumberTextSize + 2)];
    for (int i = 0; i < count;) {
        char* end = text;
        for (const int stop = std::min(count, i + 8); i < stop; ++i) {
            if (i > 0) *end++ = ' ';
            end = kaMDFormatInt(end, pairs[i].vertex);
            *end++ = '/';
            end = kaMDFormatInt(end, pairs[i].textureCoordinate);
        }
        out.write(text, end - text);
    }
}

void KaMDMaterialGroup::write(std::ostream& out, bool withBones) const {
    kaMDWriteText(out, "  MATERIAL_GROUP {\n");
    if (!material.isNull()) kaMDWriteNameEntry(out, "    MATERIAL: ", material);
    if (withBones && bones.count > 0) {
        kaMDWriteText(out, "    BONES {\n");
        for (const KaMDBone& bone : bones) {
            const float values[6] = {bone.start.x, bone.start.y, bone.start.z, bone.end.x, bone.end.y, bone.end.z};
            kaMDWriteText(out, "      ");
            kaMDWriteFloats(out, values, 6);
            out.put('\n');
        }
        kaMDWriteText(out, "    }\n");
    }
    if (streamFailed(out)) return;
    if (!writeList(out, polygons, kPolygons.keyword)) return;
    if (!writeList(out, texturedPolygons, kTexturedPolygons.keyword)) return;
    if (!writeList(out, triangleStrips, kTriangleStrips.keyword)) return;
    if (!writeList(out, texturedTriangleStrips, kTexturedTriangleStrips.keyword)) return;
    if (!writeList(out, lines, kLines.keyword)) return;
    kaMDWriteText(out, "  }\n");
    streamFailed(out);
}
