#include <Kw/userhost>

#include <pwd.h>
#include <unistd.h>

bool KwUserName(KwStr* name, KwStr* fullName) {
    return KwUserNameOf(getpwuid(geteuid()), name, fullName);
}

bool KwUserNameOf(const struct passwd* entry, KwStr* name, KwStr* fullName) {
    if (!entry) return false;
    if (name) *name = entry->pw_name;
    if (fullName) *fullName = entry->pw_gecos ? entry->pw_gecos : "";
    return true;
}

KwStr KwHostName() {
    char buffer[80] = {};
    // One byte short of the buffer, so that a cut name stays terminated.
    gethostname(buffer, sizeof buffer - 1);
    return KwStr(buffer);
}
