#include "toolkit/streams/ktAtomicWrite.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSignalsPrivate.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/streams/KtCompFStream.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string dirOf(const std::string& path) {
    const KtStr dir = ktDirName(path.c_str());
    return dir.isNull() ? std::string(".") : std::string(dir.c_str());
}

// The process's file-creation mask, read from /proc rather than by setting
// it and back: in between, a file another thread creates, or a compressor it
// starts, would be made under the mask set. Read at every write, since a
// caller may change the mask between two. Where it cannot be read, the mask
// that leaves the file to its owner alone is taken.
mode_t creationMask() {
    constexpr mode_t unreadable = 077;
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status) return unreadable;
    mode_t mask = unreadable;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

void addSystemReason(KtMessageList* errors, int errorNumber) {
    ktAddErrorStr(errors, ktErrorText(errorNumber));
}

// Whether the directory of a file to be made exists as a directory; if not,
// the system's reason is pushed. A file there can never be made, so there is
// nothing to keep a copy of the contents for.
bool directoryCanHold(const std::string& path, KtMessageList* errors) {
    struct stat info;
    if (stat(dirOf(path).c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return true;  // left to the write, which names its own reason
        addSystemReason(errors, errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) return true;
    addSystemReason(errors, ENOTDIR);
    return false;
}

// A file made by mkstemps and listed in the cleanup table for as long as it
// exists; the descriptor is the one every write goes through.
struct TemporaryFile {
    std::string path;
    int fd = -1;
    int cleanupEntry = -1;

    // Makes "<dir>/<name>.XXXXXX<suffix>"; false with errno set on failure.
    bool make(const std::string& dir, const std::string& name, const std::string& suffix) {
        path = dir;
        if (path.empty() || path.back() != '/') path += '/';
        path += name + ".XXXXXX" + suffix;
        const KtCleanupSignalsHeld held;
        fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
        if (fd < 0) return false;
        cleanupEntry = ktCleanupAddFile(path.c_str());
        return true;
    }
    // The file has been renamed, or is to be kept: it is no longer ours to remove.
    void release() {
        if (fd >= 0) close(fd);
        fd = -1;
        ktCleanupRemove(cleanupEntry);
        cleanupEntry = -1;
    }
    void discard() {
        if (fd >= 0) close(fd);
        fd = -1;
        unlink(path.c_str());
        ktCleanupRemove(cleanupEntry);
        cleanupEntry = -1;
    }
};

// Lets the writes into a temporary file that the stream itself fills go
// straight to the disk (O_DIRECT) where the file system allows it: the file
// is synced before it takes the target's place anyway, and copying the text
// into the page cache first was most of the system's work of a write. Not
// for a compressor's output, which the compressor writes in pieces of its
// own size.
void writeAroundPageCache(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags | O_DIRECT);
}

// Writes the contents into fd through write, and through the target's
// compressor when it has a compression suffix; every message names target.
bool writeThrough(int fd, const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write) {
    KtCompOFStream out;
    out.openDescriptor(fd, target, errors);
    bool ok = !out.fail() && write(out);
    // Closed also after a failure, so that a compressor ends.
    if (out.is_open()) out.close();
    return ok && !out.fail();
}

// A device or a named pipe takes the contents as they come; there is
// nothing to replace.
bool writeInPlace(const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write) {
    const int fd = open(target, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        addSystemReason(errors, errno);
        return false;
    }
    const bool ok = writeThrough(fd, target, errors, write);
    if (close(fd) != 0 && ok) {
        addSystemReason(errors, errno);
        return false;
    }
    return ok;
}

// Gives the finished file its permissions and makes sure its contents are on
// the disk before it takes the target's place.
bool settleFile(int fd, mode_t mode, KtMessageList* errors) {
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        addSystemReason(errors, errno);
        return false;
    }
    return true;
}

