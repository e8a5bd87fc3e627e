// The SLIDER_GROUP section of a text model file: read in place from the
// section's block text with the block cursor parser, and written in its fixed
// layout. The reader keeps a group's slider names sorted and free of repeats,
// and the writer writes them in that order.
#include "model/KaMDSliderGroup.h"

#include "textmodel/KaMDCursor.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <string>
#include <string_view>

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

std::vector<int> kaMDSliderReadOrder(const KaMDSliderGroup& group, int* repeated) {
    const auto key = [&group](int position) { return kaMDKeyOf(group.sliders.data[position]); };
    std::vector<int> order(static_cast<std::size_t>(group.sliders.count));
    std::iota(order.begin(), order.end(), 0);
    if (repeated) *repeated = -1;
    // A list in that order already, as every list the reader gave and every
    // group of models merged in that order is, comes back as it is.
    bool inOrder = true;
    for (std::size_t i = 1; i < order.size() && inOrder; ++i) inOrder = key(order[i - 1]) < key(order[i]);
    if (inOrder) return order;

    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key(a) < key(b); });
    std::vector<int> once;
    once.reserve(order.size());
    for (const int position : order) {
        if (!once.empty() && key(once.back()) == key(position)) {
            if (repeated && *repeated == -1) *repeated = position;
            continue;
        }
        once.push_back(position);
    }
    return once;
}

void KaMDSliderGroup::write(std::ostream& out) const {
    kaMDWriteText(out, "SLIDER_GROUP {\n");
    if (!name.isNull()) kaMDWriteNameEntry(out, "  NAME: ", name);
    kaMDWriteText(out, "  SLIDERS {\n");
    // The names go in the order in which the reader keeps them, so that the
    // group reads back as it is written; a BLEND names its slider by name,
    // which finds it at its new place.
    for (const int position : kaMDSliderReadOrder(*this)) kaMDWriteNameEntry(out, "    ", sliders.data[position]);
    kaMDWriteText(out, "  }\n}\n");
}
