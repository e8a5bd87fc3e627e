// KaMDSliderGroup: the record of one slider group, a named list of sliders
// that drive the blend effects of vertices. A blend effect names its group
// and stores the slider's position in `sliders`, so the list keeps its order
// once effects refer into it; `sortedIndex` lets a name be found by binary
// search whatever that order is.
//
// The character model holds these records, so the record, its copies and its
// lookups belong to the model library. The reader and the writer of the
// SLIDER_GROUP section (parse, read, parseSliders, write and
// kaMDParseSliderNames) are defined in the text model library, which only
// the text model and the layers above it link.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <istream>
#include <ostream>

class KtMessageList;

struct KaMDSliderGroup {
    KtStr name;                 // the group's name; null until one is given
    KtDArray<KtStr> sliders;    // slider names; a blend effect's slider index is a position here
    KtDArray<int> sortedIndex;  // entry k: the position in sliders of the k-th name in byte order

    // A null name and no sliders.
    KaMDSliderGroup() = default;
    // The names share their text with the other's; the arrays are copied
    // element by element.
    KaMDSliderGroup(const KaMDSliderGroup& other) = default;
    KaMDSliderGroup& operator=(const KaMDSliderGroup& other) = default;
    ~KaMDSliderGroup() = default;

    // sliders := a copy of names, which must already be sorted and free of
    // repeats; sortedIndex := 0 .. count - 1.
    void setSortedSliders(const KtDArray<KtStr>& names);
    // sliders := a copy of names in their given order; sortedIndex := the
    // permutation that sorts them (repeats allowed). No name may be null.
    void setSliders(const KtDArray<KtStr>& names);
    // The position in sliders of the slider with that name (exact, byte-wise),
    // or -1. A null name matches no slider.
    [[nodiscard]] int findSlider(const KtStr& sliderName) const;

    // Reads the block text of a SLIDER_GROUP section into this group: a NAME
    // entry and a SLIDERS block whose lines are the slider names, kept sorted
    // and free of repeats; other entries are passed over. A later NAME or
    // SLIDERS replaces an earlier one. Returns where reading stopped; the
    // first failure is an error on list. Safe on untrusted text.
    const char* parse(const char* text, KtMessageList* list);
    // The rest of the stream as block text, parsed with ktGlobalMessages.
    void read(std::istream& in);
    // One SLIDERS block entry at the cursor: false (cursor unchanged) when
    // the cursor is at no SLIDERS block; otherwise reads it, moves past its
    // closing line and returns true, also when it failed.
    bool parseSliders(const char*& cursor, KtMessageList* list);
    // Writes the section, the slider names in the order in which the reader
    // gives them back (byte order, a name held twice once); a null name
    // leaves the NAME line out. Pushes no message: the caller tests the
    // stream.
    void write(std::ostream& out) const;
};

// Reads slider names, one a line, from the first line of a SLIDERS block
// body up to its closing '}' (or the end of the text), and gives them to the
// group sorted and free of repeats. A name with inner blanks fails with
// "Names cannot contain spaces." and "Invalid slider name.", the group keeping
// the names it had and the result standing at the bad name. Returns where
// reading stopped.
const char* kaMDParseSliderNames(KaMDSliderGroup& group, const char* text, KtMessageList* list);

// The first group of the array whose name equals name (two null names are
// equal, a null and a non-null one are not); null when there is none. Null
// entries are passed over.
[[nodiscard]] KaMDSliderGroup* kaMDFindSliderGroup(const KtArray<KaMDSliderGroup*>& groups, const KtStr& name);
