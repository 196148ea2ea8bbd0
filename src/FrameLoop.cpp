#include "FrameLoop.h"

#include <Kw/array>
#include <Kw/files>
#include <Kw/messages>
#include <Kw/str>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "AudioChunks.h"
#include "FrameFile.h"
#include "KwFindImageSequence.h"
#include "KwMovieWriter.h"
#include "KwReadImage.h"

namespace {

const int kJpegQuality = 90;

// Prints what waits on the process-wide chain; an error ends the run. A
// movie already begun is left as written so far.
void check() {
    if (KwFlushGlobalMessages()) std::exit(1);
}

[[noreturn]] void stop(const KwStr& text) {
    std::fputs(text.cStr(), stderr);
    std::exit(1);
}

KwStr patternDirectory(const char* pattern) {
    KwStr directory = KwDirName(pattern);
    return directory.isNull() ? KwStr(".") : directory;
}

KwStr patternFileName(const char* pattern) {
    KwStr name = KwBaseName(pattern);
    return name.isNull() ? KwStr("") : name;
}

// The "/" is added even when the directory ends with one.
KwStr framePath(const KwStr& directory, const KwStr& name) { return directory + "/" + name; }

// Only the size is wanted; a failure waits on the chain for the next check.
bool learnPictureSize(const KwStr& path, int* width, int* height) {
    uint32_t* pixels = KwReadImage(path.cStr(), width, height);
    delete[] pixels;
    return pixels != nullptr;
}

// The track's frames are "jpeg": a first frame of another format that a
// reader still decoded would make a movie that no player shows. Waits on
// the chain like a failed decode.
void refuseOtherPictureFormat(const FrameFile& frame, const KwStr& path) {
    if (!frame.startsAsJpeg())
        KwAddGlobalErrorStr("Frame " + path + " is not a JPEG image.");
}

void openFrame(FrameFile& frame, const KwStr& path) {
    switch (frame.open(path)) {
    case FrameFile::Opened:
        return;
    case FrameFile::CannotOpen:
        stop("Couldn't open " + path + "\n");
    case FrameFile::NotAFile:
        KwAddGlobalErrorStr("Couldn't read " + path + ": it is no regular file.");
        break;
    case FrameFile::TooLarge:
        KwAddGlobalErrorStr("Frame " + path + " is 2 GiB or larger; a movie sample cannot hold it.");
        break;
    }
    check();
}

bool sameFile(const struct stat& file, const char* path) {
    struct stat other;
    return stat(path, &other) == 0 && other.st_dev == file.st_dev && other.st_ino == file.st_ino;
}

// Creating the movie empties its file: were that file one of the inputs,
// the input would be lost and the movie would copy its own beginning.
void refuseMovieOverInputs(const RunSettings& settings, const KwStr& directory, const KwArray<KwStr>& frames) {
    struct stat movie;
    if (stat(settings.moviePath, &movie) != 0) return;  // a file still to come is no input
    const KwStr start = KwStr("Couldn't create ") + settings.moviePath + ": it is ";
    if (settings.audioPath && sameFile(movie, settings.audioPath)) {
        KwAddGlobalErrorStr(start + "the audio file " + settings.audioPath + ".");
    } else {
        for (int j = 0; j < frames.size(); ++j) {
            KwStr path = framePath(directory, frames[j]);
            if (!sameFile(movie, path.cStr())) continue;
            KwAddGlobalErrorStr(start + "the frame " + path + ".");
            break;
        }
    }
    check();
}

// Created at the first frame, once the picture size is known and the audio
// file, if any, is open: the sound track takes the audio file's format.
std::unique_ptr<KwMovieWriter> createWriter(const RunSettings& settings, int width, int height,
                                            const AudioChunks& audio) {
    bool sound = audio.isOpen();
    auto writer = std::make_unique<KwMovieWriter>(
        settings.moviePath, width, height, kJpegQuality, sound ? audio.channels() : 0,
        settings.frameRate, sound ? audio.sampleRate() : 0, sound ? audio.bytesPerSample() : 0);
    check();
    return writer;
}

}  // namespace

int runFrameLoop(const RunSettings& settings) {
    KwStr directory = patternDirectory(settings.imagePattern);
    KwStr fileName = patternFileName(settings.imagePattern);
    KwDArray<KwStr> frames;
    KwFindImageSequence(directory.cStr(), fileName.cStr(), -1, -1, 1, &frames, nullptr);
    if (frames.size() == 0) stop("No matching images.\n");
    refuseMovieOverInputs(settings, directory, frames);

    AudioChunks audio(settings.frameRate);
    std::unique_ptr<KwMovieWriter> writer;
    FrameFile frame;
    int width = 0, height = 0;
    for (int j = 0; j < frames.size(); ++j) {
        std::fprintf(stderr, "Adding %s\n", frames[j].cStr());
        KwStr path = framePath(directory, frames[j]);
        bool decoded = j == 0 && learnPictureSize(path, &width, &height);
        openFrame(frame, path);
        if (decoded) refuseOtherPictureFormat(frame, path);
        if (j == 0) {
            if (settings.audioPath) audio.open(settings.audioPath);
            // A first frame that did not decode ends the run before the
            // movie is created: an older movie of that name stays as it was.
            check();
            writer = createWriter(settings, width, height, audio);
        }
        writer->writeFrameFromFile(frame.descriptor(), frame.size());
        if (audio.isOpen()) audio.appendAfterFrame(j, *writer);
        check();
    }
    writer.reset();  // writes the movie header behind the media data
    check();
    return 0;
}
