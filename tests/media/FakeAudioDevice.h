// An audio device for the tests that records what is asked of it instead of
// touching any sound hardware.
#pragma once

#include "KwAudioDevice.h"

#include <Kw/str>

#include <string>
#include <vector>

class FakeAudioDevice : public KwAudioDevice {
public:
    struct Configuration {
        int bytesPerSample;
        int channels;
        float rate;
    };

    bool configure(KwStr* status, int width, int count, float r) override {
        configurations.push_back({width, count, r});
        if (!failConfigure.empty()) {
            *status = failConfigure.c_str();
            return false;
        }
        _bytesPerSample = width;
        _channels = count;
        _rate = r;
        return true;
    }
    bool isOpen(int direction) override { return direction == 2 ? outputOpen : inputOpen; }
    bool open(KwStr*, int direction) override {
        ++opens;
        (direction == 2 ? outputOpen : inputOpen) = true;
        return true;
    }
    void close(int direction) override {
        ++closes;
        (direction == 2 ? outputOpen : inputOpen) = false;
    }
    long write(const void* frames, int count) override {
        writes.push_back(count);
        const char* bytes = static_cast<const char*>(frames);
        written.insert(written.end(), bytes, bytes + static_cast<long>(count) * _bytesPerSample * _channels);
        return count;
    }
    int bytesPerSample() override { return _bytesPerSample; }
    int channels() override { return _channels; }
    float rate() override { return _rate; }
    int read(void*, int, bool) override { return 0; }

    // Sets the layout without recording a configuration.
    void setLayout(int width, int count, float r) {
        _bytesPerSample = width;
        _channels = count;
        _rate = r;
    }

    std::vector<Configuration> configurations;
    std::vector<int> writes;       // frame count of each write
    std::vector<char> written;     // every byte written, in order
    std::string failConfigure;     // when set: configure fails with this status
    int opens = 0;
    int closes = 0;
    bool outputOpen = false;
    bool inputOpen = false;

private:
    int _bytesPerSample = 0;
    int _channels = 0;
    float _rate = 0;
};
