// The directory registry: its process-wide state, the start-up snapshot of
// the data and plug-in variables, and the resolution rules.
#include "toolkit/platform/KtAppDirs.h"

#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktSystem.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The registry's state. The three slots named after variables start with the
// variables' values at program start (null when undefined).
struct Registry {
    KtStr mainDataSlot;      // VARDO_DATA_DIR
    KtStr fallbackDataSlot;  // KEL_DATA_DIR
    KtStr defaultDataDir;    // the invented data directory, once made
    // Null until baseDir() first resolves it; afterwards only setBaseDir() changes it.
    KtStr baseDir;           // the resolved base directory, ending in '/'
    KtStr pluginsSlot;       // VARDO_PLUGINS
    KtStr defaultBaseDir;    // the home-based default, once made
    // Makes PL_DIR a candidate for the base directory and selects the PL_ names in the functions
    // that return variable names.
    bool siblingMode = false;
    KtStr productName = "Undefined";
    KtStr auxDir;
};

// A local static is built on first use, so an initialiser in another source file can call in
// before this file's own statics are set up. The three slots are filled once, here; later changes
// to the variables do not reach them by themselves.
Registry& registry() {
    static Registry state = [] {
        Registry initial;
        initial.mainDataSlot = std::getenv("VARDO_DATA_DIR");
        initial.fallbackDataSlot = std::getenv("KEL_DATA_DIR");
        initial.pluginsSlot = std::getenv("VARDO_PLUGINS");
        return initial;
    }();
    return state;
}

// Builds the state during static initialisation, so its start-up values are
// the environment's before main (or earlier, when another initialiser asks).
[[maybe_unused]] const bool startupValuesTaken = (registry(), true);

KtStr envValue(const char* name) {
    return ktEnvValue(name, &KtAppDirs::env());
}

bool isDefined(const char* name) {
    return !envValue(name).isNull();
}

// The path with '/' added when it does not end in one ("" gives "/"); the
// null string stays null.
KtStr withSlash(const KtStr& path) {
    if (path.isNull()) return path;
    if (path.length() > 0 && path.c_str()[path.length() - 1] == '/') return path;
    return path + "/";
}

// The path without one trailing '/'.
KtStr withoutOneSlash(const KtStr& path) {
    if (path.isNull() || path.length() == 0 || path.c_str()[path.length() - 1] != '/') return path;
    // Only one slash goes: "/scratch/fit//" becomes "/scratch/fit/".
    return path.dropLast(1);
}

// The data directory's slot: the main one while it holds a value, else the
// fallback one (even when that is null as well).
KtStr& dataSlot() {
    // Returns a reference, because dataDir(), setDataDir() and clearDataDir() write to whichever
    // slot is in use.
    Registry& state = registry();
    return state.mainDataSlot.isNull() ? state.fallbackDataSlot : state.mainDataSlot;
}

// Asks dataDir() on each call, so a later setDataDir() moves all the sub-directories with it. With
// the data directory at /work/data/, "model" gives /work/data/model/; whether that exists is not
// tested.
KtStr dataSubDir(const char* name) {
    return KtAppDirs::dataDir() + name + "/";
}

// The directory that holds path; a name without a directory part lies in
// the root when it is absolute, else in the working directory.
KtStr parentDir(const KtStr& path) {
    KtStr parent = ktDirName(path.c_str());
    if (!parent.isNull()) return parent;
    return KtStr(ktIsAbsolutePath(path) ? "/" : ".");
}

}  // namespace

KtAppDirs& KtAppDirs::instance() {
    static KtAppDirs dirs;
    return dirs;
}

KtAbstractEnv& KtAppDirs::env() {
    return instance().env_;
}

// --- Resolution --------------------------------------------------------------

KtStr KtAppDirs::baseDir() {
    Registry& state = registry();
    // Once resolved, the answer stays: the variables are not read again, so whatever is to
    // influence it must happen before the first call.
    if (!state.baseDir.isNull()) return state.baseDir;
    // First match wins: VARDO_DIR, then PL_DIR in sibling mode only, then KEL_DIR, and last
    // Documents/vardo under the home directory.
    KtStr dir = envValue("VARDO_DIR");
    if (dir.isNull() && state.siblingMode) dir = envValue("PL_DIR");
    if (dir.isNull()) dir = envValue("KEL_DIR");
    if (dir.isNull()) {
        if (state.defaultBaseDir.isNull()) {
            state.defaultBaseDir = ktJoinPath(ktJoinPath(homeDir(), "Documents"), "vardo");
        }
        dir = state.defaultBaseDir;
    }
    // The closing slash is what lets binDir() and tcllibDir() append their names directly.
    state.baseDir = withSlash(dir);
    return state.baseDir;
}

