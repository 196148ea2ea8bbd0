// Looking at a movie file through an independent reader (ffprobe and
// ffmpeg from Debian), so that end-to-end tests do not trust our own
// movie library to judge its own output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct StreamInfo {
    std::string codecType;     // "video" or "audio"
    std::string codecName;     // "mjpeg", "pcm_s16le", ...
    std::string codecTag;      // "jpeg", "sowt", "raw " ...
    int width = 0;
    int height = 0;
    long frameCount = 0;       // nb_frames as the container states it
    std::string frameRate;     // r_frame_rate, e.g. "24/1"
    int sampleRate = 0;
    int channels = 0;
    std::string sampleFormat;  // "s16", "u8", "s32" ...
    double duration = 0;       // seconds
};

// Every stream of the movie; an empty list when ffprobe cannot read it.
std::vector<StreamInfo> probeStreams(const std::string& moviePath);

// The sizes of the packets of one stream ("v:0", "a:0"), in file order.
std::vector<long> packetSizes(const std::string& moviePath, const std::string& stream);

struct Packet {
    int stream = 0;
    long size = 0;
    long pos = 0;  // byte offset in the file
};

// Every packet of every stream, sorted by where it lies in the file.
std::vector<Packet> packetsInFileOrder(const std::string& moviePath);

// The bytes of all packets of one stream, concatenated, as ffmpeg copies
// them out without decoding.
std::string streamBytes(const std::string& moviePath, const std::string& stream);

// Every packet of one stream, in file order, cut out of streamBytes by
// the sizes ffprobe gives.
std::vector<std::string> streamPackets(const std::string& moviePath, const std::string& stream);

// ffmpeg's checksum lines ("-f framemd5") of every packet of one stream,
// copied without decoding: time base, timing, size and hash of each.
std::string packetChecksums(const std::string& moviePath, const std::string& stream);

// What ffmpeg reports while decoding every stream of the movie in full;
// empty when it decodes without an error.
std::string decodeErrors(const std::string& moviePath);
// The same with its warnings too.
std::string decodeWarnings(const std::string& moviePath);

// The sound of a movie (or of an audio file) decoded by ffmpeg into raw
// PCM of rawFormat ("s16le", "u8", ...).
std::string decodedSound(const std::string& moviePath, const std::string& rawFormat);

// Writes `count` JPEG frames, distinct for distinct numbers, of the given size as
// dir/<prefix><first + i><suffix> (numbers without padding).
void makeJpegSequence(const std::string& dir, const std::string& prefix, const std::string& suffix,
                      int first, int count, int width, int height);

}  // namespace testsupport
