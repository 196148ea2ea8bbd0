// The time scale of a frame rate, used by the movie header and the video
// media header. The arithmetic mixes single and double precision exactly as
// the files written so far have it.
#include "qt_mdia.h"

namespace {

bool has_fraction(float value)
{
    return value - static_cast<float>(quicktime_truncate(value)) != 0;  // NaN has one
}

int scaled(float factor, float fps)
{
    return static_cast<int>(quicktime_truncate(static_cast<double>(factor * fps) + 0.5));
}

}  // namespace

int quicktime_timescale_for_fps(float fps)
{
    if (has_fraction(fps)) return scaled(1001.0f, fps);
    if (!has_fraction(600.0f / fps)) return 600;
    return scaled(100.0f, fps);
}