KtStr KtAppDirs::dataDir() {
    Registry& state = registry();
    KtStr& slot = dataSlot();
    // The slot is null here only when both are, so it is the fallback slot that receives the
    // default below, while the main slot stays null.
    if (slot.isNull()) {
        // Made once and kept: after clearDataDir() the same default returns, even if setBaseDir()
        // has moved the base directory in between.
        if (state.defaultDataDir.isNull()) {
            state.defaultDataDir = ktJoinPath(ktJoinPath(baseDir(), "workspace"), "default");
        }
        slot = state.defaultDataDir;
        // Stored paths name the data directory through these variables; they
        // must expand to it here and in every program started from here.
        const char* exported = state.defaultDataDir.c_str();
        // Only the invented default is exported, in the form it has before withSlash(). A
        // directory that came from a variable or from setDataDir() leaves the environment alone.
        env().set("KEL_DATA_DIR", exported);
        env().set("VARDO_DATA_DIR", exported);
        env().set("PL_DATA_DIR", exported);
    }
    // A value taken from the environment at start may lack the slash; the slot itself is
    // completed, so later calls find it ready.
    slot = withSlash(slot);
    return slot;
}

KtStr KtAppDirs::pluginsDir() {
    Registry& state = registry();
    if (state.pluginsSlot.isNull()) {
        // Reached when the variable was undefined at start or after clearPluginsDir(). The
        // variable is asked again, before falling back to lib/plugins under the base directory.
        KtStr dir = envValue("VARDO_PLUGINS");
        if (dir.isNull()) dir = ktJoinPath(ktJoinPath(baseDir(), "lib"), "plugins");
        state.pluginsSlot = withSlash(dir);
    }
    return state.pluginsSlot;
}

KtStr KtAppDirs::homeDir() {
    const KtStr home = envValue("HOME");
    // Without HOME the root stands in, so this never returns null and baseDir() can build its
    // default on it.
    return home.isNull() ? KtStr("/") : withSlash(home);
}

KtStr KtAppDirs::envDirOr(const char* varName, const char* subDirName) {
    const KtStr value = envValue(varName);
    // The variable wins over the sub-directory. dataDir() runs only when the variable is
    // undefined, so a defined one never causes the default data directory to be made and exported.
    // With the data directory at /work/data/ and V_VOLUME_DIR undefined, "volume" gives
    // /work/data/volume/.
    return withSlash(value.isNull() ? dataDir() + subDirName : value);
}

KtStr KtAppDirs::tclLibraryDir() {
    const KtStr dir = ktJoinPath(ktJoinPath(baseDir(), "lib"), "tcl");
    // The copy under the base directory comes first; only when it is no directory is the place of
    // the running program used. If that is unknown too, the result is null, which withSlash()
    // passes through.
    if (ktIsDirectory(dir.c_str(), true)) return withSlash(dir);
    return withSlash(tclDirOfExecutable(ktExecutablePath()));
}

KtStr KtAppDirs::tclDirOfExecutable(const KtStr& executablePath) {
    if (executablePath.isNull()) {
        std::fputs("Could not get path of executable\n", stderr);
        return KtStr();
    }
    // Two steps up, past the program's name and its directory: /opt/vardo/bin/tool leads to
    // /opt/vardo, and so to /opt/vardo/lib/tcl.
    const KtStr installDir = parentDir(parentDir(executablePath));
    return ktJoinPath(ktJoinPath(installDir, "lib"), "tcl");
}

KtStr KtAppDirs::tcllibDir() {
    return baseDir() + "tcllib/";
}

bool KtAppDirs::isDataDirSet() {
    // Tells whether a slot holds a value, wherever it came from; it is also true once dataDir()
    // has filled in the default.
    return !dataSlot().isNull();
}

