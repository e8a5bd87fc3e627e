// The writing of a keyword text model file in the pieces that
// KaModelData::writeFile is made of, for a writer that makes the VERTICES and
// GEOMETRY records while it writes the file (a model written as it is
// converted, kaMDWriteModelWhileConverting in kaModelToModelData.h). Each
// piece writes and reports as it does within writeFile.
//
//     if (!kaMDRecordsReadBack(leading, &messages)) ... nothing may be written
//     kaMDWriteFileWith(path, [&](std::ostream& out) {
//         if (!kaMDWriteLeadingSections(leading, out)) return false;
//         ... the VERTICES sections, then the GEOMETRY sections
//         return kaMDWriteTrailingSections(leading, out);
//     });
#pragma once

#include "textmodel/KaMDNameIndex.h"

#include <functional>
#include <ostream>

class KaModelData;
class KtMessageList;
struct KaMDVertices;

// KaMDVertices::write with the slider groups already indexed, for a writer
// of many vertex sets, which indexes the groups once. The groups and their
// names must stay as they are while the look-up is used.
void kaMDWriteVertices(std::ostream& out, const KaMDVertices& vertices, const KaMDSliderGroupLookup& groups);

// Whether every record that the data's sections would write reads back as
// it is, each held against the rules of its reader: its names, its numbers
// (finite floats, body ids from 1 to kaMaxBodyId and each once, INCLUDE
// offsets in their range), its references (parents before children, the
// slider groups, materials, bodies and vertex sets named) and its indices
// (of elements, effects and texture coordinates, and no element without
// any). The records are checked in the order the writer writes them, and
// the first that would not read back is pushed onto list: a name as "The
// name \"<name>\" would not read back as it is.", anything else as "The
// <what> of <record> (<value>) would not read back as it is.", for example
// "The translation of body \"arm\" (nan) would not read back as it is.".
// Its cost grows with the records, each name looked up in a table.
[[nodiscard]] bool kaMDRecordsReadBack(const KaModelData& data, KtMessageList* list);

// The header lines and every section before the VERTICES sections (the
// flags, UNITS, BODY, MATERIAL and SLIDER_GROUP sections), messages on
// ktGlobalMessages; false after a failure.
[[nodiscard]] bool kaMDWriteLeadingSections(const KaModelData& data, std::ostream& out);

// Every section after the GEOMETRY sections, then the flush; false when the
// stream has failed.
bool kaMDWriteTrailingSections(const KaModelData& data, std::ostream& out);

// writeFile's frame around contents, which writes into the file's stream
// and returns false when it failed: the atomic write of the file at path
// (ktWriteFileAtomically), the entries of the model-data cache removed that
// the path's name has or that the file it led to had under any name, and
// after a failure "Unable to open '<path>'." or "Unable to write
// '<path>'." on ktGlobalMessages.
void kaMDWriteFileWith(const char* path, const std::function<bool(std::ostream&)>& contents);
