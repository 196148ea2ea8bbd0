/*
 * Keeps the record of a movie track, from creation through parsing or writing to release, and
 * works out from its sample tables where samples and chunks lie in the file. Record calls hand
 * their work on to the header, edit and media parts, while the arithmetic goes from a sample to
 * its chunk, to the chunk's offset, and then to the bytes before the sample in that chunk. Chunks
 * count from 1 and samples from 0. A chunk walk carries a position forward run by run, so that
 * sequential access need not search from the start. When writing, chunks are recorded first and
 * the counts settled after, since the emitted durations are summed from those counts.
 */
#include "qt_trak.h"

#include <stdio.h>
#include <stdlib.h>

#include "qt_moov.h"
#include "quicktime.h"

// ---------------------------------------------------------------- record

int quicktime_trak_defaults(quicktime_track_record* track) {
    quicktime_tkhd_defaults(&track->tkhd);
    quicktime_edts_defaults(&track->edts);
    quicktime_mdia_defaults(&track->mdia);
    return 0;
}

// With the track table full this returns the last existing track instead of a new one; NULL means
// only that the allocation failed. A caller that must know whether a track was added has to
// compare track_count.
static quicktime_track_record* add_track(quicktime_moov_record* moov) {
    if (moov->track_count >= QUICKTIME_MAX_TRACKS) return moov->tracks[QUICKTIME_MAX_TRACKS - 1];
    quicktime_track_record* track =
        static_cast<quicktime_track_record*>(calloc(1, sizeof(quicktime_track_record)));
    if (!track) return NULL;
    quicktime_trak_defaults(track);
    moov->tracks[moov->track_count++] = track;
    return track;
}

quicktime_track_record* quicktime_new_output_track(quicktime_moov_record* moov) {
    int before = moov->track_count;
    quicktime_track_record* track = add_track(moov);
    // The count tells a new track from the last one handed back by a full table. Without this test
    // that existing track would be given a second id and next_track_id would move on for nothing.
    if (track && moov->track_count > before)
        track->tkhd.track_id = static_cast<int32_t>(moov->mvhd.next_track_id++);
    return track;
}

// Hands out no id and leaves next_track_id alone, unlike the call for output tracks.
quicktime_track_record* quicktime_new_input_track(quicktime_moov_record* moov) {
    return add_track(moov);
}

// Dropping from an empty movie does nothing and reports 0. The id given to a dropped output track
// is not taken back, so a later track gets a fresh one.
int quicktime_drop_last_track(quicktime_moov_record* moov) {
    if (moov->track_count == 0) return 0;
    quicktime_track_record* track = moov->tracks[--moov->track_count];
    // The slot is cleared and the count lowered before the track is freed, so the table never
    // points at freed memory.
    moov->tracks[moov->track_count] = NULL;
    quicktime_trak_release(track);
    free(track);
    return 0;
}

int quicktime_trak_prepare_video(quicktime_movie_file* file, quicktime_track_record* track,
                                 int width, int height, float fps, const char* compressor) {
    quicktime_tkhd_prepare_video(file, &track->tkhd, width, height);
    quicktime_mdia_prepare_video(file, &track->mdia, width, height, fps, compressor);
    quicktime_edts_prepare(&track->edts);
    return 0;
}

int quicktime_trak_prepare_audio(quicktime_movie_file* file, quicktime_track_record* track,
                                 int channels, int sample_rate, int bits, const char* compressor) {
    // Unlike the video form, this leaves the track header as the defaults set it, for sound has no
    // width or height to store there.
    quicktime_mdia_prepare_audio(file, &track->mdia, channels, sample_rate, bits, compressor);
    quicktime_edts_prepare(&track->edts);
    return 0;
}

// Frees what the parts own but not the record itself; quicktime_drop_last_track frees that
// afterwards.
int quicktime_trak_release(quicktime_track_record* track) {
    quicktime_tkhd_release(&track->tkhd);
    quicktime_edts_release(&track->edts);
    quicktime_mdia_release(&track->mdia);
    return 0;
}

