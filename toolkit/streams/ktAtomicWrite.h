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
// directory, made there by this write alone (O_EXCL) under a name of its
// own and written through that one descriptor (never reopened, never
// truncated); its name ends in the target's compression suffix, and a
// ".gz", ".Z" or ".jpeg" target is written through its compressor, whose
// output is that descriptor. The stream that write gets is a KtFdStreamBuf
// over the descriptor (or over the pipe to the compressor). Without a
// compression suffix the descriptor writes past the page cache (O_DIRECT)
// where the file system allows it. The file is closed (the compressor
// waited for), its data synced to the disk, and only then does it take the
// target's place.
//
// A new target gets what any file made in its directory gets, as open with
// O_CREAT and mode 0666 gives it: its temporary file is made with mode 0666
// and its mode is never set afterwards, so that a default ACL of the
// directory decides where there is one, and the file-creation mask
// elsewhere. An existing one keeps what it was as a file: its owner and
// group, its ACL (the extended attribute system.posix_acl_access) and its
// extended attributes of the user namespace, all given to the temporary
// file (made for its owner alone) before it is written, and its permission
// bits once it is written (but the set-id and sticky bits, which are
// dropped). A symbolic link is written through: the file it names is
// replaced and the link stays.
//
// Where no temporary file can be made beside the target (its directory is
// not writable, or the temporary file's name would be too long where the
// target's is not), where the temporary file
// cannot be given all the target has (the target belongs to another user,
// or to a group the process is not in, or an attribute cannot be read or
// set), and where the target has more than one name (hard links), the
// contents are copied over the target instead, which keeps the file itself
// with all it has and every name of it. The complete contents go into a
// temporary file in the temporary directory first, and only once that file
// is written and synced are they copied over the target. Copies over one
// target exclude each other: each holds the target's exclusive lock (flock)
// from before it claims room until the target is synced, so that the target
// ends as exactly one copy, whole (where the file system takes no lock,
// they go on without it). The room the copy needs is claimed before the old
// contents are touched: by fallocate where the file system has it, and by
// writing first the part beyond the old end and the parts that fall into
// the old target's holes (as SEEK_HOLE and SEEK_DATA find them), so that a
// full disk or a file size limit leaves the target as it was: zeros are
// written back over the holes, the target is cut back to its old length and
// its modification and access times are put back (where the process may
// set them: its own file, or as root). What cannot be claimed beforehand is
// the room to overwrite the old data on a file system that copies on write:
// a full disk there can still cut the target. Should the copy over the
// target fail, the messages name the complete copy, which is kept.
//
// An output that names one of the process's descriptors (ktDescriptorNamed:
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/
// fd/N, /proc/<its pid>/fd/N, however spelled and through any symbolic
// links) is the descriptor as it is open, not a file to replace: the
// contents are written through it, at its offset and with its flags
// (appended for a shell's ">>"), whatever it leads to. A regular file open
// there without O_APPEND (a shell's ">" or "<>") is then cut where the
// contents end, so that no old tail stays behind them. A target that is no
// regular file, links followed (a device, a named pipe), is written in
// place. A new target that no file can ever be made for fails with the
// system's reason alone, and no copy is made: one whose directory, links
// followed, does not exist or is no directory, and one whose name the
// system refuses (a name or path too long, or one the file system does not
// take).
//
// The copy over the target takes the rename's place, so it is one step as
// far as the ending signals (ktEndingSignals) go: the calling thread holds
// them back from the moment it holds the target's lock until the target
// holds all of it, synced, and the copy in the temporary directory is
// removed (or kept, after a failure); a signal that came meanwhile is taken
// only then. After a failed copy such a signal would end the run before the
// caller prints the messages, so then they are written on standard error
// first, as ktPrintMessages writes errors' whole list; one whose action is
// to ignore it (nohup, a background job) is dropped, and only the caller
// prints them. One that comes before the copy begins, also while it waits
// for the lock, finds the target as it was and the copy still in the
// cleanup table. This holds while the
// process's other threads block those signals, as every thread the
// libraries start does.
//
// True when the target holds the new contents. On any failure the target is
// left as it was (but for what is written in place, which has taken what came
// before the failure, and the copy-on-write case above), the temporary file
// is removed (unless it is the complete copy named above), the reasons are
// pushed onto errors (which may be null), the system's own first, and the
// result is false; the caller then pushes its own write message naming the
// target. A file size limit is such a failure, whatever the action of
// SIGXFSZ: the writes hold the signal back while its action would end the
// process, so that they fail with "File too large", and a compressor starts
// with it ignored, so that it fails with an exit status of its own. Every
// temporary file is listed in the cleanup table while it exists (the
// complete copy until its copy over the target begins), so an interrupted
// run leaves none. Should write throw, the exception goes on to the caller
// as it came, and that way out leaves as little as a failure does: the
// temporary file and the copy removed, the compressor ended, every
// descriptor of the write closed.
[[nodiscard]] bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                                         const std::function<bool(std::ostream&)>& write);

// The same; on failure, *writing tells which message is the caller's own:
// true when the target was open for writing (write was called) or passed
// every check of its own but no file can be made for it (above), so that
// "unable to write" describes it; false when the target could not be opened
// (its checks failed, no temporary file could be made anywhere, or the
// descriptor it names is not open). writing may be null.
[[nodiscard]] bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                                         const std::function<bool(std::ostream&)>& write, bool* writing);
