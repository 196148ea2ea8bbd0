// Test helpers for the media atoms: prepared media records and a text
// outline of an atom tree ("mdia(390)[mdhd(32) ...]").
#pragma once

#include <set>
#include <string>

#include "QtTestFile.h"
#include "qt_mdia.h"

namespace qttest {

using Media = Owned<quicktime_mdia_record, quicktime_mdia_release>;
using MediaInformation = Owned<quicktime_minf_record, quicktime_minf_release>;

inline void prepareVideo(Media& media, int width = 320, int height = 240, float fps = 24.0f)
{
    quicktime_mdia_defaults(media.get());
    quicktime_mdia_prepare_video(nullptr, media.get(), width, height, fps, "jpeg");
}

// Only 8-bit sound is prepared as "raw "; any other width gets "sowt". The null first argument
// means no movie file is needed.
inline void prepareSound(Media& media, int channels = 2, int rate = 44100, int bits = 16)
{
    quicktime_mdia_defaults(media.get());
    quicktime_mdia_prepare_audio(nullptr, media.get(), channels, rate, bits, bits == 8 ? "raw " : "sowt");
}

// The bytes 00 00 01 86 give 390. The cast to unsigned char keeps a byte of 0x80 or more from
// being sign-extended over the higher bits. The caller ensures that four bytes exist at `at`.
inline uint32_t bigEndian32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; i++) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The outline of the atoms in bytes[start, end); containers show their children.
inline std::string atomTree(const std::string& bytes, size_t start = 0, size_t end = std::string::npos)
{
    static const std::set<std::string> containers = {"mdia", "minf", "dinf", "stbl", "edts"};
    if (end == std::string::npos) end = bytes.size();
    std::string outline;
    // An atom header takes 8 bytes, so a shorter remainder ends the walk and is not listed.
    for (size_t at = start; at + 8 <= end;) {
        uint32_t size = bigEndian32(bytes, at);
        std::string type = bytes.substr(at + 4, 4);
        if (!outline.empty()) outline += " ";
        outline += type + "(" + std::to_string(size) + ")";
        if (containers.count(type)) outline += "[" + atomTree(bytes, at + 8, at + size) + "]";
        // A size below 8 can't cover its own header, and 0 would keep the loop in place forever;
        // such an atom is still listed, then the walk stops.
        if (size < 8) break;
        at += size;
    }
    return outline;
}

}  // namespace qttest