int quicktime_trak_print(const quicktime_track_record* track) {
    printf(" track\n");
    quicktime_tkhd_print(&track->tkhd);
    quicktime_edts_print(&track->edts);
    quicktime_mdia_print(&track->mdia);
    return 0;
}

// ---------------------------------------------------------------- atom

int quicktime_trak_parse(quicktime_movie_file* file, quicktime_track_record* track,
                         const quicktime_atom_header* trak) {
    while (quicktime_children_follow(file, trak)) {
        quicktime_atom_header child;
        if (quicktime_atom_read_child(file, &child, trak)) return 1;
        // Stays 0 for a child of another type, which is therefore skipped and not treated as an
        // error.
        int failed = 0;
        if (quicktime_atom_type_is(&child, "tkhd"))
            failed = quicktime_tkhd_parse(file, &track->tkhd, &child);
        else if (quicktime_atom_type_is(&child, "mdia"))
            failed = quicktime_mdia_parse(file, &track->mdia, &child);
        else if (quicktime_atom_type_is(&child, "edts"))
            failed = quicktime_edts_parse(file, &track->edts, &child);
        if (failed) return 1;
        // Goes to the child's end whatever its parser consumed, so that an unknown or partly read
        // child cannot put the next header out of place.
        quicktime_seek_to(file, child.end);
    }
    return 0;
}

int64_t quicktime_scale_duration(int64_t duration, int64_t media_time_scale,
                                 int64_t movie_time_scale) {
    // A track with no time scale gets duration 0 instead of a division by zero.
    if (media_time_scale == 0) return 0;
    // Works in single precision: 48000 units at 24000 per second is 2.0 seconds, which at a movie
    // scale of 600 gives 1200. Whole numbers above 16777216 may be rounded, so changing the type
    // or the order of operations can change the value written.
    float scaled = static_cast<float>(movie_time_scale) *
                   (static_cast<float>(duration) / static_cast<float>(media_time_scale));
    return quicktime_truncate(scaled);
}

int quicktime_trak_emit(quicktime_movie_file* file, quicktime_track_record* track,
                        int64_t movie_time_scale) {
    // The results of the emit calls below are not looked at one by one; comparing the failure
    // count at the end with this one catches a failed write in any of them.
    int64_t failures = file->io.write_failures;
    quicktime_atom_header atom;
    if (quicktime_atom_begin(file, &atom, "trak")) return 1;
    int64_t duration = 0, time_scale = 0;
    quicktime_trak_media_duration(track, &duration, &time_scale);
    // The track header holds the duration in movie units and the media header in media units. Both
    // must be set before the emit calls, which write these fields, and the edit list is given the
    // movie-unit value.
    track->tkhd.duration = quicktime_scale_duration(duration, time_scale, movie_time_scale);
    track->mdia.mdhd.duration = duration;
    track->mdia.mdhd.time_scale = time_scale;
    quicktime_tkhd_emit(file, &track->tkhd);
    quicktime_edts_emit(file, &track->edts, track->tkhd.duration);
    quicktime_mdia_emit(file, &track->mdia);
    quicktime_atom_end(file, &atom);
    return quicktime_writes_failed_since(file, failures);
}

// ---------------------------------------------------------------- writing

int quicktime_record_chunk(quicktime_movie_file* file, quicktime_track_record* track, int64_t offset,
                           int64_t chunk, int64_t first_sample, int64_t samples,
                           int64_t sample_size) {
    quicktime_stbl_record* stbl = &track->mdia.minf.stbl;
    // Here mdat.size follows the furthest end offset seen and never shrinks: at 1000, a chunk at
    // offset 900 with 300 bytes raises it to 1200, while one ending at 800 leaves it.
    if (offset + sample_size > file->mdat.size) file->mdat.size = offset + sample_size;
    // A table of sizes per sample needs every sample, a 0-byte frame too;
    // the store itself ignores tables of constant-size samples.
    int failed = quicktime_stco_store(&stbl->stco, chunk, offset);
    // Joined with |= so that each store runs even when an earlier one failed.
    failed |= quicktime_stsz_store(&stbl->stsz, first_sample, sample_size);
    failed |= quicktime_stsc_store(&stbl->stsc, chunk, samples);
    return failed;
}

