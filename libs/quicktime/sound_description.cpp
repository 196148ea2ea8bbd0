// The sound part of a sample description: the version-0 form, its variant
// with packet counts (compression id 0xFFFE), and the version-2 LPCM form
// that carries rates of 65536 Hz and above.
#include "qt_stsd.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

const int compression_variable = 0xFFFE;
const int64_t sound_part_bytes = 20;
const int64_t packet_counts_bytes = 16;
// Behind the common sound fields: struct size, rate, channels, a constant,
// bits, flags, bytes and frames per packet.
const int64_t version2_bytes = 36;
const uint32_t version2_struct_size = 72;

// Other writers store the counts as plain integers, this library's older
// copies as 16.16 values with the count in the upper half. A lower half
// of zeros marks the latter: no real count reaches 65536.
uint32_t read_count(quicktime_movie_file* file)
{
    uint32_t stored = static_cast<uint32_t>(quicktime_get_u32(file));
    return (stored & 0xFFFF) == 0 ? stored >> 16 : stored;
}

// Version 1 always carries the four counts; version 0 only with the
// variable compression id. Version 2 has its own fields.
int has_packet_counts(const quicktime_sample_description* desc)
{
    return desc->version == 1 || (desc->version != 2 && desc->compression_id == compression_variable);
}

// The sample width that a PCM format code fixes; 0 where the description's
// field says it. The logarithmic codes store one byte per sample, whatever
// width they decode to.
int fixed_pcm_width(const char* format)
{
    if (quicktime_codes_equal(format, "ulaw") || quicktime_codes_equal(format, "alaw")) return 8;
    if (quicktime_codes_equal(format, "in24")) return 24;
    if (quicktime_codes_equal(format, "in32") || quicktime_codes_equal(format, "fl32")) return 32;
    if (quicktime_codes_equal(format, "fl64")) return 64;
    return 0;
}

// Writers leave the sample size field of wide PCM at 16 and give the true
// width as bytes per frame (all channels) or by the format code.
void settle_pcm_width(quicktime_sample_description* desc)
{
    if (!quicktime_sound_is_pcm(desc) || desc->version == 2) return;
    uint32_t frame = desc->bytes_per_frame;
    if (has_packet_counts(desc) && frame > 0 && desc->channels > 0 && frame % desc->channels == 0 &&
        frame / desc->channels <= 8) {
        desc->sample_size = static_cast<int32_t>(8 * frame / desc->channels);
        return;
    }
    int width = fixed_pcm_width(desc->format);
    if (width != 0) desc->sample_size = width;
}

void parse_packet_counts(quicktime_movie_file* file, quicktime_sample_description* desc)
{
    desc->samples_per_packet = read_count(file);
    desc->bytes_per_packet = read_count(file);
    desc->bytes_per_frame = read_count(file);
    desc->bytes_per_sample = read_count(file);
}

void parse_version2(quicktime_movie_file* file, quicktime_sample_description* desc)
{
    quicktime_get_u32(file);  // the struct size
    uint64_t rate_bits = static_cast<uint64_t>(quicktime_get_u64(file));
    double rate;
    memcpy(&rate, &rate_bits, sizeof rate);
    desc->sample_rate = static_cast<float>(rate);
    desc->channels = static_cast<int32_t>(quicktime_get_u32(file));
    quicktime_get_u32(file);  // always 0x7F000000
    desc->sample_size = static_cast<int32_t>(quicktime_get_u32(file));
    desc->lpcm_flags = static_cast<uint32_t>(quicktime_get_u32(file));
    desc->bytes_per_packet = static_cast<uint32_t>(quicktime_get_u32(file));
    desc->samples_per_packet = static_cast<uint32_t>(quicktime_get_u32(file));
}

// Keeps the atoms behind the sound fields as they are, so that the entry
// is written back whole.
int parse_extension(quicktime_movie_file* file, quicktime_sample_description* desc,
                    const quicktime_atom_header* entry_header)
{
    int64_t left = quicktime_atom_bytes_left(file, entry_header);
    if (left == 0) return 0;
    if (left > INT32_MAX) return 1;
    desc->extension = static_cast<unsigned char*>(malloc(static_cast<size_t>(left)));
    if (!desc->extension) return 1;
    desc->extension_size = static_cast<int32_t>(left);
    quicktime_io(file)->read_fn(file, desc->extension, left);
    return 0;
}

