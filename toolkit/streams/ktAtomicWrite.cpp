#include "toolkit/streams/ktAtomicWrite.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtScopedDescriptorPrivate.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSignalsPrivate.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/streams/KtCompFStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string dirOf(const std::string& path) {
    const KtStr dir = ktDirName(path.c_str());
    return dir.isNull() ? std::string(".") : std::string(dir.c_str());
}

void addSystemReason(KtMessageList* errors, int errorNumber) {
    ktAddErrorStr(errors, ktErrorText(errorNumber));
}

// The reasons a file system gives for a name that no file can ever have:
// too long a name or path, or one it does not take at all.
bool nameIsRefused(int errorNumber) {
    return errorNumber == ENAMETOOLONG || errorNumber == EINVAL || errorNumber == EILSEQ;
}

// Whether a file of the path can ever be made: the system takes its name,
// and its directory exists as a directory. If not, the system's reason is
// pushed: the file could never be put there, so there is nothing to keep a
// copy of the contents for.
bool newFileCanBeMade(const std::string& path, KtMessageList* errors) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 && nameIsRefused(errno)) {
        addSystemReason(errors, errno);
        return false;
    }
    if (stat(dirOf(path).c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return true;  // left to the write, which names its own reason
        addSystemReason(errors, errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) return true;
    addSystemReason(errors, ENOTDIR);
    return false;
}

// A name of its own for a file of the write: the pattern with its six X's
// replaced by letters and digits drawn at random.
void fillInRandomName(std::string* path, size_t from) {
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> drawn{0};
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        value = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                (static_cast<uint64_t>(getpid()) << 16);
    }
    value += drawn.fetch_add(0x9e3779b97f4a7c15u, std::memory_order_relaxed);
    for (size_t at = from; at < from + 6; ++at) {
        (*path)[at] = letters[value % (sizeof letters - 1)];
        value /= sizeof letters - 1;
    }
}

