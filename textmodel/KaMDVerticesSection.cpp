// The VERTICES section of a text model file: coordinates and BLEND vectors
// read in place from the block text with the block cursor parser, the small
// FLEX blocks cut out and read with the keyword reader; BLEND sliders
// resolved against the slider groups read before; written in its fixed
// layout, every BLEND effect before every FLEX effect.
#include "textmodel/KaMDVertices.h"

#include "model/KaMDSliderGroup.h"
#include "textmodel/KaMDCursor.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "textmodel/kaMDNamesPrivate.h"
#include "textmodel/kaMDStreamNumbers.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/syntax/ktSyntax.h"

#include <cstring>
#include <iterator>
#include <string>

namespace {

// Reads to the end of the stream, so nothing after the block is left for another reader. Callers
// keep the string in a local while they parse, because the cursor points into its storage.
std::string restOf(std::istream& in) {
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Moves the cursor past its line's '\n' (or to the end of the text).
void skipLine(const char*& cursor) {
    while (*cursor != '\n' && *cursor != '\0') ++cursor;
    // At the end of the text the cursor stays on the terminator, so the caller's loop can still
    // see it and stop.
    if (*cursor == '\n') ++cursor;
}

// Moves the cursor past the end of its line: the first '\n' that no
// backslash continues, or the end of the text.
void skipContinuedLine(const char*& cursor, const char* lineStart) {
    // The test against lineStart keeps cursor[-1] from looking before the line. In "1 0 0 12 \"
    // followed by a newline, the backslash joins the next line to this one, and both are passed
    // over together.
    for (; *cursor != '\0'; ++cursor) {
        if (*cursor == '\n' && !(cursor > lineStart && cursor[-1] == '\\')) {
            ++cursor;
            return;
        }
    }
}

// The unit vectors that make up most BLEND lists, written with single
// blanks: recognised before any number is parsed.
bool matchUnitVector(const char*& cursor, KaMDBlendVEffects::Vector& vector) {
    struct Unit {
        const char* text;
        float x, y, z;
    };
    // The blank at the end of each text is part of the match: it ensures that the third number is
    // complete. "1 0 0 12" matches and leaves the cursor on "12", while "1 0 0.5 12" differs at
    // the sixth character and goes to the general number parser.
    static constexpr Unit units[] = {{"1 0 0 ", 1, 0, 0}, {"0 1 0 ", 0, 1, 0}, {"0 0 1 ", 0, 0, 1}};
    for (const Unit& unit : units) {
        // strncmp stops at a terminator, so a text shorter than six characters is not read past
        // its end. Without a match the cursor has not moved and the same line can be parsed again.
        if (std::strncmp(cursor, unit.text, 6) == 0) {
            vector.x = unit.x;
            vector.y = unit.y;
            vector.z = unit.z;
            cursor += 6;
            return true;
        }
    }
    return false;
}

// The WEIGHTS value of a FLEX body: pairs of a weight and a vertex index.
void readWeights(const KtStr& value, KtDArray<KaMDFlexVEffects::Weight>& weights, KtMessageList* list) {
    // Emptying the list first makes a repeated WEIGHTS entry replace the earlier one, and a null
    // value leaves no weights at all.
    weights.setSize(0);
    if (value.isNull()) return;
    const char* p = value.c_str();
    const char* const end = p + value.length();
    for (;;) {
        KaMDFlexVEffects::Weight weight{};
        const KaMDExtraction read = kaMDExtractFloat(p, end, weight.weight);
        // The list may end only here, before a new pair. "0.5 3 0.25 4" gives two weights, while
        // "0.5 3 0.25" stores the first pair and then fails, as the end of the text is an error
        // where a vertex index is due.
        if (read == KaMDExtraction::atEnd) return;
        if (read == KaMDExtraction::failed) {
            ktAddError(list, "Unable to read weighting in WEIGHTS section.");
            return;
        }
        if (kaMDExtractInt(p, end, weight.vertex) != KaMDExtraction::read) {
            ktAddError(list, "Unable to read vertex index in WEIGHTS section.");
            return;
        }
        // Only the lower limit can be tested here, because the coordinates are not known to this
        // reader. KaMDVertices::parse tests the upper one once the whole section is read.
        if (weight.vertex <= 0) {
            ktAddError(list, "Invalid vertex index (%d) in WEIGHTS section.", weight.vertex);
            return;
        }
        weights.append(weight);
    }
}

// Each call on a failed stream pushes the message again, so callers return as soon as this gives
// true. Calls that ignore the result are made for the message alone.
bool streamFailed(std::ostream& out) {
    if (!out.fail()) return false;
    ktReportError("Unable to write file.");
    return true;
}

}  // namespace

// --- Reading ------------------------------------------------------------------

const char* KaMDVertices::parse(const char* text, const KaMDSliderGroupLookup& groups, KtMessageList* list) {
    // Each entry reader returns false when the entry is not its own, which passes the cursor to
    // the next one. The order of the attempts does not fix the order of the entries in the text.
    const char* stop = kaMDParseSectionBody(text, list, [this, &groups, list](const char*& cursor) {
        if (kaMDParseNameEntry("NAME", name, cursor, list)) return true;
        if (kaMDParseNestedBlock(cursor, "COORDINATES", list,
                                 [&](const char* body) { return parseCoordinates(body, list); }))
            return true;
        return kaMDParseNestedBlock(cursor, "EFFECTS", list,
                                    [&](const char* body) { return parseEffects(groups, body, list); });
    });
    // The index check waits until the whole section is read, since EFFECTS may stand before
    // COORDINATES. It is skipped after an error, when the coordinates may be incomplete and would
    // give misleading messages.
    if (kaMDHoldsError(list)) return stop;

    // Every effect must stay inside the set's coordinates, so that whoever
    // uses the record can follow its indices.
    const int count = coordinates.count;
    // With 8 coordinates, indices 1 to 8 are within the set. The first index that fails ends the
    // check; the records stay in the set, so the caller has to look at the message list before
    // using them.
    for (const KaMDFlexVEffects* flex : KtListRange(effects.flexEffects)) {
        if (!flex) continue;
        for (const KaMDFlexVEffects::Weight& weight : flex->weights)
            if (!kaMDCheckVertexIndex(weight.vertex, count, "FLEX", list)) return stop;
    }
    for (const KaMDBlendVEffects* blend : effects.blendEffects) {
        if (!blend) continue;
        for (const KaMDBlendVEffects::Vector& vector : blend->vectors)
            if (!kaMDCheckVertexIndex(vector.vertex, count, "BLEND", list)) return stop;
    }
    return stop;
}

void KaMDVertices::read(std::istream& in, const KaMDSliderGroupLookup& groups) {
    const std::string text = restOf(in);
    parse(text.c_str(), groups, &ktGlobalMessages);
}

const char* KaMDVertices::parseCoordinates(const char* text, KtMessageList* list) {
    // A later COORDINATES block starts afresh. If one of its lines fails, the points read before
    // that line remain.
    coordinates.setSize(0);
    const char* cursor = text;
    for (;;) {
        kaMDSkipBlanks(cursor);
        if (*cursor == '}' || *cursor == '\0') return cursor;
        bool ok = false;
        const KtPoint point = kaMDParsePoint(cursor, list, &ok);
        if (!ok) return cursor;
        coordinates.append(point);
        // Whatever follows the third number on its line is passed over.
        skipLine(cursor);
    }
}

// The first point that cannot be read ends the list. No message is pushed here, so the end of the
// stream and a malformed number look the same to the caller.
void KaMDVertices::readCoordinates(std::istream& in) {
    coordinates.setSize(0);
    KtPoint point;
    while (kaMDReadPoint(in, point)) coordinates.append(point);
}

const char* KaMDVertices::parseEffects(const KaMDSliderGroupLookup& groups, const char* text,
                                       KtMessageList* list) {
    // This makes a second EFFECTS block replace the first. KaMDVEffects::parse itself only
    // appends.
    effects.clear();
    return effects.parse(text, groups, list);
}

const char* KaMDVEffects::parse(const char* text, const KaMDSliderGroupLookup& groups, KtMessageList* list) {
    // A BLEND without SLIDER_GROUP takes the group of the BLEND before it.
    KtStr sharedGroupName;
    // sharedGroupName lives outside the lambda, so it survives from one BLEND to the next. If the
    // first names group "face" and the second gives only a SLIDER_NAME, the second is looked up in
    // "face" too.
    return kaMDParseSectionBody(text, list, [this, &groups, &sharedGroupName, list](const char*& cursor) {
        if (parseFlexBlock(cursor, list)) return true;
        return parseBlendBlock(cursor, list, groups, sharedGroupName);
    });
}

void KaMDVEffects::read(std::istream& in, const KaMDSliderGroupLookup& groups, KtMessageList* list) {
    const std::string text = restOf(in);
    parse(text.c_str(), groups, list);
}

// The block's text is cut out into a string of its own because the FLEX reader works on a stream.
// The stream then ends with the block, which is how that reader finds its end.
bool KaMDVEffects::parseFlexBlock(const char*& cursor, KtMessageList* list) {
    return kaMDParseCutOutBlock(cursor, "FLEX", list, [&](const KtStr& body) {
        KtISStream in(body.c_str());
        readFlex(in, list);
    });
}

void KaMDVEffects::readFlex(std::istream& in, KtMessageList* list) {
    auto* flex = new KaMDFlexVEffects();
    flex->read(in, list);
    // The test covers the whole list, not just this read, so an error that was there before also
    // discards the record. The added message follows the one that tells the cause.
    if (kaMDHoldsError(list)) {
        ktAddError(list, "Unable to read FLEX effect.");
        delete flex;
        return;
    }
    flexEffects.append(flex);
}

void KaMDFlexVEffects::read(std::istream& in, KtMessageList* list) {
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isEntry = false;
        if (!ktReadTag(in, tag, value, &isEntry, list)) return;
        if (tag.isNull()) return;

        if (tag.compareNoCase("BODY") == 0) {
            // Only a proper entry with a name free of blanks reaches the continue. A name with a
            // blank gets two messages, the specific one and then the general one below.
            if (isEntry && !value.isNull()) {
                if (kaMDHoldsBlankOrTab(value)) {
                    ktAddError(list, "Body names cannot contain spaces.");
                } else {
                    body = value;
                    continue;
                }
            }
            ktAddError(list, "Invalid value for BODY in FLEX section.");
            return;
        }
        if (tag.compareNoCase("WEIGHTS") == 0) {
            readWeights(value, weights, list);
            // readWeights returns nothing, so the list is the only sign of its failure.
            if (kaMDHoldsError(list)) return;
            continue;
        }
        ktAddErrorStr(list, "Unrecognized key word \"" + tag + "\".");
        return;
    }
}

