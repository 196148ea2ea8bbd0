// tavisk -audio on real audio files: the sound track as ffprobe/ffmpeg see
// it, its PCM bytes against the source converted by ffmpeg, and one chunk
// after every video frame.
#include <Kw/messages>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "AudioSlices.h"
#include "MovieAtomBytes.h"
#include "MovieProbe.h"
#include "RunTavisk.h"
#include "TestSupport.h"
#include "Unprivileged.h"

using namespace testsupport;

namespace {

// unset is separate from env because the device test needs a run where V_AUDIO is absent, which an
// entry with an empty value would not give.
RunResult tavisk(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                 const std::vector<std::string>& unset = {}) {
    RunOptions options;
    options.setEnv = std::move(env);
    options.unsetEnv = unset;
    return runTavisk(args, options);
}

// A fixed device choice keeps standard error the same on every machine.
const std::map<std::string, std::string> kAlsa = {{"V_AUDIO", "alsa"}};

// Must return void for ASSERT_EQ to compile. The ASSERT leaves this function alone: the calling
// test is marked failed but runs on, so later failures may only follow from a tool that did not
// run.
void mustRun(const std::vector<std::string>& argv) {
    RunResult result = run(argv);
    ASSERT_EQ(result.status, 0) << argv[0] << ": " << result.err;
}

// Numbers start at 1 and carry no leading zeros. With 12 frames, order by text would give f1, f10,
// f11, f12, f2, so comparing against this list also checks that the command orders by number.
std::vector<std::string> frameNames(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    return names;
}

// The complete standard error of a run without messages, meant for an exact comparison. The
// pattern appears with its directory, the frames by bare name, as the frame loop prints them.
std::string expectedStderr(const std::string& pattern, int frames) {
    std::string text = "image_path=" + pattern + "\n";
    for (const auto& name : frameNames(frames)) text += "Adding " + name + "\n";
    return text;
}

// How the command prints an error chain of these texts (newest first), up
// to the texts of any older messages: wrapped as the chain wraps them, so
// that a long path may take two lines.
std::string printedErrors(const std::vector<std::string>& newestFirst) {
    KwMessageChain chain;
    // Walked from the back, since the chain's newest message must be the one added last.
    for (auto text = newestFirst.rbegin(); text != newestFirst.rend(); ++text) chain.addError(text->c_str());
    std::string printed = KwMessagesToStr(chain.newest()).cStr();
    // Without that last newline the result can serve as a prefix when older messages follow in the
    // same chain.
    return printed.substr(0, printed.size() - 1);  // the empty line that ends the chain
}

// The bytes of the audio after each video sample, up to the next one.
std::vector<long> chunkBytesAfterEachFrame(const std::string& movie) {
    // Stream 0 is the video: each of its packets opens an entry at 0, and packets of other streams
    // add to the latest entry. The sum makes the result independent of how many packets the probe
    // splits a chunk into. Packets video, audio 4000, audio 3352, video give {7352, 0}; the 0
    // stands for a frame without a chunk. Sound ahead of the first frame is not counted.
    std::vector<long> chunks;
    for (const Packet& p : packetsInFileOrder(movie)) {
        if (p.stream == 0) chunks.push_back(0);
        else if (!chunks.empty()) chunks.back() += p.size;
    }
    return chunks;
}

// Lowest byte first, as RIFF stores its numbers: 602 (0x25A) becomes 5A 02 00 00.
void appendLittleEndian32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A Broadcast Wave file: the WAVE file with a "bext" chunk before its data.
void addBroadcastChunk(const std::string& path) {
    std::string wave = readFile(path);
    std::string bext = "bext";
    appendLittleEndian32(bext, 602);
    // The body's length must equal the size written just before it. It is even, so RIFF asks for
    // no padding byte after it.
    std::string body(602, '\0');
    // Replaces exactly as many bytes as the text has, 11, so the body keeps its length.
    body.replace(0, 11, "tavisk test");
    bext += body;
    // Offset 36. It is right only for a file whose "fmt " chunk has a 16-byte body, which the
    // 16-bit stereo case provides; the check below confirms where that chunk begins, not how long
    // it is.
    size_t fmtEnd = 12 + 8 + 16;  // RIFF header, then the 16-byte "fmt " chunk
    ASSERT_EQ(wave.compare(12, 4, "fmt "), 0);
    wave.insert(fmtEnd, bext);
    std::string riffSize;
    // Taken after the insertion: the RIFF size counts everything behind its own 8-byte header, so
    // it grows by 610, the chunk's 8-byte header and its 602 bytes.
    appendLittleEndian32(riffSize, static_cast<uint32_t>(wave.size() - 8));
    wave.replace(4, 4, riffSize);
    writeFile(path, wave);
}

// One source file and the track expected from it. The two can differ in width: a 24-bit source is
// expected as 4 bytes per sample. seconds against frames / fps decides whether the sound outlasts
// the video.
struct SoundCase {
    const char* name;
    std::vector<std::string> soxFormat;  // sox options for the file it makes
    const char* file;                    // name of the audio file
    double seconds;
    // Kept as text so that the command gets it verbatim; the test parses the same text for its own
    // slices.
    const char* fps;
    int frames;
    const char* codec;
    const char* tag;
    int rate;
    int channels;
    int bytesPerSample;  // in the movie
    const char* rawFormat;  // ffmpeg's name of the track's PCM format
    bool broadcast;
};

}  // namespace

