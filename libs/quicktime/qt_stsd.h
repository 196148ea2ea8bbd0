// Sample descriptions: the "stsd" table of a track's sample table, its
// video and sound entries, the colour table "ctab" that every entry (and
// the movie header) carries, and the codec stubs. The table owns its
// entries; an entry owns its colour table arrays and extension bytes.
// Whether an entry is read and written as video, as sound or as both is
// decided by the two kind flags of the track's media information.
// Parsers take the header of their atom, return 0 or 1 (malformed) and
// leave the position at the atom's end; emitters return 1 when a write failed.
#pragma once

#include "qt_io.h"

struct quicktime_ctab_record {
    int64_t seed;
    int64_t flags;
    int64_t size;  // entries
    int16_t* alpha;
    int16_t* red;
    int16_t* green;
    int16_t* blue;
};

struct quicktime_sample_description {
    char format[4];
    char reserved[6];
    int32_t data_reference;
    int32_t version;
    int32_t revision;
    char vendor[4];
    // video
    int64_t temporal_quality;
    int64_t spatial_quality;
    int32_t width;
    int32_t height;
    float dpi_horizontal;
    float dpi_vertical;
    int64_t data_size;
    int32_t frames_per_sample;
    char compressor_name[32];
    int32_t depth;
    int32_t ctab_id;
    quicktime_ctab_record ctab;
    float gamma;
    int32_t fields;
    int32_t field_dominance;
    // sound, in one of two forms, told apart by `version`:
    // - version 0 or 1, format "sowt", "raw ", "twos" ...: the fields
    //   below as they stand in the file, except that the sample size of
    //   PCM is its true width: that of the version-1 bytes per frame, or
    //   the one its format fixes ("in24", "fl64", 8 for "ulaw" ...), where
    //   writers leave the field at 16. A track written here has the
    //   constant sample size 1 in its sample-size table.
    // - version 2, format "lpcm" (rates of 65536 Hz and above): the fields
    //   that the file carries as fixed values (3 channels, 16 bits, rate
    //   1.0) are replaced by the true ones of the LPCM part; the constant
    //   sample size is bytes_per_packet.
    // Either way a sample of the sample-to-chunk and time-to-sample tables
    // is one frame of all channels, of channels x sample_size / 8 bytes.
    int32_t channels;       // version 2: numAudioChannels
    int32_t sample_size;    // bits of one channel; version 2: constBitsPerChannel
    int32_t compression_id; // 0xFFFE (variable) with the counts below; always so in version 2
    int32_t packet_size;
    float sample_rate;      // samples per second; version 2: audioSampleRate, a double in the file
    // Version 1, and version 0 with compression_id 0xFFFE: the four counts
    // as read.
    // In version 2 only the first two are used: samples_per_packet is
    // constLPCMFramesPerAudioPacket (1) and bytes_per_packet is
    // constBytesPerAudioPacket (channels x bytes of one channel's sample).
    uint32_t samples_per_packet;
    uint32_t bytes_per_packet;
    uint32_t bytes_per_frame;
    uint32_t bytes_per_sample;
    // Version 2: formatSpecificFlags; 4 signed, 2 big-endian, 8 packed (1
    // float, not written here).
    uint32_t lpcm_flags;
    unsigned char* extension;  // owned: the atoms behind the sound fields
    int32_t extension_size;
};

struct quicktime_stsd_table {
    int32_t version;
    int64_t flags;
    int64_t total_entries;
    quicktime_sample_description* entries;  // owned, total_entries of them
};

// The table. Parse may set *is_video (an entry of format "jpeg" is video).
void quicktime_stsd_defaults(quicktime_stsd_table* stsd);
void quicktime_stsd_prepare(quicktime_stsd_table* stsd);
void quicktime_stsd_prepare_video(quicktime_movie_file* file, quicktime_stsd_table* stsd, int width, int height,
                                  float fps, const char* compressor);
