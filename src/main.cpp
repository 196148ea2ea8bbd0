/*
 * Reads the settings, then returns the frame loop's exit status.
 */
#include "CommandLine.h"
#include "FrameLoop.h"

int main(int argc, char** argv) {
    RunSettings settings = readCommandLine(argc, argv);
    return runFrameLoop(settings);
}