int quicktime_trak_settle_counts(quicktime_movie_file* file, quicktime_track_record* track) {
    quicktime_stbl_record* stbl = &track->mdia.minf.stbl;
    int64_t samples = quicktime_trak_sample_count(file, track);
    // The whole sample count goes into the first duration entry, which fits a track whose samples
    // share one duration.
    if (stbl->stts.entry_count > 0) stbl->stts.entries[0].count = samples;
    // Only a constant sample size needs its count set here; a table of sizes keeps the count of
    // its own entries.
    if (stbl->stsz.sample_size != 0) stbl->stsz.entry_count = samples;
    return 0;
}

int quicktime_trak_media_duration(const quicktime_track_record* track, int64_t* duration,
                                  int64_t* time_scale) {
    const quicktime_stts_table* stts = &track->mdia.minf.stbl.stts;
    int64_t total = 0;
    // Entries of 100 samples lasting 1001 and 1 sample lasting 500 give 100600. The multiplication
    // and the sum both saturate, so a huge count cannot wrap round to a negative duration.
    for (int64_t i = 0; i < stts->entry_count; i++)
        total = quicktime_saturating_add(
            total, quicktime_saturating_mul(stts->entries[i].count, stts->entries[i].duration));
    *duration = total;
    *time_scale = track->mdia.mdhd.time_scale;
    return 0;
}

// Adds the same delta, which may be negative, to each chunk offset. Neither the media data nor
// mdat.size is touched.
int quicktime_trak_move_offsets(quicktime_track_record* track, int64_t delta) {
    quicktime_stco_table* stco = &track->mdia.minf.stbl.stco;
    for (int64_t i = 0; i < stco->entry_count; i++) stco->entries[i] += delta;
    return 0;
}

// ---------------------------------------------------------------- arithmetic
//
// The tables may come from any file: sums and products saturate, runs
// that go backwards hold nothing, and loops end with the tables' entries.

static const quicktime_stbl_record* tables_of(const quicktime_track_record* track) {
    return &track->mdia.minf.stbl;
}

// NULL when the track has no description, so callers must test the result before using it.
const quicktime_sample_description* quicktime_first_description(const quicktime_track_record* track) {
    const quicktime_stsd_table* stsd = &tables_of(track)->stsd;
    return stsd->total_entries > 0 ? &stsd->entries[0] : NULL;
}

// The last entry whose key is not greater than `value` (entry 0 when none
// is), scanning from the end as the file format's readers do.
static int64_t last_stsc_at_or_before(const quicktime_stsc_table* stsc, int64_t value) {
    // An empty table would give -1 here, so callers check entry_count first. With entries starting
    // at chunks 1, 5 and 9, the value 6 finds index 1.
    int64_t i = stsc->entry_count - 1;
    while (i > 0 && stsc->entries[i].chunk > value) i--;
    return i;
}

static int64_t last_stts_at_or_before(const quicktime_stts_table* stts, int64_t value) {
    int64_t i = stts->entry_count - 1;
    while (i > 0 && stts->entries[i].count > value) i--;
    return i;
}

int64_t quicktime_trak_sample_count(const quicktime_movie_file* file,
                                    const quicktime_track_record* track) {
    const quicktime_stbl_record* stbl = tables_of(track);
    if (file->for_writing) {
        if (stbl->stco.entry_count == 0 || stbl->stsc.entry_count == 0) return 0;
        // The samples before the last chunk plus those in it. With three chunks, 10 samples each
        // from chunk 1 and 4 from chunk 3, that is 20 + 4 = 24.
        return quicktime_saturating_add(quicktime_first_sample_of_chunk(track, stbl->stco.entry_count),
                                        stbl->stsc.entries[stbl->stsc.entry_count - 1].samples);
    }
    // A damaged table may list samples that the others do not place.
    int64_t total = 0;
    for (int64_t i = 0; i < stbl->stts.entry_count; i++)
        total = quicktime_saturating_add(total, stbl->stts.entries[i].count);
    // The first sample of the chunk after the last equals the number of samples the chunks hold.
    // The smallest of the three counts wins: 100 timed, 90 placed and 95 sized give 90.
    int64_t held = quicktime_first_sample_of_chunk(track, quicktime_saturating_add(stbl->stco.entry_count, 1));
    if (held < total) total = held;
    if (stbl->stsz.entry_count < total) total = stbl->stsz.entry_count;
    return total;
}

