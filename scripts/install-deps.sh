#!/usr/bin/env bash
# Installs the Debian packages that building, the demo and the tests need,
# only those that are missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libmagickcore-6.q16-dev libtiff-dev libaudiofile-dev libasound2-dev zlib1g-dev
  libgtest-dev
  # independent readers and makers of fixtures for the tests
  imagemagick ffmpeg sox
  gstreamer1.0-tools gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
