#include "toolkit/platform/ktFiles.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtScopedDescriptorPrivate.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

int fileCreationMode = 0666;

bool hasType(const char* path, mode_t type, bool followLinks) {
    struct stat info;
    const int result = followLinks ? stat(path, &info) : lstat(path, &info);
    return result == 0 && (info.st_mode & S_IFMT) == type;
}

// Writes all of a buffer, continuing after short writes; false when a write fails.
bool writeAll(int fd, const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

ssize_t readSome(int fd, char* buffer, size_t size) {
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

FILE* ktOpenFile(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool ktFileExists(const char* path) {
    return access(path, F_OK) == 0;
}

bool ktIsWritable(const char* path) {
    return access(path, W_OK) == 0;
}

bool ktIsReadable(const char* path) {
    return access(path, R_OK) == 0;
}

bool ktIsExecutable(const char* path) {
    return access(path, X_OK) == 0;
}

int ktTouchFile(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    struct utimbuf times;
    times.actime = info.st_atime;
    times.modtime = std::time(nullptr);
    return utime(path, &times);
}

bool ktChangeDir(const KtStr& path) {
    return chdir(path.c_str()) == 0;
}

bool ktRemoveDir(const KtStr& path) {
    return rmdir(path.c_str()) == 0;
}

bool ktMakeSymlink(const char* target, const char* linkPath) {
    return symlink(target, linkPath) == 0;
}

bool ktRemoveFile(const char* path) {
    return unlink(path) == 0;
}

KtStr ktFollowLinks(const char* path) {
    if (!path || !*path) return KtStr();
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return KtStr(current.c_str());
        std::string destination(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), destination.data(), destination.size());
        if (length <= 0 || static_cast<size_t>(length) >= destination.size()) return KtStr();
        destination.resize(static_cast<size_t>(length));
        if (destination[0] != '/') {
            const KtStr dir = ktDirName(current.c_str());
            destination = (dir.isNull() ? std::string(".") : std::string(dir.c_str())) + "/" + destination;
        }
        current = destination;
    }
    return KtStr();
}

namespace {

// The descriptor number that a name in a descriptor directory stands for:
// "0", or digits without a leading zero that fit an int; -1 for any other
// name, which the directory does not hold.
int descriptorNumber(std::string_view name) {
    if (name.empty() || name[0] < '0' || name[0] > '9' || (name[0] == '0' && name.size() > 1)) return -1;
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    return error == std::errc() && end == name.data() + name.size() ? fd : -1;
}

// The device and inode of an open directory.
bool sameDirectory(const struct stat& info, int known) {
    struct stat knownInfo;
    return known >= 0 && fstat(known, &knownInfo) == 0 && knownInfo.st_dev == info.st_dev &&
           knownInfo.st_ino == info.st_ino;
}

// A directory opened for the comparison alone; -1 when it cannot be opened.
int openForComparison(const char* path) {
    return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Whether dir, links followed, is a descriptor directory of the process:
// its own or that of one of its threads. Compared while both are open, as
// the system numbers the inodes of /proc anew once it has let them go.
bool isOwnDescriptorDirectory(const std::string& dir) {
    const KtScopedDescriptor candidate(openForComparison(dir.c_str()));
    struct stat info;
    if (candidate.get() < 0 || fstat(candidate.get(), &info) != 0) return false;
    const KtScopedDescriptor own(openForComparison("/proc/self/fd"));
    if (sameDirectory(info, own.get())) return true;
    // Any other directory than one of /proc is told apart at once.
    struct stat ownInfo;
    if (own.get() < 0 || fstat(own.get(), &ownInfo) != 0 || ownInfo.st_dev != info.st_dev) return false;
    // Closed on every way out: a host's allocation of a name below throws.
    const std::unique_ptr<DIR, int (*)(DIR*)> threads(opendir("/proc/self/task"), closedir);
    if (!threads) return false;
    while (const dirent* entry = readdir(threads.get())) {
        if (descriptorNumber(entry->d_name) < 0) continue;
        const std::string threadDir = "/proc/self/task/" + std::string(entry->d_name) + "/fd";
        const KtScopedDescriptor thread(openForComparison(threadDir.c_str()));
        if (sameDirectory(info, thread.get())) return true;
    }
    return false;
}

}  // namespace

int ktDescriptorNamed(const char* path) {
    if (!path || !*path) return -1;
    // The names the system gives its descriptors, also where /proc cannot
    // be looked at.
    const std::string_view asTyped(path);
    if (asTyped == "/dev/stdout") return STDOUT_FILENO;
    if (asTyped == "/dev/stderr") return STDERR_FILENO;
    for (const std::string_view directory : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
        if (asTyped.starts_with(directory)) {
            if (const int fd = descriptorNumber(asTyped.substr(directory.size())); fd >= 0) return fd;
        }
    }
    std::string current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        const size_t slash = current.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
        const std::string_view name = std::string_view(current).substr(slash == std::string::npos ? 0 : slash + 1);
        if (const int fd = descriptorNumber(name); fd >= 0 && isOwnDescriptorDirectory(dir)) return fd;
        // Otherwise a link of the last component leads on.
        struct stat info;
        if (name.empty() || lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return -1;
        std::string destination(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), destination.data(), destination.size());
        if (length <= 0 || static_cast<size_t>(length) >= destination.size()) return -1;
        destination.resize(static_cast<size_t>(length));
        current = destination[0] == '/' ? destination : dir + "/" + destination;
    }
    return -1;
}

KtStr ktFileOpenedForReading(const char* path) {
    return ktFileOpenedForReading(path, [](const char* candidate) { return ktFileExists(candidate); });
}

KtStr ktFileOpenedForReading(const char* path, const std::function<bool(const char*)>& exists) {
    if (path == nullptr) return KtStr();
    // A name that says how it is stored is read as it stands, or not at all.
    if (ktCompressionSuffix(path)) return KtStr(path);
    const std::string name(path);
    for (const char* suffix : {"", ".gz", ".Z"}) {
        const std::string candidate = name + suffix;
        if (exists(candidate.c_str())) return KtStr(candidate.c_str());
    }
    return KtStr(path);
}

bool ktIsSymlink(const char* path) {
    return hasType(path, S_IFLNK, false);
}

bool ktIsDirectory(const char* path, bool followLinks) {
    return hasType(path, S_IFDIR, followLinks);
}

bool ktIsFileOrDirectory(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode));
}

