#!/usr/bin/env bash
# Installs what is missing, builds tavisk and makes a movie of the bundled
# sample frames (numbered 1-12 and 16-27: gaps are allowed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DBUILD_TESTING=OFF

out="$root/build/demo"
mkdir -p "$out"
"$root/build/release/src/tavisk" -fps 12 "$root/sample/frames/shot#.jpg" "$out/sample.mov"

cat <<END

Wrote $out/sample.mov
  play it:    ffplay "$out/sample.mov"
  inspect it: ffprobe -hide_banner "$out/sample.mov"
END