// Runs the command end to end and compares the track with ffmpeg's conversion of the same source.
// The expected lengths come from audioSliceStart itself; the literal values are pinned in
// FirstChunksAt44100HzAnd24Fps.
TEST(AudioChunks, SoundTrackHoldsTheSamplesOfTheVideosTime) {
    const SoundCase cases[] = {
        {"44100 Hz stereo 16-bit, longer than the video", {"-r", "44100", "-c", "2", "-b", "16"},
         "a.wav", 1.0, "24", 12, "pcm_s16le", "sowt", 44100, 2, 2, "s16le", false},
        {"48000 Hz mono 8-bit, shorter than the video", {"-r", "48000", "-c", "1", "-b", "8", "-e", "unsigned"},
         "a.wav", 0.2, "29.97", 12, "pcm_u8", "raw ", 48000, 1, 1, "u8", false},
        {"48000 Hz 24-bit, read as 32-bit", {"-r", "48000", "-c", "2", "-b", "24"},
         "a.wav", 0.3, "25", 10, "pcm_s32le", "sowt", 48000, 2, 4, "s32le", false},
        {"32-bit mono", {"-r", "22050", "-c", "1", "-b", "32"},
         "a.wav", 0.5, "24", 12, "pcm_s32le", "sowt", 22050, 1, 4, "s32le", false},
        {"6 channels", {"-r", "48000", "-c", "6", "-b", "16"},
         "a.wav", 0.4, "25", 10, "pcm_s16le", "sowt", 48000, 6, 2, "s16le", false},
        {"AIFF, big-endian samples", {"-r", "44100", "-c", "2", "-b", "16"},
         "a.aiff", 0.5, "24", 12, "pcm_s16le", "sowt", 44100, 2, 2, "s16le", false},
        {"Broadcast Wave", {"-r", "48000", "-c", "2", "-b", "16"},
         "a.wav", 0.5, "25", 10, "pcm_s16le", "sowt", 48000, 2, 2, "s16le", true},
        {"96000 Hz stereo 16-bit, in the LPCM form", {"-r", "96000", "-c", "2", "-b", "16"},
         "a.wav", 0.3, "25", 10, "pcm_s16le", "lpcm", 96000, 2, 2, "s16le", false},
        {"88200 Hz mono 8-bit, in the LPCM form", {"-r", "88200", "-c", "1", "-b", "8", "-e", "unsigned"},
         "a.wav", 0.3, "25", 10, "pcm_u8", "lpcm", 88200, 1, 1, "u8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case: f#.jpg takes every matching file, so f11.jpg and f12.jpg
        // of a 12-frame case would otherwise join a 10-frame one.
        TempDir dir;
        makeJpegSequence(dir.path(), "f", ".jpg", 1, c.frames, 32, 24);
        std::string audio = dir.file(c.file);
        std::vector<std::string> sox{"sox", "-n"};
        // The format options have to stand before the output file's name to apply to it; effects
        // follow the name.
        sox.insert(sox.end(), c.soxFormat.begin(), c.soxFormat.end());
        // A sweep instead of a steady tone: its samples change character over time, so a slice
        // taken from the wrong place does not match by chance.
        sox.insert(sox.end(), {audio, "synth", std::to_string(c.seconds), "sine", "300-3000", "vol", "0.7"});
        mustRun(sox);
        if (c.broadcast) addBroadcastChunk(audio);

        std::string movie = dir.file("out.mov");
        std::string pattern = dir.file("f#.jpg");
        auto result = tavisk({"-fps", c.fps, "-audio", audio, pattern, movie}, kAlsa);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, expectedStderr(pattern, c.frames));

        auto streams = probeStreams(movie);
        // Fatal, because both entries are indexed below. The video must be stream 0, which
        // chunkBytesAfterEachFrame relies on too.
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0].codecName, "mjpeg");
        EXPECT_EQ(streams[0].frameCount, c.frames);
        EXPECT_EQ(streams[1].codecType, "audio");
        EXPECT_EQ(streams[1].codecName, c.codec);
        EXPECT_EQ(streams[1].codecTag, c.tag);
        EXPECT_EQ(streams[1].sampleRate, c.rate);
        EXPECT_EQ(streams[1].channels, c.channels);

        // Converted to the track's own layout, so bytes can be compared directly even for the
        // big-endian AIFF and the 24-bit source.
        std::string source = decodedSound(audio, c.rawFormat);
        long frameBytes = static_cast<long>(c.channels) * c.bytesPerSample;
        long sourceFrames = static_cast<long>(source.size()) / frameBytes;
        // Single precision like RunSettings::frameRate; a double 29.97 is another value and could
        // move a slice's rounded-up start.
        float fps = std::stof(c.fps);

        std::vector<long> expectedChunks;
        for (int j = 0; j < c.frames; ++j) {
            // Both ends are clamped to the source's length, which gives a short last slice and
            // then empty ones. The 0.2 s case has 9600 sample frames at 29.97 fps: frame 5 would
            // cover 8009 to 9610 and gets 1591, and frames 6 to 11 get 0.
            long begin = std::min<long>(audioSliceStart(c.rate, fps, j), sourceFrames);
            long end = std::min<long>(audioSliceStart(c.rate, fps, j + 1), sourceFrames);
            expectedChunks.push_back((end - begin) * frameBytes);
        }
        EXPECT_EQ(chunkBytesAfterEachFrame(movie), expectedChunks);
        // Adjacent slices share their boundary, so all chunks together are one unbroken prefix of
        // the source, ending at the start of the frame after the last.
        long kept = std::min<long>(audioSliceStart(c.rate, fps, c.frames), sourceFrames) * frameBytes;
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary data.
        EXPECT_TRUE(streamBytes(movie, "a:0") == source.substr(0, static_cast<size_t>(kept)));
        // The frames stay exactly the frame files.
        std::string frames;
        for (const auto& name : frameNames(c.frames)) frames += readFile(dir.file(name));
        EXPECT_TRUE(streamBytes(movie, "v:0") == frames);
        EXPECT_EQ(decodeErrors(movie), "");
    }
}

