// The checks of animation/kaWritableTextPrivate.h.
#include "animation/kaWritableTextPrivate.h"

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

}  // namespace

bool kaIsBlockValueText(const KtStr& text) {
    const std::string_view value = viewOf(text);
    return !holdsLineBreak(value) && !spaceAtAnEnd(value) && (value.empty() || value.back() != '\\') &&
           !opensABlock(value);
}

bool kaCheckIncludeFileName(const KtStr& fileName, KtMessageList* list) {
    if (kaIsBlockValueText(fileName)) return true;
    ktAddErrorStr(list, KtStr("The INCLUDE FILE_NAME \"") + (fileName.isNull() ? "" : fileName.c_str()) +
                            "\" would not read back as it is.");
    return false;
}

bool kaCheckMotionTag(const KtStr& name, const KtStr& value, KtMessageList* list) {
    const std::string_view tag = viewOf(name);
    const std::string_view text = viewOf(value);
    const bool nameFits = !tag.empty() && tag.front() != '#' && tag.find_first_of(":{") == std::string_view::npos &&
                          !holdsLineBreak(tag) && !spaceAtAnEnd(tag);
    const bool valueFits = !holdsLineBreak(text) && !spaceAtAnEnd(text) && (text.empty() || text.back() != '\\');
    if (nameFits && valueFits) return true;
    ktAddErrorStr(list, KtStr("Invalid motion tag \"") + (name.isNull() ? "" : name.c_str()) + "\".");
    return false;
}

bool kaCheckTextFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list) {
    const std::string_view name = viewOf(tag);
    if (!name.empty() && !holdsSpace(name) && name.front() != '"' && !holdsLineBreak(viewOf(value))) return true;
    KtStr message("Invalid tag \"");
    message.append(tag.isNull() ? "" : tag.c_str());
    message.appendFormat("\" of frame %d.", frameId);
    ktAddErrorStr(list, message);
    return false;
}
