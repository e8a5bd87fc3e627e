# The toolkit's tests of a failing heap (the arrays' growth, the pool's
# threads and its allocations) make allocations fail in their own process,
# which is a host program: its operator new throws.
if(TARGET toolkit_tests AND NOT FIGMERGE_TSAN)
  target_sources(toolkit_tests PRIVATE ${FIGMERGE_FAILING_HEAP} ${FIGMERGE_HOST_HEAP})
  target_compile_definitions(toolkit_tests PRIVATE FIGMERGE_FAILING_HEAP=1)
endif()

# Toolkit tests that need an environment of their own from the start of the
# process.

# --- Application directories --------------------------------------------------
# The registry takes VARDO_DATA_DIR, KEL_DATA_DIR and VARDO_PLUGINS before main,
# so each environment below runs the probe in a fresh process that inherits no
# variable at all (env -i). The probe only reads and sets variables; the paths
# lie in the build tree's scratch home, and none of them is created except the
# Tcl library directory made here.
add_executable(toolkit_appdirs_probe ${CMAKE_CURRENT_LIST_DIR}/platform/KtAppDirsProbe.cpp)
target_link_libraries(toolkit_appdirs_probe PRIVATE toolkit)
figmerge_settings(toolkit_appdirs_probe)
find_program(FIGMERGE_ENV_PROGRAM env REQUIRED)

set(appdirs_root ${FIGMERGE_TEST_HOME}/appdirs)
set(home ${appdirs_root}/ann)
set(base ${home}/Documents/vardo)
set(data ${base}/workspace/default)
set(install ${appdirs_root}/install)
file(MAKE_DIRECTORY ${install}/lib/tcl)
# The probe's own installation directory: the parent of the directory it lies in.
file(REAL_PATH ${CMAKE_CURRENT_BINARY_DIR} probe_dir)
cmake_path(GET probe_dir PARENT_PATH probe_install)

# appdirs_case(<name> [ENV <VAR=value>...] STEPS <step>...)
function(appdirs_case name)
  cmake_parse_arguments(ARG "" "" "ENV;STEPS" ${ARGN})
  add_test(NAME toolkit.KtAppDirs.${name}
           COMMAND ${FIGMERGE_ENV_PROGRAM} -i ${ARG_ENV} $<TARGET_FILE:toolkit_appdirs_probe> ${ARG_STEPS})
endfunction()

set(data_sub_dirs
  modelDir=model animDir=anim workspaceDir=.workspace captureDir=capture probspecDir=probspec
  subjectDir=subject calibDir=calib dofDir=dof scalingDir=scaling htrDir=htr bvhDir=bvh
  motionDir=motion viewpointDir=viewpoint viewpointDirAlt=viewpoint flipbookDir=flipbook
  audioDir=audio cameraDir=camera thresholdsDir=thresholds masksDir=masks cdfDir=cdf cdfDirAlt=cdf
  charmapDir=charmap sliderProjectDir=sliderproject cspDir=csp ffdDir=ffd markerDir=marker)
set(sub_dir_steps)
foreach(pair ${data_sub_dirs})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 query)
  list(GET pair 1 dir)
  list(APPEND sub_dir_steps ${query}=/d/${dir}/)
endforeach()

appdirs_case(DefaultsFollowHomeAndExportTheDataDir
  ENV HOME=${home}
  STEPS isDataDirSet=false env:KEL_DATA_DIR=<null> homeDir=${home}/
        baseDir=${base}/ baseDirCStr=${base}/ isAnyBaseVarDefined=false
        dataDir=${data}/ modelDir=${data}/model/ isDataDirSet=true
        env:KEL_DATA_DIR=${data} env:VARDO_DATA_DIR=${data} env:PL_DATA_DIR=${data}
        historyFile=${data}/.workspace/dir_history configDir=${data}/default/ volumeDir=${data}/volume/
        envDirOr:FIGMERGE_UNDEFINED:sub=${data}/sub/
        pluginsDir=${base}/lib/plugins/ binDir=${base}/bin/ tcllibDir=${base}/tcllib/
        baseDirVarName=VARDO_DIR dataDirVarName=VARDO_DATA_DIR materialLibVarName=WF_MTL_LIB
        productName=Undefined isSiblingMode=false auxDir=<null>
        isBaseDirSet=true checkBaseDir=true)

appdirs_case(SubDirectoriesLieInTheDataDir
  ENV VARDO_DATA_DIR=/d
  STEPS ${sub_dir_steps})

appdirs_case(FixedVariableNames
  STEPS mainDirVarName=VARDO_DIR fallbackDirVarName=KEL_DIR siblingDirVarName=PL_DIR
        mainDataDirVarName=VARDO_DATA_DIR fallbackDataDirVarName=KEL_DATA_DIR
        siblingDataDirVarName=PL_DATA_DIR pluginsVarName=VARDO_PLUGINS)

# VARDO_DIR wins the base directory while the variable name prefers KEL_DIR.
appdirs_case(BaseFromVardoDirBeforeKelDir
  ENV HOME=${home} VARDO_DIR=/opt/v KEL_DIR=/opt/k
  STEPS baseDir=/opt/v/ baseDirVarName=KEL_DIR isAnyBaseVarDefined=true dataDir=/opt/v/workspace/default/)

appdirs_case(BaseFromKelDir
  ENV HOME=${home} KEL_DIR=/opt/k/
  STEPS baseDir=/opt/k/ baseDirVarName=KEL_DIR isAnyBaseVarDefined=true)

appdirs_case(EmptyBaseVariableGivesTheRoot
  ENV HOME=${home} VARDO_DIR=
  STEPS baseDir=/ isAnyBaseVarDefined=true dataDir=/workspace/default/ env:VARDO_DATA_DIR=/workspace/default)