bool ktIsFifo(const char* path) {
    return hasType(path, S_IFIFO, true);
}

bool ktIsExecutableFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

long long ktFileSize(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void ktSetFileCreationMode(int mode) {
    fileCreationMode = mode;
}

int ktFileCreationMode() {
    return fileCreationMode;
}

KtMakeDirResult ktMakeDir(const KtStr& path) {
    KtMakeDirResult result;
    if (mkdir(path.c_str(), 0777) == 0) return result;
    const int failure = errno;
    if (failure == EEXIST) {
        result.code = 1;
    } else if (failure == EACCES) {
        result.code = 2;
    } else {
        result.code = 3;
        result.message = ktErrorText(failure);
    }
    return result;
}

bool ktMakeDirs(const KtStr& path, KtStr* message) {
    const char* text = path.c_str();
    if (ktFileExists(text)) {
        if (ktIsDirectory(text, true)) return true;
        if (message) *message = path + " already exists, but is not a directory.";
        return false;
    }

    const KtStr parent = ktDirName(text);
    if (!parent.isNull() && parent.length() > 0 && !ktMakeDirs(parent, message)) return false;

    if (mkdir(text, 0777) != 0 && message != nullptr) {
        const int failure = errno;
        if (failure == EACCES) {
            // A bare name is made in the working directory.
            *message = (parent.isNull() ? KtStr(".") : parent) + " is not writable.";
        } else if (failure == EEXIST) {
            *message = path + " already exists.";
        } else {
            *message = path + " " + ktErrorText(failure);
        }
    }
    // A directory that someone else made meanwhile counts as success.
    return ktFileExists(text) && ktIsDirectory(text, true);
}

bool ktCopyFile(const char* source, const char* target, KtMessageList* errors) {
    // On the heap, so that a copy under a small stack limit runs as any
    // other; had before anything is opened.
    std::vector<char> buffer(65536);
    const int in = open(source, O_RDONLY);
    if (in < 0) {
        ktAddErrorStr(errors, "Couldn't open " + KtStr(source));
        return false;
    }

    // Creating the target truncates it, so a target that is the source itself
    // (by the same name, a hard link or a symbolic link) would be emptied.
    struct stat sourceInfo;
    struct stat targetInfo;
    if (fstat(in, &sourceInfo) == 0 && stat(target, &targetInfo) == 0 &&
        sourceInfo.st_dev == targetInfo.st_dev && sourceInfo.st_ino == targetInfo.st_ino) {
        ktAddErrorStr(errors, "Couldn't copy " + KtStr(source) + " onto itself");
        close(in);
        return false;
    }

    const int out = creat(target, 0644);
    if (out < 0) {
        ktAddErrorStr(errors, "Couldn't create " + KtStr(target));
        close(in);
        return false;
    }

    bool ok = true;
    ssize_t got;
    while ((got = readSome(in, buffer.data(), buffer.size())) > 0) {
        if (!writeAll(out, buffer.data(), static_cast<size_t>(got))) {
            ktAddErrorStr(errors, "Error writing to " + KtStr(target) + ".");
            ok = false;
        }
    }
    if (got < 0) {
        ktAddErrorStr(errors, "Error reading from " + KtStr(source) + ".");
        ok = false;
    }
    close(in);
    close(out);
    return ok;
}

time_t ktFileModTime(const char* path, bool tryVariants) {
    const KtStr chosen = tryVariants ? ktFindCompressedVariant(path) : KtStr(path);
    struct stat info;
    if (stat(chosen.c_str(), &info) != 0) return 0;
    // Only a file or a directory is opened to tell that it can be read: the
    // open of a named pipe would wait for its writer and then take its data
    // from the reader that follows. For the others the permissions tell.
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        std::ifstream probe(chosen.c_str());
        if (!probe.is_open()) return 0;
    } else if (faccessat(AT_FDCWD, chosen.c_str(), R_OK, AT_EACCESS) != 0) {
        return 0;
    }
    return info.st_mtime;
}