// The sample tables that a 44100 Hz stereo 16-bit track of these chunks
// (sample frames each) at these offsets has.
std::string soundTables(const std::vector<long>& chunks, const std::vector<long>& offsets) {
    // The four zero bytes that open each of these tables: one version byte and three of flags.
    const std::string versionAndFlags(4, '\0');
    long total = 0;
    std::string runs, runCount;
    for (size_t i = 0; i < chunks.size(); ++i) {
        total += chunks[i];
        // Chunk numbers count from 1. Chunks of 1838, 1838 and 1837 would give two entries,
        // starting at chunks 1 and 3; the alternating 1838, 1837, 1838, 1837 gives four. Each
        // entry is 12 bytes, hence the division below.
        if (i == 0 || chunks[i] != chunks[i - 1])  // a run of equal chunks is one entry
            runs += u32Bytes(i + 1) + u32Bytes(chunks[i]) + u32Bytes(1);  // first chunk, samples, description
    }
    std::string offsetEntries;
    // Offsets are 64 bits wide, high word first. The high word is fixed at 0, so this serves
    // movies below 4 GiB only.
    for (long offset : offsets) offsetEntries += u32Bytes(0) + u32Bytes(offset);
    // Without any chunk, "stsc" and "co64" have no entries, but "stts" is still expected to have
    // its one entry, {0, 1}.
    return atom("stts", versionAndFlags + u32Bytes(1) + u32Bytes(total) + u32Bytes(1)) +  // {total, 1}
           atom("stsc", versionAndFlags + u32Bytes(runs.size() / 12) + runs) +
           atom("stsz", versionAndFlags + u32Bytes(1) + u32Bytes(total)) +  // every sample 1, count
           atom("co64", versionAndFlags + u32Bytes(offsets.size()) + offsetEntries);
}

