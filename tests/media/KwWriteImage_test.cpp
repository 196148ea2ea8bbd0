// Image files written from pixel words and grey values: read back through
// the reading side and ImageMagick's own tools, the failures, paths that
// ImageMagick would have acted upon, and old files replaced only by whole
// new images.
#include "KwWriteImage.h"

#include "KwReadImage.h"

#include "ForkedChild.h"
#include "MessageTexts.h"
#include "TestSupport.h"
#include "Unprivileged.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using testsupport::TempDir;

namespace {

// One word per pixel: three colour bytes above, alpha in the lowest byte. Rows run from the bottom
// of the picture upwards, so word 0 is the bottom left pixel.
typedef std::vector<uint32_t> Words;
typedef std::vector<std::string> Texts;

// The writers report through kwGlobalMessages, which outlives a single test. It is emptied before
// and after each one, so a test can compare the whole list of texts and not just look for one. dir
// is new for each test, as googletest builds a fresh fixture object every time.
class ImageWriting : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }
    TempDir dir;
};

// The names in dir, one a line, in byte order.
std::string listing(const TempDir& dir) {
    // With LC_ALL=C the order does not depend on the machine's locale, so "|" sorts after the
    // letters. The -A option also shows names that start with a dot, so a hidden temporary file
    // left by a writer would appear here. An empty directory gives "".
    testsupport::RunOptions options;
    options.setEnv["LC_ALL"] = "C";
    return testsupport::run({"/bin/ls", "-A", dir.path()}, options).out;
}

// KwReadImage hands over an array that is released here with delete[]. A failed read gives an
// empty vector, which never equals a picture of six words, so callers need no check of their own.
Words readBack(const std::string& path, int* width, int* height) {
    uint32_t* pixels = KwReadImage(path.c_str(), width, height);
    if (!pixels) return {};
    Words words(pixels, pixels + *width * *height);
    delete[] pixels;
    return words;
}

// 3 x 2, bottom row first, alphas other than 0 (which PNG24 would keep as
// a transparent colour).
const Words knownWords = {
    0x11223344, 0x556677FF, 0x99AABB80,  // bottom row
    0xDDEEFFC0, 0x01020301, 0xFEFDFC7F,  // top row
};

// What a format without alpha should read back as: 0x11223344 becomes 0x112233FF. The vector is
// taken by value, so knownWords stays as it is.
Words opaque(Words words) {
    for (uint32_t& w : words) w |= 0xFF;
    return words;
}

TEST_F(ImageWriting, LosslessFormatsReadBackWordForWord) {
    struct Case {
        const char* name;
        int kind;
        bool keepsAlpha;
    } cases[] = {
        {"x.png", 6, true}, {"x24.png", 5, false}, {"x.ppm", 2, false}, {"x.sgi", 0, true},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(c.name);
        // The 10 is the quality, low enough to spoil a JPEG. These kinds must still return each
        // word exactly. The sides differ, 3 and 2, so exchanging width and height would show up
        // below.
        KwWriteImage(path.c_str(), 3, 2, 10, knownWords.data(), c.kind);
        int width = 0, height = 0;
        EXPECT_EQ(readBack(path, &width, &height), c.keepsAlpha ? knownWords : opaque(knownWords))
            << c.name;
        EXPECT_EQ(width, 3) << c.name;
        EXPECT_EQ(height, 2) << c.name;
        EXPECT_EQ(messagetest::globalTexts(), Texts{}) << c.name;
    }
}

TEST_F(ImageWriting, SgiAndPpmWritersAreTheirKinds) {
    KwWriteSgi(dir.file("a.sgi").c_str(), 3, 2, knownWords.data());
    KwWritePpm(dir.file("a.ppm").c_str(), 3, 2, knownWords.data());
    int width = 0, height = 0;
    EXPECT_EQ(readBack(dir.file("a.sgi"), &width, &height), knownWords);
    EXPECT_EQ(readBack(dir.file("a.ppm"), &width, &height), opaque(knownWords));
    // Reading back cannot tell the binary form of PPM from the text form, so the magic number is
    // checked as well.
    EXPECT_EQ(testsupport::readFile(dir.file("a.ppm")).substr(0, 2), "P6");
}