int64_t quicktime_chunk_sample_span(const quicktime_track_record* track, int64_t chunk) {
    const quicktime_stbl_record* stbl = tables_of(track);
    if (stbl->stsc.entry_count == 0 || stbl->stts.entry_count == 0) return 0;
    int64_t samples = stbl->stsc.entries[last_stsc_at_or_before(&stbl->stsc, chunk)].samples;
    int64_t duration = stbl->stts.entries[last_stts_at_or_before(&stbl->stts, chunk)].duration;
    return quicktime_saturating_mul(samples, duration);
}

int quicktime_locate_sample(int64_t* chunk_first_sample, int64_t* chunk,
                            const quicktime_track_record* track, int64_t sample) {
    const quicktime_stbl_record* stbl = tables_of(track);
    *chunk_first_sample = 0;
    *chunk = 0;
    // Without runs both results stay 0, and quicktime_chunk_offset_of takes chunk 0 as the first
    // chunk.
    if (stbl->stsc.entry_count == 0) return 0;
    // before_run never passes `sample` (or stays 0), so sample - before_run
    // cannot overflow.
    int64_t run_start = 1, before_run = 0, per_chunk = 0;
    for (int64_t i = 0; i < stbl->stsc.entry_count; i++) {
        int64_t chunks = stbl->stsc.entries[i].chunk - run_start;
        // An entry that starts before its predecessor would make this negative; as 0 it adds no
        // samples.
        if (chunks < 0) chunks = 0;
        int64_t run_samples = quicktime_saturating_mul(chunks, per_chunk);
        // Stops before taking over the entry that begins past the sample, so per_chunk and
        // run_start still describe the run that holds it. With video runs of 10 samples from chunk
        // 1 and 5 from chunk 4, sample 37 has 30 samples before its run, so it lies in chunk 4 + 7
        // / 5 = 5, whose first sample is 35.
        if (quicktime_saturating_add(before_run, run_samples) > sample) break;
        int64_t step = 1;
        if (track->mdia.minf.is_audio && stbl->stts.entry_count > 0)
            step = stbl->stts.entries[last_stts_at_or_before(&stbl->stts, i)].duration;
        before_run = quicktime_saturating_add(before_run, run_samples);
        per_chunk = quicktime_saturating_mul(stbl->stsc.entries[i].samples, step);
        run_start = stbl->stsc.entries[i].chunk;
    }
    *chunk = per_chunk != 0 ? quicktime_saturating_add((sample - before_run) / per_chunk, run_start) : 1;
    *chunk_first_sample =
        quicktime_saturating_add(before_run, quicktime_saturating_mul(*chunk - run_start, per_chunk));
    return 0;
}

int64_t quicktime_chunk_offset_of(const quicktime_track_record* track, int64_t chunk) {
    const quicktime_stco_table* stco = &tables_of(track)->stco;
    if (stco->entry_count == 0) return 16;
    // Numbers beyond either end are clamped to the nearest chunk. Walks depend on this, as they
    // may stand one chunk past the last.
    if (chunk > stco->entry_count) return stco->entries[stco->entry_count - 1];
    if (chunk < 1) return stco->entries[0];
    return stco->entries[chunk - 1];
}

int64_t quicktime_chunk_at_offset(int64_t* chunk_offset, const quicktime_track_record* track,
                                  int64_t offset) {
    const quicktime_stco_table* stco = &tables_of(track)->stco;
    // The scan runs from the end, so among equal offsets the later chunk wins. With offsets 100,
    // 500 and 900, position 600 gives chunk 2 at 500. Chunk sizes are not consulted, so the
    // position may lie past that chunk's data.
    for (int64_t i = stco->entry_count - 1; i >= 0; i--) {
        if (stco->entries[i] <= offset) {
            *chunk_offset = stco->entries[i];
            return i + 1;
        }
    }
    *chunk_offset = stco->entry_count > 0 ? stco->entries[0] : -1;
    // A position before all chunks gives chunk 1 with its offset; an empty table also gives 1,
    // told apart by a chunk offset of -1.
    return 1;
}

