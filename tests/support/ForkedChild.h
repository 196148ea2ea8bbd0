// Runs a piece of a test in a forked child, for code that changes
// process-wide state (signal handlers, alarms, limits) or may hang: the
// test program's own state stays untouched, and a child that does not end
// in time is killed.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct ChildOutcome {
    bool finished = false;  // ended by itself before the deadline
    int exitStatus = -1;    // when it exited; -1 when a signal ended it
    std::string output;     // everything it wrote to stdout and stderr
};

// Runs body in a child whose stdout and stderr go into the outcome; the
// child exits 1 when a gtest expectation in body failed, else 0, unless
// body ends the process itself. After `seconds` the child is killed.
ChildOutcome runExpectationsInChild(const std::function<void()>& body, int seconds);

// The same as one check: the gtest expectations inside body are checked in
// the child, and their failures, everything the child printed, or its not
// ending in time come back as one failure of the calling test.
void expectInChild(const std::function<void()>& body, int seconds = 30);

}  // namespace testsupport
