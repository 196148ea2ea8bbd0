// When an image file was last changed.
#pragma once

// Seconds since the epoch, from the plug-in that supports the file, else
// from the file itself; 0 when it cannot be had. A plug-in's failure is
// printed to standard error; kwGlobalMessages is left alone.
long KwImageTimestamp(const char* path);
