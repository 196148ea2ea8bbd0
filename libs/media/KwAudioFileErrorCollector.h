// KwAudioFileErrorCollector: while it lives, every text that libaudiofile
// reports is pushed unchanged as an error onto one message chain; it puts the
// previous handler back when it goes. libaudiofile's handler is process-wide,
// so only one collector may live at a time.
#pragma once

class KwMessageChain;

class KwAudioFileErrorCollector {
public:
    explicit KwAudioFileErrorCollector(KwMessageChain* chain);
    ~KwAudioFileErrorCollector();
    KwAudioFileErrorCollector(const KwAudioFileErrorCollector&) = delete;
    KwAudioFileErrorCollector& operator=(const KwAudioFileErrorCollector&) = delete;

private:
    void (*_previous)(long, const char*);
};