int quicktime_trak_sound_is_pcm(const quicktime_track_record* track) {
    const quicktime_sample_description* desc = quicktime_first_description(track);
    return track->mdia.minf.is_audio && desc && quicktime_sound_is_pcm(desc);
}

int64_t quicktime_samples_to_bytes(const quicktime_track_record* track, int64_t samples) {
    const quicktime_sample_description* desc = quicktime_first_description(track);
    if (!desc) return 0;
    // Multiplies before dividing, so that samples smaller than a byte are counted together: 3 mono
    // samples of 4 bits make 12 bits, which is 1 whole byte, while dividing first would give 0.
    int64_t bits = quicktime_saturating_mul(quicktime_saturating_mul(samples, desc->channels), desc->sample_size);
    return bits / 8;
}

// Sums the sizes of sample entries first..end-1 that the size table holds.
static int64_t sum_of_sizes(const quicktime_stsz_table* stsz, int64_t first, int64_t end) {
    // Both ends are clamped to the table, and a range that is empty or reversed after that sums to
    // 0.
    if (first < 0) first = 0;
    if (end > stsz->entry_count) end = stsz->entry_count;
    int64_t total = 0;
    for (int64_t i = first; i < end; i++) total += stsz->entries[i];
    return total;
}

// A PCM sample takes the bytes its description says, whatever the size
// table holds (1 in the version-0 sound form): that is how it is read.
int64_t quicktime_range_bytes(const quicktime_track_record* track, int64_t first_sample,
                              int64_t end_sample) {
    const quicktime_stsz_table* stsz = &tables_of(track)->stsz;
    if (quicktime_trak_sound_is_pcm(track)) return quicktime_samples_to_bytes(track, end_sample - first_sample);
    if (stsz->sample_size != 0) return quicktime_saturating_mul(end_sample - first_sample, stsz->sample_size);
    return sum_of_sizes(stsz, first_sample, end_sample);
}

int64_t quicktime_sample_offset(const quicktime_track_record* track, int64_t sample) {
    int64_t first = 0, chunk = 0;
    // For sample 37 in a chunk that starts with sample 35, the result is that chunk's offset plus
    // the bytes of samples 35 and 36.
    quicktime_locate_sample(&first, &chunk, track, sample);
    return quicktime_saturating_add(quicktime_chunk_offset_of(track, chunk),
                                    quicktime_range_bytes(track, first, sample));
}

int64_t quicktime_sample_at_offset(const quicktime_track_record* track, int64_t offset) {
    const quicktime_stsz_table* stsz = &tables_of(track)->stsz;
    if (tables_of(track)->stco.entry_count == 0) return 0;
    int64_t chunk_offset = 0;
    int64_t chunk = quicktime_chunk_at_offset(&chunk_offset, track, offset);
    int64_t sample = quicktime_first_sample_of_chunk(track, chunk);
    // A position before the first chunk belongs to its first sample.
    if (offset <= chunk_offset) return sample;
    if (stsz->sample_size != 0) {
        int64_t sample_bytes = quicktime_range_bytes(track, 0, 1);
        // A PCM sample of less than a byte, such as 4 bits mono, comes out as 0 bytes; the table's
        // size, known not to be 0 here, then keeps the division below valid.
        if (sample_bytes <= 0) sample_bytes = stsz->sample_size;
        // For a chunk at 900 starting with sample 50 and 4 bytes per sample, offset 1000 reaches
        // sample 50 + 100 / 4 = 75.
        int64_t reached = quicktime_saturating_add(sample, (offset - chunk_offset) / sample_bytes);
        int64_t next_chunk = quicktime_first_sample_of_chunk(track, chunk + 1);
        // Capped at the next chunk's first sample, because an offset may lie in other data after
        // this chunk's samples.
        return reached < next_chunk ? reached : next_chunk;
    }
    // The samples that end at or before the offset lie behind it.
    int64_t position = chunk_offset;
    // With the chunk at 100 and sizes 10, 20 and 30, offset 125 passes the first sample, which
    // ends at 110, and stops at the second, which ends at 130.
    while (sample < stsz->entry_count && quicktime_saturating_add(position, stsz->entries[sample]) <= offset) {
        position += stsz->entries[sample];
        sample++;
    }
    return sample;
}