appdirs_case(NoHomeGivesTheRootsDocuments
  STEPS homeDir=/ baseDir=/Documents/vardo/ dataDir=/Documents/vardo/workspace/default/)

# The base directory is resolved once; later changes of the variables do not move it.
appdirs_case(BaseIsResolvedOnce
  ENV HOME=${home}
  STEPS baseDir=${base}/ +setenv=VARDO_DIR=/late baseDir=${base}/ baseDirVarName=VARDO_DIR)

appdirs_case(DataDirIsTakenBeforeMain
  ENV HOME=${home} VARDO_DATA_DIR=/d
  STEPS +unsetenv=VARDO_DATA_DIR isDataDirSet=true dataDir=/d/ env:VARDO_DATA_DIR=<null> env:KEL_DATA_DIR=<null>)

appdirs_case(DataDirSetAfterStartIsIgnored
  ENV HOME=${home}
  STEPS +setenv=VARDO_DATA_DIR=/late dataDir=${data}/ env:VARDO_DATA_DIR=${data})

appdirs_case(DataDirFromKelDataDir
  ENV HOME=${home} KEL_DATA_DIR=/k
  STEPS dataDir=/k/ dataDirVarName=KEL_DATA_DIR env:VARDO_DATA_DIR=<null>
        +setenv=VARDO_DATA_DIR=/v dataDirVarName=VARDO_DATA_DIR dataDir=/k/)

appdirs_case(SetAndClearTheDataDir
  ENV HOME=${home}
  STEPS +setDataDir=/x dataDir=/x/ isDataDirSet=true env:KEL_DATA_DIR=<null>
        +clearDataDir isDataDirSet=false dataDir=${data}/ env:KEL_DATA_DIR=${data}
        +setDataDir=/y/ dataDir=/y/ +clearDataDir +unsetenv=KEL_DATA_DIR dataDir=${data}/ env:KEL_DATA_DIR=${data})

appdirs_case(ClearingFallsBackFromVardoToKel
  ENV HOME=${home} VARDO_DATA_DIR=/v KEL_DATA_DIR=/k
  STEPS dataDir=/v/ +clearDataDir dataDir=/k/ env:KEL_DATA_DIR=/k +setDataDir=/n dataDir=/n/
        +clearDataDir dataDir=${data}/ env:KEL_DATA_DIR=${data} env:VARDO_DATA_DIR=${data})

appdirs_case(PluginsFromStartAreKeptAsGiven
  ENV HOME=${home} VARDO_PLUGINS=/p
  STEPS pluginsDir=/p +setPluginsDir=/q pluginsDir=/q/ +clearPluginsDir pluginsDir=/p/
        +unsetenv=VARDO_PLUGINS +clearPluginsDir pluginsDir=${base}/lib/plugins/)

appdirs_case(PluginsSetAfterStartGetASlash
  ENV HOME=${home}
  STEPS +setenv=VARDO_PLUGINS=/p pluginsDir=/p/ +setenv=VARDO_PLUGINS=/other pluginsDir=/p/)

appdirs_case(SetBaseDirReplacesTheResolvedOne
  ENV HOME=${home} VARDO_DIR=/opt/v
  STEPS +setBaseDir=/b baseDir=/b/ baseDirCStr=/b/ dataDir=/b/workspace/default/
        +setBaseDirCStr=/c/ baseDir=/c/ binDir=/c/bin/ dataDir=/b/workspace/default/)

appdirs_case(SiblingModeAddsItsVariables
  ENV HOME=${home} PL_DIR=/opt/pl KEL_DIR=/opt/k
  STEPS isSiblingMode=false productName=Undefined +enableSiblingMode isSiblingMode=true productName=Pellam
        baseDir=/opt/pl/ baseDirVarName=PL_DIR dataDirVarName=PL_DATA_DIR materialLibVarName=PL_MTL_LIB)

appdirs_case(SiblingBaseVariableCountsOnlyInSiblingMode
  ENV HOME=${home} PL_DIR=/opt/pl
  STEPS isAnyBaseVarDefined=false +enableSiblingMode isAnyBaseVarDefined=true)

appdirs_case(VariableDirectoriesOverrideTheDataDir
  ENV VARDO_DATA_DIR=/d V_CONFIG_DIR=/cfg V_VOLUME_DIR=/vol/ FIGMERGE_DIR=/own
  STEPS configDir=/cfg/ volumeDir=/vol/ envDirOr:FIGMERGE_DIR:sub=/own/ envDirOr:FIGMERGE_UNDEFINED:sub=/d/sub/)

appdirs_case(NamesAndAuxDirAreKept
  STEPS +setProductName=Tool productName=Tool +setAuxDir=/aux auxDir=/aux)

appdirs_case(PosefitDirDefaultsToTheTemporaryDir
  STEPS +initPosefitDir env:VARDO_POSEFIT_DIR=/var/tmp/posefit env:KEL_POSEFIT_DIR=/var/tmp/posefit)

appdirs_case(PosefitDirFromItsVariables
  ENV KEL_POSEFIT_DIR=/pf/
  STEPS +initPosefitDir env:VARDO_POSEFIT_DIR=/pf env:KEL_POSEFIT_DIR=/pf
        +exportPosefitDir=/e// env:VARDO_POSEFIT_DIR=/e/ env:KEL_POSEFIT_DIR=/e/)

appdirs_case(TclLibraryInTheBaseDir
  ENV VARDO_DIR=${install}
  STEPS tclLibraryDir=${install}/lib/tcl/)

appdirs_case(TclLibraryBesideTheExecutable
  ENV VARDO_DIR=${appdirs_root}/no-such-install
  STEPS tclLibraryDir=${probe_install}/lib/tcl/)
