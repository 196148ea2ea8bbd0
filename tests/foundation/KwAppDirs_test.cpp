/*
 * Checks how the application directories are resolved, first against environments held in a map
 * and then for the process-wide settings. Most tests build a Settings, call over() to get a
 * KwAppDirs working on its fields, and afterwards compare the map to see which variables were
 * exported. The order of calls matters, because a directory that has been resolved once is kept
 * and later changes to the variables do not move it. The process-wide values are checked by
 * running this binary again as a child, which writes a report that the parent compares.
 */
#include <Kw/appdirs>

#include "MapEnv.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using testenv::MapEnv;
using testenv::Vars;

// Settings of a test's own, so that no case disturbs the process-wide ones.
struct Settings {
    // A null string means that nothing was set, which is not the same as an empty one: with empty
    // start-up data the data directory is "/", with null it falls through to the next source.
    KwStr data, fallback, defaultData, base, plugin, homeDefault;
    bool talvex = false;

    // The result holds pointers to these fields and to env, so both must outlive it.
    KwAppDirs over(KwAbstractEnv* env) {
        return KwAppDirs(&data, &fallback, &defaultData, &base, &plugin, env, &talvex,
                         &homeDefault);
    }
};

// Shows a null string as "(null)", so that a comparison can tell it from an empty one.
std::string text(const KwStr& s) { return s.isNull() ? "(null)" : s.cStr(); }