int64_t quicktime_trak_end_offset(const quicktime_track_record* track) {
    const quicktime_stbl_record* stbl = tables_of(track);
    if (stbl->stco.entry_count == 0 || stbl->stsc.entry_count == 0) return 0;
    int64_t last = stbl->stco.entries[stbl->stco.entry_count - 1];
    int64_t samples = stbl->stsc.entries[stbl->stsc.entry_count - 1].samples;
    // With a constant size any run of that many samples takes the same bytes, so counting from
    // sample 0 will do.
    if (stbl->stsz.sample_size != 0) return quicktime_saturating_add(last, quicktime_range_bytes(track, 0, samples));
    // Takes the last chunk's samples to be the final entries of the size table: a chunk at 900
    // with final sizes 10, 20 and 30 ends at 960.
    return last + sum_of_sizes(&stbl->stsz, stbl->stsz.entry_count - samples, stbl->stsz.entry_count);
}

// ---------------------------------------------------------------- walking
//
// Which entry gives a chunk its count is said at quicktime_chunk_walk.

// Moves the walk's entry on to the last one that begins at or before its chunk.
static void settle_run(const quicktime_stsc_table* stsc, quicktime_chunk_walk* walk) {
    while (walk->run + 1 < stsc->entry_count && stsc->entries[walk->run + 1].chunk <= walk->chunk) walk->run++;
}

// The chunk where the walk's entry gives way to the next, or, before the
// first entry's first chunk, where that entry begins (`limit` at most):
// the chunks from the walk's up to there all hold the same count.
static int64_t run_end(const quicktime_track_record* track, const quicktime_chunk_walk* walk, int64_t limit) {
    const quicktime_stsc_table* stsc = &tables_of(track)->stsc;
    int64_t end = limit;
    if (walk->run < stsc->entry_count && stsc->entries[walk->run].chunk > walk->chunk)
        end = stsc->entries[walk->run].chunk;
    else if (walk->run + 1 < stsc->entry_count)
        end = stsc->entries[walk->run + 1].chunk;
    // On a settled walk the result lies beyond the walk's chunk whenever the limit does, which is
    // what makes the loops over runs advance and end.
    return end < limit ? end : limit;
}

// One counter for all tracks, raised once per run skipped however many chunks the run spans, so it
// measures the work done by walks.
int64_t quicktime_walk_steps = 0;

// To the first sample of chunk `end`, past the chunks of the walk's entry before it.
static void skip_run(const quicktime_track_record* track, quicktime_chunk_walk* walk, int64_t end) {
    quicktime_walk_steps++;
    // Must come before the chunk changes, since the count is looked up for the chunk where the
    // walk still stands. The caller must not pass an end beyond the current run, for one count is
    // applied to the whole stretch.
    int64_t samples = quicktime_saturating_mul(end - walk->chunk, quicktime_walk_chunk_samples(track, walk));
    walk->chunk_first = quicktime_saturating_add(walk->chunk_first, samples);
    walk->chunk = end;
    walk->sample = walk->chunk_first;
    walk->offset = quicktime_chunk_offset_of(track, end);
    // Settling comes last because it compares the entries with the new chunk number.
    settle_run(&tables_of(track)->stsc, walk);
}

int64_t quicktime_walk_chunk_samples(const quicktime_track_record* track, const quicktime_chunk_walk* walk) {
    const quicktime_stsc_table* stsc = &tables_of(track)->stsc;
    // Chunks before the first entry's chunk hold nothing, as do all chunks of a track without
    // entries.
    if (walk->run >= stsc->entry_count || stsc->entries[walk->run].chunk > walk->chunk) return 0;
    return stsc->entries[walk->run].samples;
}

void quicktime_walk_next_chunk(const quicktime_track_record* track, quicktime_chunk_walk* walk) {
    skip_run(track, walk, quicktime_saturating_add(walk->chunk, 1));
}

