// Runs one scenario of the application directories in a process of its own.
// The registry takes its start-up values before main, so every environment
// needs a fresh process; tests/toolkit/tests.cmake runs this program once per
// environment with nothing inherited. Each argument is one step, in order:
//
//   +action or +action=argument   changes the registry or the environment
//   query=expected                compares a result with the expected text
//
// "<null>" stands for the null string or an undefined variable. Queries with
// arguments separate them by ':' ("env:HOME", "envDirOr:V_X:sub"). Every
// mismatch is printed; the exit status is 1 when there was one.
#include "toolkit/platform/KtAppDirs.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Results are compared as text, so this marker keeps a null result apart from an empty one, which
// is written as nothing after the '='.
const char kNull[] = "<null>";

std::string text(const KtStr& s) {
    return s.isNull() ? std::string(kNull) : std::string(s.c_str());
}

std::string text(bool value) {
    return value ? "true" : "false";
}

// Without this overload a const char* would go to the bool one, because a built-in conversion wins
// over one through a class, and each path would read "true". The null check is needed because
// std::string cannot be built from a null pointer.
std::string text(const char* s) {
    return s == nullptr ? std::string(kNull) : std::string(s);
}

// Splits "a:b:c" into its parts.
std::vector<std::string> parts(const std::string& query) {
    // Empty parts are kept: "envDirOr::sub" gives "envDirOr", "" and "sub". A text without a colon
    // comes back as a single part, so the result has at least one element and callers may read the
    // first without a check.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t colon; (colon = query.find(':', start)) != std::string::npos; start = colon + 1) {
        pieces.push_back(query.substr(start, colon - start));
    }
    pieces.push_back(query.substr(start));
    return pieces;
}

using Query = std::function<std::string()>;

// Maps the name of each query without arguments to a function that fetches the value. The
// functions run when a query is made, not when the map is built on first use, so a result reflects
// the actions performed before it. A new query of this kind needs one more entry here.
const std::map<std::string, Query>& simpleQueries() {
    static const std::map<std::string, Query> queries = {
        {"baseDir", [] { return text(KtAppDirs::baseDir()); }},
        {"dataDir", [] { return text(KtAppDirs::instance().dataDir()); }},
        {"pluginsDir", [] { return text(KtAppDirs::pluginsDir()); }},
        {"homeDir", [] { return text(KtAppDirs::homeDir()); }},
        {"tclLibraryDir", [] { return text(KtAppDirs::tclLibraryDir()); }},
        {"tcllibDir", [] { return text(KtAppDirs::tcllibDir()); }},
        {"isDataDirSet", [] { return text(KtAppDirs::isDataDirSet()); }},
        {"isAnyBaseVarDefined", [] { return text(KtAppDirs::isAnyBaseVarDefined()); }},
        {"isBaseDirSet", [] { return text(KtAppDirs::isBaseDirSet()); }},
        {"checkBaseDir", [] { return text(KtAppDirs::checkBaseDir()); }},
        {"baseDirCStr", [] { return text(KtAppDirs::baseDirCStr()); }},
        {"isSiblingMode", [] { return text(KtAppDirs::isSiblingMode()); }},
        {"productName", [] { return text(KtAppDirs::productName()); }},
        {"auxDir", [] { return text(KtAppDirs::auxDir()); }},
        {"modelDir", [] { return text(KtAppDirs::modelDir()); }},
        {"animDir", [] { return text(KtAppDirs::animDir()); }},
        {"workspaceDir", [] { return text(KtAppDirs::workspaceDir()); }},
        {"captureDir", [] { return text(KtAppDirs::captureDir()); }},
        {"probspecDir", [] { return text(KtAppDirs::probspecDir()); }},
        {"subjectDir", [] { return text(KtAppDirs::subjectDir()); }},
        {"calibDir", [] { return text(KtAppDirs::calibDir()); }},
        {"dofDir", [] { return text(KtAppDirs::dofDir()); }},
        {"scalingDir", [] { return text(KtAppDirs::scalingDir()); }},
        {"htrDir", [] { return text(KtAppDirs::htrDir()); }},
        {"bvhDir", [] { return text(KtAppDirs::bvhDir()); }},
        {"motionDir", [] { return text(KtAppDirs::motionDir()); }},
        {"viewpointDir", [] { return text(KtAppDirs::viewpointDir()); }},
        {"viewpointDirAlt", [] { return text(KtAppDirs::viewpointDirAlt()); }},
        {"flipbookDir", [] { return text(KtAppDirs::flipbookDir()); }},
        {"audioDir", [] { return text(KtAppDirs::audioDir()); }},
        {"cameraDir", [] { return text(KtAppDirs::cameraDir()); }},
        {"thresholdsDir", [] { return text(KtAppDirs::thresholdsDir()); }},
        {"masksDir", [] { return text(KtAppDirs::masksDir()); }},
        {"cdfDir", [] { return text(KtAppDirs::cdfDir()); }},
        {"cdfDirAlt", [] { return text(KtAppDirs::cdfDirAlt()); }},
        {"charmapDir", [] { return text(KtAppDirs::charmapDir()); }},
        {"sliderProjectDir", [] { return text(KtAppDirs::sliderProjectDir()); }},
        {"cspDir", [] { return text(KtAppDirs::cspDir()); }},
        {"ffdDir", [] { return text(KtAppDirs::ffdDir()); }},
        {"markerDir", [] { return text(KtAppDirs::markerDir()); }},
        {"binDir", [] { return text(KtAppDirs::binDir()); }},
        {"historyFile", [] { return text(KtAppDirs::historyFile()); }},
        {"volumeDir", [] { return text(KtAppDirs::volumeDir()); }},
        {"configDir", [] { return text(KtAppDirs::configDir()); }},
        {"mainDirVarName", [] { return text(KtAppDirs::mainDirVarName()); }},
        {"fallbackDirVarName", [] { return text(KtAppDirs::fallbackDirVarName()); }},
        {"siblingDirVarName", [] { return text(KtAppDirs::siblingDirVarName()); }},
        {"mainDataDirVarName", [] { return text(KtAppDirs::mainDataDirVarName()); }},
        {"fallbackDataDirVarName", [] { return text(KtAppDirs::fallbackDataDirVarName()); }},
        {"siblingDataDirVarName", [] { return text(KtAppDirs::siblingDataDirVarName()); }},
        {"pluginsVarName", [] { return text(KtAppDirs::pluginsVarName()); }},
        {"baseDirVarName", [] { return text(KtAppDirs::baseDirVarName()); }},
        {"dataDirVarName", [] { return text(KtAppDirs::dataDirVarName()); }},
        {"materialLibVarName", [] { return text(KtAppDirs::materialLibVarName()); }},
    };
    return queries;
}

