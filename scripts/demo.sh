#!/usr/bin/env bash
# Installs what is missing, builds, and starts Trackdup in demo/ with a TRDUP.CFG.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target trackdup
mkdir -p demo
[ -f demo/TRDUP.CFG ] || printf 'A\r\nB\r\nAuto\r\n1.4M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n' > demo/TRDUP.CFG
cd demo
exec ../build/trackdup --drive-a source.imd --drive-b copy.img "$@"
