// The command's front door, run as the real binary: every invocation form
// and every way the command line can be refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunTavisk.h"
#include "TestSupport.h"

namespace {

// The text has no blank line in front. The cases add one where the program prints it, because
// whole outputs are compared.
const std::string kVersion =
    "VERSION\n"
    "  0.2.3\n"
    "\n"
    "RELEASED\n"
    "  October 31, 2023\n"
    "\n"
    "Copyright (c) 2014-2023 Pennrake.\n"
    "All rights in this program are held by Pennrake.\n"
    "\n";

const std::string kUsage =
    "\n"
    "USAGE\n"
    "  tavisk -v\n"
    "    Show the version info.\n"
    "\n"
    "  tavisk -changes\n"
    "    Shows the change history\n"
    "\n"
    "  tavisk [<options>] <image pattern> <movie filename>\n"
    "    Creates a quicktime file from jpeg images.\n"
    "\n"
    "OPTIONS\n"
    "  -fps <frame rate>\n"
    "  -audio <audio file>\n";

const std::string kChanges =
    "2023-10-31  0.2.3  Fixed bug with using audio.\n"
    "2021-10-27  0.2.2  Fixed bug in stackwrap script.\n"
    "                   Updated copyright year.\n"
    "2018-06-06  0.2.1  Added -changes option.\n"
    "2014-12-04  0.2.0  Added Pennrake copyright.\n";

const std::string kNotEnough = "Not enough parameters given.\n";
const std::string kInvalidRate = "Invalid frame rate\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

}  // namespace

// -v and -changes are commands only when they stand alone. Before other arguments -v is taken as
// the image pattern, so "-v x" gets as far as the check for '#', and "-v x y" has one argument too
// many. The image_path line comes before both of these checks.
TEST(CommandLine, EndsWithExactTextsAndStatus) {
    // A rate is checked as soon as it is read, so "-fps -5" is refused for its rate although the
    // pattern and movie are missing too. The rate has single precision: 1e-50 becomes 0 there, and
    // 1e39 lies above the largest value, about 3.4e38. Each -fps is checked, so a good one does
    // not cover a bad one after it.
    const Case cases[] = {
        {"no argument", {}, kUsage + "\n" + kVersion, "", 0},
        {"version", {"-v"}, "\n" + kVersion, "", 0},
        {"changes", {"-changes"}, "\n" + kChanges + "\n", "", 0},
        {"version among others", {"-v", "x", "y"}, "", "image_path=-v\nToo many parameters given.\n", 1},
        {"version as a pattern", {"-v", "x"}, "", "image_path=-v\nNo '#' found in pattern.\n", 1},
        {"lone pattern", {"img#.jpg"}, "", kNotEnough, 1},
        {"lone -fps", {"-fps"}, "", kNotEnough, 1},
        {"lone -audio", {"-audio"}, "", kNotEnough, 1},
        {"option without value after another", {"-fps", "25", "-audio"}, "", kNotEnough, 1},
        {"options use up the arguments", {"-fps", "25", "-audio", "a.wav"}, "", kNotEnough, 1},
        {"one argument after options", {"-fps", "25", "img#.jpg"}, "", kNotEnough, 1},
        {"option after the pattern", {"img#.jpg", "out.mov", "-fps", "30"}, "",
         "image_path=img#.jpg\nToo many parameters given.\n", 1},
        {"negative rate checked before counting", {"-fps", "-5"}, "", kInvalidRate, 1},
        {"zero rate", {"-fps", "0", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"rate that is no number", {"-fps", "abc", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"rate that narrows to zero", {"-fps", "1e-50", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"nan rate", {"-fps", "nan", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"infinite rate", {"-fps", "inf", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"rate too large for single precision", {"-fps", "1e39", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
        {"bad rate after a good one", {"-fps", "25", "-fps", "-1", "a#.jpg", "m.mov"}, "", kInvalidRate, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = runTavisk(c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, c.status);
    }
}

// These command lines pass every check of the command line itself and so
// reach the frame loop, which finds no frames in an empty directory.
TEST(CommandLine, AcceptedFormsNameThePattern) {
    // Leading blanks and text after the number do not spoil a rate, and -audio may be repeated.
    // The sound files named here do not exist, yet the run ends at the missing images with no word
    // about the sound.
    const std::vector<std::vector<std::string>> accepted = {
        {"-fps", "30abc", "p#.jpg", "m.mov"},
        {"-fps", "29.97", "p#.jpg", "m.mov"},
        {"-audio", "a.wav", "-audio", "b.wav", "p#.jpg", "m.mov"},
        {"-fps", " 7", "p#.jpg", "m.mov"},
    };
    for (const auto& args : accepted) {
        // The pattern is the last argument but one in each form, followed by the movie.
        const std::string& pattern = args[args.size() - 2];
        SCOPED_TRACE(pattern);
        // A new empty directory for each run, so that no image can match by chance.
        testsupport::TempDir dir;
        auto result = runTavisk(args, {dir.path(), {}, {}});
        // Nothing goes to stdout: the pattern line and the refusal are both written to stderr.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "image_path=" + pattern + "\nNo matching images.\n");
        EXPECT_EQ(result.status, 1);
    }
}