// VORSK_DIR comes first, even when it is empty. Then the talvex flag picks QV_DIR, and without the
// flag ORX_DIR is taken although QV_DIR is set as well. HOME with Documents/vorsk comes last. A
// slash is added only where the value does not end in one.
TEST(KwAppDirs, BaseDirectoryFromTheEnvironment) {
    struct Case {
        Vars env;
        bool talvex;
        const char* base;
    } cases[] = {
        {{{"VORSK_DIR", "/opt/app"}}, false, "/opt/app/"},
        {{{"VORSK_DIR", "/opt/app/"}}, false, "/opt/app/"},
        {{{"VORSK_DIR", ""}}, false, "/"},
        {{{"VORSK_DIR", "/v"}, {"QV_DIR", "/qv"}, {"ORX_DIR", "/orx"}}, true, "/v/"},
        {{{"QV_DIR", "/qv"}, {"ORX_DIR", "/orx"}}, false, "/orx/"},
        {{{"QV_DIR", "/qv"}, {"ORX_DIR", "/orx"}}, true, "/qv/"},
        {{{"HOME", "/home/u"}}, false, "/home/u/Documents/vorsk/"},
        {{{"HOME", "/home/u/"}}, false, "/home/u/Documents/vorsk/"},
        {{}, false, "/Documents/vorsk/"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        Settings settings;
        settings.talvex = c.talvex;
        EXPECT_EQ(text(settings.over(&env).baseDir()), c.base) << "case for " << c.base;
        EXPECT_EQ(env.vars, c.env) << "the base directory exports nothing";
    }
}

TEST(KwAppDirs, BaseDirectoryIsResolvedOnce) {
    MapEnv env(Vars{{"VORSK_DIR", "/first"}});
    Settings settings;
    KwAppDirs dirs = settings.over(&env);
    EXPECT_EQ(text(dirs.baseDir()), "/first/");
    // Both the variable and the flag change after the first call. A second resolution would give
    // /second/.
    env.vars["VORSK_DIR"] = "/second";
    settings.talvex = true;
    env.vars["QV_DIR"] = "/qv";
    EXPECT_EQ(text(dirs.baseDir()), "/first/");
}

TEST(KwAppDirs, HomeDirectory) {
    Settings settings;
    MapEnv withHome(Vars{{"HOME", "/home/u"}}), withoutHome(Vars{});
    EXPECT_EQ(text(settings.over(&withHome).homeDir()), "/home/u/");
    // Without HOME the home directory is the root, which fits the base directory /Documents/vorsk/
    // expected above.
    EXPECT_EQ(text(settings.over(&withoutHome).homeDir()), "/");
}

TEST(KwAppDirs, DataDirectoryFromStartUpValuesOrTheExportedDefault) {
    const Vars base = {{"VORSK_DIR", "/b"}};
    // The exported values carry no trailing slash, while the directory that dataDir() returns has
    // one.
    const Vars exported = {{"VORSK_DIR", "/b"},
                           {"ORX_DATA_DIR", "/b/workspace/default"},
                           {"VORSK_DATA_DIR", "/b/workspace/default"},
                           {"QV_DATA_DIR", "/b/workspace/default"}};
    // Only the built-in default is exported. When a start-up value decides, the environment has to
    // stay as it was, which envAfter checks over the whole map.
    struct Case {
        const char* name;
        Vars env;
        KwStr startData, startFallback;
        const char* dataDir;
        Vars envAfter;
    } cases[] = {
        {"neither at start-up", base, KwStr(), KwStr(), "/b/workspace/default/", exported},
        {"data directory", base, "/d", "/f", "/d/", base},
        {"fallback only", base, KwStr(), "/f/", "/f/", base},
        {"empty data directory", base, "", KwStr(), "/", base},
        // Only the start-up values count; the default overwrites the variable.
        {"variable set after start-up", {{"VORSK_DIR", "/b"}, {"VORSK_DATA_DIR", "/late"}},
         KwStr(), KwStr(), "/b/workspace/default/", exported},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        Settings settings;
        settings.data = c.startData;
        settings.fallback = c.startFallback;
        EXPECT_EQ(text(settings.over(&env).dataDir()), c.dataDir) << c.name;
        EXPECT_EQ(env.vars, c.envAfter) << c.name;
    }
}

TEST(KwAppDirs, DefaultDataDirectoryIsExportedOnlyOnce) {
    MapEnv env(Vars{{"VORSK_DIR", "/b"}});
    Settings settings;
    KwAppDirs dirs = settings.over(&env);
    dirs.dataDir();
    // Emptying the map shows whether the second call exports again: it must return the same
    // directory and leave the map empty.
    env.vars = {};
    EXPECT_EQ(text(dirs.dataDir()), "/b/workspace/default/");
    EXPECT_TRUE(env.vars.empty());
    // The default is kept in the fallback, and data stays null, so the data directory still counts
    // as not given.
    EXPECT_EQ(text(settings.fallback), "/b/workspace/default/");
    EXPECT_TRUE(settings.data.isNull());
}

// A start-up value wins over the variable, and a slash is added where it is missing. An empty
// variable gives an empty directory, unlike VORSK_DIR, where empty turns into "/".
TEST(KwAppDirs, PluginDirectory) {
    struct Case {
        Vars env;
        KwStr start;
        std::string pluginDir;
    } cases[] = {
        {{{"VORSK_PLUGINS", "/p"}}, KwStr(), "/p/"},
        {{{"VORSK_PLUGINS", "/p/"}}, KwStr(), "/p/"},
        {{{"VORSK_PLUGINS", ""}}, KwStr(), ""},
        {{{"VORSK_PLUGINS", "/late"}}, "/start/", "/start/"},
        // Without the variable the process-wide base directory is used,
        // whatever the context's environment says.
        {{{"VORSK_DIR", "/ignored"}}, KwStr(), text(KwAppBaseDir()) + "lib/plugins/"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        Settings settings;
        settings.plugin = c.start;
        EXPECT_EQ(text(settings.over(&env).pluginDir()), c.pluginDir);
        // The context's own base stays unresolved in all cases, even in the last one, which needs
        // a base directory.
        EXPECT_TRUE(settings.base.isNull());
    }
}

TEST(KwAppDirs, VirtualEnvAnswersTheTwoDirectories) {
    struct Case {
        Vars env;
        const char* name;
        const char* value;  // null: unset
    } cases[] = {
        {{{"VORSK_DIR", "/opt/app/"}}, "VORSK_DIR", "/opt/app"},
        {{{"VORSK_DIR", ""}}, "VORSK_DIR", ""},
        {{{"VORSK_DIR", "/b"}}, "VORSK_DATA_DIR", "/b/workspace/default"},
        {{{"OTHER", "x/"}}, "OTHER", "x/"},
        {{}, "OTHER", nullptr},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        Settings settings;
        KwAppDirs dirs = settings.over(&env);
        VirtualEnv virtualEnv(&dirs);
        // The caller owns the returned string and must free it. An unset variable gives null,
        // which free accepts. The two directories come back without their trailing slash, while
        // other variables pass through unchanged, as "x/" does.
        char* value = virtualEnv.get(c.name);
        EXPECT_EQ(value ? std::string(value) : "(unset)", c.value ? c.value : "(unset)") << c.name;
        std::free(value);
    }
}

TEST(KwAppDirs, VirtualEnvResolvesWithExportsAndIgnoresChanges) {
    MapEnv env(Vars{{"VORSK_DIR", "/b"}});
    Settings settings;
    KwAppDirs dirs = settings.over(&env);
    VirtualEnv virtualEnv(&dirs);
    // Only the side effect matters here: asking for the data directory resolves the default and
    // exports it to the underlying environment.
    std::free(virtualEnv.get("VORSK_DATA_DIR"));
    EXPECT_EQ(env.vars["QV_DATA_DIR"], "/b/workspace/default");
    virtualEnv.set("OTHER", "x");
    virtualEnv.unset("VORSK_DIR");
    // set and unset must not reach the map, so OTHER is still missing and VORSK_DIR still there.
    EXPECT_EQ(env.vars.count("OTHER"), 0u);
    EXPECT_EQ(env.vars.count("VORSK_DIR"), 1u);
}

// VORSK_KESTRUN_DIR wins over ORX_KESTRUN_DIR, and the result is written to both without a
// trailing slash: /data/k/ becomes /data/k. Comparing the whole map also shows that nothing else
// is exported.
TEST(KwAppDirs, KestrunDirectory) {
    struct Case {
        Vars env;
        const char* exported;
    } cases[] = {
        {{{"VORSK_KESTRUN_DIR", "/v/k"}, {"ORX_KESTRUN_DIR", "/o/k"}}, "/v/k"},
        {{{"ORX_KESTRUN_DIR", "/data/k/"}}, "/data/k"},
        {{}, "/var/tmp/kestrun"},
    };
    for (const Case& c : cases) {
        MapEnv env(c.env);
        KwResolveKestrunDir(env);
        EXPECT_EQ(env.vars,
                  (Vars{{"VORSK_KESTRUN_DIR", c.exported}, {"ORX_KESTRUN_DIR", c.exported}}));
    }
}

TEST(KwAppDirs, ExportDropsOneTrailingSlash) {
    MapEnv env(Vars{});
    KwExportDirVariable("A", "/x//", env);
    KwExportDirVariable("B", "/", env);
    KwExportDirVariable("C", "", env);
    EXPECT_EQ(env.vars, (Vars{{"A", "/x/"}, {"B", ""}, {"C", ""}}));
}

TEST(KwAppDirs, ApplicationNameAndValue) {
    // Holds only while nothing in this process has set the value before. The name and value set
    // below stay set for the tests that follow.
    EXPECT_EQ(text(KwAppValue()), "(null)");
    KwSetAppValue("v");
    EXPECT_EQ(text(KwAppValue()), "v");
    KwSetAppName("Tool");
    EXPECT_EQ(text(KwAppName()), "Tool");
}

// The start-up reads happen before main, so they are seen in a child: this
// test binary run again with a prepared environment, the child below
// writing what it finds into a report file.
const char* const childReport = "TAVISK_APPDIRS_REPORT";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(unset)";
}

TEST(KwAppDirsChild, ReportProcessWideDirectories) {
    const char* report = std::getenv(childReport);
    // In an ordinary run the report variable is missing and the test is skipped.
    if (!report) GTEST_SKIP() << "runs only as the child of KwAppDirs.StartUpReadsAndExports";
    std::string out;
    auto line = [&](const std::string& key, const std::string& value) {
        out += key + "=" + value + "\n";
    };
    // Changed after start-up, so /changed must not appear anywhere in the report.
    setenv("VORSK_DATA_DIR", "/changed", 1);
    setenv("ORX_DATA_DIR", "/changed", 1);
    line("has data", KwHasAppDataDir() ? "yes" : "no");
    line("data", text(KwAppDataDir()));
    // Each clearing drops one source. In the first case /data/v/ gives way to /data/o/, and the
    // second clearing leaves the default under the base directory, which is then exported.
    KwClearAppDataDir();
    line("cleared once", text(KwAppDataDir()));
    KwClearAppDataDir();
    line("cleared twice", text(KwAppDataDir()));
    for (const char* name : {"ORX_DATA_DIR", "VORSK_DATA_DIR", "QV_DATA_DIR"}) {
        line(name, env(name));
        // Removed so that the next lookup can show whether it exports again. The report expects
        // "(unset)".
        unsetenv(name);
    }
    KwAppDataDir();
    line("exported again", env("QV_DATA_DIR"));
    // Counts only if no plug-in directory was given at start-up: the first case reports it, the
    // second keeps /start/plugins/.
    setenv("VORSK_PLUGINS", "/late/plugins", 1);
    line("plugins", text(KwAppPluginDir()));
    line("base", text(KwAppBaseDir()));
    KwSetupKestrunDir();
    line("kestrun", env("VORSK_KESTRUN_DIR") + " " + env("ORX_KESTRUN_DIR"));
    testsupport::writeFile(report, out);
}

TEST(KwAppDirs, StartUpReadsAndExports) {
    // All variables that the lookups read are removed from the child's environment, so the
    // settings of the machine running the tests cannot change the report. The case's own values
    // are then set on top.
    const std::vector<std::string> names = {
        "VORSK_DIR", "QV_DIR", "ORX_DIR", "HOME", "VORSK_DATA_DIR", "ORX_DATA_DIR", "QV_DATA_DIR",
        "VORSK_PLUGINS", "VORSK_KESTRUN_DIR", "ORX_KESTRUN_DIR"};
    struct Case {
        std::map<std::string, std::string> env;
        const char* report;
    } cases[] = {
        {{{"VORSK_DIR", "/opt/app"}, {"VORSK_DATA_DIR", "/data/v"}, {"ORX_DATA_DIR", "/data/o"},
          {"ORX_KESTRUN_DIR", "/data/k/"}},
         "has data=yes\n"
         "data=/data/v/\n"
         "cleared once=/data/o/\n"
         "cleared twice=/opt/app/workspace/default/\n"
         "ORX_DATA_DIR=/opt/app/workspace/default\n"
         "VORSK_DATA_DIR=/opt/app/workspace/default\n"
         "QV_DATA_DIR=/opt/app/workspace/default\n"
         "exported again=(unset)\n"
         "plugins=/late/plugins/\n"
         "base=/opt/app/\n"
         "kestrun=/data/k /data/k\n"},
        {{{"HOME", "/home/u"}, {"VORSK_PLUGINS", "/start/plugins"}},
         "has data=no\n"
         "data=/home/u/Documents/vorsk/workspace/default/\n"
         "cleared once=/home/u/Documents/vorsk/workspace/default/\n"
         "cleared twice=/home/u/Documents/vorsk/workspace/default/\n"
         "ORX_DATA_DIR=/home/u/Documents/vorsk/workspace/default\n"
         "VORSK_DATA_DIR=/home/u/Documents/vorsk/workspace/default\n"
         "QV_DATA_DIR=/home/u/Documents/vorsk/workspace/default\n"
         "exported again=(unset)\n"
         "plugins=/start/plugins/\n"
         "base=/home/u/Documents/vorsk/\n"
         "kestrun=/var/tmp/kestrun /var/tmp/kestrun\n"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        testsupport::RunOptions options;
        options.unsetEnv = names;
        options.setEnv = c.env;
        options.setEnv[childReport] = dir.file("report");
        // /proc/self/exe names the running test binary wherever it was built, and the filter
        // limits the child to the reporting test.
        testsupport::RunResult child = testsupport::run(
            {"/proc/self/exe", "--gtest_filter=KwAppDirsChild.ReportProcessWideDirectories"},
            options);
        // Fatal, because a child that failed may have left no report to read. Its output is added
        // to the message.
        ASSERT_EQ(child.status, 0) << child.out << child.err;
        EXPECT_EQ(testsupport::readFile(dir.file("report")), c.report);
    }
}

}  // namespace
