#include "toolkit/streams/ktAtomicWrite.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/streams/KtCompFStream.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string dirOf(const std::string& path) {
    const KtStr dir = ktDirName(path.c_str());
    return dir.isNull() ? std::string(".") : std::string(dir.c_str());
}

// The path of the file that path names once the symbolic links in its last
// component are followed (path itself when it is no link, also when it does
// not exist). Empty when the links loop or cannot be read.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        std::string destination(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), destination.data(), destination.size());
        if (length <= 0 || static_cast<size_t>(length) >= destination.size()) return {};
        destination.resize(static_cast<size_t>(length));
        if (destination[0] != '/') destination = dirOf(current) + "/" + destination;
        current = destination;
    }
    return {};
}

mode_t creationMask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool writeInPlace(const char* target, KtMessageList* errors, const std::function<bool(std::ostream&)>& write) {
    KtCompOFStream out;
    out.open(target, errors);
    if (out.fail()) return false;
    const bool written = write(out);
    out.close();
    return written && !out.fail();
}

// Gives the finished file its permissions and makes sure its contents are on
// the disk before it takes the target's place.
bool settleFile(const std::string& path, mode_t mode, KtMessageList* errors) {
    if (chmod(path.c_str(), mode) != 0) {
        ktAddErrorStr(errors, ktErrorText(errno));
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        ktAddErrorStr(errors, ktErrorText(errno));
        if (fd >= 0) close(fd);
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

bool ktWriteFileAtomically(const char* target, KtMessageList* errors,
                           const std::function<bool(std::ostream&)>& write) {
    if (!ktCheckWritable(target, errors)) return false;

    // The file to replace is the one a link names; anything but a regular
    // file (a device, a named pipe) is written as it is, never replaced.
    const std::string realTarget = followLinks(target);
    struct stat info;
    const bool exists = !realTarget.empty() && stat(realTarget.c_str(), &info) == 0;
    if (realTarget.empty() || (exists && !S_ISREG(info.st_mode))) return writeInPlace(target, errors, write);

    KtStr kind;
    const bool compressed = ktCompressionSuffix(target, &kind);
    const std::string suffix = compressed ? std::string(".") + kind.c_str() : std::string();
    std::string temporary = dirOf(realTarget);
    if (temporary.back() != '/') temporary += '/';
    temporary += '.';
    temporary += ktBaseName(realTarget.c_str()).c_str();
    temporary += ".XXXXXX";
    temporary += suffix;
    const int fd = mkstemps(temporary.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return writeInPlace(target, errors, write);
    close(fd);

    // Set-id and sticky bits are not carried over to the new file.
    const mode_t mode = exists ? (info.st_mode & 0777) : (0666 & ~creationMask());
    bool ok;
    {
        KtCompOFStream out;
        out.openStandIn(temporary.c_str(), target, errors);
        ok = !out.fail() && write(out);
        // Closed also after a failure, so that a compressor ends.
        if (out.is_open()) out.close();
        ok = ok && !out.fail();
    }
    ok = ok && settleFile(temporary, mode, errors);
    if (ok && std::rename(temporary.c_str(), realTarget.c_str()) != 0) {
        ktAddErrorStr(errors, ktErrorText(errno));
        ok = false;
    }
    if (!ok) unlink(temporary.c_str());
    return ok;
}
