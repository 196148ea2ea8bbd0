/*
 * Turns a table of command lines into small movie files on demand. An entry of the table pairs a
 * movie's description with the commands that write it. corpusMovies hands out the descriptions
 * alone, and MovieCorpus::path finds the entry by name, fills in the placeholders and runs the
 * commands in its own temporary directory. A path is remembered once all its commands have
 * succeeded, so asking again costs a map lookup. The files last as long as the MovieCorpus object,
 * whose directory goes with it.
 */
#include "MovieCorpus.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace {

// Two seconds of 160x120 pictures at 24 frames a second, and of stereo
// sound whose channels differ, so that swapped channels show.
const std::string kPictures = "-f lavfi -i testsrc=size=160x120:rate=24:duration=2";
// No shell sees these commands, so the '|' between the two channels reaches ffmpeg as it stands.
// Quotes would not group words either, which is why the expression must stay free of spaces.
const std::string kSound = "-f lavfi -i aevalsrc=sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=44100:d=2";
// -y matters after a failed attempt: the movie is not remembered then, and the next request writes
// over whatever files were left.
const std::string kFfmpeg = "ffmpeg -nostdin -v error -y ";
// Left open at the end: the sound codec's name must follow directly.
const std::string kMjpegWith = kFfmpeg + kPictures + " " + kSound + " -c:v mjpeg -c:a ";

// 48 buffers of one picture each at 24 a second make 2 seconds, as long as ffmpeg's pictures.
const std::string kGstPictures =
    "videotestsrc num-buffers=48 ! video/x-raw,width=160,height=120,framerate=24/1 ! jpegenc";
// 20 buffers of 4410 samples are 88200 samples, at 44100 a second again 2 seconds.
const std::string kGstSound =
    "audiotestsrc num-buffers=20 samplesperbuffer=4410 ! audio/x-raw,format=S16LE,rate=44100,channels=2";
const std::string kGst = "gst-launch-1.0 -q ";

struct Recipe {
    CorpusMovie movie;
    // Run in turn; "{out}" stands for the movie's path, "{tavisk}" for the
    // command's. Words are split at spaces.
    std::vector<std::string> commands;
};

// pcm("s16le") ends in "-c:a pcm_s16le {out}". The placeholder has to stay last, because the edit
// list recipe appends ".source.mov" to the result to name its intermediate file.
std::string pcm(const std::string& codec) { return kMjpegWith + "pcm_" + codec + " {out}"; }

