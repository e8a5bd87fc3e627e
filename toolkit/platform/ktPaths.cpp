/*
 * Works out paths as plain text and looks files up along PATH. Values are cut and joined as
 * std::string through textOf and toKtStr and go back as KtStr. ktDirName and ktBaseName are the
 * base: both drop one trailing separator and split at lastSeparator, and ktAbsolutePath relies on
 * that shared view to take a path apart. The two program searches walk pathEntries in order and
 * stop at the first match. No state is kept between calls.
 */
#include "toolkit/platform/ktPaths.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtEnv.h"
#include "toolkit/platform/ktFiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

KtStr toKtStr(const std::string& text) {
    return KtStr(text.c_str(), static_cast<int>(text.size()));
}

std::string textOf(const KtStr& text) {
    return text.isNull() ? std::string() : std::string(text.c_str(), static_cast<size_t>(text.length()));
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// The position of the last '/' of the text or, only when there is none, of
// the last '\\'; npos when there is neither.
size_t lastSeparator(const std::string& text) {
    const size_t slash = text.rfind('/');
    return slash != std::string::npos ? slash : text.rfind('\\');
}

// The path with one trailing separator removed.
std::string withoutTrailingSeparator(const char* path) {
    std::string copy(path);
    if (!copy.empty() && isSeparator(copy.back())) copy.pop_back();
    return copy;
}

// The entries of PATH in order, empty entries skipped; none when PATH is
// undefined.
std::vector<std::string> pathEntries() {
    const std::string text = textOf(ktGetEnv("PATH"));
    std::vector<std::string> entries;
    size_t start = 0;
    // The bound lets start equal the size, so text ending in ':' gets one more pass with an empty
    // entry, which is skipped. "/bin::/usr/bin" gives "/bin" and "/usr/bin"; the empty middle,
    // which a shell would take as the working directory, is not searched.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) entries.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

bool isRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

KtStr ktDirName(const char* path) {
    if (path == nullptr || path[0] == '\0' || std::strcmp(path, "/") == 0) return KtStr();
    const std::string copy = withoutTrailingSeparator(path);
    const size_t separator = lastSeparator(copy);
    if (separator == std::string::npos) return KtStr();
    // The text before position 0 is empty, so the root is given by name: "/usr" and "/usr/" both
    // yield "/".
    if (separator == 0) return KtStr("/");
    return toKtStr(copy.substr(0, separator));
}

KtStr ktBaseName(const char* path) {
    if (path == nullptr || path[0] == '\0') return KtStr();
    const std::string copy = withoutTrailingSeparator(path);
    const size_t separator = lastSeparator(copy);
    // Gives back the original, not the shortened copy: "/" is stripped to an empty copy and would
    // otherwise lose its only character.
    if (separator == std::string::npos) return KtStr(path);
    return toKtStr(copy.substr(separator + 1));
}

KtStr ktJoinPath(const KtStr& dir, const KtStr& name) {
    std::string joined = textOf(dir);
    // The empty test comes first because back() needs at least one character.
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += textOf(name);
    return toKtStr(joined);
}

KtStr ktJoinPath(const KtStr& dir, const KtStr& stem, const KtStr& ext) {
    return ktJoinPath(dir, toKtStr(textOf(stem) + "." + textOf(ext)));
}

void ktSplitPath(const char* path, KtStr* dir, KtStr* stem, KtStr* ext) {
    if (dir) *dir = KtStr();
    if (stem) *stem = KtStr();
    if (ext) *ext = KtStr();
    if (path == nullptr) return;

    const KtStr dirPart = ktDirName(path);
    if (dir) *dir = dirPart;

    // The directory part is always a prefix of the path, so its first
    // occurrence is at the start.
    std::string rest(path);
    if (!dirPart.isNull()) {
        rest.erase(0, static_cast<size_t>(dirPart.length()));
        // Removes the separator that ktDirName left out. For "/a" the directory part is "/"
        // itself, so the slash has gone already.
        if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    }

    // Only the rest is searched, so a dot in a directory name never splits: "/a.b/c" has stem "c"
    // and no extension, while "/x/f.tar.gz" gives "f.tar" and "gz".
    const size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        if (stem) *stem = toKtStr(rest.substr(0, dot));
        if (ext) *ext = toKtStr(rest.substr(dot + 1));
    } else if (!rest.empty()) {
        if (stem) *stem = toKtStr(rest);
    }
}

bool ktIsAbsolutePath(const KtStr& path) {
    return !path.isNull() && path.c_str()[0] == '/';
}

KtStr ktCurrentDir(KtMessageList* errors) {
    static const char failure[] = "Could not get absolute path of current working directory.\n";
    // On the heap, so that a small stack limit leaves room for the callers.
    std::string buffer(4096, '\0');
    // getcwd fails when the path and its ending null do not fit in the buffer. On Linux it may
    // also succeed with a text that does not start at the root, hence the second test.
    if (getcwd(buffer.data(), buffer.size()) != nullptr && buffer[0] == '/') return KtStr(buffer.c_str());
    if (errors != nullptr) {
        ktAddErrorStr(errors, KtStr(failure));
        return KtStr();
    }
    std::fputs(failure, stderr);
    std::exit(1);
}

KtStr ktAbsolutePath(const char* path, const char* cwd, KtMessageList* errors) {
    if (path == nullptr) return KtStr();

    std::string absolute;
    if (path[0] == '/') {
        absolute = path;
    } else {
        std::string base;
        if (cwd != nullptr) {
            base = cwd;
        } else {
            // With a null list ktCurrentDir ends the process on failure, so null comes back only
            // when errors is given; base then stays empty and the test below adds its own message
            // after the first.
            const KtStr current = ktCurrentDir(errors);
            if (!current.isNull()) base = textOf(current);
        }
        // A relative base would leave the joined path relative, with no root
        // to stop at.
        if (base.empty() || base[0] != '/') {
            ktAddError(errors, "Unable to determine absolute path for \"%s\".", path);
            return KtStr();
        }
        absolute = base + "/" + path;
    }
    if (absolute == "/") return KtStr("/");

    // Peel the components off from the end, the way ktBaseName and ktDirName
    // see them, until only the root is left ...
    std::vector<std::string> names;
    std::string rest = absolute;
    // Each pass shortens rest and keeps its leading '/', so the loop ends at the root. For "../x"
    // in "/a/b" the text is "/a/b/../x" and names becomes x, .., b, a.
    while (rest != "/") {
        const KtStr dir = ktDirName(rest.c_str());
        if (dir.isNull()) return KtStr();
        names.push_back(textOf(ktBaseName(rest.c_str())));
        rest = textOf(dir);
    }

    // ... then apply them from the root down.
    std::string result = "/";
    // Walking names backwards restores the path order: the example above grows to /a and /a/b,
    // falls back to /a and ends as /a/x.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name->empty() || *name == ".") continue;
        if (*name == "..") {
            const KtStr parent = ktDirName(result.c_str());
            if (parent.isNull()) return KtStr();  // climbs above the root
            result = textOf(parent);
            continue;
        }
        if (result.back() != '/') result += '/';
        result += *name;
    }
    return toKtStr(result);
}

