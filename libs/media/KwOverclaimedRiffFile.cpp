/*
 * Gives libaudiofile a read-only view of an open FILE in which the four RIFF size bytes are
 * replaced during reading. KwOpenOverclaimedRiffFile() decides whether the file needs this and
 * computes the replacement; newVirtualFile() hangs the record on closure, where the callbacks find
 * it through riffOf().
 */
#include "KwOverclaimedRiffFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const long kRiffSizeAt = 4;
const long kRiffHeader = 8;  // "RIFF" and the size, outside the size

struct OverclaimedRiff {
    FILE* file;
    long length;
    unsigned char riffSize[4];  // little-endian, as the file would have it
};

OverclaimedRiff* riffOf(AFvirtualfile* vf) { return static_cast<OverclaimedRiff*>(vf->closure); }

ssize_t readPatched(AFvirtualfile* vf, void* data, size_t n) {
    OverclaimedRiff* riff = riffOf(vf);
    // Taken before fread moves the position; the loop needs the offset of data[0]. A read starting
    // at 6 gets riffSize[2] and riffSize[3] in its first two bytes.
    long at = ftell(riff->file);
    size_t got = fread(data, 1, n, riff->file);
    for (long i = kRiffSizeAt; i < kRiffSizeAt + 4; ++i) {
        if (i >= at && i < at + static_cast<long>(got))
            static_cast<unsigned char*>(data)[i - at] = riff->riffSize[i - kRiffSizeAt];
    }
    return static_cast<ssize_t>(got);
}

AFfileoffset seekTo(AFvirtualfile* vf, AFfileoffset offset, int relative) {
    FILE* file = riffOf(vf)->file;
    if (fseeko(file, offset, relative ? SEEK_CUR : SEEK_SET) != 0) return -1;
    return ftello(file);
}

AFvirtualfile* newVirtualFile(OverclaimedRiff* riff) {
    AFvirtualfile* vf = af_virtual_file_new();
    vf->closure = riff;
    vf->read = readPatched;
    vf->write = [](AFvirtualfile*, const void*, size_t) -> ssize_t { return -1; };
    vf->length = [](AFvirtualfile* f) -> AFfileoffset { return riffOf(f)->length; };
    vf->seek = seekTo;
    vf->tell = [](AFvirtualfile* f) -> AFfileoffset { return ftello(riffOf(f)->file); };
    // Releases both the FILE and the record, so neither may be used after the virtual file is
    // destroyed.
    vf->destroy = [](AFvirtualfile* f) {
        fclose(riffOf(f)->file);
        delete riffOf(f);
    };
    return vf;
}

}  // namespace

AFvirtualfile* KwOpenOverclaimedRiffFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    unsigned char head[8] = {};
    struct stat facts;
    bool riff = fread(head, 1, sizeof head, file) == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
                fstat(fileno(file), &facts) == 0 && S_ISREG(facts.st_mode);
    uint32_t claimed = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    // riff is tested first because facts is filled only when it is true. The fseek undoes the
    // header read, so that libaudiofile starts at byte 0.
    if (!riff || claimed <= facts.st_size - kRiffHeader || facts.st_size > 0xFFFFFFFFL || fseek(file, 0, SEEK_SET)) {
        fclose(file);
        return nullptr;
    }
    auto* over = new OverclaimedRiff{file, static_cast<long>(facts.st_size), {}};
    // A 1000-byte file holds 992 = 0x3E0, stored as E0 03 00 00.
    uint32_t held = static_cast<uint32_t>(facts.st_size - kRiffHeader);
    for (int i = 0; i < 4; ++i) over->riffSize[i] = static_cast<unsigned char>(held >> (8 * i));
    return newVirtualFile(over);
}