// The movie's fields are given by position: name, fragmented, pcmBits, compressedSound. The table
// is built on the first call and lives until the program ends, so references into it stay valid.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> table = {
        {{"gst-jpeg.mov"}, {kGst + kGstPictures + " ! qtmux ! filesink location={out}"}},
        {{"gst-jpeg-pcm16.mov", false, 16},
         {kGst + kGstPictures + " ! qtmux name=mux ! filesink location={out} " + kGstSound + " ! mux."}},
        {{"gst-faststart-pcm16.mov", false, 16},
         {kGst + kGstPictures + " ! qtmux faststart=true name=mux ! filesink location={out} " + kGstSound +
          " ! mux."}},
        {{"ffmpeg-mjpeg.mov"}, {kFfmpeg + kPictures + " -c:v mjpeg {out}"}},
        {{"ffmpeg-mjpeg.mp4"}, {kFfmpeg + kPictures + " -c:v mjpeg {out}"}},
        {{"ffmpeg-h264-aac.mov", false, 0, true},
         {kFfmpeg + kPictures + " " + kSound + " -c:v libx264 -pix_fmt yuv420p -g 12 -c:a aac {out}"}},
        {{"ffmpeg-h264-aac.mp4", false, 0, true},
         {kFfmpeg + kPictures + " " + kSound + " -c:v libx264 -pix_fmt yuv420p -g 12 -c:a aac {out}"}},
        {{"ffmpeg-h264-aac-faststart.mp4", false, 0, true},
         {kFfmpeg + kPictures + " " + kSound +
          " -c:v libx264 -pix_fmt yuv420p -g 12 -c:a aac -movflags +faststart {out}"}},
        {{"ffmpeg-pcm-u8.mov", false, 8}, {pcm("u8")}},
        {{"ffmpeg-pcm-s16le.mov", false, 16}, {pcm("s16le")}},
        {{"ffmpeg-pcm-s16be.mov", false, 16}, {pcm("s16be")}},
        {{"ffmpeg-pcm-s24le.mov", false, 24}, {pcm("s24le")}},
        {{"ffmpeg-pcm-s32le.mov", false, 32}, {pcm("s32le")}},
        {{"ffmpeg-pcm-f32le.mov", false, 32}, {pcm("f32le")}},
        {{"ffmpeg-pcm-f64le.mov", false, 64}, {pcm("f64le")}},
        {{"ffmpeg-pcm-mulaw.mov", false, 8}, {pcm("mulaw")}},
        {{"ffmpeg-pcm-alaw.mov", false, 8}, {pcm("alaw")}},
        // Raw pictures are large: one second of them.
        {{"ffmpeg-raw-rgb24.mov"}, {kFfmpeg + kPictures + " -t 1 -c:v rawvideo -pix_fmt rgb24 {out}"}},
        {{"ffmpeg-timecode.mov"}, {kFfmpeg + kPictures + " -c:v mjpeg -timecode 01:00:00:00 {out}"}},
        // Delaying a copy's start puts an empty edit ahead of each track's media.
        {{"ffmpeg-edit-list.mov", false, 16},
         {pcm("s16le") + ".source.mov", kFfmpeg + "-itsoffset 0.5 -i {out}.source.mov -c copy {out}"}},
        // A copy that starts inside the media: edits that skip its first part.
        {{"ffmpeg-edit-list-cut.mp4", false, 0, true},
         {kFfmpeg + kPictures + " " + kSound + " -c:v libx264 -pix_fmt yuv420p -g 12 -c:a aac {out}.source.mp4",
          kFfmpeg + "-ss 0.45 -i {out}.source.mp4 -c copy {out}"}},
        {{"ffmpeg-fragmented.mov", true, 16},
         {kMjpegWith + "pcm_s16le -movflags frag_keyframe+empty_moov {out}"}},
        {{"ffmpeg-metadata.mov"},
         {kFfmpeg + kPictures + " -c:v mjpeg -metadata title=Corpus -metadata artist=Someone"
                                " -metadata comment=Made_for_the_tests {out}"}},
        {{"tavisk-pcm16.mov", false, 16},
         {kFfmpeg + kPictures + " -q:v 5 -start_number 1 {out}-img%d.jpg",
          kFfmpeg + "-f lavfi -i aevalsrc=sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=48000:d=2 -c:a pcm_s16le "
                    "{out}.wav",
          "{tavisk} -audio {out}.wav {out}-img#.jpg {out}"}},
    };
    return table;
}

// The search goes on behind the inserted text, so a replacement that itself contains the mark is
// not replaced again. The mark must not be empty, or the loop would not end.
std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// The command is split first and the placeholders are filled in afterwards, so a path with a space
// in it stays one argument: "location={out}" remains a single word whatever the path holds.
std::vector<std::string> words(const std::string& command, const std::string& out, const std::string& tavisk) {
    std::vector<std::string> argv;
    std::istringstream in(command);
    std::string word;
    while (in >> word) argv.push_back(replaced(replaced(word, "{out}", out), "{tavisk}", tavisk));
    return argv;
}

// The name is the only key, so names in the table must be unique: the first match wins.
const Recipe& recipeOf(const std::string& name) {
    for (const Recipe& recipe : recipes())
        if (recipe.movie.name == name) return recipe;
    throw std::invalid_argument("no corpus movie " + name);
}

}  // namespace

const std::vector<CorpusMovie>& corpusMovies() {
    static const std::vector<CorpusMovie> movies = [] {
        std::vector<CorpusMovie> all;
        for (const Recipe& recipe : recipes()) all.push_back(recipe.movie);
        return all;
    }();
    return movies;
}

// Nothing is made yet. The commands later run inside the temporary directory, so a relative path
// with a slash in it would be looked up from there, not from where the tests were started.
MovieCorpus::MovieCorpus(std::string taviskBinary) : _tavisk(std::move(taviskBinary)) {}

std::string MovieCorpus::path(const CorpusMovie& movie) {
    auto made = _made.find(movie.name);
    if (made != _made.end()) return made->second;
    std::string out = _dir.file(movie.name);
    RunOptions options = homeIn(_dir);
    options.cwd = _dir.path();
    options.setEnv["VORSK_PLUGINS"] = "";
    // The order counts, since later commands read what earlier ones wrote: the cut movie is copied
    // from the {out}.source.mp4 of the command before it.
    for (const std::string& command : recipeOf(movie.name).commands) {
        std::vector<std::string> argv = words(command, out, _tavisk);
        RunResult result = run(argv, options);
        // Throwing here leaves the movie out of _made, so the next request starts again from the
        // first command.
        if (result.status != 0)
            throw std::runtime_error(argv[0] + " could not make " + movie.name + ": " + result.err + result.out);
    }
    _made[movie.name] = out;
    return out;
}

}  // namespace testsupport