// Rates of 65536 Hz and above get the version-2 LPCM form (format "lpcm",
// flags from the PCM code given), which carries the whole rate.
void quicktime_stsd_prepare_audio(quicktime_movie_file* file, quicktime_stsd_table* stsd, int channels,
                                  int sample_rate, int bits, const char* compressor);
void quicktime_stsd_release(quicktime_stsd_table* stsd);
int quicktime_stsd_parse(quicktime_movie_file* file, int32_t* is_video, int32_t is_audio, quicktime_stsd_table* stsd,
                         const quicktime_atom_header* header);
int quicktime_stsd_emit(quicktime_movie_file* file, int32_t is_video, int32_t is_audio, const quicktime_stsd_table* stsd);
void quicktime_stsd_print(int32_t is_video, int32_t is_audio, const quicktime_stsd_table* stsd);

// One entry: the common part and the dispatch to the video and sound parts.
void quicktime_sample_description_defaults(quicktime_sample_description* desc);
void quicktime_sample_description_release(quicktime_sample_description* desc);
int quicktime_sample_description_parse(quicktime_movie_file* file, int32_t* is_video, int32_t is_audio,
                                       quicktime_sample_description* desc, const quicktime_atom_header* stsd_header);
int quicktime_sample_description_emit(quicktime_movie_file* file, int32_t is_video, int32_t is_audio,
                                      const quicktime_sample_description* desc);
void quicktime_sample_description_print(int32_t is_video, int32_t is_audio, const quicktime_sample_description* desc);

int quicktime_video_description_parse(quicktime_movie_file* file, quicktime_sample_description* desc,
                                      const quicktime_atom_header* entry_header);
void quicktime_video_description_emit(quicktime_movie_file* file, const quicktime_sample_description* desc);
void quicktime_video_description_print(const quicktime_sample_description* desc);

// `video_follows`: the entry also has a video part behind the sound part,
// so no extension bytes are taken.
int quicktime_sound_description_parse(quicktime_movie_file* file, quicktime_sample_description* desc,
                                      const quicktime_atom_header* entry_header, int video_follows);
void quicktime_sound_description_emit(quicktime_movie_file* file, const quicktime_sample_description* desc);
void quicktime_sound_description_print(const quicktime_sample_description* desc);
// 1 for the PCM formats (the logarithmic "ulaw" and "alaw" too), whose
// every frame takes channels x sample_size / 8 bytes; other sound
// (compressed) has no fixed bytes per frame.
int quicktime_sound_is_pcm(const quicktime_sample_description* desc);

// The colour table; it is only ever read.
int quicktime_ctab_defaults(quicktime_ctab_record* ctab);
int quicktime_ctab_release(quicktime_ctab_record* ctab);
// Replaces what the table held; 1 when the atom cannot hold its entries.
int quicktime_ctab_parse(quicktime_movie_file* file, quicktime_ctab_record* ctab, const quicktime_atom_header* header);
void quicktime_ctab_print(const quicktime_ctab_record* ctab);

// Codec stubs: nothing in the library calls them.
struct quicktime_video_track_map;
struct quicktime_audio_track_map;
int quicktime_delete_vcodec_stub(quicktime_video_track_map* map);
int quicktime_delete_acodec_stub(quicktime_audio_track_map* map);
int quicktime_decode_video_stub(quicktime_movie_file* file, void* frame, int track);
int quicktime_encode_video_stub(quicktime_movie_file* file, void* frame, int track);
int quicktime_decode_audio_stub(quicktime_movie_file* file, void* output_i, void* output_f, int64_t samples,
                                int track, int channel);
int quicktime_encode_audio_stub(quicktime_movie_file* file, void* input_i, void* input_f, int track,
                                int64_t samples);
int quicktime_colormodel_stub(quicktime_movie_file* file, int colormodel, int track);
int quicktime_writes_colormodel_stub(quicktime_movie_file* file, int colormodel, int track);
int quicktime_set_param_stub(quicktime_movie_file* file, int track, const char* key, void* value);
int quicktime_get_param_stub(quicktime_movie_file* file, int track, const char* key, void* value);
