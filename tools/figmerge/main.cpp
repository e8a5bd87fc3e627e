// figmerge: merges articulated character models into one keyword text model
// file, each further model's bodies renumbered by an offset and renamed by a
// suffix; with -i it writes a meta model that names the inputs in INCLUDE
// sections instead. Progress and messages go to standard error, but for the
// writing line of -i, which goes to standard output unless the meta model
// itself goes there; the exit status is 1 when the newest message at the end
// is an error.
#include "model/KaModel.h"
#include "model/kaBodyNames.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDWriting.h"
#include "tools/figmerge/KaModelCombinerPrivate.h"
#include "tools/figmerge/kaInputModelsPrivate.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/strings/KtStr.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

const char* const toolName = "figmerge";
const char* const toolVersion = "0.5.1";

const char* const changeNotes =
    "                     The body name suffixes are now checked to make sure\n"
    "                     they only contain valid body name characters.\n"
    "\n"
    "0.5.0a 06/22/2015    Fixed a crash when the second model file didn't exist.\n"
    "                     Added -changes flag.\n"
    "0.5.0  10/13/2014    64-bit release\n";

const char* const noticeLines =
    "Merges articulated character models into one keyword text model file.\n"
    "Part of the figmerge project: the tool and the libraries beneath it.\n"
    "Provided as is, without warranty of any kind.\n";

// One further model of the command line.
struct ModelInfo {
    KtStr path;            // as typed, without the model directory
    int bodyIdOffset = 0;  // added to every body id of the model
    KtStr nameSuffix;      // appended to every body name, white space removed
};

