// Files on the file system: existence, access and type tests, directory
// creation, copying, modification times, and the checks that a file can be
// read or written, which push their reasons onto a message list.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <cstdio>
#include <ctime>
#include <functional>

class KtMessageList;

// The C library's fopen.
[[nodiscard]] FILE* ktOpenFile(const char* path, const char* mode);

// access() tests: the path exists / may be written / read / executed.
[[nodiscard]] bool ktFileExists(const char* path);
[[nodiscard]] bool ktIsWritable(const char* path);
[[nodiscard]] bool ktIsReadable(const char* path);
[[nodiscard]] bool ktIsExecutable(const char* path);

// Sets the file's modification time to now, keeping its access time. Returns
// 0 on success and -1 on failure; a missing file is not created.
int ktTouchFile(const char* path);

// chdir, rmdir, symlink and unlink; true on success.
[[nodiscard]] bool ktChangeDir(const KtStr& path);
bool ktRemoveDir(const KtStr& path);
[[nodiscard]] bool ktMakeSymlink(const char* target, const char* linkPath);
bool ktRemoveFile(const char* path);

// The path of the file that path names once the symbolic links in its
// last component are followed, as a write through the path would follow
// them: path itself when it is no link, also when it does not exist; a
// relative link's text is taken from the link's directory. The null string
// for an empty path, and when the links loop (more than 40) or one cannot be
// read.
[[nodiscard]] KtStr ktFollowLinks(const char* path);

// The descriptor of the process that path names, or -1 when it names none.
// A name ending in a decimal number (as the system writes it: no sign, no
// leading zero) that lies in a descriptor directory of the process
// (/proc/self/fd, /proc/thread-self/fd, /proc/<its pid>/fd and those of its
// threads, which /dev/fd leads to) names that descriptor, open or not; so
// do /dev/stdout, /dev/stderr and any name whose symbolic links lead there,
// however it is spelled ("//", "/./", ".."). The directory is told by what
// it is (its device and inode), not by how it is spelled. The links are
// followed as ktFollowLinks follows them (at most 40), and a name the
// system cannot resolve names no descriptor.
[[nodiscard]] int ktDescriptorNamed(const char* path);

// The file that opening path for reading reads (the compressed input
// stream's choice, toolkit/streams/KtCompFStream.h): path as it stands when
// it has a compression suffix (ktPaths.h); otherwise the first of path,
// path + ".gz" and path + ".Z" that exists, and path itself when none does.
// The null string for a null path.
[[nodiscard]] KtStr ktFileOpenedForReading(const char* path);
// The same choice with exists in place of the file system's test, for a
// caller that asks what an open would read once a file still to be made is
// there.
[[nodiscard]] KtStr ktFileOpenedForReading(const char* path, const std::function<bool(const char*)>& exists);

// File type tests; each is false when the path cannot be examined.
[[nodiscard]] bool ktIsSymlink(const char* path);
[[nodiscard]] bool ktIsDirectory(const char* path, bool followLinks);
// A directory or a regular file (links followed); devices, sockets and
// named pipes are neither.
[[nodiscard]] bool ktIsFileOrDirectory(const char* path);
[[nodiscard]] bool ktIsFifo(const char* path);
// A regular file with the owner's execute bit set.
[[nodiscard]] bool ktIsExecutableFile(const char* path);

// The file's size in bytes, 0 when it cannot be examined.
[[nodiscard]] long long ktFileSize(const char* path);

// The process-wide file-creation mode setting, 0666 at start.
void ktSetFileCreationMode(int mode);
[[nodiscard]] int ktFileCreationMode();

// The result of ktMakeDir.
struct KtMakeDirResult {
    // 0 created, 1 already exists, 2 permission denied, 3 any other failure.
    int code = 0;
    // The system's error text for code 3; the null string otherwise.
    KtStr message;
};

// Makes one directory with permissions 0777 (before the file-creation mask).
[[nodiscard]] KtMakeDirResult ktMakeDir(const KtStr& path);

// Makes a directory and every missing parent. True when the path is now a
// directory, also when someone else made it meanwhile. On failure the reason
// goes into message when given.
[[nodiscard]] bool ktMakeDirs(const KtStr& path, KtStr* message = nullptr);

// Copies every byte of source into target, which is created or truncated
// (permissions 0644). Copying a file onto itself, also through a link, is
// refused and leaves the file alone. False with the reasons pushed onto the
// list (when given) on any failure.
[[nodiscard]] bool ktCopyFile(const char* source, const char* target, KtMessageList* errors);

// The file's modification time in seconds; 0 when it cannot be opened for
// reading or examined. With tryVariants the first existing one of path,
// path + ".gz" and path + ".Z" is used. Only a regular file or a directory
// is opened for the test; for a named pipe or a device the permissions tell
// (an open would wait for a pipe's writer and take its data).
[[nodiscard]] time_t ktFileModTime(const char* path, bool tryVariants);

// True when the file can be opened for reading and is not a directory;
// otherwise false with the cause and a general message pushed onto the list.
// A named pipe or a character device (links followed) is not opened, since
// the open of a named pipe would leave its writer with no reader once it
// closes: its read permission tells, and without it the messages are those
// of an open that the permissions refuse. The one-argument form uses
// ktGlobalMessages.
[[nodiscard]] bool ktCheckReadable(const char* path, KtMessageList* errors);
[[nodiscard]] bool ktCheckReadable(const char* path);
// ktCheckReadable that keeps what it opened: the descriptor, open for
// reading and closed on exec, which the caller closes; -1
// with the messages of ktCheckReadable. For a reader of a named pipe, a
// device or a descriptor's name (/dev/stdin), which a second open would not
// give the same data: the writer of a named pipe goes once the test's open
// closes.
[[nodiscard]] int ktOpenReadable(const char* path, KtMessageList* errors);

// True when a look at the start of the file that path names (its header,
// its version) leaves the data in place for a reader that opens it after:
// a regular file, a directory or a block device, links followed, and a
// name that the system cannot examine, whose open then reports its own
// reasons. False for a named pipe, a character device (a terminal) or a
// socket, also reached by a descriptor's name such as /dev/stdin, whose
// data the look would take away from that reader; then "File is not a
// regular file: a look at its start would take its data away." is pushed
// onto the list, and nothing is opened.
[[nodiscard]] bool ktCheckPeekable(const char* path, KtMessageList* errors);

// True when the file exists and may be written, or does not exist and its
// directory may be written; otherwise false with the cause and a general
// message pushed onto the list. The one-argument form uses ktGlobalMessages.
[[nodiscard]] bool ktCheckWritable(const char* path, KtMessageList* errors);
[[nodiscard]] bool ktCheckWritable(const char* path);

// Clears the given permission bits of a file; true on success. A failure is
// written to standard error.
bool ktRemovePermission(const char* path, int bits);
// ktRemovePermission with the owner-read (0400) / owner-write (0200) bit.
bool ktRemoveReadPermission(const char* path);
bool ktRemoveWritePermission(const char* path);
