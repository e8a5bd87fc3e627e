// The rules that the sections of a text model file hold their names to, and
// the writer's side of them: which names the file's fixed layout can give
// back as they are. Names are read in two ways:
//   - a keyword value (the NAME of a BODY, MATERIAL or TEXTURE, PARENT_NAME,
//     ALPHA_OVERRIDE_IMAGE, the BODY of a FLEX, the FILE_NAME and
//     BODY_NAME_SUFFIX of an INCLUDE) is the rest of its entry line, continued
//     on the next line while it ends in a backslash, white space trimmed at
//     both ends;
//   - a cursor name (the NAME of a SLIDER_GROUP or VERTICES section, the
//     slider names, a BLEND's SLIDER_GROUP and SLIDER_NAME, a GEOMETRY's BODY
//     and VERTICES, a MATERIAL_GROUP's MATERIAL) runs to a blank, a tab or
//     the end of its line.
// Every name stands on a line inside a block, where the block scanner takes a
// '{' followed only by blanks, tabs and perhaps a '#' comment as opening a
// nested block, whatever stands before it; this reader takes the first ':'
// of a line as deciding, but a reader that follows the scanner alone would
// lose the block's end. So no name is written with such a brace.
// The writers check every name with these tests before they write anything,
// so that a file they write always reads back.
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// True when the text holds a blank or a tab; false for the null string.
[[nodiscard]] inline bool kaMDHoldsBlankOrTab(const KtStr& text) {
    int position = 0;
    return !text.isNull() && (text.findChar(' ', &position) || text.findChar('\t', &position));
}

// Whether a keyword value, written by kaMDWriteEntry, reads back as it is: it
// holds no carriage return (the reader ends a line there) and no zero byte,
// has no white space at either end (the reader trims it), and before its
// first line break holds no '{' that opens a block (the line breaks are
// written as backslashes that join the next line, which the scanner takes
// as it stands). Line breaks and backslashes are kept by the entry's joining
// form. The null string passes.
[[nodiscard]] bool kaMDIsWritableValue(const KtStr& value);

// Whether a cursor name, written by kaMDWriteNameEntry, reads back as it is:
// it holds no blank, tab, line feed or zero byte, a carriage return only as
// its last character after a backslash (the block reader keeps a line end
// only where a backslash joins it to the next line; anywhere else it ends the
// line), and no '{' that opens a block: none at its end, none before a '#'.
// The null string passes.
[[nodiscard]] bool kaMDIsWritableName(const KtStr& name);

// Whether a slider name, written on a line of its own in a SLIDERS block,
// reads back as it is: a writable cursor name that does not begin with '#'
// (a comment line) or '}' (the end of the list).
[[nodiscard]] bool kaMDIsWritableSliderName(const KtStr& name);

// Pushes "The name \"<name>\" would not read back as it is." onto list and
// gives false.
bool kaMDReportUnwritableName(const KtStr& name, KtMessageList* list);
