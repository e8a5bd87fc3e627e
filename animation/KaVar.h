// KaVar: one system-variable value. A frame (KaFrame) is an array of them:
// the variable with id i (ids start at 1) is the frame's element i - 1. The
// value line of the text motion files is written and read here.
#pragma once

#include "animation/KaAnalyzedFrame.h"
#include "toolkit/messages/KtMessageList.h"

#include <iosfwd>

// The largest system-variable id, and so the largest number of system
// variables, that the mapping and motion files and the combining of
// mappings accept: nothing is sized from a count or an id beyond it.
inline constexpr int kaMaxVariableId = 1000000;

class KaVar {
public:
    float value = 0;

    KaVar() = default;
    KaVar(float initial) : value(initial) {}
    explicit KaVar(const KaAnalyzedVar& record) : value(record.value) {}

    // Writes one value line: four blanks, the value with 8 significant digits
    // (9 where 8 would read back as another float) in a field of 9, one
    // blank, the id in a field of 3 and a line end; the
    // fields are padded as the stream's adjustment flags say. A failure
    // pushes "Unable to write system variable value." or "Unable to write
    // system variable id." onto list.
    void write(std::ostream& out, int id, KtMessageList* list) const;

    // Reads one value line, the value then its id, and skips the rest of the
    // line (at most 80 characters; nothing at the end of the input). An unreadable number, a value beyond the
    // range of float or a failed skip pushes "Error reading file" onto
    // ktGlobalMessages and keeps the old value; an id other than expectedId
    // pushes "Invalid id for system variable <expectedId>." and the value is
    // still stored. Safe on untrusted input.
    void read(std::istream& in, int expectedId);

    bool operator==(const KaVar& other) const { return value == other.value; }
};
