#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz and runs each one for a bounded
# time: scripts/fuzz.sh [SECONDS per target, default 60]. A crash, leak or failed check
# ends the script with an error and leaves the input that caused it in build-fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTRACKDUP_FUZZ=ON -DTRACKDUP_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs"

mkdir -p build-fuzz/findings
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  corpus=build-fuzz/corpus/$target
  seeds=fuzz/seeds/${target%_fuzz}
  mkdir -p "$corpus"
  dirs=("$corpus")
  if [ -d "$seeds" ]; then dirs+=("$seeds"); fi
  echo "fuzzing $target for $seconds s"
  # What the target and the PC under it make in TMPDIR goes with it, however it ends.
  tmp=$(mktemp -d -p "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")" trackdup-fuzz-tmp-XXXXXX)
  TMPDIR=$tmp ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 "${dirs[@]}" || { rm -rf "$tmp"; exit 1; }
  rm -rf "$tmp"
done