// Bottom half one colour, top half another, on JPEG block boundaries.
Words twoColours(int width, int height) {
    // The first half of the words is the bottom half of the picture. At 16 x 16 the colour changes
    // at word 128, the start of row 8, so no 8 x 8 block holds both colours and the loss stays
    // within the small tolerance of the test.
    Words words(static_cast<size_t>(width) * height, 0xC86432FF);
    std::fill(words.begin() + words.size() / 2, words.end(), 0x3070B0FF);
    return words;
}

TEST_F(ImageWriting, JpegReadsBackCloseAtTheCallersQuality) {
    const Words words = twoColours(16, 16);
    std::string path = dir.file("x.jpg");
    KwWriteImage(path.c_str(), 16, 16, 95, words.data(), 1);
    int width = 0, height = 0;
    Words back = readBack(path, &width, &height);
    ASSERT_EQ(back.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        // Shifts 8, 16 and 24 pick the three colour bytes: 0xC86432FF gives 0x32, 0x64 and 0xC8.
        // Alpha is left out because it must be exactly 0xFF, with no tolerance. The shift binds
        // tighter than the &, so no brackets are needed.
        for (int shift = 8; shift < 32; shift += 8) {
            int expected = words[i] >> shift & 0xFF, got = back[i] >> shift & 0xFF;
            EXPECT_NEAR(got, expected, 3) << "pixel " << i << " shift " << shift;
        }
        EXPECT_EQ(back[i] & 0xFF, 0xFFu);
    }

    Words noise(64 * 64);
    // The product is cut to its low 32 bits, which scatters neighbouring pixels widely. A flat
    // picture would take about the same space at any quality, while this one makes the sizes at 10
    // and 100 differ by more than the factor of four required below, provided the quality reaches
    // the encoder.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint32_t>(i * 2654435761u);
    KwWriteImage(dir.file("low.jpg").c_str(), 64, 64, 10, noise.data(), 1);
    KwWriteImage(dir.file("high.jpg").c_str(), 64, 64, 100, noise.data(), 1);
    EXPECT_LT(testsupport::readFile(dir.file("low.jpg")).size() * 4,
              testsupport::readFile(dir.file("high.jpg")).size());
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
}

// Each writer gets numbers that belong to the other as well as numbers outside the range: 3 is
// grey only, while 0, 1, 2, 5 and 6 are colour only. Such a call must be silent, leaving neither a
// file nor a message.
TEST_F(ImageWriting, KindsOutsideTheWritersWriteNothing) {
    const uint16_t grey[6] = {};
    for (int kind : {-1, 3, 4, 7}) {
        KwWriteImage(dir.file("k" + std::to_string(kind)).c_str(), 3, 2, 90, knownWords.data(), kind);
    }
    for (int kind : {-1, 0, 1, 2, 5, 6}) {
        KwWriteGrayImage(dir.file("g" + std::to_string(kind)).c_str(), 3, 2, 0, grey, kind);
    }
    EXPECT_EQ(listing(dir), "");
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
}

// identify's view of a file: bit depth and the type.
std::string depthAndType(const std::string& path) {
    return testsupport::run({"/usr/bin/identify", "-format", "%z %[type]", path}).out;
}

// The grey samples as ImageMagick reads them, top row first.
std::vector<int> sixteenBitGrey(const std::string& path) {
    std::string raw =
        testsupport::run({"/usr/bin/convert", path, "-depth", "16", "-endian", "MSB", "gray:-"}).out;
    std::vector<int> values;
    // Two bytes make one sample, high byte first: 0x80 0x01 gives 0x8001. Without the casts a
    // signed char of 0x80 would turn negative and spoil the sum. If convert fails and prints
    // nothing, the result is empty and the comparison in the test fails.
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        values.push_back(static_cast<unsigned char>(raw[i]) << 8 | static_cast<unsigned char>(raw[i + 1]));
    return values;
}

TEST_F(ImageWriting, SixteenBitGreyPng) {
    // Bottom row first; no value a repeated byte, so no 8-bit form holds them.
    const uint16_t values[6] = {0x1234, 0xFEDC, 0x0001, 0x8001, 0xABCD, 0x7F00};
    std::string path = dir.file("grey16.png");
    KwWriteGrayImage(path.c_str(), 3, 2, 0, values, 3);
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
    EXPECT_EQ(depthAndType(path), "16 Grayscale");
    // The file was written bottom row first and convert gives the top row first, so the second
    // three values are expected before the first three.
    EXPECT_EQ(sixteenBitGrey(path), (std::vector<int>{0x8001, 0xABCD, 0x7F00, 0x1234, 0xFEDC, 0x0001}));
}

