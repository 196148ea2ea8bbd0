// ImageMagick's pixels as pixel words, on pictures of random 16-bit samples
// large enough to take several bands of rows and several threads, with an
// odd width: the words of the reading path must equal ImageMagick's own
// export rounded to bytes and the words that the float planes give,
// whatever the thread limit and wherever ImageMagick keeps the pixels.
#include "KwMagickPixels.h"
#include "KwReadImage.h"

#include <Kw/messages>

#include "TestSupport.h"

#include <magick/MagickCore.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint32_t> Words;

const int kWidth = 1001, kHeight = 701;
const int kThreadLimits[] = {1, 2, 3, 16};

// Random samples, each channel its own.
std::vector<std::string> noise(const char* seed) {
    return {"-seed", seed, "-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
            "xc:#808080", "+noise", "Random"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The picture's alpha from a grey noise of its own.
std::vector<std::string> withAlpha(const char* seed) {
    return std::vector<std::string>{"("} + noise(seed) +
           std::vector<std::string>{"-colorspace", "Gray", ")", "-alpha", "off", "-compose",
                                    "CopyOpacity", "-composite"};
}

const std::vector<std::string> grey = {"-colorspace", "Gray"};

// ImageMagick's own RGBA export of the samples, top row first, as words
// bottom row first, each sample q rounded to the nearest byte, halves up:
// (q + 128) / 257. Its 8-bit export ("-depth 8") is no reference: this
// ImageMagick truncates there (32768 becomes 127, not 128).
Words exportedWords(const std::string& path) {
    testsupport::RunResult result =
        testsupport::run({"/usr/bin/convert", path, "-depth", "16", "-endian", "MSB", "rgba:-"});
    EXPECT_EQ(result.status, 0) << result.err;
    Words words;
    if (result.out.size() != size_t(kWidth) * kHeight * 8) return words;
    const auto* sample = reinterpret_cast<const unsigned char*>(result.out.data());
    auto nextByte = [&sample] {
        uint32_t q = uint32_t(sample[0]) << 8 | sample[1];  // big-endian
        sample += 2;
        return (q + 128) / 257;
    };
    words.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t r = nextByte(), g = nextByte(), b = nextByte(), a = nextByte();
            words[size_t(kHeight - 1 - y) * kWidth + x] = r << 24 | g << 16 | b << 8 | a;
        }
    }
    return words;
}

Words readWords(const std::string& path) {
    int width = 0, height = 0;
    uint32_t* pixels = KwReadImage(path.c_str(), &width, &height);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    if (!pixels) return {};
    Words words(pixels, pixels + size_t(width) * height);
    delete[] pixels;
    return words;
}

// Empty when equal; else where they first differ, so that a failure shows
// one pair of words instead of 700,000.
std::string firstDifference(const Words& actual, const Words& expected) {
    if (actual.size() != expected.size()) {
        return std::to_string(actual.size()) + " words, not " + std::to_string(expected.size());
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] == expected[i]) continue;
        char text[96];
        std::snprintf(text, sizeof text, "word %zu (row %zu from the bottom): %08X, not %08X", i,
                      i / kWidth, unsigned(actual[i]), unsigned(expected[i]));
        return text;
    }
    return "";
}

uint32_t planeByte(float value) {
    float scaled = value * 255.0f;
    return uint32_t(int(double(scaled) + 0.5));
}

struct Decoded {
    CacheType cache = UndefinedCache;
    bool gray = false, matte = false;
    Words fromPlanes;
    std::vector<Words> byThreadLimit;  // KwImageToPixelWords under each of kThreadLimits
};

// One ImageMagick session of the test's own, with the pixels in memory or
// on disk (cache): the image's words through whole-image planes, packed
// bottom row first, and straight.
Decoded decode(const std::string& path, CacheType cache) {
    Decoded decoded;
    MagickCoreGenesis("", MagickFalse);
    if (cache == DiskCache) {  // too little memory for the pixels: ImageMagick puts them on disk
        SetMagickResourceLimit(MemoryResource, 1 << 20);
        SetMagickResourceLimit(MapResource, 1 << 20);
    }
    ImageInfo* info = AcquireImageInfo();
    CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = ReadImage(info, exception);
    if (image) {
        decoded.cache = GetImagePixelCacheType(image);
        decoded.gray = IsGrayImage(image, exception) != MagickFalse;
        decoded.matte = image->matte != MagickFalse;
        const size_t count = image->columns * image->rows;
        std::vector<float> red(count), green(count), blue(count), alpha(count);
        if (KwImageToFloatPlanes(image, red.data(), decoded.gray ? nullptr : green.data(),
                                 decoded.gray ? nullptr : blue.data(),
                                 decoded.matte ? alpha.data() : nullptr)) {
            for (size_t row = image->rows; row-- > 0;) {
                for (size_t i = row * image->columns; i < (row + 1) * image->columns; ++i) {
                    uint32_t r = planeByte(red[i]);
                    uint32_t g = decoded.gray ? r : planeByte(green[i]);
                    uint32_t b = decoded.gray ? r : planeByte(blue[i]);
                    uint32_t a = decoded.matte ? planeByte(alpha[i]) : 255;
                    decoded.fromPlanes.push_back(r << 24 | g << 16 | b << 8 | a);
                }
            }
        }
        for (int limit : kThreadLimits) {
            SetMagickResourceLimit(ThreadResource, MagickSizeType(limit));
            Words words(count);
            EXPECT_TRUE(KwImageToPixelWords(image, decoded.gray, decoded.matte, words.data()));
            decoded.byThreadLimit.push_back(words);
        }
        DestroyImage(image);
    }
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    MagickCoreTerminus();
    return decoded;
}

TEST(KwMagickPixels, WordsEqualImageMagicksExportAndThePlanes) {
    struct Case {
        const char* what;
        std::vector<std::string> picture;  // /usr/bin/convert's arguments
        const char* name;
        bool gray, matte;
    } cases[] = {
        {"grey", noise("1") + grey, "grey.png", true, false},
        {"grey with alpha", noise("2") + grey + withAlpha("3"), "greya.png", true, true},
        {"RGB", noise("4"), "rgb.png", false, false},
        {"RGBA", noise("5") + withAlpha("6"), "rgba.png", false, true},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        testsupport::RunResult made = testsupport::run(
            std::vector<std::string>{"/usr/bin/convert"} + c.picture +
            std::vector<std::string>{"-depth", "16", path});
        ASSERT_EQ(made.status, 0) << c.what << ": " << made.err;

        kwGlobalMessages.clear();
        const Words words = readWords(path);
        EXPECT_FALSE(kwGlobalMessages.hasMessages()) << c.what;
        ASSERT_EQ(words.size(), size_t(kWidth) * kHeight) << c.what;
        EXPECT_EQ(firstDifference(words, exportedWords(path)), "") << c.what;

        for (CacheType cache : {MemoryCache, DiskCache}) {
            const Decoded decoded = decode(path, cache);
            const std::string what = c.what + std::string(cache == DiskCache ? ", on disk" : "");
            EXPECT_EQ(decoded.cache, cache) << what;
            EXPECT_EQ(decoded.gray, c.gray) << what;
            EXPECT_EQ(decoded.matte, c.matte) << what;
            EXPECT_EQ(firstDifference(words, decoded.fromPlanes), "") << what;
            for (size_t i = 0; i < decoded.byThreadLimit.size(); ++i) {
                EXPECT_EQ(firstDifference(words, decoded.byThreadLimit[i]), "")
                    << what << ", thread limit " << kThreadLimits[i];
            }
        }
    }
    kwGlobalMessages.clear();
}

}  // namespace