bool KtAppDirs::isAnyBaseVarDefined() {
    // Asks for the variables at each call, apart from the stored base directory; PL_DIR counts in
    // sibling mode only, as in baseDir().
    return (registry().siblingMode && isDefined("PL_DIR")) || isDefined("VARDO_DIR") || isDefined("KEL_DIR");
}

bool KtAppDirs::isBaseDirSet() {
    (void)baseDir();
    // Resolution ends in a default and so has no failing case; the call above matters for leaving
    // the base directory stored.
    return true;
}

bool KtAppDirs::checkBaseDir() {
    (void)baseDir();
    return true;
}

const char* KtAppDirs::baseDirCStr() {
    (void)baseDir();
    // Points into the registry's own string, so it must be fetched again after a setBaseDir().
    return registry().baseDir.c_str();
}

bool KtAppDirs::isSiblingMode() {
    return registry().siblingMode;
}

const KtStr& KtAppDirs::productName() {
    return registry().productName;
}

// --- Changes -----------------------------------------------------------------

void KtAppDirs::setBaseDir(const KtStr& path) {
    (void)baseDir();
    // A null path is made non-null first, since a null base directory means "not resolved yet" and
    // would send baseDir() back to the variables.
    registry().baseDir = withSlash(path.isNull() ? KtStr("") : path);
}

void KtAppDirs::setBaseDir(const char* path) {
    setBaseDir(KtStr(path));
}

void KtAppDirs::setDataDir(const KtStr& path) {
    // Replaces the slot in use and sets no variable. As above, null is not stored, because it
    // would bring the default back.
    dataSlot() = withSlash(path.isNull() ? KtStr("") : path);
}

void KtAppDirs::clearDataDir() {
    // Empties only the slot in use. If the main one held a value and the fallback one does too,
    // the fallback value takes over; with both null, the next dataDir() puts in the default.
    dataSlot() = KtStr();
}

void KtAppDirs::setPluginsDir(const KtStr& path) {
    (void)pluginsDir();
    registry().pluginsSlot = withSlash(path.isNull() ? KtStr("") : path);
}

void KtAppDirs::clearPluginsDir() {
    (void)pluginsDir();
    // Null makes the next pluginsDir() resolve anew, from the variable or the base directory.
    registry().pluginsSlot = KtStr();
}

void KtAppDirs::enableSiblingMode() {
    // Call this before the base directory is first asked for: baseDir() keeps its first answer,
    // and PL_DIR would no longer be considered.
    registry().siblingMode = true;
    registry().productName = "Pellam";
}

void KtAppDirs::setProductName(const KtStr& name) {
    registry().productName = name;
}

void KtAppDirs::setAuxDir(const KtStr& path) {
    registry().auxDir = path;
}

KtStr KtAppDirs::auxDir() {
    return registry().auxDir;
}

void KtAppDirs::exportPosefitDir(const KtStr& path) {
    // These two variables hold the directory without its closing slash, unlike the paths the
    // registry returns; initPosefitDir() keeps the same form.
    const KtStr dir = withoutOneSlash(path);
    env().set("VARDO_POSEFIT_DIR", dir.c_str());
    env().set("KEL_POSEFIT_DIR", dir.c_str());
}

void KtAppDirs::initPosefitDir() {
    initPosefitDir(env());
}

void KtAppDirs::initPosefitDir(KtAbstractEnv& env) {
    // Settles on one directory and writes it under both names, so a reader of either finds the
    // same. If only KEL_POSEFIT_DIR is defined, as /scratch/fit/, both become /scratch/fit; if
    // neither is, posefit in the temporary directory is used.
    KtStr dir = ktEnvValue("VARDO_POSEFIT_DIR", &env);
    if (dir.isNull()) dir = ktEnvValue("KEL_POSEFIT_DIR", &env);
    if (dir.isNull()) dir = ktJoinPath(ktTempDir(), "posefit");
    dir = withoutOneSlash(dir);
    env.set("VARDO_POSEFIT_DIR", dir.c_str());
    env.set("KEL_POSEFIT_DIR", dir.c_str());
}

// --- Sub-directories of the data directory -------------------------------------