KtStr ktAbsolutePath(const char* path) {
    return ktAbsolutePath(path, nullptr, nullptr);
}

KtStr ktAbsolutePath(const char* path, const char* cwd) {
    return ktAbsolutePath(path, cwd, nullptr);
}

KtStr ktAbsolutePath(const char* path, KtMessageList* errors) {
    return ktAbsolutePath(path, nullptr, errors);
}

bool ktCompressionSuffix(const char* path, KtStr* kind) {
    if (path == nullptr) return false;
    const std::string text(path);
    // minimumLength is one more than the suffix, so a bare ".gz" is no match. The size test must
    // stay first, as it keeps the subtraction from wrapping below zero.
    const auto endsWith = [&text](const char* suffix, size_t minimumLength) {
        const size_t length = std::strlen(suffix);
        return text.size() >= minimumLength && text.compare(text.size() - length, length, suffix) == 0;
    };
    const char* found = nullptr;
    if (endsWith(".Z", 3)) found = "Z";
    else if (endsWith(".gz", 4)) found = "gz";
    else if (endsWith(".jpeg", 6)) found = "jpeg";
    if (found == nullptr) return false;
    if (kind) *kind = KtStr(found);
    return true;
}

KtStr ktFindCompressedVariant(const char* path) {
    const std::string text(path);
    // The empty suffix stands first, so the plain file wins over a compressed one beside it.
    for (const char* suffix : {"", ".gz", ".Z"}) {
        const std::string candidate = text + suffix;
        if (ktFileExists(candidate.c_str())) return toKtStr(candidate);
    }
    return toKtStr(text);
}

KtStr ktStripCompressionSuffix(const char* path, KtStr* suffix) {
    const std::string text(path);
    // Three is the longer ending's length, so the subtraction below cannot wrap. ".gz" itself
    // passes and becomes empty; "a.gz.Z" loses only ".Z".
    if (text.size() < 3) return toKtStr(text);
    for (const char* ending : {".gz", ".Z"}) {
        const size_t length = std::strlen(ending);
        if (text.compare(text.size() - length, length, ending) == 0) {
            if (suffix) *suffix = KtStr(ending);
            return toKtStr(text.substr(0, text.size() - length));
        }
    }
    if (suffix) *suffix = KtStr();
    return toKtStr(text);
}

KtStr ktExecutablePath() {
    static const char link[] = "/proc/self/exe";
    std::vector<char> buffer(10, '\0');
    for (;;) {
        const ssize_t used = readlink(link, buffer.data(), buffer.size());
        if (used < 0) {
            std::fprintf(stderr, "Unable to read link %s\n", link);
            return KtStr();
        }
        // readlink cuts a long target without an error and adds no ending null, so a completely
        // full buffer is taken as possibly cut. A 25-character path fills 10 and 20 and is
        // accepted at 40.
        if (static_cast<size_t>(used) < buffer.size()) return KtStr(buffer.data(), static_cast<int>(used));
        buffer.assign(buffer.size() * 2, '\0');
    }
}

KtStr ktFindExecutable(const KtStr& name) {
    for (const std::string& entry : pathEntries()) {
        const std::string candidate = entry + "/" + textOf(name);
        if (ktFileExists(candidate.c_str()) && ktIsExecutableFile(candidate.c_str())) return toKtStr(candidate);
    }
    return KtStr();
}

bool ktFindInPath(const char* name, KtStr* fullPath) {
    for (std::string entry : pathEntries()) {
        if (entry.back() != '/') entry += '/';
        entry += name;
        // Only a regular file counts: a directory may carry execute permission too.
        if (ktFileExists(entry.c_str()) && isRegularFile(entry.c_str()) && ktIsExecutable(entry.c_str())) {
            if (fullPath) *fullPath = toKtStr(entry);
            return true;
        }
    }
    return false;
}
