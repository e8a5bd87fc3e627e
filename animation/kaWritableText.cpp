// The checks of animation/kaWritableTextPrivate.h.
#include "animation/kaWritableTextPrivate.h"

#include "animation/KaTagValueList.h"
#include "animation/KaTextKeyIndexPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <cctype>
#include <string_view>

namespace {

std::string_view viewOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\n\r") != std::string_view::npos;
}

bool holdsZeroByte(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool holdsSpace(std::string_view text) {
    for (char c : text)
        if (isSpace(c)) return true;
    return false;
}

// Keyword values are trimmed when read, so white space at an end is lost.
bool spaceAtAnEnd(std::string_view text) {
    return !text.empty() && (isSpace(text.front()) || isSpace(text.back()));
}

// Whether a '{' opens a block: only blanks and tabs, then the end or a
// comment, follow it.
bool opensABlock(std::string_view text) {
    for (std::size_t brace = text.find('{'); brace != std::string_view::npos; brace = text.find('{', brace + 1)) {
        const std::size_t next = text.find_first_not_of(" \t", brace + 1);
        if (next == std::string_view::npos || text[next] == '#') return true;
    }
    return false;
}

// A frame record holds each text of a pair whole: a null one would come
// back as "", and the tag line, like the binary tag block, ends at a zero
// byte.
bool isRecordText(const KtStr& text) {
    return !text.isNull() && !holdsZeroByte(viewOf(text));
}

// A pair's key in a table of tags: its tag, as the few pairs of a short
// list are compared.
struct TagOfPair {
    std::string_view operator()(const KaTagValue& pair) const { return viewOf(pair.tag); }
};

bool refuseFrameTag(const KtStr& tag, int frameId, KtMessageList* list) {
    KtStr message("Invalid tag \"");
    message.append(tag.isNull() ? "" : tag.c_str());
    message.appendFormat("\" of frame %d.", frameId);
    ktAddErrorStr(list, message);
    return false;
}

}  // namespace

// A line is read without its zero bytes, and a text in memory is written up
// to its first one: a zero byte never reads back.
bool kaIsBlockValueText(const KtStr& text) {
    const std::string_view value = viewOf(text);
    return !holdsLineBreak(value) && !holdsZeroByte(value) && !spaceAtAnEnd(value) &&
           (value.empty() || value.back() != '\\') && !opensABlock(value);
}

bool kaCheckIncludeFileName(const KtStr& fileName, KtMessageList* list) {
    if (!fileName.isNull() && kaIsBlockValueText(fileName)) return true;
    ktAddErrorStr(list, KtStr("The INCLUDE FILE_NAME \"") + (fileName.isNull() ? "" : fileName.c_str()) +
                            "\" would not read back as it is.");
    return false;
}

bool kaCheckMotionTag(const KtStr& name, const KtStr& value, KtMessageList* list) {
    const std::string_view tag = viewOf(name);
    const std::string_view text = viewOf(value);
    const bool nameFits = !tag.empty() && tag.front() != '#' && tag.find_first_of(":{") == std::string_view::npos &&
                          !holdsLineBreak(tag) && !holdsZeroByte(tag) && !spaceAtAnEnd(tag);
    const bool valueFits = !value.isNull() && !holdsLineBreak(text) && !holdsZeroByte(text) && !spaceAtAnEnd(text) &&
                           (text.empty() || text.back() != '\\');
    if (nameFits && valueFits) return true;
    ktAddErrorStr(list, KtStr("Invalid motion tag \"") + (name.isNull() ? "" : name.c_str()) + "\".");
    return false;
}

bool kaCheckTextFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list) {
    const std::string_view name = viewOf(tag);
    if (isRecordText(tag) && isRecordText(value) && !name.empty() && !holdsSpace(name) && name.front() != '"' &&
        !holdsLineBreak(viewOf(value)))
        return true;
    return refuseFrameTag(tag, frameId, list);
}

bool kaCheckBinaryFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list) {
    if (isRecordText(tag) && isRecordText(value)) return true;
    return refuseFrameTag(tag, frameId, list);
}

bool kaCheckFrameTagsOnce(const KaTagValueList& tags, int frameId, KtMessageList* list) {
    const auto refuse = [&](const KtStr& tag) {
        KtStr message("The tag \"");
        message.append(tag.c_str());
        message.appendFormat("\" of frame %d (twice) would not read back as it is.", frameId);
        ktAddErrorStr(list, message);
        return false;
    };
    // Most frames carry a few pairs, which are compared with one another;
    // a longer list has its tags go into the flat table of the tag index.
    constexpr int kComparedPairs = 8;
    if (tags.count <= kComparedPairs) {
        std::string_view seen[kComparedPairs];
        int count = 0;
        bool walked = true;
        for (const KaTagValue& pair : KtListRange(tags)) {
            if (count == kComparedPairs) {
                walked = false;
                break;
            }
            const std::string_view tag = viewOf(pair.tag);
            for (int i = 0; i < count; ++i)
                if (seen[i] == tag) return refuse(pair.tag);
            seen[count++] = tag;
        }
        if (walked) return true;
    }
    KaTextKeyIndex<const KaTagValue, TagOfPair> seen;
    seen.reserve(static_cast<std::size_t>(tags.count));
    for (const KaTagValue& pair : KtListRange(tags))
        if (!seen.insert(&pair)) return refuse(pair.tag);
    return true;
}