TEST_F(ImageWriting, EightBitPalettePng) {
    // Each value is one byte repeated, so eight bits hold it without loss: 0x1212 is 0x12 times
    // 257 and reads back as 0x121212FF.
    const uint16_t values[6] = {0x1212, 0xFEFE, 0x0101, 0x8080, 0xFFFF, 0x0000};
    std::string path = dir.file("grey8.png");
    KwWriteGrayPngFile(path.c_str(), 3, 2, values, 8);
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
    EXPECT_EQ(depthAndType(path), "8 Grayscale");
    // Offset 25 is 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 of width, 4 of
    // height and 1 of bit depth. It has to be looked up in the file because identify reports
    // "Grayscale" for a palette of greys too.
    EXPECT_EQ(testsupport::readFile(path).substr(25, 1), "\x03");  // IHDR colour type: palette
    int width = 0, height = 0;
    EXPECT_EQ(readBack(path, &width, &height),
              (Words{0x121212FF, 0xFEFEFEFF, 0x010101FF, 0x808080FF, 0xFFFFFFFF, 0x000000FF}));
}

// Both writers go through the same bad targets and sizes. In the last case 65536 x 65536 is 2^32,
// which wraps to 0 in 32 bits, and the arrays passed hold just six values, so the size must be
// refused before any pixel is read. The allocation message comes first and the writer's own lands
// on top of it.
TEST_F(ImageWriting, FailuresAreReportedAndLeaveNoFile) {
    const std::string colourError = "Could not write image to file.";
    const std::string greyError = "Could not write PNG image to file.";
    const std::string allocation = "Unable to allocate image.";
    const uint16_t grey[6] = {};
    struct Case {
        const char* what;
        std::string path;
        int width, height;
        Texts colour, gray;  // newest first
    } cases[] = {
        {"a directory", dir.path(), 3, 2, {colourError}, {greyError}},
        {"missing parent", dir.file("none/x.png"), 3, 2, {colourError}, {greyError}},
        {"no pixels", dir.file("empty.png"), 0, 2, {colourError}, {greyError}},
        {"negative side", dir.file("negative.png"), 3, -2, {colourError}, {greyError}},
        {"beyond 32 bits", dir.file("huge.png"), 65536, 65536, {colourError, allocation},
         {greyError, allocation}},
    };
    for (const Case& c : cases) {
        KwWriteImage(c.path.c_str(), c.width, c.height, 90, knownWords.data(), 6);
        EXPECT_EQ(messagetest::globalTexts(), c.colour) << c.what;
        kwGlobalMessages.clear();
        KwWriteGrayImage(c.path.c_str(), c.width, c.height, 0, grey, 3);
        EXPECT_EQ(messagetest::globalTexts(), c.gray) << c.what;
        kwGlobalMessages.clear();
    }
    EXPECT_EQ(listing(dir), "");
}

