// Judging a copy of a movie made with its header moved ahead of the media
// data, through independent readers (ffmpeg, GStreamer) and the bytes of
// both headers.
#pragma once

#include <string>

namespace testsupport {

// Adds a test failure for each way in which `copy` is not a faithful
// relocated copy of `input` (a movie whose header came behind media data):
// - the copy's header comes ahead of its media data (and of the "wide"
//   placeholder that wraps the first media data atom), and its top-level
//   atoms are the input's with the header moved there (a header that lay
//   among the media data left behind as "free");
// - ffmpeg gives the same packets with the same timing, header lines
//   included (`-map 0 -c copy -f framemd5`);
// - every atom of the input's header is in the copy's, byte for byte, but
//   the chunk offsets, which are all larger by how far the media data moved
//   ("stco" may have become "co64");
// - GStreamer's qtdemux reads the copy to its end.
void expectRelocatedCopy(const std::string& input, const std::string& copy);

// What ffmpeg's `-map 0 -c copy -f framemd5` prints for a movie, or why it
// could not.
std::string allPacketChecksums(const std::string& moviePath);

// The result and report of `gst-launch-1.0 filesrc ! qtdemux ! fakesink`.
struct GstReading {
    int status = -1;
    std::string err;
};
GstReading readWithQtdemux(const std::string& moviePath);

}  // namespace testsupport
