// The value line of the text motion records.
#include "animation/KaVar.h"

#include "animation/kaStreamNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

void KaVar::write(std::ostream& out, int id, KtMessageList* list) const {
    // Each half of the line goes out in one piece, and the stream is tested
    // after each. The value has 8 significant digits, or 9 where 8 would read
    // back as another float: every float comes back exactly, and a value that
    // 8 digits hold is written as it always was.
    char line[72] = {' ', ' ', ' ', ' '};
    const int valueLength = kaExactGeneralField(line + 4, out, value, 8, 9);
    if (valueLength >= 0) {
        out.write(line, 4 + valueLength);
    } else {
        out.write(line, 4);
        kaWriteGeneral(out, value, kaExactPrecision(value, 8), 9);
    }
    if (out.fail()) {
        ktAddError(list, "Unable to write system variable value.");
        return;
    }
    line[0] = ' ';
    const int idLength = kaIntField(line + 1, out, id, 3);
    line[1 + idLength] = '\n';
    out.write(line, idLength + 2);
    if (out.fail()) ktAddError(list, "Unable to write system variable id.");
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
