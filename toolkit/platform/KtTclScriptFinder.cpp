// The Tcl script finder and the search and background start of applications.
#include "toolkit/platform/KtTclScriptFinder.h"

#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/KtEnv.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktProcessPrivate.h"
#include "toolkit/strings/ktPathVars.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns environment settings and installation directories into ordered lists of places, then takes
// the first place where a wanted file exists. For scripts, the search path is split and expanded,
// widened to candidate directories, joined with the script's name and put to a checker. For
// applications, the default directories come before PATH, and the directory found supplies the
// program path for a background start. The finder keeps no results: each call works its lists out
// again from the directory registry and the finder's public fields, so a changed field counts from
// the next call.
class RealExecutableFinder : public KtTclScriptFinder::ExecutableFinder {
public:
    KtStr executablePath() override { return ktExecutablePath(); }
};

class RealExistenceChecker : public KtTclScriptFinder::ExistenceChecker {
public:
    bool exists(const KtStr& path) override { return ktFileExists(path.c_str()); }
};

// The path without one trailing '/'.
KtStr withoutOneSlash(const KtStr& path) {
    // Only one slash goes: "/opt/v//" becomes "/opt/v/", and "/" alone becomes the empty string,
    // so that "$VARDO_DIR/lib/tcl" then still expands to "/lib/tcl".
    if (path.isNull() || path.length() == 0 || path.c_str()[path.length() - 1] != '/') return path;
    return path.dropLast(1);
}

// An environment that answers the data and base directory variables from
// the directory registry and everything else from the registry's
// environment; it changes nothing.
class VirtualEnv : public KtAbstractEnv {
public:
    explicit VirtualEnv(KtAppDirs* dirs) : dirs_(dirs) {}

    char* get(const char* name) override {
        if (std::strcmp(name, "VARDO_DATA_DIR") == 0) return copy(withoutOneSlash(dirs_->dataDir()));
        if (std::strcmp(name, "VARDO_DIR") == 0) return copy(withoutOneSlash(dirs_->baseDir()));
        return dirs_->env().get(name);
    }
    void set(const char*, const char*) override {}
    void unset(const char*) override {}

private:
    // The text must be duplicated, since the strings handed in are temporaries that are gone by
    // the time get returns.
    static char* copy(const KtStr& text) { return strdup(text.c_str()); }

    KtAppDirs* dirs_;
};

bool isWordSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Runs of separators give no empty words, and quotes and backslashes are ordinary characters: "ed
// 'a b'" gives the three words ed, 'a and b'.
std::vector<std::string> words(const KtStr& commandLine) {
    std::vector<std::string> result;
    if (commandLine.isNull()) return result;
    const char* p = commandLine.c_str();
    for (;;) {
        while (*p != '\0' && isWordSeparator(*p)) ++p;
        if (*p == '\0') return result;
        const char* start = p;
        while (*p != '\0' && !isWordSeparator(*p)) ++p;
        result.emplace_back(start, p);
    }
}

// Changes ASCII letters only, whatever the locale: "ed2" becomes "ED2".
KtStr inCapitals(const KtStr& name) {
    std::string text(name.c_str());
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return KtStr(text.c_str());
}

// Existence alone decides; neither the file's type nor its execute permission is looked at.
bool holdsApplication(const KtStr& dir, const KtStr& app) {
    return ktFileExists(ktJoinPath(dir, app).c_str());
}

}  // namespace

KtTclScriptFinder::KtTclScriptFinder(KtAppDirs* dirs, ExecutableFinder* exeFinder, const KtStr& appName)
    : appName(appName), dirs(dirs), exeFinder(exeFinder) {}

KtStr KtTclScriptFinder::executablePath() const {
    return exeFinder != nullptr ? exeFinder->executablePath() : ktExecutablePath();
}

KtStr KtTclScriptFinder::envValue(const KtStr& name) const {
    return ktEnvValue(name.c_str(), &dirs->env());
}

KtStr KtTclScriptFinder::expandVars(const KtStr& path) const {
    VirtualEnv env(dirs);
    return ktExpandPathVarsWith(path, env);
}

KtDArray<KtStr> KtTclScriptFinder::searchPath() const {
    KtStr list = envValue("VARDO_TCL");
    // Must be noted before the default replaces the null. A list that is not null but has no
    // entries does not bring the default in and leaves the search path empty.
    const bool usingDefault = list.isNull();
    if (usingDefault) list = "$VARDO_DATA_DIR/tcl:$VARDO_DIR/lib/tcl";

    KtDArray<KtStr> result;
    // Splitting comes before expansion, so a colon inside a variable's value does not break an
    // entry in two.
    for (const KtStr& entry : ktSplitPathList(list)) result.append(expandVars(entry));
    if (usingDefault) {
        // Added after the expansion loop, so a '$' in the executable's own path is taken
        // literally.
        const KtStr besideExecutable = KtAppDirs::tclDirOfExecutable(executablePath());
        if (!besideExecutable.isNull()) result.append(besideExecutable);
    }
    return result;
}

