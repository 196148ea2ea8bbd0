/*
 * Checks reading images into 32-bit pixel words and asking for their size alone, with files made
 * by ImageMagick's convert, an IFF encoder and a hand-built TIFF. Words hold red, green, blue and
 * alpha from the top byte down, and rows run from the bottom up. The fixture supplies a temporary
 * directory and clears the global message list, and most tests go through a helper that reads a
 * file, copies the words and frees the array. Results are judged by words, sizes and the messages
 * left, newest first, so loops over cases that leave messages must clear the list after each one.
 */
#include "KwReadImage.h"

#include "IffTestFile.h"

#include <Kw/messages>

#include "TestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::writeFile;

namespace {

typedef std::vector<uint32_t> Words;

// Newest first.
std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (KwMessage* m = kwGlobalMessages.newest(); m; m = m->older()) {
        out.push_back(m->text().cStr());
    }
    return out;
}

// Gives each test its own directory and an empty message list, and makes the files the tests read.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { kwGlobalMessages.clear(); }
    void TearDown() override { kwGlobalMessages.clear(); }

    // Makes path from /usr/bin/convert arguments; the output name last.
    std::string convert(std::vector<std::string> args) {
        // The arguments come by value, so the last one can be replaced by its full path and the
        // program name put in front without touching the caller's list.
        std::string path = dir.file(args.back());
        args.back() = path;
        args.insert(args.begin(), "/usr/bin/convert");
        testsupport::RunResult result = testsupport::run(args);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed convert is
        // only recorded and the path is still returned.
        EXPECT_EQ(result.status, 0) << result.err;
        return path;
    }
    std::string file(const std::string& name, const std::string& bytes) {
        writeFile(dir.file(name), bytes);
        return dir.file(name);
    }

    TempDir dir;
};

// Reads with KwReadImage; the words, or none on failure.
Words read(const std::string& path, int* width = nullptr, int* height = nullptr) {
    // Neither size can be -1 after a good read, so a caller that sees -1 knows that KwReadImage
    // left the sizes alone.
    int w = -1, h = -1;
    uint32_t* pixels = KwReadImage(path.c_str(), &w, &h);
    // The sizes are passed on before the null check, so that tests can look at them after a failed
    // read too.
    if (width) *width = w;
    if (height) *height = h;
    if (!pixels) return {};
    Words words(pixels, pixels + w * h);
    // KwReadImage hands the array over to its caller, who frees it with delete[].
    delete[] pixels;
    return words;
}

// Top row red, lime; bottom row blue, white.
const std::vector<std::string> fourColours = {
    "-size", "1x1", "xc:red", "xc:lime", "+append", "(", "xc:blue", "xc:white", "+append", ")",
    "-append", "-depth", "8"};
const Words fourColourWords = {
    0x0000FFFF, 0xFFFFFFFF,  // bottom row first: blue, white
    0xFF0000FF, 0x00FF00FF,  // then the top row: red, lime
};