bool KaMDVEffects::parseBlendBlock(const char*& cursor, KtMessageList* list, const KaMDSliderGroupLookup& groups,
                                   KtStr& sharedGroupName) {
    return kaMDParseNestedBlock(cursor, "BLEND", list, [&](const char* body) {
        return kaMDParseBlendEffect(body, list, groups, sharedGroupName, blendEffects);
    });
}

const char* kaMDParseBlendEffect(const char* text, KtMessageList* list, const KaMDSliderGroupLookup& groups,
                                 KtStr& sharedGroupName, KtDArray<KaMDBlendVEffects*>& blends) {
    // The new record belongs to this function until it is appended; from then on the owner of
    // blends must delete it. After an error it is deleted here, so blends never receives a
    // half-read or unresolved effect from this call.
    auto* blend = new KaMDBlendVEffects();
    const char* stop = blend->parse(text, sharedGroupName, groups, list);
    if (kaMDHoldsError(list)) {
        delete blend;
    } else {
        blends.append(blend);
    }
    return stop;
}

const char* KaMDBlendVEffects::parse(const char* text, KtStr& sharedGroupName, const KaMDSliderGroupLookup& groups,
                                     KtMessageList* list) {
    KtStr sliderName;
    // The names are only collected while the body is read and are resolved afterwards, so
    // SLIDER_NAME may stand before SLIDER_GROUP, and VECTORS before both.
    const char* stop = kaMDParseSectionBody(text, list, [&](const char*& cursor) {
        if (kaMDParseNameEntry("SLIDER_GROUP", sharedGroupName, cursor, list)) return true;
        if (kaMDParseNameEntry("SLIDER_NAME", sliderName, cursor, list)) return true;
        return kaMDParseNestedBlock(cursor, "VECTORS", list,
                                    [&](const char* body) { return kaMDParseVectors(vectors, body, list); });
    });
    if (kaMDHoldsError(list)) return stop;

    if (sharedGroupName.isNull()) {
        ktAddError(list, "No SLIDER_GROUP specified in BLEND section.");
        return stop;
    }
    if (sliderName.isNull()) {
        ktAddError(list, "No SLIDER_NAME specified in BLEND section.");
        return stop;
    }
    // The lookup covers just the groups handed in, so a slider group must have been read before a
    // BLEND that uses it.
    const KaMDSliderGroup* group = groups.find(sharedGroupName);
    if (!group) {
        ktAddErrorStr(list, "Invalid SLIDER_GROUP '" + sharedGroupName + "' specified.");
        return stop;
    }
    // The name is turned into a position: with sliders "blink" and "smile", "smile" gives 1. The
    // effect keeps that number and not the name, so changing the order of the group's sliders
    // later would make it refer to another one.
    const int index = group->findSlider(sliderName);
    if (index == -1) {
        ktAddErrorStr(list, "Invalid SLIDER_NAME '" + sliderName + "' specified.");
        return stop;
    }
    // Both fields are set only after both lookups have succeeded. A new record whose parse fails
    // keeps index -1 and a null group name.
    sliderIndex = index;
    sliderGroup = sharedGroupName;
    return stop;
}

