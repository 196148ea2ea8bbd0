// Reading the argument vector. Requests that end the run here (usage,
// version, changes, a bad option or argument count) print their text and
// end the process; everything else comes back as the run's settings.
#pragma once

#include "RunSettings.h"

RunSettings readCommandLine(int argc, char** argv);
