// Codec stubs: placeholders that only say that they were called.
#include "qt_stsd.h"

namespace {

// Stands in for a codec whose callbacks do no work: arguments other than colormodel are ignored,
// and announce prints the stub's name and hands back a fixed result. The delete stubs return 0;
// the encode, decode and parameter stubs return 1. The two colour model queries compare with this
// constant, so 9 gives 1 and 8 gives 0.
const int default_colormodel = 9;

int announce(const char* name, int result)
{
    printf("%s called\n", name);
    return result;
}

}  // namespace

int quicktime_delete_vcodec_stub(quicktime_video_track_map*) { return announce("quicktime_delete_vcodec_stub", 0); }

int quicktime_delete_acodec_stub(quicktime_audio_track_map*) { return announce("quicktime_delete_acodec_stub", 0); }

int quicktime_decode_video_stub(quicktime_movie_file*, void*, int) { return announce("quicktime_decode_video_stub", 1); }

int quicktime_encode_video_stub(quicktime_movie_file*, void*, int) { return announce("quicktime_encode_video_stub", 1); }

int quicktime_decode_audio_stub(quicktime_movie_file*, void*, void*, int64_t, int, int)
{
    return announce("quicktime_decode_audio_stub", 1);
}

int quicktime_encode_audio_stub(quicktime_movie_file*, void*, void*, int, int64_t)
{
    return announce("quicktime_encode_audio_stub", 1);
}

// Answers without going through announce, so a query prints nothing, unlike
// quicktime_writes_colormodel_stub.
int quicktime_colormodel_stub(quicktime_movie_file*, int colormodel, int) { return colormodel == default_colormodel; }

int quicktime_writes_colormodel_stub(quicktime_movie_file*, int colormodel, int)
{
    return announce("quicktime_writes_colormodel_stub", colormodel == default_colormodel);
}

int quicktime_set_param_stub(quicktime_movie_file*, int, const char*, void*) { return announce("quicktime_set_param_stub", 1); }

int quicktime_get_param_stub(quicktime_movie_file*, int, const char*, void*) { return announce("quicktime_get_param_stub", 1); }
