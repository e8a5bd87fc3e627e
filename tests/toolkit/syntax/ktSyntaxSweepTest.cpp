// The keyword syntax swept over cut and corrupted keyword files: every entry
// and every nested block is read as the format readers read them.
#include "support/ReaderSweep.h"
#include "toolkit/syntax/ktSyntax.h"

#include <sstream>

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

}  // namespace