void KaMDBlendVEffects::read(std::istream& in, const KaMDSliderGroupLookup& groups, KtMessageList* list) {
    const std::string text = restOf(in);
    // The group name starts out null for each call, so a BLEND read from a stream must name its
    // own group.
    KtStr groupName;
    parse(text.c_str(), groupName, groups, list);
}

// Vectors are appended without emptying the list, so several VECTORS blocks in one BLEND add up.
// Lines completed before a failure stay in the list.
const char* kaMDParseVectors(KtDArray<KaMDBlendVEffects::Vector>& vectors, const char* text, KtMessageList* list) {
    const char* cursor = text;
    for (;;) {
        kaMDSkipBlanks(cursor);
        if (*cursor == '}') return cursor;
        const char* lineStart = cursor;
        KaMDBlendVEffects::Vector vector{};
        // Both ways leave the cursor after the third number. "0 1 0 7" is taken by the quick
        // match, while "0.5 0 0.5 7" is parsed as a point; the vertex index 7 is then read by the
        // same code.
        if (!matchUnitVector(cursor, vector)) {
            bool ok = false;
            const KtPoint point = kaMDParsePoint(cursor, list, &ok);
            if (!ok) return cursor;
            vector.x = point.x;
            vector.y = point.y;
            vector.z = point.z;
        }
        bool ok = false;
        vector.vertex = kaMDParseVertexIndex(cursor, list, &ok);
        if (!ok) return cursor;
        vectors.append(vector);
        // The rest of the line is ignored, including lines joined to it by a backslash. Without
        // this step the next round would read leftover text as a new vector.
        skipContinuedLine(cursor, lineStart);
    }
}

