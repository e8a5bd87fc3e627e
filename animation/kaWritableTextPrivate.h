// The texts that the writers of the animation files check before they write
// anything: a text that the matching reader would refuse, or give back
// otherwise, is reported instead of written, so that a file a writer
// accepts always reads back as it was.
//
//     if (!kaCheckMotionTag(name, value, list)) return false;   // reason on list
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// Whether a text, as the value of a colon entry inside a block, reads back
// as it is: it holds no line break, has no white space at either end (the
// reader trims it), does not end in '\' (which joins the next line to it)
// and holds no '{' that opens a block (one followed only by blanks or a
// comment).
[[nodiscard]] bool kaIsBlockValueText(const KtStr& text);

// An INCLUDE FILE_NAME of the mapping and scaling files must be such a text.
// Otherwise pushes "The INCLUDE FILE_NAME \"%s\" would not read back as it
// is." with the name onto list and gives false.
[[nodiscard]] bool kaCheckIncludeFileName(const KtStr& fileName, KtMessageList* list);

// A motion tag, written as a keyword line ("name: value"). The name must not
// be empty, begin with '#', hold ':', '{' or a line break, or have white
// space at either end; the value must hold no line break, have no white
// space at either end and not end in '\'. Otherwise pushes "Invalid motion
// tag \"%s\"." with the name onto list and gives false.
[[nodiscard]] bool kaCheckMotionTag(const KtStr& name, const KtStr& value, KtMessageList* list);

// A frame tag of the text record's tag line (":tag \"value\""). The tag must
// not be empty, hold white space or begin with '"'; the value must hold no
// line break. Otherwise pushes "Invalid tag \"%s\" of frame %d." with the
// tag and the frame id onto list and gives false.
[[nodiscard]] bool kaCheckTextFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list);
