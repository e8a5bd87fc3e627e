// What the files of the keyword text model file's reader and writer share
// among themselves and nothing else uses: the library's own helpers, not
// installed with its headers.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

class KaModelData;
struct KaMDInclude;
struct KaMDSliderGroup;
class KtCompIFStream;
class KtMessageList;

// The text of a name as a key of the name sets: a view of the record's own
// text, which stays in place while the record keeps its name.
[[nodiscard]] inline std::string_view kaMDKeyOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

// The positions in a group's sliders in the order that the group's reader
// gives the names back: byte order, each name once (at the first of its
// positions); a null name counts as the empty text. *repeated, when given,
// becomes a position whose name an earlier one of that order holds too, or
// -1 when no name is held twice. Costs one pass over a list that is in that
// order already, one sort otherwise.
[[nodiscard]] std::vector<int> kaMDSliderReadOrder(const KaMDSliderGroup& group, int* repeated = nullptr);

// The text, or an empty one for a null text.
[[nodiscard]] inline const char* kaMDPrintable(const KtStr& text) {
    return text.isNull() ? "" : text.c_str();
}

// The steps around reading a model file, the same for KaModel::readFile and
// KaModelData::readFile.

// Opens the file for reading: the stream is good, or false with the reasons
// on ktGlobalMessages ("Unable to open '<path>'." when the stream alone
// failed).
[[nodiscard]] bool kaMDOpenModelFile(KtCompIFStream& in, const char* path);

// Lets a decompressor write all it has, so that it ends normally, then
// closes the stream.
void kaMDFinishModelFile(KtCompIFStream& in);

// The directory of a model file, where its relative texture names are found:
// "." for a path without one.
[[nodiscard]] KtStr kaMDDirectoryOf(const char* path);

// Whether every record of the VERTICES and GEOMETRY sections, as
// KaModelData::writeGeometrySections writes them, reads back as it is; the
// first that does not is pushed onto list (kaMDRecordsReadBack for them
// alone).
[[nodiscard]] bool kaMDGeometryReadBack(const KaModelData& data, KtMessageList* list);

// The largest body id offset an INCLUDE may give, either way: adding it to
// any body id stays far inside the range of int.
inline constexpr int kaMDMaxBodyIdOffset = 16777215;

// Writes the INCLUDE block of include, every line indented by indent: the
// section itself with no indent, the record within a meta model with two
// blanks (KaMDInclude::write).
void kaMDWriteInclude(std::ostream& out, const KaMDInclude& include, const char* indent);

// The writers behind KaModelData's, for data whose records have been checked
// (kaMDRecordsReadBack).

// Every VERTICES section, then every GEOMETRY section. With external bodies
// the bones stay with the bodies: geometries are written without them, and
// one of bones alone not at all. False after a failed section, whose message
// is then on list.
bool kaMDWriteGeometry(const KaModelData& data, std::ostream& out, KtMessageList* list);

// Everything after the header; with geometryAhead, the geometry sections
// made ahead of the stream on the task pool.
void kaMDWriteCheckedSections(const KaModelData& data, std::ostream& out, KtMessageList* list, bool geometryAhead);

// The header lines, then every section, messages on ktGlobalMessages.
void kaMDWriteChecked(const KaModelData& data, std::ostream& out, bool geometryAhead);
