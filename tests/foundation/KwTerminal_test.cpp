// Running a command in a new terminal window, with stand-ins for konsole
// and rxvt on a temporary PATH that record what they were given: no real
// terminal is ever opened, and nothing but the terminal's own inner shell
// would see the command.
#include <Kw/terminal>

#include <Kw/messages>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "MessageTexts.h"
#include "RecordingProgram.h"
#include "ScopedVariable.h"
#include "TestSupport.h"

using testsupport::RecordingProgram;

namespace {

using Lines = std::vector<std::string>;

const char kInnerTail[] = "\necho \"Command COMPLETE\"\nread dummy_read_var";

class KwRunInTerminalTest : public ::testing::Test {
protected:
    void TearDown() override { kwGlobalMessages.clear(); }

    // PATH holds programs only, the records are kept apart.
    testsupport::TempDir programs, records;
    testenv::ScopedVariable path{"PATH", programs.path()};
};

TEST_F(KwRunInTerminalTest, OptionsOfEachTerminal) {
    const char* title = "a \"$\\`title";
    struct Case {
        const char* terminal;
        const char* title;
        const char* name;
        Lines options;
    } cases[] = {
        {"konsole", title, "win", {"--title", title, "--name", "win"}},
        {"konsole", nullptr, nullptr, {}},
        {"konsole", nullptr, "win", {"--name", "win"}},
        {"rxvt", title, "win", {"-title", title, "-n", "win"}},
        {"rxvt", title, nullptr, {"-title", title}},
    };
    for (const Case& c : cases) {
        RecordingProgram terminal(programs.path(), records.path(), c.terminal);
        KwRunInTerminal("make all", c.title, c.name);
        Lines expected = {terminal.path};
        expected.insert(expected.end(), c.options.begin(), c.options.end());
        expected.insert(expected.end(), {"-e", "sh", "-c", std::string("make all") + kInnerTail});
        EXPECT_EQ(terminal.awaitRecord(), expected) << c.terminal;
        EXPECT_FALSE(kwGlobalMessages.hasMessages());
        unlink(terminal.path.c_str());
        unlink(terminal.record.c_str());
    }
}

TEST_F(KwRunInTerminalTest, KonsoleIsPreferred) {
    RecordingProgram konsole(programs.path(), records.path(), "konsole");
    RecordingProgram rxvt(programs.path(), records.path(), "rxvt");
    KwRunInTerminal("true", nullptr, nullptr);
    EXPECT_EQ(konsole.awaitRecord().size(), 5u);
    EXPECT_FALSE(testsupport::fileExists(rxvt.record));
}

TEST_F(KwRunInTerminalTest, CommandReachesOnlyTheInnerShell) {
    RecordingProgram konsole(programs.path(), records.path(), "konsole");
    std::string marker = records.file("marker");
    // Quotes that would end a single-quoted shell word and open the next.
    std::string command = "echo it' ; /usr/bin/touch " + marker + " ; '";
    KwRunInTerminal(command.c_str(), nullptr, nullptr);
    EXPECT_EQ(konsole.awaitRecord(),
              (Lines{konsole.path, "-e", "sh", "-c", command + kInnerTail}));
    EXPECT_FALSE(testsupport::fileExists(marker));
}

// A terminal that runs what follows its -e, without input and with the
// system's sh, and records what that prints.
const char kRunningTerminal[] =
    "while [ \"$#\" -gt 0 ] && [ \"$1\" != -e ]; do shift; done\n"
    "shift\n"
    "PATH=\"$PATH:/usr/bin:/bin\" \"$@\" < /dev/null > \"$RECORD.part\" 2>&1\n"
    "exec /bin/mv \"$RECORD.part\" \"$RECORD\"\n";

TEST_F(KwRunInTerminalTest, EveryCommandIsFollowedByItsCompletion) {
    struct Case {
        const char* command;
        Lines output;
    } cases[] = {
        {"echo one", {"one", "Command COMPLETE"}},
        {"true &", {"Command COMPLETE"}},                    // its own background mark
        {"echo one # a note", {"one", "Command COMPLETE"}},  // a comment ends at its line
        {"echo one; echo two", {"one", "two", "Command COMPLETE"}},
    };
    for (const Case& c : cases) {
        RecordingProgram konsole(programs.path(), records.path(), "konsole", kRunningTerminal);
        KwRunInTerminal(c.command, nullptr, nullptr);
        EXPECT_EQ(konsole.awaitRecord('\n'), c.output) << c.command;
        EXPECT_FALSE(kwGlobalMessages.hasMessages());
        unlink(konsole.record.c_str());
    }
}

TEST_F(KwRunInTerminalTest, NoTerminalOnPath) {
    KwRunInTerminal("true", "t", "n");
    EXPECT_EQ(messagetest::globalTexts(),
              (Lines{"Unable to execute terminal program.  Supported terminals are konsole and "
                     "rxvt."}));
    EXPECT_TRUE(kwGlobalMessages.hasError());
}

TEST_F(KwRunInTerminalTest, TerminalThatCannotBeStarted) {
    std::string konsole = programs.file("konsole");
    testsupport::writeFile(konsole, "#!/nonexistent/interpreter\n");
    ASSERT_EQ(chmod(konsole.c_str(), 0755), 0);
    // The command is an argument of the message's format, never the format.
    KwRunInTerminal("echo 100%s %n", nullptr, nullptr);
    EXPECT_EQ(messagetest::globalTexts(), (Lines{"Unable to execute command \"echo 100%s %n\"."}));
    EXPECT_TRUE(kwGlobalMessages.hasError());
}

}  // namespace
