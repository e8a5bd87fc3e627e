#include "model/KaMuscle.h"

#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <limits>
#include <ostream>

KaMuscle::KaMuscle(const KaMuscle& other) : name(other.name), materialId(other.materialId) {
    bodyIds.appendAll(other.bodyIds);
}

bool KaMuscle::hasBody(int id) const {
    for (int bodyId : KtListRange(bodyIds))
        if (bodyId == id) return true;
    return false;
}

void KaMuscle::renumberBody(int from, int to) {
    for (int& bodyId : KtListRange(bodyIds))
        if (bodyId == from) bodyId = to;
}

bool KaMuscle::read(std::istream& in) {
    if (!(in >> materialId)) {
        ktReportError("Unable to read material id for muscle data.");
        return false;
    }
    // The name is the rest of the line, of which the first 79 characters
    // count; the line end stays in the stream. The blank that the writer
    // puts before the name is not one of them, so that a name of 79
    // characters reads back whole.
    name.get(in, in.peek() == ' ' ? 81 : 80, '\n');
    if (!in) {
        ktReportError("Unable to read name for muscle data.");
        return false;
    }
    // Whatever is left of the name line, however long, is not body ids.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    name.trimLeft(false);
    name.trimRight();

    for (;;) {
        int c = in.get();
        if (!in) {
            ktReportError("Error reading muscle data.");
            return false;
        }
        if (c == '\n') return true;
        if (c == ' ') continue;
        in.putback(static_cast<char>(c));
        int bodyId = 0;
        if (!(in >> bodyId)) {
            ktReportError("Error reading body id for muscle.");
            return false;
        }
        bodyIds.append(bodyId);
    }
}

void KaMuscle::write(std::ostream& out) const {
    out << "m " << materialId << ' ';
    if (!name.isNull()) name.print(out);
    out << std::endl;
    for (int bodyId : KtListRange(bodyIds)) out << "  " << bodyId;
    out << std::endl;
}
