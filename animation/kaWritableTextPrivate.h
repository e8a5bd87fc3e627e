// The texts that the writers of the animation files check before they write
// anything: a text that the matching reader would refuse, or give back
// otherwise, is reported instead of written, so that a file a writer
// accepts always reads back as it was.
//
//     if (!kaCheckMotionTag(name, value, list)) return false;   // reason on list
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

class KaTagValueList;

// Whether a text, as the value of a colon entry inside a block, reads back
// as it is: it holds no line break and no zero byte, has no white space at
// either end (the reader trims it), does not end in '\' (which joins the
// next line to it) and holds no '{' that opens a block (one followed only by
// blanks or a comment).
[[nodiscard]] bool kaIsBlockValueText(const KtStr& text);

// An INCLUDE FILE_NAME of the mapping and scaling files must be such a text,
// and not the null string (the readers give an entry's value back as text,
// the empty one as ""). Otherwise pushes "The INCLUDE FILE_NAME \"%s\" would
// not read back as it is." with the name onto list and gives false.
[[nodiscard]] bool kaCheckIncludeFileName(const KtStr& fileName, KtMessageList* list);

// A motion tag, written as a keyword line ("name: value"). The name must not
// be empty, begin with '#', hold ':', '{' or a line break, or have white
// space at either end; the value must hold no line break, have no white
// space at either end and not end in '\', and it must not be the null string
// (a value is read back as text, the empty one as ""). Neither may hold a
// zero byte: the text form's reader drops it, and the binary form's tag text
// ends at it.
// Otherwise pushes "Invalid motion tag \"%s\"." with the name onto list and
// gives false.
[[nodiscard]] bool kaCheckMotionTag(const KtStr& name, const KtStr& value, KtMessageList* list);

// A frame tag of the text record's tag line (":tag \"value\""). The tag must
// not be empty, hold white space or begin with '"'; the value must hold no
// line break. Neither may be the null string or hold a zero byte, where the
// line's text ends. Otherwise pushes "Invalid tag \"%s\" of frame %d." with
// the tag and the frame id onto list and gives false.
[[nodiscard]] bool kaCheckTextFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list);

// A frame tag of the binary record, whose tag block holds each tag and value
// up to a zero byte: neither may be the null string (it would come back as
// "") or hold a zero byte. Otherwise pushes the message of
// kaCheckTextFrameTag and gives false.
[[nodiscard]] bool kaCheckBinaryFrameTag(const KtStr& tag, const KtStr& value, int frameId, KtMessageList* list);

// The tags of a frame, in either record: the readers store each pair with
// KaTagValueList::set, so a second pair of one tag would only give the first
// its value. A tag that the list holds twice pushes "The tag \"%s\" of frame
// %d (twice) would not read back as it is." onto list and gives false. The
// pairs must have passed the checks above (no null tags). Looks each tag up
// in an index, so a frame of many pairs costs one look-up per pair.
[[nodiscard]] bool kaCheckFrameTagsOnce(const KaTagValueList& tags, int frameId, KtMessageList* list);