KtDArray<KtStr> KtTclScriptFinder::candidateDirs() const {
    KtDArray<KtStr> result;
    for (const KtStr& dir : searchPath()) {
        // The order is the precedence. For directories /a and /b, appName "ed" and alsoUpperCase,
        // the result is /a/ed, /a/ED, /a, /b/ed, /b/ED, /b.
        result.append(ktJoinPath(dir, appName));
        if (alsoUpperCase) result.append(ktJoinPath(dir, inCapitals(appName)));
        result.append(dir);
    }
    return result;
}

KtDArray<KtStr> KtTclScriptFinder::candidateFiles(const KtStr& script) const {
    KtDArray<KtStr> result;
    for (const KtStr& dir : candidateDirs()) result.append(ktJoinPath(dir, script));
    return result;
}

KtStr KtTclScriptFinder::findFirst(const KtStr& script, ExistenceChecker& checker) const {
    for (const KtStr& file : candidateFiles(script)) {
        if (checker.exists(file)) return file;
    }
    return KtStr();
}

KtDArray<KtStr> KtTclScriptFinder::defaultAppDirs() const {
    KtDArray<KtStr> result;
    // Duplicates are kept: an executable that itself lives in this directory makes it appear
    // twice, also in the report of a failed search.
    result.append(dirs->binDir());
    const KtStr executable = executablePath();
    if (!executable.isNull()) {
        const KtStr dir = ktDirName(executable.c_str());
        if (!dir.isNull()) result.append(dir);
    }
    return result;
}

KtStr KtTclScriptFinder::findApplicationDir(const KtStr& app) const {
    if (app.isNull() || app.length() == 0) {
        // A name joined to a directory gives the directory itself, which
        // exists but is no application.
        std::fputs("Couldn't find application \n", stderr);
        return KtStr();
    }
    KtDArray<KtStr> tried;
    for (const KtStr& dir : defaultAppDirs()) {
        if (holdsApplication(dir, app)) return dir;
        tried.append(dir);
    }
    // Read only once the default directories have failed, so a missing PATH does not matter to an
    // application found there.
    const KtStr path = ktRequireEnvValue("PATH", &dirs->env());
    // Empty PATH entries are skipped by the split, so they do not stand for the working directory
    // as they do in a shell.
    for (const KtStr& dir : ktSplitPathList(path)) {
        if (holdsApplication(dir, app)) return dir;
        tried.append(dir);
    }
    std::fprintf(stderr, "Couldn't find application %s\n", app.c_str());
    for (const KtStr& dir : tried) std::fprintf(stderr, "  looked in %s\n", dir.c_str());
    return KtStr();
}

KtStr KtTclScriptFinder::findApplication(const KtStr& app) const {
    const KtStr dir = findApplicationDir(app);
    return dir.isNull() ? dir : ktJoinPath(dir, app);
}

bool KtTclScriptFinder::runApplication(const KtStr& commandLine) const {
    std::vector<std::string> argv = words(commandLine);
    const KtStr app(argv.empty() ? "" : argv.front().c_str());
    const KtStr dir = findApplicationDir(app);
    // Also covers a command line without words: its empty name finds no directory, so argv.front()
    // below is reached only when there is a first word.
    if (dir.isNull()) return false;
    const std::string program = ktJoinPath(dir, app).c_str();
    // With xed found in /opt/bin, "xed -n a" starts as /opt/bin/xed, -n, a.
    argv.front() = program;
    if (!ktStartInBackground(argv)) {
        std::fprintf(stderr, "Couldn't execute %s\n", commandLine.c_str());
        return false;
    }
    return true;
}

KtStr ktFindTclScript(const KtStr& script, const KtStr& appName, bool alsoUpperCase) {
    // The helpers are declared before the finder, which keeps a pointer to the first, so they
    // outlive it.
    RealExecutableFinder executable;
    RealExistenceChecker checker;
    KtTclScriptFinder finder(&KtAppDirs::instance(), &executable, appName);
    finder.alsoUpperCase = alsoUpperCase;
    return finder.findFirst(script, checker);
}

KtDArray<KtStr> ktSplitPathList(const KtStr& list) {
    KtDArray<KtStr> entries;
    if (list.isNull()) return entries;
    for (const KtStr& entry : list.split(':')) {
        // "a::b:" gives a and b.
        if (entry.length() > 0) entries.append(entry);
    }
    return entries;
}
