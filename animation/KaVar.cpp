// The value line of the text motion records.
#include "animation/KaVar.h"

#include "animation/kaStreamNumbers.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

void KaVar::write(std::ostream& out, int id, KtMessageList* list) const {
    out.write("    ", 4);
    kaWriteGeneral(out, value, 8, 9);
    if (out.fail()) {
        ktAddError(list, "Unable to write system variable value.");
        return;
    }
    out.put(' ');
    kaWriteInt(out, id, 3);
    if (out.fail()) {
        ktAddError(list, "Unable to write system variable id.");
        return;
    }
    out.put('\n');
}

void KaVar::read(std::istream& in, int expectedId) {
    float readValue = 0;
    int readId = 0;
    if (!kaExtractFloat(in, readValue) || !kaExtractInt(in, readId)) {
        ktReportError("Error reading file");
        return;
    }
    if (readId != expectedId) ktReportError("Invalid id for system variable %d.", expectedId);
    // A last line without a line end has no rest to skip.
    if (!in.eof()) in.ignore(80, '\n');
    if (in.fail()) {
        ktReportError("Error reading file");
        return;
    }
    value = readValue;
}
