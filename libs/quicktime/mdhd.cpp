// The media header "mdhd".
#include "qt_mdia.h"

namespace {

// What the parser reads behind the atom header: 1 byte of version, 3 of flags, four 32-bit fields
// (16), then 2 each for language and quality, 24 in all.
const int64_t mdhd_payload_bytes = 24;

}  // namespace

// The time scale stays 0 until a prepare function or the parser sets it.
void quicktime_mdhd_defaults(quicktime_mdhd_record* mdhd)
{
    mdhd->version = 0;
    mdhd->flags = 0;
    mdhd->creation_time = quicktime_mac_time();
    mdhd->modification_time = quicktime_mac_time();
    mdhd->time_scale = 0;
    mdhd->duration = 0;
    mdhd->language = 0;
    mdhd->quality = 100;
}

void quicktime_mdhd_prepare_video(quicktime_movie_file*, quicktime_mdhd_record* mdhd, int, int, float fps)
{
    mdhd->time_scale = quicktime_timescale_for_fps(fps);
    mdhd->duration = 0;
}

void quicktime_mdhd_prepare_audio(quicktime_movie_file*, quicktime_mdhd_record* mdhd, int, int sample_rate, int)
{
    // One tick per sample: at 48000 Hz a second is 48000 ticks, so durations in this track count
    // samples.
    mdhd->time_scale = sample_rate;
    mdhd->duration = 0;
}

// Returns 1, with the record unchanged, when fewer than 24 bytes are left in the atom. The reads
// follow the order of the fields in the file, so they cannot be rearranged.
int quicktime_mdhd_parse(quicktime_movie_file* file, quicktime_mdhd_record* mdhd, const quicktime_atom_header* header)
{
    if (quicktime_atom_bytes_left(file, header) < mdhd_payload_bytes) return 1;
    mdhd->version = quicktime_get_byte(file);
    mdhd->flags = quicktime_get_u24(file);
    mdhd->creation_time = static_cast<uint64_t>(quicktime_get_u32(file));
    mdhd->modification_time = static_cast<uint64_t>(quicktime_get_u32(file));
    mdhd->time_scale = quicktime_get_u32(file);
    mdhd->duration = quicktime_get_u32(file);
    mdhd->language = static_cast<int32_t>(quicktime_get_u16(file));
    mdhd->quality = static_cast<int32_t>(quicktime_get_u16(file));
    // An atom longer than the fields read here has its remaining bytes skipped, so the next
    // sibling starts at the right place.
    quicktime_seek_to(file, header->end);
    return 0;
}

// The fields go out in the order quicktime_mdhd_parse reads them. No single put is checked: the
// failure count is noted before the first write and compared after the last, so one failed write
// anywhere shows in the result.
int quicktime_mdhd_emit(quicktime_movie_file* file, const quicktime_mdhd_record* mdhd)
{
    int64_t failures = quicktime_io(file)->write_failures;
    quicktime_atom_header atom;
    quicktime_atom_begin(file, &atom, "mdhd");
    quicktime_put_byte(file, mdhd->version);
    quicktime_put_u24(file, static_cast<int>(mdhd->flags));
    quicktime_put_u32(file, static_cast<int64_t>(mdhd->creation_time));
    quicktime_put_u32(file, static_cast<int64_t>(mdhd->modification_time));
    quicktime_put_u32(file, mdhd->time_scale);
    quicktime_put_u32(file, mdhd->duration);
    quicktime_put_u16(file, mdhd->language);
    quicktime_put_u16(file, mdhd->quality);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

void quicktime_mdhd_release(quicktime_mdhd_record*) {}

void quicktime_mdhd_print(const quicktime_mdhd_record* mdhd)
{
    printf("   media header\n");
    printf("    version %d\n", mdhd->version);
    printf("    flags %ld\n", mdhd->flags);
    printf("    creation_time %lu\n", mdhd->creation_time);
    printf("    modification_time %ul\n", static_cast<unsigned>(mdhd->modification_time));
    printf("    time_scale %dl\n", static_cast<int>(mdhd->time_scale));
    printf("    duration %ld\n", mdhd->duration);
    printf("    language %d\n", mdhd->language);
    printf("    quality %d\n", mdhd->quality);
}
