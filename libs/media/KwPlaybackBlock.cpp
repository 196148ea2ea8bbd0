#include "KwPlaybackBlock.h"

#include "KwSixteenBitScale.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A mixer stream counts its queued bytes in an int.
const int64_t kLargestBlockBytes = INT_MAX;

// floor(product + 0.5): halves go upward. Products beyond the int range
// (gains far outside -1 ... 1) take the nearest end, NaN gives 0.
int roundedHalfUp(float product) {
    double rounded = std::floor(double(product) + 0.5);
    if (std::isnan(rounded)) return 0;
    return static_cast<int>(std::clamp(rounded, double(INT_MIN), double(INT_MAX)));
}

class BlockRenderer {
public:
    BlockRenderer(const KwSampleSource& source, const KwSampleLayout& device, unsigned char* out)
        : _source(source), _from(source.layout), _to(device), _out(out) {}

    // Same rate, same width, unit gain and every frame within the source:
    // the samples go over byte for byte.
    bool canCopy(int start, int count, float gainStart, float gainEnd) const {
        return _from.rate == _to.rate && gainStart == 1.0f && gainEnd == 1.0f && start >= 0 &&
               int64_t(start) + count <= _source.frameCount && _from.bytesPerSample == _to.bytesPerSample;
    }

    void copy(int start, int count) {
        for (int k = 0; k < count; ++k) {
            for (int channel = 0; channel < _to.channels; ++channel) {
                std::memcpy(_deviceSample(k, channel), _sourceSample(int64_t(start) + k, channel),
                            size_t(_to.bytesPerSample));
            }
        }
    }

    // The source position steps by R / M frames per device frame, its
    // remainder carried exactly in units of 1 / M.
    void convert(int start, int count, float gainStart, float gainEnd) {
        const int64_t R = _from.rate, M = _to.rate;
        double position = double(start) * double(R) / double(M);
        int64_t frame = int64_t(std::floor(position));
        int64_t remainder = int64_t(std::floor((position - double(frame)) * double(M)));
        for (int k = 0; k < count; ++k) {
            float gain = float(k) / float(count) * (gainEnd - gainStart) + gainStart;
            for (int channel = 0; channel < _to.channels; ++channel) {
                int value = roundedHalfUp(gain * float(_sourceOnSixteenBits(frame, channel)));
                KwStoreOnSixteenBits(_deviceSample(k, channel), _to.bytesPerSample, value);
            }
            remainder += R;
            frame += remainder / M;
            remainder %= M;
        }
    }

private:
    int _sourceOnSixteenBits(int64_t frame, int deviceChannel) const {
        if (frame < 0 || frame >= _source.frameCount) return 0;
        return KwSampleOnSixteenBits(_sourceSample(frame, deviceChannel), _from.bytesPerSample);
    }

    // No down-mixing: a device channel plays the source channel of its
    // number, or the source's last one.
    const unsigned char* _sourceSample(int64_t frame, int deviceChannel) const {
        int channel = std::min(deviceChannel, _from.channels - 1);
        return _source.samples + (size_t(frame) * size_t(_from.channels) + size_t(channel)) * size_t(_from.bytesPerSample);
    }

    unsigned char* _deviceSample(int frame, int channel) const {
        return _out + (size_t(frame) * size_t(_to.channels) + size_t(channel)) * size_t(_to.bytesPerSample);
    }

    const KwSampleSource& _source;
    const KwSampleLayout& _from;
    const KwSampleLayout& _to;
    unsigned char* _out;
};

}  // namespace

bool KwRenderPlaybackBlock(const KwSampleSource& source, const KwSampleLayout& device, int start, int count,
                           float gainStart, float gainEnd, std::vector<unsigned char>* block) {
    if (device.rate < 1 || device.channels < 1 || device.bytesPerSample < 1 || source.layout.channels < 1 ||
        count < 1) {
        return false;
    }
    int64_t frameBytes = int64_t(device.channels) * device.bytesPerSample;
    if (frameBytes > kLargestBlockBytes / count) return false;
    std::vector<unsigned char> out;
    try {
        out.assign(size_t(frameBytes) * size_t(count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    BlockRenderer renderer(source, device, out.data());
    if (renderer.canCopy(start, count, gainStart, gainEnd)) {
        renderer.copy(start, count);
    } else {
        renderer.convert(start, count, gainStart, gainEnd);
    }
    block->swap(out);
    return true;
}
