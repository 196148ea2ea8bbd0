#include "KwMagickPixels.h"

#include "KwMagickPlanes.h"

#include <magick/MagickCore.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

static_assert(std::is_same<Quantum, unsigned short>::value,
              "the byte tables are indexed by 16-bit integer samples (Q16 without HDRI)");

namespace {

const float kSampleRange = 65535.0f;
// A band's samples stay small when ImageMagick must copy them out of a
// pixel cache on disk; in memory a band is read in place.
const size_t kBandPixels = 1 << 15;
// Enough pixels to repay starting a thread.
const size_t kPixelsPerThread = 1 << 17;

float unitValue(Quantum sample) { return sample / kSampleRange; }
// ImageMagick's opacity is 0 for opaque.
float unitAlpha(Quantum opacity) { return 1.0f - opacity / kSampleRange; }

uint32_t unitToByte(float value) {
    float scaled = value * 255.0f;
    return static_cast<uint32_t>(static_cast<int>(static_cast<double>(scaled) + 0.5));
}

// A byte is a fixed function of one sample, so one table per function
// gives every byte at the cost of a look-up, exactly as the planes would.
struct ByteTables {
    uint8_t value[65536];
    uint8_t alpha[65536];

    ByteTables() {
        for (unsigned s = 0; s < 65536; ++s) {
            value[s] = static_cast<uint8_t>(unitToByte(unitValue(static_cast<Quantum>(s))));
            alpha[s] = static_cast<uint8_t>(unitToByte(unitAlpha(static_cast<Quantum>(s))));
        }
    }
};

const ByteTables& byteTables() {
    static const ByteTables tables;
    return tables;
}

template <bool kGray, bool kMatte>
void packRow(const PixelPacket* pixel, size_t columns, uint32_t* word, const ByteTables& bytes) {
    for (size_t x = 0; x < columns; ++x, ++pixel) {
        uint32_t red = bytes.value[pixel->red];
        uint32_t green = kGray ? red : bytes.value[pixel->green];
        uint32_t blue = kGray ? red : bytes.value[pixel->blue];
        uint32_t alpha = kMatte ? bytes.alpha[pixel->opacity] : 255;
        word[x] = red << 24 | green << 16 | blue << 8 | alpha;
    }
}

typedef void (*RowPacker)(const PixelPacket*, size_t, uint32_t*, const ByteTables&);

RowPacker rowPacker(bool gray, bool matte) {
    if (gray) return matte ? packRow<true, true> : packRow<true, false>;
    return matte ? packRow<false, true> : packRow<false, false>;
}

// One thread's way into the image's pixels: a cache view and an exception
// record of its own. ImageMagick lets several threads read an image at
// once when each reads through a view of its own; the views are made and
// destroyed by the calling thread.
class RowReader {
public:
    explicit RowReader(Image* image)
        : _exception(AcquireExceptionInfo()), _view(AcquireVirtualCacheView(image, _exception)) {}
    ~RowReader() {
        DestroyCacheView(_view);
        DestroyExceptionInfo(_exception);
    }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Rows first .. first+count-1, whole; null when they cannot be read.
    const PixelPacket* rows(size_t columns, size_t first, size_t count) const {
        return GetCacheViewVirtualPixels(_view, 0, static_cast<ssize_t>(first), columns, count,
                                         _exception);
    }

private:
    ExceptionInfo* _exception;
    CacheView* _view;
};

// Image rows first .. end-1 into their places among the words, band by band.
bool packRows(const RowReader& reader, const Image* image, size_t first, size_t end,
              RowPacker pack, const ByteTables& bytes, uint32_t* words) {
    const size_t columns = image->columns, rows = image->rows;
    const size_t bandRows = std::max<size_t>(1, kBandPixels / std::max<size_t>(1, columns));
    for (size_t bandEnd = end; bandEnd > first;) {
        size_t bandFirst = bandEnd - std::min(bandRows, bandEnd - first);
        const PixelPacket* band = reader.rows(columns, bandFirst, bandEnd - bandFirst);
        if (!band) return false;
        for (size_t y = bandEnd; y-- > bandFirst;) {
            const PixelPacket* row = band + (y - bandFirst) * columns;
            pack(row, columns, words + (rows - 1 - y) * columns, bytes);
        }
        bandEnd = bandFirst;
    }
    return true;
}

size_t sliceCount(const Image* image) {
    size_t limit = static_cast<size_t>(GetMagickResourceLimit(ThreadResource));
    size_t worthwhile = image->columns * image->rows / kPixelsPerThread;
    return std::max<size_t>(1, std::min({limit, worthwhile, static_cast<size_t>(image->rows)}));
}

}  // namespace

bool KwImageToFloatPlanes(Image* image, float* red, float* green, float* blue, float* alpha) {
    return KwFillPlanes(image, red, green, blue, alpha, unitValue, unitAlpha);
}

bool KwImageBottomRowReadable(Image* image) {
    ExceptionInfo* exception = AcquireExceptionInfo();
    const PixelPacket* row = GetVirtualPixels(image, 0, static_cast<ssize_t>(image->rows) - 1,
                                              image->columns, 1, exception);
    DestroyExceptionInfo(exception);
    return row != nullptr;
}

bool KwImageToPixelWords(Image* image, bool gray, bool matte, uint32_t* words) {
    const RowPacker pack = rowPacker(gray, matte);
    const ByteTables& bytes = byteTables();
    const size_t rows = image->rows, slices = sliceCount(image);
    std::vector<std::unique_ptr<RowReader>> readers;
    for (size_t s = 0; s < slices; ++s) readers.push_back(std::make_unique<RowReader>(image));
    // char, not bool: the slices' results are written by different threads.
    std::vector<char> read(slices, 0);
    auto packSlice = [&](size_t s) {
        read[s] = packRows(*readers[s], image, rows * s / slices, rows * (s + 1) / slices, pack,
                           bytes, words);
    };
    std::vector<std::thread> helpers;
    for (size_t s = 1; s < slices; ++s) {
        try {
            helpers.emplace_back(packSlice, s);
        } catch (const std::system_error&) {  // no thread to be had: this one does the work
            packSlice(s);
        }
    }
    packSlice(0);
    for (std::thread& helper : helpers) helper.join();
    return std::all_of(read.begin(), read.end(), [](char r) { return r != 0; });
}
