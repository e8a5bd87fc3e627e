// KtAppDirs, the process-wide registry of the application's directories: the
// base directory of the installation, the user's data directory with its
// fixed sub-directories, and the plug-in, Tcl and sibling-application
// directories, all resolved on first use from environment variables with
// fixed fallbacks. Every directory it gives ends in '/', except a plug-in
// directory taken from VARDO_PLUGINS at start-up, which stays as given.
//
// There is one registry. Every operation is a static member that acts on it,
// so KtAppDirs::dataDir() and KtAppDirs::instance().dataDir() are the same
// call. The values of VARDO_DATA_DIR, KEL_DATA_DIR and VARDO_PLUGINS are
// taken before main; later changes of those variables do not move the data
// directory. When the registry has to invent the data directory it exports
// it as KEL_DATA_DIR, VARDO_DATA_DIR and PL_DATA_DIR, so that stored paths
// that name it through a variable expand in this and in child processes.
// Nothing here creates a directory or tests one, except tclLibraryDir.
#pragma once

#include "toolkit/platform/KtEnv.h"
#include "toolkit/strings/KtStr.h"

class KtAppDirs {
public:
    // The registry, built on the first call.
    [[nodiscard]] static KtAppDirs& instance();
    KtAppDirs(const KtAppDirs&) = delete;
    KtAppDirs& operator=(const KtAppDirs&) = delete;

    // The environment the registry reads and sets variables through: the
    // process environment.
    [[nodiscard]] static KtAbstractEnv& env();

    // --- Resolution ------------------------------------------------------
    // The base directory, resolved once: VARDO_DIR, else (in sibling mode)
    // PL_DIR, else KEL_DIR, else the home directory's "Documents/vardo". A
    // variable counts when it is defined, even when empty ("" gives "/").
    [[nodiscard]] static KtStr baseDir();
    // The data directory: VARDO_DATA_DIR as it was at start-up, else
    // KEL_DATA_DIR as it was then, else the base directory's
    // "workspace/default", which is then exported (without its '/').
    [[nodiscard]] static KtStr dataDir();
    // The plug-in directory: VARDO_PLUGINS as given at start-up; else, when
    // first asked, VARDO_PLUGINS then, or the base directory's "lib/plugins".
    [[nodiscard]] static KtStr pluginsDir();
    // HOME with '/' added when missing; "/" when HOME is undefined.
    [[nodiscard]] static KtStr homeDir();
    // The variable's current value when it is defined, else the data
    // directory's sub-directory subDirName.
    [[nodiscard]] static KtStr envDirOr(const char* varName, const char* subDirName);
    // The base directory's "lib/tcl" when that is a directory (links
    // followed), else the Tcl directory beside the running executable.
    [[nodiscard]] static KtStr tclLibraryDir();
    // The executable's directory's parent joined with "lib" and "tcl", no
    // '/' at the end: /opt/t/bin/tool gives /opt/t/lib/tcl. For the null
    // string, writes "Could not get path of executable" on standard error
    // and returns the null string.
    [[nodiscard]] static KtStr tclDirOfExecutable(const KtStr& executablePath);
    [[nodiscard]] static KtStr tcllibDir();
    // True when the data directory is known: taken at start-up, set or
    // invented, and not cleared since.
    [[nodiscard]] static bool isDataDirSet();
    // True when VARDO_DIR or KEL_DIR is defined, or PL_DIR in sibling mode.
    [[nodiscard]] static bool isAnyBaseVarDefined();
    // Both resolve the base directory and return true.
    static bool isBaseDirSet();
    static bool checkBaseDir();
    // The base directory's text; valid until the base directory is set.
    [[nodiscard]] static const char* baseDirCStr();
    [[nodiscard]] static bool isSiblingMode();
    // "Undefined" unless set; "Pellam" in sibling mode.
    [[nodiscard]] static const KtStr& productName();

