/*
 * Runs a shell command in a terminal window, using the first program of a fixed table that
 * KwFindInPath finds. The arguments are built from that table entry and handed to a background
 * start. Failures end as global error messages, with nothing returned to the caller.
 */
#include <Kw/terminal>

#include <Kw/appfinder>
#include <Kw/array>
#include <Kw/messages>
#include <Kw/str>

#include "KwBackgroundStart.h"

namespace {

struct Terminal {
    const char* program;
    const char* titleOption;
    const char* nameOption;
};

// In the order of preference.
const Terminal kTerminals[] = {
    {"konsole", "--title", "--name"},
    {"rxvt", "-title", "-n"},
};

// A null value drops the option together with its value, so no option is left to swallow the next
// argument.
void appendOption(KwDArray<KwStr>& args, const char* option, const char* value) {
    if (!value) return;
    args.append(option);
    args.append(value);
}

}  // namespace

void KwRunInTerminal(const char* command, const char* title, const char* name) {
    const Terminal* terminal = nullptr;
    KwStr path;
    for (const Terminal& candidate : kTerminals) {
        if (KwFindInPath(candidate.program, &path)) {
            terminal = &candidate;
            break;
        }
    }
    if (!terminal) {
        KwAddGlobalErrorStr(
            "Unable to execute terminal program.  Supported terminals are konsole and rxvt.");
        return;
    }
    KwDArray<KwStr> args;
    // The bare name opens the list, while the found path goes separately to kwStartInBackground.
    args.append(terminal->program);
    appendOption(args, terminal->titleOption, title);
    appendOption(args, terminal->nameOption, name);
    args.append("-e");
    args.append("sh");
    args.append("-c");
    // Line ends, not ';': a command that ends in '&' or in a comment still
    // leaves the completion and the wait for Enter whole.
    args.append(KwStr(command) + "\necho \"Command COMPLETE\"\nread dummy_read_var");
    if (!kwStartInBackground(path, args))
        KwAddGlobalError("Unable to execute command \"%s\".", command);
}