// As `nobody`, who could not replace or remove the device should the
// writers ever try.
TEST_F(ImageWriting, DeviceWithoutRoom) {
    const uint16_t grey[6] = {};
    testsupport::expectInUnprivilegedChild([&] {
        // /dev/full can be opened, but every write to it fails for lack of space. The error
        // therefore appears only once data is written or flushed, not when the target is opened.
        KwWriteImage("/dev/full", 3, 2, 90, knownWords.data(), 6);
        EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write image to file."});
        kwGlobalMessages.clear();
        KwWriteGrayImage("/dev/full", 3, 2, 0, grey, 3);
        EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write PNG image to file."});
    });
    struct stat device;
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

TEST_F(ImageWriting, TargetNeedsAFormatName) {
    const std::string path = dir.file("x.png");
    // In turn: no format at all, an empty name, a name with a pipe sign, one with a space, and a
    // well-formed name that no coder has. The TGA call further down shows that a proper name does
    // get through.
    for (std::string target : {path, ":" + path, "P|NG:" + path, "PN G:" + path,
                               "NOSUCHCODER:" + path}) {
        KwWriteImageFile(target.c_str(), 3, 2, 100, knownWords.data());
        EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write image to file."}) << target;
        EXPECT_FALSE(testsupport::fileExists(path)) << target;
        kwGlobalMessages.clear();
    }
    KwWriteImageFile(("TGA:" + dir.file("x.tga")).c_str(), 3, 2, 100, knownWords.data());
    int width = 0, height = 0;
    EXPECT_EQ(readBack(dir.file("x.tga"), &width, &height), knownWords);
}

// ImageMagick itself takes "SPARSE-COLOR" and writes a file with it; a
// format name is letters and digits all the same.
TEST_F(ImageWriting, FormatNameThatImageMagickTakesButIsNoName) {
    const std::string path = dir.file("x.txt");
    // This run proves that ImageMagick really accepts the name. Otherwise the refusal below could
    // come from an unknown coder and would say nothing about the rule on letters and digits. The
    // file it makes is removed so that the final listing can be empty.
    ASSERT_EQ(testsupport::run({"/usr/bin/convert", "-size", "3x2", "xc:red", "SPARSE-COLOR:" + path}).status, 0);
    ASSERT_TRUE(testsupport::fileExists(path));
    ASSERT_EQ(unlink(path.c_str()), 0);

    KwWriteImageFile(("SPARSE-COLOR:" + path).c_str(), 3, 2, 100, knownWords.data());
    EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write image to file."});
    EXPECT_EQ(listing(dir), "");
}

// What ImageMagick would do with these names: run a shell pipe, number
// "%d", take "[1]" as a sub-image and "png:" as the format.
TEST_F(ImageWriting, PathsAreWrittenAsTheyStand) {
    const uint16_t grey[6] = {0x1234, 0, 0, 0, 0, 0};
    // The colour cases ask for kind 1, JPEG, mostly under names ending in .png. The first bytes
    // therefore show that the kind decided the format, not the ending or the "png:" in front.
    struct Case {
        const char* path;
        bool colour;  // else the grey writer
        std::string magic;
    } cases[] = {
        {"|touch marker.png", true, "\xFF\xD8\xFF"},
        {"a%d.png", true, "\xFF\xD8\xFF"},
        {"b[1].png", true, "\xFF\xD8\xFF"},
        {"png:c.jpg", true, "\xFF\xD8\xFF"},
        {"|touch greymarker.png", false, "\x89PNG"},
        {"g%d[0].png", false, "\x89PNG"},
    };
    // The names must be relative, since a full path would start with neither "|" nor "png:". That
    // needs a change of working directory, which holds for the whole process, so it happens in a
    // child and the test process keeps its own.
    testsupport::expectInChild([&] {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        for (const Case& c : cases) {
            if (c.colour)
                KwWriteImage(c.path, 3, 2, 90, knownWords.data(), 1);
            else
                KwWriteGrayImage(c.path, 3, 2, 0, grey, 3);
        }
        EXPECT_FALSE(kwGlobalMessages.hasMessages());
    });
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::fileExists(dir.file(c.path))) << c.path;
        std::string bytes = testsupport::readFile(dir.file(c.path));
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.path;
    }
    // The exact listing also rules out side effects: a shell pipe that had run would have left
    // marker.png or greymarker.png, and a filled-in "%d" a different name.
    EXPECT_EQ(listing(dir),
              "a%d.png\nb[1].png\ng%d[0].png\npng:c.jpg\n|touch greymarker.png\n|touch marker.png\n");
}

// Replacing an image: through each writer, one of them the grey writer.
struct Writer {
    const char* name;
    std::function<void(const std::string& path, int side)> write;  // a side x side picture
    std::string error;
};

// Pictures of noise (xorshift): no encoder makes them small.
std::vector<uint32_t> noiseValues(int side) {
    std::vector<uint32_t> values(static_cast<size_t>(side) * side);
    // The start value must not be 0, because xorshift would then yield nothing but zeros. It is
    // fixed, so a given side always produces the same picture.
    uint32_t x = 2463534242u;
    for (uint32_t& v : values) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;
    }
    return values;
}

Words noise(int side) {
    Words words = noiseValues(side);
    for (uint32_t& w : words) w |= 0xFF;
    return words;
}

