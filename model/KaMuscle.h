// KaMuscle: a named element of the model drawn with one material and spanning
// a list of bodies. No body lists it; the model keeps its muscles in a vector
// of their own. With its legacy record "m" (the letter read by the caller).
#pragma once

#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <iosfwd>

class KaMuscle {
public:
    KtStr name;  // may hold blanks inside
    int materialId = -1;
    KtList<int> bodyIds;  // in order; repeats are possible

    // A null name, material id -1 and no bodies.
    KaMuscle() = default;
    // The name (shared), the material id and a copy of the body-id list.
    KaMuscle(const KaMuscle& other);
    KaMuscle& operator=(const KaMuscle& other) = default;
    virtual ~KaMuscle() = default;

    [[nodiscard]] bool hasBody(int id) const;
    // Every body id `from` becomes `to`.
    void renumberBody(int from, int to);

    // Reads the record after its letter: the material id, the rest of its
    // line as the name (its first 79 characters after the one blank that the
    // writer puts before it, trimmed), then the body ids of the next line.
    // Errors are reported on ktGlobalMessages and give false. Safe on
    // untrusted input.
    bool read(std::istream& in);
    // Writes the whole record: "m", the material id and the name on one
    // line, the body ids on the next.
    void write(std::ostream& out) const;
};
