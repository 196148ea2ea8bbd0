#!/usr/bin/env bash
# Installs what is missing, builds tavisk and makes a movie of the bundled
# sample frames (numbered 1-12 and 16-27: gaps are allowed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DBUILD_TESTING=OFF

out="$root/build/demo"
mkdir -p "$out"
tavisk="$root/build/release/src/tavisk"
"$tavisk" -fps 12 "$root/sample/frames/shot#.jpg" "$out/sample.mov"
"$tavisk" -fps 12 -audio "$root/sample/tone.wav" "$root/sample/frames/shot#.jpg" "$out/sample-with-sound.mov"

cat <<END

Wrote $out/sample.mov and, with a sound track, $out/sample-with-sound.mov
  play one:    ffplay "$out/sample-with-sound.mov"
  inspect one: ffprobe -hide_banner "$out/sample-with-sound.mov"
END
