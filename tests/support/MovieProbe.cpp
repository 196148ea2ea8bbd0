/*
 * Runs ffprobe and ffmpeg as child processes and turns what they print or write into structs,
 * numbers and byte strings. Text is parsed line by line; copied or decoded data goes through a
 * file in a scratch directory that is gone when the function returns. A failing tool raises an
 * exception, except in probeStreams, which gives an empty list, and in the two decode reports,
 * whose result is the failure text itself.
 */
#include "MovieProbe.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"

namespace testsupport {

namespace {

RunResult mustRun(const std::vector<std::string>& argv) {
    RunResult result = run(argv);
    if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.err);
    return result;
}

// Keys that are not listed are ignored. A number ffprobe does not know is printed as "N/A", which
// atol and atof turn into 0. The frame rate stays text because it is a fraction: atol would make
// 30000 of "30000/1001".
void setField(StreamInfo& info, const std::string& key, const std::string& value) {
    auto number = [&] { return std::atol(value.c_str()); };
    if (key == "codec_type") info.codecType = value;
    else if (key == "codec_name") info.codecName = value;
    else if (key == "codec_tag_string") info.codecTag = value;
    else if (key == "width") info.width = static_cast<int>(number());
    else if (key == "height") info.height = static_cast<int>(number());
    else if (key == "nb_frames") info.frameCount = number();
    else if (key == "r_frame_rate") info.frameRate = value;
    else if (key == "sample_rate") info.sampleRate = static_cast<int>(number());
    else if (key == "channels") info.channels = static_cast<int>(number());
    else if (key == "sample_fmt") info.sampleFormat = value;
    else if (key == "duration") info.duration = std::atof(value.c_str());
}

// What ffmpeg prints at `level` while decoding every stream in full.
std::string decodeReports(const std::string& moviePath, const std::string& level) {
    // The null output decodes the streams and throws the result away, so only the messages remain.
    RunResult result = run({"ffmpeg", "-nostdin", "-v", level, "-i", moviePath, "-f", "null", "-"});
    // A failure without a message still yields text, so that an empty result means both that
    // ffmpeg exited with 0 and that it printed nothing.
    if (result.status != 0 && result.err.empty()) return "ffmpeg ended with status " + std::to_string(result.status);
    return result.err;
}

}  // namespace

std::vector<StreamInfo> probeStreams(const std::string& moviePath) {
    RunResult result = run({"ffprobe", "-v", "error", "-show_streams", "-of", "default", moviePath});
    std::vector<StreamInfo> streams;
    if (result.status != 0) return streams;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        // The opening line starts a new entry and the following key=value lines fill it. The
        // closing "[/STREAM]" has no '=' and falls through.
        if (line == "[STREAM]") {
            streams.emplace_back();
        } else if (!streams.empty()) {
            // Only the first '=' splits the line, so a value may contain more of them.
            auto eq = line.find('=');
            if (eq != std::string::npos) setField(streams.back(), line.substr(0, eq), line.substr(eq + 1));
        }
    }
    return streams;
}

// With csv=p=0 ffprobe prints a bare size on a line for each packet; atol stops at a comma that
// may follow the number.
std::vector<long> packetSizes(const std::string& moviePath, const std::string& stream) {
    RunResult result = mustRun({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                "packet=size", "-of", "csv=p=0", moviePath});
    std::vector<long> sizes;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) sizes.push_back(std::atol(line.c_str()));
    return sizes;
}

// nw=1 leaves out the lines that frame a packet, so its first requested field has to mark where a
// packet begins. ffprobe prints stream_index ahead of size and pos, whatever order they are asked
// for in.
std::vector<Packet> packetsInFileOrder(const std::string& moviePath) {
    RunResult result = mustRun({"ffprobe", "-v", "error", "-show_entries",
                                "packet=stream_index,size,pos", "-of", "default=nw=1", moviePath});
    std::vector<Packet> packets;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        long value = std::atol(line.c_str() + eq + 1);
        if (key == "stream_index") packets.emplace_back();
        if (packets.empty()) continue;
        if (key == "stream_index") packets.back().stream = static_cast<int>(value);
        else if (key == "size") packets.back().size = value;
        else if (key == "pos") packets.back().pos = value;
    }
    // A packet whose position is "N/A" has pos 0 and sorts to the front. Being stable, the sort
    // keeps packets with equal positions in the order ffprobe read them.
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    return packets;
}

// The "data" format writes the packets' bytes with no container around them. A stream "a:0"
// becomes the map "0:a:0", the first sound stream of the only input.
std::string streamBytes(const std::string& moviePath, const std::string& stream) {
    TempDir scratch;
    std::string out = scratch.file("stream.bin");
    mustRun({"ffmpeg", "-v", "error", "-i", moviePath, "-map", "0:" + stream, "-c", "copy", "-f",
             "data", out});
    return readFile(out);
}

std::vector<std::string> streamPackets(const std::string& moviePath, const std::string& stream) {
    std::string bytes = streamBytes(moviePath, stream);
    std::vector<std::string> packets;
    size_t at = 0;
    // The sizes come from a separate run and must be in the order in which ffmpeg copied the
    // packets. Sizes 100 and 250 cut out bytes 0 to 99 and 100 to 349. When the sizes add up to
    // more than there is, a packet comes out short, or substr throws once its start lies past the
    // end.
    for (long size : packetSizes(moviePath, stream)) {
        packets.push_back(bytes.substr(at, static_cast<size_t>(size)));
        at += static_cast<size_t>(size);
    }
    return packets;
}

std::string packetChecksums(const std::string& moviePath, const std::string& stream) {
    return mustRun({"ffmpeg", "-nostdin", "-v", "error", "-i", moviePath, "-map", "0:" + stream, "-c", "copy",
                    "-f", "framemd5", "-"}).out;
}

std::string decodeErrors(const std::string& moviePath) { return decodeReports(moviePath, "error"); }

std::string decodeWarnings(const std::string& moviePath) { return decodeReports(moviePath, "warning"); }

// rawFormat serves twice, as the output format and behind "pcm_" as the codec: "s16le" gives "-f
// s16le -c:a pcm_s16le". Only names that ffmpeg knows in both roles work.
std::string decodedSound(const std::string& moviePath, const std::string& rawFormat) {
    TempDir scratch;
    std::string out = scratch.file("sound.raw");
    mustRun({"ffmpeg", "-v", "error", "-i", moviePath, "-map", "0:a", "-f", rawFormat, "-c:a",
             "pcm_" + rawFormat, out});
    return readFile(out);
}

// At 25 pictures a second one lasts 0.04 seconds, so first = 10 starts at 0.4 seconds, at the
// picture numbered 10. As -ss comes after the input, ffmpeg generates the earlier pictures and
// drops them, so a high first takes longer. dir, prefix and suffix must hold no '%', which ffmpeg
// would read as part of the number pattern.
void makeJpegSequence(const std::string& dir, const std::string& prefix, const std::string& suffix,
                      int first, int count, int width, int height) {
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The test picture shows its frame number, and starting it at `first`
    // keeps every frame number's picture distinct across calls.
    mustRun({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25",
             "-ss", std::to_string(first * 0.04), "-frames:v", std::to_string(count),
             "-start_number", std::to_string(first), "-q:v", "5", "-y",
             dir + "/" + prefix + "%d" + suffix});
}

}  // namespace testsupport
