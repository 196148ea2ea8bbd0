#!/usr/bin/env bash
# Times tavisk against the copy limit (the same frames copied into one
# file the fastest way this machine has, bench/copy_frames.cpp), against
# cat and against ffmpeg's stream copy into QuickTime, its decode of the
# first frame against ImageMagick's own, the movie library's header
# relocation against ffmpeg's, and the movie library's read of a long
# sound track and of every frame of long variable-rate movies against
# ffmpeg's stream copy of the same packets, on inputs made once in
# bench/work/. Writes the table to bench/RESULTS.md.
#
#   bash bench/run.sh [runs] [sound|frames|copy]   (default 5 runs of
#                                    each command; "sound" or "frames":
#                                    only those read rows; "copy": the
#                                    ways of copying frames, warm and
#                                    cold; each replaces only its section
#                                    of RESULTS.md)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/bench/work"
runs=${1:-5}
rows=${2:-all}
tavisk="$root/build/release/src/tavisk"
read_sound="$root/build/release/bench/read_sound"
read_frames="$root/build/release/bench/read_frames"
copy_frames="$root/build/release/bench/copy_frames"
relocate="$root/build/release/bench/relocate"
sound_minutes=(20 40)
vfr_frames=(30000 60000)
# The ways of copying frames into one file that bench/copy_frames knows,
# and the sets they copy: random bytes in files of 50 KB to 4 MiB, and the
# JPEG frames of sets (a) and (b).
copy_ways=(copy_file_range sendfile mmap read:128K read:1M read:2M read-ramp:1M splice:1M gather:1M gather-small:1M)
copy_sets=(bytes50k bytes250k bytes1m bytes4m uhd hd)

# The build's and the tests' packages (ImageMagick, ffmpeg and sox among
# them), then what only the benchmark uses: GNU time and uptime.
ensure_tools() {
  "$root/scripts/install-deps.sh"
  [ -x /usr/bin/time ] && command -v uptime >/dev/null && return
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends time procps
}

# make_frames DIR COUNT SIZE SOURCE NOISE QUALITY: COUNT JPEG files
# imgNNNNN.jpg; the noise sets how large they come out.
make_frames() {
  local dir=$1 count=$2 size=$3 source=$4 noise=$5 quality=$6
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  echo "making $count frames of $size in $dir" >&2
  ffmpeg -v error -f lavfi -i "$source=size=$size:rate=24" -vf "noise=alls=$noise:allf=t" \
    -frames:v "$count" -q:v "$quality" -start_number 1 "$dir/img%05d.jpg"
  touch "$dir/.complete"
}

# link_frames DIR COUNT SOURCE...: DIR/imgNNNNN.jpg, 1 to COUNT, hard links
# of the SOURCE files in turn.
link_frames() {
  local dir=$1 count=$2; shift 2
  local sources=("$@")
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  local i name
  for ((i = 1; i <= count; i++)); do
    printf -v name img%05d.jpg "$i"
    ln "${sources[(i - 1) % ${#sources[@]}]}" "$dir/$name"
  done
  touch "$dir/.complete"
}

# make_bytes DIR COUNT SIZE: COUNT files of SIZE random bytes, imgNNNNN.jpg,
# each its own file (links would share their pages in the cache).
make_bytes() {
  local dir=$1 count=$2 size=$3
  [ -f "$dir/.complete" ] && return
  rm -rf "$dir" && mkdir -p "$dir"
  echo "making $count files of $size bytes in $dir" >&2
  head -c $((count * size)) /dev/urandom | split -b "$size" -d -a 5 --additional-suffix=.jpg - "$dir/img"
  touch "$dir/.complete"
}

make_copy_inputs() {
  make_frames "$work/uhd" 600 3840x2160 testsrc2 40 7
  make_frames "$work/hd" 1000 1920x1080 testsrc2 10 7
  make_bytes "$work/bytes50k" 4000 51200
  make_bytes "$work/bytes250k" 2000 256000
  make_bytes "$work/bytes1m" 1000 1048576
  make_bytes "$work/bytes4m" 400 4194304
}

