/*
 * Builds the paths of the application's directories, one function for each kind. Most append a
 * fixed name to the data directory and end the result with a slash, so that a file name can be
 * added directly. The volume and configuration directories go through KwAppDirs with an
 * environment variable name instead. The Tcl directory is looked for below the base directory
 * first and then beside the running program. No directory is created here.
 */
#include <Kw/kinddirs>

#include <Kw/env>
#include <Kw/files>

#include <cstdio>

#include "KwDirText.h"

namespace {

// No separator goes between the two parts, so the data directory has to end in a slash already, or
// the name would run into its last component.
KwStr dataKindDir(const char* name) { return kwWithTrailingSlash(KwAppDataDir() + name); }

// A path without a directory part, or the root itself, climbs no further
// than the root.
KwStr parentOrRoot(const KwStr& path) {
    KwStr parent = KwDirName(path.cStr());
    return parent.isNull() ? KwStr("/") : parent;
}

}  // namespace

KwStr KwAppBinDir() { return kwWithTrailingSlash(KwAppBaseDir() + "bin"); }
KwStr KwAppAnimDir() { return dataKindDir("anim"); }
KwStr KwAppWorkspaceDir() { return dataKindDir(".workspace"); }
// Relies on the trailing slash of the workspace directory; the result names a file and gets no
// slash of its own.
KwStr KwAppDirHistoryFile() { return KwAppWorkspaceDir() + "dir_history"; }
KwStr KwAppCaptureDir() { return dataKindDir("capture"); }
KwStr KwAppProbspecDir() { return dataKindDir("probspec"); }
KwStr KwAppSubjectDir() { return dataKindDir("subject"); }
KwStr KwAppCalibDir() { return dataKindDir("calib"); }
KwStr KwAppModelDir() { return dataKindDir("model"); }
KwStr KwAppDofDir() { return dataKindDir("dof"); }
KwStr KwAppScalingDir() { return dataKindDir("scaling"); }
KwStr KwAppHtrDir() { return dataKindDir("htr"); }
KwStr KwAppBvhDir() { return dataKindDir("bvh"); }
KwStr KwAppMotionDir() { return dataKindDir("motion"); }
KwStr KwAppViewpointDir() { return dataKindDir("viewpoint"); }
KwStr KwAppFlipbookDir() { return dataKindDir("flipbook"); }
KwStr KwAppAudioDir() { return dataKindDir("audio"); }
KwStr KwAppCameraDir() { return dataKindDir("camera"); }
KwStr KwAppThresholdsDir() { return dataKindDir("thresholds"); }
KwStr KwAppMasksDir() { return dataKindDir("masks"); }
KwStr KwAppCdfDir() { return dataKindDir("cdf"); }
KwStr KwAppCharmapDir() { return dataKindDir("charmap"); }

KwStr KwAppVolumeDir() {
    // The environment and the KwAppDirs live for this call only, whereas KwAppConfigDir without
    // arguments uses the object from KwAppDirs::instance(). env is declared first because the
    // KwAppDirs is given its address.
    KwSystemEnv env;
    return KwAppDirs(&env).dirFromVariable("V_VOLUME_DIR", "volume");
}

KwStr KwAppSliderProjectDir() { return dataKindDir("sliderproject"); }
KwStr KwAppCspDir() { return dataKindDir("csp"); }

KwStr KwAppConfigDir(KwAppDirs& context) {
    return context.dirFromVariable("V_CONFIG_DIR", "default");
}

KwStr KwAppConfigDir() { return KwAppConfigDir(*KwAppDirs::instance()); }

KwStr KwAppFfdDir() { return dataKindDir("ffd"); }
KwStr KwAppCdfDirAlias() { return dataKindDir("cdf"); }
KwStr KwAppMarkerDir() { return dataKindDir("marker"); }
KwStr KwAppViewpointDirAlias() { return dataKindDir("viewpoint"); }

KwStr KwExecutableTclDir(const KwStr& executablePath) {
    KwStr path = executablePath;
    if (path.isNull()) {
        std::fputs("Could not get path of executable\n", stderr);
        path = ".";
    }
    // The first step drops the program's name, the second the directory it lies in:
    // "/opt/app/bin/prog" leads to "/opt/app" and so to "/opt/app/lib/tcl".
    KwStr installDir = parentOrRoot(parentOrRoot(path));
    return KwJoinPath(KwJoinPath(installDir, "lib"), "tcl");
}

KwStr KwAppTclDir() {
    KwStr dir = KwJoinPath(KwJoinPath(KwAppBaseDir(), "lib"), "tcl");
    // Only the first choice is tested; the fallback is returned whether or not it exists.
    if (!KwIsDirectory(dir.cStr())) dir = KwExecutableTclDir(KwExecutablePath());
    return kwWithTrailingSlash(dir);
}

KwStr KwAppTclLibDir() { return kwWithTrailingSlash(KwJoinPath(KwAppBaseDir(), "tcllib")); }