void quicktime_walk_start(const quicktime_track_record* track, quicktime_chunk_walk* walk) {
    *walk = {0, 1, 0, 0, quicktime_chunk_offset_of(track, 1)};
    // Needed even at chunk 1, since several entries may begin at or before it and the last of them
    // counts.
    settle_run(&tables_of(track)->stsc, walk);
}

// Takes one step per run, not per chunk. With 10 samples from chunk 1 and 5 from chunk 4, chunk 6
// is reached in two steps, 30 and then 10, giving 40. Chunk 1 or less gives 0, and a number past
// the last chunk is allowed.
int64_t quicktime_first_sample_of_chunk(const quicktime_track_record* track, int64_t chunk) {
    quicktime_chunk_walk walk;
    quicktime_walk_start(track, &walk);
    while (walk.chunk < chunk) skip_run(track, &walk, run_end(track, &walk, chunk));
    return walk.chunk_first;
}

void quicktime_walk_to(const quicktime_track_record* track, int64_t sample, quicktime_chunk_walk* walk) {
    const int64_t past_last = quicktime_saturating_add(tables_of(track)->stco.entry_count, 1);
    quicktime_walk_start(track, walk);
    if (sample < 0) sample = 0;
    while (walk->chunk < past_last) {
        int64_t end = run_end(track, walk, past_last);
        int64_t per_chunk = quicktime_walk_chunk_samples(track, walk);
        // Compares the distance from the run's start with the run's size, so no sum can overflow,
        // and the test for a positive count also guards the division below.
        if (per_chunk > 0 && sample - walk->chunk_first < quicktime_saturating_mul(end - walk->chunk, per_chunk)) {
            int64_t chunks = (sample - walk->chunk_first) / per_chunk;
            // Stays inside the current run, so the walk's entry needs no settling. Sample 37 with
            // 30 samples before chunk 4 and 5 per chunk moves one chunk on, to chunk 5 starting at
            // 35.
            walk->chunk += chunks;
            walk->chunk_first += chunks * per_chunk;
            break;
        }
        skip_run(track, walk, end);
    }
    // Keeps the requested sample even when no chunk holds it, so that quicktime_walk_follow
    // recognises the position next time.
    walk->sample = sample;
    walk->offset = quicktime_saturating_add(quicktime_chunk_offset_of(track, walk->chunk),
                                            quicktime_range_bytes(track, walk->chunk_first, sample));
}

void quicktime_walk_follow(const quicktime_track_record* track, int64_t sample, quicktime_chunk_walk* walk) {
    // A walk whose chunk is below 1, such as a zeroed one, has not been started. A walk already at
    // the sample is kept with its offset; otherwise the search begins again from chunk 1.
    if (walk->chunk < 1 || walk->sample != sample) quicktime_walk_to(track, sample, walk);
}

void quicktime_walk_forward(const quicktime_track_record* track, quicktime_chunk_walk* walk, int64_t samples) {
    const quicktime_stbl_record* stbl = tables_of(track);
    int64_t reached = quicktime_saturating_add(walk->sample, samples);
    // Sizes from a table add up as the walk goes; a constant size counts
    // from the chunk's start, for a PCM sample need not fill whole bytes.
    if (stbl->stsz.sample_size == 0 && !quicktime_trak_sound_is_pcm(track))
        walk->offset = quicktime_saturating_add(walk->offset, quicktime_range_bytes(track, walk->sample, reached));
    else
        walk->offset = quicktime_saturating_add(quicktime_chunk_offset_of(track, walk->chunk),
                                                quicktime_range_bytes(track, walk->chunk_first, reached));
    // Changed only now, because the sum of table sizes above starts from the old sample.
    walk->sample = reached;
    // Moves on when the chunk is used up, passing chunks without samples too, and stops at most
    // one past the last. Each move sets the sample to the new chunk's first, so one call should
    // not ask for more than the current chunk still holds: from sample 8 in a first chunk of 10,
    // going 5 forward ends at sample 10.
    while (walk->chunk <= stbl->stco.entry_count &&
           walk->sample >= quicktime_saturating_add(walk->chunk_first, quicktime_walk_chunk_samples(track, walk)))
        quicktime_walk_next_chunk(track, walk);
}