// Copies the bytes [from, to) of the complete copy to the same places of
// out. False with errno set on failure.
bool copyRange(int copyFd, int out, off_t from, off_t to) {
    char buffer[65536];
    for (off_t offset = from; offset < to;) {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(to - offset, sizeof buffer));
        const ssize_t got = pread(copyFd, buffer, wanted, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the copy is shorter than it was
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = pwrite(out, buffer + done, static_cast<size_t>(got - done), offset + done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
        offset += got;
    }
    return true;
}

// Copies the whole of the complete copy over the file at path, claiming the
// room it needs before the old contents are touched, so that a full disk or
// a file size limit stops the copy with the file as it was. fallocate claims
// it where the file system has it. Either way the part beyond the old end
// is written first, and on failure the file is cut back to its old length:
// that covers a file system without fallocate, and a size limit, which
// fallocate does not check. The old part is then overwritten in place,
// which needs no new room on a file system that overwrites in place. False
// with errno set on failure.
bool copyOver(int copyFd, const std::string& path) {
    // A write past the file size limit fails as one on a full disk does.
    const KtWriteSignalsHeld held;
    struct stat copyInfo;
    if (fstat(copyFd, &copyInfo) != 0) return false;
    const off_t size = copyInfo.st_size;
    // Not truncated on open: the old contents stay until the new ones fit.
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (out < 0) return false;
    const auto fail = [out] {
        const int failure = errno;
        close(out);
        errno = failure;
        return false;
    };
    struct stat oldInfo;
    if (fstat(out, &oldInfo) != 0) return fail();
    const off_t oldSize = oldInfo.st_size;
    if (size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return fail();
    if (size > oldSize && !copyRange(copyFd, out, oldSize, size)) {
        const int failure = errno;
        (void)ftruncate(out, oldSize);
        errno = failure;
        return fail();
    }
    if (!copyRange(copyFd, out, 0, std::min(size, oldSize)) || ftruncate(out, size) != 0 || fsync(out) != 0)
        return fail();
    return close(out) == 0;
}

// The way round a target whose directory takes no temporary file: the
// complete contents are made in the temporary directory first and only
// then copied over the target.
bool writeByCopy(const char* target, const std::string& realTarget, const std::string& suffix, KtMessageList* errors,
                 const std::function<bool(std::ostream&)>& write) {
    // Short enough for any file system's name limit with the additions.
    const std::string name = std::string(ktBaseName(realTarget.c_str()).c_str()).substr(0, 200);
    TemporaryFile copy;
    if (!copy.make(ktTempDir(), name, suffix)) {
        addSystemReason(errors, errno);
        ktAddError(errors, "Unable to create a temporary file for \"%s\".", target);
        return false;
    }
    if (suffix.empty()) writeAroundPageCache(copy.fd);
    if (!writeThrough(copy.fd, target, errors, write) || !settleFile(copy.fd, 0600, errors)) {
        copy.discard();
        return false;
    }
    // The copy over the target stands in for the rename, so it is one step
    // as far as the ending signals go: they wait until the target holds the
    // whole copy, synced, and the copy is gone, and then end the run as
    // usual. Up to here the cleanup table lists the copy, so a signal before
    // the copy begins leaves the old target and nothing else.
    const KtCleanupSignalsHeld held;
    // From here the copy is the only complete one: should the copy over the
    // target fail, it is kept.
    const int copyFd = copy.fd;
    copy.fd = -1;
    copy.release();
    if (!copyOver(copyFd, realTarget)) {
        addSystemReason(errors, errno);
        close(copyFd);
        ktAddError(errors, "The complete new contents of \"%s\" are kept in \"%s\".", target, copy.path.c_str());
        // A signal that came meanwhile ends the run as soon as the hold
        // ends, before the caller could print the messages: the kept copy
        // would go unnamed. So they are shown now, as the caller shows them.
        if (errors && held.endingSignalWaits()) ktPrintMessages(std::cerr, errors->head(), 0);
        return false;
    }
    close(copyFd);
    unlink(copy.path.c_str());
    return true;
}

// The atomic write itself; *directoryMissing tells that it failed because
// the file's directory, links followed, does not exist.
bool writeAtomically(const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write,
                     bool* directoryMissing) {
    if (!ktCheckWritable(target, errors)) return false;

    // What the path names, links followed, decides: anything but a regular
    // file (a device, a named pipe, the pipe or terminal behind /dev/stdout)
    // is written as it is, never replaced. The link text need not name a
    // file at all: /proc/self/fd/1 reads "pipe:[N]".
    struct stat info;
    const bool exists = stat(target, &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return writeInPlace(target, errors, write);

    // The file to replace is the one a link names.
    const KtStr followed = ktFollowLinks(target);
    if (followed.isNull()) return writeInPlace(target, errors, write);
    const std::string realTarget(followed.c_str());
    if (!exists && !directoryCanHold(realTarget, errors)) {
        *directoryMissing = true;
        return false;
    }

    KtStr kind;
    const bool compressed = ktCompressionSuffix(target, &kind);
    const std::string suffix = compressed ? std::string(".") + kind.c_str() : std::string();
    TemporaryFile temporary;
    if (!temporary.make(dirOf(realTarget), "." + std::string(ktBaseName(realTarget.c_str()).c_str()), suffix)) {
        return writeByCopy(target, realTarget, suffix, errors, write);
    }

    if (!compressed) writeAroundPageCache(temporary.fd);
    // Set-id and sticky bits are not carried over to the new file.
    const mode_t mode = exists ? (info.st_mode & 0777) : (0666 & ~creationMask());
    bool ok = writeThrough(temporary.fd, target, errors, write) && settleFile(temporary.fd, mode, errors);
    if (ok && std::rename(temporary.path.c_str(), realTarget.c_str()) != 0) {
        addSystemReason(errors, errno);
        ok = false;
    }
    if (ok) {
        temporary.release();
    } else {
        temporary.discard();
    }
    return ok;
}

}  // namespace

bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                           const std::function<bool(std::ostream&)>& write) {
    return ktWriteFileAtomically(target, errors, write, nullptr);
}

bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                           const std::function<bool(std::ostream&)>& contents, bool* writing) {
    bool called = false;
    const std::function<bool(std::ostream&)> write = [&](std::ostream& out) {
        called = true;
        return contents(out);
    };
    bool directoryMissing = false;
    const bool written = writeAtomically(target, errors, write, &directoryMissing);
    if (writing) *writing = called || directoryMissing;
    return written;
}