// An interruption removes the run's temporary files, pipes and compressors,
// then ends the run as the signal would have: the signal is blocked while
// the handler runs, so raised again it comes with its default action as
// soon as the handler returns.
void endAfterCleanup(int signalNumber) {
    ktCleanupNow();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// Every signal that ends a run (ktEndingSignals, the ones the other threads
// block) gets the handler, and each holds the others back while it runs. A
// signal that the run was started to ignore (nohup, a background job) stays
// ignored.
void installInterruptionHandlers() {
    struct sigaction action = {};
    action.sa_handler = endAfterCleanup;
    action.sa_mask = ktEndingSignals();
    for (int ending = 1; ending < NSIG; ++ending) {
        if (sigismember(&action.sa_mask, ending) != 1) continue;
        struct sigaction old = {};
        if (sigaction(ending, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(ending, &action, nullptr);
    }
}

void printUsage() {
    std::cout << "\n"
              << "Usage:\n"
              << "  " << toolName << " -v\n"
              << "  " << toolName << " -changes\n"
              << "  " << toolName << " [-i] <model1> [<model2> <body id offset> <suffix> ...]\n"
              << "                <out model>\n"
              << "\n"
              << "  -i  Create the out model as a meta file using the INCLUDE syntax.\n"
              << "\n";
}

void printVersion() {
    std::cout << "\n" << toolName << " release " << toolVersion << "\n" << "\n" << noticeLines << "\n";
}

void printChangeNotes() { std::cout << "\n" << changeNotes << "\n"; }

// The offset must read as a base-10 integer to the end of the text and fit
// an int: a longer number would be cut to some other offset.
bool parseBodyIdOffset(const KtStr& text, int* offset) {
    if (!text.toInt(offset)) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return errno != ERANGE && value >= INT_MIN && value <= INT_MAX;
}

// A suffix with '\', '{' or '}' would make the written file unreadable: the
// keyword syntax takes them as line continuation and block braces.
bool suffixIsWritable(const KtStr& suffix) {
    for (const char* c = suffix.c_str(); *c; ++c)
        if (*c == '\\' || *c == '{' || *c == '}') return false;
    return true;
}

// A path that starts with neither '.' nor '/' lies in the model directory.
KtStr inModelDir(const KtStr& path) {
    const char first = path.length() > 0 ? path.c_str()[0] : '\0';
    if (first == '.' || first == '/') return path;
    return KtAppDirs::modelDir() + path;
}


// Asks whether an existing output may be replaced: Y goes on, N ends the
// run, anything else asks again. The end of the input counts as N.
bool mayOverwrite(const KtStr& outputPath) {
    std::cerr << "\n" << "Output file '" << outputPath.c_str() << "' exists.." << "\n";
    for (;;) {
        std::cerr << "Overwrite? [Y/N] " << std::flush;
        char reply = 0;
        if (!(std::cin >> reply)) reply = 'N';
        if (reply == 'Y' || reply == 'y') return true;
        if (reply == 'N' || reply == 'n') {
            std::cerr << "\n" << "Aborting." << "\n" << std::flush;
            return false;
        }
    }
}

// Where the file of a path lies, found by what its directory is (its
// device and inode), not by how it is spelled: a symbolic link of its final
// name followed as the writer follows it, then the directory of what it
// leads to and the final name there. Any second path to the directory (a
// linked directory, a bind mount) gives the same place.
struct FileLocation {
    bool directoryFound = false;
    dev_t device = 0;
    ino_t directory = 0;
    std::string name;
    // The plain absolute form, for a directory that cannot be looked at.
    std::string absolute;

    bool operator==(const FileLocation& other) const {
        if (directoryFound != other.directoryFound) return false;
        if (!directoryFound) return absolute == other.absolute;
        return device == other.device && directory == other.directory && name == other.name;
    }
};

FileLocation fileLocation(const std::string& path) {
    const KtStr followed = ktFollowLinks(path.c_str());
    const std::string location = followed.isNull() ? path : std::string(followed.c_str());
    FileLocation found;
    const KtStr dir = ktDirName(location.c_str());
    const KtStr name = ktBaseName(location.c_str());
    struct stat info{};
    if (!name.isNull() && ::stat(dir.isNull() ? "." : dir.c_str(), &info) == 0) {
        found.directoryFound = true;
        found.device = info.st_dev;
        found.directory = info.st_ino;
        found.name = name.c_str();
        return found;
    }
    const KtStr absolute = ktAbsolutePath(location.c_str());
    found.absolute = absolute.isNull() ? location : std::string(absolute.c_str());
    return found;
}

// Whether the path names the output file once that is written: by device
// and inode where both exist, otherwise by where they lie.
bool isOutputFile(const std::string& path, const std::string& outputPath) {
    struct stat first{};
    struct stat second{};
    if (::stat(path.c_str(), &first) == 0 && ::stat(outputPath.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return fileLocation(path) == fileLocation(outputPath);
}

// The file that opening an INCLUDE's name reads once the output exists
// (ktFileOpenedForReading), the output counted among the existing files.
std::string fileOpenedWithOutput(const std::string& name, const std::string& outputPath) {
    const auto existsOnceWritten = [&outputPath](const char* candidate) {
        return ktFileExists(candidate) || isOutputFile(candidate, outputPath);
    };
    return ktFileOpenedForReading(name.c_str(), existsOnceWritten).c_str();
}

// A meta model must not name its own file: reading it would include it
// again and again. Each INCLUDE is taken as a reader of the written file
// takes it: its name as written, variables expanded, then the file opening
// that name picks.
bool includesOutput(const KaModelData& meta, const KtStr& outputPath) {
    const std::string output(outputPath.c_str());
    for (const KaMDInclude* include : meta.includes) {
        if (!include || include->fileName.isNull()) continue;
        const KtStr readName = ktExpandPathVars(kaMDStoredPath(include->fileName));
        if (readName.isNull()) continue;
        if (isOutputFile(fileOpenedWithOutput(readName.c_str(), output), output)) return true;
    }
    return false;
}

// The merged model is written just before the process ends: freeing its
// millions of elements then would cost time and give nothing back, so it is
// left to the end of the process. A sanitizer build frees it, so that the
// leak check keeps its meaning.
void dropAtExit(std::unique_ptr<KaModel> model) {
#if defined(FIGMERGE_ASAN)
    model.reset();
#else
    (void)model.release();
#endif
}

// Reads the models (the model-directory rule applied to each path; each on a
// thread of its own) and merges each further one into the first, in
// command-line order, through one combiner, then writes the result.
void combineModels(const KtStr& firstPath, const KtDArray<ModelInfo>& further, const KtStr& outputPath) {
    std::vector<KtStr> paths{firstPath};
    for (const ModelInfo& info : further) paths.push_back(info.path);
    for (KtStr& path : paths)
        if (path.length() > 0) path = inModelDir(path);

    std::unique_ptr<KaModel> result;
    // One combiner takes every further model: it keeps its tables of the
    // result from one merge to the next.
    std::unique_ptr<KaModelCombiner> combiner;
    int taken = 0;
    kaReadInputModels(paths, true, std::cerr, [&](std::unique_ptr<KaModel> model) {
        if (taken++ == 0) {
            result = std::move(model);
            combiner = std::make_unique<KaModelCombiner>(*result);
            return true;
        }
        const ModelInfo& info = further.data[taken - 2];
        combiner->combine(std::move(*model), info.bodyIdOffset, info.nameSuffix.c_str());
        return !ktErrorPending();
    });
    combiner.reset();
    if (taken < static_cast<int>(paths.size()) || ktErrorPending()) return;
    std::cerr << "Writing '" << outputPath.c_str() << "'..." << std::flush;
    result->writeFile(outputPath.c_str());
    std::cerr << "done." << "\n" << std::flush;
    if (!ktErrorPending()) std::cerr << "\n";
    dropAtExit(std::move(result));
}

// Whether an output is written where standard output goes: through a
// descriptor of the process (by any name of it) that is standard output
// itself or open on the same file, as a copy that "3>&1" makes is.
bool goesWhereStandardOutputGoes(const KtStr& outputPath) {
    const int descriptor = ktDescriptorNamed(outputPath.c_str());
    if (descriptor < 0) return false;
    if (descriptor == STDOUT_FILENO) return true;
    struct stat output {};
    struct stat standard {};
    return fstat(descriptor, &output) == 0 && fstat(STDOUT_FILENO, &standard) == 0 &&
           output.st_dev == standard.st_dev && output.st_ino == standard.st_ino;
}

void writeMetaModel(const KtStr& firstPath, const KtDArray<ModelInfo>& further, const KtStr& outputPath) {
    KaModelData first;
    first.readFile(firstPath.c_str(), false);
    if (ktErrorPending()) return;

    KaModelData meta;
    if (first.isEmpty()) {
        // The first model contributes nothing.
    } else if (first.isEmptyIgnoringIncludes() && first.includes.count > 0) {
        meta = first;
    } else {
        KaMDInclude include;
        include.fileName = firstPath;
        meta.addInclude(include);
    }
    for (const ModelInfo& info : further) {
        if (!ktCheckReadable(info.path.c_str(), &ktGlobalMessages)) return;
        KaMDInclude include;
        include.fileName = info.path;
        include.bodyIdOffset = info.bodyIdOffset;
        include.bodyNameSuffix = info.nameSuffix;
        meta.addInclude(include);
    }
    if (includesOutput(meta, outputPath)) {
        ktReportError("The output model '%s' would include itself.", outputPath.c_str());
        return;
    }
    // The writing line goes to standard output, unless the meta model goes
    // there itself: the line would become part of it.
    std::ostream& progress = goesWhereStandardOutputGoes(outputPath) ? std::cerr : std::cout;
    progress << "Writing '" << outputPath.c_str() << "'..." << std::flush;
    meta.writeFile(outputPath.c_str());
    progress << "done." << "\n" << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    installInterruptionHandlers();
    if (argc < 2) {
        printUsage();
        return 1;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "-v") == 0) {
        printVersion();
        return 0;
    }
    if (argc == 2 && ::strcasecmp(argv[1], "-changes") == 0) {
        printChangeNotes();
        return 0;
    }

    int next = 1;
    bool metaMode = false;
    while (next < argc && ktIsOption(KtStr(argv[next]))) {
        if (KtStr(argv[next]) != KtStr("-i")) {
            std::cerr << "Invalid option " << argv[next] << ".\n";
            return 1;
        }
        metaMode = true;
        ++next;
    }

    if (next >= argc) {
        std::cerr << "Expecting model1.\n";
        return 1;
    }
    const KtStr firstPath(argv[next++]);

    KtDArray<ModelInfo> further;
    while (argc - next >= 2) {
        ModelInfo info;
        info.path = argv[next];
        if (!parseBodyIdOffset(KtStr(argv[next + 1]), &info.bodyIdOffset)) {
            std::cerr << "Invalid body id offset.\n";
            return 1;
        }
        if (next + 2 >= argc) {
            std::cerr << "Missing name suffix.\n";
            return 1;
        }
        info.nameSuffix = argv[next + 2];
        info.nameSuffix.removeWhitespace();
        KtMessageList suffixErrors;
        const bool valid = kaCheckBodyNameSuffix(info.nameSuffix, &suffixErrors);
        if (valid && !suffixIsWritable(info.nameSuffix))
            suffixErrors.addError("Body name suffix \"" + info.nameSuffix + "\" has invalid characters.");
        if (suffixErrors.head()) {
            ktFlushMessagesTo(&suffixErrors, std::cerr);
            return 1;
        }
        further.append(info);
        next += 3;
    }

    if (next >= argc) {
        std::cerr << "No output model specified.\n";
        return 1;
    }
    const KtStr outputPath = inModelDir(KtStr(argv[next]));

    if (ktFileExists(outputPath.c_str()) && !mayOverwrite(outputPath)) return 1;
    std::cerr << "\n";

    if (metaMode) {
        writeMetaModel(firstPath, further, outputPath);
    } else {
        combineModels(firstPath, further, outputPath);
    }
    return ktFlushGlobalMessages() ? 1 : 0;
}
