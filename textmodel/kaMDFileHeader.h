// The two header lines of a keyword text model file: the identifier
// "Kel Graphic Model File" and the version "v2.00". The checks are safe on
// untrusted input: the first line is read into a fixed buffer of 80 bytes and
// nothing of the file reaches a message except as finished text.
#pragma once

#include "model/kaLegacyFile.h"  // kaModelFileIdentifier, the first line of every model file

#include <istream>

class KtMessageList;

// Reads and checks the header from the start of in: a first line of at most
// 79 characters that the identifier begins with (so the exact identifier, any
// leading part of it and an empty line pass), then 'v' and the version
// number, which must be exactly 2. On success stores the number (when version
// is not null) and leaves the stream right after it; otherwise pushes the
// reason onto list and returns false.
[[nodiscard]] bool kaCheckModelDataHeader(std::istream& in, float* version, KtMessageList* list);

// Opens the path for reading (a missing plain file is also looked for with
// ".gz" and ".Z" appended) and checks its header; the reasons of a failed open
// go onto list too. A file read through a decompressor is read to its end.
// A named pipe, a terminal or a socket is not opened, since the look would
// take the data its reader opens it for: ktCheckPeekable's reason and
// "Unable to read \"<path>\"." go onto list.
[[nodiscard]] bool kaCheckModelDataFileHeader(const char* path, float* version, KtMessageList* list);