// --- Writing ------------------------------------------------------------------

namespace {

// Writes the BLEND block with the name of its slider in its group; an effect
// whose group is not among the groups (or whose slider index lies outside
// the group) is left out without a message.
void writeBlend(std::ostream& out, const KaMDBlendVEffects& blend, const KaMDSliderGroupLookup& groups) {
    // A null group name names no group, not even a group without NAME.
    if (blend.sliderGroup.isNull()) return;
    const KaMDSliderGroup* group = groups.find(blend.sliderGroup);
    // This comes before the first write, so an effect that is left out leaves no partial block
    // behind. In a group of two sliders only 0 and 1 pass; the unresolved -1 and an index of 2 do
    // not.
    if (!group || blend.sliderIndex < 0 || blend.sliderIndex >= group->sliders.count) return;

    kaMDWriteText(out, "    BLEND {\n");
    kaMDWriteNameEntry(out, "      SLIDER_GROUP: ", blend.sliderGroup);
    kaMDWriteNameEntry(out, "      SLIDER_NAME: ", group->sliders.data[blend.sliderIndex]);
    kaMDWriteText(out, "      VECTORS {\n");
    for (const KaMDBlendVEffects::Vector& vector : blend.vectors) {
        const float values[3] = {vector.x, vector.y, vector.z};
        kaMDWriteText(out, "        ");
        kaMDWriteFloats(out, values, 3);
        out.put(' ');
        kaMDWriteInt(out, vector.vertex);
        out.put('\n');
        // Testing after each vector ends a long list at the first failure. The block is then left
        // without its closing braces.
        if (streamFailed(out)) return;
    }
    kaMDWriteText(out, "      }\n    }\n");
    streamFailed(out);
}

// Every BLEND block, then every FLEX block.
void writeEffects(std::ostream& out, const KaMDVEffects& effects, const KaMDSliderGroupLookup& groups) {
    for (const KaMDBlendVEffects* blend : effects.blendEffects) {
        if (!blend) continue;
        writeBlend(out, *blend, groups);
        // writeBlend returns nothing, so a failure is known only by the pending error. An error
        // already pending before the call has the same effect: it ends the writing after the first
        // record.
        if (ktErrorPending()) {
            ktReportError("Unable to write BLEND effect.");
            return;
        }
    }
    for (const KaMDFlexVEffects* flex : KtListRange(effects.flexEffects)) {
        if (!flex) continue;
        flex->write(out);
        if (ktErrorPending()) {
            ktReportError("Unable to write FLEX effect.");
            return;
        }
    }
}

}  // namespace

