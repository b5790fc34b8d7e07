#!/usr/bin/env bash
# Times a whole 1.44 MB disk-to-disk copy (raw image in A: onto a new blank ImageDisk disk
# in B:, instant drives): in process with Google Benchmark, then as a headless process run
# with a script, next to LibDsk's dsktrans converting the same image and dd copying it.
#   scripts/bench.sh [RUNS per process timing, default 20]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-20}
build=$repo/build-bench

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTRACKDUP_BENCH=ON -DTRACKDUP_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target trackdup copy_bench >/dev/null
"$build/bench/copy_bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/d"
head -c 1474560 /dev/urandom >"$work/source.img"
printf 'A\r\nB\r\n1.4M\r\n1.4M\r\nDisable\r\nDouble\r\nD:\\TRACKDUP.TMP\r\nC:\\1.DAT\r\nC:\\1.DAT\r\n00\r\n79\r\n' >"$work/TRDUP.CFG"
cat >"$work/copy.txt" <<'SCRIPT'
expect "Start copy"
key enter
expect "Insert the source disk and press a key"
key enter
expect "Insert the target disk and press a key"
key enter
expect "Start copy"
key esc
expect "Press <Esc> to DOS , <Enter> to menu."
key esc
SCRIPT

# Milliseconds per run of the command given, over $runs runs; $1 is removed before each run.
time_runs() {
  local output=$1
  shift
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do
    rm -f "$output"
    "$@" >/dev/null 2>&1
  done
  end=$(date +%s%N)
  [ -s "$output" ] || { echo "bench.sh: $1 left no $output" >&2; exit 1; }
  echo $(((end - start) / runs / 1000)) # microseconds
}

cd "$work"
# The virtual clock lets the 200 ms beep before the target prompt pass without a sleep.
trackdup_us=$(time_runs target.imd "$build/trackdup" --screen none --clock virtual --script copy.txt \
  --mount "D=$work/d" --drive-a source.img --drive-b target.imd,new)
beeping_us=$(time_runs target.imd "$build/trackdup" --screen none --script copy.txt \
  --mount "D=$work/d" --drive-a source.img --drive-b target.imd,new)
dsktrans_us=$(time_runs out.imd dsktrans -itype raw -otype imd -format pcw1440 source.img out.imd)
dd_us=$(time_runs out.img dd if=source.img of=out.img bs=9216 status=none)

awk -v t="$trackdup_us" -v b="$beeping_us" -v k="$dsktrans_us" -v d="$dd_us" -v n="$runs" 'BEGIN {
  printf "\nwhole process, mean of %d runs:\n", n
  printf "  trackdup copy A: -> blank B:  %8.2f ms   (host clock, with the beep: %.2f ms)\n", t / 1000, b / 1000
  printf "  dsktrans raw -> imd           %8.2f ms   trackdup / dsktrans = %.2f\n", k / 1000, t / k
  printf "  dd bs=9216                    %8.2f ms   trackdup / dd       = %.2f\n", d / 1000, t / d
}'