// The sound track ends where the audio ends: frames after it get no chunk,
// since a chunk of 0 samples is one that readers refuse. Audio that covers
// every frame gives a chunk after each.
TEST(AudioChunks, SoundTrackEndsWhereTheAudioEnds) {
    const struct {
        const char* name;
        std::vector<std::string> soxEffect;
        int frames;
    } cases[] = {
        {"audio longer than the video", {"synth", "1", "sine", "300-3000"}, 4},
        {"audio shorter than the video", {"synth", "0.1", "sine", "300-3000"}, 6},
        {"a WAVE file without samples", {"trim", "0", "0"}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        makeJpegSequence(dir.path(), "f", ".jpg", 1, c.frames, 32, 24);
        std::string audio = dir.file("a.wav");
        std::vector<std::string> sox{"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", audio};
        sox.insert(sox.end(), c.soxEffect.begin(), c.soxEffect.end());
        mustRun(sox);
        const std::string source = decodedSound(audio, "s16le");

        std::string movie = dir.file("out.mov");
        // No -fps here, so the run uses the default of 24, which the 24.0f in the slices below has
        // to match.
        auto result = tavisk({"-audio", audio, dir.file("f#.jpg"), movie}, kAlsa);
        ASSERT_EQ(result.status, 0) << result.err;

        auto streams = probeStreams(movie);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1].codecName, "pcm_s16le");
        EXPECT_EQ(decodeWarnings(movie).find("STSC"), std::string::npos) << decodeWarnings(movie);

        // Four bytes per sample frame: two channels of 16 bits.
        const long sourceFrames = static_cast<long>(source.size()) / 4;
        std::vector<long> chunks, offsets;
        long offset = 8;  // behind the "mdat" header
        for (int j = 0; j < c.frames; ++j) {
            // The frame's JPEG precedes its chunk, so its size is added before the chunk's offset
            // is recorded, and also for frames that get no chunk.
            offset += static_cast<long>(readFile(dir.file("f" + std::to_string(j + 1) + ".jpg")).size());
            long begin = std::min<long>(audioSliceStart(44100, 24.0f, j), sourceFrames);
            long end = std::min<long>(audioSliceStart(44100, 24.0f, j + 1), sourceFrames);
            // An empty slice must leave no trace in the tables. The 0.1 s source has 4410 sample
            // frames, giving chunks of 1838, 1837 and 735 and nothing for the last three frames.
            if (end == begin) continue;
            chunks.push_back(end - begin);
            offsets.push_back(offset);
            offset += 4 * (end - begin);
        }
        const long kept = std::min<long>(audioSliceStart(44100, 24.0f, c.frames), sourceFrames);
        EXPECT_TRUE(decodedSound(movie, "s16le") == source.substr(0, static_cast<size_t>(4 * kept)));
        std::string stbl = trackAtom(readFile(movie), 1, "mdia/minf/stbl").bytes;
        // The "stsd" atom comes first inside "stbl", so its size field is at offset 8, behind the
        // "stbl" header. Comparing everything from its end onwards also fixes the order of the
        // tables and that nothing follows "co64".
        size_t tablesStart = 8 + u32At(stbl, 8);  // behind the "stsd" atom
        EXPECT_TRUE(stbl.substr(tablesStart) == soundTables(chunks, offsets));
    }
}

TEST(AudioChunks, FirstChunksAt44100HzAnd24Fps) {
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 4, 32, 24);
    mustRun({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", dir.file("a.wav"), "synth", "1", "sine", "440"});
    std::string movie = dir.file("out.mov");
    auto result = tavisk({"-audio", dir.file("a.wav"), dir.file("f#.jpg"), movie}, kAlsa);
    ASSERT_EQ(result.status, 0) << result.err;
    // A frame lasts 1837.5 sample frames, so rounding up puts the starts at 0, 1838, 3675, 5513
    // and 7350. Written as literals to check the slice rule independently of audioSliceStart.
    EXPECT_EQ(chunkBytesAfterEachFrame(movie), (std::vector<long>{1838 * 4, 1837 * 4, 1838 * 4, 1837 * 4}));
}

TEST(AudioChunks, TheLastAudioOptionCounts) {
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 2, 32, 24);
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("b.wav"), "synth", "1", "sine", "440"});
    std::string movie = dir.file("out.mov");
    // The first path names no file: opening it would end the run with status 1. The rate of 8000
    // Hz then identifies b.wav as the source.
    auto result = tavisk({"-audio", dir.file("missing.wav"), "-audio", dir.file("b.wav"), dir.file("f#.jpg"), movie},
                         kAlsa);
    ASSERT_EQ(result.status, 0) << result.err;
    auto streams = probeStreams(movie);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].sampleRate, 8000);
}

