/*
 * Turns the arguments into run settings, or prints a text and ends the process. Options come
 * first, each with a value, and then exactly two names: the image pattern and the movie.
 */
#include "CommandLine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "ProgramTexts.h"

namespace {

[[noreturn]] void fail(const char* text) {
    std::fputs(text, stderr);
    std::exit(1);
}

// A rate that is not a positive, finite single-precision number would
// give the movie meaningless timing.
float parseFrameRate(const char* text) {
    float rate = static_cast<float>(std::strtod(text, nullptr));
    // The negated comparison also catches NaN, and text without a number, which strtod turns into
    // 0.
    if (!(rate > 0.0f) || !std::isfinite(rate)) fail("Invalid frame rate\n");
    return rate;
}

bool isOption(const char* arg) {
    return std::strcmp(arg, "-fps") == 0 || std::strcmp(arg, "-audio") == 0;
}

void handleLoneArgument(const char* arg) {
    if (std::strcmp(arg, "-v") == 0) {
        std::cout << "\n";
        writeVersion(std::cout);
        std::exit(0);
    }
    if (std::strcmp(arg, "-changes") == 0) {
        std::cout << "\n";
        writeChanges(std::cout);
        std::cout << "\n";
        std::exit(0);
    }
}

}  // namespace

RunSettings readCommandLine(int argc, char** argv) {
    if (argc == 1) {
        writeUsage(std::cout);
        std::cout << "\n";
        writeVersion(std::cout);
        std::exit(0);
    }
    // Any other lone argument comes back from here and fails the count check below.
    if (argc == 2) handleLoneArgument(argv[1]);

    RunSettings settings;
    int k = 1;
    while (k < argc && isOption(argv[k])) {
        if (k + 1 >= argc) fail("Not enough parameters given.\n");
        if (std::strcmp(argv[k], "-fps") == 0)
            settings.frameRate = parseFrameRate(argv[k + 1]);
        else
            settings.audioPath = argv[k + 1];
        // Steps over the option and its value; a repeated option overwrites the earlier one.
        k += 2;
    }
    if (argc - k < 2) fail("Not enough parameters given.\n");

    settings.imagePattern = argv[k];
    settings.moviePath = argv[k + 1];
    std::fprintf(stderr, "image_path=%s\n", settings.imagePattern);
    // Checked after the echo, so the image_path line appears even when this ends the run.
    if (argc - k > 2) fail("Too many parameters given.\n");
    return settings;
}
