// The checked, atomic way to write a file, used by every file writer: the
// contents go into a temporary file beside the target, which replaces the
// target only once it is complete, so a failed write leaves the old file as
// it was.
//
//     if (!ktWriteFileAtomically(path, &ktGlobalMessages, [&](std::ostream& out) {
//             writeContents(out);
//             return !out.fail();
//         })) {
//         ktReportError("Unable to write '%s'.", path);
//     }
#pragma once

#include <functional>
#include <ostream>

class KtMessageList;

// Writes the file at target through write, which gets the stream and returns
// false when it could not write everything (after pushing its own messages).
//
// The target is checked as KtCompOFStream::open checks it, with messages
// naming the target. The contents go into a temporary file in the target's
// directory whose name ends in the target's compression suffix, so a ".gz",
// ".Z" or ".jpeg" target is written through its compressor. The file is
// closed (the compressor waited for) and tested; only then does it take the
// target's place, with an existing target's permission bits (a new target
// gets 0666 less the file-creation mask). A symbolic link is written
// through: the file it names is replaced and the link stays.
//
// True when the target holds the new contents. On any failure the temporary
// file is removed, the target is left as it was, the reasons are pushed onto
// errors (which may be null) and the result is false; the caller then pushes
// its own write message naming the target.
//
// Where no temporary file can be made in the target's directory, and where
// the target is something other than a regular file (a device, a named
// pipe), the target itself is written, as KtCompOFStream would write it.
[[nodiscard]] bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                                         const std::function<bool(std::ostream&)>& write);
