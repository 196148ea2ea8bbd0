// Starting another program without a shell: a path and an argument vector,
// so no byte of either can become shell syntax.
#pragma once

#include <Kw/array>
#include <Kw/str>

// Starts program with args as its argument vector (args[0] included) in
// the background, with standard input from /dev/null and SIGINT and
// SIGQUIT ignored, as a shell's '&' gives it. The program is its own
// grandchild, so nothing is left to wait for. False, with errno set, when
// it could not be started: fork or exec failed.
bool kwStartInBackground(const KwStr& program, const KwDArray<KwStr>& args);
