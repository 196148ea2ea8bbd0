#!/usr/bin/env bash
# Installs what is missing, builds tavisk and runs it on the bundled sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" -DBUILD_TESTING=OFF
"$root/build/release/src/tavisk" -v
