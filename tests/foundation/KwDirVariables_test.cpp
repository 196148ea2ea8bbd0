// The names of the directory variables; the active ones for every
// combination of set and unset variables, in a child, which may also take
// the Talvex naming for good.
#include <Kw/dirvariables>

#include <Kw/appdirs>

#include <gtest/gtest.h>

#include "ScopedVariable.h"
#include "StrTexts.h"
#include "ForkedChild.h"

using strtest::text;

namespace {

TEST(KwDirVariables, FixedNames) {
    struct Case {
        // Holding the functions by pointer lets one loop check each getter against its fixed text.
        KwStr (*name)();
        const char* text;
    } cases[] = {
        {KwFallbackBaseDirVariableName, "ORX_DIR"},
        {KwTalvexBaseDirVariableName, "QV_DIR"},
        {KwBaseDirVariableName, "VORSK_DIR"},
        {KwFallbackDataDirVariableName, "ORX_DATA_DIR"},
        {KwDataDirVariableName, "VORSK_DATA_DIR"},
        {KwTalvexDataDirVariableName, "QV_DATA_DIR"},
        {KwPluginDirVariableName, "VORSK_PLUGINS"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.name()), c.text);
}

TEST(KwDirVariables, ActiveNamesFollowTheEnvironmentAtTheCall) {
    struct Case {
        const char* vorsk;  // null: unset
        const char* orx;
        const char* activeBase;
        const char* activeData;
    } cases[] = {
        {nullptr, nullptr, "VORSK_DIR", "VORSK_DATA_DIR"},
        {"/v", nullptr, "VORSK_DIR", "VORSK_DATA_DIR"},
        // ORX_DIR names the base variable even where VORSK_DIR wins.
        {nullptr, "/o", "ORX_DIR", "ORX_DATA_DIR"},
        {"/v", "/o", "ORX_DIR", "VORSK_DATA_DIR"},
        {nullptr, "", "ORX_DIR", "ORX_DATA_DIR"},  // empty counts as set
    };
    testsupport::expectInChild([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "VORSK_* " << (c.vorsk ? c.vorsk : "(unset)")
                                            << ", ORX_* " << (c.orx ? c.orx : "(unset)"));
            // Each row sets the base and data variables of a family to the same value, so
            // differing names come from the lookup rules alone. With "/v" and "/o" all four are
            // set: the base name follows ORX_DIR, but the data name stays with VORSK_DATA_DIR.
            testenv::ScopedVariable base("VORSK_DIR", c.vorsk), fallbackBase("ORX_DIR", c.orx);
            testenv::ScopedVariable data("VORSK_DATA_DIR", c.vorsk);
            testenv::ScopedVariable fallbackData("ORX_DATA_DIR", c.orx);
            EXPECT_EQ(text(KwActiveBaseDirVariableName()), c.activeBase);
            EXPECT_EQ(text(KwActiveDataDirVariableName()), c.activeData);
        }
        // This is checked before the switch below and again after it, since the name of the
        // material library variable changes with the naming.
        EXPECT_EQ(text(KwMaterialLibraryVariableName()), "XU_MTL_LIB");

        // The switch is not undone within the child, so the checks of the default names have to
        // come before it.
        KwUseTalvexNaming();
        // The same rows run again to show that ORX variables, set, empty or unset, no longer
        // influence the result: the QV names are expected throughout.
        for (const Case& c : cases) {
            testenv::ScopedVariable fallbackBase("ORX_DIR", c.orx);
            testenv::ScopedVariable fallbackData("ORX_DATA_DIR", c.orx);
            EXPECT_EQ(text(KwActiveBaseDirVariableName()), "QV_DIR");
            EXPECT_EQ(text(KwActiveDataDirVariableName()), "QV_DATA_DIR");
        }
        EXPECT_EQ(text(KwMaterialLibraryVariableName()), "QV_MTL_LIB");
    });
}

}  // namespace
