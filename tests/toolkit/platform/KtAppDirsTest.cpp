// The parts of the directory registry that keep no state. Everything that
// depends on the start-up environment runs in processes of its own (see
// KtAppDirsProbe.cpp and tests/toolkit/tests.cmake).
#include "toolkit/platform/KtAppDirs.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using platform_test::ScopedEnv;
using platform_test::textOf;

namespace {

TEST(KtAppDirs, TclDirOfExecutableIsBesideTheExecutablesDirectory) {
    // The doubled slash in "/opt/t/bin//tool" counts as one separator. "/tool" lies in the root,
    // whose parent is the root again, so it gives "/lib/tcl" just as "/bin/tool" does.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/t/bin/tool", "/opt/t/lib/tcl"},
        {"/opt/t/bin//tool", "/opt/t/lib/tcl"},
        {"/bin/tool", "/lib/tcl"},
        {"/tool", "/lib/tcl"},
    };
    for (const auto& [executable, tclDir] : cases) {
        EXPECT_EQ(textOf(KtAppDirs::tclDirOfExecutable(executable)), tclDir) << executable;
    }
}

TEST(KtAppDirs, TclDirOfAnUnknownExecutableIsReported) {
    testing::internal::CaptureStderr();
    // A null string stands for an executable whose path is unknown. The call must stay inside the
    // capture, or its message is missed.
    const KtStr dir = KtAppDirs::tclDirOfExecutable(KtStr());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not get path of executable\n");
    EXPECT_TRUE(dir.isNull());
}

TEST(KtAppDirs, HomeDirEndsInASlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"/scratch/ann", "/scratch/ann/"}, {"/scratch/ann/", "/scratch/ann/"}, {"", "/"}, {nullptr, "/"},
    };
    for (const auto& [home, expected] : cases) {
        ScopedEnv scoped("HOME", home);
        EXPECT_EQ(textOf(KtAppDirs::homeDir()), expected) << (home ? home : "(undefined)");
    }
}

TEST(KtAppDirs, InitPosefitDirWritesIntoTheGivenEnvironment) {
    // Answers for KEL_POSEFIT_DIR alone and appends each set to one string, so the order of the
    // writes is checked along with their values.
    class RecordingEnv : public KtAbstractEnv {
    public:
        char* get(const char* name) override {
            return std::string(name) == "KEL_POSEFIT_DIR" ? strdup("/pf/") : nullptr;
        }
        void set(const char* name, const char* value) override { sets += std::string(name) + "=" + value + ";"; }
        void unset(const char*) override {}
        std::string sets;
    };
    RecordingEnv env;
    // A different value in the process environment, so that reading or keeping it instead of going
    // through env would show.
    ScopedEnv process("VARDO_POSEFIT_DIR", "/process");
    KtAppDirs::initPosefitDir(env);
    // "/pf/" loses its final slash, and both names receive the result.
    EXPECT_EQ(env.sets, "VARDO_POSEFIT_DIR=/pf;KEL_POSEFIT_DIR=/pf;");
}

}  // namespace
