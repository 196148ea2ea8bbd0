// KwRenderPlaybackBlock: frames of an audio sample buffer converted to an
// audio device's rate, channel count and sample width under a linear gain
// ramp; the block a playing buffer queues on its mixer stream.
#pragma once

#include <vector>

// Interleaved signed samples of one width (bytes) at one rate (frames per
// second).
struct KwSampleLayout {
    int channels;
    int bytesPerSample;
    int rate;
};

// frameCount frames of `layout` at `samples`.
struct KwSampleSource {
    const unsigned char* samples;
    int frameCount;
    KwSampleLayout layout;
};

// Fills *block with count frames of the device layout from device frame
// start on, device frame 0 being the source's first frame. Each device frame
// takes the source frame at or before its position, without interpolation;
// positions outside the source are silence. Device channels beyond the
// source's repeat its last one; source channels beyond the device's are not
// played. The gain goes from gainStart to one step short of gainEnd, and the
// results are stored without clipping (the low bits of what does not fit).
// False, *block untouched, when the device rate is below 1 Hz, a layout has
// no channels, count is not positive, or the block would pass 2^31 - 1 bytes
// (what a mixer stream can queue) or cannot be allocated.
bool KwRenderPlaybackBlock(const KwSampleSource& source, const KwSampleLayout& device, int start, int count,
                           float gainStart, float gainEnd, std::vector<unsigned char>* block);
