// Which sample frames of the audio belong to which video frame.
#pragma once

// The first sample frame of video frame k: the ceiling of (rate × k, exact,
// then in single precision) / fps in single precision. Slices telescope, so
// no sample is skipped or repeated, and their lengths alternate so that the
// sound keeps pace with the video (44100 Hz at 24 fps: 1838, 1837, ...).
int audioSliceStart(int rate, float fps, long long k);