// The result of a query; false when the query is unknown.
bool runQuery(const std::string& query, std::string* result) {
    const std::vector<std::string> args = parts(query);
    // Queries with arguments are recognised by name and number of parts together. With a wrong
    // number, as in "env" or "env:A:B", the step falls through to the map, is not found there and
    // counts as unknown.
    if (args[0] == "env" && args.size() == 2) {
        *result = text(std::getenv(args[1].c_str()));
        return true;
    }
    if (args[0] == "envDirOr" && args.size() == 3) {
        *result = text(KtAppDirs::envDirOr(args[1].c_str(), args[2].c_str()));
        return true;
    }
    // Looks up the whole text, not its first part, so "baseDir:x" does not pass for "baseDir".
    const auto found = simpleQueries().find(query);
    if (found == simpleQueries().end()) return false;
    *result = found->second();
    return true;
}

// Performs an action; false when the action is unknown.
bool runAction(const std::string& action, const std::string& argument) {
    // An action without '=' arrives with an empty argument, so "+setDataDir" and "+setDataDir=" do
    // the same. The marker "<null>" has no special meaning here and would be passed on as plain
    // text.
    const KtStr value(argument.c_str());
    if (action == "setenv") {
        // The argument is itself a pair: "+setenv=HOME=/x" arrives as "HOME=/x" and is split into
        // "HOME" and "/x". Splitting at the first '=' lets the value contain more of them. An
        // argument without one is refused, which the caller reports as an unknown action.
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) return false;
        // The last argument, 1, makes setenv replace a variable that already exists.
        setenv(argument.substr(0, equals).c_str(), argument.substr(equals + 1).c_str(), 1);
    } else if (action == "unsetenv") {
        unsetenv(argument.c_str());
    } else if (action == "setBaseDir") {
        KtAppDirs::setBaseDir(value);
    } else if (action == "setBaseDirCStr") {
        // Passes a plain C string where the action above passes a KtStr.
        KtAppDirs::setBaseDir(argument.c_str());
    } else if (action == "setDataDir") {
        KtAppDirs::setDataDir(value);
    } else if (action == "clearDataDir") {
        KtAppDirs::clearDataDir();
    } else if (action == "setPluginsDir") {
        KtAppDirs::setPluginsDir(value);
    } else if (action == "clearPluginsDir") {
        KtAppDirs::clearPluginsDir();
    } else if (action == "enableSiblingMode") {
        KtAppDirs::enableSiblingMode();
    } else if (action == "setProductName") {
        KtAppDirs::setProductName(value);
    } else if (action == "setAuxDir") {
        KtAppDirs::setAuxDir(value);
    } else if (action == "exportPosefitDir") {
        KtAppDirs::exportPosefitDir(value);
    } else if (action == "initPosefitDir") {
        KtAppDirs::initPosefitDir();
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Steps run from left to right on the same registry and environment, so an action affects the
// queries after it and not those before. A step that cannot be understood ends the run at once
// with status 2, which keeps a mistyped scenario apart from a wrong result, status 1.
int main(int argc, char** argv) {
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        // The first '=' separates name and value, so an expected text may itself contain '='.
        const std::size_t equals = step.find('=');
        // For an empty argument step[0] is the terminating null character, so it goes on to the
        // message for a step that is neither an action nor a query.
        if (step[0] == '+') {
            // Leaves out the '+' and stops before the '=': in "+setenv=A=b" the '=' is at index 7,
            // so six characters from index 1 give "setenv". Without '=' the rest of the step is
            // the name.
            const std::string action = step.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
            const std::string argument = equals == std::string::npos ? "" : step.substr(equals + 1);
            if (!runAction(action, argument)) {
                std::fprintf(stderr, "unknown action '%s'\n", step.c_str());
                return 2;
            }
            continue;
        }
        if (equals == std::string::npos) {
            std::fprintf(stderr, "step '%s' is neither an action nor a query\n", step.c_str());
            return 2;
        }
        const std::string query = step.substr(0, equals);
        const std::string expected = step.substr(equals + 1);
        std::string result;
        if (!runQuery(query, &result)) {
            std::fprintf(stderr, "unknown query '%s'\n", query.c_str());
            return 2;
        }
        if (result != expected) {
            std::fprintf(stderr, "step %d, %s: expected '%s', got '%s'\n", i, query.c_str(), expected.c_str(),
                         result.c_str());
            // The run goes on after a mismatch, so one run lists all the wrong results of its
            // scenario.
            ++failures;
        }
    }
    // The count is not returned itself, because an exit status keeps just its low eight bits and
    // 256 mismatches would look like success.
    return failures == 0 ? 0 : 1;
}
