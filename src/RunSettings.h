// What the command line asks of one run.
#pragma once

struct RunSettings {
    float frameRate = 24.0f;
    const char* audioPath = nullptr;     // none: no sound track
    const char* imagePattern = nullptr;  // file name holds one '#'
    const char* moviePath = nullptr;
};
