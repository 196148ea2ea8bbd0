// Building the movie from the frames the pattern names.
#pragma once

#include "RunSettings.h"

// The exit status of the run.
int runFrameLoop(const RunSettings& settings);
