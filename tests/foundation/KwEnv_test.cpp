// Environment access through the process and through an environment that
// answers names itself; required variables; the small system facts.
#include <gtest/gtest.h>

#include <Kw/cstring>
#include <Kw/env>

#include "MapEnv.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

const char kVar[] = "TAVISK_ENV_TEST_VARIABLE";

using testenv::MapEnv;

class KwEnvTest : public ::testing::Test {
protected:
    // The variable belongs to the whole process, so it is cleared before and after each test to
    // keep one test's value from reaching another.
    void SetUp() override { unsetenv(kVar); }
    void TearDown() override { unsetenv(kVar); }
};

TEST_F(KwEnvTest, ValuesFromAnAbstractEnvironment) {
    MapEnv env;
    env.set("HOME", "/fake/home");
    env.set("EMPTY", "");
    setenv(kVar, "from the process", 1);

    EXPECT_EQ(KwGetEnvFrom("HOME", env), "/fake/home");
    // An empty value and a missing one must stay distinct: empty gives a non-null empty string,
    // missing gives a null one.
    KwStr empty = KwGetEnvFrom("EMPTY", env);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty, "");
    EXPECT_TRUE(KwGetEnvFrom(kVar, env).isNull());  // the process is not asked
    EXPECT_EQ(KwGetRequiredEnvFrom("EMPTY", env), "");

    env.unset("HOME");
    EXPECT_TRUE(KwGetEnvFrom("HOME", env).isNull());
}

TEST_F(KwEnvTest, EmptyProcessVariableCountsAsSet) {
    EXPECT_FALSE(KwIsEnvSet(kVar));
    EXPECT_TRUE(KwGetEnv(kVar).isNull());
    // The copying form reports an unset variable as a null pointer; otherwise the caller owns the
    // copy and releases it with free, even when it is empty.
    EXPECT_EQ(KwGetEnvCopy(kVar), nullptr);

    ASSERT_EQ(KwSetEnv(kVar, ""), 0);
    EXPECT_TRUE(KwIsEnvSet(kVar));
    KwStr value = KwGetEnv(kVar);
    EXPECT_FALSE(value.isNull());
    EXPECT_EQ(value, "");
    EXPECT_EQ(KwGetRequiredEnv(kVar), "");
    char* copy = KwGetRequiredEnvCopy(kVar);
    EXPECT_STREQ(copy, "");
    std::free(copy);
}

TEST_F(KwEnvTest, SystemEnvServesTheProcess) {
    KwSystemEnv env;
    env.set(kVar, "one");
    EXPECT_STREQ(std::getenv(kVar), "one");
    env.set(kVar, "two");  // overwrites
    char* copy = env.get(kVar);
    EXPECT_STREQ(copy, "two");
    std::free(copy);
    env.unset(kVar);
    EXPECT_EQ(std::getenv(kVar), nullptr);
    EXPECT_EQ(KwUnsetEnv(kVar), 0);
}

// The anchors at both ends make this line the whole of the error output, so any extra text before
// or after it fails the match.
const char kUndefined[] = "^Environment variable 'TAVISK_ENV_TEST_VARIABLE' not defined\\.\n$";

TEST_F(KwEnvTest, MissingRequiredVariableEndsTheProcess) {
    // EXPECT_EXIT runs the statement in a child process, so the exit with code 1 leaves the test
    // program running.
    EXPECT_EXIT(KwGetRequiredEnv(kVar), ::testing::ExitedWithCode(1), kUndefined);
    EXPECT_EXIT(std::free(KwGetRequiredEnvCopy(kVar)), ::testing::ExitedWithCode(1), kUndefined);
    MapEnv env;
    setenv(kVar, "set in the process only", 1);
    EXPECT_EXIT(KwGetRequiredEnvFrom(kVar, env), ::testing::ExitedWithCode(1), kUndefined);
}

TEST(KwSystemInfo, ErrorTexts) {
    // The caller owns the text and frees it, for unknown error numbers as well as for known ones.
    char* text = KwErrorText(ENOENT);
    EXPECT_STREQ(text, "No such file or directory");
    std::free(text);
    text = KwErrorText(123456);  // no text of its own
    EXPECT_STREQ(text, "Unknown error 123456");
    std::free(text);
}

TEST(KwSystemInfo, TicksAndProcessors) {
    EXPECT_GT(KwTicksPerSecond(), 0);
    long before = KwElapsedTicks();
    KwSleepTicks(0);
    KwSleepTicks(-1);  // refused by nanosleep: returns at once
    KwSleepTicks(1);
    // Only a clock that does not run backwards is asked for; the length of the sleep is not
    // checked, so a coarse tick cannot fail the test.
    EXPECT_GE(KwElapsedTicks(), before);
    EXPECT_GE(KwProcessorCount(), 1);
    EXPECT_EQ(KwFixedSystemValue(), 64);
}

}  // namespace
