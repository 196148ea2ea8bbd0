// Which audio samples go with which video frame.
#include <gtest/gtest.h>

#include <vector>

#include "AudioSlices.h"

namespace {

// Takes count + 1 neighbouring starts and returns the count gaps between them. A slice ends where
// the next one begins, so the lengths leave no sample out and use none twice.
std::vector<int> sliceLengths(int rate, float fps, int count) {
    std::vector<int> lengths;
    for (int j = 0; j < count; ++j)
        lengths.push_back(audioSliceStart(rate, fps, j + 1) - audioSliceStart(rate, fps, j));
    return lengths;
}

}  // namespace

TEST(AudioSlices, LengthsKeepPaceWithTheVideo) {
    struct Case {
        int rate;
        float fps;
        std::vector<int> lengths;
    };
    // Lengths vary when a frame does not last a whole number of samples. At 48000 Hz and 29.97 fps
    // it lasts about 1601.6, and the starts 0, 1602, 3204, 4805 are the exact positions rounded
    // up, which gives 1602, 1602, 1601.
    const Case cases[] = {
        {44100, 24.0f, {1838, 1837, 1838, 1837, 1838, 1837}},
        {48000, 29.97f, {1602, 1602, 1601, 1602, 1602}},
        {48000, 25.0f, {1920, 1920, 1920, 1920}},
        {22050, 12.0f, {1838, 1837, 1838, 1837}},
        {8000, 0.5f, {16000, 16000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.fps);
        EXPECT_EQ(sliceLengths(c.rate, c.fps, static_cast<int>(c.lengths.size())), c.lengths);
    }
}

TEST(AudioSlices, StartOfTheFirstFrameIsZero) {
    EXPECT_EQ(audioSliceStart(44100, 24.0f, 0), 0);
    EXPECT_EQ(audioSliceStart(0, 24.0f, 10), 0);  // a file without samples
}

// Past frame 44739 the product rate × k no longer fits 32 bits at 48000 Hz.
TEST(AudioSlices, LongRunsDoNotOverflow) {
    EXPECT_EQ(audioSliceStart(48000, 24.0f, 44740), 89480000);
    EXPECT_EQ(audioSliceStart(48000, 24.0f, 44739), 89478000);
    // At 1000 fps a frame is 48 samples. The range crosses frame 44739, so a wrapped product would
    // show as a fall or a jump.
    int previous = audioSliceStart(48000, 1000.0f, 44000);
    for (long long k = 44001; k < 46000; ++k) {
        int start = audioSliceStart(48000, 1000.0f, k);
        ASSERT_GE(start, previous) << k;
        ASSERT_LE(start - previous, 48 + 1) << k;
        previous = start;
    }
}
