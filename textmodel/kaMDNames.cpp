// The tests of textmodel/kaMDNames.h.
#include "textmodel/kaMDNames.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"

#include <string_view>

namespace {

std::string_view viewOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

}  // namespace

bool kaMDIsWritableValue(const KtStr& value) {
    const std::string_view text = viewOf(value);
    if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) return false;
    // The trimming takes the same white space off as the reader's.
    return text.empty() || (!ktIsSpace(text.front()) && !ktIsSpace(text.back()));
}

bool kaMDIsWritableName(const KtStr& name) {
    const std::string_view text = viewOf(name);
    if (text.find_first_of(std::string_view(" \t\n\0", 4)) != std::string_view::npos) return false;
    const std::size_t carriageReturn = text.find('\r');
    if (carriageReturn == std::string_view::npos) return true;
    // "\\\r" as the name's end is kept: the backslash joins the line end of
    // the written line, which the block reader then leaves as it stands.
    return carriageReturn == text.size() - 1 && carriageReturn > 0 && text[carriageReturn - 1] == '\\';
}

bool kaMDIsWritableSliderName(const KtStr& name) {
    if (!kaMDIsWritableName(name)) return false;
    const std::string_view text = viewOf(name);
    if (text.empty()) return true;
    if (text.front() == '#' || text.front() == '}' || text.back() == '{') return false;
    // The block reader takes a line as a colon entry once it shows a ':';
    // before that, a '{' followed by a comment opens a block.
    const std::size_t opening = text.find("{#");
    return opening == std::string_view::npos || text.substr(0, opening).find(':') != std::string_view::npos;
}

bool kaMDReportUnwritableName(const KtStr& name, KtMessageList* list) {
    KtStr message("The name \"");
    message.append(name.isNull() ? "" : name.c_str());
    message.append("\" would not read back as it is.");
    ktAddErrorStr(list, message);
    return false;
}