# tavisk movies of tiny frames at 24 per second with 48 kHz stereo 16-bit
# sound, sound<minutes>.mov; the frames and the WAV go once it is made.
make_sound_inputs() {
  make_frames "$work/tiny20000" 20000 64x48 testsrc 0 5
  local minutes
  for minutes in "${sound_minutes[@]}"; do
    local movie="$work/sound$minutes.mov"
    [ -f "$movie" ] && continue
    echo "making a movie of $minutes minutes with sound: $movie" >&2
    link_frames "$work/sound$minutes" $((minutes * 60 * 24)) "$work/tiny20000/img00001.jpg"
    sox -n -r 48000 -c 2 -b 16 "$work/sound$minutes.wav" synth $((minutes * 60)) pinknoise vol 0.5
    "$tavisk" -audio "$work/sound$minutes.wav" "$work/sound$minutes/img#.jpg" "$movie.part" >/dev/null 2>&1
    mv "$movie.part" "$movie"
    rm -rf "$work/sound$minutes" "$work/sound$minutes.wav"
  done
}

# ffmpeg movies of tiny frames at a variable rate, vfr<frames>.mov: every
# third frame of a 30 per second source is left out, so that the frames'
# durations alternate and each has a time-to-sample entry of its own.
make_frame_inputs() {
  local frames
  for frames in "${vfr_frames[@]}"; do
    local movie="$work/vfr$frames.mov"
    [ -f "$movie" ] && continue
    echo "making a variable-rate movie of $frames frames: $movie" >&2
    ffmpeg -v error -y -f lavfi -i testsrc=size=32x24:rate=30 -frames:v "$frames" -vf "select='mod(n\,3)'" \
      -vsync vfr -c:v mjpeg -q:v 31 -f mov "$movie.part"
    mv "$movie.part" "$movie"
  done
}

make_inputs() {
  make_frames "$work/uhd" 600 3840x2160 testsrc2 40 7     # about 3 MB a frame
  make_frames "$work/hd" 1000 1920x1080 testsrc2 10 7     # about 120 KB a frame
  make_frames "$work/tiny20000" 20000 64x48 testsrc 0 5
  link_frames "$work/tiny2000" 2000 $(seq -f "$work/tiny20000/img%05g.jpg" 1 2000)
  # The first frame alone: what decoding it to learn the picture size costs.
  for set in uhd hd; do
    mkdir -p "$work/$set-first"
    ln -sf "$work/$set/img00001.jpg" "$work/$set-first/img00001.jpg"
  done
  # As long as the HD set at 24 frames per second.
  [ -f "$work/hd.wav" ] || sox -n -r 48000 -c 2 -b 16 "$work/hd.wav" synth 41.667 pinknoise vol 0.5
  # Set (a) as a tavisk movie, its header behind the media data.
  if [ ! -f "$work/uhd.mov" ]; then
    "$tavisk" "$work/uhd/img#.jpg" "$work/uhd.mov.part" 2>/dev/null
    mv "$work/uhd.mov.part" "$work/uhd.mov"
  fi
}

# settle PATH...: reads the files (of a directory, its frames) and writes
# them once more, to a file that the next measurement removes just before
# its run. So every run finds its inputs in the page cache and as much
# memory just freed as it is to write. Both matter here: this machine drops
# pages unused for a minute from its cache, and gives memory that stayed
# free for a few seconds back to its host, after which writing a file costs
# twice as much as writing it into memory just freed.
settle() {
  local path
  for path in "$@"; do
    if [ -d "$path" ]; then cat "$path"/img*.jpg; else cat "$path"; fi
  done >"$work/ballast"
}