void emit_version2(quicktime_movie_file* file, const quicktime_sample_description* desc)
{
    quicktime_put_u16(file, 3);       // channels field: always 3
    quicktime_put_u16(file, 16);      // sample size field: always 16
    quicktime_put_u16(file, compression_variable);
    quicktime_put_u16(file, 0);       // packet size
    quicktime_put_u32(file, 65536);   // rate field: always 1.0
    quicktime_put_u32(file, version2_struct_size);
    double rate = desc->sample_rate;
    uint64_t rate_bits;
    memcpy(&rate_bits, &rate, sizeof rate);
    quicktime_put_u64(file, static_cast<int64_t>(rate_bits));
    quicktime_put_u32(file, desc->channels);
    quicktime_put_u32(file, 0x7F000000);
    quicktime_put_u32(file, desc->sample_size);
    quicktime_put_u32(file, desc->lpcm_flags);
    quicktime_put_u32(file, desc->bytes_per_packet);
    quicktime_put_u32(file, desc->samples_per_packet);
}

}  // namespace

int quicktime_sound_description_parse(quicktime_movie_file* file, quicktime_sample_description* desc,
                                      const quicktime_atom_header* entry_header, int video_follows)
{
    if (quicktime_atom_bytes_left(file, entry_header) < sound_part_bytes) return 1;
    desc->version = static_cast<int32_t>(quicktime_get_u16(file));
    desc->revision = static_cast<int32_t>(quicktime_get_u16(file));
    quicktime_get_code(file, desc->vendor);
    desc->channels = static_cast<int32_t>(quicktime_get_u16(file));
    desc->sample_size = static_cast<int32_t>(quicktime_get_u16(file));
    desc->compression_id = static_cast<int32_t>(quicktime_get_u16(file));
    desc->packet_size = static_cast<int32_t>(quicktime_get_u16(file));
    desc->sample_rate = quicktime_get_fixed32(file);

    if (desc->version == 2) {
        if (quicktime_atom_bytes_left(file, entry_header) < version2_bytes) return 1;
        parse_version2(file, desc);
    } else if (has_packet_counts(desc)) {
        if (quicktime_atom_bytes_left(file, entry_header) < packet_counts_bytes) return 1;
        parse_packet_counts(file, desc);
    }
    settle_pcm_width(desc);
    if (desc->version != 2 && !has_packet_counts(desc)) return 0;
    // A video part behind the sound part leaves no room for extension atoms.
    if (video_follows) return 0;
    return parse_extension(file, desc, entry_header);
}

void quicktime_sound_description_emit(quicktime_movie_file* file, const quicktime_sample_description* desc)
{
    quicktime_put_u16(file, desc->version);
    quicktime_put_u16(file, desc->revision);
    quicktime_put_code(file, desc->vendor);
    if (desc->version == 2) {
        emit_version2(file, desc);
    } else {
        quicktime_put_u16(file, desc->channels);
        quicktime_put_u16(file, desc->sample_size);
        quicktime_put_u16(file, desc->compression_id);
        quicktime_put_u16(file, desc->packet_size);
        quicktime_put_fixed32(file, desc->sample_rate);
        if (!has_packet_counts(desc)) return;
        const uint32_t counts[] = {desc->samples_per_packet, desc->bytes_per_packet, desc->bytes_per_frame,
                                   desc->bytes_per_sample};
        for (uint32_t count : counts) quicktime_put_fixed32(file, static_cast<float>(count));
    }
    if (desc->extension) quicktime_io(file)->write_fn(file, desc->extension, desc->extension_size);
}

int quicktime_sound_is_pcm(const quicktime_sample_description* desc)
{
    static const char* const pcm_formats[] = {"raw ", "twos", "sowt", "NONE", "in24", "in32",
                                              "fl32", "fl64", "lpcm", "ulaw", "alaw"};
    for (const char* format : pcm_formats)
        if (quicktime_codes_equal(desc->format, format)) return 1;
    return 0;
}

void quicktime_sound_description_print(const quicktime_sample_description* desc)
{
    printf("       version %d\n", desc->version);
    printf("       revision %d\n", desc->revision);
    printf("       vendor %c%c%c%c\n", desc->vendor[0], desc->vendor[1], desc->vendor[2], desc->vendor[3]);
    printf("       channels %d\n", desc->channels);
    printf("       sample_size %d\n", desc->sample_size);
    printf("       compression_id %d\n", desc->compression_id);
    printf("       packet_size %d\n", desc->packet_size);
    printf("       sample_rate %f\n", desc->sample_rate);
    if (!has_packet_counts(desc)) return;
    printf("       Sample Per Packet %u\n", desc->samples_per_packet);
    printf("       Bytes Per Packet %u\n", desc->bytes_per_packet);
    printf("       Bytes Per Frames %u\n", desc->bytes_per_frame);
    printf("       Bytes Per Sample %u\n", desc->bytes_per_sample);
}
