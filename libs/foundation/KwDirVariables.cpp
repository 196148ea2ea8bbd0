/*
 * Gives the names of the environment variables that hold the directories and the material library.
 * The "Active" functions choose among them by the naming in use and by what is set at the moment
 * of the call.
 */
#include <Kw/dirvariables>

#include <Kw/appdirs>
#include <Kw/env>

KwStr KwFallbackBaseDirVariableName() { return "ORX_DIR"; }
KwStr KwTalvexBaseDirVariableName() { return "QV_DIR"; }
KwStr KwBaseDirVariableName() { return "VORSK_DIR"; }

KwStr KwActiveBaseDirVariableName() {
    if (KwUsesTalvexNaming()) return KwTalvexBaseDirVariableName();
    if (KwIsEnvSet("ORX_DIR")) return KwFallbackBaseDirVariableName();
    return KwBaseDirVariableName();
}

KwStr KwFallbackDataDirVariableName() { return "ORX_DATA_DIR"; }
KwStr KwDataDirVariableName() { return "VORSK_DATA_DIR"; }
KwStr KwTalvexDataDirVariableName() { return "QV_DATA_DIR"; }

KwStr KwActiveDataDirVariableName() {
    if (KwUsesTalvexNaming()) return KwTalvexDataDirVariableName();
    // ORX_DATA_DIR is named only when it alone is set; with neither set the answer is
    // VORSK_DATA_DIR.
    if (KwIsEnvSet("VORSK_DATA_DIR") || !KwIsEnvSet("ORX_DATA_DIR")) return KwDataDirVariableName();
    return KwFallbackDataDirVariableName();
}

KwStr KwPluginDirVariableName() { return "VORSK_PLUGINS"; }

KwStr KwMaterialLibraryVariableName() {
    return KwUsesTalvexNaming() ? "QV_MTL_LIB" : "XU_MTL_LIB";
}