// Works on its own copy of args, so the shared colour list stays fit for the next file.
std::vector<std::string> with(std::vector<std::string> args,
                              const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The colour 200, 100, 50 is C8 64 32 in hexadecimal, 40% grey is 102 = 0x66, and half alpha is
// 127.5, rounded to 0x80. Images without alpha get FF. Had the unassociated alpha been multiplied
// into the colours, C8 would have come back as about 64.
TEST_F(ImageFiles, PixelWordsOfGeneratedFixtures) {
    struct Case {
        const char* what;
        std::vector<std::string> convert;
        int width, height;
        Words words;
    } cases[] = {
        {"2x2 PNG", with(fourColours, {"four.png"}), 2, 2, fourColourWords},
        {"2x2 TIFF through libtiff", with(fourColours, {"-compress", "none", "four.tif"}), 2, 2,
         fourColourWords},
        {"RGB JPEG", {"-size", "3x2", "xc:rgb(200,100,50)", "-quality", "100", "rgb.jpg"}, 3, 2,
         Words(6, 0xC86432FF)},
        {"RGB TIFF gets alpha 255",
         {"-size", "2x1", "xc:rgb(200,100,50)", "-depth", "8", "-compress", "none", "rgb.TIFF"},
         2, 1, Words(2, 0xC86432FF)},
        {"unassociated alpha TIFF keeps its colours",
         {"-size", "2x1", "xc:rgba(200,100,50,0.5)", "-depth", "8", "-define",
          "tiff:alpha=unassociated", "-compress", "none", "alpha.tif"},
         2, 1, Words(2, 0xC8643280)},
        {"grey and alpha PNG",
         {"-size", "2x1", "xc:graya(40%,0.5)", "-define", "png:color-type=4", "grey.png"}, 2, 1,
         Words(2, 0x66666680)},
    };
    for (const Case& c : cases) {
        std::string path = convert(c.convert);
        int width = 0, height = 0;
        EXPECT_EQ(read(path, &width, &height), c.words) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(height, c.height) << c.what;
        // A good read leaves no message, not even a warning.
        EXPECT_FALSE(kwGlobalMessages.hasMessages()) << c.what;
    }
}

// The sample 0x8000 scales to 32768 x 255 / 65535 = 127.502, which rounds to 0x80; cutting it off
// would give 0x7F.
TEST_F(ImageFiles, SixteenBitSampleRoundsToTheNearestByte) {
    // The zero byte is appended as a character, because inside a string literal it would end the
    // text.
    std::string pgm = file("half.pgm", std::string("P5\n1 1\n65535\n") + '\x80' + '\x00');
    EXPECT_EQ(read(pgm), Words{0x808080FF});
}

// The mixed-case extension must still choose the IFF reader. The pixels come back in file order
// with alpha 255.
TEST_F(ImageFiles, IffImagesGoToTheIffReader) {
    ifftest::Image image;
    image.width = 2;
    image.values = {255, 0, 0, 0, 0, 255};  // file row 0: red, blue
    std::string path = file("photo.Iff", ifftest::encode(image));
    EXPECT_EQ(read(path), (Words{0xFF0000FF, 0x0000FFFF}));
}

// Only the last extension counts, in any mix of cases. PNG bytes named .Tif or .iff fail although
// they are a good image, while photo.tiff.bak and a name without an extension are recognised by
// their content. TGA bytes need their own extension, so photo.dat fails.
TEST_F(ImageFiles, ExtensionChoosesTheReader) {
    const std::string png = testsupport::readFile(convert(with(fourColours, {"four.png"})));
    const std::string tif = testsupport::readFile(convert(with(fourColours, {"four.tif"})));
    // TGA files carry no signature: only the extension tells ImageMagick.
    const std::string tga = testsupport::readFile(convert(with(fourColours, {"four.tga"})));
    struct Case {
        const char* name;
        // Refers to the strings above instead of copying them, so those must outlive the table.
        const std::string& bytes;
        std::vector<std::string> messages;  // none: read
    } cases[] = {
        {"photo.Tif", png, {"Unable to read .tif image", "Unable to open \"%s\"."}},
        {"photo.tIFf", png, {"Unable to read .tif image", "Unable to open \"%s\"."}},
        {"photo.iff", png, {"Unable to read .iff image"}},
        {"photo.tiff.bak", tif, {}},
        {"photo.png.tif", tif, {}},
        {"photo", png, {}},
        {"photo.tga", tga, {}},
        {"photo.dat", tga, {"Unable to open \"%s\"."}},
    };
    for (const Case& c : cases) {
        std::string path = file(c.name, c.bytes);
        std::vector<std::string> expected;
        // Taken by value, because replace changes the text. The %s in the table stands for the
        // path, which is known only inside the loop.
        for (std::string text : c.messages) {
            size_t at = text.find("%s");
            expected.push_back(at == std::string::npos ? text : text.replace(at, 2, path));
        }
        // An empty list of messages also means that the read must succeed and give the four
        // colours.
        EXPECT_EQ(read(path), expected.empty() ? fourColourWords : Words{}) << c.name;
        EXPECT_EQ(messages(), expected) << c.name;
        kwGlobalMessages.clear();
    }
}

// The list is newest first, so the check for the file reports first and the failed open after it.
// The helper starts its sizes at -1, and the failed read must leave them so.
TEST_F(ImageFiles, MissingFileGivesOnlyTheReadableCheck) {
    std::string path = dir.file("missing.jpg");
    int width = -1, height = -1;
    EXPECT_EQ(read(path, &width, &height), Words{});
    EXPECT_EQ(messages(), (std::vector<std::string>{"Unable to open \"" + path + "\".",
                                                    "File does not exist."}));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

// Text and an empty file fail alike. Under .tif the message about the failed open is followed by
// one from the TIFF branch, which stands first in the list.
TEST_F(ImageFiles, NonImageGivesTheReaderError) {
    struct Case {
        const char* name;
        std::vector<std::string> messages;
    } cases[] = {
        {"notes.jpg", {"Unable to open \"%s\"."}},
        {"notes", {"Unable to open \"%s\"."}},
        {"empty.png", {"Unable to open \"%s\"."}},
        {"notes.tif", {"Unable to read .tif image", "Unable to open \"%s\"."}},
    };
    for (const Case& c : cases) {
        std::string path = file(c.name, std::string(c.name) == "empty.png" ? "" : "just text\n");
        std::vector<std::string> expected;
        for (std::string text : c.messages) {
            size_t at = text.find("%s");
            expected.push_back(at == std::string::npos ? text : text.replace(at, 2, path));
        }
        EXPECT_EQ(read(path), Words{}) << c.name;
        EXPECT_EQ(messages(), expected) << c.name;
        kwGlobalMessages.clear();
    }
}

// The shift binds tighter than the mask, so this takes the low byte and then the next one: 0x1234
// becomes 34 12. The braces make a string of exactly two characters, even when one of them is
// zero.
std::string le16(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
// The low half goes first, so a small value has its two bytes in front and zeros behind.
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A little-endian TIFF of 8-bit grey pixels with one strip; a width or
// height of 0 leaves that tag out.
std::string greyTiff(uint32_t width, uint32_t height, const std::string& strip) {
    struct Entry {
        uint16_t tag, type;
        uint32_t value;  // SHORT values sit in the low half, as little-endian
    };
    // The entries are added in rising tag order, as TIFF requires of a directory.
    std::vector<Entry> entries;
    if (width) entries.push_back({256, 4, width});  // ImageWidth, LONG
    if (height) entries.push_back({257, 4, height});  // ImageLength, LONG
    // The header takes 8 bytes, the entry count 2, nine entries 12 each and the link to the next
    // directory 4, so the strip begins at 122. The offset is always worked out for nine entries,
    // so it holds when a tag is left out.
    const uint32_t stripOffset = 8 + 2 + 9 * 12 + 4;
    for (Entry e : std::vector<Entry>{{258, 3, 8},            // BitsPerSample
                                      {259, 3, 1},            // Compression: none
                                      {262, 3, 1},            // Photometric: black is zero
                                      {273, 4, stripOffset},  // StripOffsets
                                      {277, 3, 1},            // SamplesPerPixel
                                      {278, 4, height ? height : 1},          // RowsPerStrip
                                      {279, 4, uint32_t(strip.size())}}) {  // StripByteCounts
        entries.push_back(e);
    }
    // The byte order mark, the TIFF number 42 and the offset of the directory, which follows
    // straight after these 8 bytes.
    std::string bytes = "II" + le16(42) + le32(8) + le16(uint16_t(entries.size()));
    for (const Entry& e : entries) bytes += le16(e.tag) + le16(e.type) + le32(1) + le32(e.value);
    bytes += le32(0);                                          // no further directory
    // With all nine tags nothing is added. With one missing the text is 110 bytes long, and 12
    // zeros bring the strip back to offset 122.
    bytes += std::string(stripOffset - bytes.size(), '\0');  // room left by missing tags
    return bytes + strip;
}

TEST_F(ImageFiles, TiffSizesThatCannotBeHeldAreErrors) {
    // Proves first that the built TIFF is readable; otherwise the failures below could come from a
    // mistake in the builder. Grey 0x10 is repeated in the three colours.
    ASSERT_EQ(read(file("good.tif", greyTiff(2, 1, "\x10\x20"))), (Words{0x101010FF, 0x202020FF}));
    // This libtiff refuses the first two itself; other versions may not.
    struct Case {
        const char* name;
        uint32_t width, height;
        const char* detail;  // null: whatever libtiff says
    } cases[] = {
        {"zero-width.tif", 0, 1, nullptr},
        {"no-length.tif", 2, 0, nullptr},
        {"huge.tif", 65536, 65536, "Unsupported image size 65536 x 65536."},
    };
    for (const Case& c : cases) {
        std::string path = file(c.name, greyTiff(c.width, c.height, "\x10\x20"));
        int width = -1, height = -1;
        EXPECT_EQ(read(path, &width, &height), Words{}) << c.name;
        EXPECT_EQ(width, -1) << c.name;
        // Fatal, because the next check takes the front of the message list, which must not be
        // empty.
        ASSERT_TRUE(kwGlobalMessages.hasError()) << c.name;
        EXPECT_EQ(messages().front(), "Unable to read .tif image") << c.name;
        // The full chain is compared only for the size that the reader itself refuses, where the
        // wording does not depend on libtiff.
        if (c.detail) {
            EXPECT_EQ(messages(),
                      (std::vector<std::string>{"Unable to read .tif image",
                                                "Unable to read tif image.", c.detail}));
        }
        kwGlobalMessages.clear();
        // The size query must turn the same files down and also leave the width at the -1 it came
        // with.
        KwReadImageSize(path.c_str(), &width, &height);
        EXPECT_EQ(width, -1) << c.name;
        kwGlobalMessages.clear();
    }
}

// The unequal sides would show a swap of width and height. PNG, TIFF and IFF are each asked, and a
// good query leaves no message.
TEST_F(ImageFiles, SizeQuery) {
    struct Case {
        std::string path;
        int width, height;
    } cases[] = {
        {convert({"-size", "3x2", "xc:red", "size.png"}), 3, 2},
        {convert({"-size", "3x2", "xc:red", "size.tif"}), 3, 2},
        {file("size.iff", [] {
             ifftest::Image image;
             image.width = 3;
             image.height = 2;
             // 3 x 2 pixels with three samples each make 18 values.
             image.values.assign(18, 7);
             return ifftest::encode(image);
         }()),
         3, 2},
    };
    for (const Case& c : cases) {
        int width = 0, height = 0;
        KwReadImageSize(c.path.c_str(), &width, &height);
        EXPECT_EQ(width, c.width) << c.path;
        EXPECT_EQ(height, c.height) << c.path;
        EXPECT_FALSE(kwGlobalMessages.hasMessages()) << c.path;
    }
    std::string notes = file("notes.png", "text");
    int width = -1, height = -1;
    KwReadImageSize(notes.c_str(), &width, &height);
    EXPECT_EQ(width, -1);
    // The size query's own message has no full stop after the name, unlike the one from reading.
    EXPECT_EQ(messages(), std::vector<std::string>{"Unable to open \"" + notes + "\""});
}

// The buffer must already hold width x height words, here 4. The returned pointer is that same
// buffer, so there is nothing to free.
TEST_F(ImageFiles, ReadIntoTheCallersBuffer) {
    std::string path = convert(with(fourColours, {"four.png"}));
    Words buffer(4, 0);
    int width = 0, height = 0;
    EXPECT_EQ(KwReadImageIntoBuffer(path.c_str(), &width, &height, buffer.data()), buffer.data());
    EXPECT_EQ(buffer, fourColourWords);
}

// Frame names come from a directory listing: whatever they hold, the file
// itself is read, and nothing runs.
TEST_F(ImageFiles, FileNamesAreNeverInterpreted) {
    convert({"-size", "7x7", "xc:red", "a.jpg"});  // what a sub-image or prefix would read
    const char* names[] = {"|touch marker.jpg", "|touch marker", "a[1].jpg", "a.jpg[0]",
                           "gray:a.jpg", "jpg:a.jpg"};
    char cwd[4096];
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The names have to be passed as they are: a pipe sign or a format prefix means something to
    // ImageMagick only at the start of the name, where a full path would hide it.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    int size = 1;
    for (const char* name : names) {
        ++size;
        std::string geometry = std::to_string(size) + "x" + std::to_string(size);
        convert({"-size", geometry, "xc:blue", "frame.jpg"});
        // The picture is made under a plain name and then renamed, because convert would itself
        // act on the special names.
        ASSERT_EQ(rename("frame.jpg", name), 0);
        int width = 0, height = 0;
        EXPECT_EQ(read(name, &width, &height).size(), size_t(size * size)) << name;
        EXPECT_EQ(width, size) << name;
        EXPECT_FALSE(kwGlobalMessages.hasMessages()) << name;
        KwReadImageSize(name, &width, &height);
        EXPECT_EQ(height, size) << name;
    }
    // These are the files that the two pipe names would have created, had their commands been run.
    EXPECT_FALSE(testsupport::fileExists("marker.jpg"));
    EXPECT_FALSE(testsupport::fileExists("marker"));
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