// A file made for the write, listed in the cleanup table for as long as it
// is there; the descriptor is the one every write goes through. It closes
// its descriptor and removes itself on every way out, an exception thrown
// by the caller's writer included, unless it has taken the target's place
// or is kept on purpose (keep).
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile() {
        fd_.reset();
        if (owned_) unlink(path_.c_str());
        ktCleanupRemove(cleanupEntry_);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Makes "<dir>/<name>.XXXXXX<suffix>" under a name that no file had,
    // created there by this call alone (O_EXCL), with mode as open gives it
    // (the creation mask, or a default ACL of the directory, decides what
    // it keeps of it). False with errno set on failure.
    bool make(const std::string& dir, const std::string& name, const std::string& suffix, mode_t mode) {
        path_ = dir;
        if (path_.empty() || path_.back() != '/') path_ += '/';
        path_ += name + ".XXXXXX" + suffix;
        const size_t randomPart = path_.size() - suffix.size() - 6;
        const KtCleanupSignalsHeld held;
        for (int tries = 0; tries < 1000; ++tries) {
            fillInRandomName(&path_, randomPart);
            fd_.reset(open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            if (fd_.get() >= 0) {
                owned_ = true;
                cleanupEntry_ = ktCleanupAddFile(path_.c_str());
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    [[nodiscard]] int fd() const { return fd_.get(); }
    [[nodiscard]] const std::string& path() const { return path_; }

    // Out of the cleanup table from now on, while it is still removed on the
    // way out: for the copy over the target, which the ending signals wait
    // for, and whose copy is kept should it fail.
    void unlist() {
        ktCleanupRemove(cleanupEntry_);
        cleanupEntry_ = -1;
    }

    // The file has taken the target's place, or is to be kept: it is no
    // longer the write's to remove. The descriptor is closed.
    void keep() {
        fd_.reset();
        owned_ = false;
        unlist();
    }

private:
    std::string path_;
    KtScopedDescriptor fd_{-1};
    bool owned_ = false;
    int cleanupEntry_ = -1;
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
// nothing to replace. fd is the writer's own descriptor for it, or -1 with
// errno set when none could be had.
bool writeInPlace(int fd, const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write) {
    KtScopedDescriptor out(fd);
    if (out.get() < 0) {
        addSystemReason(errors, errno);
        return false;
    }
    if (!writeThrough(out.get(), target, errors, write)) return false;
    if (!out.close()) {
        addSystemReason(errors, errno);
        return false;
    }
    return true;
}

// A descriptor of the process is the file as it is open, whatever it leads
// to: the contents go through a copy of it, at its offset and with its
// flags, never into a new file in its file's place (a shell's ">>" opened
// it to append, and the new file would lose what it held). A regular file
// open without O_APPEND (a shell's ">" or "<>") is then cut where the
// contents end, so that it holds what a redirection into it would have
// left, not the old tail beyond them; one open to append keeps all it had.
bool writeToDescriptor(int descriptor, const char* target, KtMessageList* errors,
                       const std::function<bool(std::ostream&)>& write) {
    KtScopedDescriptor out(fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (out.get() < 0) {
        addSystemReason(errors, errno);
        return false;
    }
    if (!writeThrough(out.get(), target, errors, write)) return false;
    struct stat info;
    const int flags = fcntl(out.get(), F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) == 0 && fstat(out.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        const off_t end = lseek(out.get(), 0, SEEK_CUR);
        if (end < 0 || ftruncate(out.get(), end) != 0) {
            addSystemReason(errors, errno);
            return false;
        }
    }
    if (!out.close()) {
        addSystemReason(errors, errno);
        return false;
    }
    return true;
}

// The extended attributes that a replaced target keeps: its ACL and those
// of the user namespace. The others are the system's (security labels,
// capabilities), which a new file gets from the system, or none.
constexpr const char* accessAcl = "system.posix_acl_access";

bool keptAttribute(const char* name) {
    return std::strcmp(name, accessAcl) == 0 || std::strncmp(name, "user.", 5) == 0;
}

// Reads what one of the extended-attribute calls gives (a list of names, a
// value) into text, asking its size first and again should it grow
// meanwhile. False with errno set on failure.
bool readAttributeData(std::string* text, const std::function<ssize_t(char*, size_t)>& read) {
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0) return false;
        text->assign(static_cast<size_t>(size), '\0');
        if (size == 0) return true;
        const ssize_t got = read(text->data(), text->size());
        if (got >= 0) {
            text->resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Gives the new file at fd what the existing target at path has as a file,
// before it takes the target's place: its owner and group, its ACL and its
// attributes of the user namespace (the permission bits come as the file is
// settled). A new file that got an ACL of its directory's loses it where
// the target has none. False where the new file cannot be given all of it:
// the target is another user's, or of a group the process is not in, or an
// attribute cannot be read or set.
bool giveTargetsAttributes(int fd, const std::string& path, const struct stat& target) {
    struct stat own;
    if (fstat(fd, &own) != 0) return false;
    if ((own.st_uid != target.st_uid || own.st_gid != target.st_gid) && fchown(fd, target.st_uid, target.st_gid) != 0)
        return false;
    std::string names;
    if (!readAttributeData(&names, [&](char* list, size_t size) { return listxattr(path.c_str(), list, size); }))
        return errno == ENOTSUP;  // a file system without them
    bool hasAcl = false;
    for (const char* name = names.c_str(); name < names.c_str() + names.size(); name += std::strlen(name) + 1) {
        if (!keptAttribute(name)) continue;
        std::string value;
        const auto readValue = [&](char* data, size_t size) { return getxattr(path.c_str(), name, data, size); };
        if (!readAttributeData(&value, readValue)) {
            if (errno == ENODATA) continue;  // removed since the list was read
            return false;
        }
        if (fsetxattr(fd, name, value.data(), value.size(), 0) != 0) return false;
        hasAcl = hasAcl || std::strcmp(name, accessAcl) == 0;
    }
    return hasAcl || fremovexattr(fd, accessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// Makes sure the finished file's contents are on the disk before it takes
// the target's place.
bool syncFile(int fd, KtMessageList* errors) {
    if (fsync(fd) != 0) {
        addSystemReason(errors, errno);
        return false;
    }
    return true;
}

// The block that the bytes of a copy over the target pass through: on the
// heap, so that a run under a small stack limit copies as any other does.
// Empty when the heap cannot give it.
class CopyBlock {
public:
    static constexpr size_t size = 65536;
    CopyBlock() : bytes_(new (std::nothrow) char[size]) {}
    [[nodiscard]] bool isEmpty() const { return !bytes_; }
    [[nodiscard]] char* bytes() const { return bytes_.get(); }

private:
    std::unique_ptr<char[]> bytes_;
};

// Copies the bytes [from, to) of the complete copy to the same places of
// out through block; *reached (when given) tells how far they were written.
// False with errno set on failure.
bool copyRange(const CopyBlock& block, int copyFd, int out, off_t from, off_t to, off_t* reached = nullptr) {
    char* const buffer = block.bytes();
    for (off_t offset = from; offset < to;) {
        const size_t wanted = static_cast<size_t>(std::min<off_t>(to - offset, CopyBlock::size));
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
            if (reached) *reached = offset + done;
        }
        offset += got;
    }
    return true;
}

// Writes zeros over the bytes [from, to) of out. Over new bytes that went
// into a hole this needs no new room: the room is there once written.
bool writeZeros(int out, off_t from, off_t to) {
    static const char zeros[65536] = {};
    for (off_t offset = from; offset < to;) {
        const ssize_t put = pwrite(out, zeros, static_cast<size_t>(std::min<off_t>(to - offset, sizeof zeros)), offset);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        offset += put;
    }
    return true;
}

// The bytes [from, to) of a file.
struct Extent {
    off_t from;
    off_t to;
};

// The holes of the file below end, in order, as the file system tells them
// (SEEK_HOLE, SEEK_DATA); none where it tells of none.
std::vector<Extent> holesBelow(int fd, off_t end) {
    std::vector<Extent> holes;
    for (off_t offset = 0; offset < end;) {
        const off_t hole = lseek(fd, offset, SEEK_HOLE);
        if (hole < offset || hole >= end) break;
        off_t data = lseek(fd, hole, SEEK_DATA);
        if (data < 0) data = end;  // the hole goes on to the end
        if (data <= hole) break;
        holes.push_back({hole, std::min(data, end)});
        offset = data;
    }
    return holes;
}

// Copies the whole of the complete copy over the file open at out (locked
// for the copy), claiming the room it needs before the old contents are
// touched, so that a full disk or a file size limit stops the copy with the
// file as it was. fallocate claims it where the file system has it. Either
// way the part beyond the old end and the parts that fall into the old
// file's holes are written first, and on failure zeros are written back
// over the holes and the file is cut back to its old length, its times put
// back: that covers a file system without fallocate, and a size limit,
// which fallocate does not check. The old data is then overwritten in
// place, which needs no new room on a file system that overwrites in place
// (one that copies on write may still fail there). The file is closed. False
// with errno set on failure.
bool copyOver(int copyFd, KtScopedDescriptor& file) {
    // A write past the file size limit fails as one on a full disk does.
    const KtWriteSignalsHeld held;
    const int out = file.get();
    const auto fail = [&file] {
        const int failure = errno;
        (void)file.close();
        errno = failure;
        return false;
    };
    // Had before the target is touched: without it the target stays as it was.
    const CopyBlock block;
    if (block.isEmpty()) {
        errno = ENOMEM;
        return fail();
    }
    struct stat copyInfo;
    struct stat oldInfo;
    if (fstat(copyFd, &copyInfo) != 0 || fstat(out, &oldInfo) != 0) return fail();
    const off_t size = copyInfo.st_size;
    const off_t oldSize = oldInfo.st_size;
    const off_t overlap = std::min(size, oldSize);
    // Found before anything is written, which fills them.
    const std::vector<Extent> holes = holesBelow(out, overlap);
    // Puts the file back as it was while only claimed room has been written:
    // the holes up to holesWrittenTo, the part beyond the old end, the times
    // (where the process may set them: its own file, or as root).
    const auto putBack = [&](off_t holesWrittenTo) {
        const int failure = errno;
        for (const Extent& hole : holes) {
            if (hole.from >= holesWrittenTo) break;
            (void)writeZeros(out, hole.from, std::min(hole.to, holesWrittenTo));
        }
        (void)ftruncate(out, oldSize);
        const timespec times[2] = {oldInfo.st_atim, oldInfo.st_mtim};
        (void)futimens(out, times);
        errno = failure;
        return fail();
    };
    if (size > 0 && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        return putBack(0);
    if (size > oldSize && !copyRange(block, copyFd, out, oldSize, size)) return putBack(0);
    for (const Extent& hole : holes) {
        off_t reached = hole.from;
        if (!copyRange(block, copyFd, out, hole.from, hole.to, &reached)) return putBack(reached);
    }
    off_t dataFrom = 0;
    for (const Extent& hole : holes) {
        if (!copyRange(block, copyFd, out, dataFrom, hole.from)) return fail();
        dataFrom = hole.to;
    }
    if (!copyRange(block, copyFd, out, dataFrom, overlap) || ftruncate(out, size) != 0 || fsync(out) != 0)
        return fail();
    return file.close();
}

// Opens the file at path for the copy over it, not truncated (the old
// contents stay until the new ones fit), and waits for its lock: copies over
// one file exclude each other, each holding the file's exclusive lock from
// before it claims room until it is synced, so that the file ends as
// exactly one copy, whole. A file system that takes no lock leaves them to
// their timing. -1 with errno set when the file cannot be opened.
int openLockedForCopy(const std::string& path, int flags) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666);
    if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    return fd;
}

// The way round a target whose directory takes no temporary file, or that
// a new file cannot stand in for: the complete contents are made in the
// temporary directory first and only then copied over the target.
bool writeByCopy(const char* target, const std::string& realTarget, const std::string& suffix, KtMessageList* errors,
                 const std::function<bool(std::ostream&)>& write) {
    // The copy over the target stands in for the rename, so it is one step
    // as far as the ending signals go: they wait until the target holds the
    // whole copy, synced, and the copy is gone, and then end the run as
    // usual. Made before the copy, so that the copy is removed while they
    // are still held.
    std::optional<KtCleanupSignalsHeld> held;
    // Short enough for any file system's name limit with the additions.
    const std::string name = std::string(ktBaseName(realTarget.c_str()).c_str()).substr(0, 200);
    TemporaryFile copy;
    if (!copy.make(ktTempDir(), name, suffix, 0600)) {
        addSystemReason(errors, errno);
        ktAddError(errors, "Unable to create a temporary file for \"%s\".", target);
        return false;
    }
    if (suffix.empty()) writeAroundPageCache(copy.fd());
    // The copy stays the user's to read should it be kept, whatever the
    // creation mask took from it.
    if (!writeThrough(copy.fd(), target, errors, write)) return false;
    if (fchmod(copy.fd(), 0600) != 0) {
        addSystemReason(errors, errno);
        return false;
    }
    if (!syncFile(copy.fd(), errors)) return false;
    // The target is opened, and its lock waited for while another run copies
    // over it, before the ending signals are held: until the copy begins the
    // cleanup table lists the copy, so a signal meanwhile leaves the old
    // target and nothing else.
    KtScopedDescriptor out(openLockedForCopy(realTarget, 0));
    int openFailure = errno;
    held.emplace();
    // A new target is made under the held signals, so that an interruption
    // leaves none; should another run make it first, its copy is waited for
    // here.
    if (out.get() < 0 && openFailure == ENOENT) {
        out.reset(openLockedForCopy(realTarget, O_CREAT));
        openFailure = errno;
    }
    // From here the copy is the only complete one: should the copy over the
    // target fail, it is kept.
    copy.unlist();
    errno = openFailure;
    if (out.get() < 0 || !copyOver(copy.fd(), out)) {
        const int failure = errno;
        copy.keep();
        addSystemReason(errors, failure);
        ktAddError(errors, "The complete new contents of \"%s\" are kept in \"%s\".", target, copy.path().c_str());
        // A signal that came meanwhile ends the run as soon as the hold
        // ends, before the caller could print the messages: the kept copy
        // would go unnamed. So they are shown now, as the caller shows them.
        if (errors && held->endingSignalWaits()) ktPrintMessages(std::cerr, errors->head(), 0);
        return false;
    }
    return true;
}

// How a write into a temporary file beside the target ended: written (the
// file has taken the target's place), failed, or to be done by a copy over
// the target instead.
enum class BesideTarget { written, failed, copyInstead };

// Writes the contents into a new file beside the target, which then takes
// the target's place.
BesideTarget writeBesideTarget(const char* target, const std::string& realTarget, const struct stat* existing,
                               const std::string& suffix, KtMessageList* errors,
                               const std::function<bool(std::ostream&)>& write) {
    // A new target gets what any file made there gets: 0666 less the
    // creation mask, or what a default ACL of its directory gives. A file
    // that is to replace one stays its owner's alone until it is given what
    // the target has.
    TemporaryFile temporary;
    if (!temporary.make(dirOf(realTarget), "." + std::string(ktBaseName(realTarget.c_str()).c_str()), suffix,
                        existing ? 0600 : 0666))
        return BesideTarget::copyInstead;
    if (existing && !giveTargetsAttributes(temporary.fd(), realTarget, *existing)) return BesideTarget::copyInstead;
    if (suffix.empty()) writeAroundPageCache(temporary.fd());
    if (!writeThrough(temporary.fd(), target, errors, write)) return BesideTarget::failed;
    // Set-id and sticky bits are not carried over to the new file.
    if (existing && fchmod(temporary.fd(), existing->st_mode & 0777) != 0) {
        addSystemReason(errors, errno);
        return BesideTarget::failed;
    }
    if (!syncFile(temporary.fd(), errors)) return BesideTarget::failed;
    if (std::rename(temporary.path().c_str(), realTarget.c_str()) != 0) {
        addSystemReason(errors, errno);
        return BesideTarget::failed;
    }
    temporary.keep();
    return BesideTarget::written;
}

// The atomic write itself; *directoryMissing tells that it failed because
// no file of the target's name can ever be made where it leads: the system
// refuses the name, or its directory, links followed, does not exist.
bool writeAtomically(const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write,
                     bool* directoryMissing) {
    if (!ktCheckWritable(target, errors)) return false;

    if (const int descriptor = ktDescriptorNamed(target); descriptor >= 0)
        return writeToDescriptor(descriptor, target, errors, write);

    // What the path names, links followed, decides: anything but a regular
    // file (a device, a named pipe) is written as it is, never replaced.
    const int writeOnly = O_WRONLY | O_CLOEXEC;
    struct stat info;
    const bool exists = stat(target, &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return writeInPlace(open(target, writeOnly), target, errors, write);

    // The file to replace is the one a link names.
    const KtStr followed = ktFollowLinks(target);
    if (followed.isNull()) return writeInPlace(open(target, writeOnly), target, errors, write);
    const std::string realTarget(followed.c_str());
    if (!exists && !newFileCanBeMade(realTarget, errors)) {
        *directoryMissing = true;
        return false;
    }

    KtStr kind;
    const std::string suffix = ktCompressionSuffix(target, &kind) ? std::string(".") + kind.c_str() : std::string();
    // A file of several names is written where it is, so that every name
    // sees the new contents; so is one that a new file cannot stand in for.
    if (exists && info.st_nlink > 1) return writeByCopy(target, realTarget, suffix, errors, write);
    switch (writeBesideTarget(target, realTarget, exists ? &info : nullptr, suffix, errors, write)) {
    case BesideTarget::written: return true;
    case BesideTarget::failed: return false;
    case BesideTarget::copyInstead: break;
    }
    return writeByCopy(target, realTarget, suffix, errors, write);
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
