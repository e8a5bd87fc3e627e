// The SLIDER_GROUP section of a text model file: read in place from the
// section's block text with the block cursor parser, and written in its fixed
// layout. The reader keeps a group's slider names sorted and free of repeats.
#include "model/KaMDSliderGroup.h"

#include "textmodel/KaMDCursor.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <iterator>
#include <string>

const char* KaMDSliderGroup::parse(const char* text, KtMessageList* list) {
    return kaMDParseSectionBody(text, list, [this, list](const char*& cursor) {
        if (kaMDParseNameEntry("NAME", name, cursor, list)) return true;
        return parseSliders(cursor, list);
    });
}

void KaMDSliderGroup::read(std::istream& in) {
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    parse(text.c_str(), &ktGlobalMessages);
}

bool KaMDSliderGroup::parseSliders(const char*& cursor, KtMessageList* list) {
    return kaMDParseNestedBlock(cursor, "SLIDERS", list,
                                [&](const char* body) { return kaMDParseSliderNames(*this, body, list); });
}

const char* kaMDParseSliderNames(KaMDSliderGroup& group, const char* text, KtMessageList* list) {
    KtDArray<KtStr> names;
    const char* cursor = text;
    for (;;) {
        const char c = *cursor;
        if (c == ' ' || c == '\t') {
            ++cursor;
            continue;
        }
        if (c == '}' || c == '\0') break;
        const char* nameStart = cursor;
        KtStr sliderName;
        if (!kaMDParseName(cursor, sliderName, list)) {
            ktAddError(list, "Invalid slider name.");
            return nameStart;
        }
        // A name ending in '{' opens a nested block for the block scanner,
        // so written on its own line it would not read back.
        if (sliderName.length() > 0 && sliderName.c_str()[sliderName.length() - 1] == '{') {
            ktAddError(list, "Invalid slider name.");
            return nameStart;
        }
        // A name that the end of the text cuts off has no line end and ends
        // the list unread.
        if (*cursor != '\n') break;
        ++cursor;
        names.append(sliderName);
    }
    if (kaMDHoldsError(list)) return cursor;

    std::sort(names.begin(), names.end());
    KtStr* const uniqueEnd = std::unique(names.begin(), names.end());
    names.resize(static_cast<int>(uniqueEnd - names.begin()));
    group.setSortedSliders(names);
    return cursor;
}

void KaMDSliderGroup::write(std::ostream& out) const {
    kaMDWriteText(out, "SLIDER_GROUP {\n");
    if (!name.isNull()) kaMDWriteNameEntry(out, "  NAME: ", name);
    kaMDWriteText(out, "  SLIDERS {\n");
    for (const KtStr& slider : sliders) kaMDWriteNameEntry(out, "    ", slider);
    kaMDWriteText(out, "  }\n}\n");
}