// Narrowing to uint16_t keeps the low 16 bits of each value. At side 256 that is 131072 bytes of
// noise, still far beyond the file-size limit used below.
std::vector<uint16_t> greyNoise(int side) {
    Words words = noiseValues(side);
    return std::vector<uint16_t>(words.begin(), words.end());
}

const Writer writers[] = {
    {"PNG32", [](const std::string& path, int side) { KwWriteImage(path.c_str(), side, side, 90, noise(side).data(), 6); },
     "Could not write image to file."},
    {"SGI", [](const std::string& path, int side) { KwWriteSgi(path.c_str(), side, side, noise(side).data()); },
     "Could not write image to file."},
    {"16-bit grey PNG",
     [](const std::string& path, int side) { KwWriteGrayImage(path.c_str(), side, side, 0, greyNoise(side).data(), 3); },
     "Could not write PNG image to file."},
};

// A missing file gives 0, which matches none of the modes expected below. The mask keeps the
// set-id and sticky bits, so the test can see that they are gone.
mode_t permissions(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The new image is far larger than the file-size limit, the old one well
// below it: the write fails in the new file and the old one stays.
TEST_F(ImageWriting, ImageBeyondTheFileSizeLimitLeavesTheOldOne) {
    for (const Writer& w : writers) {
        const std::string path = dir.file("x.img");
        w.write(path, 4);
        ASSERT_EQ(messagetest::globalTexts(), Texts{}) << w.name;
        const std::string old = testsupport::readFile(path);
        ASSERT_LT(old.size(), 4096u) << w.name;
        testsupport::expectInChild([&] {
            // By default SIGXFSZ ends the process. Once ignored, the write that passes the limit
            // returns an error instead, which is the path under test. Signal handling and limit
            // both apply to the whole process, hence the child.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {4096, RLIM_INFINITY};
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
            w.write(path, 256);
            EXPECT_EQ(messagetest::globalTexts(), Texts{w.error}) << w.name;
        });
        EXPECT_TRUE(testsupport::readFile(path) == old) << w.name << ": the old image changed";
        // The partly written new file must be gone as well, whatever name it had.
        EXPECT_EQ(listing(dir), "x.img\n") << w.name;
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// A new file gets what the umask leaves of 0666; a replaced one keeps its
// permissions but for the set-id and sticky bits.
TEST_F(ImageWriting, ReplacedImageKeepsItsPermissions) {
    // 0666 without 022 is 0644, and without 077 it is 0600. The last case shows that the umask
    // plays no part in a replacement: 06755 loses its set-id bits and stays 0755 even under 077.
    struct Case {
        const char* what;
        mode_t old;  // 0: no file before
        mode_t umaskBits;
        mode_t now;
    } cases[] = {
        {"new file", 0, 022, 0644},
        {"new file under a strict umask", 0, 077, 0600},
        {"replaced file", 0640, 022, 0640},
        {"replaced file, set-id bits and all", 06755, 077, 0755},
    };
    for (const Writer& w : writers) {
        for (const Case& c : cases) {
            const std::string path = dir.file("x.img");
            if (c.old) {
                testsupport::writeFile(path, "old");
                // chmod is not subject to the umask, unlike the mode given when a file is created.
                // It comes after the write because writing to a file can clear its set-id bits.
                ASSERT_EQ(chmod(path.c_str(), c.old), 0);
            }
            testsupport::expectInChild([&] {
                umask(c.umaskBits);
                w.write(path, 4);
                EXPECT_EQ(messagetest::globalTexts(), Texts{}) << w.name << ", " << c.what;
            });
            EXPECT_EQ(permissions(path), c.now) << w.name << ", " << c.what;
            EXPECT_NE(testsupport::readFile(path), "old") << w.name << ", " << c.what;
            EXPECT_EQ(listing(dir), "x.img\n") << w.name << ", " << c.what;
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
    }
}

TEST_F(ImageWriting, ImageGoesWhereASymbolicLinkLeads) {
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    // The first link of each case is the name given to the writer. A relative link counts from the
    // directory that holds it: "../real.png" in sub leads to real.png in dir, and "real.png" in
    // sub/next.png leads to sub/real.png.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it holds
        const char* lastFile;                                    // where the image lands
        std::string listing;
    } cases[] = {
        {"to a file beside it", {{"link.png", "real.png"}}, "real.png", "link.png\nreal.png\nsub\n"},
        {"to a file elsewhere", {{"link.png", dir.file("sub/real.png")}}, "sub/real.png", "link.png\nsub\n"},
        {"relative, into a directory", {{"sub/link.png", "../real.png"}}, "real.png", "real.png\nsub\n"},
        {"through a second link", {{"link.png", "sub/next.png"}, {"sub/next.png", "real.png"}}, "sub/real.png",
         "link.png\nsub\n"},
    };
    // The second round has links that lead to nothing yet, and the image must then be created at
    // their far end.
    for (bool targetExists : {true, false}) {
        for (const Case& c : cases) {
            if (targetExists) testsupport::writeFile(dir.file(c.lastFile), "old");
            for (const auto& link : c.links) ASSERT_EQ(symlink(link.second.c_str(), dir.file(link.first).c_str()), 0);
            const std::string path = dir.file(c.links.front().first);
            KwWriteImage(path.c_str(), 3, 2, 90, knownWords.data(), 6);
            EXPECT_EQ(messagetest::globalTexts(), Texts{}) << c.what;
            for (const auto& link : c.links) {
                // readlink adds no terminating zero, so the buffer starts zeroed and its last byte
                // is held back. On a regular file readlink fails, which would reveal a link that
                // had been overwritten by the image.
                char held[4096] = {};
                EXPECT_GT(readlink(dir.file(link.first).c_str(), held, sizeof held - 1), 0) << c.what;
                EXPECT_EQ(std::string(held), link.second) << c.what;
            }
            int width = 0, height = 0;
            EXPECT_EQ(readBack(dir.file(c.lastFile), &width, &height), knownWords) << c.what;
            EXPECT_EQ(listing(dir), c.listing) << c.what;
            for (const auto& link : c.links) ASSERT_EQ(unlink(dir.file(link.first).c_str()), 0);
            ASSERT_EQ(unlink(dir.file(c.lastFile).c_str()), 0);
        }
    }
    // A link to itself never reaches a file. The writer must give up with its usual message
    // instead of following it forever.
    const std::string loop = dir.file("loop.png");
    ASSERT_EQ(symlink("loop.png", loop.c_str()), 0);
    KwWriteImage(loop.c_str(), 3, 2, 90, knownWords.data(), 6);
    EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write image to file."});
}

// What is no regular file is written as it stands: a pipe stays a pipe.
TEST_F(ImageWriting, PipeIsWrittenInPlace) {
    const std::string path = dir.file("pipe");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Nothing reads until KwWriteImage has returned, so this works only because the small image
    // fits in the pipe's buffer. O_NONBLOCK makes the read below fail on an empty pipe; it would
    // otherwise wait forever, as this descriptor also counts as a writer.
    int reader = open(path.c_str(), O_RDWR | O_NONBLOCK);  // lets the writer open it without waiting
    ASSERT_GE(reader, 0);
    KwWriteImage(path.c_str(), 3, 2, 90, knownWords.data(), 6);
    EXPECT_EQ(messagetest::globalTexts(), Texts{});
    char head[4] = {};
    EXPECT_EQ(read(reader, head, sizeof head), 4);
    close(reader);
    EXPECT_EQ(std::string(head, 4), "\x89PNG");
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(listing(dir), "pipe\n");
}

// A file that may not be written is not replaced either.
TEST_F(ImageWriting, ReadOnlyImageIsNotReplaced) {
    const std::string path = dir.file("x.png");
    testsupport::writeFile(path, "old");
    // Renaming over a file needs write permission on its directory, not on the file, so a user who
    // owns the directory could replace x.png in spite of its mode. The refusal must thus come from
    // a check of the file itself. The child is unprivileged because mode 0444 does not stop root.
    testsupport::giveToUnprivilegedUser(dir.path());
    testsupport::expectInUnprivilegedChild([&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        KwWriteImage(path.c_str(), 3, 2, 90, knownWords.data(), 6);
        EXPECT_EQ(messagetest::globalTexts(), Texts{"Could not write image to file."});
    });
    EXPECT_EQ(testsupport::readFile(path), "old");
    EXPECT_EQ(listing(dir), "x.png\n");
}

}  // namespace