    // --- Changes (paths get '/' added when missing) -----------------------
    // Resolves the base directory, then replaces it.
    static void setBaseDir(const KtStr& path);
    static void setBaseDir(const char* path);
    // Sets the data directory; nothing is exported.
    static void setDataDir(const KtStr& path);
    // Forgets the data directory taken at start-up (VARDO_DATA_DIR first) or
    // set; the next dataDir falls back or invents it again.
    static void clearDataDir();
    static void setPluginsDir(const KtStr& path);
    // The next pluginsDir resolves the plug-in directory again.
    static void clearPluginsDir();
    // Adds the sibling product's variables: PL_DIR, PL_DATA_DIR, PL_MTL_LIB.
    static void enableSiblingMode();
    static void setProductName(const KtStr& name);
    // A path an application may keep here; nothing else reads it.
    static void setAuxDir(const KtStr& path);
    [[nodiscard]] static KtStr auxDir();
    // Sets VARDO_POSEFIT_DIR and KEL_POSEFIT_DIR to the path without one
    // trailing '/'.
    static void exportPosefitDir(const KtStr& path);
    // The sibling application's directory: VARDO_POSEFIT_DIR, else
    // KEL_POSEFIT_DIR, else the temporary directory's "posefit"; set into
    // both variables of the environment without one trailing '/'.
    static void initPosefitDir();
    static void initPosefitDir(KtAbstractEnv& env);

    // --- Sub-directories of the data directory ---------------------------
    [[nodiscard]] static KtStr modelDir();
    [[nodiscard]] static KtStr animDir();
    [[nodiscard]] static KtStr workspaceDir();
    [[nodiscard]] static KtStr captureDir();
    [[nodiscard]] static KtStr probspecDir();
    [[nodiscard]] static KtStr subjectDir();
    [[nodiscard]] static KtStr calibDir();
    [[nodiscard]] static KtStr dofDir();
    [[nodiscard]] static KtStr scalingDir();
    [[nodiscard]] static KtStr htrDir();
    [[nodiscard]] static KtStr bvhDir();
    [[nodiscard]] static KtStr motionDir();
    [[nodiscard]] static KtStr viewpointDir();
    [[nodiscard]] static KtStr viewpointDirAlt();
    [[nodiscard]] static KtStr flipbookDir();
    [[nodiscard]] static KtStr audioDir();
    [[nodiscard]] static KtStr cameraDir();
    [[nodiscard]] static KtStr thresholdsDir();
    [[nodiscard]] static KtStr masksDir();
    [[nodiscard]] static KtStr cdfDir();
    [[nodiscard]] static KtStr cdfDirAlt();
    [[nodiscard]] static KtStr charmapDir();
    [[nodiscard]] static KtStr sliderProjectDir();
    [[nodiscard]] static KtStr cspDir();
    [[nodiscard]] static KtStr ffdDir();
    [[nodiscard]] static KtStr markerDir();

    // --- Other derived paths ---------------------------------------------
    // The base directory's "bin/".
    [[nodiscard]] static KtStr binDir();
    // The workspace directory's file "dir_history".
    [[nodiscard]] static KtStr historyFile();
    // V_VOLUME_DIR, else the data directory's "volume/".
    [[nodiscard]] static KtStr volumeDir();
    // V_CONFIG_DIR, else the data directory's "default/".
    [[nodiscard]] static KtStr configDir();

    // --- Variable names --------------------------------------------------
    [[nodiscard]] static KtStr mainDirVarName();
    [[nodiscard]] static KtStr fallbackDirVarName();
    [[nodiscard]] static KtStr siblingDirVarName();
    [[nodiscard]] static KtStr mainDataDirVarName();
    [[nodiscard]] static KtStr fallbackDataDirVarName();
    [[nodiscard]] static KtStr siblingDataDirVarName();
    [[nodiscard]] static KtStr pluginsVarName();
    // PL_DIR in sibling mode; else KEL_DIR when it is defined, VARDO_DIR when
    // it is not.
    [[nodiscard]] static KtStr baseDirVarName();
    // The variable that stored paths name the data directory by: PL_DATA_DIR
    // in sibling mode; else KEL_DATA_DIR when only KEL_DATA_DIR is defined
    // now, VARDO_DATA_DIR otherwise.
    [[nodiscard]] static KtStr dataDirVarName();
    // PL_MTL_LIB in sibling mode, else WF_MTL_LIB.
    [[nodiscard]] static KtStr materialLibVarName();

private:
    KtAppDirs() = default;

    KtSystemEnv env_;
};
