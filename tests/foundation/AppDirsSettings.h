// Application-directory settings of a test's own, so that no case disturbs
// the process-wide ones: a KwAppDirs context over them and any environment.
#pragma once

#include <Kw/appdirs>

namespace testenv {

struct AppDirsSettings {
    KwStr data, fallback, defaultData, base, plugin, homeDefault;
    bool talvex = false;

    KwAppDirs over(KwAbstractEnv* env) {
        return KwAppDirs(&data, &fallback, &defaultData, &base, &plugin, env, &talvex,
                         &homeDefault);
    }
};

}  // namespace testenv