void kaMDWriteVertices(std::ostream& out, const KaMDVertices& vertices, const KaMDSliderGroupLookup& groups) {
    kaMDWriteText(out, "VERTICES {\n");
    if (!vertices.name.isNull()) kaMDWriteNameEntry(out, "  NAME: ", vertices.name);
    if (vertices.coordinates.count > 0) {
        kaMDWriteText(out, "  COORDINATES {\n");
        // Points are formatted straight into the writer's buffer, as a set may hold many of them.
        // Each round asks for room, fills it from p and reports the new end with advance().
        KaMDBlockWriter block(out);
        for (const KtPoint& point : vertices.coordinates) {
            // The room asked for must cover the longest line: four blanks, three formatted
            // numbers, two separators and the newline. The writes below do no checking of their
            // own.
            char* p = block.room(kaMDLineRoom);
            std::memcpy(p, "    ", 4);
            p = kaMDFormatFloat(p + 4, point.x);
            *p++ = ' ';
            p = kaMDFormatFloat(p, point.y);
            *p++ = ' ';
            p = kaMDFormatFloat(p, point.z);
            *p++ = '\n';
            block.advance(p);
            if (block.failed()) break;
        }
        // The buffered lines must reach the stream before anything else is written to it directly,
        // or the closing brace would come ahead of them. Flushing also comes before the stream
        // test, so a failure in the last block is noticed.
        block.flush();
        if (streamFailed(out)) return;
        kaMDWriteText(out, "  }\n");
    }
    const KaMDVEffects& effects = vertices.effects;
    // The counts include null entries and effects that writeBlend leaves out, so the EFFECTS block
    // can be written with nothing inside it.
    if (effects.flexEffects.count > 0 || effects.blendEffects.count > 0) {
        kaMDWriteText(out, "  EFFECTS {\n");
        writeEffects(out, effects, groups);
        // Messages build up from the inside out: first the file, then the BLEND or FLEX effect,
        // then this section. The return leaves the section unclosed.
        if (ktErrorPending()) {
            ktReportError("Unable to write EFFECTS section.");
            return;
        }
        kaMDWriteText(out, "  }\n");
    }
    kaMDWriteText(out, "}\n");
    streamFailed(out);
}

void KaMDVertices::write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const {
    // The temporary lookup lasts until the call has returned, so it can be passed by reference.
    // Building it costs one indexing of the groups per call, which is why kaMDWriteVertices takes
    // a ready one.
    kaMDWriteVertices(out, *this, KaMDSliderGroupLookup(groups));
}

void KaMDVEffects::write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const {
    writeEffects(out, *this, KaMDSliderGroupLookup(groups));
}

void KaMDBlendVEffects::write(std::ostream& out, const KtArray<KaMDSliderGroup*>& groups) const {
    writeBlend(out, *this, KaMDSliderGroupLookup(groups));
}

void KaMDFlexVEffects::write(std::ostream& out) const {
    kaMDWriteText(out, "    FLEX {\n");
    if (!body.isNull()) kaMDWriteEntry(out, "      BODY: ", body);
    kaMDWriteText(out, "      WEIGHTS {\n");
    // Each line has the weight first and the vertex second, such as "0.5 12", the order in which
    // readWeights takes them. A record without weights still gets an empty WEIGHTS block.
    for (const Weight& weight : weights) {
        kaMDWriteText(out, "        ");
        kaMDWriteFloat(out, weight.weight);
        out.put(' ');
        kaMDWriteInt(out, weight.vertex);
        out.put('\n');
        if (streamFailed(out)) return;
    }
    kaMDWriteText(out, "      }\n    }\n");
    streamFailed(out);
}
