// The container of the legacy model file (versions 1.00 to 1.99): the
// two-line header and the type letter in front of every object. The objects
// themselves are read and written by KaModel::readLegacy and
// KaModel::writeLegacy (KaModel.h); each element class reads its own record.
//
//     Kel Graphic Model File
//     v1.30
//        X
//      Hip
//     ...
#pragma once

#include <iosfwd>

// The identifier on the first line of every model file.
inline constexpr const char kaModelFileIdentifier[] = "Kel Graphic Model File";

// The range of versions whose header kaReadModelFileHeader accepts: the legacy
// versions and the keyword text format's 2.00.
inline constexpr double kaLowestModelFileVersion = 1.0;
inline constexpr double kaHighestModelFileVersion = 2.0;

// The next character that is not white space, taken with formatted
// extraction; 0 once the stream has no more (the stream then tells whether it
// reached its end or failed).
[[nodiscard]] char kaNextObjectLetter(std::istream& in);

// Reads the version that follows the identifier line of a model or scaling
// file: "v", then a number, each after optional white space, read with the
// stream's locale. On failure "Unable to read version identifier.",
// "Version identifier not found." or "Unable to read datafile version
// number." is pushed onto ktGlobalMessages and the result is false; number
// is set only on success. Safe on untrusted input.
[[nodiscard]] bool kaReadDataFileVersion(std::istream& in, double& number);

// Reads and tests the header of a model file: a first line of at most 79
// characters that is a leading part of kaModelFileIdentifier (an empty line
// passes), then "v" and a version number from 1.0 through 2.0. On success the
// version, narrowed to a float, is stored through version when it is not null
// and the result is true; on failure the reason is pushed onto
// ktGlobalMessages and the result is false. Numbers are read in the classic
// locale. Safe on untrusted input.
[[nodiscard]] bool kaReadModelFileHeader(std::istream& in, float* version);

// Opens the file (a compressed one through its decompressor, see
// KtCompIFStream) and reads its header with kaReadModelFileHeader. A file
// that cannot be opened gives "Unable to open '%s'." on top of the reasons.
// A decompressor is left to finish: the rest of its output is read and
// dropped before the stream is closed. A named pipe, a terminal or a
// socket is not opened, since the look would take the data its reader
// opens it for: ktCheckPeekable's reason and "Unable to open '%s'.".
[[nodiscard]] bool kaReadModelFileVersion(const char* path, float* version);
