// The per-kind directories and the Tcl directories: the context forms over
// a map-backed environment, the process-wide getters in a child over
// settings of its own, and the exports of the first resolution in a fresh
// copy of this program (the data-directory variables are read before main).
#include <Kw/kinddirs>

#include <Kw/files>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppDirsSettings.h"
#include "MapEnv.h"
#include "StrTexts.h"
#include "ScopedVariable.h"
#include "TestSupport.h"
#include "ForkedChild.h"

using strtest::text;
using testenv::MapEnv;
using testenv::Vars;

namespace {

std::string valueOf(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

// For a child that has no gtest to report to: any line on standard error
// fails the test that expects none, and shows.
void reportDifference(const char* what, const std::string& got, const std::string& expected) {
    if (got != expected)
        std::fprintf(stderr, "%s: '%s', expected '%s'\n", what, got.c_str(), expected.c_str());
}

TEST(KwKindDirs, VariablesReplaceParentAndName) {
    using Getter = KwStr (*)(KwAppDirs&);
    Getter volume = [](KwAppDirs& dirs) { return dirs.dirFromVariable("V_VOLUME_DIR", "volume"); };
    Getter config = [](KwAppDirs& dirs) { return KwAppConfigDir(dirs); };
    struct Case {
        Getter getter;
        Vars env;
        const char* dir;
    } cases[] = {
        {volume, {{"V_VOLUME_DIR", "/vol"}}, "/vol/"},
        {volume, {{"V_VOLUME_DIR", "/vol/"}}, "/vol/"},
        {volume, {{"V_VOLUME_DIR", ""}}, "/"},
        {volume, {}, "/w/volume/"},
        {config, {{"V_CONFIG_DIR", "/etc/app"}}, "/etc/app/"},
        {config, {{"V_CONFIG_DIR", ""}}, "/"},
        // Inside the data directory, not the default data directory.
        {config, {}, "/w/default/"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        testenv::AppDirsSettings settings;
        settings.data = "/w/";
        KwAppDirs dirs = settings.over(&env);
        EXPECT_EQ(text(c.getter(dirs)), c.dir);
    }
}

TEST(KwKindDirs, VariableUnsetResolvesTheDataDirectoryWithItsExports) {
    MapEnv env(Vars{{"VORSK_DIR", "/b"}});
    testenv::AppDirsSettings settings;
    KwAppDirs dirs = settings.over(&env);
    EXPECT_EQ(text(KwAppConfigDir(dirs)), "/b/workspace/default/default/");
    EXPECT_EQ(env.vars["ORX_DATA_DIR"], "/b/workspace/default");
}

TEST(KwExecutableTclDir, TwoLevelsAboveTheExecutable) {
    struct Case {
        const char* executable;
        const char* dir;
    } cases[] = {
        {"/opt/app/bin/prog", "/opt/app/lib/tcl"},
        {"relative/bin/prog", "relative/lib/tcl"},
        // No second level above: the root stands in for what is missing.
        {"/bin/prog", "/lib/tcl"},
        {"/prog", "/lib/tcl"},
        {"bin/prog", "/lib/tcl"},
        {"prog", "/lib/tcl"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(KwExecutableTclDir(c.executable)), c.dir);
}

TEST(KwExecutableTclDir, UnknownExecutableIsReportedAndTheWorkingDirectoryTaken) {
    testing::internal::CaptureStderr();
    KwStr dir = KwExecutableTclDir(KwStr());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not get path of executable\n");
    EXPECT_EQ(text(dir), "/lib/tcl");
}

TEST(KwKindDirs, EveryGetterUnderItsParent) {
    struct Case {
        KwStr (*getter)();
        const char* dir;
    } cases[] = {
        {KwAppBinDir, "/b/bin/"},
        {KwAppAnimDir, "/w/anim/"},
        {KwAppWorkspaceDir, "/w/.workspace/"},
        {KwAppDirHistoryFile, "/w/.workspace/dir_history"},
        {KwAppCaptureDir, "/w/capture/"},
        {KwAppProbspecDir, "/w/probspec/"},
        {KwAppSubjectDir, "/w/subject/"},
        {KwAppCalibDir, "/w/calib/"},
        {KwAppModelDir, "/w/model/"},
        {KwAppDofDir, "/w/dof/"},
        {KwAppScalingDir, "/w/scaling/"},
        {KwAppHtrDir, "/w/htr/"},
        {KwAppBvhDir, "/w/bvh/"},
        {KwAppMotionDir, "/w/motion/"},
        {KwAppViewpointDir, "/w/viewpoint/"},
        {KwAppFlipbookDir, "/w/flipbook/"},
        {KwAppAudioDir, "/w/audio/"},
        {KwAppCameraDir, "/w/camera/"},
        {KwAppThresholdsDir, "/w/thresholds/"},
        {KwAppMasksDir, "/w/masks/"},
        {KwAppCdfDir, "/w/cdf/"},
        {KwAppCharmapDir, "/w/charmap/"},
        {KwAppVolumeDir, "/w/volume/"},
        {KwAppSliderProjectDir, "/w/sliderproject/"},
        {KwAppCspDir, "/w/csp/"},
        {KwAppConfigDir, "/w/default/"},
        {KwAppFfdDir, "/w/ffd/"},
        {KwAppCdfDirAlias, "/w/cdf/"},
        {KwAppMarkerDir, "/w/marker/"},
        {KwAppViewpointDirAlias, "/w/viewpoint/"},
        {KwAppTclLibDir, "/b/tcllib/"},
    };
    // The process-wide settings and environment change only in the child.
    testsupport::expectInChild([&] {
        KwSetAppBaseDir("/b");
        KwSetAppDataDir("/w");
        unsetenv("V_VOLUME_DIR");
        unsetenv("V_CONFIG_DIR");
        for (const Case& c : cases) EXPECT_EQ(text(c.getter()), c.dir);
        setenv("V_VOLUME_DIR", "/vol", 1);
        setenv("V_CONFIG_DIR", "", 1);
        EXPECT_EQ(text(KwAppVolumeDir()), "/vol/");
        EXPECT_EQ(text(KwAppConfigDir()), "/");
    });
}

TEST(KwKindDirs, FirstGetterExportsTheDefaultDataDirectory) {
    testenv::ScopedVariable base("VORSK_DIR", "/b");
    testenv::ScopedVariable data("VORSK_DATA_DIR", nullptr);
    testenv::ScopedVariable fallback("ORX_DATA_DIR", nullptr);
    // The data-directory variables are read before main: a fresh copy of
    // this program, started over the environment above, is needed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            reportDifference("marker", text(KwAppMarkerDir()), "/b/workspace/default/marker/");
            for (const char* name : {"ORX_DATA_DIR", "VORSK_DATA_DIR", "QV_DATA_DIR"})
                reportDifference(name, valueOf(name), "/b/workspace/default");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^$");
}

TEST(KwKindDirs, TclDirectoryUnderTheBaseOrBesideTheExecutable) {
    std::string installDir = text(KwExecutablePath());
    for (int level = 0; level < 2; ++level) installDir.erase(installDir.rfind('/'));
    testsupport::TempDir base;
    testsupport::expectInChild([&] {
        KwSetAppBaseDir(base.path().c_str());
        EXPECT_EQ(text(KwAppTclDir()), installDir + "/lib/tcl/");
        ASSERT_EQ(mkdir(base.file("lib").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(base.file("lib/tcl").c_str(), 0755), 0);
        EXPECT_EQ(text(KwAppTclDir()), base.file("lib/tcl/"));
    });
}

}  // namespace
