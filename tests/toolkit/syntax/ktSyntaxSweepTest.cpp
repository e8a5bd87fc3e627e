// The keyword syntax swept over cut and corrupted keyword files: every entry
// and every nested block is read as the format readers read them.
#include "support/ReaderSweep.h"
#include "toolkit/syntax/ktSyntax.h"

#include <sstream>
#include <string>

namespace {

void readEntries(std::istream& in, int depth) {
    for (;;) {
        KtStr tag;
        KtStr value;
        bool isColonForm = false;
        if (!ktReadTag(in, tag, value, &isColonForm, &ktGlobalMessages) || tag.isNull()) return;
        if (!isColonForm && depth < 8 && !value.isNull()) {
            std::istringstream body(value.c_str());
            readEntries(body, depth + 1);
            if (ktErrorPending()) return;
        }
    }
}

TEST(ktSyntaxSweep, CutAndCorruptedKeywordFilesReadOrFailWithAnError) {
    for (const char* fixture : {"keywords.txt", "sections.mdl", "sections-lenient.mdl"}) {
        figmerge_test::sweepReader(fixture, [](const std::string& text) {
            std::istringstream in(text);
            readEntries(in, 0);
        });
    }
}

// The entries of a text, nested blocks included, read with ktReadTag or in
// the two steps of ktReadTagDeferred and ktCollectBlock, as one text with
// the messages.
std::string entriesOf(std::istream& in, bool inTwoSteps, int depth) {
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
        if (!ok) return entries + "error: " + list.head()->text().c_str();
        if (tag.isNull()) return entries;
        entries += std::string(tag.c_str()) + (isColonForm ? ": " : " {") + value.c_str() + "\n";
        if (!isColonForm && depth < 8) {
            std::istringstream body(value.c_str());
            entries += entriesOf(body, inTwoSteps, depth + 1) + "}\n";
        }
    }
}

TEST(ktSyntaxSweep, ReadingInTwoStepsGivesWhatReadingGivesOnCutAndCorruptedFiles) {
    for (const char* fixture : {"keywords.txt", "sections.mdl", "sections-lenient.mdl"}) {
        figmerge_test::sweepReader(fixture, [](const std::string& text) {
            std::istringstream plain(text);
            std::istringstream twoSteps(text);
            const std::string expected = entriesOf(plain, false, 0);
            const std::string got = entriesOf(twoSteps, true, 0);
            if (got != expected || twoSteps.tellg() != plain.tellg())
                ADD_FAILURE() << "differs on " << testing::PrintToString(text);
        });
    }
}

}  // namespace