# measure NAME CMD...: one run; appends "wall cpu rss_kib" to $work/times/NAME.
measure() {
  local name=$1; shift
  rm -f "$work/out.mov" "$work/out.cat" "$work/ballast"
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  read -r user sys rss <"$work/time.txt"
  awk -v s="$start" -v e="$end" -v u="$user" -v y="$sys" -v m="$rss" \
    'BEGIN {printf "%.4f %.2f %d\n", e - s, u + y, m}' >>"$work/times/$name"
}

# Every frame byte read once and written once: by cat, and the fastest
# way found (the copy limit).
cat_frames=(bash -c 'cat "$1"/img*.jpg >"$2"' cat_frames)
limit_frames=(bash -c '"$0" limit "$2" "$1"/img*.jpg' "$copy_frames")

median() {  # median of column $2 of file $1
  cut -d' ' -f"$2" "$1" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'
}

minus() {  # median of column $3 of file $1 less that of file $2
  awk -v a="$(median "$1" "$3")" -v b="$(median "$2" "$3")" 'BEGIN {printf "%.4f", a - b}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

median_of_lines() { sort -g | awk '{v[NR]=$1} END {printf "%.3f", v[int((NR+1)/2)]}'; }

paired() {  # median, over the runs, of column $3 of file $1 over that of file $2 in the same run
  paste -d' ' <(cut -d' ' -f"$3" "$1") <(cut -d' ' -f"$3" "$2") |
    awk '{printf "%.6f\n", $1 / $2}' | median_of_lines
}

paired_excess() {  # the same of (file $1 less file $2) over file $3, wall times
  paste -d' ' <(cut -d' ' -f1 "$1") <(cut -d' ' -f1 "$2") <(cut -d' ' -f1 "$3") |
    awk '{printf "%.6f\n", ($1 - $2) / $3}' | median_of_lines
}

# memory_bound FRAME DECODE_TIMES: in MiB, what ImageMagick's own decode of
# the frame holds at its peak, plus the pixel words (4 bytes a pixel) and
# 16 MiB: the most tavisk's first frame may cost.
memory_bound() {
  /usr/bin/identify -format '%w %h' "$1" |
    awk -v m="$(median "$2" 3)" '{printf "%d", m / 1024 + $1 * $2 * 4 / 1048576 + 16}'
}

main() {
  ensure_tools
  "$root/scripts/build.sh" "$root/build/release" -DBUILD_TESTING=OFF >/dev/null
  mkdir -p "$work"
  case $rows in
    sound) make_sound_inputs ;;
    frames) make_frame_inputs ;;
    copy) make_copy_inputs ;;
    *) make_inputs; make_copy_inputs; make_sound_inputs; make_frame_inputs ;;
  esac
  rm -rf "$work/times" && mkdir -p "$work/times"
  uptime >"$work/times/load"

  # Alternate the commands run by run, so that drift of the machine hits
  # all of them alike.
  for ((r = 1; r <= runs; r++)); do
    echo "run $r of $runs" >&2
    case $rows in sound | all) measure_sound_reads ;; esac
    case $rows in frames | all) measure_frame_reads ;; esac
    case $rows in copy | all) measure_copy_ways "$r" ;; esac
    [ "$rows" = all ] || continue
    for set in uhd hd; do
      local frames="$work/$set" first="$work/$set/img00001.jpg"
      settle "$frames"; measure "$set.tavisk" "$tavisk" "$frames/img#.jpg" "$work/out.mov"
      settle "$first"; measure "$set-first.tavisk" "$tavisk" "$work/$set-first/img#.jpg" "$work/out.mov"
      settle "$first"; measure "$set-first.export" /usr/bin/convert "$first" -depth 8 rgba:/dev/null
      settle "$first"; measure "$set-first.decode" /usr/bin/convert "$first" null:
      settle "$frames"; measure "$set.cat" "${cat_frames[@]}" "$frames" "$work/out.cat"
      settle "$frames"; measure "$set.limit" "${limit_frames[@]}" "$frames" "$work/out.cat"
      settle "$frames"; measure "$set.ffmpeg" ffmpeg -v error -y -framerate 24 -i "$frames/img%05d.jpg" -c copy "$work/out.mov"
    done
    settle "$work/uhd.mov"; measure "uhd.relocate" "$relocate" "$work/uhd.mov" "$work/out.mov"
    settle "$work/uhd.mov"; measure "uhd.faststart" ffmpeg -v error -y -i "$work/uhd.mov" -c copy -movflags faststart "$work/out.mov"
    settle "$work/hd" "$work/hd.wav"; measure "hd-audio.tavisk" "$tavisk" -audio "$work/hd.wav" "$work/hd/img#.jpg" "$work/out.mov"
    settle "$work/hd" "$work/hd.wav"; measure "hd-audio.ffmpeg" ffmpeg -v error -y -framerate 24 -i "$work/hd/img%05d.jpg" \
      -i "$work/hd.wav" -c copy "$work/out.mov"
    settle "$work/tiny2000"; measure "tiny2000.tavisk" "$tavisk" "$work/tiny2000/img#.jpg" "$work/out.mov"
    settle "$work/tiny20000"; measure "tiny20000.tavisk" "$tavisk" "$work/tiny20000/img#.jpg" "$work/out.mov"
  done
  rm -f "$work/out.mov" "$work/out.cat"
  uptime >>"$work/times/load"
  local results="$root/bench/RESULTS.md"
  case $rows in
    sound) replace_section "$results" "Sound read" sound_report ;;
    frames) replace_section "$results" "Frame read" frame_report ;;
    copy) replace_section "$results" "Copy ways" copy_report ;;
    *) { report; echo; copy_report; sound_report; frame_report; } >"$results" ;;
  esac
  cat "$results"
}