TEST(AudioChunks, AudioFilesThatCannotBeUsedStopBeforeTheMovie) {
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 2, 32, 24);
    writeFile(dir.file("text.wav"), "this is no sound at all, just some words in a file\n");
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "64", "-e", "floating-point", dir.file("double.wav"),
             "synth", "0.1", "sine", "440"});
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("cut.wav"), "synth", "0.1", "sine", "440"});
    // 30 bytes end inside the "fmt " chunk's body, which starts at byte 20, so the header itself
    // is incomplete.
    writeFile(dir.file("cut.wav"), readFile(dir.file("cut.wav")).substr(0, 30));
    struct Case {
        std::string file;
        std::vector<std::string> messages;  // newest first; the audio library's own texts left out
    };
    const Case cases[] = {
        {dir.file("missing.wav"), {"Unable to open \"" + dir.file("missing.wav") + "\".", "File does not exist."}},
        {dir.file("text.wav"), {"Unable to open audio sample file."}},
        {dir.file("double.wav"), {"Unable to read audio sample file.", "Unsupported sample width (64 bits)."}},
        {dir.file("cut.wav"), {"Unable to open audio sample file."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string movie = dir.file("out.mov");
        auto result = tavisk({"-audio", c.file, dir.file("f#.jpg"), movie}, kAlsa);
        EXPECT_EQ(result.status, 1);
        // "Adding f1.jpg" is expected even though no movie comes about, because the audio file is
        // opened while the first frame is handled.
        std::string start = "image_path=" + dir.file("f#.jpg") + "\nAdding f1.jpg\n" + printedErrors(c.messages);
        // rfind from position 0 can match only at the start, which makes this a prefix test; the
        // audio library's own texts may follow.
        EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
        // The frame loop checks for errors between opening the audio and creating the writer, so
        // not even an empty movie file may exist.
        EXPECT_FALSE(fileExists(movie));
    }
}

TEST(AudioChunks, MovieThatIsTheAudioFileIsRefused) {
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 2, 32, 24);
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("a.wav"), "synth", "1", "sine", "440"});
    const std::string sound = readFile(dir.file("a.wav"));
    RunOptions options;
    // Running inside the directory allows short relative names, so the message can be compared as
    // a fixed text without the temporary path.
    options.cwd = dir.path();
    options.setEnv = kAlsa;
    auto result = runTavisk({"-audio", "a.wav", "f#.jpg", "a.wav"}, options);
    EXPECT_EQ(result.status, 1);
    // No "Adding" line: the inputs are compared with the movie before the first frame is handled.
    EXPECT_EQ(result.err, "image_path=f#.jpg\n\n\nERROR: Couldn't create a.wav: it is the audio file a.wav.\n\n");
    // Creating the movie would have emptied the file, so the unchanged bytes show that the refusal
    // came first.
    EXPECT_TRUE(readFile(dir.file("a.wav")) == sound);
}

TEST(AudioChunks, AudioDeviceChoiceDoesNotOpenADevice) {
    // The fallback message depends on whether the machine has this device, so the expectation is
    // chosen at run time. F_OK asks only whether the path exists and opens nothing.
    const bool hasDsp = ::access("/dev/dsp", F_OK) == 0;
    const std::string fallback = hasDsp ? "" : "No /dev/dsp -- falling back to ALSA\n";
    struct Case {
        const char* value;  // null: unset
        std::string afterFirstFrame;
        int status;
    };
    const Case cases[] = {
        {nullptr, fallback, 0},
        {"oss", fallback, 0},
        {"alsa", "", 0},
        {"pulse", "Invalid value for environment variable V_AUDIO\n  valid values are: oss alsa\n", 1},
    };
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 2, 32, 24);
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("a.wav"), "synth", "1", "sine", "440"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        if (c.value) env["V_AUDIO"] = c.value;
        else unset.push_back("V_AUDIO");
        std::string pattern = dir.file("f#.jpg");
        auto result = tavisk({"-audio", dir.file("a.wav"), pattern, dir.file("out.mov")}, env, unset);
        EXPECT_EQ(result.status, c.status);
        // The device choice is examined when the audio file is opened, so its message falls
        // between the two "Adding" lines; an invalid value ends the run there.
        std::string expected = "image_path=" + pattern + "\nAdding f1.jpg\n" + c.afterFirstFrame;
        if (c.status == 0) expected += "Adding f2.jpg\n";
        EXPECT_EQ(result.err, expected);
    }
}

