// The codec stubs only announce themselves.
#include <gtest/gtest.h>

#include "qt_stsd.h"

namespace {

// Calls the codec stubs with null arguments and compares the standard output and the return value
// with a table. A stub that starts to use its pointers or changes its message will fail here.
TEST(CodecStubs, AnnounceThemselvesAndReturnFixedValues)
{
    struct StubCase {
        const char* output;
        // Lambdas without captures convert to this plain function pointer, so stubs with different
        // parameters fit one table.
        int (*call)();
        int result;
    };
    // The result of the two colour model stubs depends on the model passed: 9 gives 1 and 3 gives
    // 0. quicktime_colormodel_stub prints nothing, hence its empty texts.
    const StubCase cases[] = {
        {"quicktime_delete_vcodec_stub called\n", [] { return quicktime_delete_vcodec_stub(nullptr); }, 0},
        {"quicktime_delete_acodec_stub called\n", [] { return quicktime_delete_acodec_stub(nullptr); }, 0},
        {"quicktime_decode_video_stub called\n", [] { return quicktime_decode_video_stub(nullptr, nullptr, 0); }, 1},
        {"quicktime_encode_video_stub called\n", [] { return quicktime_encode_video_stub(nullptr, nullptr, 0); }, 1},
        {"quicktime_decode_audio_stub called\n",
         [] { return quicktime_decode_audio_stub(nullptr, nullptr, nullptr, 10, 0, 0); }, 1},
        {"quicktime_encode_audio_stub called\n",
         [] { return quicktime_encode_audio_stub(nullptr, nullptr, nullptr, 0, 10); }, 1},
        {"", [] { return quicktime_colormodel_stub(nullptr, 9, 0); }, 1},
        {"", [] { return quicktime_colormodel_stub(nullptr, 3, 0); }, 0},
        {"quicktime_writes_colormodel_stub called\n", [] { return quicktime_writes_colormodel_stub(nullptr, 9, 0); }, 1},
        {"quicktime_writes_colormodel_stub called\n", [] { return quicktime_writes_colormodel_stub(nullptr, 3, 0); }, 0},
        {"quicktime_set_param_stub called\n", [] { return quicktime_set_param_stub(nullptr, 0, "key", nullptr); }, 1},
        {"quicktime_get_param_stub called\n", [] { return quicktime_get_param_stub(nullptr, 0, "key", nullptr); }, 1},
    };
    for (const auto& c : cases) {
        // Capture has to begin before the call and is ended by fetching the text, so output does
        // not run from one case into the next.
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(), c.result) << c.output;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    }
}

}  // namespace