# replace_section FILE TITLE REPORT: FILE with its section headed "## TITLE"
# (up to the next "## " heading) replaced by what REPORT prints, or with
# that added at the end.
replace_section() {
  local results=$1 title=$2 section
  section=$(mktemp)
  "$3" >"$section"
  touch "$results"
  awk -v title="## $title" -v section="$section" '
    function put() { while ((getline line < section) > 0) print line; done = 1 }
    $0 == title { skipping = 1; put(); next }
    skipping && /^## / { skipping = 0 }
    !skipping { print; last = $0 }
    END { if (!done) { if (last != "") print ""; put() } }' "$results" >"$results.new"
  mv "$results.new" "$results"
  rm -f "$section"
}

# measure_copy NAME SET WAY [--cold]: one copy of the frames of SET into one
# file by WAY; appends the seconds the copy took (after the drop from the
# cache, with --cold) to $work/times/NAME.
measure_copy() {
  local name=$1 set=$2 way=$3; shift 3
  rm -f "$work/out.cat" "$work/ballast"
  sync
  "$copy_frames" "$@" --report "$way" "$work/out.cat" "$work/$set"/img*.jpg >>"$work/times/$name"
}

# Every way on every set, its frames first dropped from the cache (cold),
# then in the cache (warm), each copy settled as the commands are. Run R
# starts the ways at the Rth, so that over as many runs as there are ways
# each way has each place once.
measure_copy_ways() {
  local run=$1 set way i n=${#copy_ways[@]} ways=()
  for ((i = 0; i < n; i++)); do ways+=("${copy_ways[(i + run) % n]}"); done
  for set in "${copy_sets[@]}"; do
    for way in "${ways[@]}"; do
      settle "$work/$set"
      measure_copy "copy.$set.cold.$way" "$set" "$way" --cold
    done
    for way in "${ways[@]}"; do
      settle "$work/$set"
      measure_copy "copy.$set.warm.$way" "$set" "$way"
    done
  done
  rm -f "$work/out.cat"
}

copy_report() {
  local t="$work/times" set temp way
  echo "## Copy ways"
  echo
  echo "$(date -u +%Y-%m-%d), $runs runs of each, the ways in turn from another each run,"
  echo "medians. The frames of each set copied"
  echo "in order into one new file by \`bench/copy_frames\`, the seconds of the copy"
  echo "alone; in brackets the median of the ratios to copy_file_range run by run."
  echo "Cold: the set's own files first dropped from the page cache"
  echo "(\`posix_fadvise(POSIX_FADV_DONTNEED)\`); warm: the set read just before."
  echo "Each copy is settled as the commands are."
  echo "read-ramp: the first piece of a frame of more than 256 KiB only 128 KiB, as"
  echo "tavisk copies; gather: frames read back to back into the buffer, written when"
  echo "it is full; gather-small: only frames that fit in what is left of it, larger"
  echo "ones read and written piece by piece."
  echo
  printf '| set | cache |'; printf ' %s |' "${copy_ways[@]}"; echo
  printf '|---|---|'; printf -- '---|%.0s' "${copy_ways[@]}"; echo
  for set in "${copy_sets[@]}"; do
    for temp in warm cold; do
      printf '| %s | %s |' "$set" "$temp"
      for way in "${copy_ways[@]}"; do
        printf ' %s (%s) |' "$(median "$t/copy.$set.$temp.$way" 1)" \
          "$(paired "$t/copy.$set.$temp.$way" "$t/copy.$set.$temp.copy_file_range" 1)"
      done
      echo
    done
  done
  echo
}

# measure_read NAME STREAM MOVIE LIBRARY...: one run of the library's read
# of MOVIE (the command LIBRARY...) and one of ffmpeg's stream copy of the
# same stream ("a" or "v"), as NAME.library and NAME.ffmpeg.
measure_read() {
  local name=$1 stream=$2 movie=$3; shift 3
  settle "$movie"; measure "$name.library" "$@"
  settle "$movie"; measure "$name.ffmpeg" ffmpeg -v error -i "$movie" -map "0:$stream" -c copy -f null -
}

# The sound of each long movie read through the library, 1000 samples a
# read; every frame of each variable-rate movie read in order.
measure_sound_reads() {
  local minutes
  for minutes in "${sound_minutes[@]}"; do
    measure_read "sound$minutes" a "$work/sound$minutes.mov" "$read_sound" "$work/sound$minutes.mov" 1000
  done
}

measure_frame_reads() {
  local frames
  for frames in "${vfr_frames[@]}"; do
    measure_read "vfr$frames" v "$work/vfr$frames.mov" "$read_frames" "$work/vfr$frames.mov"
  done
}

# read_report TITLE LABEL NAME UNIT TEXT SIZES...: the section of the read
# rows of movies NAME<size>, the library against ffmpeg, TEXT saying what
# was read; the sizes are in UNIT, the first two compared.
read_report() {
  local title=$1 label=$2 name=$3 unit=$4 text=$5 t="$work/times" size; shift 5
  echo "## $title"
  echo
  echo "$(date -u +%Y-%m-%d), $runs runs of each command, medians. $text"
  echo "Machine load before and after:"
  echo
  sed 's/^ */    /' "$t/load"
  echo
  echo "| command | wall s | CPU s | peak RSS MiB |"
  echo "|---|---|---|---|"
  for size in "$@"; do
    row "($label) $size $unit: the library" "$name$size.library"
    row "($label) $size $unit: ffmpeg -c copy -f null" "$name$size.ffmpeg"
  done
  echo
  echo "| ratio | value | target |"
  echo "|---|---|---|"
  for size in "$@"; do
    echo "| ($label) $size $unit: wall library / ffmpeg, paired | $(paired $t/$name$size.library $t/$name$size.ffmpeg 1) | ≤ 1 |"
  done
  echo "| ($label) wall of the library, $2 $unit / $1 $unit | $(ratio "$(median $t/$name$2.library 1)" "$(median $t/$name$1.library 1)") | ≤ 2.2 |"
  echo
}

sound_report() {
  read_report "Sound read" d sound minutes "The sound track
(48 kHz stereo 16-bit) of tavisk movies of tiny frames at 24 per second,
read whole through the movie library 1000 samples at a time
(\`bench/read_sound.cpp\`), beside ffmpeg's stream copy of it to nothing
(\`ffmpeg -i <movie> -map 0:a -c copy -f null -\`)." "${sound_minutes[@]}"
}

frame_report() {
  read_report "Frame read" e vfr frames "Every frame of ffmpeg
movies of 32×24 MJPEG frames at a variable rate (a time-to-sample entry a
frame), read in order through the movie library (\`bench/read_frames.cpp\`),
beside ffmpeg's stream copy of the same packets to nothing
(\`ffmpeg -i <movie> -map 0:v -c copy -f null -\`)." "${vfr_frames[@]}"
}

row() {  # row LABEL NAME: median wall, cpu, rss of one command
  local f="$work/times/$2"
  printf '| %s | %s | %s | %s |\n' "$1" "$(median "$f" 1)" "$(median "$f" 2)" \
    "$(( $(median "$f" 3) / 1024 ))"
}

report() {
  local t="$work/times"
  echo "# Benchmark results"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $runs runs of each command, medians."
  echo "Before each command, its inputs are read into the page cache and written"
  echo "once more to a file that is removed right before the run (\`settle\` in"
  echo "bench/run.sh), so every command writes into memory just freed. \"First frame"
  echo "alone\" runs tavisk on a sequence of only the first frame: start-up and the"
  echo "full decode of that frame, which the command does to learn the picture size."
  echo "ImageMagick's own decode and export of that frame (\`convert <frame> -depth 8"
  echo "rgba:/dev/null\`) and its decode alone (\`convert <frame> null:\`) are the floor"
  echo "of that decode. The copy limit copies the same frames in the same order into"
  echo "one file the fastest way found on this machine (\`bench/copy_frames limit\`,"
  echo "see Copy ways); cat copies with copy_file_range. Ratios \"paired\" are"
  echo "medians of the ratios run by run."
  echo
  echo "Machine load (uptime) before and after:"
  echo
  sed 's/^ */    /' "$t/load"
  echo
  echo "| command | wall s | CPU s | peak RSS MiB |"
  echo "|---|---|---|---|"
  row "(a) 600 × 3840×2160: tavisk" uhd.tavisk
  row "(a) tavisk on the first frame alone" uhd-first.tavisk
  row "(a) ImageMagick's own decode and export of the first frame" uhd-first.export
  row "(a) ImageMagick's own decode of the first frame" uhd-first.decode
  row "(a) cat" uhd.cat
  row "(a) copy limit (\`copy_frames limit\`)" uhd.limit
  row "(a) ffmpeg -c copy" uhd.ffmpeg
  row "(a) header relocation of the tavisk movie (\`bench/relocate\`)" uhd.relocate
  row "(a) ffmpeg -c copy -movflags faststart of that movie" uhd.faststart
  row "(b) 1000 × 1920×1080: tavisk" hd.tavisk
  row "(b) tavisk on the first frame alone" hd-first.tavisk
  row "(b) ImageMagick's own decode and export of the first frame" hd-first.export
  row "(b) ImageMagick's own decode of the first frame" hd-first.decode
  row "(b) cat" hd.cat
  row "(b) copy limit (\`copy_frames limit\`)" hd.limit
  row "(b) ffmpeg -c copy" hd.ffmpeg
  row "(b)+audio: tavisk" hd-audio.tavisk
  row "(b)+audio: ffmpeg -c copy" hd-audio.ffmpeg
  row "(c) 2,000 × 64×48: tavisk" tiny2000.tavisk
  row "(c) 20,000 × 64×48: tavisk" tiny20000.tavisk
  echo
  echo "| ratio | value | target |"
  echo "|---|---|---|"
  local set label
  for set in uhd hd; do
    label="(a)"
    [ "$set" = hd ] && label="(b)"
    echo "| $label wall tavisk / copy limit, paired | $(paired $t/$set.tavisk $t/$set.limit 1) | |"
    echo "| $label wall (tavisk − first frame alone) / copy limit, paired | $(paired_excess $t/$set.tavisk $t/$set-first.tavisk $t/$set.limit) | $([ $set = uhd ] && echo "≤ 1.05") |"
    echo "| $label wall tavisk / ffmpeg, paired | $(paired $t/$set.tavisk $t/$set.ffmpeg 1) | ≤ $([ $set = uhd ] && echo 0.9 || echo 0.85) |"
    echo "| $label wall tavisk / cat, paired | $(paired $t/$set.tavisk $t/$set.cat 1) | |"
    echo "| $label wall copy limit / cat, paired | $(paired $t/$set.limit $t/$set.cat 1) | |"
    echo "| $label CPU tavisk / copy limit | $(ratio "$(median $t/$set.tavisk 2)" "$(median $t/$set.limit 2)") | |"
  done
  echo "| (a) wall (tavisk − ffmpeg) / ImageMagick's decode and export of the first frame | $(ratio "$(minus $t/uhd.tavisk $t/uhd.ffmpeg 1)" "$(median $t/uhd-first.export 1)") | ≤ 1 |"
  echo "| (a) wall header relocation / ffmpeg faststart, paired | $(paired $t/uhd.relocate $t/uhd.faststart 1) | ≤ 0.7 |"
  echo "| (b)+audio wall / (b) wall | $(ratio "$(median $t/hd-audio.tavisk 1)" "$(median $t/hd.tavisk 1)") | ≤ 1.1 |"
  echo "| (b)+audio: what the sound costs a frame (µs) | $(awk -v s="$(minus $t/hd-audio.tavisk $t/hd.tavisk 1)" 'BEGIN {printf "%.1f", s * 1e6 / 1000}') | |"
  echo "| (b)+audio wall tavisk / ffmpeg | $(ratio "$(median $t/hd-audio.tavisk 1)" "$(median $t/hd-audio.ffmpeg 1)") | < 1 |"
  for set in uhd hd; do
    label="(a)"
    [ "$set" = hd ] && label="(b)"
    echo "| $label first frame: wall tavisk / ImageMagick's decode and export, paired | $(paired $t/$set-first.tavisk $t/$set-first.export 1) | ≤ 1 |"
    echo "| $label first frame: wall tavisk / ImageMagick's decode, paired | $(paired $t/$set-first.tavisk $t/$set-first.decode 1) | |"
    echo "| $label first frame: peak RSS of tavisk, MiB | $(( $(median $t/$set-first.tavisk 3) / 1024 )) | ≤ $(memory_bound "$work/$set/img00001.jpg" $t/$set-first.decode) (ImageMagick's decode + pixel words + 16 MiB) |"
  done
  local t2k t20k
  t2k=$(median $t/tiny2000.tavisk 1)
  t20k=$(median $t/tiny20000.tavisk 1)
  echo "| (c) ms per frame at 2,000 | $(ratio "$t2k" 2) | |"
  echo "| (c) ms per frame at 20,000 | $(ratio "$t20k" 20) | |"
  echo "| (c) time per frame 20,000 / 2,000 | $(ratio "$t20k" "$(awk -v t="$t2k" 'BEGIN {print 10 * t}')") | ≤ 1.2 |"
  echo "| (c) peak RSS 20,000 − 2,000 (MiB) | $(( ($(median $t/tiny20000.tavisk 3) - $(median $t/tiny2000.tavisk 3)) / 1024 )) | ≤ 5 |"
}

main "$@"
