// The effective user's names, also for entries the system does not have or
// that lack a comment field, and the host name against uname.
#include <Kw/userhost>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>

#include "StrTexts.h"

using strtest::text;

namespace {

TEST(KwUserName, EffectiveUsersEntry) {
    const struct passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr) << "the user running the tests has no entry";
    // Copied at once, because getpwuid returns storage that a later lookup, such as one made by
    // KwUserName, may overwrite.
    std::string login = entry->pw_name, comment = entry->pw_gecos ? entry->pw_gecos : "";
    KwStr name, fullName;
    EXPECT_TRUE(KwUserName(&name, &fullName));
    EXPECT_EQ(text(name), login);
    EXPECT_EQ(text(fullName), comment);
    // Either output may be null when the caller does not want that name.
    EXPECT_TRUE(KwUserName(nullptr, nullptr));
}

TEST(KwUserName, GivenEntries) {
    char login[] = "ada", comment[] = "Ada Lovelace,Room 1,,";
    struct passwd entry = {};
    entry.pw_name = login;
    entry.pw_gecos = comment;
    KwStr name = "untouched", fullName = "untouched";
    // Without an entry the call fails and leaves both outputs as they were, so a caller's preset
    // values survive.
    EXPECT_FALSE(KwUserNameOf(nullptr, &name, &fullName));
    EXPECT_EQ(text(name), "untouched");
    EXPECT_EQ(text(fullName), "untouched");

    EXPECT_TRUE(KwUserNameOf(&entry, &name, nullptr));
    EXPECT_EQ(text(name), "ada");
    EXPECT_EQ(text(fullName), "untouched");
    EXPECT_TRUE(KwUserNameOf(&entry, nullptr, &fullName));
    EXPECT_EQ(text(fullName), "Ada Lovelace,Room 1,,");  // not split at commas

    // A missing comment field is no failure. The full name becomes empty but not null, since
    // text() would show a null string as "(null)".
    entry.pw_gecos = nullptr;
    EXPECT_TRUE(KwUserNameOf(&entry, &name, &fullName));
    EXPECT_EQ(text(fullName), "");
}

TEST(KwHostName, TheSystemsNodeName) {
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    // Only the first 79 characters of the node name are expected; a shorter name is compared
    // whole.
    EXPECT_EQ(text(KwHostName()), std::string(system.nodename).substr(0, 79));
}

}  // namespace