bool ktCheckReadable(const char* path, KtMessageList* errors) {
    // A named pipe or a character device is not opened to tell that it can
    // be read: the open of a named pipe waits for its writer, and its close
    // then leaves that writer with no reader, so the data would be lost to
    // the reader that opens it next; a terminal's open may make it the
    // process's own. Their permissions tell, with the messages of an open
    // that the permissions refuse.
    struct stat info;
    if (path && stat(path, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
        if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0) return true;
        ktAddErrorStr(errors, "Insufficient access to read file.  Check permissions.");
        ktAddError(errors, "Unable to read \"%s\".", path);
        return false;
    }
    const int fd = ktOpenReadable(path, errors);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int ktOpenReadable(const char* path, KtMessageList* errors) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat info;
        const bool isDirectory = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
        if (!isDirectory) return fd;
        close(fd);
        ktAddErrorStr(errors, KtStr(path) + " is a directory.");
        return -1;
    }
    const int openFailure = errno;

    if (!ktFileExists(path)) {
        ktAddErrorStr(errors, "File does not exist.");
        ktAddError(errors, "Unable to open \"%s\".", path);
        return -1;
    }
    if (!ktIsReadable(path)) {
        ktAddErrorStr(errors, "Insufficient access to read file.  Check permissions.");
    } else if (ktIsDirectory(path, true)) {
        ktAddErrorStr(errors, "File is a directory.");
    } else {
        // Readable by its permissions, yet the open failed (no descriptors
        // left, for example): the system's reason says why.
        ktAddErrorStr(errors, ktErrorText(openFailure));
    }
    ktAddError(errors, "Unable to read \"%s\".", path);
    return -1;
}

bool ktCheckReadable(const char* path) {
    return ktCheckReadable(path, &ktGlobalMessages);
}

bool ktCheckPeekable(const char* path, KtMessageList* errors) {
    struct stat info;
    if (!path || stat(path, &info) != 0) return true;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        ktAddErrorStr(errors, "File is not a regular file: a look at its start would take its data away.");
        return false;
    }
    return true;
}

bool ktCheckWritable(const char* path, KtMessageList* errors) {
    if (ktFileExists(path)) {
        if (ktIsDirectory(path, true)) {
            ktAddErrorStr(errors, "File is a directory.");
        } else if (ktIsWritable(path)) {
            return true;
        } else {
            ktAddErrorStr(errors, "Insufficient access to write to existing file.  Check permissions.");
        }
        ktAddError(errors, "File \"%s\" is unwritable.", path);
        return false;
    }

    // A new file: its directory must exist and be writable.
    std::string full = path;
    bool directoryKnown = true;
    if (std::strchr(path, '/') == nullptr) {
        // On the heap, so that a small stack limit leaves room for the callers.
        std::string cwd(4097, '\0');
        if (getcwd(cwd.data(), cwd.size()) != nullptr) {
            full = cwd.c_str();
            if (full.empty() || full.back() != '/') full += '/';
            full += path;
        } else {
            directoryKnown = false;
        }
    }
    const KtStr dir = directoryKnown ? ktDirName(full.c_str()) : KtStr();
    if (dir.isNull()) {
        ktAddError(errors, "Unable to determine the directory for \"%s\".", full.c_str());
    } else if (ktFileExists(dir.c_str())) {
        if (ktIsWritable(dir.c_str())) return true;
        ktAddError(errors, "Insufficient access to create file in \"%s\".  Check permissions.", dir.c_str());
    } else {
        ktAddError(errors, "Parent directory \"%s\" does not exist.", dir.c_str());
    }
    ktAddError(errors, "File \"%s\" is unwritable.", path);
    return false;
}

bool ktCheckWritable(const char* path) {
    return ktCheckWritable(path, &ktGlobalMessages);
}

bool ktRemovePermission(const char* path, int bits) {
    struct stat info;
    if (stat(path, &info) != 0) {
        std::fprintf(stderr, "Unable to stat file %s\n", path);
        return false;
    }
    const mode_t mode = (info.st_mode & 07777) & ~static_cast<mode_t>(bits);
    if (chmod(path, mode) != 0) {
        std::fputs("Unable to remove permission\n", stderr);
        return false;
    }
    return true;
}

bool ktRemoveReadPermission(const char* path) {
    return ktRemovePermission(path, 0400);
}

bool ktRemoveWritePermission(const char* path) {
    return ktRemovePermission(path, 0200);
}
