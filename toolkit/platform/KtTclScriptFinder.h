// Finding an application's Tcl scripts along the Tcl search path, and
// finding and starting other applications of the system by name.
//
// The Tcl search path is VARDO_TCL, a colon-separated list of directories
// that may name the data and base directories as $VARDO_DATA_DIR and
// $VARDO_DIR; without it, the data directory's "tcl", the base directory's
// "lib/tcl" and the Tcl directory beside the running executable. In each
// directory the application's own sub-directory is tried before the
// directory itself.
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

class KtAppDirs;

class KtTclScriptFinder {
public:
    // Gives the running executable's path; tests put in a replacement.
    class ExecutableFinder {
    public:
        [[nodiscard]] virtual KtStr executablePath() = 0;

    protected:
        ~ExecutableFinder() = default;
    };

    // Tells whether a candidate script exists.
    class ExistenceChecker {
    public:
        [[nodiscard]] virtual bool exists(const KtStr& path) = 0;

    protected:
        ~ExistenceChecker() = default;
    };

    // A finder for appName's scripts that resolves its directories through
    // dirs. A null exeFinder stands for the running executable's path
    // (ktExecutablePath). Neither object is owned; both must outlive it.
    KtTclScriptFinder(KtAppDirs* dirs, ExecutableFinder* exeFinder, const KtStr& appName);

    // The variable from the registry's environment; null when undefined.
    [[nodiscard]] KtStr envValue(const KtStr& name) const;
    // A copy of the path with its variable references expanded (trailing '/'
    // of values removed); $VARDO_DATA_DIR and $VARDO_DIR give the registry's
    // data and base directories, whatever the process environment holds.
    [[nodiscard]] KtStr expandVars(const KtStr& path) const;
    // The Tcl search directories, in order.
    [[nodiscard]] KtDArray<KtStr> searchPath() const;
    // For each search directory: its sub-directory appName, then (with
    // alsoUpperCase) appName in capitals, then the directory itself.
    [[nodiscard]] KtDArray<KtStr> candidateDirs() const;
    // Each candidate directory joined with the script's name.
    [[nodiscard]] KtDArray<KtStr> candidateFiles(const KtStr& script) const;
    // The first candidate file the checker accepts; null when there is none.
    [[nodiscard]] KtStr findFirst(const KtStr& script, ExistenceChecker& checker) const;

    // The installation's "bin/" directory and the executable's directory
    // (left out when the executable's path cannot be read).
    [[nodiscard]] KtDArray<KtStr> defaultAppDirs() const;
    // The directory that holds an application of that name: the
    // installation's "bin/", the executable's directory, then each PATH
    // entry. When none does, writes "Couldn't find application <app>" and
    // one "  looked in <dir>" line per directory tried on standard error
    // and returns the null string; an empty name is reported without any
    // directory tried. A missing PATH ends the process with status 1.
    [[nodiscard]] KtStr findApplicationDir(const KtStr& app) const;
    // That directory joined with the application's name; null when none.
    [[nodiscard]] KtStr findApplication(const KtStr& app) const;
    // Starts the application named by the first word of the command line
    // (words are separated by blanks, tabs, line feeds and carriage returns)
    // in the background, without a shell: the other words become its
    // arguments, each unchanged. It keeps the standard streams and the
    // environment and is not left for the caller to reap. True once it runs;
    // otherwise false, after the search report or "Couldn't execute
    // <command line>" on standard error.
    bool runApplication(const KtStr& commandLine) const;

    KtStr appName;
    KtAppDirs* dirs;
    ExecutableFinder* exeFinder;
    // Also try appName in capitals as a sub-directory.
    bool alsoUpperCase = false;

private:
    [[nodiscard]] KtStr executablePath() const;
};

// The first of the script's candidate files for appName that exists, with
// the process's own directory registry and executable; null when none does.
[[nodiscard]] KtStr ktFindTclScript(const KtStr& script, const KtStr& appName, bool alsoUpperCase);

// The colon-separated entries of a list, in order, empty entries skipped.
[[nodiscard]] KtDArray<KtStr> ktSplitPathList(const KtStr& list);
