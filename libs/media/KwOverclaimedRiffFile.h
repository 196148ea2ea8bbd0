// A WAVE file on disk whose RIFF size claims more than the file holds, as
// programs write it to a pipe (0xFFFFFFFF): libaudiofile walks a claimed size
// past the end of the file in 8-byte steps, which takes it many minutes.
// Served to libaudiofile as a virtual file whose RIFF size reads as what the
// file holds; every other byte is the file's own.
#pragma once

#include <af_vfs.h>

// Null when path is no RIFF file, cannot be read, or its RIFF size fits the
// file: open it by path then. libaudiofile owns the virtual file returned
// and closes the file with it, also when its open fails.
AFvirtualfile* KwOpenOverclaimedRiffFile(const char* path);