KtStr KtAppDirs::modelDir() { return dataSubDir("model"); }
KtStr KtAppDirs::animDir() { return dataSubDir("anim"); }
KtStr KtAppDirs::workspaceDir() { return dataSubDir(".workspace"); }
KtStr KtAppDirs::captureDir() { return dataSubDir("capture"); }
KtStr KtAppDirs::probspecDir() { return dataSubDir("probspec"); }
KtStr KtAppDirs::subjectDir() { return dataSubDir("subject"); }
KtStr KtAppDirs::calibDir() { return dataSubDir("calib"); }
KtStr KtAppDirs::dofDir() { return dataSubDir("dof"); }
KtStr KtAppDirs::scalingDir() { return dataSubDir("scaling"); }
KtStr KtAppDirs::htrDir() { return dataSubDir("htr"); }
KtStr KtAppDirs::bvhDir() { return dataSubDir("bvh"); }
KtStr KtAppDirs::motionDir() { return dataSubDir("motion"); }
KtStr KtAppDirs::viewpointDir() { return dataSubDir("viewpoint"); }
// Gives the same directory as viewpointDir(); cdfDirAlt() likewise repeats cdfDir().
KtStr KtAppDirs::viewpointDirAlt() { return dataSubDir("viewpoint"); }
KtStr KtAppDirs::flipbookDir() { return dataSubDir("flipbook"); }
KtStr KtAppDirs::audioDir() { return dataSubDir("audio"); }
KtStr KtAppDirs::cameraDir() { return dataSubDir("camera"); }
KtStr KtAppDirs::thresholdsDir() { return dataSubDir("thresholds"); }
KtStr KtAppDirs::masksDir() { return dataSubDir("masks"); }
KtStr KtAppDirs::cdfDir() { return dataSubDir("cdf"); }
KtStr KtAppDirs::cdfDirAlt() { return dataSubDir("cdf"); }
KtStr KtAppDirs::charmapDir() { return dataSubDir("charmap"); }
KtStr KtAppDirs::sliderProjectDir() { return dataSubDir("sliderproject"); }
KtStr KtAppDirs::cspDir() { return dataSubDir("csp"); }
KtStr KtAppDirs::ffdDir() { return dataSubDir("ffd"); }
KtStr KtAppDirs::markerDir() { return dataSubDir("marker"); }

// --- Other derived paths -------------------------------------------------------

KtStr KtAppDirs::binDir() {
    return baseDir() + "bin/";
}

KtStr KtAppDirs::historyFile() {
    return workspaceDir() + "dir_history";
}

KtStr KtAppDirs::volumeDir() {
    return envDirOr("V_VOLUME_DIR", "volume");
}

KtStr KtAppDirs::configDir() {
    // Without V_CONFIG_DIR this is the sub-directory named default, inside the data directory.
    return envDirOr("V_CONFIG_DIR", "default");
}

// --- Variable names ------------------------------------------------------------

KtStr KtAppDirs::mainDirVarName() { return "VARDO_DIR"; }
KtStr KtAppDirs::fallbackDirVarName() { return "KEL_DIR"; }
KtStr KtAppDirs::siblingDirVarName() { return "PL_DIR"; }
KtStr KtAppDirs::mainDataDirVarName() { return "VARDO_DATA_DIR"; }
KtStr KtAppDirs::fallbackDataDirVarName() { return "KEL_DATA_DIR"; }
KtStr KtAppDirs::siblingDataDirVarName() { return "PL_DATA_DIR"; }
KtStr KtAppDirs::pluginsVarName() { return "VARDO_PLUGINS"; }

KtStr KtAppDirs::baseDirVarName() {
    if (registry().siblingMode) return "PL_DIR";
    return isDefined("KEL_DIR") ? "KEL_DIR" : "VARDO_DIR";
}

KtStr KtAppDirs::dataDirVarName() {
    if (registry().siblingMode) return "PL_DATA_DIR";
    // KEL_DATA_DIR is named only when it alone is defined; with both or neither the answer is
    // VARDO_DATA_DIR.
    if (isDefined("VARDO_DATA_DIR") || !isDefined("KEL_DATA_DIR")) return "VARDO_DATA_DIR";
    return "KEL_DATA_DIR";
}

KtStr KtAppDirs::materialLibVarName() {
    // Depends on the mode alone; whether the variable is defined is not asked.
    return registry().siblingMode ? "PL_MTL_LIB" : "WF_MTL_LIB";
}
