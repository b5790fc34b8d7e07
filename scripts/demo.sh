#!/usr/bin/env bash
# Installs what is missing, builds, makes a fresh demo/ folder (drive A: a 1.44 MB FAT12
# diskette with files, drive B: a new blank disk, a TRDUP.CFG that copies A: to B:) and
# starts Trackdup in it. Arguments go to trackdup after the demo's own, so they win:
#   scripts/demo.sh --drive-speed authentic
# TRACKDUP_BINARY=path skips the set-up and the build and runs that binary;
# TRACKDUP_DEMO_DIR=folder makes the demo there instead of in demo/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
binary=${TRACKDUP_BINARY:-}
if [ -z "$binary" ]; then
  "$repo/scripts/setup.sh"
  cmake -S "$repo" -B "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$repo/build" -j "$(nproc)" --target trackdup
  binary=$repo/build/trackdup
fi
case $binary in /*) ;; *) binary=$PWD/$binary ;; esac
folder=${TRACKDUP_DEMO_DIR:-$repo/demo}
TRACKDUP_BINARY=$binary "$repo/scripts/make_demo_disk.sh" "$folder"
cd "$folder"
exec "$binary" --drive-a source.img --drive-b copy.img,new --drive-speed fast "$@"
