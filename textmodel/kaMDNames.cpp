// The tests of textmodel/kaMDNamesPrivate.h.
#include "textmodel/kaMDNamesPrivate.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/strings/ktCharClass.h"

#include <string_view>

namespace {

std::string_view viewOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

// Whether the block scanner takes a '{' of the written line as opening a
// block: one followed only by blanks and tabs, then the line's end or a '#'
// comment (which runs to the line's end). The scanner decides by what
// follows the brace alone; it does not look for a ':' before it. line is the
// written text from where the name starts up to where a joining backslash
// or the line's end follows, which lineEnds tells apart: a brace before a
// joining backslash opens nothing, and the scanner takes a joined line as it
// stands.
bool opensBlock(std::string_view line, bool lineEnds) {
    for (std::size_t brace = line.find('{'); brace != std::string_view::npos; brace = line.find('{', brace + 1)) {
        const std::size_t next = line.find_first_not_of(" \t", brace + 1);
        if (next == std::string_view::npos ? lineEnds : line[next] == '#' || line[next] == '\r') return true;
    }
    return false;
}

}  // namespace

bool kaMDIsWritableValue(const KtStr& value) {
    const std::string_view text = viewOf(value);
    if (text.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) return false;
    // The trimming takes the same white space off as the reader's.
    if (!text.empty() && (ktIsSpace(text.front()) || ktIsSpace(text.back()))) return false;
    // A line break is written as a backslash that joins the next line: only
    // the text before the first one stands on the entry's own line.
    const std::size_t lineBreak = text.find('\n');
    return !opensBlock(text.substr(0, lineBreak), lineBreak == std::string_view::npos);
}

bool kaMDIsWritableName(const KtStr& name) {
    const std::string_view text = viewOf(name);
    if (text.find_first_of(std::string_view(" \t\n\0", 4)) != std::string_view::npos) return false;
    // The name is its line's last text (the blank written after a final
    // backslash does not follow a brace).
    if (opensBlock(text, true)) return false;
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
    return text.front() != '#' && text.front() != '}';
}

bool kaMDReportUnwritableName(const KtStr& name, KtMessageList* list) {
    KtStr message("The name \"");
    message.append(name.isNull() ? "" : name.c_str());
    message.append("\" would not read back as it is.");
    ktAddErrorStr(list, message);
    return false;
}
