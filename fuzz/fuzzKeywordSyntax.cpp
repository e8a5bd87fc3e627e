// Fuzz target of the keyword syntax: the input is a keyword file; every entry
// is read with ktReadTag, every block's value is read again as entries of its
// own (as the format readers read nested blocks), the same file read in the
// two steps of ktReadTagDeferred and ktCollectBlock must give the same
// entries, messages and stream position, and the in-memory block scanner
// runs over the same text.
#include "FuzzSupport.h"
#include "toolkit/syntax/ktSyntax.h"

#include <sstream>
#include <string>

namespace {

// Nested blocks are read to this depth; deeper ones are only scanned.
constexpr int maxDepth = 32;

void readEntries(std::istream& in, int depth) {
    for (int entries = 0;; ++entries) {
        KtStr tag;
        KtStr value;
        bool isColonForm = false;
        if (!ktReadTag(in, tag, value, &isColonForm, &ktGlobalMessages)) {
            if (!ktErrorPending()) fuzz::fail("ktReadTag", "returned false without an error");
            return;
        }
        if (tag.isNull()) return;
        if (!isColonForm && depth < maxDepth && !value.isNull()) {
            std::istringstream body(value.c_str());
            readEntries(body, depth + 1);
            ktGlobalMessages.clear();
        }
    }
}

// The top-level entries of in as one text, with the message that ended
// them; read in one step with ktReadTag or in two.
std::string entriesOf(std::istream& in, bool inTwoSteps) {
    std::string entries;
    KtMessageList list;
    std::string body;
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isColonForm = false;
        bool ok = inTwoSteps ? ktReadTagDeferred(in, tag, value, &isColonForm, body, &list)
                             : ktReadTag(in, tag, value, &isColonForm, &list);
        if (ok && inTwoSteps && !tag.isNull() && !isColonForm) ok = ktCollectBlock(body, tag, value, &list);
        if (!ok) return entries + "failed: " + (list.head() ? list.head()->text().c_str() : "");
        if (tag.isNull()) return entries;
        entries += std::string(tag.c_str()) + (isColonForm ? ": " : " {\n") + (value.isNull() ? "" : value.c_str()) +
                   "\n";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::beginInput();
    const std::string text = fuzz::inputText(data, size);
    std::istringstream in(text);
    readEntries(in, 0);

    fuzz::beginInput();
    std::istringstream inOneStep(text);
    std::istringstream inTwoSteps(text);
    const std::string oneStep = entriesOf(inOneStep, false);
    const std::string twoSteps = entriesOf(inTwoSteps, true);
    if (twoSteps != oneStep || inTwoSteps.rdstate() != inOneStep.rdstate())
        fuzz::fail("ktReadTagDeferred", "---- ktReadTag\n" + oneStep + "\n---- in two steps\n" + twoSteps);
    inOneStep.clear();
    inTwoSteps.clear();
    if (inTwoSteps.tellg() != inOneStep.tellg())
        fuzz::fail("ktReadTagDeferred", "left the stream elsewhere than ktReadTag");

    fuzz::beginInput();
    std::string scanned(text.c_str());  // the scanner's text ends at the first zero byte
    const auto [closing, after] = ktScanBlock(scanned.data(), KtStr("BLOCK"), &ktGlobalMessages);
    const char* const end = scanned.data() + scanned.size();
    if (closing < scanned.data() || closing > end || after < scanned.data() || after > end)
        fuzz::fail("ktScanBlock", "returned a position outside the text");
    return 0;
}