TEST(AudioChunks, LongRunsKeepCuttingCorrectSlices) {
    // More than 44739 frames at 48000 Hz: the sample position no longer fits
    // 32 bits. Tiny identical frames and 1000 fps keep the files small.
    const int frames = 44800;
    TempDir dir;
    makeJpegSequence(dir.path(), "src", ".jpg", 1, 1, 8, 8);
    // Hard links give each frame a name without copying data. The source is called src1.jpg
    // because the pattern f#.jpg matches whole names and so leaves it out.
    for (int i = 1; i <= frames; ++i)
        ASSERT_EQ(::link(dir.file("src1.jpg").c_str(), dir.file("f" + std::to_string(i) + ".jpg").c_str()), 0);
    // 50 s of sound exceed the 44.8 s of video, so every frame has a full slice. One channel of 8
    // bits makes a sample frame one byte, so chunk sizes in bytes compare directly with slice
    // lengths.
    mustRun({"sox", "-n", "-r", "48000", "-c", "1", "-b", "8", "-e", "unsigned", dir.file("a.wav"), "synth",
             "50", "sine", "440"});
    std::string movie = dir.file("out.mov");
    auto result = tavisk({"-fps", "1000", "-audio", dir.file("a.wav"), dir.file("f#.jpg"), movie}, kAlsa);
    // Cut short because standard error has a line for each of the 44800 frames.
    ASSERT_EQ(result.status, 0) << result.err.substr(0, 200);
    std::vector<long> chunks = chunkBytesAfterEachFrame(movie);
    ASSERT_EQ(chunks.size(), static_cast<size_t>(frames));
    // Starts shortly before the limit: 48000 × 44739 = 2147472000 still fits a signed 32-bit
    // number, 48000 × 44740 = 2147520000 does not. The ASSERT stops at the first wrong chunk.
    for (int j = 44700; j < frames; ++j)
        ASSERT_EQ(chunks[j], audioSliceStart(48000, 1000.0f, j + 1) - audioSliceStart(48000, 1000.0f, j)) << j;
    const std::string source = decodedSound(dir.file("a.wav"), "u8");
    long kept = audioSliceStart(48000, 1000.0f, frames);
    // 48 samples for each of 44800 frames, as a literal beside the computed slices.
    EXPECT_EQ(kept, 2150400);
    EXPECT_TRUE(streamBytes(movie, "a:0") == source.substr(0, static_cast<size_t>(kept)));
}

// As `nobody`, who could not replace or remove the device should the run
// ever try.
TEST(AudioChunks, WriteFailureIsAnError) {
    TempDir dir;
    makeJpegSequence(dir.path(), "f", ".jpg", 1, 3, 32, 24);
    mustRun({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", dir.file("a.wav"), "synth", "1", "sine", "440"});
    std::string binary = copyTaviskInto(dir.path());
    // Comes after all files are in place, so that the frames, the sound and the copied binary are
    // all handed over.
    giveToUnprivilegedUser(dir.path());
    expectInUnprivilegedChild([&] {
        RunOptions options;
        options.setEnv = kAlsa;
        // Linux's /dev/full accepts being opened but fails writes with "no space left", so the
        // error arises while writing, not when the movie is created.
        auto result = runTaviskBinary(binary, {"-audio", dir.file("a.wav"), dir.file("f#.jpg"), "/dev/full"}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("\n\nERROR: "), std::string::npos) << result.err;
        // The writer's messages for a failed append and for a failed finish both name the path, so
        // the check does not depend on which write fails first.
        EXPECT_NE(result.err.find("/dev/full"), std::string::npos) << result.err;
    });
}
